// kvtool pages serve: the program's bundle over HTTP on 127.0.0.1, answered by the same
// request function as the window shell's scheme.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "tools/kvtool_runner.h"
#include "webui/asset_request.h"
#include "webui/program_pages.h"

namespace korvane::kvtool {
namespace {

using korvane::testing::ChildProcess;

// A running "kvtool pages serve" with its standard input and output on pipes.
class Server {
 public:
  // Starts the program and returns once its first output line has been read or reading it failed.
  // That line carries the address, so port() works from then on. If a pipe can't be made, no child
  // is started and first_line() stays empty, which the tests check before they go on.
  explicit Server(std::vector<std::string> extra = {}) {
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting a spare copy of the write end of its own
    // input; with such a copy open, closing stdin_ here would not give it end of file.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    ChildProcess::Options options;
    options.stdin_fd = in[0];
    options.stdout_fd = out[1];
    std::vector<std::string> argv = {"kvtool", "pages", "serve"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    child_ = ChildProcess::start(KV_KVTOOL_PATH, argv, options);
    // The parent lets go of the child's ends. If it kept out[1], reading stdout_ would not reach
    // end of file after the child exits.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    first_line_ = read_line();
  }
  // The pipes close before the members are destroyed, so a child still running sees its input end
  // before its ChildProcess goes away.
  ~Server() {
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
  }

  // Reads a byte at a time so that nothing after the newline is taken from the pipe. A wait of 20
  // seconds without data, an error or end of file gives nullopt, and a partial line is dropped.
  std::optional<std::string> read_line() {
    std::string line;
    for (;;) {
      pollfd ready{stdout_, POLLIN, 0};
      if (poll(&ready, 1, 20000) <= 0) return std::nullopt;
      char c = 0;
      if (read(stdout_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }

  std::optional<ChildProcess>& child() { return child_; }
  const std::optional<std::string>& first_line() const { return first_line_; }
  void close_stdin() {
    close(stdin_);
    // Marks the descriptor as closed, so the destructor doesn't close a number that may belong to
    // another file by then.
    stdin_ = -1;
  }
  std::uint16_t port() const {
    if (!first_line_) return 0;
    return static_cast<std::uint16_t>(std::stoi(first_line_->substr(17)));
  }

 private:
  std::optional<ChildProcess> child_;
  int stdin_ = -1;
  int stdout_ = -1;
  std::optional<std::string> first_line_;
};

// Sends one raw request and reads until the server closes the connection, so it relies on the
// server answering with Connection: close. A failed connection returns an empty string, which
// matches no expected response.
std::string exchange(std::uint16_t port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // MSG_NOSIGNAL turns a connection the server has already closed into an error return; SIGPIPE
    // would end the whole test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, n);
  }
  close(fd);
  return response;
}

// Builds the full response from the same request function the server uses, so header order and
// spacing are compared too. For HEAD the body is left out but Content-Length still gives its size.
// A refused target yields a text that no HTTP response equals, so the case fails.
std::string expected_ok(const std::string& target, bool with_body = true) {
  const webui::PageBundle bundle(webui::program_page_bundle());
  auto answer = webui::answer_asset_request(bundle, target);
  if (!answer) return "(refused)";
  return "HTTP/1.1 200 OK\r\nContent-Type: " + answer->content_type +
         "\r\nContent-Length: " + std::to_string(answer->body.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
         (with_body ? answer->body : "");
}

std::string status_line(const std::string& response) {
  return response.substr(0, response.find("\r\n"));
}

TEST(KvtoolPages, ServesTheBundleUntilStandardInputCloses) {
  Server server;
  ASSERT_TRUE(server.child().has_value());
  ASSERT_TRUE(server.first_line().has_value());
  EXPECT_TRUE(server.first_line()->starts_with("http://127.0.0.1:")) << *server.first_line();
  EXPECT_TRUE(server.first_line()->ends_with("/"));
  const std::uint16_t port = server.port();
  ASSERT_NE(port, 0);

  struct Case {
    std::string request;
    std::string response;  // whole, or the status line alone when `whole` is false
    bool whole;
  };
  // The encoded path is UTF-8 in percent form, and the absolute URL must be answered like its path
  // alone. A path with no such file is still expected as 200, with the page that the request
  // function picks for it.
  const std::vector<Case> cases = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", expected_ok("/"), true},
      {"GET /index.html?v=1 HTTP/1.1\r\n\r\n", expected_ok("/index.html?v=1"), true},
      {"GET /assets/%EA%B6%8C%EC%84%B1.png HTTP/1.1\r\n\r\n",
       expected_ok("/assets/%EA%B6%8C%EC%84%B1.png"), true},
      {"GET /no/such/file.json HTTP/1.1\r\n\r\n", expected_ok("/no/such/file.json"), true},
      {"GET http://127.0.0.1/index.html HTTP/1.1\r\n\r\n", expected_ok("/index.html"), true},
      {"HEAD / HTTP/1.1\r\n\r\n", expected_ok("/", false), true},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
      {"GET nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
      {"garbage\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
  };
  for (const Case& c : cases) {
    const std::string response = exchange(port, c.request);
    EXPECT_EQ(c.whole ? response : status_line(response), c.response) << c.request;
  }

  // End of input is the server's signal to stop, and it has to end normally with 0 within 20
  // seconds.
  server.close_stdin();
  EXPECT_EQ(server.child()->wait_for_exit(20000), std::optional<int>(0));
}

TEST(KvtoolPages, EndsOnSigtermAndChecksItsArguments) {
  Server server;
  ASSERT_TRUE(server.first_line().has_value());
  // The first line has been read, so the server is up when the signal arrives. Left to its default
  // action, SIGTERM would end the process without an exit code, so the 0 below shows that it is
  // handled.
  kill(server.child()->pid(), SIGTERM);
  EXPECT_EQ(server.child()->wait_for_exit(20000), std::optional<int>(0));

  EXPECT_EQ(testing::run_kvtool({"pages"}).exit_code, 2);
  EXPECT_EQ(testing::run_kvtool({"pages", "serve", "--port", "http"}).exit_code, 2);
  // 70000 is beyond 65535, the highest port number.
  EXPECT_EQ(testing::run_kvtool({"pages", "serve", "--port", "70000"}).exit_code, 2);
  EXPECT_EQ(testing::run_kvtool({"pages", "serve", "--bind", "0.0.0.0"}).exit_code, 2);
}

TEST(KvtoolPages, ListensOnTheGivenPortOfLoopbackOnly) {
  // Find a free port, then ask for it.
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the zeroed address is 0, which makes the system choose a free one. getsockname
  // then reads the choice back, and closing the probe frees it for the server.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);
  close(probe);

  Server server({"--port", std::to_string(port)});
  ASSERT_TRUE(server.first_line().has_value());
  EXPECT_EQ(*server.first_line(), "http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(status_line(exchange(port, "GET / HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace korvane::kvtool
