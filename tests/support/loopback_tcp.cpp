/*
 * Sets up both ends of one TCP connection from a single thread, in the order bind, listen,
 * connect, accept. The client and server descriptors reach their members only once the whole
 * sequence has worked, so an early return leaves ok() false, while listener_ is stored at once for
 * the destructor to close.
 */
#include "support/loopback_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace korvane::testing {
namespace {

std::uint16_t local_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

void no_delay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

}  // namespace

LoopbackConnection::LoopbackConnection() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, 1) != 0) {
    return;
  }
  // The bind asked for port 0, which lets the kernel pick one, so the number has to be read back
  // before the client can connect.
  server_port_ = local_port(listener_);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  if (client < 0) return;
  address.sin_port = htons(server_port_);
  // This completes although accept comes later: the kernel finishes the handshake and parks the
  // connection in the listen backlog.
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(client);
    return;
  }
  const int server = accept(listener_, nullptr, nullptr);
  if (server < 0) {
    ::close(client);
    return;
  }
  client_ = client;
  server_ = server;
  client_port_ = local_port(client_);
  // With Nagle's algorithm on, a small send could wait for earlier data to be acknowledged.
  no_delay(client_);
  no_delay(server_);
}

LoopbackConnection::~LoopbackConnection() {
  for (int fd : {server_, client_, listener_}) {
    if (fd >= 0) ::close(fd);
  }
}

bool LoopbackConnection::server_send(std::span<const std::uint8_t> bytes) {
  if (!ok()) return false;
  if (send(server_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  std::vector<std::uint8_t> got(bytes.size());
  return recv(client_, got.data(), got.size(), MSG_WAITALL) == static_cast<ssize_t>(got.size());
}

}  // namespace korvane::testing
