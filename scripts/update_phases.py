#!/usr/bin/env python3
"""The steps of an update and the log records that begin or continue each.

Read from update_phases.txt beside this file, which is the updater's own
table (src/base/update_steps.h) as text; a test fails when the two differ,
so the scripts never match the log's wording by themselves.

  update_phases.py steps           the steps' names in the order they run
  update_phases.py record NAME     the text of a record ("success", "do_update", ...)
  update_phases.py step MESSAGE    the step a log message belongs to ("none" if none)
"""
import json
import os
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "update_phases.txt")


def load(path=TABLE):
    steps, records = [], []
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
