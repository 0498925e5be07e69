# Page bundles and embedded files, made at build time by tools/embed (kv_embed).

# kv_page_bundle(<target> SYMBOL <function> ROOT <folder> [FALLBACK <folder>]
#                [MODULES <folder> SCRIPTS <folder> SETTINGS <file>] [EXTRA <file>=<request path> ...])
# Makes the static library <target> defining `std::span<const korvane::webui::BundleEntry>
# korvane::webui::<function>()`: every file under ROOT at the request path "/<relative path>",
# each one brotli stream. When ROOT holds no file, FALLBACK's files are taken instead. EXTRA files
# (relative to the source tree, or absolute) that do not exist are left out; re-run CMake once
# they do. An EXTRA file at the request path of a ROOT file takes that file's place.
# MODULES names a folder of ROOT whose .js files are ES modules: they are not served as they
# are. Each .js file directly in SCRIPTS (a folder inside MODULES) is bundled with the modules
# it imports into one classic script by esbuild (tools/embed/bundle_scripts.js, run by node;
# `npm ci` installs esbuild), served at the file's own request path. SETTINGS is the JSON
# object of build settings that the scripts carry.
function(kv_page_bundle target)
  cmake_parse_arguments(PB "" "SYMBOL;ROOT;FALLBACK;MODULES;SCRIPTS;SETTINGS" "EXTRA" ${ARGN})
  set(root "${PB_ROOT}")
  set(files)
  if(IS_DIRECTORY "${root}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  endif()
  if(NOT files AND PB_FALLBACK)
    message(STATUS "${target}: ${root} holds no page; the stand-in page of ${PB_FALLBACK} is used")
    set(root "${PB_FALLBACK}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  endif()
  list(SORT files)

  set(scripts_manifest "")
  set(script_inputs)
  if(PB_MODULES AND root STREQUAL PB_ROOT)
    _kv_bundle_page_scripts(${target} "${root}" "${PB_MODULES}" "${PB_SCRIPTS}" "${PB_SETTINGS}"
      files scripts_manifest script_inputs)
  endif()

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
  string(APPEND manifest "${scripts_manifest}${extra_manifest}")
  list(APPEND inputs ${script_inputs})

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

# Takes the module sources out of <files_var> and adds a build step that bundles the scripts;
# <manifest_var> gets their manifest lines and <inputs_var> the bundled files.
function(_kv_bundle_page_scripts target root modules scripts settings files_var manifest_var inputs_var)
  find_program(KV_NODE_EXECUTABLE node)
  if(NOT KV_NODE_EXECUTABLE)
    message(FATAL_ERROR "${target}: node is needed to bundle the page scripts of ${root}/${scripts}")
  endif()
  if(NOT EXISTS "${settings}")
    message(FATAL_ERROR "${target}: SETTINGS must name the build settings file, not '${settings}'")
  endif()
  # Checked again by the bundling step itself, which stops with the same advice.
  set(esbuild_package "${PROJECT_SOURCE_DIR}/node_modules/esbuild/package.json")
  set(esbuild_inputs)
  if(EXISTS "${esbuild_package}")
    list(APPEND esbuild_inputs "${esbuild_package}")
  else()
    message(WARNING "${target}: esbuild is not installed, the page scripts cannot be bundled: "
      "run npm ci in ${PROJECT_SOURCE_DIR}")
  endif()
  set(kept)
  set(sources)
  set(entries)
  foreach(relative IN LISTS ${files_var})
    if(relative MATCHES "^${modules}/.*\\.js$")
      list(APPEND sources "${root}/${relative}")
      if(relative MATCHES "^${scripts}/[^/]+\\.js$")
        list(APPEND entries "${relative}")
      endif()
    else()
      list(APPEND kept "${relative}")
    endif()
  endforeach()
  if(NOT entries)
    message(FATAL_ERROR "${target}: ${root}/${scripts} holds no script to bundle")
  endif()
  set(bundler "${PROJECT_SOURCE_DIR}/tools/embed/bundle_scripts.js")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_scripts")
  set(outputs)
  set(manifest "")
  foreach(entry IN LISTS entries)
    list(APPEND outputs "${out_dir}/${entry}")
    string(APPEND manifest "/${entry}\t${out_dir}/${entry}\n")
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${KV_NODE_EXECUTABLE}" "${bundler}" "${root}" "${out_dir}" "${settings}" ${entries}
    DEPENDS "${bundler}" "${settings}" ${esbuild_inputs} ${sources}
    COMMENT "Bundling the page scripts of ${target}"
    VERBATIM)
  set(${files_var} ${kept} PARENT_SCOPE)
  set(${manifest_var} "${manifest}" PARENT_SCOPE)
  set(${inputs_var} ${outputs} PARENT_SCOPE)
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
