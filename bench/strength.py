#!/usr/bin/env python3
"""Calibration of the strength levels (UCI_LimitStrength/UCI_Elo): plays Quill
at each level against a reference engine at the same UCI_Elo, and Quill's
levels against each other, then prints the results, the time and depth per
move of every level, and the node budgets that would put each level where
its number says (the table in src/search/strength.cpp).

    bench/strength.py TESTER [--engine QUILL] [--reference ENGINE]
        [--openings GAMES.pgn] [--levels 1400,1800,2200,2300] [--tc 60+0.6]
        [--pairs 1000:1600,1600:2200] [--pairs-tc 10+0.1] [--games 60]
        [--concurrency 7] [--out DIR] [--report-only]
    bench/strength.py --times [--engine QUILL]

TESTER is fastchess, or any tester that takes fastchess's options (-engine,
-each, -openings, -rounds, -games, -repeat, -concurrency, -recover, -pgnout).
The reference defaults to "stockfish" on PATH: Stockfish's limited levels are
calibrated by its authors at 60+0.6, so the levels against it are played
there. The matches are played side by side, --concurrency games at a time,
one opening pair per tester run; the games go to DIR/<match>/games-*.pgn, and
--report-only reads them again without playing (also while a run goes on).

The fit: each level's rating on the reference's scale is its number plus its
result; a straight line through (log2 of the budget, rating) gives the Elo
per doubling of nodes and the budget for every row inside the measured range.
Below the lowest measured level the rows follow the Elo per doubling that
Quill's own levels show against each other. Where full strength lies below
the top row, the rows above it can only play at full strength.

--times plays no games: it has Quill search a few middlegame and endgame
positions at every level from 800 to 2500 with the first move's clock of
10+0.1, 60+0.6 and 5+3, and prints the mean time of a move (from "go" to
"bestmove", engine start excluded) and the deepest line it showed.
"""
import argparse
import concurrent.futures
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "src", "search", "strength.cpp")
ROW = re.compile(r"\{(\d+),\s*(\d+),\s*(\d+)\}")
COMMENT = re.compile(r"\{([^}]*)\}")
MOVE_COMMENT = re.compile(r"^([+-]?(?:\d+\.\d+|M\d+))/(\d+) (\d+(?:\.\d+)?)s")
TAG = re.compile(r'^\[(\w+) "(.*)"\]$')


def read_table(path=TABLE):
    """The rows (elo, nodes, percent) of the engine's level table."""
    with open(path) as f:
        text = f.read()
    start = text.index("Levels[]")
    rows = [tuple(int(x) for x in m) for m in ROW.findall(text[start:text.index("};", start)])]
    if not rows:
        raise SystemExit(f"no level table in {path}")
    return rows


def budget(rows, elo):
    """The node budget of a setting, as the engine computes it (0: none)."""
    if elo >= rows[-1][0]:
        return 0
    if elo <= rows[0][0]:
        return rows[0][1]
    for (e0, n0, _), (e1, n1, _) in zip(rows, rows[1:]):
        if e0 <= elo <= e1:
            if n1 == 0:
                return n0
            return round(n0 * (n1 / n0) ** ((elo - e0) / (e1 - e0)))
    return 0


def quill(args, elo, name):
    return ["-engine", f"cmd={args.engine}", f"name={name}", "option.OwnBook=false",
            "option.UCI_LimitStrength=true", f"option.UCI_Elo={elo}"]


def reference(args, elo):
    return ["-engine", f"cmd={args.reference}", f"name=Ref{elo}",
            "option.UCI_LimitStrength=true", f"option.UCI_Elo={elo}"]


def matches(args):
    """(file name, engine options, time control) of every match."""
    out = []
    for elo in args.levels:
        out.append((f"level-{elo}", quill(args, elo, f"Quill{elo}") + reference(args, elo), args.tc))
    for low, high in args.pairs:
        out.append((f"pair-{low}-{high}",
                    quill(args, high, f"Quill{high}") + quill(args, low, f"Quill{low}"),
                    args.pairs_tc))
    return out


