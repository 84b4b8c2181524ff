/*
 * Holds the two shared download tables and the rules that limit their size. The functions work on
 * the table they are given and take no lock themselves, so a caller using the shared tables has to
 * hold the matching lock.
 */
#include "download/download_tables.h"

#include <algorithm>

namespace norla {

Guarded<PendingDownloads> PENDING_DOWNLOADS;
Guarded<FinishedDownloads> FINISHED_DOWNLOADS;

void add_pending_download(PendingDownloads& table, PendingDownload download) {
  if (table.size() >= kMaxPendingDownloads) table.pop_front();
  table.push_back(std::move(download));
}

std::optional<PendingDownload> take_pending_download(PendingDownloads& table, const std::string& url) {
  if (table.empty()) return std::nullopt;
  auto it = std::find_if(table.begin(), table.end(), [&](const PendingDownload& d) { return d.url == url; });
  if (it == table.end()) it = table.begin();
  PendingDownload picked = std::move(*it);
  table.erase(it);
  return picked;
}

void add_finished_download(FinishedDownloads& table, std::string id, FinishedDownload download) {
  // With 200 entries the insert still goes ahead and makes 201; the next call then empties the
  // table and leaves one.
  if (table.size() > kMaxFinishedDownloads) table.clear();
  table.insert_or_assign(std::move(id), std::move(download));
}

}  // namespace norla
