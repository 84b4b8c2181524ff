/*
 * Pins how separate starts of one program find each other: the message frame they exchange, the
 * claim on a folder and id, and the choice of that folder. claim() reports First, Forwarded or
 * NoAnswer. A First result carries an instance that has to listen() before a later claim can hand
 * over its message, and release() lets the next claim be the first again. Claims run within one
 * process here, each test against a temporary folder of its own.
 */
#include "shell/gtk/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>

#include "support/preconditions.h"

namespace norla::shell::gtk {
namespace {

TEST(InstanceMessage, RoundTripsArgumentsWorkingDirectoryAndActivationToken) {
  for (std::string token : {"", "launcher-1234_TIME5678"}) {
    SCOPED_TRACE(token);
    // An empty argument, one with a NUL inside and one outside ASCII must all survive, so the
    // frame cannot rely on terminators. The length 3 is given because a plain literal would be cut
    // at the NUL.
    InstanceMessage m{{"--flag", "", std::string("a\0b", 3), "ünï"}, "/home/u/dir", token};
    auto back = decode_instance_message(encode_instance_message(m));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->args, m.args);
    EXPECT_EQ(back->cwd, m.cwd);
    EXPECT_EQ(back->activation_token, token);
  }
  // A frame with a token names it by its own magic, so a frame without one
  // never gives up its working directory as a token.
  EXPECT_EQ(encode_instance_message({{}, "/", ""}).substr(0, 4), "NRLA");
  EXPECT_EQ(encode_instance_message({{}, "/", "t"}).substr(0, 4), "NRL2");
}

TEST(InstanceMessage, MalformedFramesAreRefused) {
  std::string good = encode_instance_message({{"x"}, "/", ""});
  std::string huge_count = good;
  // Makes the frame announce far more arguments than the one it holds.
  huge_count[8] = '\xff', huge_count[9] = '\xff';
  // A frame has to be used up exactly: one byte too few and one byte too many are both refused.
  for (const std::string& bad : {std::string(), std::string("NRLB") + good.substr(4), good.substr(0, good.size() - 1),
                                 good + "!", huge_count}) {
    EXPECT_FALSE(decode_instance_message(bad));
  }
}

// Owns a folder for the length of a scope. The process id and a counter keep names apart between
// processes and within one. A copy would delete the same folder, so there should be one object per
// folder.
struct TempDir {
  static inline int count = 0;
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("norla-si-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
  TempDir() {
    // Clears what an earlier process with the same id may have left. The chmod after it sets the
    // mode exactly, whatever the umask is.
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), 0700);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(SingleInstance, ASecondStartHandsOverAndTheFirstHearsIt) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path, "app.test", {});
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->outcome, SingleInstance::Outcome::First);
  std::mutex m;
  std::condition_variable cv;
  std::optional<InstanceMessage> heard;
  // The callback may run on another thread, so heard is written under the mutex and read back
  // under it below.
  ASSERT_TRUE(first->instance->listen([&](InstanceMessage msg) {
    std::lock_guard lock(m);
    heard = std::move(msg);
    cv.notify_all();
  }));

  auto second = SingleInstance::claim(dir.path, "app.test", {{"--x"}, "/tmp", "token-1"});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->outcome, SingleInstance::Outcome::Forwarded);
  EXPECT_EQ(second->instance, nullptr);
  {
    std::unique_lock lock(m);
    // The predicate covers a message that arrived before the wait began, and the time limit turns
    // a lost message into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return heard.has_value(); }));
    EXPECT_EQ(heard->args, std::vector<std::string>{"--x"});
    EXPECT_EQ(heard->cwd, "/tmp");
    EXPECT_EQ(heard->activation_token, "token-1");
  }

  // Released (as before a restart), the next start is the first again.
  first->instance->release();
  // The first instance object still exists here, so release() alone must be enough to give up the
  // claim.
  auto third = SingleInstance::claim(dir.path, "app.test", {});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->outcome, SingleInstance::Outcome::First);
}

TEST(SingleInstance, AnInstanceThatDoesNotAnswerDoesNotHoldUpTheNextStart) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path, "app.test", {});  // holds the lock, never listens
  ASSERT_TRUE(first);
  auto started = std::chrono::steady_clock::now();
  auto second = SingleInstance::claim(dir.path, "app.test", {});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->outcome, SingleInstance::Outcome::NoAnswer);
  // Leaves room above the two-second wait for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  // The caller's line already says that it did not answer; this is why.
  EXPECT_EQ(second->detail, "no answer within 2 seconds");
}

