#!/usr/bin/env python3
"""Watches a download's process tree and prints when its last bytes arrived.

Usage: arrival.py PID SIZE FRACTION [INTERVAL_S [FIRST_BYTES]]

Every INTERVAL_S seconds (0.02) it adds up wchar (bytes passed to write and pwrite calls) of PID
and its descendants: what the tool has handed to its file, a step behind what
arrived (rchar would miss data taken with recv). When PID has ended it prints
two wall-clock times in seconds: the first sample at which the tree had
written FRACTION * SIZE bytes, the last sample in which the count still
grew, and the first sample at which it had written FIRST_BYTES (4096: more
than the line a tool may print before its data, less than its first write of
data), or "-" for any of them not seen. The bench turns them into the rate of the file's last part against the
whole download's average. wchar also counts the odd line a tool prints;
against a file of a gibibyte that is noise.
"""
import os
import sys
import time


def children(pid):
    found = []
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                found += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return found


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        todo += children(p)
    return pids


def wchar(pid):
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    root, size, fraction = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    interval = float(sys.argv[4]) if len(sys.argv) > 4 else 0.02
    first_bytes = int(sys.argv[5]) if len(sys.argv) > 5 else 4096
    # A process that ended takes its count with it; keep each one's last value.
    last = {}
    mark = None
    first = None
    grew_at = None
    total_before = -1
    while os.path.exists(f"/proc/{root}"):
        now = time.time()
        for p in tree(root):
            value = wchar(p)
            if value:
                last[p] = value
        total = sum(last.values())
        if total > total_before:
            grew_at = now
            total_before = total
        if first is None and total >= first_bytes:
            first = now
        if mark is None and total >= fraction * size:
            mark = now
        time.sleep(interval)
    if mark is None or grew_at is None:
        print("- -", f"{first:.3f}" if first is not None else "-")
    else:
        print(f"{mark:.3f} {grew_at:.3f}", f"{first:.3f}" if first is not None else "-")


if __name__ == "__main__":
    main()
