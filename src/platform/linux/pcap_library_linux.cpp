// Linux: the capture library is libpcap, loaded with dlopen.
#include <dlfcn.h>
#include <sys/time.h>

#include <cstddef>
#include <string>
#include <utility>

#include "platform/pcap_library.h"
#include "platform/pcap_types.h"

namespace korvane::platform {

// libpcap's packet header is a timeval followed by two 32-bit lengths, 16 + 8 = 24 bytes on 64-bit
// Linux. A mirrored struct of another shape stops the build here instead of yielding shifted
// fields at run time.
static_assert(sizeof(PcapTimeval) == sizeof(timeval));
static_assert(offsetof(PcapTimeval, tv_sec) == offsetof(timeval, tv_sec));
static_assert(offsetof(PcapTimeval, tv_usec) == offsetof(timeval, tv_usec));
static_assert(sizeof(PcapPacketHeader) == sizeof(timeval) + 8);

namespace {

// dlerror gives null when no error is pending, and a std::string must not be built from null.
std::string last_dl_error() {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

}  // namespace

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  // Without this test, assigning an object to itself would close the very handle it goes on
  // holding.
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary SharedLibrary::open(std::string_view file_name, std::string& error) {
  const std::string name(file_name);
  // Drops an error left by an earlier call, so the text read after a failure belongs to this
  // dlopen.
  dlerror();
  // RTLD_NOW resolves the library's functions at load, so an unresolved one fails here, not at its
  // first call.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = last_dl_error();
    return SharedLibrary();
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name, std::string& error) const {
  if (handle_ == nullptr) {
    error = "library not loaded";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    error = last_dl_error();
    return nullptr;
  }
  return address;
}

std::span<const std::string_view> pcap_library_names() {
  // Debian ships only the first; the second is the name elsewhere; the last comes with -dev.
  static constexpr std::string_view kNames[] = {"libpcap.so.0.8", "libpcap.so.1", "libpcap.so"};
  return kNames;
}

}  // namespace korvane::platform