TEST(SingleInstance, WhateverOfOursIsAtTheSocketPathGivesWayToANewSocket) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  };
  // The folder is not empty, so removing just the entry would fail, and a check that follows links
  // would take the dangling one for nothing at all.
  const std::vector<Case> cases = {
      {"file", [](const auto& p) { std::ofstream(p) << "x"; }},
      {"folder", [](const auto& p) { std::filesystem::create_directories(p / "inner"); }},
      {"dangling link", [](const auto& p) { std::filesystem::create_symlink("/nonexistent/norla", p); }},
      {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir.path / "app.test.sock");
    auto first = SingleInstance::claim(dir.path, "app.test", {});
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_EQ(first->outcome, SingleInstance::Outcome::First);
    ASSERT_TRUE(first->instance->listen([](InstanceMessage) {}));
    // A second claim that gets through shows that the new socket works, not just that the old
    // entry is gone.
    auto second = SingleInstance::claim(dir.path, "app.test", {});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->outcome, SingleInstance::Outcome::Forwarded);
  }
}

TEST(SingleInstance, AnotherUsersFileAtTheSocketPathStillRefuses) {
  // Giving a file to another user takes root. The id below only has to differ from the caller's.
  NORLA_REQUIRE(::geteuid() == 0, "needs root to make a file of another user");
  TempDir dir;
  auto sock = dir.path / "app.test.sock";
  std::ofstream(sock) << "x";
  ASSERT_EQ(::chown(sock.c_str(), 65534, 65534), 0);
  auto first = SingleInstance::claim(dir.path, "app.test", {});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, sock.string() + " belongs to another user");
  // A refusal must leave the other user's file where it was.
  EXPECT_TRUE(std::filesystem::exists(sock));
}

TEST(SingleInstance, WithoutARuntimeFolderTheFolderIsInTheUsersCacheNotInTmp) {
  TempDir cache;
  std::string id = "app.norla.si-test-" + std::to_string(::getpid());
  // Another user could have made this first; here it is a link elsewhere.
  std::filesystem::path tmp_name = "/tmp/" + id + "-" + std::to_string(::getuid());
  // Removes the link itself, not its target, and has to come first because create_symlink throws
  // if the name exists.
  std::filesystem::remove_all(tmp_name);
  std::filesystem::create_symlink(cache.path, tmp_name);
  TempDir open_runtime;
  ::chmod(open_runtime.path.c_str(), 0777);
  // Unset, empty and writable by others must all lead to the cache folder. The cast gives the list
  // a single element type, which a bare nullptr would prevent. From the second round on the folder
  // already exists and must be accepted again.
  for (const char* runtime : {static_cast<const char*>(nullptr), "", open_runtime.path.c_str()}) {
    SCOPED_TRACE(runtime == nullptr ? "unset" : runtime);
    auto chosen = instance_dir_in(runtime, cache.path / id, id);
    ASSERT_TRUE(chosen) << chosen.error().message;
    EXPECT_EQ(*chosen, cache.path / id / "instance");
    struct stat st {};
    // lstat does not follow a link, so a link to a folder would fail the next check.
    ASSERT_EQ(::lstat(chosen->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masks the bits of group and others: 0700 leaves 0, while 0750 would leave 050.
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
  std::filesystem::remove(tmp_name);
}

TEST(SingleInstance, ARuntimeFolderOthersMayWriteIsNotUsed) {
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old is only compared
  // with null.
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  auto chosen = instance_dir("app.norla.test");
  // Restored before the first ASSERT, which would otherwise return early and leave the changed
  // variable to later tests.
  if (old != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_TRUE(chosen) << chosen.error().message;
  EXPECT_NE(*chosen, dir.path);
  struct stat st {};
  ASSERT_EQ(::lstat(chosen->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  std::error_code ignored;
  // The error code overload does not throw, and a folder that still has entries stays.
  std::filesystem::remove(*chosen, ignored);
  if (chosen->filename() == "instance") std::filesystem::remove(chosen->parent_path(), ignored);  // when empty
}

}  // namespace
}  // namespace norla::shell::gtk
