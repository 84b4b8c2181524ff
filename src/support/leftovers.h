// Temporary files that a crash left behind: an atomic write's file before
// its rename, a download's folder. Each owner names its own by their exact
// temporary-name pattern and removes them at start.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace norla {

// The name mkstemp(3) makes from `prefix` + "XXXXXX": the prefix and six
// letters or digits.
bool is_mkstemp_name(std::string_view name, std::string_view prefix);

// Removes the entries of `folder` that belong to this user and whose names
// `is_ours` accepts: regular files, and folders (with what they hold) when
// `folders` is set. Links and other kinds are left alone, and so is any
// failure: a leftover only costs space.
void remove_leftovers(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& is_ours,
                      bool folders = false);

}  // namespace norla
