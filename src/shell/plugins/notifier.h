// Toast notifications shown under an application id.
#pragma once

#include <functional>
#include <string>

#include "support/error.h"

namespace norla::shell {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // `document` is the toast's XML text; `on_activated` runs on the main
  // thread when the user clicks the toast.
  // Returns without waiting for the service; `on_failed` runs at most once,
  // at once or later on the main thread, when the toast could not be shown.
  virtual void show(const std::string& app_id, const std::string& document, std::function<void()> on_activated,
                    std::function<void(const Error&)> on_failed) = 0;
};

}  // namespace norla::shell
