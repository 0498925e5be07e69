# ASan + UBSan for the whole build tree; UBSan findings abort so tests fail on them.
# The sanitize preset compiles at -O1 with line tables only (-g1): the usual level for ASan,
# symbolized reports keep their line numbers, and the build takes half as long as -O2 -g.
if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang (configure with the sanitize preset)")
  endif()
  # Every object is instrumented for coverage, so the unit tests and the fuzz programs share
  # one tree; only the fuzz programs link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
