# One static library per source folder, with the folders it may use declared:
#   kv_library(<folder> DEPS <folders...> LIBS <external targets...> [APART]
#              [PRECOMPILE <headers...>])
# A folder may only name folders declared before it, so the folder graph has no cycle, and a
# build-time check fails the library when one of its files includes a folder it did not
# declare (directly or through a declared folder) or another folder's detail/ headers.
# Every library is gathered into korvane_dps_meter_lib by kv_assemble(), but an APART one,
# which only the targets that name it link (a toolkit that nothing else may pull in).
# PRECOMPILE adds headers to the library's precompiled ones.

set(KV_LAYERING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake)

function(kv_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 KV "APART" "" "DEPS;LIBS;PRECOMPILE")
  set(allowed ${folder})
  foreach(dep IN LISTS KV_DEPS)
    if(NOT TARGET kv_${dep})
      message(FATAL_ERROR "kv_library(${folder}): '${dep}' must be declared before '${folder}'")
    endif()
    get_property(dep_allowed GLOBAL PROPERTY KV_ALLOWED_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY KV_ALLOWED_${folder} ${allowed})

  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/*.h)

  string(REPLACE ";" "," allowed_arg "${allowed}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layering/${folder}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSRC_ROOT=${CMAKE_CURRENT_SOURCE_DIR} -DFOLDER=${folder}
            -DALLOWED=${allowed_arg} -DSTAMP=${stamp}
            -P ${KV_LAYERING_SCRIPT}
    DEPENDS ${sources} ${headers} ${KV_LAYERING_SCRIPT}
    COMMENT "Checking the includes of src/${folder}"
    VERBATIM)

  # The stamp is a source, so no object of the library compiles before the check passed.
  add_library(kv_${folder} STATIC ${sources} ${stamp})
  target_include_directories(kv_${folder} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  list(TRANSFORM KV_DEPS PREPEND kv_ OUTPUT_VARIABLE dep_targets)
  target_link_libraries(kv_${folder}
    PUBLIC ${dep_targets} fmt::fmt spdlog::spdlog Threads::Threads
    PRIVATE kv_warnings ${KV_LIBS})
  kv_precompile(kv_${folder} EXTRA ${KV_PRECOMPILE})
  kv_unity(kv_${folder})
  if(NOT KV_APART)
    set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES kv_${folder})
  endif()
endfunction()

# The one library the program, tests, benchmarks and kvtool link.
function(kv_assemble)
  get_property(libraries GLOBAL PROPERTY KV_LIBRARIES)
  add_library(korvane_dps_meter_lib INTERFACE)
  target_link_libraries(korvane_dps_meter_lib INTERFACE ${libraries})
endfunction()
