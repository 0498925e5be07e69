// The process entry of the desktop program.
#include "app/run.h"

int main(int argc, char** argv) {
  return korvane::app::run(argc, argv);
}
