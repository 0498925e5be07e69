#pragma once
// The application handle that set-up, tasks and commands share: the window shell, the
// asynchronous runtime and the one registered application state. Tasks keep a shared
// reference and look the state up when they run; before set-up registers it they find none.

#include <memory>
#include <mutex>

namespace korvane::shell {
class Shell;
}

namespace korvane::app {

class Runtime;
struct AppState;

class Application {
 public:
  Application(std::shared_ptr<shell::Shell> shell, std::shared_ptr<Runtime> runtime)
      : shell_(std::move(shell)), runtime_(std::move(runtime)) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  shell::Shell& shell() const { return *shell_; }
  Runtime& runtime() const { return *runtime_; }
  const std::shared_ptr<Runtime>& runtime_handle() const { return runtime_; }

  // At most one state per application: a second registration is discarded (false).
  bool manage(std::shared_ptr<AppState> state) {
    std::lock_guard lock(mutex_);
    if (state_) return false;
    state_ = std::move(state);
    return true;
  }
  // None until set-up has registered the state.
  std::shared_ptr<AppState> state() const {
    std::lock_guard lock(mutex_);
    return state_;
  }

 private:
  const std::shared_ptr<shell::Shell> shell_;
  const std::shared_ptr<Runtime> runtime_;
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> state_;
};

using AppHandle = std::shared_ptr<Application>;

}  // namespace korvane::app