def play(args, todo):
    """Plays every match as opening pairs (two games, colours reversed), one
    tester run each, --concurrency runs at a time and the matches taken in
    turn, so that they all progress alike and end together. Each pair gets
    its own seed for the tester's random choice of openings."""
    jobs = []
    pairs = (args.games + 1) // 2
    for name, _, _ in todo:
        folder = os.path.join(args.out, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    for k in range(pairs):
        for index, (name, engines, tc) in enumerate(todo):
            jobs.append((name, engines, tc, k, 1 + k * len(todo) + index))

    def run(job):
        name, engines, tc, k, seed = job
        folder = os.path.abspath(os.path.join(args.out, name))
        work = os.path.join(folder, f"run-{k}")
        os.makedirs(work)
        command = [args.tester] + engines + [
            "-each", f"tc={tc}", "option.Hash=16", "option.Threads=1",
            "-openings", f"file={args.openings}", "format=pgn", "order=random", "plies=8",
            "-srand", str(seed), "-rounds", "1", "-games", "2", "-repeat", "-concurrency", "1",
            "-recover", "-pgnout", f"file={os.path.join(folder, f'games-{k}.pgn')}"]
        with open(os.path.join(work, "log.txt"), "w") as log:
            code = subprocess.run(command, cwd=work, stdout=log, stderr=subprocess.STDOUT).returncode
        if code != 0:
            print(f"{name}, pair {k}: the tester ended with {code}", file=sys.stderr)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.concurrency)) as pool:
        list(pool.map(run, jobs))


def match_games(args, name):
    """The games of one match, from every opening pair played so far."""
    folder = os.path.join(args.out, name)
    games = []
    if os.path.isdir(folder):
        for file in sorted(os.listdir(folder)):
            if file.endswith(".pgn"):
                games += read_games(os.path.join(folder, file))
    return games


def read_games(path):
    """Every game of a PGN file: its tags and its move comments."""
    games, tags, body = [], {}, []
    with open(path) as f:
        for line in f:
            line = line.strip()
            m = TAG.match(line)
            if m:
                if body:
                    games.append((tags, " ".join(body)))
                    tags, body = {}, []
                tags[m.group(1)] = m.group(2)
            elif line:
                body.append(line)
    if tags:
        games.append((tags, " ".join(body)))
    return games


def tally(games, player):
    """W, D, L of `player`, the games that did not end normally, and per
    move of `player` out of the book: (seconds, depth)."""
    w = d = l = 0
    odd, moves = [], []
    for tags, body in games:
        white = tags.get("White") == player
        result = tags.get("Result", "*")
        if result == "1/2-1/2":
            d += 1
        elif result in ("1-0", "0-1"):
            if (result == "1-0") == white:
                w += 1
            else:
                l += 1
        termination = tags.get("Termination", "")
        if result == "*" or termination not in ("", "normal", "adjudication"):
            odd.append(f"round {tags.get('Round', '?')}: {result} {termination}")
        for ply, comment in enumerate(COMMENT.findall(body)):
            m = MOVE_COMMENT.match(comment)
            if m and (ply % 2 == 0) == white:
                moves.append((float(m.group(3)), int(m.group(2))))
    return w, d, l, odd, moves


def elo_of(w, d, l):
    """Elo difference and its 95% error from a W/D/L result."""
    n = w + d + l
    s = (w + d / 2) / n if n else 0.5
    if s in (0.0, 1.0):
        return (float("inf") if s else float("-inf")), float("inf")
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n
    err = 1.96 * math.sqrt(var / n)

    def elo(x):
        x = min(max(x, 1e-4), 1 - 1e-4)
        return -400 * math.log10(1 / x - 1)

    return elo(s), (elo(s + err) - elo(s - err)) / 2


def line_fit(points):
    """Least-squares y = a + b x."""
    mx = statistics.fmean(p[0] for p in points)
    my = statistics.fmean(p[1] for p in points)
    sxx = sum((x - mx) ** 2 for x, _ in points)
    b = sum((x - mx) * (y - my) for x, y in points) / sxx
    return my - b * mx, b


def report(args, todo):
    rows = read_table()
    measured, self_slopes = [], []
    print(f"{'match':<18}{'tc':>8}{'games':>7}{'W-D-L':>12}{'Elo':>16}"
          f"{'ms/move':>9}{'depth':>7}{'budget':>9}")
    for name, engines, tc in todo:
        games = match_games(args, name)
        if not games:
            print(f"{name:<18} no games")
            continue
        player = engines[2].split("=", 1)[1]
        elo = int(engines[5].split("=", 1)[1])
        w, d, l, odd, moves = tally(games, player)
        diff, err = elo_of(w, d, l)
        ms = 1000 * statistics.fmean(m[0] for m in moves) if moves else 0.0
        depth = statistics.median(m[1] for m in moves) if moves else 0
        nodes = budget(rows, elo)
        print(f"{name:<18}{tc:>8}{w + d + l:>7}{f'{w}-{d}-{l}':>12}"
              f"{f'{diff:+.0f} +- {err:.0f}':>16}{ms:>9.0f}{depth:>7}{nodes or 'none':>9}")
        for game in odd:
            print(f"    not a normal end: {game}")
        if not math.isfinite(diff):
            continue
        if name.startswith("level-") and nodes:
            measured.append((math.log2(nodes), elo + diff))
        elif name.startswith("pair-"):
            low = int(engines[11].split("=", 1)[1])
            if nodes and budget(rows, low):
                self_slopes.append(diff / (math.log2(nodes) - math.log2(budget(rows, low))))
    if len(measured) < 2:
        print("a fit needs at least two levels with a budget")
        return
    a, b = line_fit(measured)
    print(f"\nfit on the reference's scale: {b:.0f} Elo per doubling of nodes")
    lowest = min(args.levels)
    slope_below = statistics.fmean(self_slopes) if self_slopes else b
    if self_slopes:
        print(f"Quill's levels against each other: {slope_below:.0f} Elo per doubling")
    anchor = 2 ** ((lowest - a) / b)
    print("suggested rows (elo, nodes):")
    for elo, nodes, percent in rows:
        if nodes == 0:
            continue
        if elo >= lowest:
            suggested = 2 ** ((elo - a) / b)
        else:
            suggested = anchor * 2 ** ((elo - lowest) / slope_below)
        print(f"    {{{elo}, {max(1, round(suggested))}, {percent}}},  now {nodes}")


