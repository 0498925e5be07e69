/*
 * Sends HTTP requests over pooled libcurl handles. send loops over the hops: it checks the URL,
 * hands perform the time left, and on a redirect has plan_redirect build the next request, until a
 * final reply or a failure. perform borrows a handle, sets its options and blocks in the transfer
 * while on_header and on_body fill the hop's Exchange, then gives the handle back. Concurrent
 * sends share the constant settings and the idle handle list, which pool_mutex_ guards.
 */
#include "net/curl_http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <strings.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "net/redirect_plan.h"

namespace korvane::net {
namespace {

// curl_global_init must finish before other libcurl use; call_once makes clients built at the same
// time wait for it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one hop brought back.
struct Exchange {
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
  std::string location;  // absolute, when the reply redirects
  std::size_t max_body = 0;
  bool body_too_large = false;
};

// libcurl delivers the body in pieces. With max_body 10 and 8 bytes held, a 2-byte piece fits,
// while a 3-byte one sets the flag and stops the transfer; perform reads the flag to report the
// limit instead of a plain write error.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  if (exchange.body.size() + bytes > exchange.max_body) {
    exchange.body_too_large = true;
    return 0;  // aborts the transfer
  }
  exchange.body.append(data, bytes);
  return bytes;
}

// Runs once per header line: "X-A: 1" is stored as name "X-A" and value "1". The blank line that
// ends the headers has no colon and is skipped. Returning any count but bytes would abort the
// transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    exchange.headers.clear();  // a new reply (after 100 Continue, or a proxy's CONNECT)
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    exchange.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return bytes;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {
    init_curl_once();
  }
  ~CurlHttpClient() override {
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
  }

  HttpResult send(const HttpRequest& request) override {
    // Fixed once for the whole chain: with a 30 s timeout, a first hop of 12 s leaves 18 s for the
    // rest.
    const auto deadline = std::chrono::steady_clock::now() + settings_.timeout;
    HttpRequest current = request;
    for (int redirects = 0;; ++redirects) {
      const auto url = parse_http_url(current.url);
      if (auto refused = check_request_url(url, current.url, settings_.plain_http)) {
        return *refused;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Zero must not reach perform, since libcurl takes a timeout of 0 as no limit.
      if (left.count() <= 0) {
        return HttpFailure{
            fmt::format("operation timed out after {} milliseconds", settings_.timeout.count())};
      }
      Exchange exchange;
      exchange.max_body = current.max_body_bytes.value_or(settings_.max_body_bytes);
      if (auto failed = perform(current, *url, left, exchange)) return *failed;
      if (is_redirect_status(exchange.status) && !exchange.location.empty()) {
        // With max_redirects 10, ten redirects are followed and the eleventh fails; 0 refuses the
        // first.
        if (redirects >= settings_.max_redirects) {
          return HttpFailure{
              fmt::format("too many redirects (more than {})", settings_.max_redirects)};
        }
        auto next =
            plan_redirect(current, *url, exchange.status, exchange.location, settings_.plain_http);
        if (auto* refused = std::get_if<HttpFailure>(&next)) return std::move(*refused);
        current = std::move(std::get<HttpRequest>(next));
        continue;
      }
      return HttpResponse{exchange.status, std::move(exchange.headers), std::move(exchange.body)};
    }
  }

 private:
  std::optional<HttpFailure> perform(const HttpRequest& request, const HttpUrl& url,
                                     std::chrono::milliseconds time_left, Exchange& exchange) {
    CURL* handle = take_handle();
    if (handle == nullptr) return HttpFailure{"could not start an HTTP request"};
    char error_text[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // curl_slist_append returns the list head, the same pointer as before once the list has an
    // entry, so ownership is released before reset; a bare reset would free the list still in use.
    auto add_header = [&](const std::string& line) {
      curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
      if (grown != nullptr) {
        headers.release();
        headers.reset(grown);
      }
    };
    bool has_content_type = false;
    for (const HttpHeader& header : request.headers) {
      if (header.name.find_first_of("\r\n:") != std::string::npos ||
          header.value.find_first_of("\r\n") != std::string::npos) {
        // The handle is a raw pointer, so each return after take_handle has to give it back.
        give_back(handle);
        return HttpFailure{fmt::format("invalid header \"{}\"", header.name)};
      }
      if (strcasecmp(header.name.c_str(), "content-type") == 0) has_content_type = true;
      // libcurl reads "Name:" as an order to drop that header; "Name;" sends it with an empty
      // value.
      add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    add_header("Expect:");  // no 100-continue round trip before bodies
    // Otherwise libcurl would label the body application/x-www-form-urlencoded by itself.
    if (request.body && !has_content_type) add_header("Content-Type:");

    curl_easy_setopt(handle, CURLOPT_URL, url.text.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for time-outs, which do not suit several sending threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(time_left.count()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(exchange.max_body));
    if (settings_.user_agent)
      curl_easy_setopt(handle, CURLOPT_USERAGENT, settings_.user_agent->c_str());
    // Traffic to this computer never goes through a proxy.
    if (is_loopback_host(url.host)) curl_easy_setopt(handle, CURLOPT_PROXY, "");
    if (request.body) {
      // The explicit size lets bodies hold zero bytes. POSTFIELDS keeps only the pointer, so
      // request.body must live until the transfer ends.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
      if (request.method != "POST") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
    } else if (request.method == "GET") {
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    // The string belongs to the handle, so it is copied before give_back resets it.
    if (location != nullptr) exchange.location = location;
    std::optional<HttpFailure> failure;
    // Tested first, because stopping in on_body also makes code an error.
    if (exchange.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
      failure = HttpFailure{
          fmt::format("the reply body is larger than the limit of {} bytes", exchange.max_body)};
    } else if (code != CURLE_OK) {
      failure = HttpFailure{error_text[0] != '\0' ? std::string(error_text)
                                                  : std::string(curl_easy_strerror(code))};
    } else {
      // A 404 gets here too: an HTTP error status is a reply, not a failure.
      exchange.status = static_cast<std::uint16_t>(status);
    }
    give_back(handle);
    return failure;
  }

  // Creates a handle when the pool is empty, so kMaxIdle caps stored handles, not parallel sends.
  CURL* take_handle() {
    {
      std::lock_guard lock(pool_mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void give_back(CURL* handle) {
    // Also drops the pointers to perform's locals, such as error_text and the header list.
    curl_easy_reset(handle);  // keeps the connection cache
    std::lock_guard lock(pool_mutex_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(handle);
      return;
    }
    curl_easy_cleanup(handle);
  }

  static constexpr std::size_t kMaxIdle = 4;
  const HttpClientSettings settings_;
  std::mutex pool_mutex_;  // guards idle_ only; never held during a transfer
  std::vector<CURL*> idle_;
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client(const HttpClientSettings& settings) {
  return std::make_shared<CurlHttpClient>(settings);
}

}  // namespace korvane::net
