#!/usr/bin/env python3
"""Speed of several engines side by side: runs each engine's own "bench" in
turn, round after round (interleaved, so that a change in the machine's load
touches all of them alike), and prints the median nodes per second of each
and its ratio to the first engine.

    bench/compare.py [-n ROUNDS] [--cycles | --cpu] NAME=COMMAND [NAME=COMMAND ...]

COMMAND is split on blanks and gets "bench" and "quit" lines on its input, so
a Quill build is given as its path; an engine whose bench is an argument is
given with it, for instance ethereal="/usr/games/ethereal-chess bench".

With --cycles every run goes under "perf stat" and the user-mode processor
cycles per node are compared as well: on a busy machine they vary far less
than the wall time. With --cpu the speed is the bench's node count over
the processor time (user and system) the whole process took, as the system
counts it: a busy machine that takes processors away changes it less than
the wall-clock figure the engine prints.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

NPS = [re.compile(r"\((\d+) nps\)"), re.compile(r"NPS\s*:\s*(\d+)")]
NODES = [re.compile(r"(\d+) nodes in"), re.compile(r"Nodes\s*:\s*(\d+)")]


def figure(patterns, text, command):
    for pattern in patterns:
        found = pattern.findall(text)
        if found:
            return int(found[-1])
    raise SystemExit(f"no bench figures from {command!r}:\n{text}")


def run_cpu(command):
    """Nodes per processor second of the whole process."""
    with tempfile.TemporaryFile("w+") as out:
        proc = subprocess.Popen(command.split(), stdin=subprocess.PIPE, stdout=out, text=True)
        proc.stdin.write("bench\nquit\n")
        proc.stdin.close()
        _, _, usage = os.wait4(proc.pid, 0)
        proc.returncode = 0
        out.seek(0)
        text = out.read()
    seconds = usage.ru_utime + usage.ru_stime
    return int(figure(NODES, text, command) / max(seconds, 1e-9))


def run(command, cycles, cpu=False):
    """Nodes per second, and user cycles per node when asked (else None)."""
    if cpu:
        return run_cpu(command), None
    args = command.split()
    with tempfile.NamedTemporaryFile("r") as stat:
        if cycles:
            args = ["perf", "stat", "-x,", "-e", "cycles:u", "-o", stat.name] + args
        out = subprocess.run(args, input="bench\nquit\n", capture_output=True, text=True,
                             timeout=900).stdout
        speed = figure(NPS, out, command)
        if not cycles:
            return speed, None
        count = [line.split(",")[0] for line in stat.read().splitlines() if "cycles" in line]
    if not count or not count[0].isdigit():
        raise SystemExit(f"perf stat gave no cycle count for {command!r}")
    return speed, int(count[0]) / figure(NODES, out, command)


def main(argv):
    rounds, cycles, cpu = 5, False, False
    while argv and argv[0].startswith("-"):
        if argv[0] == "-n" and len(argv) >= 2:
            rounds = max(1, int(argv[1]))
            argv = argv[2:]
        elif argv[0] == "--cycles":
            cycles = True
            argv = argv[1:]
        elif argv[0] == "--cpu":
            cpu = True
            argv = argv[1:]
        else:
            raise SystemExit(__doc__)
    engines = [a.split("=", 1) for a in argv]
    if not engines or any(len(e) != 2 for e in engines):
        raise SystemExit(__doc__)
    speeds = {name: [] for name, _ in engines}
    costs = {name: [] for name, _ in engines}
    for r in range(rounds):
        for name, command in engines:
            speed, cost = run(command, cycles, cpu)
            speeds[name].append(speed)
            costs[name].append(cost)
        unit = "nodes/cpu-s" if cpu else "nps"
        print(f"round {r + 1}: " + ", ".join(
            f"{n} {speeds[n][-1]} {unit}" + (f" {costs[n][-1]:.0f} cycles/node" if cycles else "")
            for n, _ in engines), flush=True)
    first = engines[0][0]
    base = statistics.median(speeds[first])
    print(f"\nmedians of {rounds} interleaved runs (ratios to {first}):")
    for name, _ in engines:
        median = statistics.median(speeds[name])
        line = (f"  {name:12} {median:12.0f} {'nodes/cpu-s' if cpu else 'nps'}  {median / base:5.2f}x  "
                f"(min {min(speeds[name])}, max {max(speeds[name])})")
        if cycles:
            cost = statistics.median(costs[name])
            line += (f"   {cost:7.0f} cycles/node, {statistics.median(costs[first]) / cost:5.2f}x "
                     "fewer")
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
