// Message dialogs: shown from the main thread without waiting; the answer
// reaches the callback on a short-lived thread of the plug-in's own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "support/error.h"

namespace norla::shell {

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  std::optional<std::string> ok_label;      // none: the plug-in's "OK"
  std::optional<std::string> cancel_label;  // none: a single OK button
};

class MessageDialogPlugin {
 public:
  virtual ~MessageDialogPlugin() = default;
  // Fails only when the request cannot be handed to the main thread.
  virtual Status show(MessageDialogOptions options, std::function<void(bool ok)> on_answer) = 0;
};

}  // namespace norla::shell
