"""Links a person clicks in the running application: another origin goes to
the system's handler while the window stays, a new window of the site loads
in the main window, and the Google sign-in shows the notice."""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "push"))
import live  # noqa: E402
from live import harness  # noqa: E402

# One target over the whole page, so a click anywhere in the window hits it.
TARGET = '<%s id="t" %s style="position:fixed;inset:0;display:block;background:#2050a0;color:#fff">%s</%s>'


def target(tag, attributes, text):
    return TARGET % (tag, attributes, text, tag)


class Links(live.LiveTest):
    def setUp(self):
        super().setUp()
        # The system's default web browser: a script that writes down what it was asked to open.
        self.opened = os.path.join(self.profile.root, "opened.txt")
        handler = os.path.join(self.profile.root, "browser.sh")
        with open(handler, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % self.opened)
        os.chmod(handler, 0o755)
        apps = os.path.join(self.profile.home, ".local/share/applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "e2e-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=E2E browser\nExec=%s %%u\nTerminal=false\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
                    "x-scheme-handler/tel;\n" % handler)
        with open(os.path.join(self.profile.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join("x-scheme-handler/%s=e2e-browser.desktop\n" % scheme
                                                         for scheme in ("http", "https", "mailto", "tel")))

    def show(self, markup):
        since = time.time()
        self.standin.order({"html": markup})
        # The page polls again once it has drawn the order.
        self.assertTrue(self.standin.wait_page("/onboarding/signup", 10, since))

    def click(self, window):
        self.display.run("xdotool", "mousemove", "--window", window, "640", "410", "click", "1")

    def opened_urls(self):
        try:
            with open(self.opened) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def test_another_origin_opens_in_the_system_browser_and_the_window_stays(self):
        app, window = self.start_app()
        other = "https://127.0.0.1:%d/elsewhere?from=link" % live.API_PORT
        self.show(target("a", 'href="%s"' % other, "Another origin"))
        self.click(window)
        self.assertTrue(harness.wait_for(self.opened_urls, 10), "the system browser was not asked; stderr: %s" % app.err)
        self.assertEqual(self.opened_urls(), [other])
        # The window still shows the page it had and never loaded the link.
        since = time.time()
        self.assertTrue(self.standin.wait_page("/onboarding/signup", 5, since))
        self.assertTrue(self.display.geometry(window)[4])
        self.assertNotIn("/elsewhere?from=link", self.standin.gets("api"))

    def test_an_svg_link_to_another_origin_opens_in_the_system_browser(self):
        app, window = self.start_app()
        other = "https://127.0.0.1:%d/elsewhere?from=svg" % live.API_PORT
        self.show('<svg style="position:fixed;inset:0" width="100%%" height="100%%"><a href="%s">'
                  '<rect width="100%%" height="100%%" fill="#2050a0"/><text x="20" y="40">SVG link</text></a></svg>'
                  % other)
        self.click(window)
        self.assertTrue(harness.wait_for(self.opened_urls, 10), "the system browser was not asked; stderr: %s" % app.err)
        self.assertEqual(self.opened_urls(), [other])
        self.assertNotIn("/elsewhere?from=svg", self.standin.gets("api"))

    def test_a_frame_of_another_origin_reaches_neither_printing_nor_the_systems_handlers(self):
        app, window = self.start_app()
        # An opaque-origin frame that keeps trying, with no one touching it.
        frame = ("<script>['norla-print:now', 'tel:+3312345', 'mailto:frame@example.com', 'norla-print:again']"
                 ".forEach((to, i) => setTimeout(() => { location.href = to; }, 300 * i));</script>")
        self.show('<iframe src="data:text/html,%s"></iframe>' % urllib.parse.quote(frame)
                  + target("button", "onclick=\"location.href='mailto:main@example.com'\"", "Mail"))
        time.sleep(3)
        self.assertIsNone(self.display.find_window("Print", timeout=1), "the frame opened the print dialog")
        self.assertEqual(self.opened_urls(), [])
        # The main frame's own hand-off still works.
        self.click(window)
        self.assertTrue(harness.wait_for(self.opened_urls, 10), "the handler was not asked; stderr: %s" % app.err)
        self.assertEqual(self.opened_urls(), ["mailto:main@example.com"])

    def test_a_new_window_of_the_site_loads_in_the_main_window(self):
        app, window = self.start_app()
        self.show(target("button", "onclick=\"window.open('/onboarding/e2e/opened?by=window.open')\"", "Open"))
        self.click(window)
        self.assertTrue(self.standin.wait_page("/onboarding/e2e/opened?by=window.open", 10),
                        "the main window did not load the page; stderr: %s" % app.err)
        out = self.display.run("xdotool", "search", "--onlyvisible", "--name", "Norla").stdout.split()
        self.assertEqual(out, [window], "a second window came up")
        self.assertEqual(self.opened_urls(), [])

    def test_google_sign_in_shows_the_notice(self):
        app, window = self.start_app()
        self.show(target("a", 'href="/api/auth/user/v1/google" target="_blank"', "Continue with Google"))
        self.click(window)
        dialog = self.display.find_window("Norla login", timeout=10)
        self.assertIsNotNone(dialog, "no notice; stderr: %s" % app.err)
        self.screenshot("sign-in-notice.png")
        self.assertNotIn("/api/auth/user/v1/google", self.standin.gets("site"))
        self.assertEqual(self.opened_urls(), [])


if __name__ == "__main__":
    live.main()
