# lld links the large test and benchmark programs several times faster than the default linker.
option(KV_LLD "Link with lld when it is installed" ON)
if(KV_LLD)
  find_program(KV_LLD_PROGRAM ld.lld)
  if(KV_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
