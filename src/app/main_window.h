// The one window: its label, and what any part of the program may do with it.
#pragma once

#include <string_view>

#include "shell/application.h"
#include "support/url.h"

namespace norla {

inline constexpr std::string_view kMainWindowLabel = "main";

bool is_main_window_label(std::string_view label);

// Shows, unminimizes and focuses the window "main"; failures are ignored.
void show_main_window(shell::Application& app);

// Loads the URL in the window "main"; without the window the URL is
// dropped, and a failure is ignored.
void navigate_main_window(shell::Application& app, const Url& url);

// The window "main" exists, is visible and then has the focus; an error
// from either question counts as no.
bool main_window_in_front(shell::Application& app);

}  // namespace norla
