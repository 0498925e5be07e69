/*
 * Loads the capture library at run time and presents its C functions as a PcapApi. load_wpcap
 * tries the candidate names in order, moves the first library that opens into a LoadedPcapApi and
 * binds the function pointers before sharing the object, so callers get it only with every
 * required function in place. Functions that may be absent are bound without failing, and can_poll
 * tells whether the pair needed for polling is there.
 */
#include "capture/pcap_api.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pcap_library.h"

namespace korvane::capture {
namespace {

using platform::SharedLibrary;

using FindAllDevs = int (*)(PcapInterface**, char*);
using FreeAllDevs = void (*)(PcapInterface*);
using OpenLive = PcapHandle* (*)(const char*, int, int, int, char*);
using Close = void (*)(PcapHandle*);
using NextEx = int (*)(PcapHandle*, PcapPacketHeader**, const unsigned char**);
using Datalink = int (*)(PcapHandle*);
using SetNonblock = int (*)(PcapHandle*, int, char*);
using GetSelectableFd = int (*)(PcapHandle*);
using Breakloop = void (*)(PcapHandle*);

class LoadedPcapApi final : public PcapApi {
 public:
  explicit LoadedPcapApi(SharedLibrary library) : library_(std::move(library)) {}

  // Looks up the six required functions in order; the first missing one is reported as
  // "name: system error".
  bool bind(std::string& error) {
    // The && chain ends at the first missing function, so the optional ones are looked up only
    // after all six required ones are bound.
    return required("pcap_findalldevs", findalldevs_, error) &&
           required("pcap_freealldevs", freealldevs_, error) &&
           required("pcap_open_live", open_live_, error) && required("pcap_close", close_, error) &&
           required("pcap_next_ex", next_ex_, error) &&
           required("pcap_datalink", datalink_, error) && bind_optional();
  }

  int findalldevs(PcapInterface** devices, char* error_buffer) const override {
    return findalldevs_(devices, error_buffer);
  }
  void freealldevs(PcapInterface* devices) const override { freealldevs_(devices); }
  PcapHandle* open_live(const char* device, int snapshot_length, int promiscuous, int timeout_ms,
                        char* error_buffer) const override {
    return open_live_(device, snapshot_length, promiscuous, timeout_ms, error_buffer);
  }
  void close(PcapHandle* handle) const override { close_(handle); }
  int next_ex(PcapHandle* handle, PcapPacketHeader** header,
              const unsigned char** data) const override {
    return next_ex_(handle, header, data);
  }
  int datalink(PcapHandle* handle) const override { return datalink_(handle); }

  // Both functions are needed, since the read loop first makes the handle non-blocking and then
  // sleeps on its descriptor.
  bool can_poll() const override {
    return setnonblock_ != nullptr && get_selectable_fd_ != nullptr;
  }
  // Returns -1 when the function is not bound, the value libpcap itself uses for failure;
  // error_buffer is then left untouched.
  int setnonblock(PcapHandle* handle, int nonblock, char* error_buffer) const override {
    return setnonblock_ != nullptr ? setnonblock_(handle, nonblock, error_buffer) : -1;
  }
  int get_selectable_fd(PcapHandle* handle) const override {
    return get_selectable_fd_ != nullptr ? get_selectable_fd_(handle) : -1;
  }
  platform::WaitOutcome wait_readable(int fd, const platform::StopSignal& stop) const override {
    return stop.wait_readable(fd, std::nullopt);
  }

 private:
  // Sets slot only on success and error only on failure, so a failed lookup leaves the pointer
  // null.
  template <typename Fn>
  bool required(const char* name, Fn& slot, std::string& error) {
    std::string system_error;
    void* address = library_.symbol(name, system_error);
    if (address == nullptr) {
      error = fmt::format("{}: {}", name, system_error);
      return false;
    }
    slot = reinterpret_cast<Fn>(address);
    return true;
  }

  // A null slot marks a missing function and has to be tested before the call. The lookup's error
  // text is dropped because absence is allowed.
  template <typename Fn>
  void optional(const char* name, Fn& slot) {
    std::string ignored;
    slot = reinterpret_cast<Fn>(library_.symbol(name, ignored));
  }

  bool bind_optional() {
    optional("pcap_setnonblock", setnonblock_);
    optional("pcap_get_selectable_fd", get_selectable_fd_);
    optional("pcap_breakloop", breakloop_);
    return true;
  }

  // Owned here because the pointers below lead into the library and are usable only while it stays
  // loaded.
  SharedLibrary library_;
  FindAllDevs findalldevs_ = nullptr;
  FreeAllDevs freealldevs_ = nullptr;
  OpenLive open_live_ = nullptr;
  Close close_ = nullptr;
  NextEx next_ex_ = nullptr;
  Datalink datalink_ = nullptr;
  SetNonblock setnonblock_ = nullptr;
  GetSelectableFd get_selectable_fd_ = nullptr;
  Breakloop breakloop_ = nullptr;
};

}  // namespace

PcapResult<SharedPcapApi> load_wpcap() {
  return load_wpcap(platform::pcap_library_names());
}

PcapResult<SharedPcapApi> load_wpcap(std::span<const std::string_view> candidates) {
  std::vector<std::string> errors;
  for (std::string_view candidate : candidates) {
    std::string system_error;
    SharedLibrary library = SharedLibrary::open(candidate, system_error);
    if (!library) {
      // Each failed name keeps its own reason, so that the final message can show why none of them
      // opened.
      errors.push_back(fmt::format("{}: {}", candidate, system_error));
      continue;
    }
    auto api = std::make_shared<LoadedPcapApi>(std::move(library));
    std::string missing;
    // A library that opens but lacks a required function ends the search; later candidates are not
    // tried.
    if (!api->bind(missing)) return PcapResult<SharedPcapApi>::failure(missing);
    return SharedPcapApi(std::move(api));
  }
  // For candidates a and b the message starts "Failed to load a or b.", then gives the hint and,
  // on a second line, "Error: a: reason; b: reason".
  return PcapResult<SharedPcapApi>::failure(
      fmt::format("Failed to load {}. {}\nError: {}", fmt::join(candidates, " or "),
                  kCaptureLibraryHint, fmt::join(errors, "; ")));
}

// Only opens the library and looks up no functions, so load_wpcap can still fail after this
// returned true.
bool npcap_available() {
  for (std::string_view candidate : platform::pcap_library_names()) {
    std::string ignored;
    if (SharedLibrary::open(candidate, ignored)) return true;
  }
  return false;
}

}  // namespace korvane::capture
