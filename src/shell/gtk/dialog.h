// Message dialogs: non-modal GtkMessageDialogs without a parent.
#pragma once

#include <functional>

#include "shell/plugins/dialog.h"
#include "support/error.h"

namespace norla::shell::gtk {

// Hands a task to the main loop; fails once the loop has ended.
using PostToMain = std::function<Status(std::function<void()>)>;

class GtkMessageDialog final : public MessageDialogPlugin {
 public:
  explicit GtkMessageDialog(PostToMain post) : post_(std::move(post)) {}
  // Any thread: the dialog is shown from the main loop; the answer (true for
  // OK; closing the dialog counts as cancel) reaches `on_answer` on a
  // short-lived thread of its own.
  Status show(MessageDialogOptions options, std::function<void(bool ok)> on_answer) override;

 private:
  PostToMain post_;
};

}  // namespace norla::shell::gtk
