#pragma once
// Character names inside frames whose layout is not decoded field by field: three passes
// over byte patterns that put a length-prefixed name near an entity id (a name after a
// context entity, tagged names, marked names). Each name found goes to the store's
// nickname operations.

#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}

namespace korvane::decode {

// The whole frame, length varint included. True when a name was handed to the store (a
// name only parked for later does not count).
bool scan_frame_names(store::DataStorage& store, std::span<const std::uint8_t> frame);

// The passes that may find a name in the frame, as bits (none: no pass can); from one look at
// its bytes. The same scan with them known: only those passes run.
std::uint8_t frame_name_passes(std::span<const std::uint8_t> frame);
bool scan_frame_names(store::DataStorage& store, std::span<const std::uint8_t> frame,
                      std::uint8_t passes);

namespace detail {
// The look frame_name_passes takes where the wide form (detail/pattern_scans.h) is missing, as
// the same bits; for its tests on any processor.
std::uint8_t name_needs_narrow(std::span<const std::uint8_t> bytes);
}  // namespace detail

}  // namespace korvane::decode
