/*
 * Checks the assets built into the program by decompressing them and inspecting the bytes. They
 * must equal the source files, damaged streams must be refused, and the page and logo must keep a
 * fixed form. The page tests compare literal text, so changing the page's wording, styles or
 * script can need a matching change here.
 */
#include "ui/embedded_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/asset_serving.h"
#include "support/files.h"

namespace norla::ui {
namespace {

using norla::testing::read_file;

// Returns a marker text instead of failing when the lookup or decompression goes wrong, so the
// caller's comparison fails and shows the cause.
std::string served(const std::string& key) {
  const auto& assets = embedded_assets();
  auto it = assets.find(key);
  if (it == assets.end()) return "<missing>";
  auto bytes = decompress_asset(it->second);
  if (!bytes) return "<error: " + bytes.error().message + ">";
  // Copying by iterators keeps zero bytes, which a PNG contains.
  return {bytes->begin(), bytes->end()};
}

TEST(EmbeddedAssets, ServedBytesAreTheUiFiles) {
  // Catches an added asset, which the loop over two fixed names would not visit.
  EXPECT_EQ(embedded_assets().size(), 2u);
  for (const char* name : {"index.html", "logo.png"}) {
    SCOPED_TRACE(name);
    const auto& asset = embedded_assets().at(std::string("/") + name);
    const std::string file = read_file(std::string(NORLA_SOURCE_DIR) + "/ui/" + name);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(served(std::string("/") + name), file);
    // Stored as a brotli stream, not as the file itself.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(asset.data), asset.size), file);
  }
}

TEST(EmbeddedAssets, DecompressRejectsBrokenStreams) {
  const auto& page = embedded_assets().at("/index.html");
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // A complete stream plus one byte: the decoder finishes with that byte unread, and this must
  // count as an error.
  std::vector<std::uint8_t> trailing(page.data, page.data + page.size);
  trailing.push_back(0);
  // These assets only point at bytes owned by the page, garbage and trailing, which must outlive
  // the loop. The half stream and the empty one both end while the decoder still wants input.
  for (const shell::EmbeddedAsset& broken :
       {shell::EmbeddedAsset{page.data, page.size / 2}, shell::EmbeddedAsset{garbage.data(), garbage.size()},
        shell::EmbeddedAsset{trailing.data(), trailing.size()}, shell::EmbeddedAsset{nullptr, 0}}) {
    EXPECT_FALSE(decompress_asset(broken).has_value()) << broken.size;
  }
}

TEST(LoadingPage, IsUtf8WithCrlfLineEnds) {
  const std::string page = served("/index.html");
  // Stops on the short marker texts, and keeps the size() - 2 below from wrapping around.
  ASSERT_GT(page.size(), 1000u);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] != '\n') continue;
    ++lines;
    // Testing i > 0 first keeps the index in range when the page starts with a line feed.
    EXPECT_TRUE(i > 0 && page[i - 1] == '\r') << "bare line feed at byte " << i;
  }
  EXPECT_GT(lines, 20u);
  EXPECT_EQ(page.substr(page.size() - 2), "\r\n");
  // The loop above would accept "\r\r\n", since the byte before the line feed is still a carriage
  // return.
  EXPECT_EQ(page.find("\r\r"), std::string::npos);
}

