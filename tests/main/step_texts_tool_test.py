#!/usr/bin/env python3
"""The build's check of Setup's include: a copy of the success record that
differs from the updater's, a missing one and a second literal copy each
stop the build with a message that names the line; the include as it is
passes and the step table is written.

  step_texts_tool_test.py TOOL UPDATER_ISI WORK_DIR
"""
import os
import subprocess
import sys

DEFINE = '#define UpdaterSuccessRecord "Update was successful!"'


def main(tool, isi, work):
    os.makedirs(work, exist_ok=True)
    with open(isi, encoding="utf-8", newline="") as f:
        text = f.read()
    assert DEFINE in text, isi + " has no line " + DEFINE
    line = text[: text.index(DEFINE)].count("\n") + 1
    copy_line = text.count("\n") + 2
    cases = [
        ("as it is", text, 0, ""),
        ("another text", text.replace(DEFINE, '#define UpdaterSuccessRecord "Update successful!"'), 1,
         ":%d: UpdaterSuccessRecord is \"Update successful!\"" % line),
        ("no define", text.replace(DEFINE, "; none"), 1, ": no line #define UpdaterSuccessRecord"),
        ("a literal copy", text + "\n  Log('Update was successful!');\n", 1,
         ":%d: a copy of the success record" % copy_line),
    ]
    failures = []
    for name, content, code, message in cases:
        path = os.path.join(work, "updater.isi")
        phases = os.path.join(work, "update_phases.txt")
        if os.path.exists(phases):
            os.remove(phases)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(content)
        done = subprocess.run([tool, phases, path], capture_output=True, text=True)
        written = os.path.exists(phases)
        if done.returncode != code or message not in done.stderr:
            failures.append("%s: exit %d, %r" % (name, done.returncode, done.stderr))
        elif written != (code == 0):
            failures.append("%s: the step table was %swritten" % (name, "" if written else "not "))
    for failure in failures:
        print("FAIL " + failure)
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
