#pragma once
// A TCP connection over 127.0.0.1 inside the test process, for tests that capture real
// loopback traffic.

#include <cstdint>
#include <span>

namespace korvane::testing {

class LoopbackConnection {
 public:
  // Listens on a free port, connects to it and accepts; ok() tells whether all of it worked.
  LoopbackConnection();
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  bool ok() const { return server_ >= 0 && client_ >= 0; }
  std::uint16_t server_port() const { return server_port_; }
  std::uint16_t client_port() const { return client_port_; }

  // The server sends the bytes and the client reads all of them before this returns, so
  // that every call travels as its own segment.
  bool server_send(std::span<const std::uint8_t> bytes);

 private:
  int listener_ = -1;
  int client_ = -1;
  int server_ = -1;
  std::uint16_t server_port_ = 0;
  std::uint16_t client_port_ = 0;
};

}  // namespace korvane::testing
