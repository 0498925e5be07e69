#pragma once
// Blinding the character names in the frames of an evidence slice. Every replacement has
// the byte length of what it replaces, so frames keep their layout and still decode.
//
// Phase 1 replaces the known names wherever their bytes occur; phase 2 replaces other
// length-prefixed texts that look like names (2..40 bytes of UTF-8 without control
// characters, at least half letters or digits) by pseudonyms of their own text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "evidence/evidence_slice.h"

namespace korvane::evidence {

struct NameReplacement {
  std::string name;
  std::string pseudonym;  // same byte length as name
};

// Looks texts up without copying them into a string first.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

struct SliceRewriter {
  // Known non-empty names in name order (below).
  std::vector<NameReplacement> replacements;
  TextSet known_pseudonyms;
  // Pseudonyms made by phase 2, each with the id 0.
  SliceNames further_names;
};

// Name order: longer names (in bytes) first, equal lengths by their bytes ascending; so a name
// contained in a longer one never breaks the longer one's replacement.
std::vector<std::pair<std::string, std::uint64_t>> in_name_order(const SliceNames& names);

// Prepares the rewriter for names (name -> database id, 0 when unknown) and enters each
// known name's pseudonym with its id into table.
SliceRewriter prepare_slice_rewriter(const SliceNames& names, SliceNames& table);

// Blinds one whole game frame in place; returns the number of replacements.
std::size_t rewrite_slice_packet(SliceRewriter& rewriter, std::span<std::uint8_t> frame);

// Adds the phase-2 pseudonyms to table; a known name's pseudonym keeps its id.
void merge_further_names(const SliceRewriter& rewriter, SliceNames& table);

}  // namespace korvane::evidence
