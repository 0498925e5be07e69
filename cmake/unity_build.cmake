# Unity builds: a target's sources compiled a few at a time as one file, so the headers, the
# templates they instantiate and their debug information are handled once per batch instead of
# once per file (about a third of the compile time of the application layer).
#
# A batch is sound only when its files could share one scope: files are batched only with files
# that declare none of their internal names, themselves or through the project headers they
# include (cmake/unity_names.cmake), and files that define a
# macro or bring in a namespace at file scope are compiled alone. The batches are formed here, at
# configure time, and checked again before the target compiles (cmake/unity_check.cmake), so an
# edit that makes two batched files clash stops the build until CMake forms the batches anew.
option(KV_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(KV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

include(${CMAKE_CURRENT_LIST_DIR}/unity_names.cmake)
set(KV_UNITY_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/unity_check.cmake)

# kv_unity(<target>): batches the target's .cpp sources when KV_UNITY is on.
function(kv_unity target)
  if(NOT KV_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    list(APPEND files "${source}")
  endforeach()
  list(SORT files)

  set(group_count 0)
  set(manifest "")
  set(all_headers "")
  foreach(file IN LISTS files)
    kv_unity_read_names("${file}" internal declared unsafe headers)
    list(APPEND all_headers ${headers})
    if(unsafe)
      continue()  # compiled alone
    endif()
    set(chosen "")
    if(group_count GREATER 0)
      math(EXPR last "${group_count} - 1")
      foreach(group RANGE ${last})
        list(LENGTH group_${group}_files size)
        if(size GREATER_EQUAL KV_UNITY_BATCH_SIZE)
          continue()
        endif()
        kv_unity_clash("${internal}" "${declared}" "${group_${group}_internal}"
          "${group_${group}_declared}" clash)
        if(clash STREQUAL "")
          set(chosen ${group})
          break()
        endif()
      endforeach()
    endif()
    if(chosen STREQUAL "")
      set(chosen ${group_count})
      math(EXPR group_count "${group_count} + 1")
      set(group_${chosen}_files "")
      set(group_${chosen}_internal "")
      set(group_${chosen}_declared "")
    endif()
    list(APPEND group_${chosen}_files "${file}")
    list(APPEND group_${chosen}_internal ${internal})
    list(APPEND group_${chosen}_declared ${declared})
    set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES
      UNITY_GROUP "batch_${chosen}")
    string(APPEND manifest "${chosen}\t${file}\n")
  endforeach()

  list(REMOVE_DUPLICATES all_headers)
  set(manifest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_batches.txt")
  file(WRITE "${manifest_file}" "${manifest}")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_batches.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DTARGET=${target} -DSTAMP=${stamp}
            -P ${KV_UNITY_CHECK_SCRIPT}
    DEPENDS ${files} ${all_headers} "${manifest_file}" ${KV_UNITY_CHECK_SCRIPT}
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/unity_names.cmake
    COMMENT "Checking the unity batches of ${target}"
    VERBATIM)
  # As a source, the stamp comes before any object of the target.
  target_sources(${target} PRIVATE "${stamp}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
