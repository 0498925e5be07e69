# Warning flags shared by every target of the project.
add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor)
if(KV_WERROR)
  target_compile_options(kv_warnings INTERFACE -Werror)
endif()
