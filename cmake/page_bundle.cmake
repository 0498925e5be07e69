# Page bundles and embedded files, made at build time by tools/embed (kv_embed).

# kv_page_bundle(<target> SYMBOL <function> ROOT <folder> [FALLBACK <folder>]
#                [EXTRA <file>=<request path> ...])
# Makes the static library <target> defining `std::span<const korvane::webui::BundleEntry>
# korvane::webui::<function>()`: every file under ROOT at the request path "/<relative path>",
# each one brotli stream. When ROOT holds no file, FALLBACK's files are taken instead. EXTRA files
# (relative to the source tree, or absolute) that do not exist are left out; re-run CMake once
# they do. An EXTRA file at the request path of a ROOT file takes that file's place.
function(kv_page_bundle target)
  cmake_parse_arguments(PB "" "SYMBOL;ROOT;FALLBACK" "EXTRA" ${ARGN})
  set(root "${PB_ROOT}")
  set(files)
  if(IS_DIRECTORY "${root}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  endif()
  if(NOT files AND PB_FALLBACK)
    message(STATUS "${target}: ${root} holds no file; bundling the files of ${PB_FALLBACK}")
    set(root "${PB_FALLBACK}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  endif()
  list(SORT files)

  set(extra_manifest "")
  set(inputs)
  set(replaced)
  foreach(extra IN LISTS PB_EXTRA)
    string(FIND "${extra}" "=" eq)
    if(eq LESS 1)
      message(FATAL_ERROR "${target}: EXTRA entries are <file>=<request path>, not '${extra}'")
    endif()
    string(SUBSTRING "${extra}" 0 ${eq} source)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${extra}" ${after} -1 request)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_SOURCE_DIR}/${source}")
    endif()
    if(EXISTS "${source}")
      string(APPEND extra_manifest "${request}\t${source}\n")
      list(APPEND inputs "${source}")
      list(APPEND replaced "${request}")
    else()
      message(STATUS "${target}: ${source} not found, ${request} left out")
    endif()
  endforeach()
  set(manifest "")
  foreach(relative IN LISTS files)
    if("/${relative}" IN_LIST replaced)
      continue()
    endif()
    string(APPEND manifest "/${relative}\t${root}/${relative}\n")
    list(APPEND inputs "${root}/${relative}")
  endforeach()
  string(APPEND manifest "${extra_manifest}")

  # Rewritten only when it changes, so an unchanged bundle is not compressed again.
  set(manifest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.txt")
  set(old "")
  if(EXISTS "${manifest_file}")
    file(READ "${manifest_file}" old)
  endif()
  if(NOT old STREQUAL manifest)
    file(WRITE "${manifest_file}" "${manifest}")
  endif()

  set(table "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp")
  add_custom_command(
    OUTPUT "${table}"
    COMMAND kv_embed bundle "${table}" ${PB_SYMBOL} "${manifest_file}"
    DEPENDS kv_embed "${manifest_file}" ${inputs}
    COMMENT "Compressing the page bundle ${target}"
    VERBATIM)
  add_library(${target} STATIC "${table}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
endfunction()

# kv_embed_file(<output .cpp> SYMBOL <function> FILE <file>)
# Writes a source defining `std::string_view korvane::webui::<function>()` with the file's bytes.
function(kv_embed_file output)
  cmake_parse_arguments(EF "" "SYMBOL;FILE" "" ${ARGN})
  add_custom_command(
    OUTPUT "${output}"
    COMMAND kv_embed raw "${output}" ${EF_SYMBOL} "${EF_FILE}"
    DEPENDS kv_embed "${EF_FILE}"
    COMMENT "Embedding ${EF_FILE}"
    VERBATIM)
endfunction()
