/*
 * Shows toasts through the desktop's notification service on the session bus and runs a callback
 * when one is clicked. show parses the toast document into a title and body, asks the service
 * whether it reads body markup unless that is already known for the current owner, then sends
 * Notify and remembers the returned id. on_signal matches later signals to remembered ids. The
 * State behind this is shared with the bus callbacks and pending toasts, so a late answer still
 * finds it after the notifier is gone; its mutex guards the owner, the capabilities and the id
 * tables.
 */
#include "shell/gtk/notifier_fdo.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "shell/gtk/glib_ownership.h"
#include "support/utf8.h"

namespace norla::shell::gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends `text` to `out` with its entities decoded. On an error, `out` keeps what was decoded so
// far, so callers must drop it.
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
      // Eight digits is the most that cannot overflow 32 bits in either base: FFFFFFFF in hex,
      // 99999999 in decimal.
      if (digits.empty() || digits.size() > 8) return fail("bad character reference in the toast");
      std::uint32_t cp = 0;
      for (char c : digits) {
        // Stays -1 for a character that is not a digit in this base, so "&#4A;" is refused while
        // "&#x4A;" gives 74, the letter J.
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return fail("bad character reference in the toast");
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      }
      // Zero, surrogates and values past 10FFFF are not characters that XML text can carry or
      // UTF-8 may encode.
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
  // A closing tag allows nothing but space after its name; an attribute or a "/>" ending is
  // refused further down.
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
    // Every attribute value is decoded, so a bad entity fails the tag even in an attribute that is
    // otherwise ignored.
    if (auto ok = unescape_into(text.substr(i, end - i), value); !ok) return tl::unexpected(ok.error());
    if (attr == "template") tag.template_attr = std::move(value);
    i = end + 1;
  }
}

}  // namespace

// A small one-pass reader for toast XML. `open` holds the tags entered so far, and text is
// collected only while in_text is set; other text is skipped without being decoded. The result is
// an error unless there is a single toast root, all tags match and exactly two texts were found.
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
        // Appends rather than assigns, because a comment or CDATA section can split one text into
        // several chunks: "ab<!-- x -->cd" gives "abcd".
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
      // CDATA is taken literally, with no entity decoding. Nine is the length of "<![CDATA[".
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
      // A text cannot contain other tags, so a closing tag met while in_text is set can only be
      // the one that ends that text.
      in_text = false;
      continue;
    }
    if (in_text) return fail("unexpected <" + tag->name + "> inside a toast text");
    if (open.empty()) {
      // had_root also refuses a second root after the first one has closed.
      if (had_root || tag->name != "toast") return fail("the document is not a toast");
      had_root = true;
    }
    // Decided before the tag is pushed, since text_parent expects `open` to hold just toast,
    // visual and binding.
    bool is_text = tag->name == "text" && text_parent();
    if (is_text) texts.emplace_back();
    // A self-closing text still counts, as an empty string, but it opens nothing, so in_text stays
    // off.
    if (!tag->self_closing) {
      open.push_back(std::move(*tag));
      in_text = is_text;
    }
  }
  if (!had_root || !open.empty()) return fail("the toast document is incomplete");
  if (texts.size() != 2) return fail("the toast has " + std::to_string(texts.size()) + " texts, not 2");
  return ToastTexts{std::move(texts[0]), std::move(texts[1])};
}

// Makes plain text read as itself on a server that parses body markup: "a<b" becomes "a&lt;b".
// Quotes can stay, as the result is used as content and not inside an attribute.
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

// The service's own words, without the D-Bus error name GDBus puts first.
std::string message_of(GError* error) {
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

using Reply = std::function<void(Result<std::pair<GVariant*, std::string>>)>;

// One call to the service; the answer comes on the main context with the
// reply's body and its sender, the unique name that answered.
void call(GDBusConnection* bus, const char* method, GVariant* args, Reply reply) {
  g_autoptr(GDBusMessage) request = g_dbus_message_new_method_call(kName, kPath, kName, method);
  // Setting the body takes over the floating reference of `args`, so callers build it and do not
  // free it.
  if (args != nullptr) g_dbus_message_set_body(request, args);
  g_dbus_connection_send_message_with_reply(
      bus, request, G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> answer(static_cast<Reply*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GDBusMessage) message =
            g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, &error);
        // No message at all means the call itself failed, for example by timing out. An error sent
        // by the service arrives as a message and is caught by the next line.
        if (message == nullptr) return (*answer)(fail(message_of(error)));
        if (g_dbus_message_to_gerror(message, &error)) return (*answer)(fail(message_of(error)));
        GVariant* body = g_dbus_message_get_body(message);
        std::string sender = g_dbus_message_get_sender(message) != nullptr ? g_dbus_message_get_sender(message) : "";
        // The message owns its body and is released when this callback returns. The extra
        // reference goes to the reply function, which must unref a body that is not null.
        if (body != nullptr) g_variant_ref(body);
        (*answer)(std::pair{body, std::move(sender)});
      },
      new Reply(std::move(reply)));
}

