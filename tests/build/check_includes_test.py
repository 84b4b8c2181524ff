#!/usr/bin/env python3
"""The include check against a small tree: clean, it passes; each fault
added to it on its own makes it fail with its line.
   check_includes_test.py CHECK WORK_DIR"""

import os
import shutil
import subprocess
import sys

# Three layers and a program over the top one; generated code of `low` comes
# from the build tree, and `low/inner` has no rules of its own.
CLEAN = {
    "CMakeLists.txt": "norla_executable(prog src/top/entry/main.cpp DEPS norla_top)\n",
    "src/low/CMakeLists.txt": "norla_library(norla_low DEPS PkgConfig::SOMETHING)\n",
    "src/low/low.h": "#pragma once\n",
    "src/low/inner/part.h": "#pragma once\n",
    "src/low/low.cpp": '#include "low/low.h"\n#include "low/inner/part.h"\n#include "low/generated.h"\n#include <vector>\n',
    "src/mid/CMakeLists.txt": "# mid sits on low\nnorla_library(norla_mid\n  DEPS norla_low)\n",
    "src/mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "src/top/CMakeLists.txt": "norla_library(norla_top DEPS norla_mid)\n",
    "src/top/top.cpp": '#include "mid/mid.h"\n#include "low/inner/part.h"\n',
    "src/top/entry/main.cpp": '#include "top/top.h"\n#include "low/low.h"\n',
    "src/top/top.h": "#pragma once\n",
    "tests/low_test.cpp": '#include "top/top.h"\n',
}

# (what, {file: new content}, line the check must print)
FAULTS = [
    ("upward include", {"src/low/low.cpp": '#include "mid/mid.h"\n'},
     'src/low/low.cpp:1: includes "mid/mid.h" of norla_mid, which norla_low does not depend on'),
    ("upward include in a header, after other lines", {"src/mid/mid.h": '#pragma once\n\n#include "top/top.h"\n'},
     'src/mid/mid.h:3: includes "top/top.h" of norla_top, which norla_mid does not depend on'),
    ("sideways include", {"src/side/CMakeLists.txt": "norla_library(norla_side DEPS norla_low)\n",
                          "src/side/side.cpp": '#include "mid/mid.h"\n'},
     'src/side/side.cpp:1: includes "mid/mid.h" of norla_mid, which norla_side does not depend on'),
    ("a program's include beyond its deps", {"CMakeLists.txt": "norla_executable(prog src/top/entry/main.cpp DEPS norla_low)\n"},
     'src/top/entry/main.cpp:1: includes "top/top.h" of norla_top, which prog does not depend on'),
    ("cycle", {"src/low/CMakeLists.txt": "norla_library(norla_low DEPS norla_top)\n"},
     "the library graph has a cycle: norla_low -> norla_top -> norla_mid -> norla_low"),
    ("undeclared dependency", {"src/mid/CMakeLists.txt": "norla_library(norla_mid DEPS norla_low norla_gone)\n"},
     "norla_mid depends on norla_gone, which no folder declares"),
    ("a library over a program", {"src/mid/CMakeLists.txt": "norla_library(norla_mid DEPS norla_low prog)\n"},
     "norla_mid depends on the program prog"),
]


def write_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


def run(check, root):
    done = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def main():
    check, work = sys.argv[1], sys.argv[2]
    failures = []

    shutil.rmtree(work, ignore_errors=True)
    write_tree(work, CLEAN)
    code, out = run(check, work)
    if code != 0 or "include check passed" not in out:
        failures.append(f"clean tree: exit {code}\n{out}")
    for line in ("norla_mid              (src/mid) -> norla_low",
                 "prog                   (program) -> norla_top"):
        if line not in out:
            failures.append(f"clean tree: the graph lacks {line!r}\n{out}")

    for what, change, expected in FAULTS:
        shutil.rmtree(work)
        write_tree(work, {**CLEAN, **change})
        code, out = run(check, work)
        if code != 1 or expected not in out or "include check failed: 1 problem(s)" not in out:
            failures.append(f"{what}: exit {code}, wanted the line {expected!r}\n{out}")

    shutil.rmtree(work)
    for failure in failures:
        print(failure)
    print(f"{len(FAULTS) + 1 - len(failures)} of {len(FAULTS) + 1} trees as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
