// The report that the toast of a campaign was clicked.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "push/push_state.h"

namespace norla {

// The body of one report thread: one POST, any answer dropped unread.
void report_push_opened(std::shared_ptr<PushState> state, std::string campaign_id);

namespace push {

inline constexpr std::string_view kOpenedPath = "/api/push/v1/desktop/opened";

std::string open_report_body(std::string_view campaign_id);

}  // namespace push
}  // namespace norla
