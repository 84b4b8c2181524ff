/*
 * Checks how the device token is loaded from a folder: a valid file is used as it stands, while a
 * missing or malformed one is replaced by a fresh token. The tests write files into a temporary
 * folder, call load_device_token and then inspect the returned token, the bytes on disk, the
 * permissions and the folder's remaining entries. The last two tests cover paths where no token
 * can be stored and an error must come back.
 */
#include "push/token.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "push_fixture.h"

namespace norla::push {
namespace {

using test::TempFolder;

const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Mixes upper and lower case, so any folding of case would change it and show up in the
// comparison.
const std::string kUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789abcdef";

// Binary mode keeps line ends as they are, so comparisons are exact to the byte. A missing file
// reads as empty.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(const std::filesystem::path& p, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // the caller loads them.
  std::ofstream(p, std::ios::binary) << bytes;
}

// Stricter than what a stored token must meet: new tokens use lower-case digits only, while an
// existing upper-case one is accepted.
bool is_new_token(const std::string& t) {
  return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits along with set-user-ID,
  // set-group-ID and sticky.
  return st.st_mode & 07777;
}

struct FileCase {
  const char* name;
  std::string content;
  std::optional<std::string> kept;  // the token read back, or none: replaced
};

TEST(DeviceTokenFile, AcceptsOrReplacesContent) {
  // White space is trimmed at both ends, Unicode kinds included, but a byte-order mark is not
  // white space and spoils the token. The inner blank replaces one digit (32 + 1 + 31 = 64
  // characters), so a check of length alone would let it pass.
  const FileCase cases[] = {
      {"valid", kHex, kHex},
      {"trailing line feed", kHex + "\n", kHex},
      {"surrounding blanks", " \t" + kHex + "\r\n ", kHex},
      {"unicode white space", "\u3000\u00a0" + kHex + "\u2029\u0085", kHex},
      {"upper case kept", kUpper, kUpper},
      {"63 digits", kHex.substr(1), std::nullopt},
      {"65 digits", kHex + "0", std::nullopt},
      {"bad character", kHex.substr(1) + "g", std::nullopt},
      {"inner blank", kHex.substr(0, 32) + " " + kHex.substr(33), std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF" + kHex, std::nullopt},
      {"invalid UTF-8", kHex + "\xFF", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto file = folder.path() / "push-token";
    write_all(file, c.content);
    auto token = load_device_token(folder.path());
    ASSERT_TRUE(token.has_value()) << token.error().message;
    if (c.kept) {
      EXPECT_EQ(*token, *c.kept);
      EXPECT_EQ(read_all(file), c.content) << "an accepted file is not rewritten";
    } else {
      EXPECT_TRUE(is_new_token(*token)) << *token;
      EXPECT_EQ(read_all(file), *token) << "exactly the 64 digits, no line end";
      EXPECT_EQ(mode_of(file), 0600u);
    }
    // The check without a file must agree with the loader for the same content.
    EXPECT_EQ(accept_device_token(c.content), c.kept);
  }
}

TEST(DeviceTokenFile, MadeOnceWhenMissingAndReadBackLater) {
  TempFolder folder;
  // Three folder levels are missing, so the load has to create the whole chain before it can
  // write.
  auto nested = folder.path() / "a" / "b" / "app.norla.desktop";
  auto first = load_device_token(nested);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(is_new_token(*first));
  EXPECT_EQ(mode_of(nested), 0700u) << "the folder holds a credential";
  EXPECT_EQ(read_all(nested / "push-token"), *first);
  // A second load that made a new token would return a different value, so equality shows that the
  // file was read.
  EXPECT_EQ(load_device_token(nested).value(), *first);
  // Only the token file is left behind, no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested), std::filesystem::directory_iterator()), 1);
}

TEST(DeviceTokenFile, TemporaryFilesOfEarlierRunsAreRemovedAndNothingElse) {
  TempFolder folder;
  write_all(folder.path() / "push-token", kHex);
  for (const char* leftover : {".push-token.Ab12cd", ".push-token.zzzzzz"}) write_all(folder.path() / leftover, "x");
  // These names are near misses. The leftovers above have six characters after ".push-token.",
  // whereas "short" has five, "Ab12cd.bak" has more, and ".other." has another prefix.
  const std::vector<std::string> kept = {"push-token", ".push-token.short", ".push-token.Ab12cd.bak", ".other.Ab12cd",
                                         "cookies.sqlite"};
  for (const auto& name : kept)
    if (name != "push-token") write_all(folder.path() / name, "x");
  EXPECT_EQ(load_device_token(folder.path()).value(), kHex);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    left.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so both lists are sorted before they are compared.
  std::sort(left.begin(), left.end());
  auto want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

TEST(DeviceTokenFile, TokenPathThatIsAFolderFails) {
  TempFolder folder;
  // A folder in the token's place can be neither read as a token nor replaced by a file, so the
  // load must report the path.
  std::filesystem::create_directory(folder.path() / "push-token");
  auto token = load_device_token(folder.path());
  ASSERT_FALSE(token.has_value());
  EXPECT_NE(token.error().message.find("push-token"), std::string::npos) << token.error().message;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
            1)
      << "the temporary file is cleaned up";
}

TEST(DeviceTokenFile, FolderThatCannotBeMadeFails) {
  TempFolder folder;
  write_all(folder.path() / "file", "x");
  // The parent is a regular file, so no folder can be created below it.
  auto token = load_device_token(folder.path() / "file" / "app");
  ASSERT_FALSE(token.has_value());
}

}  // namespace
}  // namespace norla::push
