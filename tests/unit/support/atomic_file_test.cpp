#include "support/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"

namespace norla {
namespace {

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "norla-atomic-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    ::chmod(path.c_str(), 0700);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path)) out.push_back(entry.path().filename());
    return out;
  }
  std::filesystem::path path;
};

mode_t umask_now() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(AtomicFile, ReplacesTheFileWithTheModeAskedAndLeavesNoTemporary) {
  struct Case {
    const char* temporary;
    std::optional<mode_t> mode;
    mode_t expected;
  };
  for (const auto& c : {Case{".state.XXXXXX", std::nullopt, 0600}, Case{".state.update-XXXXXX", 0755, 0755},
                        Case{"state.tmp-42", std::nullopt, 0666 & ~umask_now()}}) {
    SCOPED_TRACE(c.temporary);
    Folder folder;
    auto file = folder.path / "state";
    std::ofstream(file) << "old";
    auto written = write_file_atomically(file, "new", {c.temporary, c.mode});
    ASSERT_TRUE(written) << written.error().code;
    EXPECT_EQ(testing::read_file(file), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"state"});
  }
}

TEST(AtomicFile, AFolderThatTakesNoNewFileFailsBeforeWriting) {
  Folder folder;
  auto missing = write_file_atomically(folder.path / "no-such-folder" / "state", "new", {".state.XXXXXX", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_FALSE(missing.error().renaming);

  // Root writes into any mode-0555 folder; /proc takes no new file from anyone.
  const bool root = ::geteuid() == 0;
  auto file = root ? std::filesystem::path("/proc/norla-state") : folder.path / "state";
  if (!root) {
    std::ofstream(file) << "old";
    ::chmod(folder.path.c_str(), 0555);
  }
  for (const char* temporary : {".norla-state.XXXXXX", "norla-state.tmp-42"}) {
    SCOPED_TRACE(temporary);
    auto written = write_file_atomically(file, "new", {temporary, {}});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().code, 0);
    EXPECT_FALSE(written.error().renaming);
  }
  if (!root) {
    EXPECT_EQ(testing::read_file(file), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"state"});
  }
}

TEST(AtomicFile, AFailedRenameTakesTheTemporaryAway) {
  for (const char* temporary : {".state.XXXXXX", "state.tmp-42"}) {
    SCOPED_TRACE(temporary);
    Folder folder;
    // A folder with something in it cannot be renamed over.
    auto file = folder.path / "state";
    std::filesystem::create_directories(file / "inside");
    auto written = write_file_atomically(file, "new", {temporary, 0755});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().renaming);
    EXPECT_NE(written.error().code, 0);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"state"});
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  }
}

}  // namespace
}  // namespace norla
