#include "shell/gtk/notifier_fdo.h"

#include <algorithm>
#include <vector>

#include "support/utf8.h"

namespace norla::shell::gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Status unescape_into(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) return fail("unterminated entity in the toast");
    std::string_view name = text.substr(i + 1, end - i - 1);
    if (name == "amp") {
      out += '&';
    } else if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name.size() >= 2 && name[0] == '#') {
      bool hex = name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      if (digits.empty() || digits.size() > 8) return fail("bad character reference in the toast");
      std::uint32_t cp = 0;
      for (char c : digits) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return fail("bad character reference in the toast");
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      }
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return fail("bad character reference in the toast");
      }
      append_utf8(out, static_cast<char32_t>(cp));
    } else {
      return fail("unknown entity &" + std::string(name) + "; in the toast");
    }
    i = end + 1;
  }
  return {};
}

struct Tag {
  std::string name;
  std::string template_attr;  // of a binding
  bool closing = false;
  bool self_closing = false;
};

// Reads the tag that starts at `text[pos] == '<'`; leaves `pos` after its '>'.
Result<Tag> read_tag(std::string_view text, std::size_t& pos) {
  Tag tag;
  std::size_t i = pos + 1;
  if (i < text.size() && text[i] == '/') {
    tag.closing = true;
    ++i;
  }
  std::size_t name_start = i;
  while (i < text.size() && !is_space(text[i]) && text[i] != '>' && text[i] != '/') ++i;
  tag.name = std::string(text.substr(name_start, i - name_start));
  if (tag.name.empty()) return fail("malformed tag in the toast");
  for (;;) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) return fail("unterminated tag in the toast");
    if (text[i] == '>') {
      pos = i + 1;
      return tag;
    }
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>' && !tag.closing) {
      tag.self_closing = true;
      pos = i + 2;
      return tag;
    }
    if (tag.closing) return fail("malformed tag in the toast");
    std::size_t attr_start = i;
    while (i < text.size() && text[i] != '=' && !is_space(text[i]) && text[i] != '>') ++i;
    std::string_view attr = text.substr(attr_start, i - attr_start);
    while (i < text.size() && is_space(text[i])) ++i;
    if (attr.empty() || i >= text.size() || text[i] != '=') return fail("malformed attribute in the toast");
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return fail("malformed attribute in the toast");
    char quote = text[i++];
    std::size_t end = text.find(quote, i);
    if (end == std::string_view::npos) return fail("unterminated attribute in the toast");
    std::string value;
    if (auto ok = unescape_into(text.substr(i, end - i), value); !ok) return tl::unexpected(ok.error());
    if (attr == "template") tag.template_attr = std::move(value);
    i = end + 1;
  }
}

}  // namespace

Result<ToastTexts> toast_texts(std::string_view document) {
  std::vector<Tag> open;  // the path from the root
  std::vector<std::string> texts;
  bool in_text = false;  // inside <toast><visual><binding template="ToastGeneric"><text>
  bool had_root = false;
  auto text_parent = [&] {
    return open.size() == 3 && open[0].name == "toast" && open[1].name == "visual" && open[2].name == "binding" &&
           open[2].template_attr == "ToastGeneric";
  };
  for (std::size_t pos = 0; pos < document.size();) {
    if (document[pos] != '<') {
      std::size_t end = document.find('<', pos);
      if (end == std::string_view::npos) end = document.size();
      std::string_view chunk = document.substr(pos, end - pos);
      if (in_text) {
        if (auto ok = unescape_into(chunk, texts.back()); !ok) return tl::unexpected(ok.error());
      }
      pos = end;
      continue;
    }
    std::string_view rest = document.substr(pos);
    if (rest.starts_with("<?") || rest.starts_with("<!--")) {
      std::string_view close = rest.starts_with("<?") ? "?>" : "-->";
      std::size_t end = rest.find(close);
      if (end == std::string_view::npos) return fail("unterminated markup in the toast");
      pos += end + close.size();
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      std::size_t end = rest.find("]]>");
      if (end == std::string_view::npos) return fail("unterminated markup in the toast");
      if (in_text) texts.back() += rest.substr(9, end - 9);
      pos += end + 3;
      continue;
    }
    if (rest.starts_with("<!")) return fail("unsupported markup in the toast");
    auto tag = read_tag(document, pos);
    if (!tag) return tl::unexpected(tag.error());
    if (tag->closing) {
      if (open.empty() || open.back().name != tag->name) return fail("mismatched </" + tag->name + "> in the toast");
      open.pop_back();
      in_text = false;
      continue;
    }
    if (in_text) return fail("unexpected <" + tag->name + "> inside a toast text");
    if (open.empty()) {
      if (had_root || tag->name != "toast") return fail("the document is not a toast");
      had_root = true;
    }
    bool is_text = tag->name == "text" && text_parent();
    if (is_text) texts.emplace_back();
    if (!tag->self_closing) {
      open.push_back(std::move(*tag));
      in_text = is_text;
    }
  }
  if (!had_root || !open.empty()) return fail("the toast document is incomplete");
  if (texts.size() != 2) return fail("the toast has " + std::to_string(texts.size()) + " texts, not 2");
  return ToastTexts{std::move(texts[0]), std::move(texts[1])};
}

std::string escape_body_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

std::string take_error(GError* error) {
  g_dbus_error_strip_remote_error(error);
  std::string message = error->message;
  g_error_free(error);
  return message;
}

