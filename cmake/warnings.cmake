# Warning flags shared by every target of the project.
add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE -Wall -Wextra -Wnon-virtual-dtor
  # clang spells the local-shadowing warning differently
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>)
if(KV_WERROR)
  target_compile_options(kv_warnings INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 at -O2/-O3 reports these from inlined standard-library code (vector inserts,
    # std::function in <regex>) where no fault exists; they stay visible as warnings.
    target_compile_options(kv_warnings INTERFACE
      -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread
      -Wno-error=maybe-uninitialized -Wno-error=restrict -Wno-error=free-nonheap-object)
  endif()
endif()
