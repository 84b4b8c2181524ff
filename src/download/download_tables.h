// The process-wide records of downloads: those requested and not finished,
// and those finished, by id.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/guarded.h"

namespace norla {

struct PendingDownload {
  std::string url;  // full text, as the web view reported it
  std::filesystem::path path;
};

struct FinishedDownload {
  std::filesystem::path path;
  bool ok = false;
};

using PendingDownloads = std::deque<PendingDownload>;         // oldest first
using FinishedDownloads = std::map<std::string, FinishedDownload>;  // by id

inline constexpr std::size_t kMaxPendingDownloads = 51;
// Emptied before an insert that finds more than this many entries.
inline constexpr std::size_t kMaxFinishedDownloads = 200;

extern Guarded<PendingDownloads> PENDING_DOWNLOADS;
extern Guarded<FinishedDownloads> FINISHED_DOWNLOADS;

inline Guarded<PendingDownloads>::Lock lock_pending_downloads() { return PENDING_DOWNLOADS.lock(); }
inline Guarded<FinishedDownloads>::Lock lock_finished_downloads() { return FINISHED_DOWNLOADS.lock(); }

// Appends the record, first dropping the oldest when the table is full.
void add_pending_download(PendingDownloads& table, PendingDownload download);
// Removes and gives the oldest record of the URL, else the oldest record;
// nothing when the table is empty.
std::optional<PendingDownload> take_pending_download(PendingDownloads& table, const std::string& url);
// Inserts or replaces the entry, first emptying a table that holds too many.
void add_finished_download(FinishedDownloads& table, std::string id, FinishedDownload download);

}  // namespace norla
