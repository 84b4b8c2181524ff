#include "push/timezone.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace norla::push {
namespace {

// "Europe/Paris", "America/Argentina/Buenos_Aires", "Etc/GMT+5", "UTC".
bool is_zone_id(std::string_view id) {
  if (id.empty() || id.size() > 255 || id.front() == '/' || id.back() == '/') return false;
  std::size_t part = 0;
  for (std::size_t i = 0; i <= id.size(); ++i) {
    if (i == id.size() || id[i] == '/') {
      std::string_view name = id.substr(part, i - part);
      if (name.empty() || name == "." || name == "..") return false;
      part = i + 1;
      continue;
    }
    char c = id[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '+' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The zone id in a path into the database, e.g. "/usr/share/zoneinfo/posix/Europe/Paris".
std::optional<std::string> id_from_path(std::string_view path) {
  constexpr std::string_view marker = "zoneinfo/";
  auto at = path.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view id = path.substr(at + marker.size());
  for (std::string_view variant : {"posix/", "right/"}) {
    if (id.starts_with(variant)) id.remove_prefix(variant.size());
  }
  if (!is_zone_id(id)) return std::nullopt;
  return std::string(id);
}

std::optional<std::string> from_localtime(const TimeZoneSources& s) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(s.localtime, ec);
  if (ec) return std::nullopt;
  return id_from_path(target.string());
}

std::optional<std::string> from_timezone_file(const TimeZoneSources& s) {
  std::ifstream in(s.timezone_file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.back())) line.pop_back();
  std::size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  line.erase(0, start);
  if (!is_zone_id(line)) return std::nullopt;
  return line;
}

std::optional<std::string> system_zone(const TimeZoneSources& s) {
  if (auto id = from_localtime(s)) return id;
  return from_timezone_file(s);
}

// TZ overrides the system's zone, so a TZ that names no zone of the
// database (a rule such as "CET-1CEST,M3.5.0", an unknown name, a file
// elsewhere) leaves the zone id unknown.
std::optional<std::string> from_tz(std::string_view tz, const TimeZoneSources& s) {
  if (tz.starts_with(':')) tz.remove_prefix(1);
  std::error_code ec;
  if (tz.starts_with('/')) {
    if (!std::filesystem::is_regular_file(tz, ec)) return std::nullopt;
    if (auto id = id_from_path(tz)) return id;
    // ":/etc/localtime", as some set it to spare the C library its checks.
    if (std::filesystem::equivalent(tz, s.localtime, ec)) return system_zone(s);
    // Some other link into the database.
    auto target = std::filesystem::read_symlink(tz, ec);
    if (ec) return std::nullopt;
    return id_from_path(target.string());
  }
  if (!is_zone_id(tz)) return std::nullopt;
  if (!std::filesystem::is_regular_file(s.zoneinfo / tz, ec)) return std::nullopt;
  return std::string(tz);
}

}  // namespace

std::optional<std::string> local_time_zone(const TimeZoneSources& sources) {
  if (sources.tz) return from_tz(*sources.tz, sources);
  return system_zone(sources);
}

std::optional<std::string> local_time_zone() {
  TimeZoneSources sources;
  if (const char* tz = std::getenv("TZ")) sources.tz = tz;
  return local_time_zone(sources);
}

}  // namespace norla::push
