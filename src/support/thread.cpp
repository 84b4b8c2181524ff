/*
 * Runs a function on a new thread, either detached or joined with a chosen stack size. The
 * thread's body sets a thread-local flag before the caller's work starts and then catches
 * FatalError, so the unwinding ends in a handler at the top of that thread. A joined run reports a
 * creation error as text, while a detached one ends the process.
 */
#include "support/thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace norla {
namespace {

thread_local bool t_fatal_unwinds = false;

void* run_boxed(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

namespace detail {

bool fatal_unwinds_this_thread() { return t_fatal_unwinds; }
void mark_fatal_unwinds() { t_fatal_unwinds = true; }

std::optional<std::string> run_joined(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::string(std::strerror(rc));
  struct AttrGuard {
    pthread_attr_t* a;
    ~AttrGuard() { pthread_attr_destroy(a); }
  } guard{&attr};
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) return std::string(std::strerror(rc));
  auto boxed = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t id;
  // When creation fails, boxed still owns the body and frees it, and guard destroys the
  // attributes.
  if (int rc = pthread_create(&id, &attr, run_boxed, boxed.get()); rc != 0) return std::string(std::strerror(rc));
  boxed.release();  // the thread owns it now
  pthread_join(id, nullptr);
  return std::nullopt;
}

}  // namespace detail

void spawn_thread(std::function<void()> body) {
  try {
    std::thread([body = std::move(body)] {
      detail::mark_fatal_unwinds();
      try {
        body();
      } catch (const FatalError& e) {
        report_line(e.message());
      }
    }).detach();
  } catch (const std::system_error&) {
    exit_fatal("failed to spawn thread");
  }
}

}  // namespace norla
