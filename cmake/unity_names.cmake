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

# kv_unity_read_names(<file> <internal> <declared> <unsafe>): the names the file defines with
# internal linkage, every name it declares at namespace scope, and whether it must not be
# batched at all (a macro defined, Xlib's macros included or a namespace brought in at file
# scope).
function(kv_unity_read_names file out_internal out_declared out_unsafe)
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
