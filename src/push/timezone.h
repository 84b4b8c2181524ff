// The local IANA time-zone id that the registration reports.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace norla::push {

struct TimeZoneSources {
  std::optional<std::string> tz;  // the TZ environment variable
  std::filesystem::path localtime = "/etc/localtime";
  std::filesystem::path timezone_file = "/etc/timezone";
  std::filesystem::path zoneinfo = "/usr/share/zoneinfo";
};

// As the C library and GLib find the local zone: TZ when it is set (nothing
// when it names no zone of the database), else the zone /etc/localtime links
// to, else the line of /etc/timezone. Nothing when none of them gives an id.
std::optional<std::string> local_time_zone(const TimeZoneSources& sources);
std::optional<std::string> local_time_zone();

}  // namespace norla::push
