# The hardening of the Debian package (debian/rules) for a tree of our own; the release preset
# turns it on, so that what scripts/run builds is hardened as the package is: fortified libc
# calls, the strong stack protector, stack clash probes, full RELRO with immediate binding and
# position-independent executables.
option(KV_HARDENING "Build with the hardening flags of the Debian package" OFF)
if(KV_HARDENING)
  # Fortification needs optimisation, which every preset that turns this on has.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
    -fstack-clash-protection)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  # With this check CMake links the executables of POSITION_INDEPENDENT_CODE targets as PIE.
  include(CheckPIESupported)
  check_pie_supported()
endif()
