// Reads back the compiled Windows resources (.res) and checks what the
// executable would carry: icon group, version resource and manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/preconditions.h"

namespace norla::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Resource type numbers of the Windows format. A resource with a named type gets 0xFFFF from
// parse_res and matches none of them.
constexpr std::uint16_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;

// A missing file and a short read both give an empty result, which parse_res turns into an empty
// list.
Bytes read_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  Bytes out(size, 0);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  if (!in) return {};
  return out;
}

// Little-endian: the bytes B0 04 give 0x04B0. A read past the end gives 0 instead of failing, so
// the parsers can read first and check the sizes afterwards.
std::uint16_t u16(const Bytes& b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0;
}
std::uint32_t u32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A UTF-16 text up to its terminating zero; `at` moves past it.
std::string utf16z(const Bytes& b, std::size_t& at) {
  std::string out;
  // Without a terminator the text ends at the last whole unit of the data.
  while (at + 2 <= b.size()) {
    std::uint16_t c = u16(b, at);
    at += 2;
    if (c == 0) break;
    // One character per UTF-16 unit; any unit outside ASCII becomes '?', which is enough to
    // compare the ASCII keys and values used here.
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

struct Resource {
  std::uint16_t type, id, language;
  Bytes data;
};

// RES file: entries of a header (sizes, type, name, flags, language) and data, each DWORD aligned.
std::vector<Resource> parse_res(const Bytes& file) {
  std::vector<Resource> out;
  std::size_t at = 0;
  // 32 bytes is the smallest header: 8 for the two sizes, 4 each for a numeric type and name, 16
  // for the fixed fields.
  while (at + 32 <= file.size()) {
    const std::uint32_t data_size = u32(file, at), header_size = u32(file, at + 4);
    std::size_t p = at + 8;
    // Reads the type or the name at p and moves p past it, so the two calls below must stay in
    // this order. The word 0xFFFF announces a number in the next word; otherwise a zero-terminated
    // text starts here.
    auto ordinal = [&]() -> std::uint16_t {
      if (u16(file, p) == 0xFFFF) {
        p += 4;
        return u16(file, p - 2);
      }
      utf16z(file, p);  // named resources do not occur here
      return 0xFFFF;
    };
    const std::uint16_t type = ordinal();
    const std::uint16_t id = ordinal();
    p = align4(p);
    // The data version (4 bytes) and the memory flags (2 bytes) come before the language.
    const std::uint16_t language = u16(file, p + 6);
    const std::size_t data_at = at + header_size;
    // Ends the parse at a damaged or cut-off entry and keeps those already read. The lower limit
    // on the header size also guarantees progress: with both sizes 0, the position would never
    // move.
    if (header_size < 32 || data_at + data_size > file.size()) break;
    // The empty entry that opens a .res file has type 0 and is left out.
    if (type != 0) out.push_back({type, id, language, Bytes(file.begin() + static_cast<std::ptrdiff_t>(data_at),
                                                         file.begin() + static_cast<std::ptrdiff_t>(data_at + data_size))});
    // The stored size does not count the padding: data of 5 bytes at offset 32 ends at 37, and the
    // next header starts at 40.
    at = align4(data_at + data_size);
  }
  return out;
}

// The version resource's block tree: length, value length, type, key, value, children.
struct Block {
  std::string key;
  // 1 marks a text value, 0 a binary one.
  std::uint16_t type = 0;
  Bytes value;
  std::string text;  // the value of a text block
  std::vector<Block> children;
};

// Parses the block at the given offset and calls itself for the children. Padding is counted from
// the start of the whole resource, so children are passed as offsets into the same bytes and not
// as slices.
Block parse_block(const Bytes& b, std::size_t at, std::size_t end_limit) {
  Block block;
  const std::size_t length = u16(b, at), value_length = u16(b, at + 2);
  block.type = u16(b, at + 4);
  // A child that claims more than its parent holds is cut to the parent's end.
  const std::size_t end = std::min(at + length, end_limit);
  std::size_t p = at + 6;
  block.key = utf16z(b, p);
  p = align4(p);
  // Text blocks give the value's length in UTF-16 units, binary blocks in bytes: a text length of
  // 6 means 12 bytes.
  const std::size_t value_bytes = block.type == 1 ? value_length * 2 : value_length;
  // A value that does not fit is left empty, and the position stays where it was.
  if (value_bytes && p + value_bytes <= end) {
    block.value.assign(b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(p + value_bytes));
    if (block.type == 1) {
      // Reads with a copy of the position, because the block goes on after the stated length and
      // not after the first zero.
      std::size_t q = p;
      block.text = utf16z(b, q);
    }
    p += value_bytes;
  }
  p = align4(p);
  // A child needs at least its three header words, 6 bytes.
  while (p + 6 <= end) {
    const std::size_t child_length = u16(b, p);
    // A zero length would leave the position unchanged and repeat the loop without end.
    if (child_length == 0) break;
    block.children.push_back(parse_block(b, p, end));
    p = align4(p + child_length);
  }
  return block;
}

// Loads the compiled resources anew for each test. Without the file, SetUp ends in a failure or a
// skip, and the test body does not run.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto path = std::filesystem::path(NORLA_BINARY_DIR) / "generated/norla.res";
    if (!std::filesystem::exists(path)) {
      // Without the tool the missing file is a missing precondition, which may be a skip. With the
      // tool present, the line below fails whatever the environment says.
      NORLA_REQUIRE(std::system("command -v x86_64-w64-mingw32-windres >/dev/null 2>&1") == 0, "no windres");
      FAIL() << "windres is installed but " << path << " was not built";
    }
    resources = parse_res(read_file(path));
  }
  // The first match, or null. The pointer leads into the vector and holds only while that stays
  // unchanged.
  const Resource* find(std::uint16_t type, std::uint16_t id) const {
    for (const auto& r : resources)
      if (r.type == type && r.id == id) return &r;
    return nullptr;
  }
  std::vector<Resource> resources;
};

