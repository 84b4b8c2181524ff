/*
 * Runs the install step against real folders: the check that a target can be replaced, the
 * replacement itself, the private download folder, and the clean-up after an interrupted install.
 * The tests judge by what is on disk afterwards, meaning content, mode bits and the number of
 * directory entries, so a forgotten temporary file fails them as surely as wrong content. Cases
 * that need an unwritable folder choose their target by user id, because mode bits do not stop
 * root.
 */
#include "shell/updater/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "unit/shell_updater/signing.h"

namespace norla::shell::updater {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::size_t entries(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(Install, ReplacesTheExecutableByRenamingANewFileOverIt) {
  test::TempDir dir;
  auto target = dir.path() / "norla";
  test::write_text(target, "old program");
  ::chmod(target.c_str(), 0644);
  // A process running the old program keeps its file: it is replaced, not rewritten.
  int old_fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old_fd, 0);

  ASSERT_TRUE(check_installable(target));
  auto ok = replace_executable(target, bytes_of("new program"));
  ASSERT_TRUE(ok) << ok.error().message;

  EXPECT_EQ(test::read_text(target), "new program");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The old file was set to 0644, so 0755 shows that the mode is set for the new program and not
  // carried over from the old one.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left behind";
  char old[16] = {};
  // "old program" is 11 bytes long. The buffer is zeroed and has 16, so the text stays terminated
  // for the string comparison below.
  EXPECT_EQ(::pread(old_fd, old, sizeof old, 0), 11);
  EXPECT_STREQ(old, "old program");
  ::close(old_fd);
}

TEST(Install, AFolderThatTakesNoNewFileFailsAndChangesNothing) {
  test::TempDir dir;
  std::filesystem::path target;
  if (::geteuid() == 0) {
    // Root writes into any mode-0555 folder; /proc takes no new file from anyone.
    target = "/proc/norla";
  } else {
    target = dir.path() / "ro" / "norla";
    std::filesystem::create_directories(target.parent_path());
    test::write_text(target, "old program");
    ::chmod(target.parent_path().c_str(), 0555);
  }
  auto pre = check_installable(target);
  ASSERT_FALSE(pre);
  EXPECT_NE(pre.error().message.find("cannot install the update in " + target.parent_path().string()), std::string::npos)
      << pre.error().message;
  auto ok = replace_executable(target, bytes_of("new program"));
  ASSERT_FALSE(ok);
  EXPECT_NE(ok.error().message.find("cannot install the update in"), std::string::npos) << ok.error().message;

  // Here the parent folder itself does not exist, which must also come back as an error.
  auto missing = replace_executable(dir.path() / "no-such-folder" / "norla", bytes_of("x"));
  EXPECT_FALSE(missing);
  // As root the target lies under /proc and there is no old file to compare. Otherwise the folder
  // gets its write permission back at the end, without which TempDir could not delete the file in
  // it.
  if (::geteuid() != 0) {
    EXPECT_EQ(test::read_text(target), "old program");
    EXPECT_EQ(entries(target.parent_path()), 1u);
    ::chmod(target.parent_path().c_str(), 0755);
  }
}

TEST(Install, TheDownloadFolderIsPrivateAndGoesAway) {
  std::filesystem::path path;
  {
    auto dir = PrivateTempDir::create();
    ASSERT_TRUE(dir) << dir.error().message;
    // The path is copied out because the folder's owner is destroyed at the end of this block.
    path = dir->path();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A file inside makes sure the destructor also removes a folder that is not empty.
    test::write_text(path / "package", "bytes");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Install, LeftoversOfACutShortInstallAreRemovedAndNothingElse) {
  test::TempDir dir;
  auto bin = dir.path() / "bin";
  auto tmp = dir.path() / "tmp";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(tmp / "norla-update-Qw3rty");
  test::write_text(tmp / "norla-update-Qw3rty" / "package", "half a package");
  test::write_text(bin / "norla", "program");
  test::write_text(bin / ".norla.update-a1B2c3", "a package-sized file");
  // Near misses of the two leftover patterns: a suffix of four characters instead of six, another
  // program's name, a suffix of seven, and a foreign prefix.
  const std::vector<std::filesystem::path> kept = {bin / "norla", bin / ".norla.update-a1B2", bin / ".other.update-a1B2c3",
                                                   tmp / "norla-update-toolong", tmp / "someone-else-Qw3rty"};
  for (const auto& p : kept)
    if (!std::filesystem::exists(p)) test::write_text(p, "x");
  remove_install_leftovers(bin / "norla", tmp);
  EXPECT_FALSE(std::filesystem::exists(bin / ".norla.update-a1B2c3"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "norla-update-Qw3rty"));
  for (const auto& p : kept) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST(Install, TheRunningExecutableIsAFile) {
  auto exe = running_executable();
  ASSERT_TRUE(exe) << exe.error().message;
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->filename(), "norla_unit_tests");
}

}  // namespace
}  // namespace norla::shell::updater
