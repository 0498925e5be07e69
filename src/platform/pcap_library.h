#pragma once
// What binding the capture library needs from the platform: loading a shared library by
// file name and looking up its functions.

#include <span>
#include <string>
#include <string_view>

namespace korvane::platform {

// A loaded shared library (move-only); unloaded on destruction.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library; on failure the result is empty and error holds the system's text.
  static SharedLibrary open(std::string_view file_name, std::string& error);

  // The address of an exported function, or null with the system's text in error.
  void* symbol(const char* name, std::string& error) const;

  explicit operator bool() const { return handle_ != nullptr; }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// The file names under which the capture library is tried, in order.
std::span<const std::string_view> pcap_library_names();

}  // namespace korvane::platform
