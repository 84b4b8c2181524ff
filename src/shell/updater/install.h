// Putting a verified package in place of the installed executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "support/error.h"

namespace norla::shell::updater {

// The running program's file, resolved now: once it has been replaced,
// /proc/self/exe no longer names it.
Result<std::filesystem::path> running_executable();

// A folder only this user may enter (mode 0700), removed with what it holds.
class PrivateTempDir {
 public:
  static Result<PrivateTempDir> create();
  PrivateTempDir(PrivateTempDir&& other) noexcept;
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;
  ~PrivateTempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateTempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Fails when the executable's folder cannot take a new file, before any
// download is spent on it.
Status check_installable(const std::filesystem::path& target);

// Writes the bytes next to target, syncs them, makes them executable and
// renames them over target, then syncs the folder: after a crash at any
// point the folder holds either the old program or the new one.
Status replace_executable(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Removes what an install cut short left behind: the temporary files beside
// target and the download folders in `temp_folder` (the system's temporary
// folder when empty). Only while no other instance can be installing.
void remove_install_leftovers(const std::filesystem::path& target, const std::filesystem::path& temp_folder = {});

// The whole file, at most max_bytes.
Result<std::vector<std::uint8_t>> read_file(int fd, std::uint64_t max_bytes);

}  // namespace norla::shell::updater
