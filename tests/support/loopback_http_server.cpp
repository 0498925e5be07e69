/*
 * Serves scripted HTTP replies on a loopback socket. One thread accepts connections and starts a
 * worker for each; a worker parses a request, records it, picks the reply from the route table and
 * sends it, then goes on with the next request on the same connection. Routes, recorded requests,
 * open sockets and the stop flag share one mutex, and one condition variable announces both new
 * requests and the stop. The destructor wakes every kind of wait before it joins the threads.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace korvane::testing {
namespace {

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a client that hung up show as an error here instead of a SIGPIPE that
    // would end the test program.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    // Any status can be scripted; one not listed still gets a well-formed status line.
    default:
      return "Status";
  }
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

const std::string* RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The sizes are compared first because strncasecmp alone would take a longer name with the
    // same start as equal. The pointer returned leads into this request and lasts no longer than
    // its headers.
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return &value;
    }
  }
  return nullptr;
}

// A failure at any step returns with listener_ still -1, so ok() is false and no thread runs.
LoopbackHttpServer::LoopbackHttpServer() {
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) return;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The port is left at zero, so the system picks a free one, which getsockname then reports.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses listener_ and the wake pipe without a lock.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutting a socket down makes a worker blocked in recv or send return, but leaves closing it
    // to that worker.
    for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // The accept thread sits in poll without a time limit; this byte is what wakes it.
  if (wake_pipe_[1] >= 0) (void)!::write(wake_pipe_[1], "x", 1);
  // Joined before the workers are collected, so no new worker can appear after the swap.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without the mutex, since each worker takes it on its way out.
  for (auto& worker : workers) worker.join();
  if (listener_ >= 0) ::close(listener_);
  for (const int fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

std::string LoopbackHttpServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackHttpServer::route(const std::string& method, const std::string& path,
                               ScriptedReply reply) {
  route(method, path, std::vector<ScriptedReply>{std::move(reply)});
}

void LoopbackHttpServer::route(const std::string& method, const std::string& path,
                               std::vector<ScriptedReply> replies) {
  std::lock_guard lock(mutex_);
  // Setting a route again replaces its replies and starts from the first one.
  routes_[{method, path}] = Route{std::move(replies), 0};
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> LoopbackHttpServer::requests_to(const std::string& method,
                                                             const std::string& path) const {
  std::vector<RecordedRequest> matching;
  for (auto& request : requests()) {
    // The query is cut off before comparing: "/a?x=1" counts as "/a". Without a '?', find gives
    // npos and the whole target is kept.
    if (request.method == method && request.target.substr(0, request.target.find('?')) == path) {
      matching.push_back(std::move(request));
    }
  }
  return matching;
}

bool LoopbackHttpServer::wait_for_requests(std::size_t count,
                                           std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void LoopbackHttpServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so a stop wins over a connection that arrives at the same
    // time.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The destructor may have gone through open_fds_ already; a socket added now would not be shut
    // down, and joining its worker could hang.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// The request is recorded before its reply is chosen, so a client that has its answer can count on
// finding the request in the list.
ScriptedReply LoopbackHttpServer::reply_for(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  changed_.notify_all();
  const std::string path = request.target.substr(0, request.target.find('?'));
  const auto found = routes_.find({request.method, path});
  if (found == routes_.end() || found->second.replies.empty()) return ScriptedReply::with(404);
  Route& route = found->second;
  // With the replies 428 and 200, `next` runs 0, 1, 2 and the index 0, 1, 1: first 428, then 200
  // from there on.
  const ScriptedReply reply = route.replies[std::min(route.next, route.replies.size() - 1)];
  ++route.next;
  return reply;
}

// True when the full delay has passed, false when the server is stopping. New requests also notify
// changed_, but the predicate sends the wait back to sleep.
bool LoopbackHttpServer::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void LoopbackHttpServer::serve(int fd) {
  // Lives as long as the connection: one recv may bring the end of one request together with the
  // start of the next.
  std::string buffer;
  char chunk[16384];
  auto read_more = [&]() {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  for (;;) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more()) goto done;
    }
    {
      RecordedRequest request;
      const std::string head = buffer.substr(0, head_end);
      // The four bytes are the blank line after the head; what remains begins with the body.
      buffer.erase(0, head_end + 4);
      std::size_t line_end = head.find("\r\n");
      const std::string first = head.substr(0, line_end);
      const std::size_t space1 = first.find(' ');
      const std::size_t space2 = first.find(' ', space1 + 1);
      request.method = first.substr(0, space1);
      // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
      // from 4: "/a?x=1".
      request.target = first.substr(space1 + 1, space2 - space1 - 1);
      std::size_t content_length = 0;
      // line_end is at the CRLF before the header being read; it becomes npos at the last one,
      // which has no CRLF left in `head`.
      while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(
            start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        request.headers.emplace_back(line.substr(0, colon), value);
        if (lower(line.substr(0, colon)) == "content-length") content_length = std::stoul(value);
      }
      // Part of the body may have come with the head, so just the missing bytes are read.
      while (buffer.size() < content_length) {
        if (!read_more()) goto done;
      }
      request.body = buffer.substr(0, content_length);
      buffer.erase(0, content_length);

      const ScriptedReply reply = reply_for(request);
      // The delay comes before the action is looked at, so a scripted close can be late as well.
      if (reply.delay.count() > 0 && !pause(reply.delay)) goto done;
      if (reply.action == ScriptedReply::Action::Close) goto done;
      std::string out =
          "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
      for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
      const bool streaming = reply.action == ScriptedReply::Action::StreamBody;
      if (!streaming || reply.announce_length) {
        out += "Content-Length: " +
               std::to_string(streaming ? reply.stream_bytes : reply.body.size()) + "\r\n";
      }
      // Without a length the client can tell the end of the body only by the connection closing,
      // so that is announced here and done after the last block.
      if (streaming && !reply.announce_length) out += "Connection: close\r\n";
      out += "\r\n";
      if (!streaming) out += reply.body;
      if (!send_all(fd, out)) goto done;
      if (streaming) {
        const std::string block(65536, 'x');
        std::size_t left = reply.stream_bytes;
        while (left > 0) {
          // A body of 150000 bytes goes out as 65536, 65536 and 18928, without ever being held
          // whole in memory.
          const std::size_t n = std::min(left, block.size());
          if (!send_all(fd, std::string_view(block).substr(0, n))) goto done;
          left -= n;
        }
        if (!reply.announce_length) goto done;
      }
    }
  }
done:
  // Removing and closing happen under one lock: otherwise the destructor could shut down a
  // descriptor number that had been closed and given to something else.
  std::lock_guard lock(mutex_);
  std::erase(open_fds_, fd);
  ::close(fd);
}

}  // namespace korvane::testing
