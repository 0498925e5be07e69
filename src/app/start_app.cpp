#include "app/start_app.h"

#include "app/asio_runtime.h"
#include "app/commands/shell_hook.h"
#include "app/setup.h"

namespace korvane::app {

AppHandle start_app(std::shared_ptr<shell::Shell> shell) {
  return start_app(std::move(shell), std::make_shared<AsioRuntime>(), default_setup_hooks());
}

AppHandle start_app(shell::Shell& shell) {
  return start_app(std::shared_ptr<shell::Shell>(&shell, [](shell::Shell*) {}));
}

AppHandle start_app(std::shared_ptr<shell::Shell> shell, std::shared_ptr<Runtime> runtime,
                    SetupHooks hooks) {
  auto app = std::make_shared<Application>(std::move(shell), std::move(runtime));
  // Before set-up: a page call that comes early is answered that the state is not there yet.
  commands::install_command_handler(app);
  setup_app(app, std::move(hooks));
  return app;
}

}  // namespace korvane::app
