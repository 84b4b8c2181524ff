/*
 * Carries work from other threads to the main loop and lets the caller block until it is done.
 * post_to_main queues a one-shot source; the two waiting functions wrap their work so that it sets
 * a shared flag under g_wait_mutex and then signals g_wait_cv. end_main_loop raises g_ended under
 * the same mutex, so a waiter wakes either for its answer or for the end of the loop.
 */
#include "shell/gtk/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <glib.h>

#include "shell/gtk/glib_ownership.h"

namespace norla::shell::gtk {
namespace {

std::atomic<std::thread::id> g_main_id{};
std::atomic<bool> g_ended{false};

// One lock and condition for every waiting caller: waits are rare and short,
// and the end of the loop must wake them all.
std::mutex g_wait_mutex;
std::condition_variable g_wait_cv;

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  // Removing the source also runs its destroy notify, delete_data<Task>, which frees the task.
  return G_SOURCE_REMOVE;
}

}  // namespace

void mark_main_thread() { g_main_id.store(std::this_thread::get_id()); }

bool is_main_thread() { return g_main_id.load() == std::this_thread::get_id(); }

Status post_to_main(std::function<void()> task) {
  if (g_ended.load()) return fail("the event loop has ended");
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_data<Task>);
  return {};
}

void end_main_loop() {
  {
    // Without the lock, the store and the notify could both fall between a waiter's check of
    // g_ended and its sleep, and that waiter would never wake.
    std::lock_guard lock(g_wait_mutex);
    g_ended.store(true);
  }
  g_wait_cv.notify_all();
}

namespace detail {

bool post_and_wait(std::function<void()> task) {
  // Shared rather than on the stack: when the loop ends first, this function returns while the
  // queued task may still hold the flag.
  auto done = std::make_shared<bool>(false);
  auto posted = post_to_main([task = std::move(task), done] {
    task();
    {
      std::lock_guard lock(g_wait_mutex);
      *done = true;
    }
    g_wait_cv.notify_all();
  });
  if (!posted) return false;
  std::unique_lock lock(g_wait_mutex);
  g_wait_cv.wait(lock, [&] { return *done || g_ended.load(); });
  return *done;
}

bool post_and_wait_async(std::function<void(std::function<void()> done)> start) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto finish = [done] {
    {
      std::lock_guard lock(g_wait_mutex);
      done->store(true);
    }
    g_wait_cv.notify_all();
  };
  if (!post_to_main([start = std::move(start), finish] { start(finish); })) return false;
  std::unique_lock lock(g_wait_mutex);
  g_wait_cv.wait(lock, [&] { return done->load() || g_ended.load(); });
  return done->load();
}

}  // namespace detail
}  // namespace norla::shell::gtk
