// Toasts through the desktop notification service (org.freedesktop.Notifications).
#pragma once

#include <gio/gio.h>

#include <cstdint>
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
  // Build on the main thread: answers and clicks are delivered on its main context.
  // `session` may be null (no session bus); show() then fails.
  FdoNotifier(GDBusConnection* session, std::string app_name);
  ~FdoNotifier() override;
  FdoNotifier(const FdoNotifier&) = delete;
  FdoNotifier& operator=(const FdoNotifier&) = delete;

  // Any thread; never waits for the service.
  void show(const std::string& app_id, const std::string& document, std::function<void()> on_activated,
            std::function<void(const Error&)> on_failed) override;

  // How many shown toasts are remembered for their clicks, the newest kept.
  static constexpr std::size_t kMaxShown = 256;

  struct Shown {
    std::string server;  // unique name of the service that gave the id
    std::function<void()> on_activated;
    std::uint64_t serial;
  };
  struct State;  // shared with the calls under way, which may outlive the notifier

 private:
  static void on_signal(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                        GVariant* params, gpointer self);

  std::shared_ptr<State> state_;
  guint subscription_ = 0;
  guint watch_ = 0;
};

}  // namespace norla::shell::gtk
