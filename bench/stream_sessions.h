#pragma once
// The inputs of the stream-chunk benchmark: a realistic session and adversarial byte runs.
// The decoder's differential check (tools/decode_diff) decodes the same bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/frames.h"

namespace korvane::bench {

inline constexpr std::size_t kSessionBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kAdversarialBytes = 1024 * 1024;

// The skill and NPC tables the realistic session's codes are known in.
inline constexpr std::string_view kSessionSkillsJson =
    R"({"11020000": "Bench Strike", "11030000": "Bench Burst", "17010000": "Bench Smite"})";
inline constexpr std::string_view kSessionNpcsJson = R"({"2100001": "Bench Ogre"})";
// The damage-over-time skill the session's over-time damage ticks carry.
inline constexpr std::uint32_t kSessionDotSkill = 11'030'000;

// Six players and eight monsters in one fight: a burst of damage in a bundle, single hits and
// over-time ticks on the stream, HP updates, now and then a spawn.
testing::Bytes realistic_session();
// pattern (hex) repeated to size bytes.
testing::Bytes repeated(std::string_view pattern_hex, std::size_t size);
// Stream bundles nested to the deepest level opened (4) and one past it (5), each holding a
// few frames.
testing::Bytes deep_nesting(std::size_t size);
// Plain frames full of FF FF pairs behind plausible block lengths: every pair is tried as an
// embedded block.
testing::Bytes ff_ff_in_plain_frames();
// Packets of about 4 KB, each three levels of bundles that declare the largest size and hold
// as many copies of the next level as fit: the stream's bundle opens (about 1 MB), the decode
// budget of the chunk refuses the bundles inside it.
testing::Bytes bundle_bombs();
// The dearest stream bundles: every payload of payload_bytes one bundle of damage records (each
// one a store update) compressed as far as LZ4 goes, beside a plain frame that fills the
// payload. Stream bundles open whatever they declare, so this is what a payload can cost.
testing::Bytes densest_bundles(std::size_t payload_bytes);

}  // namespace korvane::bench
