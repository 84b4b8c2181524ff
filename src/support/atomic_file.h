// Replacing a file whole or not at all: the bytes go to a temporary file in
// the same folder, reach the disk, and take the file's place by rename(2),
// so a reader or a crash finds the old file or the new one, never a part.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace norla {

struct AtomicWrite {
  // The temporary file's name in the file's folder. One ending in "XXXXXX"
  // is made unique as mkstemp(3) makes it, with mode 0600; any other is
  // taken as it is, created or emptied with 0666 less the umask.
  std::string temporary_name;
  // When set, the file's exact mode before it takes the place.
  std::optional<mode_t> mode;
};

// Why a write failed. The temporary file is gone; the file is as it was.
struct AtomicWriteError {
  int code = 0;           // the errno of the call that failed
  bool renaming = false;  // the bytes were on disk and the rename failed
};

tl::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                                           const AtomicWrite& how);

}  // namespace norla