TEST_F(Resources, HoldOneIconGroupOneVersionAndOneManifestInEnglish) {
  std::map<std::uint16_t, int> per_type;
  for (const auto& r : resources) {
    ++per_type[r.type];
    // 1033 is 0x409, English (United States).
    EXPECT_EQ(r.language, 1033) << "type " << r.type << " id " << r.id;
  }
  // Comparing whole maps also rules out a resource of any other type.
  EXPECT_EQ(per_type, (std::map<std::uint16_t, int>{{kIcon, 6}, {kGroupIcon, 1}, {kVersion, 1}, {kManifest, 1}}));
  EXPECT_TRUE(find(kGroupIcon, 32512));
  EXPECT_TRUE(find(kVersion, 1));
  EXPECT_TRUE(find(kManifest, 1));
}

TEST_F(Resources, IconGroupHoldsTheSixPngs) {
  const Resource* group = find(kGroupIcon, 32512);
  ASSERT_TRUE(group);
  const Bytes& g = group->data;
  ASSERT_GE(g.size(), 6u);
  EXPECT_EQ(u16(g, 0), 0);
  EXPECT_EQ(u16(g, 2), 1);  // icons, not cursors
  ASSERT_EQ(u16(g, 4), 6);
  // A 6-byte header and six entries of 14 bytes, 90 in all, with nothing after them.
  ASSERT_EQ(g.size(), 6u + 6 * 14);
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::size_t e = 6 + static_cast<std::size_t>(i) * 14;
    EXPECT_EQ(g[e], sizes[i] & 0xff);  // 256 is written as 0
    EXPECT_EQ(g[e + 1], sizes[i] & 0xff);
    EXPECT_EQ(u16(g, e + 4), 1);   // planes
    EXPECT_EQ(u16(g, e + 6), 32);  // bits per pixel
    // The last word of an entry is the id of the icon resource that holds the image, so this
    // follows the link from group to picture.
    const Resource* icon = find(kIcon, u16(g, e + 12));
    ASSERT_TRUE(icon);
    EXPECT_EQ(u32(g, e + 8), icon->data.size());
    const std::string name = std::to_string(sizes[i]) + "x" + std::to_string(sizes[i]) + ".png";
    // The PNG file is embedded byte for byte, not converted to a bitmap.
    EXPECT_EQ(icon->data, read_file(std::filesystem::path(NORLA_SOURCE_DIR) / "icons" / name));
  }
}

TEST_F(Resources, VersionResource) {
  const Resource* version = find(kVersion, 1);
  ASSERT_TRUE(version);
  const Block root = parse_block(version->data, 0, version->data.size());
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  const std::uint32_t fixed_expected[] = {
      0xFEEF04BD, 0x00010000,  // signature, structure version
      0x00000006, 0x00000000,  // file version 0.6.0.0
      0x00000006, 0x00000000,  // product version 0.6.0.0
      0x3F,       0,           // flags mask, flags
      0x40004,    1, 0,        // Windows NT 32-bit interface, application, no subtype
      0,          0,           // no date
  };
  // 13 fields of 4 bytes make up the 52 checked above. Each version takes two of them, with two
  // numbers per field: 0.6 is 0x00000006, and the .0.0 after it is 0.
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(u32(root.value, i * 4), fixed_expected[i]) << "field " << i;

  ASSERT_EQ(root.children.size(), 2u);
  const Block& strings = root.children[0];
  EXPECT_EQ(strings.key, "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  const Block& table = strings.children[0];
  // Language 0000 and code page 04b0 (1200, Unicode) as hex digits. The Translation value below
  // must name the same pair, there as two little-endian words.
  EXPECT_EQ(table.key, "000004b0");
  std::vector<std::pair<std::string, std::string>> entries;
  for (const Block& entry : table.children) entries.emplace_back(entry.key, entry.text);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"CompanyName", "Norla"},
                                                                       {"FileDescription", "Norla"},
                                                                       {"FileVersion", "0.6.0"},
                                                                       {"ProductName", "Norla"},
                                                                       {"ProductVersion", "0.6.0"}}));

  const Block& vars = root.children[1];
  EXPECT_EQ(vars.key, "VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, "Translation");
  EXPECT_EQ(vars.children[0].value, (Bytes{0x00, 0x00, 0xB0, 0x04}));
}

TEST_F(Resources, ManifestOnlyAsksForCommonControls6) {
  const Resource* manifest = find(kManifest, 1);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->data, read_file(std::filesystem::path(NORLA_SOURCE_DIR) / "config/norla.manifest"));
  const std::string text(manifest->data.begin(), manifest->data.end());
  for (const char* want : {"name=\"Microsoft.Windows.Common-Controls\"", "type=\"win32\"", "version=\"6.0.0.0\"",
                           "processorArchitecture=\"*\"", "language=\"*\"", "publicKeyToken=\"6595b64144ccf1df\""})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  for (const char* unwanted : {"requestedExecutionLevel", "trustInfo", "dpiAware", "dpiAwareness", "compatibility"})
    EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted;
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character after each hit, so overlapping hits would count too.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<dependency>"), 1u);
  // The one identity is that of the common controls, so the manifest names none for the program
  // itself.
  EXPECT_EQ(count("<assemblyIdentity"), 1u);
}

}  // namespace
}  // namespace norla::config
