#include "app/start_app.h"

#include "app/asio_runtime.h"
#include "app/setup.h"

namespace korvane::app {

AppHandle start_app(std::shared_ptr<shell::Shell> shell) {
  auto app = std::make_shared<Application>(std::move(shell), std::make_shared<AsioRuntime>());
  setup_app(app);
  return app;
}

}  // namespace korvane::app
