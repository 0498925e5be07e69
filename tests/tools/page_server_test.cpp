// The page server's bounds, driven in this process: a deadline for each connection's whole
// request on a clock the test moves, a cap on connections served at once, and accepting that
// rests (rather than spins) while the process has no descriptor left.
#include "kvtool/page_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "webui/program_pages.h"

namespace korvane::kvtool {
namespace {

using namespace std::chrono_literals;

const webui::PageBundle& bundle() {
  // Connection threads may outlive a test's server by a moment; the bundle outlives them all.
  static const webui::PageBundle pages(webui::program_page_bundle());
  return pages;
}

// What the server reported, in order; waited on with a generous bound (never a deadline).
class Events {
 public:
  void add(PageServerEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  std::size_t count(PageServerEvent event) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event));
  }
  std::vector<PageServerEvent> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool wait_for(PageServerEvent event, std::size_t times) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] {
      return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event)) >= times;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PageServerEvent> events_;
};

// The server's clock, moved only by the test.
struct TestClock {
  std::atomic<std::int64_t> ms{0};
  PageServerOptions::Clock clock() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms)); };
  }
};

// A server serving on a thread of its own until it goes out of scope.
class RunningServer {
 public:
  explicit RunningServer(PageServerOptions options) : events_(std::make_shared<Events>()) {
    options.observer = [events = events_](PageServerEvent event) { events->add(event); };
    std::string error;
    auto server = PageServer::listen(bundle(), 0, &error, std::move(options));
    if (!server) {
      ADD_FAILURE() << error;
      return;
    }
    port_ = server->port();
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return;
    stop_ = stop[1];
    thread_ = std::thread([server = std::move(*server), read_end = stop[0]]() mutable {
      server.serve_until_closed(read_end);
      ::close(read_end);
    });
  }
  ~RunningServer() {
    if (stop_ >= 0) ::close(stop_);
    if (thread_.joinable()) thread_.join();
  }

  std::uint16_t port() const { return port_; }
  Events& events() { return *events_; }

 private:
  std::shared_ptr<Events> events_;
  std::uint16_t port_ = 0;
  int stop_ = -1;
  std::thread thread_;
};

// A client socket, made before it is needed (so it costs no descriptor later).
class Client {
 public:
  Client() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connect(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  void send(std::string_view bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Everything up to the server's close (bounded, so a server that never closes fails the
  // test instead of hanging it).
  std::string receive_all() {
    std::string out;
    char buffer[65536];
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 20'000) <= 0) return out + "(no close)";
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string status_line(const std::string& response) {
  return response.substr(0, response.find("\r\n"));
}

// Bytes that keep coming do not keep a connection: it is dropped once its deadline has
// passed on the server's clock, with the 408 answer.
TEST(PageServer, DropsADripFeedingClientAtItsDeadline) {
  TestClock time;
  PageServerOptions options;
  options.request_deadline = 10s;
  options.clock = time.clock();
  RunningServer server(options);
  Client client;
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(server.events().wait_for(PageServerEvent::kAccepted, 1));
  for (const char* piece : {"GET ", "/ HT", "TP/1"}) {
    client.send(piece);
    time.ms += 4'000;  // 4 s between bytes: each piece restarted the old receive time-out
  }
  client.send(".1\r\n");
  EXPECT_EQ(status_line(client.receive_all()), "HTTP/1.1 408 Request Timeout");
  EXPECT_TRUE(server.events().wait_for(PageServerEvent::kClosed, 1));
  EXPECT_EQ(server.events().count(PageServerEvent::kDeadlinePassed), 1u);

  // Within its deadline a request is answered as ever.
  Client prompt;
  ASSERT_TRUE(prompt.connect(server.port()));
  prompt.send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(status_line(prompt.receive_all()), "HTTP/1.1 200 OK");
}

// With max_connections open, the next client waits in the queue until one of them ends.
TEST(PageServer, ServesAtMostMaxConnectionsAtOnce) {
  TestClock time;
  PageServerOptions options;
  options.max_connections = 2;
  options.clock = time.clock();
  RunningServer server(options);
  Client idle_one, idle_two, waiting;
  ASSERT_TRUE(idle_one.connect(server.port()));
  ASSERT_TRUE(idle_two.connect(server.port()));
  ASSERT_TRUE(server.events().wait_for(PageServerEvent::kAtCapacity, 1));
  ASSERT_TRUE(waiting.connect(server.port()));
  waiting.send("GET / HTTP/1.1\r\n\r\n");
  idle_one.close();
  EXPECT_EQ(status_line(waiting.receive_all()), "HTTP/1.1 200 OK");
  // The third connection was taken only after one of the first two had ended.
  std::vector<PageServerEvent> order;
  for (PageServerEvent event : server.events().all()) {
    if (event == PageServerEvent::kAccepted || event == PageServerEvent::kClosed) {
      order.push_back(event);
    }
  }
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(std::vector(order.begin(), order.begin() + 4),
            (std::vector{PageServerEvent::kAccepted, PageServerEvent::kAccepted,
                         PageServerEvent::kClosed, PageServerEvent::kAccepted}));
  idle_two.close();
}

// The process's open descriptors, for choosing a limit just above them.
std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.insert(fd);
  }
  ::closedir(dir);
  return fds;
}

// Lowers the soft limit on open descriptors so that exactly `free` more can be opened, and
// puts the old limit back when it goes out of scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int free) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const std::set<int> open = open_descriptors();
    rlim_t limit = 0;
    for (int left = free; left > 0 || open.contains(static_cast<int>(limit)); ++limit) {
      if (!open.contains(static_cast<int>(limit))) --left;
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// Out of descriptors, the server rests instead of retrying accept in a loop, serves on the
// connections it has, and answers a new request once clients have left.
TEST(PageServer, RestsWhileOutOfDescriptorsAndAnswersOnceClientsLeave) {
  TestClock time;
  PageServerOptions options;
  options.clock = time.clock();
  options.accept_pause = 1h;  // only a connection that ends takes accepting up again
  RunningServer server(options);
  // One request answered first: the loop is serving, with every descriptor of its own open.
  Client first;
  ASSERT_TRUE(first.connect(server.port()));
  first.send("GET / HTTP/1.1\r\n\r\n");
  ASSERT_EQ(status_line(first.receive_all()), "HTTP/1.1 200 OK");
  ASSERT_TRUE(server.events().wait_for(PageServerEvent::kClosed, 1));

  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 6; ++i) clients.push_back(std::make_unique<Client>());
  Client later;
  {
    DescriptorLimit limit(2);
    ASSERT_TRUE(limit.ok());
    for (auto& client : clients) ASSERT_TRUE(client->connect(server.port()));
    ASSERT_TRUE(server.events().wait_for(PageServerEvent::kAcceptPaused, 1));
    EXPECT_EQ(server.events().count(PageServerEvent::kAccepted), 1u + 2u);

    for (auto& client : clients) client->close();
    ASSERT_TRUE(later.connect(server.port()));
    later.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(status_line(later.receive_all()), "HTTP/1.1 200 OK");
    ASSERT_TRUE(server.events().wait_for(PageServerEvent::kClosed, 1u + 7u));
  }
  // Each rest ended only because a connection had ended: no accept was retried in between.
  EXPECT_LE(server.events().count(PageServerEvent::kAcceptPaused),
            server.events().count(PageServerEvent::kClosed) + 1);
}

}  // namespace
}  // namespace korvane::kvtool
