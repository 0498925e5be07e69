#pragma once
// Storing a recorded fight's evidence slice: cut from the packet journal at once, so the
// fight can be uploaded later even after the journal has moved on, and stamped with the
// local player's entity id in the fight's share state.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "capture/packet_journal.h"
#include "records/fight_record.h"
#include "store/data_storage.h"

namespace korvane::share {

inline constexpr std::string_view kNoPacketsInMemory = "no packets in memory for this fight";

// Cuts the slice of record's window out of journal (oldest first) with the names the store
// knows blinded, and writes slices/{id}.kvrx.gz (KVRX, gzip). None, or why nothing was
// stored: "no packets in memory for this fight", the builder's texts, the compressor's, or
// the system's text for the folder or the file.
std::optional<std::string> save_fight_slice(const std::filesystem::path& data_folder,
                                            const records::FightRecord& record,
                                            const store::DataStorage& store,
                                            std::span<const capture::JournalEntry> journal);
// The same from a copy of the process-wide packet journal.
std::optional<std::string> save_fight_slice(const std::filesystem::path& data_folder,
                                            const records::FightRecord& record,
                                            const store::DataStorage& store);

}  // namespace korvane::share
