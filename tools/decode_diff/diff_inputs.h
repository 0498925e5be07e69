#pragma once
// The generated inputs of the decoder's differential check: the stream-chunk benchmark's
// sessions, and seeded mixtures of every record kind the frame handlers, scanners and name
// passes look for, whole and with bytes flipped.

#include <string>
#include <utility>
#include <vector>

#include "support/frames.h"

namespace korvane::diff_inputs {

std::vector<std::pair<std::string, testing::Bytes>> generated_inputs();

}  // namespace korvane::diff_inputs
