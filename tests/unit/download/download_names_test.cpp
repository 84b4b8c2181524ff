/*
 * Tests which file name a download gets. Most tests send a download request through on_download,
 * as the web view would, and read the destination it leaves in the event. A name counts as taken
 * when something in the Downloads folder has it or when an earlier request is still pending, so
 * the order of requests within a test matters. The others call the splitting and numbering
 * functions directly, mainly for the limits on length.
 */
#include "download/download_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "download/downloads.h"
#include "download_fixture.h"

namespace norla::testing {
namespace {

struct NamingCase {
  std::string proposed;               // the web view's proposal
  std::vector<std::string> existing;  // "name" a file, "name/" a folder, "@name" a dangling link, "+name" pending
  std::string expected;
};

// Short listings: what the case proposes, not its bytes.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.proposed << " -> " << c.expected; }

// Joins the fixture and the parameter, so each case starts with an empty folder and empty tables.
class DownloadNaming : public DownloadsTest, public ::testing::WithParamInterface<NamingCase> {};

// Returns the destination as on_download left it. Each call also adds a pending download, which
// later calls in the same test will meet.
std::filesystem::path request(const shell::AppHandle& app, shell::WebviewWindow& window, const std::string& url,
                              const std::filesystem::path& proposed) {
  shell::DownloadEvent event;
  event.kind = shell::DownloadEvent::Kind::Requested;
  event.url = url;
  event.destination = proposed;
  EXPECT_EQ(on_download(app, window, event), shell::Decision::Allow);
  return event.destination;
}

TEST_P(DownloadNaming, PicksTheFirstFreeName) {
  const auto& c = GetParam();
  for (const auto& entry : c.existing) {
    // The first and last characters of an entry are read, so an entry must not be empty.
    if (entry.back() == '/') {
      std::filesystem::create_directory(downloads / entry.substr(0, entry.size() - 1));
    } else if (entry[0] == '@') {
      // The target is never created. A check that follows links would call this name free, yet the
      // expected result is "link (1).txt".
      std::filesystem::create_symlink(downloads / "nowhere", downloads / entry.substr(1));
    } else if (entry[0] == '+') {
      // Leaves no file behind; only the pending entry makes the name taken.
      request(app, *window, "https://norla.app/earlier", "/tmp/" + entry.substr(1));
    } else {
      std::ofstream(downloads / entry) << "x";
    }
  }
  EXPECT_EQ(request(app, *window, "https://norla.app/f", c.proposed), downloads / c.expected);
}

// E9 is "é" in Latin-1 but not valid UTF-8 on its own, so the whole name gives way to "download".
const std::string kLatin1Name = std::string("caf\xE9.txt");

// The number goes before the last dot, so "archive.tar.gz" becomes "archive.tar (1).gz". A leading
// dot starts no extension, which puts it at the end of ".env". Proposals without a usable name
// fall back to "download", and that is numbered like any other.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadNaming,
    ::testing::Values(NamingCase{"/elsewhere/report.pdf", {}, "report.pdf"},
                      NamingCase{"/x/report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
                      NamingCase{"/x/archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
                      NamingCase{"/x/.env", {".env"}, ".env (1)"},
                      NamingCase{"/x/notes.", {"notes."}, "notes (1)."},
                      NamingCase{"/x/data.zip", {"data.zip/"}, "data (1).zip"},
                      NamingCase{"/x/", {}, "download"},
                      NamingCase{"", {"download", "download (1)"}, "download (2)"},
                      NamingCase{"/x/..", {}, "download"},
                      NamingCase{"/x/" + kLatin1Name, {}, "download"},
                      NamingCase{"/x/same.bin", {"+same.bin"}, "same (1).bin"},
                      NamingCase{"/x/link.txt", {"@link.txt"}, "link (1).txt"}));

TEST_F(DownloadsTest, LongNamesAreShortenedToLeaveRoomForThePartialSuffix) {
  // 200 two-byte letters: 400 bytes of stem.
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "\xC3\xA9";
  const auto first = request(app, *window, "https://norla.app/a", "/x/" + stem + ".pdf").filename().string();
  // Takes the shortened name, so the second request has to fit a number into the same limit.
  std::ofstream(downloads / first) << "x";
  const auto second = request(app, *window, "https://norla.app/b", "/x/" + stem + ".pdf").filename().string();

  for (const auto& name : {first, second}) {
    EXPECT_LE(name.size(), kMaxDownloadNameBytes);
    // The letters are two bytes long, so a cut can cost one byte more than needed. Here ".pdf"
    // leaves 240 bytes, or 120 letters, and " (1).pdf" leaves 236, or 118.
    EXPECT_GE(name.size(), kMaxDownloadNameBytes - 1);  // cut only to a character boundary
    EXPECT_TRUE(is_valid_utf8(name)) << name;
  }
  EXPECT_EQ(first.substr(first.size() - 4), ".pdf");
  EXPECT_EQ(second.substr(second.size() - 8), " (1).pdf");

  // An extension too long to leave room for the stem is shortened with it.
  const auto long_extension = candidate_name(split_download_name("a." + std::string(300, 'x')), 3);
  // The extension alone is 301 bytes. The name is cut to 240 bytes and the 4 bytes of " (3)"
  // follow, so the number survives.
  EXPECT_EQ(long_extension.size(), kMaxDownloadNameBytes);
  EXPECT_EQ(long_extension.substr(long_extension.size() - 4), " (3)");
}

TEST(DownloadNames, TheFinalNameAndTheWebViewsPartialSuffixFitOneComponent) {
  // 244 bytes and the 11 of the partial suffix make 255, the usual limit for one file name.
  EXPECT_EQ(kMaxDownloadNameBytes, 244u);
  EXPECT_EQ(std::string(".wkdownload").size(), kPartialSuffixBytes);
  const auto letters = [](int count) {  // "é" is two bytes
    std::string s;
    for (int i = 0; i < count; ++i) s += "\xC3\xA9";
    return s;
  };
  struct Case {
    std::string name;
    std::size_t n;
    std::string expected;
  };
  // The extension and the number are kept and the stem gives way: " (1).txt" is 8 bytes, which
  // leaves 236. In the last case 240 bytes are left for "a" and two-byte letters; 119 letters end
  // at 239 and half a letter would fill the rest, so the name is 243 bytes long.
  const std::vector<Case> cases{
      {std::string(240, 'a') + ".txt", 0, std::string(240, 'a') + ".txt"},  // 244 bytes: fits as it is
      {std::string(241, 'a') + ".txt", 0, std::string(240, 'a') + ".txt"},  // 245
      {std::string(251, 'a') + ".txt", 0, std::string(240, 'a') + ".txt"},  // 255
      {std::string(244, 'a'), 0, std::string(244, 'a')},
      {std::string(255, 'a'), 0, std::string(244, 'a')},
      {std::string(240, 'a') + ".txt", 1, std::string(236, 'a') + " (1).txt"},
      // The cut falls inside a letter: the whole letter goes.
      {"a" + letters(125) + ".txt", 0, "a" + letters(119) + ".txt"},
  };
  for (const auto& c : cases) {
    const auto name = candidate_name(split_download_name(c.name), c.n);
    EXPECT_EQ(name, c.expected) << c.name.size() << " bytes, n = " << c.n;
    EXPECT_LE(name.size() + kPartialSuffixBytes, kMaxFileNameBytes);
  }
}

TEST_F(DownloadsTest, WithoutADownloadsFolderTheProposalStaysAndIsRecorded) {
  fake->downloads_dir.reset();
  // With no folder to look in, no free name is sought and the proposed path comes back unchanged.
  EXPECT_EQ(request(app, *window, "https://norla.app/f", "/proposed/place/f.bin"), "/proposed/place/f.bin");
  // Taken after the request, which itself adds to this table, and given back at the end of the
  // body, before TearDown locks the table again.
  auto pending = lock_pending_downloads();
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(pending->front().path, "/proposed/place/f.bin");
  EXPECT_EQ(pending->front().url, "https://norla.app/f");
}

TEST(DownloadNames, SplitsAtTheLastDotUnlessItIsTheFirstCharacter) {
  struct Case {
    std::string name, stem, extension;
  };
  // The extension keeps its dot, so stem and extension together give the name back. In "..env" the
  // last dot is the second character, so it does split; in "notes." the extension is the dot
  // alone.
  for (const auto& c : std::vector<Case>{{"a.tar.gz", "a.tar", ".gz"},
                                         {".env", ".env", ""},
                                         {"..env", ".", ".env"},
                                         {"notes.", "notes", "."},
                                         {"README", "README", ""}}) {
    const auto parts = split_download_name(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

}  // namespace
}  // namespace norla::testing
