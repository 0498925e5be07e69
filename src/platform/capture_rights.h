#pragma once
// The right to capture packets, held only while a capture device is opened. A program that is
// given the raw-capture capability (as a file capability, or by the program that starts it)
// keeps it permitted but not in effect and gives up every other capability, also those a
// program it starts could inherit; opening a device raises it on the opening thread alone and
// drops it again. A root program is left as it is.

namespace korvane::platform {

// Once at the start of the program, before any thread is started: capabilities are each
// thread's own, and a thread begins with those of the thread that starts it. Makes no call
// that needs the program's libraries initialised. 0, or the error number of the call that
// could not change the capabilities.
int settle_capture_rights() noexcept;

// The raw-capture capability in the calling thread's effective set while this lives, when it
// is permitted but not in effect; taken out of it again at the end.
class RawCaptureScope {
 public:
  RawCaptureScope();
  ~RawCaptureScope();
  RawCaptureScope(const RawCaptureScope&) = delete;
  RawCaptureScope& operator=(const RawCaptureScope&) = delete;

 private:
  bool raised_ = false;
};

}  // namespace korvane::platform
