"""Downloads in the running application: the file lands in the Downloads
folder under a unique name, the page hears of it while the window is in
front, a notification says so otherwise, and its click shows the file."""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "push"))
import live  # noqa: E402
from live import harness  # noqa: E402


class Downloads(live.LiveTest):
    def setUp(self):
        super().setUp()
        # The user's own Downloads folder, named in user-dirs.dirs; it does not exist yet.
        self.downloads = os.path.join(self.profile.home, "Fetched files")
        with open(os.path.join(self.profile.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched files"\n')

    def reports(self):
        return [r for r in self.standin.driver_status()["reports"] if r["event"] == "norla:download"]

    def download(self, name, reports_before):
        self.standin.order({"goto": "/files/" + name})
        self.assertTrue(harness.wait_for(lambda: len(self.reports()) > reports_before, 15),
                        "the page never heard of the download")
        return self.reports()[reports_before]

    def test_in_front_the_page_hears_of_each_download_under_its_unique_name(self):
        app, window = self.start_app()
        self.bring_forward(window)
        self.standin.order({"cancel": True})  # the site shows its own notice
        first = self.download("report.pdf", 0)
        second = self.download("report.pdf", 1)
        for report, name in ((first, "report.pdf"), (second, "report (1).pdf")):
            detail = report["detail"]
            self.assertEqual(sorted(detail), ["id", "name", "ok"])
            self.assertEqual((detail["name"], detail["ok"]), (name, True))
            self.assertRegex(detail["id"], r"^[0-9a-f]{16}$")
            with open(os.path.join(self.downloads, name)) as f:
                self.assertEqual(f.read(), "stand-in file report.pdf\n")
        self.assertNotEqual(first["detail"]["id"], second["detail"]["id"])
        self.assertEqual(self.notify_calls(), [], "the site showed its own notice; no notification was due")

        # A page that leaves the event alone gets the application's notification.
        self.standin.order({"cancel": False})
        third = self.download("report.pdf", 2)
        self.assertEqual(third["detail"]["name"], "report (2).pdf")
        toast = self.wait_notify("Download complete")
        self.assertEqual(toast["body"], "report (2).pdf")
        self.assertEqual(len(self.notify_calls()), 1)

    def test_downloads_ending_together_in_front_each_get_one_notification(self):
        app, window = self.start_app()
        self.bring_forward(window)
        names = ["together-%d.bin" % i for i in range(4)]
        # Four frames load at once, and each of their answers is a download.
        self.standin.order({"html": "".join('<iframe hidden src="/files/%s"></iframe>' % name for name in names)})
        self.assertTrue(harness.wait_for(lambda: len(self.reports()) >= 4, 15),
                        "the page heard of %d downloads; stderr: %s" % (len(self.reports()), app.err))
        self.assertTrue(harness.wait_for(lambda: len(self.notify_calls()) >= 4, 10),
                        "notifications: %s" % self.notify_calls())
        time.sleep(1)  # a late duplicate would come now
        bodies = sorted(call["body"] for call in self.notify_calls())
        self.assertEqual(bodies, names)
        self.assertEqual(sorted(r["detail"]["name"] for r in self.reports()), names)

    def test_a_name_too_long_for_the_partial_file_is_shortened_and_saved(self):
        app, window = self.start_app()
        self.bring_forward(window)
        self.standin.order({"cancel": True})
        fits = "f" * 240 + ".pdf"     # 244 bytes: stays as it is
        long = "l" * 246 + ".pdf"     # 250 bytes: with ".wkdownload" too long while it runs
        first = self.download(fits, 0)["detail"]
        second = self.download(long, 1)["detail"]
        self.assertEqual((first["name"], first["ok"]), (fits, True))
        self.assertEqual((second["name"], second["ok"]), ("l" * 240 + ".pdf", True))
        for name in (first["name"], second["name"]):
            self.assertTrue(os.path.isfile(os.path.join(self.downloads, name)), os.listdir(self.downloads))

    def test_with_the_window_closed_a_notification_tells_of_it_and_its_click_shows_the_file(self):
        app, window = self.start_app()
        self.close_window(window)
        self.standin.order({"goto": "/files/notes.txt"})
        toast = self.wait_notify("Download complete", 15)
        self.assertEqual(toast["body"], "notes.txt")
        with open(os.path.join(self.downloads, "notes.txt")) as f:
            self.assertEqual(f.read(), "stand-in file notes.txt\n")
        # The page was not told: the window was not in front.
        self.assertTrue(self.standin.wait_page("/onboarding/signup", 5, time.time()))
        self.assertEqual(self.reports(), [])
        self.assertFalse(self.display.geometry(window)[4], "the download brought the window back")

        self.click_notification(toast["id"])
        shown = self.files.wait(lambda item: item.get("method") == "ShowItems", 10)
        self.assertIsNotNone(shown, "the file was not shown in its folder; stderr: %s" % app.err)
        uris = shown[2]["uris"]
        self.assertEqual(len(uris), 1)
        self.assertEqual(urllib.parse.urlsplit(uris[0]).scheme, "file")
        self.assertEqual(urllib.parse.unquote(urllib.parse.urlsplit(uris[0]).path),
                         os.path.join(self.downloads, "notes.txt"))
        time.sleep(0.5)  # a wrong show of the window would come with the reveal
        self.assertFalse(self.display.geometry(window)[4], "the click brought the window back")


if __name__ == "__main__":
    live.main()
