#!/usr/bin/env python3
"""Puts small faults into the code one at a time and reports which tests catch each.

    scripts/inject-faults.py [TABLE] [LABEL...]     (default table: scripts/faults.txt)

Each line of the table is a fault, its fields separated by tabs: the preset
(native or windows), the source file, the text that occurs once in it, the
text put there instead (\\n in either is a line break), the ctest name
pattern of the tests that should catch it, and a label. For each fault (or
only those labelled as given) the file is changed, the preset's tree built
and the tests run; the file is put back whatever happens, and the tree
rebuilt at the end. Prints one line per fault:
its label, the failing tests (or SURVIVED) and how long the test run took.
The windows preset needs its Wine prefix started (tests/wine/prefix.sh).
"""
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def read_table(path):
    faults = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 6:
            sys.exit(f"{path}:{number}: six tab-separated fields expected, found {len(fields)}")
        fault = dict(zip(("preset", "file", "old", "new", "tests", "label"), fields))
        for key in ("old", "new"):
            fault[key] = fault[key].replace("\\n", "\n")
        faults.append(fault)
    return faults


def build(preset):
    return subprocess.run(["cmake", "--build", "--preset", preset, "-j6"], cwd=ROOT,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).returncode == 0


def run_tests(fault):
    start = time.monotonic()
    run = subprocess.run(["ctest", "--preset", fault["preset"], "-j4", "-R", fault["tests"], "--output-on-failure"],
                         cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seconds = time.monotonic() - start
    failed = sorted(set(re.findall(r"^\[  FAILED  \] (\S+?)(?:,| \(|$)", run.stdout, re.M)))
    if not failed and run.returncode != 0:
        failed = re.findall(r"^\s*\d+ - (\S+) \((\w+)\)", run.stdout, re.M)
        failed = [f"{name} ({why})" for name, why in failed] or ["ctest failed"]
    if not re.search(r"tests passed|tests failed", run.stdout):
        failed = ["no test matched " + fault["tests"]]
    return failed, seconds


def main():
    args = sys.argv[1:]
    table = Path(args.pop(0)) if args and args[0].endswith(".txt") else ROOT / "scripts" / "faults.txt"
    faults = [f for f in read_table(table) if not args or f["label"] in args]
    presets = set()
    for fault in faults:
        source = ROOT / fault["file"]
        text = source.read_text(encoding="utf-8")
        if text.count(fault["old"]) != 1:
            print(f"{fault['label']}: the text to change occurs {text.count(fault['old'])} times in {fault['file']}")
            continue
        presets.add(fault["preset"])
        try:
            source.write_text(text.replace(fault["old"], fault["new"]), encoding="utf-8")
            if not build(fault["preset"]):
                print(f"{fault['label']}: does not build")
                continue
            failed, seconds = run_tests(fault)
            print(f"{fault['label']}: {', '.join(failed) or 'SURVIVED'} ({seconds:.0f} s)", flush=True)
        finally:
            source.write_text(text, encoding="utf-8")
    for preset in sorted(presets):
        build(preset)


if __name__ == "__main__":
    main()
