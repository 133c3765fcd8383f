#!/usr/bin/env python3
"""Kills quorvane-updater at a chosen phase of its update, for kill-repair.sh.

  kill_updater_at_phase.py PREFIX TARGET SEED [--app-pid PID] [--phase-ms PHASE=MS ...]
  kill_updater_at_phase.py --classify LOG

The updater is found as the Wine process of PREFIX whose command line names
quorvane-updater.exe; the phase it is in is read from the last record of its
log (the newest quorvane-updater-*.log in the prefix's temporary folders),
by the updater's own table of steps and records (update_phases.py).
TARGET "waiting" kills at a random moment of the 30 s of checks (the
application keeps running); any other TARGET first ends the application (pid
--app-pid), so that the waiting ends, waits for the first record of that
phase and kills at a random moment within its expected length (--phase-ms).
Prints the log's path and the phase the updater was killed in.
"""
import glob
import os
import random
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import update_phases  # noqa: E402  (the updater's own table of steps and records)

PHASES = update_phases.STEPS


def record_phase(line):
    # "Apr 16 09:26:54.123 INFO message"
    parts = line.split(" ", 4)
    if len(parts) < 5:
        return None
    return update_phases.step_of(parts[4])


def last_phase(path):
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return None
    for line in reversed(lines):
        phase = record_phase(line)
        if phase:
            return phase
    return None


class LogTail:
    """Follows a growing log: the phase of its newest record, reading only what is new."""

    def __init__(self, path):
        self.path, self.offset, self.partial, self.phase = path, 0, b"", None

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except OSError:
            return self.phase
        self.offset += len(data)
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        for line in lines:
            phase = record_phase(line.decode("utf-8", "replace"))
            if phase:
                self.phase = phase
        return self.phase


def updater_pids(prefix):
    pids = []
    for proc in glob.glob("/proc/[0-9]*"):
        try:
            with open(proc + "/cmdline", "rb") as f:
                cmd = f.read()
            if b"quorvane-updater.exe" not in cmd:
                continue
            with open(proc + "/environ", "rb") as f:
                env = f.read().split(b"\0")
            if ("WINEPREFIX=" + prefix).encode() in env:
                pids.append(int(proc[6:]))
        except OSError:
            continue
    return pids


def newest_log(prefix, since):
    logs = [p for p in glob.glob(prefix + "/drive_c/users/*/Temp/quorvane-updater-*.log")
            if os.path.getmtime(p) >= since]
    return max(logs, key=os.path.getmtime) if logs else None


def main(argv):
    if argv[1:2] == ["--classify"]:
        print(last_phase(argv[2]) or "none")
        return 0
    prefix, target, seed = argv[1], argv[2], int(argv[3])
    app_pid = None
    phase_ms = {}
    rest = argv[4:]
    while rest:
        if rest[0] == "--app-pid":
            app_pid = int(rest[1])
        elif rest[0] == "--phase-ms":
            name, ms = rest[1].split("=")
            phase_ms[name] = float(ms)
        rest = rest[2:]
    rng = random.Random(seed)
    start = time.time()

    pids = []
    while not pids and time.time() - start < 240:
        pids = updater_pids(prefix)
        time.sleep(0.005)
    if not pids:
        print("none none no-updater")
        return 1
    log = None
    while not log and time.time() - start < 240:
        log = newest_log(prefix, start - 2)
        time.sleep(0.002)
    if target == "waiting":
        time.sleep(rng.uniform(0.3, 30.5))
    else:
        tail = LogTail(log)
        while tail.poll() is None:
            time.sleep(0.002)
        if app_pid and target != "ending":
            try:
                os.kill(app_pid, signal.SIGKILL)
            except OSError:
                pass
        goal = PHASES.index(target)
        polls = 0
        while True:
            phase = tail.poll()
            if phase and PHASES.index(phase) >= goal:
                break
            polls += 1
            if polls % 2000 == 0 and not updater_pids(prefix):
                break
            time.sleep(0.0002)
        time.sleep(rng.uniform(0, phase_ms.get(target, 50)) / 1000)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    time.sleep(0.3)
    print(log, last_phase(log) or "none")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
