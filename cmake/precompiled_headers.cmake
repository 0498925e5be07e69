# Precompiled headers: the standard library, fmt and spdlog are parsed once per target instead of
# once per source file (spdlog's logger alone costs about a second in every file that logs).
# Targets with few sources gain nothing from it and are left alone.
option(KV_PCH "Precompile the headers most sources include" ON)

set(KV_PCH_LIBRARY_HEADERS
  <algorithm> <array> <chrono> <cstddef> <cstdint> <filesystem> <functional> <map> <memory>
  <mutex> <optional> <span> <string> <string_view> <utility> <vector>
  <fmt/format.h> <spdlog/logger.h>)
# The tests also include the test framework in nearly every file.
set(KV_PCH_TEST_HEADERS ${KV_PCH_LIBRARY_HEADERS} <atomic> <thread> <gtest/gtest.h> <gmock/gmock.h>)

# kv_precompile(<target> [TESTS] [EXTRA <header>...]): precompiles the shared header list (the
# tests' list with TESTS), and EXTRA headers of the target's own, into <target> when it has at
# least four sources.
function(kv_precompile target)
  cmake_parse_arguments(PARSE_ARGV 1 PCH "TESTS" "" "EXTRA")
  if(NOT KV_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 4)
    return()
  endif()
  if(PCH_TESTS)
    target_precompile_headers(${target} PRIVATE ${KV_PCH_TEST_HEADERS} ${PCH_EXTRA})
  else()
    target_precompile_headers(${target} PRIVATE ${KV_PCH_LIBRARY_HEADERS} ${PCH_EXTRA})
  endif()
endfunction()
