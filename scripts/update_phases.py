#!/usr/bin/env python3
"""The steps of an update and the log records that begin or continue each.

Read from update_phases.txt, which the build writes into its tree from the
updater's own step table: the Windows build's (build/windows, or the tree
QV_BUILD_DIR names, relative to the repository), so the scripts never match
the log's wording by themselves.

  update_phases.py steps           the steps' names in the order they run
  update_phases.py record NAME     the text of a record ("success", "do_update", ...)
  update_phases.py step MESSAGE    the step a log message belongs to ("none" if none)
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, os.environ.get("QV_BUILD_DIR") or "build/windows", "update_phases.txt")


def load(path=TABLE):
    steps, records = [], []
    if not os.path.isfile(path):
        sys.exit("update_phases.py: " + path + " is missing: build the tree first (the build writes it)")
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if fields[0] == "step":
                steps.append(fields[1])
            elif fields[0] == "record":
                step, name, match, text = fields[1], fields[2], fields[3], json.loads(fields[4])
                records.append((step, name, match, text))
    return steps, records


STEPS, RECORDS = load()


def record(name):
    for _, n, _, text in RECORDS:
        if n == name:
            return text
    raise KeyError("no record named " + name + " in " + TABLE)


def step_of(message):
    """The step a log message (the part after the level) begins or continues, or None."""
    for step, _, match, text in RECORDS:
        if message.startswith(text) if match == "start" else text in message:
            return step
    return None


def main(argv):
    if argv[1:2] == ["steps"]:
        print("\n".join(STEPS))
    elif argv[1:2] == ["record"] and len(argv) == 3:
        print(record(argv[2]))
    elif argv[1:2] == ["step"] and len(argv) == 3:
        print(step_of(argv[2]) or "none")
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
