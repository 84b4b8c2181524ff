// Toast notifications shown under an application id.
#pragma once

#include <functional>
#include <string>

#include "support/error.h"

namespace norla::shell {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // `document` is the toast's XML text; `on_activated` runs when the user
  // clicks the toast (on the thread the notification service answers on).
  virtual Status show(const std::string& app_id, const std::string& document, std::function<void()> on_activated) = 0;
};

}  // namespace norla::shell
