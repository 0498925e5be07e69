#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/capture_rights.h"

namespace korvane::platform {
namespace {

// The capability sets of the calling thread: the first word holds capabilities 0 to 31.
struct ThreadCapabilities {
  __user_cap_data_struct words[_LINUX_CAPABILITY_U32S_3] = {};
};

constexpr std::uint32_t kRawCapture = 1u << CAP_NET_RAW;

bool read_capabilities(ThreadCapabilities& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, sets.words) == 0;
}

bool write_capabilities(const ThreadCapabilities& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, sets.words) == 0;
}

}  // namespace

int settle_capture_rights() noexcept {
  if (::geteuid() == 0) return 0;
  // Ambient capabilities pass to every program started from here; a kernel without them
  // refuses the call, and then there are none.
  (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  ThreadCapabilities sets;
  if (!read_capabilities(sets)) return errno;
  const std::uint32_t raw = sets.words[0].permitted & kRawCapture;
  for (__user_cap_data_struct& word : sets.words) word = {};
  sets.words[0].permitted = raw;
  if (!write_capabilities(sets)) return errno;
  return 0;
}

RawCaptureScope::RawCaptureScope() {
  ThreadCapabilities sets;
  if (!read_capabilities(sets)) return;
  __user_cap_data_struct& word = sets.words[0];
  if ((word.permitted & kRawCapture) == 0 || (word.effective & kRawCapture) != 0) return;
  word.effective |= kRawCapture;
  raised_ = write_capabilities(sets);
}

RawCaptureScope::~RawCaptureScope() {
  if (!raised_) return;
  ThreadCapabilities sets;
  if (!read_capabilities(sets)) return;
  sets.words[0].effective &= ~kRawCapture;
  (void)write_capabilities(sets);
}

}  // namespace korvane::platform
