#!/usr/bin/env python3
"""The scripts' reading of a log by the step table that the build wrote.

  update_phases_test.py BUILD_DIR

Runs scripts/update_phases.py as the scripts do (QV_BUILD_DIR names the
tree) on messages as the updater writes them: each must lead to its step,
and the records the scripts look for by name must give their texts.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "update_phases.py")

MESSAGES = [
    ("Starting: C:\\App\\Quorvane.exe, true", "waiting"),
    ("Checking for running Quorvane.exe processes... (attempt 3)", "waiting"),
    ("Quorvane.exe is running, wait a bit", "waiting"),
    ("Quorvane.exe is not running", "waiting"),
    ("Nothing was touched: Quorvane.exe keeps running, and its user's work with it", "waiting"),
    ("Checking for possible conflicting running processes... (attempt 1)", "ending"),
    ("Found adb.exe running, pid 9, attempting to kill...", "ending"),
    ("Quorvane Updater v0.7.1", "ending"),
    ("Starting update, silent = true", "ending"),
    ("do_update: C:\\App\\Quorvane.exe, _", "checking_moves"),
    ("Check move: C:\\App\\_\\resources (attempt 2)", "checking_moves"),
    ("Reading directory: C:\\App", "collecting"),
    ("Get file handle: C:\\App\\a.dll (attempt 1)", "collecting"),
    ("Collected all directories and file handles", "marking"),
    ("All file handles marked for deletion", "closing"),
    ("All files deleted", "removing"),
    ("Delete directory recursively: C:\\App\\resources (attempt 1)", "removing"),
    ("Rename: C:\\App\\_\\a.dll (attempt 1)", "moving"),
    ("Delete: C:\\App\\_", "moving"),
    ("header: Inno Setup Uninstall Log (u), {Quorvane}", "patching"),
    ("Failed to patch uninst.dat file", "patching"),
    ("Update was successful!", "done"),
    # Not a record of the table: the process name alone says nothing.
    ("Asked Quorvane.exe to close: WM_CLOSE posted to 1 windows", "none"),
    ("Could not open directory for removal: C:\\App\\x", "none"),
]

RECORDS = [
    ("success", "Update was successful!"),
    ("do_update", "do_update: "),
    ("delete_update_folder", "Delete: "),
    ("updating_uninstall_file", "Updating uninstall file "),
]

STEPS = ["waiting", "ending", "checking_moves", "collecting", "marking", "closing", "removing", "moving",
         "patching", "done"]


def run(build, *args):
    env = dict(os.environ, QV_BUILD_DIR=build)
    done = subprocess.run([sys.executable, SCRIPT, *args], env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("update_phases.py %s: exit %d: %s" % (" ".join(args), done.returncode, done.stderr))
    return done.stdout.rstrip("\n")


def main(build):
    failures = []
    for message, step in MESSAGES:
        got = run(build, "step", message)
        if got != step:
            failures.append("step %r: %s, expected %s" % (message, got, step))
    for name, text in RECORDS:
        got = run(build, "record", name)
        if got != text:
            failures.append("record %s: %r, expected %r" % (name, got, text))
    got = run(build, "steps").split("\n")
    if got != STEPS:
        failures.append("steps: %s, expected %s" % (got, STEPS))
    missing = subprocess.run([sys.executable, SCRIPT, "steps"], capture_output=True, text=True,
                             env=dict(os.environ, QV_BUILD_DIR=os.path.join(build, "no-such-tree")))
    if missing.returncode == 0 or "build the tree first" not in missing.stderr:
        failures.append("a tree without the table: exit %d, %r" % (missing.returncode, missing.stderr))
    for failure in failures:
        print("FAIL " + failure)
    print("ok" if not failures else "%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
