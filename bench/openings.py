#!/usr/bin/env python3
"""Balanced opening positions made by Quill itself, for matches that must
not share their openings with any game collection (the strength levels'
calibration, bench/strength.py).

    bench/openings.py [--engine QUILL] [--seed 37] [--plies 8] [--count 300]
        [--nodes 50000] [--margin 50] [--out bench/balanced.epd]

From the start position it plays --plies random legal moves (a seeded
choice among all of them, so the same seed and engine give the same file),
then has Quill search the position at full strength for --nodes nodes and
keeps it when the score lies within --margin centipawns of equality (no
mate, no position met twice), until --count positions are kept. Each line
of the output is an EPD record: the position's four FEN fields, then the
moves that led to it and the score, as comments.
"""
import argparse
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")
        self.send("setoption name OwnBook value false")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_for(self, word):
        lines = []
        for line in self.proc.stdout:
            lines.append(line.rstrip("\n"))
            if line.split()[:1] == [word]:
                return lines
        raise SystemExit("the engine ended unexpectedly")

    def search(self, moves, go, multipv=1):
        self.send(f"setoption name MultiPV value {multipv}")
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send(go)
        return self.wait_for("bestmove")

    def legal_moves(self, moves):
        """Every legal move, in coordinate notation, sorted."""
        found = set()
        for line in self.search(moves, "go depth 1", multipv=256):
            words = line.split()
            if words[:1] == ["info"] and "pv" in words:
                found.add(words[words.index("pv") + 1])
        return sorted(found)

    def score(self, moves, nodes):
        """The last score the search printed (None: a mate)."""
        score = None
        for line in self.search(moves, f"go nodes {nodes}"):
            words = line.split()
            if words[:1] == ["info"] and "score" in words:
                kind, value = words[words.index("score") + 1:words.index("score") + 3]
                score = int(value) if kind == "cp" else None
        return score

    def fen(self, moves):
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        self.send("isready")
        for line in self.wait_for("readyok"):
            if line.startswith("fen: "):
                return line[5:]
        raise SystemExit("no fen in the engine's board dump")

    def quit(self):
        self.send("quit")
        self.proc.wait()


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--engine", default=os.path.join(HERE, "..", "build", "quill4"))
    p.add_argument("--seed", type=int, default=37)
    p.add_argument("--plies", type=int, default=8)
    p.add_argument("--count", type=int, default=300)
    p.add_argument("--nodes", type=int, default=50000)
    p.add_argument("--margin", type=int, default=50)
    p.add_argument("--out", default=os.path.join(HERE, "balanced.epd"))
    args = p.parse_args(argv)
    rng = random.Random(args.seed)
    engine = Engine(os.path.abspath(args.engine))
    kept, seen, tried = [], set(), 0
    while len(kept) < args.count:
        tried += 1
        moves = []
        for _ in range(args.plies):
            legal = engine.legal_moves(moves)
            if not legal:
                break
            moves.append(rng.choice(legal))
        if len(moves) < args.plies:
            continue
        engine.send("ucinewgame")
        score = engine.score(moves, args.nodes)
        if score is None or abs(score) > args.margin:
            continue
        position = " ".join(engine.fen(moves).split()[:4])
        if position in seen:
            continue
        seen.add(position)
        kept.append(f'{position} c0 "{" ".join(moves)}"; c1 "{score:+d} cp";')
        print(f"{len(kept)}/{tried} {position} {score:+d}", file=sys.stderr, flush=True)
    engine.quit()
    with open(args.out, "w") as f:
        f.write("\n".join(kept) + "\n")
    print(f"kept {len(kept)} of {tried} random {args.plies}-ply walks", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
