# What a source file defines at namespace scope, read well enough to decide whether two files may
# be compiled as one (a unity batch). Shared by cmake/unity_build.cmake (which forms the batches)
# and cmake/unity_check.cmake (which checks them again at build time).
#
# The sources are clang-formatted without namespace indentation, so every namespace-scope
# declaration starts in column 0, and anonymous namespaces end with "}  // namespace".
# A name that cannot be read leads to more batches, never to a merge: a file whose internal
# (anonymous-namespace or static) name is declared by another file is kept out of that file's
# batch, since together the two would be one definition too many or, with other parameters, an
# overload that quietly takes the other's calls.

# _kv_unity_declared_name(<line> <out>): the name a column-0 declaration line declares, or "".
function(_kv_unity_declared_name line out)
  set(name "")
  if(line MATCHES "^(struct|class|union|enum)( class| struct)? +([A-Za-z_][A-Za-z0-9_]*)")
    set(name "${CMAKE_MATCH_3}")
  elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
    set(name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^using +[A-Za-z0-9_:]*::([A-Za-z_][A-Za-z0-9_]*) *$")
    set(name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[A-Z][A-Z0-9_]*\\(")
    # A macro such as TEST(...): what it defines carries names of its own making.
  else()
    string(REGEX MATCH "^[^(={;]+" head "${line}")
    if(head MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t*&]*$")
      set(name "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(name MATCHES "^(static_assert|const|constexpr|inline|static|return|typename|template)$")
    set(name "")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# _kv_unity_scan(<file> <internal> <declared> <unsafe> <includes>): the names the file defines
# with internal linkage, every name it declares at namespace scope, whether it must not be
# batched at all (a macro defined, Xlib's macros included or a namespace brought in at file
# scope), and the headers it includes with quotes, as written.
function(_kv_unity_scan file out_internal out_declared out_unsafe out_includes)
  file(READ "${file}" content)
  # Brackets and backslashes would change how CMake splits the text into lines.
  string(REPLACE "\\" "/" content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE ";" "\\;" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(internal "")
  set(declared "")
  set(unsafe FALSE)
  set(includes "")
  set(in_anonymous FALSE)
  set(continued "")
  foreach(line IN LISTS lines)
    if(continued)
      # A declaration whose first line names no identifier before "(", "=", "{" or ";".
      string(STRIP "${line}" line)
      set(kind "${continued}")
      set(continued "")
    elseif(line MATCHES "^[ \t]" OR line STREQUAL "")
      continue()
    elseif(line MATCHES "^#[ \t]*define" OR line MATCHES "^#include <(X11/|gdk/gdkx)")
      # Xlib's macros (None, Status, Bool, ...) would reach the batch's later files.
      set(unsafe TRUE)
      continue()
    elseif(line MATCHES "^#[ \t]*include \"([^\"]+)\"")
      list(APPEND includes "${CMAKE_MATCH_1}")
      continue()
    elseif(line MATCHES "^using namespace" AND NOT line MATCHES "_literals *;? *$")
      set(unsafe TRUE)
      continue()
    elseif(line MATCHES "^namespace *\\{")
      set(in_anonymous TRUE)
      continue()
    elseif(in_anonymous AND line MATCHES "^}  // namespace$")
      set(in_anonymous FALSE)
      continue()
    elseif(line MATCHES "^(#|//|/\\*|\\*|}|namespace |template|extern \"C\"|public:|private:|protected:)")
      continue()
    elseif(line MATCHES "^static ")
      set(kind internal)
    elseif(in_anonymous)
      set(kind internal)
    else()
      set(kind declared)
    endif()
    if(NOT line MATCHES "[(={;]" AND NOT line MATCHES "^(struct|class|union|enum|using) ")
      set(continued "${kind}")
    endif()
    _kv_unity_declared_name("${line}" name)
    if(name STREQUAL "")
      continue()
    endif()
    list(APPEND declared "${name}")
    if(kind STREQUAL "internal")
      list(APPEND internal "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES internal)
  list(REMOVE_DUPLICATES declared)
  set(${out_internal} "${internal}" PARENT_SCOPE)
  set(${out_declared} "${declared}" PARENT_SCOPE)
  set(${out_unsafe} ${unsafe} PARENT_SCOPE)
  set(${out_includes} "${includes}" PARENT_SCOPE)
endfunction()

set(_KV_UNITY_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

# _kv_unity_header_names(<header> <out>): every name a project header declares at namespace
# scope, read once per CMake run.
function(_kv_unity_header_names header out)
  get_property(known GLOBAL PROPERTY "KV_UNITY_HEADER:${header}" SET)
  if(NOT known)
    _kv_unity_scan("${header}" internal declared unsafe includes)
    set_property(GLOBAL PROPERTY "KV_UNITY_HEADER:${header}" "${declared}")
  endif()
  get_property(names GLOBAL PROPERTY "KV_UNITY_HEADER:${header}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# kv_unity_read_names(<file> <internal> <declared> <unsafe> <headers>): as _kv_unity_scan, with
# the names that the project headers the file includes declare counted as declared by the file
# (a batch puts them before the files that come after it, where an internal name of the same
# spelling makes a call ambiguous), and those headers' paths.
function(kv_unity_read_names file out_internal out_declared out_unsafe out_headers)
  _kv_unity_scan("${file}" internal declared unsafe includes)
  get_filename_component(own_dir "${file}" DIRECTORY)
  set(headers "")
  foreach(include IN LISTS includes)
    foreach(base IN ITEMS "${_KV_UNITY_SOURCE_ROOT}/src" "${own_dir}" "${_KV_UNITY_SOURCE_ROOT}/tests"
                          "${_KV_UNITY_SOURCE_ROOT}")
      if(EXISTS "${base}/${include}" AND NOT IS_DIRECTORY "${base}/${include}")
        get_filename_component(header "${base}/${include}" ABSOLUTE)
        _kv_unity_header_names("${header}" names)
        list(APPEND declared ${names})
        list(APPEND headers "${header}")
        break()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES declared)
  set(${out_internal} "${internal}" PARENT_SCOPE)
  set(${out_declared} "${declared}" PARENT_SCOPE)
  set(${out_unsafe} ${unsafe} PARENT_SCOPE)
  set(${out_headers} "${headers}" PARENT_SCOPE)
endfunction()

# kv_unity_clash(<internal> <declared> <other internal> <other declared> <out>): the first name
# by which two sets of names clash, or "".
function(kv_unity_clash internal declared other_internal other_declared out)
  foreach(name IN LISTS internal)
    if(name IN_LIST other_declared)
      set(${out} "${name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(name IN LISTS other_internal)
    if(name IN_LIST declared)
      set(${out} "${name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
