/*
 * Turns the manifest text into a version and, when the platform is listed, its package. The checks
 * go from the outside in, and the first that fails gives the error. The signature is only carried
 * along as text here.
 */
#include "shell/updater/manifest.h"

#include "shell/updater/version.h"
#include "support/json.h"

namespace norla::shell::updater {

#if defined(__x86_64__)
const std::string_view kPlatformKey = "linux-x86_64";
#elif defined(__aarch64__)
const std::string_view kPlatformKey = "linux-aarch64";
#else
#error "no update platform name for this processor"
#endif

Result<Manifest> parse_manifest(std::string_view text, std::string_view platform) {
  auto doc = json::read(text);
  if (!doc) return fail("the update manifest is not JSON: " + doc.error().message);
  if (!doc->is_object()) return fail("the update manifest is not a JSON object");

  auto version = doc->find("version");
  // The type is tested first because get throws on a value that is not a string.
  if (version == doc->end() || !version->is_string()) return fail("the update manifest has no version");
  Manifest manifest;
  manifest.version_text = version->get<std::string>();
  auto parsed = parse_version(manifest.version_text);
  if (!parsed) return fail("the update manifest's version is invalid: " + parsed.error().message);
  manifest.version = std::move(*parsed);

  auto platforms = doc->find("platforms");
  if (platforms == doc->end() || !platforms->is_object()) return fail("the update manifest has no platforms");
  // Only the asked platform's entry is examined, so a malformed one for another platform does not
  // fail the parse.
  auto entry = platforms->find(std::string(platform));
  // Not an error: the result has a version and no package.
  if (entry == platforms->end()) return manifest;
  // On a value that is not an object find gives end(), so both lookups may precede the is_object
  // test.
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (!entry->is_object() || url == entry->end() || !url->is_string() || signature == entry->end() ||
      !signature->is_string())
    return fail("the update manifest's " + std::string(platform) + " entry needs a url and a signature");
  manifest.package = PackageEntry{url->get<std::string>(), signature->get<std::string>()};
  return manifest;
}

}  // namespace norla::shell::updater
