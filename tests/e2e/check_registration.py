"""Every test labelled e2e runs through the `isolated` runner, as
norla_e2e_test registers it: a test added with a bare add_test would share
the host's ports and session bus again.

    check_registration.py CTEST BUILD_DIR ISOLATED
"""

import json
import os
import subprocess
import sys


def main():
    ctest, build, isolated = sys.argv[1:4]
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                             timeout=50, check=True).stdout
    bad, seen = [], 0
    for test in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if "e2e" not in props.get("LABELS", []):
            continue
        seen += 1
        command = test.get("command", [])
        if not command or os.path.realpath(command[0]) != os.path.realpath(isolated):
            bad.append(test["name"])
    if bad:
        print("e2e tests not registered through norla_e2e_test: " + ", ".join(bad), file=sys.stderr)
        return 1
    if not seen:
        print("no e2e tests are registered", file=sys.stderr)
        return 1
    print("%d e2e tests, each isolated" % seen)
    return 0


if __name__ == "__main__":
    sys.exit(main())
