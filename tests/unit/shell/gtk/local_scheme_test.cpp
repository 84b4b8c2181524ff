/*
 * Checks how a request on the program's own scheme turns into a status, a content type and a body.
 * answer_local_request takes the asset map as an argument, so the tests can pass the embedded one
 * or build their own, keyed by path.
 */
#include "shell/gtk/local_scheme.h"

#include <gtest/gtest.h>

#include "ui/embedded_assets.h"

namespace norla::shell::gtk {
namespace {

TEST(LocalScheme, ServesTheAssetsAndNothingElse) {
  const auto& assets = ui::embedded_assets();
  struct Case {
    const char* uri;
    int status;
    // Null where the request is refused, and the content type is then not compared.
    const char* type;
  } cases[] = {
      {"norla-app://localhost/index.html", 200, "text/html; charset=utf-8"},
      {"norla-app://localhost/index.html?retry=1#top", 200, "text/html; charset=utf-8"},
      {"norla-app://localhost/logo.png", 200, "image/png"},
      {"norla-app://localhost/", 404, nullptr},
      {"norla-app://localhost/missing.html", 404, nullptr},
      {"norla-app://localhost/../index.html", 404, nullptr},
      {"norla-app://elsewhere/index.html", 404, nullptr},
      {"https://localhost/index.html", 404, nullptr},
  };
  // A query and fragment do not hinder the lookup of /index.html, but "/" has no default page and
  // ".." is not resolved to one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto r = answer_local_request(assets, c.uri);
    EXPECT_EQ(r.status, c.status);
    if (c.type != nullptr) {
      EXPECT_EQ(r.content_type, c.type);
    }
  }
  auto page = answer_local_request(assets, "norla-app://localhost/index.html");
  EXPECT_NE(page.body.find("<title>Norla</title>"), std::string::npos);
  // A PNG file starts with one non-text byte, so its letters begin at index 1.
  EXPECT_EQ(answer_local_request(assets, "norla-app://localhost/logo.png").body.substr(1, 3), "PNG");
}

// The type follows the whole extension of the path asked for.
TEST(LocalScheme, ContentTypeFollowsTheExtension) {
  // One intact asset serves under every name, so the path alone can make the types differ.
  const EmbeddedAsset page = ui::embedded_assets().at("/index.html");
  EmbeddedAssets assets;
  for (const char* path : {"/page.html", "/a/b.png", "/page.htm", "/html", "/png", "/b.png.txt"})
    assets.emplace(path, page);
  // "/html" and "/png" have no dot and so no extension; "/b.png.txt" counts as .txt.
  const std::pair<const char*, const char*> cases[] = {
      {"/page.html", "text/html; charset=utf-8"}, {"/a/b.png", "image/png"},
      {"/page.htm", "application/octet-stream"},  {"/html", "application/octet-stream"},
      {"/png", "application/octet-stream"},       {"/b.png.txt", "application/octet-stream"},
  };
  for (auto [path, type] : cases) {
    auto r = answer_local_request(assets, std::string("norla-app://localhost") + path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.content_type, type) << path;
  }
}

TEST(LocalScheme, ABrokenAssetIsAServerError) {
  // The path is found, so the answer is 500 and not 404: it is the stored data that cannot be
  // turned into a body.
  static const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0xff};
  EmbeddedAssets assets{{"/index.html", EmbeddedAsset{junk, sizeof junk}}};
  EXPECT_EQ(answer_local_request(assets, "norla-app://localhost/index.html").status, 500);
}

}  // namespace
}  // namespace norla::shell::gtk
