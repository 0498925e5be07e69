#pragma once
// The character names a slice must not show, from what a store learned: every party member
// with its character id, then every other nickname with the id 0.

#include "evidence/evidence_slice.h"
#include "store/data_storage.h"

namespace korvane::share {

// Copies the party roster and, under a second read lock, the nicknames.
evidence::SliceNames names_to_blind(const store::DataStorage& store);

}  // namespace korvane::share
