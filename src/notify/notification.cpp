#include "notify/notification.h"

#include <cstdint>

#include "notify/click.h"
#include "support/failure.h"

namespace norla {

Notification clone_notification(const Notification& notification) { return notification; }

namespace {

// XML text content: markup characters as entities, and the control
// characters that XML cannot carry at all as U+FFFD.
void append_xml_text(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (static_cast<std::uint8_t>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

std::string toast_document(std::string_view title, std::string_view body) {
  std::string doc = R"(<toast><visual><binding template="ToastGeneric"><text id="1">)";
  append_xml_text(doc, title);
  doc += R"(</text><text id="2">)";
  append_xml_text(doc, body);
  doc += "</text></binding></visual></toast>";
  return doc;
}

void show_notification(const shell::AppHandle& app, Notification notification, std::optional<PushClick> push) {
  const std::string& app_id = app->context().configuration.identifier;
  // The toast keeps its own copy: later clicks act on the record as shown.
  auto on_activated = [app, record = clone_notification(notification), push = std::move(push)] {
    on_toast_activated(app, record, push);
  };
  const std::string document = toast_document(notification.title, notification.body);
  app->notifier().show(app_id, document, std::move(on_activated),
                       [](const Error& error) { report_failure("could not show a notification", error.message); });
}

}  // namespace norla
