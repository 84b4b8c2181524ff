"""Push notifications in the running application against the stand-in:
registration with the site's sign-in, sign-out, the device token across a
restart, and pushed messages as notifications with their clicks.

Registration passes come every 30 seconds, the first 30 seconds after start,
so each test waits for one or two of them and no more."""

import json
import os
import re
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live  # noqa: E402
from live import harness, header  # noqa: E402

DEVICES = "/api/push/v1/devices"
STREAM = "/api/push/v1/desktop/stream"
OPENED = "/api/push/v1/desktop/opened"
PASS = 30          # seconds between registration passes
PASS_WAIT = PASS + 15
ZONE = "Europe/Berlin"


class PushTest(live.LiveTest):
    def token_file(self):
        return os.path.join(self.data_dir, "push-token")

    def device_token(self):
        with open(self.token_file()) as f:
            return f.read().strip()

    def start_app(self):
        return super().start_app({"TZ": ZONE})

    def wait_requests(self, method, path, count=1, timeout=PASS_WAIT):
        found = harness.wait_for(lambda: len(self.standin.push_requests(method, path)) >= count or None, timeout, 0.5)
        self.assertTrue(found, "no %s %s within %d s" % (method, path, timeout))
        return self.standin.push_requests(method, path)


class Registration(PushTest):
    def test_sign_in_registers_sign_out_unregisters_and_the_token_survives_a_restart(self):
        app, _ = self.start_app()
        token = self.device_token()
        self.assertTrue(re.fullmatch("[0-9a-f]{64}", token), "the device token is not 64 hexadecimal digits")
        self.sign_in()

        posts = self.wait_requests("POST", DEVICES)
        self.assertEqual(len(posts), 1)
        post = posts[0]
        body = '{"app_version":"0.6.0","os_version":"linux","platform":"desktop","timezone":"%s","token":"%s"}'
        self.assertTrue(post["body"] == body % (ZONE, token), "the registration body differs")
        # The access token is the only credential; compared, never printed.
        self.assertTrue(header(post, "Authorization") == "Bearer " + self.standin.session_token(),
                        "the registration does not carry the site's access token")
        self.assertIsNone(header(post, "x-norla-device"))
        self.assertIsNone(header(post, "Cookie"))
        self.assertEqual(header(post, "Content-Type"), "application/json")
        self.assertEqual(header(post, "Accept"), "*/*")
        self.assertTrue(os.path.exists(os.path.join(self.data_dir, "push-registered")))

        # Registered, the stream opens with the device header alone.
        stream = self.wait_requests("GET", STREAM, timeout=10)[0]
        self.assertTrue(header(stream, "x-norla-device") == token, "the stream does not name the device")
        self.assertIsNone(header(stream, "Authorization"))

        self.standin.order({"goto": "/sign-out"})
        deletes = self.wait_requests("DELETE", DEVICES)
        self.assertEqual(len(deletes), 1)
        delete = deletes[0]
        self.assertTrue(delete["body"] == '{"token":"%s"}' % token, "the sign-out body differs")
        self.assertIsNone(header(delete, "Authorization"))
        self.assertIsNone(header(delete, "x-norla-device"))
        self.assertEqual(header(delete, "Content-Type"), "application/json")
        self.assertTrue(harness.wait_for(lambda: not os.path.exists(os.path.join(self.data_dir, "push-registered")), 5))
        # Still one registration: the signed-in passes in between sent nothing more.
        self.assertEqual(len(self.standin.push_requests("POST", DEVICES)), 1)

        before = os.stat(self.token_file())
        self.assertEqual(app.terminate(), 0)
        app.stop()
        self.start_app()
        after = os.stat(self.token_file())
        self.assertTrue(self.device_token() == token, "the device token changed")
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(stat.S_IMODE(after.st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(self.data_dir).st_mode), 0o700)


class Messages(PushTest):
    def test_pushed_messages_become_notifications_and_a_click_opens_them(self):
        app, window = self.start_app()
        self.sign_in()
        self.wait_requests("GET", STREAM, timeout=PASS_WAIT + 5)

        # In front, a message without a campaign shows nothing; one with a campaign does.
        self.bring_forward(window)
        self.assertTrue(self.standin.send_push({"title": "Quiet", "body": "not shown"}), "no stream is open")
        sale = {"title": "Spring sale: 20% off", "body": "Tea & <b>cakes</b> \u2014 today only",
                "url": "/onboarding/e2e/pushed?from=toast", "campaign_id": "cmp-42"}
        self.assertTrue(self.standin.send_push(sale))
        toast = self.wait_notify(sale["title"])
        self.assertEqual(toast["body"], sale["body"])
        self.assertEqual([c["summary"] for c in self.notify_calls()], [sale["title"]])

        # Closed to the tray, a message without a campaign shows.
        self.close_window(window)
        self.assertTrue(self.standin.send_push(["While away"]))
        away = self.wait_notify("While away")
        self.assertEqual(away["body"], "")

        # The click brings the window forward, reports the open and opens the link in the window.
        since = time.time()
        self.click_notification(toast["id"])
        self.assertTrue(harness.wait_for(lambda: self.display.geometry(window)[4], 10), "the window stayed hidden")
        self.assertTrue(harness.wait_for(lambda: self.active_window() == window, 5), "the window is not in front")
        reports = self.wait_requests("POST", OPENED, timeout=10)
        self.assertEqual(len(reports), 1)
        report = reports[0]
        self.assertEqual(report["body"], json.dumps({"campaign_id": "cmp-42"}, separators=(",", ":")))
        self.assertTrue(header(report, "x-norla-device") == self.device_token(), "the report does not name the device")
        self.assertIsNone(header(report, "Authorization"))
        self.assertTrue(self.standin.wait_page("/onboarding/e2e/pushed?from=toast", 10, since),
                        "the window did not open the link; stderr: %s" % app.err)
        self.screenshot("push-click.png")
        self.assertEqual(len(self.notify_calls()), 2)


if __name__ == "__main__":
    live.main()