TIME_FENS = [
    "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 5",
    "2kr2nr/pp1n1ppp/2p1p3/q7/1b1P1B2/P1N2Q1P/1PP1BPP1/R3K2R w KQ - 1 14",
    "r1b1rbk1/1p3p1p/p2ppBp1/4P3/q4P1Q/P2B4/1PP3PP/1R3R1K w - - 0 24",
    "8/1P2Qr1k/2b3pp/2pBp3/5q2/1N2R3/6KP/8 w - - 5 54",
]
CLOCKS = [("10+0.1", 10000, 100), ("60+0.6", 60000, 600), ("5+3", 300000, 3000)]


def measure_times(engine):
    """Mean ms and depth of a move at every level and clock."""
    print(f"{'level':>6}" + "".join(f"{name + ' ms':>14}{'depth':>7}" for name, _, _ in CLOCKS))
    for elo in range(800, 2600, 100):
        row = f"{elo:>6}"
        for _, clock, increment in CLOCKS:
            times, depths = [], []
            for fen in TIME_FENS:
                script = (f"uci\nsetoption name OwnBook value false\n"
                          f"setoption name UCI_LimitStrength value true\n"
                          f"setoption name UCI_Elo value {elo}\nposition fen {fen}\n"
                          f"go wtime {clock} btime {clock} winc {increment} binc {increment}\n")
                proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
                proc.stdin.write(script)
                proc.stdin.flush()
                start = time.monotonic()
                depth = 0
                for line in proc.stdout:
                    words = line.split()
                    if words[:2] == ["info", "depth"] and "pv" in words:
                        depth = max(depth, int(words[2]))
                    if words and words[0] == "bestmove":
                        break
                ms = 1000 * (time.monotonic() - start)
                proc.stdin.write("quit\n")
                proc.stdin.close()
                proc.wait()
                times.append(ms)
                depths.append(depth)
            row += f"{statistics.fmean(times):>14.0f}{statistics.fmean(depths):>7.1f}"
        print(row, flush=True)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("tester", nargs="?")
    p.add_argument("--times", action="store_true")
    p.add_argument("--engine", default=os.path.join(HERE, "..", "build", "quill4"))
    p.add_argument("--reference", default="stockfish")
    p.add_argument("--openings", default="games.pgn")
    p.add_argument("--levels", default="1400,1800,2200,2300")
    p.add_argument("--tc", default="60+0.6")
    p.add_argument("--pairs", default="1000:1600,1600:2200")
    p.add_argument("--pairs-tc", default="10+0.1")
    p.add_argument("--games", type=int, default=60)
    p.add_argument("--concurrency", type=int, default=7)
    p.add_argument("--out", default="strength-matches")
    p.add_argument("--report-only", action="store_true")
    args = p.parse_args(argv)
    if args.times:
        measure_times(os.path.abspath(args.engine))
        return
    if not args.tester:
        p.error("the tester's path is needed for matches")
    args.levels = [int(x) for x in args.levels.split(",") if x]
    args.pairs = [tuple(int(y) for y in x.split(":")) for x in args.pairs.split(",") if x]
    args.engine = os.path.abspath(args.engine)
    args.openings = os.path.abspath(args.openings)
    args.tester = os.path.abspath(shutil.which(args.tester) or args.tester)
    reference = shutil.which(args.reference)
    if reference is None and not args.report_only:
        raise SystemExit(f"no reference engine {args.reference!r}")
    args.reference = os.path.abspath(reference) if reference else args.reference
    todo = matches(args)
    if not todo:
        raise SystemExit("no matches asked for")
    if not args.report_only:
        play(args, todo)
    report(args, todo)


if __name__ == "__main__":
    main(sys.argv[1:])
