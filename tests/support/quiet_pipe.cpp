/*
 * Owns both ends of a pipe, throws when creating or writing fails, and marks a closed end with -1
 * so the destructor skips it.
 */
#include "support/quiet_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace korvane::testing {

QuietPipe::QuietPipe() {
  // Close-on-exec stops an exec'd child from keeping the write end open, which would hold back the
  // hang-up.
  if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

QuietPipe::~QuietPipe() {
  for (int fd : ends_) {
    if (fd >= 0) close(fd);
  }
}

void QuietPipe::write_byte() const {
  const char byte = 0;
  if (write(ends_[1], &byte, 1) != 1) throw std::runtime_error("pipe write failed");
}

void QuietPipe::close_write_end() {
  close(ends_[1]);
  ends_[1] = -1;
}

}  // namespace korvane::testing
