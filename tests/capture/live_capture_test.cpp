// Captures real TCP traffic over 127.0.0.1 on the loopback device. Needs permission to
// capture (root or CAP_NET_RAW); skips itself without it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "capture/pcap_capturer.h"

namespace korvane::capture {
namespace {

// The installed library, telling the test when the capture is active.
class SignallingApi final : public PcapApi {
 public:
  explicit SignallingApi(SharedPcapApi inner) : inner_(std::move(inner)) {}
  // A promise hands out its future once and throws on a second request, so the test takes it a
  // single time, before the capture thread starts.
  std::future<void> active() { return active_.get_future(); }

  // Apart from datalink, the overrides pass arguments and results through unchanged, so the loop
  // under test runs against the real library.
  int findalldevs(PcapInterface** d, char* e) const override { return inner_->findalldevs(d, e); }
  void freealldevs(PcapInterface* d) const override { inner_->freealldevs(d); }
  PcapHandle* open_live(const char* d, int s, int p, int t, char* e) const override {
    return inner_->open_live(d, s, p, t, e);
  }
  void close(PcapHandle* h) const override { inner_->close(h); }
  int next_ex(PcapHandle* h, PcapPacketHeader** hd, const unsigned char** d) const override {
    return inner_->next_ex(h, hd, d);
  }
  int datalink(PcapHandle* h) const override {
    // The link type is read before the promise is set, so the test wakes only after the inner call
    // has returned. A promise accepts one value: a second datalink call on this object would
    // throw, so one wrapper serves one capture loop.
    const int link = inner_->datalink(h);
    active_.set_value();
    return link;
  }
  bool can_poll() const override { return inner_->can_poll(); }
  int setnonblock(PcapHandle* h, int n, char* e) const override {
    return inner_->setnonblock(h, n, e);
  }
  int get_selectable_fd(PcapHandle* h) const override { return inner_->get_selectable_fd(h); }
  platform::WaitOutcome wait_readable(int fd, const platform::StopSignal& stop) const override {
    return inner_->wait_readable(fd, stop);
  }

 private:
  SharedPcapApi inner_;
  // Mutable because datalink is const in the interface but still has to fulfil the promise.
  mutable std::promise<void> active_;
};

// Owns one descriptor and closes it on scope exit, also when an ASSERT returns early. Copying is
// deleted because two owners would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::uint16_t local_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

TEST(LiveCapture, SeesEachLoopbackSegmentOnceAndInOrder) {
  auto loaded = load_wpcap();
  if (!loaded.ok()) GTEST_SKIP() << loaded.error();
  // A trial open finds out whether capturing is permitted, so a missing permission becomes a skip
  // and not a failure. Its handle is closed before the loop opens its own.
  auto probe = open_capture(*loaded.value(), "lo");
  if (!probe.ok()) GTEST_SKIP() << "cannot capture on lo: " << probe.error();
  loaded.value()->close(probe.value());

  Socket listener(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  // The port stays 0 from the value initialisation, so bind picks a free one and local_port reads
  // it back afterwards.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener.fd(), 1), 0);
  const std::uint16_t server_port = local_port(listener.fd());

  auto api = std::make_shared<SignallingApi>(loaded.value());
  std::future<void> active = api->active();
  auto [sender, receiver] = make_packet_queue();
  platform::StopSignal running;
  running.start();
  std::thread capture([&api = *api, &sender = sender, &running] {
    capture_device_loop(api, "lo", "lo", sender, running);
  });
  // Traffic sent before the device is open would be missed, so the client connects only after the
  // signal.
  ASSERT_EQ(active.wait_for(std::chrono::seconds(10)), std::future_status::ready);

  Socket client(socket(AF_INET, SOCK_STREAM, 0));
  address.sin_port = htons(server_port);
  ASSERT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const int on = 1;
  // Without Nagle's algorithm, each small send can leave at once and is not held back to be merged
  // with later data.
  setsockopt(client.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  Socket server(accept(listener.fd(), nullptr, nullptr));
  const std::uint16_t client_port = local_port(client.fd());

  const std::vector<std::string> sent = {"kv-live-1", "kv-live-22", "kv-live-333", "kv-live-4444"};
  for (const std::string& text : sent) {
    ASSERT_EQ(send(client.fd(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    // Reading each before the next keeps them in separate segments.
    std::string got(text.size(), '\0');
    ASSERT_EQ(recv(server.fd(), got.data(), got.size(), MSG_WAITALL),
              static_cast<ssize_t>(got.size()));
  }

  std::vector<std::string> seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.size() < sent.size() && std::chrono::steady_clock::now() < give_up) {
    auto packet = receiver.receive_for(std::chrono::milliseconds(200));
    // Other loopback traffic and the server's replies are skipped; only the client-to-server
    // direction of this connection counts.
    if (!packet || packet->src_port != client_port || packet->dst_port != server_port) continue;
    EXPECT_EQ(packet->device, "lo");
    EXPECT_EQ(packet->src_ip, "127.0.0.1");
    seen.emplace_back(packet->payload.begin(), packet->payload.end());
  }
  running.stop();
  capture.join();
  // Once the loop has been joined nothing more is queued, so this picks up leftovers. A segment
  // reported twice ends up in the list as an extra entry and fails the comparison below.
  while (auto packet = receiver.try_receive()) {
    if (packet->src_port == client_port && packet->dst_port == server_port) {
      seen.emplace_back(packet->payload.begin(), packet->payload.end());
    }
  }
  EXPECT_EQ(seen, sent);
}

}  // namespace
}  // namespace korvane::capture
