// One running instance per user: a lock file held for the life of the
// process and a Unix-domain socket on which later starts hand over their
// arguments and working directory.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/error.h"

namespace norla::shell::gtk {

struct InstanceMessage {
  std::vector<std::string> args;
  std::string cwd;
  // The second start's XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID, so the
  // running window may take the focus; empty when it had none.
  std::string activation_token;
};

// The framed message: "NRLA", a count, then length-prefixed texts (the
// arguments, then the working directory); "NRL2" adds the activation token
// as a last text. Bounded on decode.
std::string encode_instance_message(const InstanceMessage& message);
Result<InstanceMessage> decode_instance_message(std::string_view bytes);

// The private folder for the lock and the socket: $XDG_RUNTIME_DIR when it is
// ours and not writable by others, else "instance" in the cache folder, else
// /tmp/<identifier>-<uid>; each made 0700 and checked.
Result<std::filesystem::path> instance_dir(const std::string& identifier);
Result<std::filesystem::path> instance_dir_in(const char* runtime, const std::filesystem::path& cache,
                                              const std::string& identifier);

class SingleInstance {
 public:
  enum class Outcome { First, Forwarded, NoAnswer };

  struct Claim {
    Outcome outcome = Outcome::First;
    std::unique_ptr<SingleInstance> instance;  // when First
    std::string detail;                        // why a running instance did not answer
  };

  // Claims the instance in `dir`; when another holds it, hands `message` over
  // (bounded: about two seconds in all) instead.
  static Result<Claim> claim(const std::filesystem::path& dir, const std::string& identifier,
                             const InstanceMessage& message);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Accepts later starts on a thread of its own; `on_message` runs there.
  Status listen(std::function<void(InstanceMessage)> on_message);
  // Stops listening, removes the socket and releases the lock.
  void release();

 private:
  SingleInstance() = default;
  void serve();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
  std::function<void(InstanceMessage)> on_message_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace norla::shell::gtk