// The document's parts, in document order, with the texts exactly as shown.
TEST(LoadingPage, DocumentHoldsItsPartsInOrder) {
  const std::string page = served("/index.html");
  // Order and repetition both matter. Each search resumes after the previous match, so
  // "clearTimeout(timer);", listed twice, must occur at two places. The bytes E2 80 A6 are the
  // UTF-8 ellipsis.
  const char* in_order[] = {
      "<!doctype html>",
      "<html lang=\"en\">",
      "<head>",
      "<meta charset=\"utf-8\">",
      "<title>Norla</title>",
      "<style>",
      ":root { color-scheme: light dark; }",
      "body {",
      "margin: 0;",
      "height: 100vh;",
      "display: grid;",
      "place-items: center;",
      "font: 16px system-ui;",
      "background: #fcfcfa;",
      "color: #262522;",
      "@media (prefers-color-scheme: dark) {",
      "body { background: #1b1b1a; color: #f2f1ee; }",
      "main { text-align: center; }",
      "button:focus-visible { outline: 2px solid currentColor; outline-offset: 2px; }",
      ".logo { width: 72px; height: 72px; border-radius: 16px; }",
      "button {",
      "font: inherit;",
      "padding: 8px 18px;",
      "border: 0;",
      "border-radius: 8px;",
      "background: #c4da62;",
      "color: #0e0e0e;",
      "</style>",
      "</head>",
      "<body>",
      "<main>",
      "<img class=\"logo\" src=\"logo.png\" alt=\"\">",
      "<p id=\"msg\" role=\"status\">Opening Norla\xE2\x80\xA6</p>",
      "<button id=\"retry\" hidden>Retry</button>",
      "</main>",
      "<script>",
      "const NAV_WAIT_MS = 10000;",
      "function failed() {",
      "\"Can't reach Norla. Check your internet connection.\"",
      "function go(retries) {",
      "clearTimeout(timer);",
      "location.replace(window.__NORLA_START__);",
      "NAV_WAIT_MS);",
      "function open() {",
      "clearTimeout(timer);",
      "\"Opening Norla\xE2\x80\xA6\"",
      "mode: \"no-cors\"",
      "cache: \"no-store\"",
      "signal: AbortSignal.timeout(15000)",
      ".then(() => go(1), failed);",
      "retry.addEventListener(\"click\", open);",
      "open();",
      "</script>",
      "</body>",
      "</html>",
  };
  std::size_t at = 0;
  for (const char* part : in_order) {
    const std::size_t found = page.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing after byte " << at << ": " << part;
    at = found + std::string(part).size();
  }
  // One style sheet, one script, one main element; nothing else after the document.
  for (const char* once : {"<style>", "<script>", "<main>", "<img", "<p ", "<button"}) {
    const std::size_t first = page.find(once);
    EXPECT_EQ(page.find(once, first + 1), std::string::npos) << once;
  }
  // The position is now just past "</html>", so one line end is all that may remain.
  EXPECT_EQ(page.substr(at), "\r\n");
}

// 144 x 144, 8-bit RGB, no interlace, exactly one image-data chunk.
TEST(Logo, IsAPlainRgbPng) {
  const std::string png = served("/logo.png");
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4), so
  // the fixed offsets read below are in range.
  ASSERT_GT(png.size(), 8u + 25u);
  ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Reads a big-endian number: bytes 00 00 00 90 give 144. The cast to an unsigned byte comes
  // first because char may be signed, and a byte of 0x80 or more would otherwise turn negative.
  // The caller must keep at + 3 inside the data.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{static_cast<std::uint8_t>(png[at])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(png[at + 1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(png[at + 2])} << 8 | static_cast<std::uint8_t>(png[at + 3]);
  };
  std::vector<std::string> chunks;
  // A chunk takes 12 bytes besides its data. IHDR starts at 8 with 13 data bytes, so the next
  // chunk starts at 8 + 12 + 13 = 33.
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + u32(at)) chunks.push_back(png.substr(at + 4, 4));
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.front(), "IHDR");
  EXPECT_EQ(chunks.back(), "IEND");
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "IDAT"), 1);
  // IHDR data starts at 16, after the signature, the length and the type.
  EXPECT_EQ(u32(16), 144u);  // width
  EXPECT_EQ(u32(20), 144u);  // height
  EXPECT_EQ(png[24], 8);     // bit depth
  EXPECT_EQ(png[25], 2);     // colour type: RGB, no alpha
  EXPECT_EQ(png[28], 0);     // no interlace
}

}  // namespace
}  // namespace norla::ui
