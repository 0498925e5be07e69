#pragma once
// A mapped top-level window titled like the game's ("AION2"), on its own display connection:
// what the window detector looks for, standing in for the game on a test display.

#include <string>

namespace korvane::testing {

class StandInGameWindow {
 public:
  explicit StandInGameWindow(const std::string& display_name);
  ~StandInGameWindow();
  StandInGameWindow(const StandInGameWindow&) = delete;
  StandInGameWindow& operator=(const StandInGameWindow&) = delete;

  bool ok() const { return display_ != nullptr; }

 private:
  void* display_ = nullptr;  // Display*, kept out of the header with Xlib's macros
  unsigned long window_ = 0;
};

}  // namespace korvane::testing
