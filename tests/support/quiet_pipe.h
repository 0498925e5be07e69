#pragma once
// A pipe whose read end stays silent until the test writes to it: a descriptor to wait on
// that never becomes readable by itself.

namespace korvane::testing {

class QuietPipe {
 public:
  QuietPipe();
  ~QuietPipe();
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

  int read_end() const { return ends_[0]; }
  // Makes the read end readable.
  void write_byte() const;
  // The read end then reports a hang-up.
  void close_write_end();

 private:
  int ends_[2] = {-1, -1};
};

}  // namespace korvane::testing
