/*
 * Feeds made-up Requested and Finished events to on_download and checks the pending and finished
 * tables, the scripts sent to the window and the toasts. A request stores a pending record with
 * the path chosen for it. A finish takes a record off, makes an entry under a new id and then
 * either hands the result to the page or shows a toast. The fake window keeps the answer callbacks
 * of its evals, so a test decides when and in what order the page replies. Both tables are global,
 * so entries left by one step are seen by the next unless they are cleared.
 */
#include "download/downloads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "download/download_tables.h"
#include "download/handoff.h"
#include "download_fixture.h"

namespace norla::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

class Downloads : public DownloadsTest {
 protected:
  // on_download writes its chosen path back into event.destination, and that is what this returns.
  // The proposed folder is dropped: "/proposed/a.bin" becomes downloads / "a.bin", or "a (1).bin"
  // when a pending download already holds that name.
  std::filesystem::path request(const std::string& url, const std::string& name) {
    shell::DownloadEvent event;
    event.kind = shell::DownloadEvent::Kind::Requested;
    event.url = url;
    event.destination = "/proposed/" + name;
    EXPECT_EQ(on_download(app, *window, event), shell::Decision::Allow);
    return event.destination;
  }
  // A nullopt path stands for an event that names no file. The path then has to come from a
  // pending record, so such a call needs an earlier request.
  void finish(const std::string& url, std::optional<std::filesystem::path> path, bool ok = true) {
    shell::DownloadEvent event;
    event.kind = shell::DownloadEvent::Kind::Finished;
    event.url = url;
    event.path = std::move(path);
    event.success = ok;
    EXPECT_EQ(on_download(app, *window, event), shell::Decision::Allow);
  }
  // The paths come in table order, oldest first, so front() is the record that would be pushed out
  // or taken as a fallback next.
  std::vector<std::filesystem::path> pending_paths() {
    std::vector<std::filesystem::path> paths;
    for (const auto& d : *lock_pending_downloads()) paths.push_back(d.path);
    return paths;
  }
  // The single finished entry.
  std::pair<std::string, FinishedDownload> only_finished() {
    // The guard lives until the pair has been copied into the return value, and is released before
    // the caller goes on to lock the table again.
    auto finished = lock_finished_downloads();
    EXPECT_EQ(finished->size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty table must be caught here before begin() is
    // dereferenced.
    if (finished->empty()) return {};
    return *finished->begin();
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> documents;
    for (const auto& shown : fake->notifier_plugin.shown) documents.push_back(shown.document);
    return documents;
  }
  std::vector<std::string> evals() {
    std::vector<std::string> scripts;
    for (const auto& call : window->calls()) {
      // Keeps calls that start with "eval:" and cuts those five characters off, leaving the bare
      // script. Other window calls are skipped.
      if (call.rfind("eval:", 0) == 0) scripts.push_back(call.substr(5));
    }
    return scripts;
  }
  void hide_window() {
    // The flag is changed under the window's own mutex. With the window hidden, a finish skips the
    // page and shows its toast at once.
    std::lock_guard lock(window->mutex);
    window->visible = false;
  }
};

// The texts go in as they are, so callers pass them already escaped, such as "l&apos;été.pdf" for
// l'été.pdf.
std::string toast(const std::string& title, const std::string& body) {
  return "<toast><visual><binding template=\"ToastGeneric\"><text id=\"1\">" + title + "</text><text id=\"2\">" + body +
         "</text></binding></visual></toast>";
}

TEST_F(Downloads, The52ndRequestPushesTheOldestOut) {
  // After f0 to f50 the table holds 51 records. Adding f51 drops f0, which leaves f1 to f51, again
  // 51.
  for (int i = 0; i < 52; ++i) request("https://norla.app/f" + std::to_string(i), "f" + std::to_string(i) + ".bin");
  auto paths = pending_paths();
  ASSERT_EQ(paths.size(), 51u);
  EXPECT_EQ(paths.front(), downloads / "f1.bin");

  // The pushed-out download takes the oldest record left, whose path counts
  // only when the event has none.
  hide_window();
  // No record carries f0's URL any more, so the oldest one left, f1, is used up instead. The event
  // has no path, so the entry gets f1's, and f2 moves to the front.
  finish("https://norla.app/f0", std::nullopt);
  EXPECT_EQ(only_finished().second.path, downloads / "f1.bin");
  EXPECT_EQ(pending_paths().front(), downloads / "f2.bin");
}

TEST_F(Downloads, FinishEventsOutOfOrderTakeTheOldestRecordOfTheirUrl) {
  hide_window();
  const auto a = request("https://norla.app/same", "a.bin");
  const auto b = request("https://norla.app/other", "b.bin");
  const auto a1 = request("https://norla.app/same", "a.bin");
  EXPECT_EQ(a1, downloads / "a (1).bin");  // the first has not created its file yet

  // Records are matched by URL and age, not by path. This takes away the record of a, the older of
  // the two with this URL, while the entry still gets a1 from the event.
  finish("https://norla.app/same", a1);  // the later one ends first
  EXPECT_EQ(only_finished().second.path, a1);
  EXPECT_THAT(pending_paths(), ElementsAre(b, a1));

  // Emptied so that only_finished() again finds exactly one entry after the second finish.
  lock_finished_downloads()->clear();
  // The only record left for this URL is a1's, and with no path in the event the entry is built
  // from it.
  finish("https://norla.app/same", std::nullopt);
  EXPECT_EQ(only_finished().second.path, a1);
  EXPECT_THAT(pending_paths(), ElementsAre(b));
}

TEST_F(Downloads, AFinishWithNoPathAndNoRecordLeavesNoTrace) {
  // There is neither a path in the event nor a record to borrow one from, so no entry, script or
  // toast is made. The event itself is still answered with Allow, which finish() checks.
  finish("https://norla.app/unknown", std::nullopt);
  EXPECT_THAT(*lock_finished_downloads(), IsEmpty());
  EXPECT_THAT(window->calls(), IsEmpty());
  EXPECT_THAT(toasts(), IsEmpty());
}

TEST_F(Downloads, The202ndFinishedDownloadEmptiesTheTableFirst) {
  hide_window();
  // The URL is the same each time and nothing was requested. The path in the event is enough to
  // make an entry, and each finish gets its own id, so 201 entries build up.
  for (int i = 0; i < 201; ++i) finish("https://norla.app/f", downloads / ("f" + std::to_string(i)));
  std::string earlier_id;
  {
    auto finished = lock_finished_downloads();
    ASSERT_EQ(finished->size(), 201u);
    // Any id from before the overflow will do, since the whole table is about to go.
    earlier_id = finished->begin()->first;
  }
  // The 202nd finish meets 201 entries and clears them all before adding its own, so one entry is
  // left rather than 201 or 202.
  finish("https://norla.app/f", downloads / "last.bin");
  const auto [id, entry] = only_finished();
  EXPECT_EQ(entry.path, downloads / "last.bin");
  EXPECT_THAT(id, MatchesRegex("[0-9a-f]{16}"));

  // The hidden window made every finish above show a toast. They are cleared so that only one from
  // notify_download could appear below.
  fake->notifier_plugin.shown.clear();
  // An id that went with the old table is treated like an unknown one: nothing is shown.
  notify_download(app, earlier_id);
  EXPECT_THAT(toasts(), IsEmpty());
}

TEST_F(Downloads, InFrontTheDownloadIsHandedToThePageAndItsAnswerDecidesTheToast) {
  struct Case {
    const char* what;
    Result<std::string> answer;
    bool toast;
  };
  // Only the exact text true keeps the toast away. An empty answer, a quoted "true" and a failed
  // eval all count as the page not having taken the download.
  for (const auto& c : std::vector<Case>{
           {"the site took it", std::string("true"), false},
           {"the site left it", std::string("false"), true},
           {"no value", std::string(""), true},
           {"not a flag", std::string("\"true\""), true},
           {"the page could not run it", fail("the page went away"), true},
       }) {
    SCOPED_TRACE(c.what);
    // Each pass needs empty tables, because only_finished() expects a single entry.
    reset_download_tables();
    window->clear_calls();
    request("https://norla.app/f", "l'été.pdf");
    // With no path in the event, the name l'été.pdf in the script and the toast comes from the
    // pending record made by the request above.
    finish("https://norla.app/f", std::nullopt, false);
    const auto [id, entry] = only_finished();
    EXPECT_FALSE(entry.ok);
    EXPECT_THAT(evals(), ElementsAre(handoff_script(id, "l'été.pdf", false)));
    EXPECT_THAT(toasts(), IsEmpty());  // not before the page has answered
    ASSERT_EQ(window->eval_answers.size(), 1u);
    // The callback is moved out and the list emptied before it is called, so the next pass again
    // finds exactly one answer waiting.
    auto answer = std::move(window->eval_answers.front());
    window->eval_answers.clear();
    answer(c.answer);
    // The same name is written differently by target: the script carries the apostrophe as it is,
    // the toast's XML needs &apos;.
    EXPECT_EQ(toasts(), c.toast ? std::vector<std::string>{toast("Download failed", "l&apos;été.pdf")}
                                : std::vector<std::string>{});
    fake->notifier_plugin.shown.clear();
  }
}

TEST_F(Downloads, DownloadsEndingTogetherInFrontEachGetOneToast) {
  const std::vector<std::string> names{"a.bin", "b.bin", "c.bin", "d.bin"};
  // The window is in front, so each finish sends its own script and leaves its own answer
  // callback. No toast is due until those are called.
  for (const auto& name : names) finish("https://norla.app/" + name, downloads / name);
  ASSERT_EQ(window->eval_answers.size(), names.size());
  // The page answers in its own time, the last first.
  auto answers = std::move(window->eval_answers);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  window->eval_answers.clear();
  // Each callback must remember its own download. Answering d, c, b, a has to give the toasts in
  // that same order, with no name repeated or lost.
  for (auto it = answers.rbegin(); it != answers.rend(); ++it) (*it)(std::string("false"));
  std::vector<std::string> expected;
  for (auto it = names.rbegin(); it != names.rend(); ++it) expected.push_back(toast("Download complete", *it));
  EXPECT_EQ(toasts(), expected);
}

TEST_F(Downloads, OutOfFrontOrWhenTheHandOffFailsTheToastIsShownAtOnce) {
  struct Case {
    const char* what;
    bool has_window, visible, focused;
    std::optional<std::string> query_error, eval_error;
    bool expect_eval;
  };
  for (const auto& c : std::vector<Case>{
           {"hidden", true, false, true, {}, {}, false},
           {"not focused", true, true, false, {}, {}, false},
           {"query fails", true, true, true, "gone", {}, false},
           {"eval fails", true, true, true, {}, "refused", true},
           {"no window", false, true, true, {}, {}, false},
       }) {
    SCOPED_TRACE(c.what);
    fake = std::make_shared<FakeApp>();
    app = fake;
    fake->downloads_dir = downloads;
    // In the "no window" case the event still arrives with a window object, but one the
    // application does not know, so a lookup by label finds nothing.
    auto w = c.has_window ? fake->add_window("main") : std::make_shared<FakeWindow>("main");
    w->visible = c.visible;
    w->focused = c.focused;
    // When visibility or focus cannot be read, the window counts as not in front, so no script is
    // tried.
    w->query_error = c.query_error;
    // A refused eval is still logged as a call. That is why this case expects both the script and
    // an immediate toast.
    if (c.eval_error) w->failing["eval"] = *c.eval_error;

    shell::DownloadEvent event;
    event.kind = shell::DownloadEvent::Kind::Finished;
    event.url = "https://norla.app/f";
    event.path = downloads / "done.zip";
    event.success = true;
    on_download(app, *w, event);

    bool evaluated = false;
    for (const auto& call : w->calls()) evaluated |= call.rfind("eval:", 0) == 0;
    EXPECT_EQ(evaluated, c.expect_eval);
    ASSERT_EQ(fake->notifier_plugin.shown.size(), 1u);
    EXPECT_EQ(fake->notifier_plugin.shown[0].app_id, "app.norla.desktop");
    EXPECT_EQ(fake->notifier_plugin.shown[0].document, toast("Download complete", "done.zip"));
    fake->notifier_plugin.shown.clear();
    w->eval_answers.clear();
  }
}

TEST(HandoffScript, CarriesTheNameAsAJsonObjectLiteral) {
  EXPECT_EQ(handoff_script("00ff00ff00ff00ff", "l'été \"q\"\\.pdf", true),
            "(window.__norlaDownloadDone || (() => false))("
            "{\"id\":\"00ff00ff00ff00ff\",\"name\":\"l'été \\\"q\\\"\\\\.pdf\",\"ok\":true}) === true");
}

TEST_F(Downloads, NotifyDownloadShowsTheToastOfAKnownId) {
  {
    // The block ends the lock before notify_download looks into the same table.
    auto finished = lock_finished_downloads();
    (*finished)["00000000000000aa"] = {downloads / "a&b.pdf", true};
    (*finished)["00000000000000bb"] = {downloads / "c.pdf", false};
  }
  ::testing::internal::CaptureStderr();
  notify_download(app, "00000000000000aa");
  notify_download(app, "00000000000000bb");
  notify_download(app, "00000000000000cc");
  // Ids are compared exactly, so the upper-case form of a known id finds nothing. Like the unknown
  // id before it, it writes no error line.
  notify_download(app, "00000000000000AA");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(toasts(), ElementsAre(toast("Download complete", "a&amp;b.pdf"), toast("Download failed", "c.pdf")));
  EXPECT_EQ(lock_finished_downloads()->size(), 2u);  // entries stay for a later reveal

  // A click on the successful one reveals the file; on the failed one it
  // brings the window forward.
  fake->run_posted_at_once = true;
  // Posted work runs inside this call because run_posted_at_once is set, so its effect can be
  // checked on the next line.
  fake->notifier_plugin.shown[0].on_activated();
  EXPECT_THAT(fake->opener_plugin.revealed, ElementsAre(downloads / "a&b.pdf"));
  EXPECT_THAT(window->calls(), IsEmpty());
  fake->notifier_plugin.shown[1].on_activated();
  EXPECT_THAT(window->calls(), ElementsAre("show", "unminimize", "set_focus"));
  EXPECT_EQ(fake->opener_plugin.revealed.size(), 1u);
}

TEST_F(Downloads, PoisonedTablesAreSkippedAndTheDownloadGoesOn) {
  poison(PENDING_DOWNLOADS);
  poison(FINISHED_DOWNLOADS);
  EXPECT_TRUE(lock_pending_downloads().poisoned());

  // The file name is still chosen and returned while the table is poisoned. Only the record is
  // left out.
  EXPECT_EQ(request("https://norla.app/f", "f.bin"), downloads / "f.bin");
  finish("https://norla.app/f", downloads / "f.bin");
  // No entry could be made, but the page is still told.
  EXPECT_EQ(evals().size(), 1u);

  hide_window();
  // Hidden, the finish would normally give a toast. A toast is shown from an entry, and none can
  // be stored here, so neither this call nor notify_download shows one.
  finish("https://norla.app/f", downloads / "f.bin");
  notify_download(app, "0000000000000000");
  EXPECT_THAT(toasts(), IsEmpty());

  // The poison is lifted before the tables are read. Finding them empty shows that nothing was
  // written while they were poisoned.
  PENDING_DOWNLOADS.clear_poison();
  FINISHED_DOWNLOADS.clear_poison();
  EXPECT_THAT(*lock_pending_downloads(), IsEmpty());
  EXPECT_THAT(*lock_finished_downloads(), IsEmpty());
}

}  // namespace
}  // namespace norla::testing
