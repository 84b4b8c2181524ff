// Toasts through the desktop notification service (org.freedesktop.Notifications).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "shell/plugins/notifier.h"
#include "support/error.h"

namespace norla::shell::gtk {

struct ToastTexts {
  std::string title;
  std::string body;
};

// The two <text> elements of <toast><visual><binding template="ToastGeneric">,
// with the XML entities and character references resolved.
Result<ToastTexts> toast_texts(std::string_view document);

// For servers that read the body as markup.
std::string escape_body_markup(std::string_view text);

class FdoNotifier final : public Notifier {
 public:
  // Build on the main thread: clicks are delivered on its main context.
  // `session` may be null (no session bus); show() then fails.
  FdoNotifier(GDBusConnection* session, std::string app_name);
  ~FdoNotifier() override;
  FdoNotifier(const FdoNotifier&) = delete;
  FdoNotifier& operator=(const FdoNotifier&) = delete;

  // Any thread. Blocks for at most a few seconds when the service hangs.
  Status show(const std::string& app_id, const std::string& document, std::function<void()> on_activated) override;

 private:
  struct Shown {
    std::string server;  // unique name of the service that gave the id
    std::function<void()> on_activated;
  };

  static void on_signal(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                        GVariant* params, gpointer self);
  void owner_changed(const char* owner);
  Result<bool> body_markup(int timeout_ms);

  GDBusConnection* session_ = nullptr;
  std::string app_name_;
  guint subscription_ = 0;
  guint watch_ = 0;

  std::mutex mutex_;
  std::string owner_;               // current owner of the service name; empty when none
  std::map<guint32, Shown> shown_;  // ids this process got from Notify
};

}  // namespace norla::shell::gtk