// A missing body or one of another type counts as no markup, and the toast text is then sent as it
// is.
bool lists_body_markup(GVariant* body) {
  bool markup = false;
  if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"))) {
    GVariantIter* iter = nullptr;
    const char* cap = nullptr;
    g_variant_get(body, "(as)", &iter);
    // "&s" borrows each string from the variant, so `cap` needs no free.
    while (g_variant_iter_next(iter, "&s", &cap)) {
      if (std::string_view(cap) == "body-markup") markup = true;
    }
    g_variant_iter_free(iter);
  }
  return markup;
}

using StatePtr = std::shared_ptr<FdoNotifier::State>;

// The bus callbacks carry a heap-allocated StatePtr rather than a raw State, so each registration
// keeps the state alive until its notify deletes that copy.
FdoNotifier::State& state_of(gpointer data) { return **static_cast<StatePtr*>(data); }

}  // namespace

struct FdoNotifier::State {
  ObjectRef<GDBusConnection> session;
  std::string app_name;

  std::mutex mutex;
  std::string owner;      // current owner of the service name; empty when none
  std::string caps_from;  // the owner whose capabilities `markup` holds; empty when not asked yet
  bool markup = false;
  std::map<guint32, Shown> shown;                    // ids this process got from Notify
  std::deque<std::pair<guint32, std::uint64_t>> order;  // oldest first, with the entry's serial
  std::uint64_t serial = 0;

  // Called with the new unique name, or with an empty one when the service leaves the bus. Entries
  // of a former server are dropped, since the new one could give out the same ids.
  void owner_changed(const char* name) {
    std::lock_guard lock(mutex);
    owner = name;
    // Another server numbers its notifications afresh and may read bodies otherwise.
    if (caps_from != owner) caps_from.clear();
    std::erase_if(shown, [&](const auto& entry) { return entry.second.server != owner; });
  }

  void remember(guint32 id, Shown entry) {
    std::lock_guard lock(mutex);
    // The serial tells apart two uses of one id. If id 7 is stored as serial 1 and again as serial
    // 9, trimming the older pair finds serial 9 in `shown` and leaves that entry alone.
    entry.serial = ++serial;
    order.emplace_back(id, entry.serial);
    shown[id] = std::move(entry);
    // A server that never closes its toasts would have us keep every one.
    while (order.size() > kMaxShown) {
      auto [old, old_serial] = order.front();
      order.pop_front();
      if (auto it = shown.find(old); it != shown.end() && it->second.serial == old_serial) shown.erase(it);
    }
  }
};

FdoNotifier::FdoNotifier(GDBusConnection* session, std::string app_name) : state_(std::make_shared<State>()) {
  state_->app_name = std::move(app_name);
  // Without a session bus nothing is registered; show then fails each toast and the destructor has
  // nothing to undo.
  if (session == nullptr) return;
  state_->session = ref_object(session);
  // The match leaves the sender open, so on_signal compares it with the current owner.
  // Subscription and watch each get their own StatePtr, freed by their own notify.
  subscription_ = g_dbus_connection_signal_subscribe(session, nullptr, kName, nullptr, kPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, on_signal, new StatePtr(state_),
                                                     delete_data<StatePtr>);
  watch_ = g_bus_watch_name_on_connection(
      session, kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer data) { state_of(data).owner_changed(owner); },
      [](GDBusConnection*, const char*, gpointer data) { state_of(data).owner_changed(""); }, new StatePtr(state_),
      delete_data<StatePtr>);
}

FdoNotifier::~FdoNotifier() {
  // The ids were only set when there was a session, so they must not be used without one.
  if (!state_->session) return;
  g_bus_unwatch_name(watch_);
  g_dbus_connection_signal_unsubscribe(state_->session.get(), subscription_);
}

