/*
 * Supplies the real clock, a browser opener that only logs, and a spawner with one thread per job,
 * for filling SignInServices.
 */
#include "account/sign_in_services.h"

#include <thread>

#include "account/service_address.h"
#include "logging/logger.h"

namespace korvane::account {
namespace {

class SteadyPollClock final : public PollClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::seconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::shared_ptr<PollClock> steady_poll_clock() {
  return std::make_shared<SteadyPollClock>();
}

UrlOpener logging_url_opener() {
  return [](const std::string& target) {
    static auto& log = logging::logger_for(kAccountTarget);
    log.info("No desktop opener in this build; open {} yourself", target);
  };
}

TaskSpawner thread_task_spawner() {
  // Nobody can join the thread, and it may outlive the caller, so the job must own or share
  // whatever it uses.
  return [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
}

}  // namespace korvane::account
