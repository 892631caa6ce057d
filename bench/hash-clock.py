#!/usr/bin/env python3
"""What a large hash table costs an engine's clock, through the executable:
for each size, how long "isready" takes after "setoption name Hash" and
after "ucinewgame", and how long each of the fixed-time searches that follow
a "ucinewgame" takes from "go" to "bestmove".

    hash-clock.py ENGINE [MB ...] [--rounds N] [--movetime MS]

Sizes default to 1024, 4096 and 8192 MB (a size needs that much memory free).
"""
import argparse
import statistics
import subprocess
import time


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_for(self, prefix):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit("the engine ended its output")
            if line.startswith(prefix):
                return line

    def timed(self, lines, prefix):
        start = time.monotonic()
        for line in lines:
            self.send(line)
        self.wait_for(prefix)
        return time.monotonic() - start

    def close(self):
        self.send("quit")
        self.proc.wait(30)


def ms(seconds):
    return "%.0f" % (seconds * 1000)


def measure(path, mb, rounds, movetime):
    engine = Engine(path)
    engine.timed(["uci", "setoption name OwnBook value false"], "uciok")
    resize = engine.timed(["setoption name Hash value %d" % mb, "isready"], "readyok")
    clears, searches = [], []
    for _ in range(rounds):
        clears.append(engine.timed(["ucinewgame", "isready"], "readyok"))
        engine.send("position startpos")
        searches.append(engine.timed(["go movetime %d" % movetime], "bestmove"))
    engine.close()
    print("Hash %6d MB: isready after the size %s ms; after ucinewgame median %s, most %s ms; "
          "go movetime %d median %s, most %s ms (%s)"
          % (mb, ms(resize), ms(statistics.median(clears)), ms(max(clears)), movetime,
             ms(statistics.median(searches)), ms(max(searches)),
             " ".join(ms(s) for s in searches)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine")
    parser.add_argument("sizes", nargs="*", type=int, default=[1024, 4096, 8192])
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--movetime", type=int, default=100)
    args = parser.parse_args()
    for mb in args.sizes:
        measure(args.engine, mb, args.rounds, args.movetime)


if __name__ == "__main__":
    main()
