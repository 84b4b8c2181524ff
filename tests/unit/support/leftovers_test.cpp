#include "support/leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace norla {
namespace {

TEST(Leftovers, OnlyMkstempsExactNamesMatch) {
  struct Case {
    const char* name;
    bool ours;
  };
  for (auto [name, ours] : {Case{".push-token.a1B2c3", true}, Case{".push-token.a1B2c", false},
                            Case{".push-token.a1B2c3d", false}, Case{".push-token.a1-2c3", false},
                            Case{"push-token.a1B2c3", false}, Case{".push-token.", false}, Case{"", false}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_mkstemp_name(name, ".push-token."), ours);
  }
}

TEST(Leftovers, RemovesOwnFilesAndFoldersButNotLinksOrOtherNames) {
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "norla-left-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  std::filesystem::path dir = pattern;
  std::filesystem::path outside = dir / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "keep") << "x";
  std::ofstream(dir / "tmp-file") << "x";
  std::filesystem::create_directories(dir / "tmp-folder" / "inner");
  std::ofstream(dir / "tmp-folder" / "inner" / "f") << "x";
  std::filesystem::create_directory_symlink(outside, dir / "tmp-link");
  ASSERT_EQ(::mkfifo((dir / "tmp-fifo").c_str(), 0600), 0);
  std::ofstream(dir / "other") << "x";
  auto ours = [](std::string_view name) { return name.substr(0, 4) == "tmp-"; };

  remove_leftovers(dir, ours);  // files only
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp-file"));
  EXPECT_TRUE(std::filesystem::exists(dir / "tmp-folder"));

  remove_leftovers(dir, ours, true);
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp-folder"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "tmp-link"));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
  EXPECT_TRUE(std::filesystem::exists(dir / "tmp-fifo"));
  EXPECT_TRUE(std::filesystem::exists(dir / "other"));

  remove_leftovers(dir / "missing", ours, true);  // nothing to do, nothing thrown
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace norla
