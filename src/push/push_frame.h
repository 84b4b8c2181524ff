// The JSON data of a "push" event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace norla::push {

struct PushFrame {
  std::string title;
  std::string body;
  std::optional<std::string> url;          // null counts as absent
  std::optional<std::string> campaign_id;  // null counts as absent; "" is present

  bool operator==(const PushFrame&) const = default;
};

// An object with "title" (and optionally "body", "url", "campaign_id"), or
// an array of one to four of those in that order. Errors name the place as
// "at line L column C".
Result<PushFrame> decode_push_frame(std::string_view data);

}  // namespace norla::push
