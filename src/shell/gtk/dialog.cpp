/*
 * Shows message dialogs from any thread by posting the work to the main loop, where the widget is
 * built and shown without blocking. The callback travels with the dialog in a heap record until a
 * response arrives, then runs on a separate thread, so a slow callback does not hold up the main
 * loop.
 */
#include "shell/gtk/dialog.h"

#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/glib_ownership.h"
#include "support/thread.h"

namespace norla::shell::gtk {
namespace {

struct Pending {
  std::function<void(bool)> on_answer;
};

void answer(bool ok, std::function<void(bool)> on_answer) {
  spawn_thread([ok, cb = std::move(on_answer)] { cb(ok); });
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Taken out before the destroy, which frees the record. A moved-from function has no guaranteed
  // state, so clearing it makes sure a further response finds nothing to call.
  auto cb = std::move(pending->on_answer);
  pending->on_answer = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `pending`
  if (cb) answer(response == GTK_RESPONSE_OK, std::move(cb));
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

void present(const MessageDialogOptions& o, std::function<void(bool)> on_answer) {
  // The "%s" format keeps percent signs in the message literal.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, message_type(o.kind), GTK_BUTTONS_NONE, "%s",
                                             o.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), o.title.c_str());
  if (o.cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), o.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), o.ok_label ? o.ok_label->c_str() : "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // The window manager's close button gives GTK_RESPONSE_DELETE_EVENT: a cancel.
  connect_owning(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(on_answer)});
  gtk_widget_show(dialog);
}

}  // namespace

Status GtkMessageDialog::show(MessageDialogOptions options, std::function<void(bool ok)> on_answer) {
  // On this failure `on_answer` is never called; the returned status is the only report.
  if (!post_) return fail("no main loop to show the dialog");
  return post_([o = std::move(options), cb = std::move(on_answer)]() mutable { present(o, std::move(cb)); });
}

}  // namespace norla::shell::gtk
