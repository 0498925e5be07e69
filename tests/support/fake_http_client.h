#pragma once
// An HTTP client that answers from a script, for code that only needs replies, not a
// socket: per URL path a list of results used in turn (the last repeats); every request
// is recorded. Unscripted paths fail like a service that cannot be reached.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace korvane::testing {

class FakeHttpClient final : public net::HttpClient {
 public:
  static net::HttpResult reply(std::uint16_t status, std::string body = {}) {
    return net::HttpResponse{status, {}, std::move(body)};
  }
  static net::HttpResult failure(std::string text) { return net::HttpFailure{std::move(text)}; }

  void script(const std::string& path, std::vector<net::HttpResult> results) {
    std::lock_guard lock(mutex_);
    scripts_[path] = {std::move(results), 0};
  }
  // Called before each reply (a test moves its clock there, for instance).
  std::function<void(const net::HttpRequest&)> on_send;

  net::HttpResult send(const net::HttpRequest& request) override {
    if (on_send) on_send(request);
    std::lock_guard lock(mutex_);
    sent_.push_back(request);
    const std::size_t scheme = request.url.find("://");
    const std::size_t slash = request.url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const std::string path = slash == std::string::npos ? "/" : request.url.substr(slash);
    auto found = scripts_.find(path);
    if (found == scripts_.end() || found->second.results.empty()) {
      return net::HttpFailure{"Couldn't connect to server"};
    }
    Script& s = found->second;
    return s.results[std::min(s.next++, s.results.size() - 1)];
  }

  std::vector<net::HttpRequest> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  struct Script {
    std::vector<net::HttpResult> results;
    std::size_t next = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<net::HttpRequest> sent_;
};

}  // namespace korvane::testing
