#pragma once
// What a device-code sign-in needs from the rest of the program, handed in so that tests
// drive it with their own clock, events and browser.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/token_store.h"
#include "net/http_client.h"

namespace korvane::account {

// The poll's monotonic clock and its wait between requests.
class PollClock {
 public:
  virtual ~PollClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::seconds duration) = 0;
};

// The real one: std::chrono::steady_clock and a sleep of the calling thread.
std::shared_ptr<PollClock> steady_poll_clock();

// Sends an event with its JSON payload to every window; the error text when it could not.
using EventEmitter =
    std::function<std::optional<std::string>(std::string_view event, const std::string& json)>;
// Hands a checked address (or folder) to the system's handler; does not wait.
using UrlOpener = std::function<void(const std::string& target)>;
// Runs a job on its own, detached (the poll); the caller does not wait for it.
using TaskSpawner = std::function<void(std::function<void()> job)>;

// Logs the address it was given and opens nothing: for builds and tools without a desktop.
UrlOpener logging_url_opener();
// A detached thread per job.
TaskSpawner thread_task_spawner();

struct SignInServices {
  std::shared_ptr<net::HttpClient> http;  // the shared client
  std::shared_ptr<TokenStore> tokens;
  std::shared_ptr<PollClock> clock;
  EventEmitter emit;
  UrlOpener open_browser;
  TaskSpawner spawn;
};

}  // namespace korvane::account