void FdoNotifier::on_signal(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                            GVariant* params, gpointer data) {
  auto& self = state_of(data);
  std::string_view name = signal;
  // Moved out under the lock and called after it: a callback that shows another toast would
  // otherwise deadlock on the same mutex.
  std::function<void()> activated;
  {
    std::lock_guard lock(self.mutex);
    // Signals carry the sender's unique name, which is the form `owner` holds. Until the watch has
    // reported an owner, every signal is ignored.
    if (sender == nullptr || self.owner.empty() || self.owner != sender) return;
    guint32 id = 0;
    if (name == "ActionInvoked" && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      const char* key = nullptr;
      g_variant_get(params, "(u&s)", &id, &key);
      auto it = self.shown.find(id);
      // "default" is the action key send_notify registers. The server test keeps an id from a
      // former server from matching a signal of the new one.
      if (std::string_view(key) != "default" || it == self.shown.end() || it->second.server != sender) return;
      activated = std::move(it->second.on_activated);
      // Erasing the entry means a toast runs its callback at most once.
      self.shown.erase(it);
    } else if (name == "NotificationClosed" && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(params, "(uu)", &id, &reason);
      self.shown.erase(id);
    }
  }
  if (activated) activated();
}

namespace {

// All that a toast needs between show and the reply to Notify. It is shared because the capability
// reply and the Notify reply use it one after the other.
struct PendingToast {
  StatePtr state;
  std::string app_id;
  ToastTexts texts;
  std::function<void()> on_activated;
  std::function<void(const Error&)> on_failed;
};

// Builds the Notify arguments and sends them. `markup` says whether the server parses the body; if
// so the text is escaped first. The title is passed on unescaped either way.
void send_notify(std::shared_ptr<PendingToast> toast, bool markup) {
  std::string body = markup ? escape_body_markup(toast->texts.body) : toast->texts.body;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions are a flat list of key and label in turn: "default" is the key that comes back in
  // ActionInvoked, "Open" its label.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(toast->app_id.c_str()));
  // The 0 asks for a new notification instead of replacing one, and -1 leaves the expiry to the
  // server. g_variant_new consumes both builders, so they are not cleared here.
  GVariant* args = g_variant_new("(susssasa{sv}i)", toast->state->app_name.c_str(), 0u, toast->app_id.c_str(),
                                 toast->texts.title.c_str(), body.c_str(), &actions, &hints, -1);
  GDBusConnection* session = toast->state->session.get();
  call(session, "Notify", args, [toast](Result<std::pair<GVariant*, std::string>> reply) {
    if (!reply) return toast->on_failed(reply.error());
    auto [result, server] = *reply;
    guint32 id = 0;
    bool typed = result != nullptr && g_variant_is_of_type(result, G_VARIANT_TYPE("(u)"));
    if (typed) g_variant_get(result, "(u)", &id);
    // The id has been copied out, so the reference taken by call can go before the type error is
    // reported.
    if (result != nullptr) g_variant_unref(result);
    if (!typed) return toast->on_failed(Error{"the notification service gave no notification id"});
    // The callback can be moved out because each Notify call is answered once. The serial of 0 is
    // a placeholder that remember overwrites.
    toast->state->remember(id, FdoNotifier::Shown{server, std::move(toast->on_activated), 0});
  });
}

}  // namespace

void FdoNotifier::show(const std::string& app_id, const std::string& document, std::function<void()> on_activated,
                       std::function<void(const Error&)> on_failed) {
  // This failure and a bad document are reported before show returns; later ones come from the
  // reply callbacks.
  if (!state_->session) return on_failed(Error{"no session bus"});
  auto texts = toast_texts(document);
  if (!texts) return on_failed(texts.error());
  auto toast = std::make_shared<PendingToast>(
      PendingToast{state_, app_id, std::move(*texts), std::move(on_activated), std::move(on_failed)});
  // Stays empty when the capabilities are unknown or belong to an earlier owner, and the service
  // is then asked first. The lock is released before anything is sent.
  std::optional<bool> markup;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->caps_from.empty() && state_->caps_from == state_->owner) markup = state_->markup;
  }
  if (markup) return send_notify(std::move(toast), *markup);
  // Asked once per owner of the name: a server that replaced it may differ.
  call(state_->session.get(), "GetCapabilities", nullptr, [toast](Result<std::pair<GVariant*, std::string>> reply) {
    if (!reply) return toast->on_failed(reply.error());
    auto [body, server] = *reply;
    bool reads_markup = lists_body_markup(body);
    if (body != nullptr) g_variant_unref(body);
    {
      auto& state = *toast->state;
      std::lock_guard lock(state.mutex);
      // Cached only if the server that answered still owns the name, or if the watch has not
      // reported an owner yet. In the second case owner_changed keeps the answer when it learns of
      // that same server and clears it for another.
      if (state.owner.empty() || state.owner == server) {
        state.caps_from = server;
        state.markup = reads_markup;
      }
    }
    // This toast uses the answer it just got, even when it was not cached.
    send_notify(toast, reads_markup);
  });
}

}  // namespace norla::shell::gtk