// One call to the service; the reply's sender is the unique name that answered.
Result<std::pair<GVariant*, std::string>> call(GDBusConnection* bus, const char* method, GVariant* args,
                                               int timeout_ms) {
  GDBusMessage* request = g_dbus_message_new_method_call(kName, kPath, kName, method);
  if (args != nullptr) g_dbus_message_set_body(request, args);
  GError* error = nullptr;
  GDBusMessage* reply = g_dbus_connection_send_message_with_reply_sync(bus, request, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                                                       timeout_ms, nullptr, nullptr, &error);
  g_object_unref(request);
  if (reply == nullptr) return fail(take_error(error));
  if (g_dbus_message_to_gerror(reply, &error)) {
    g_object_unref(reply);
    return fail(take_error(error));
  }
  GVariant* body = g_dbus_message_get_body(reply);
  std::string sender = g_dbus_message_get_sender(reply) != nullptr ? g_dbus_message_get_sender(reply) : "";
  if (body != nullptr) g_variant_ref(body);
  g_object_unref(reply);
  return std::pair{body, sender};
}

}  // namespace

FdoNotifier::FdoNotifier(GDBusConnection* session, std::string app_name) : app_name_(std::move(app_name)) {
  if (session == nullptr) return;
  session_ = G_DBUS_CONNECTION(g_object_ref(session));
  subscription_ = g_dbus_connection_signal_subscribe(session_, nullptr, kName, nullptr, kPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  watch_ = g_bus_watch_name_on_connection(
      session_, kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer self) {
        static_cast<FdoNotifier*>(self)->owner_changed(owner);
      },
      [](GDBusConnection*, const char*, gpointer self) { static_cast<FdoNotifier*>(self)->owner_changed(""); }, this,
      nullptr);
}

FdoNotifier::~FdoNotifier() {
  if (session_ == nullptr) return;
  g_bus_unwatch_name(watch_);
  g_dbus_connection_signal_unsubscribe(session_, subscription_);
  g_object_unref(session_);
}

void FdoNotifier::owner_changed(const char* owner) {
  std::lock_guard lock(mutex_);
  owner_ = owner;
  // Another server numbers its notifications afresh.
  std::erase_if(shown_, [&](const auto& entry) { return entry.second.server != owner_; });
}

void FdoNotifier::on_signal(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                            GVariant* params, gpointer data) {
  auto& self = *static_cast<FdoNotifier*>(data);
  std::string_view name = signal;
  std::function<void()> activated;
  {
    std::lock_guard lock(self.mutex_);
    if (sender == nullptr || self.owner_.empty() || self.owner_ != sender) return;
    guint32 id = 0;
    if (name == "ActionInvoked" && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      const char* key = nullptr;
      g_variant_get(params, "(u&s)", &id, &key);
      auto it = self.shown_.find(id);
      if (std::string_view(key) != "default" || it == self.shown_.end() || it->second.server != sender) return;
      activated = std::move(it->second.on_activated);
      self.shown_.erase(it);
    } else if (name == "NotificationClosed" && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(params, "(uu)", &id, &reason);
      self.shown_.erase(id);
    }
  }
  if (activated) activated();
}

// Asked before every toast: a server restarted in between may differ.
Result<bool> FdoNotifier::body_markup(int timeout_ms) {
  auto reply = call(session_, "GetCapabilities", nullptr, timeout_ms);
  if (!reply) return tl::unexpected(reply.error());
  GVariant* body = reply->first;
  bool markup = false;
  if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"))) {
    GVariantIter* iter = nullptr;
    const char* cap = nullptr;
    g_variant_get(body, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &cap)) {
      if (std::string_view(cap) == "body-markup") markup = true;
    }
    g_variant_iter_free(iter);
  }
  if (body != nullptr) g_variant_unref(body);
  return markup;
}

Status FdoNotifier::show(const std::string& app_id, const std::string& document, std::function<void()> on_activated) {
  if (session_ == nullptr) return fail("no session bus");
  auto texts = toast_texts(document);
  if (!texts) return tl::unexpected(texts.error());
  // Both calls share one time budget, so a hung service holds the caller briefly.
  const gint64 start = g_get_monotonic_time();
  auto markup = body_markup(kCallTimeoutMs);
  if (!markup) return tl::unexpected(markup.error());
  std::string body = *markup ? escape_body_markup(texts->body) : texts->body;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id.c_str()));
  GVariant* args = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, app_id.c_str(), texts->title.c_str(),
                                 body.c_str(), &actions, &hints, -1);
  const int spent_ms = static_cast<int>((g_get_monotonic_time() - start) / 1000);
  auto reply = call(session_, "Notify", args, std::max(kCallTimeoutMs - spent_ms, 500));
  if (!reply) return tl::unexpected(reply.error());
  auto [result, server] = *reply;
  guint32 id = 0;
  bool typed = result != nullptr && g_variant_is_of_type(result, G_VARIANT_TYPE("(u)"));
  if (typed) g_variant_get(result, "(u)", &id);
  if (result != nullptr) g_variant_unref(result);
  if (!typed) return fail("the notification service gave no notification id");
  std::lock_guard lock(mutex_);
  shown_[id] = Shown{server, std::move(on_activated)};
  return {};
}

}  // namespace norla::shell::gtk
