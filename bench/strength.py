#!/usr/bin/env python3
"""Calibration of the strength levels (UCI_LimitStrength/UCI_Elo): plays Quill
at each level against a reference engine at the same UCI_Elo at every clock
asked for, and Quill's levels against each other, then prints the results
(W-D-L, Elo with its 95 % error, losses on time, time and depth per move),
each level's rating on the reference's scale at every clock, and the node
budgets a fit would give each row of the table in src/search/strength.cpp.

    bench/strength.py TESTER [--engine QUILL] [--reference ENGINE]
        [--openings bench/balanced.epd] [--levels 1400,1800,2200]
        [--tcs 30+0.3,60+0.6] [--pairs 1000:1400,1000:1600,1600:2200]
        [--pairs-tc 10+0.1] [--full ELO,...] [--games 100] [--concurrency 3]
        [--out DIR] [--table strength.cpp] [--report-only]
    bench/strength.py --times [--engine QUILL]

TESTER is fastchess, or any tester that takes fastchess's options (-engine,
-each, -openings, -rounds, -games, -repeat, -concurrency, -recover, -pgnout).
The reference defaults to "stockfish" on PATH, both engines limited, one
thread and 16 MB each, Quill without its book. Every match plays the same
openings in the file's order, each twice with the colours swapped, one
tester run per opening: --concurrency runs at a time, the clocks in the
order given and, within a clock, the matches in turn, so that every level
gets games from the start. A finished pair of games is kept as
DIR/<match>/games-NNN.pgn; a run stopped (kill its process group) and
started again with the same command plays only the pairs not yet kept,
losing the games that were under way. --report-only prints the figures of
the games kept so far without playing (also while a run goes on).

--full plays Quill at full strength against the reference at each ELO
given, at every clock beside the levels: where full strength lies on the
scale bounds the levels that a budget can reach.

Quill's levels against each other play at --pairs-tc: a level's moves come
from its node budget alone, so these games do not depend on the clock as
long as the time share of the clock does not cut the search short. They tie
the levels below the reference's lowest UCI_Elo (Stockfish 15.1: 1350) to
the scale: a level's rating there is its higher partner's rating at that
clock less the pair's result.

The fit, at each clock: each level's rating on the reference's scale is its
number plus its result; a straight line through (log2 of the budget,
rating) gives the Elo per doubling of nodes and the budget for every row
inside the measured range. Below the lowest measured level the rows follow
the Elo per doubling that Quill's own levels show against each other.
The budgets are read from --table, by default src/search/strength.cpp of
this tree: give a copy of the file the measured engine was built from when
the tree's table has changed since.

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
ROW = re.compile(r"\{(\d+),\s*(\d+),\s*(\d+)(?:,\s*(\d+))?\}")
PLAN = re.compile(r"(Short|Long)PlanMs = (\d+);")
COMMENT = re.compile(r"\{([^}]*)\}")
MOVE_COMMENT = re.compile(r"^([+-]?(?:\d+\.\d+|M\d+))/(\d+) (\d+(?:\.\d+)?)s")
TAG = re.compile(r'^\[(\w+) "(.*)"\]$')


def read_table(path=TABLE):
    """The rows (elo, short-clock nodes, long-clock nodes, percent) of the
    engine's level table, and the plans (ms) of the two clocks (None where
    the table has one budget per level)."""
    with open(path) as f:
        text = f.read()
    start = text.index("Levels[]")
    rows = []
    for m in ROW.findall(text[start:text.index("};", start)]):
        elo, a, b, c = m
        rows.append((int(elo), int(a), int(b), int(c)) if c else (int(elo), int(a), int(a), int(b)))
    if not rows:
        raise SystemExit(f"no level table in {path}")
    plans = dict(PLAN.findall(text))
    return rows, (int(plans["Short"]), int(plans["Long"])) if len(plans) == 2 else None


def first_plan(tc):
    """The full-strength plan (ms) of a first move at a clock "S+I"."""
    seconds, _, increment = tc.partition("+")
    t = round(float(seconds) * 1000) - 100
    return max(-1, min((t + 25 * round(float(increment or 0) * 1000)) // 25, t // 2))


def budget(table, elo, plan=0):
    """The node budget of a setting on a move planned at `plan` ms (0: no
    clock), as the engine computes it (0: none)."""
    rows, plans = table
    if elo >= rows[-1][0]:
        return 0
    lo = hi = rows[0]
    t = 0.0
    if elo > rows[0][0]:
        i = next(k for k, row in enumerate(rows) if row[0] >= elo)
        lo, hi = rows[i - 1], (rows[i] if rows[i][2] else rows[i - 1])
        t = (elo - lo[0]) / (rows[i][0] - lo[0])
    short, long = (int(lo[c] * (hi[c] / lo[c]) ** t + 0.5) for c in (1, 2))
    if short == long or plans is None or plan == 0 or plan >= plans[1]:
        return long
    if plan <= plans[0]:
        return short
    x = math.log(plan / plans[0]) / math.log(plans[1] / plans[0])
    return int(short * (long / short) ** x + 0.5)


class Match:
    """One match: Quill at `elo` (the side whose result is counted) against
    the reference at the same number, or against Quill at `low`; `full`:
    Quill at full strength against the reference at `elo`."""

    def __init__(self, args, elo, tc, low=None, phase=0, full=False):
        self.elo, self.tc, self.low, self.phase, self.full = elo, tc, low, phase, full
        self.player = "Quill" if full else f"Quill{elo}"
        if low is None:
            self.name = f"{'full' if full else 'level'}-{elo}-{tc}"
            other = ["-engine", f"cmd={args.reference}", f"name=Ref{elo}",
                     "option.UCI_LimitStrength=true", f"option.UCI_Elo={elo}"]
        else:
            self.name = f"pair-{elo}-{low}-{tc}"
            other = quill(args, low)
        self.engines = quill(args, None if full else elo) + other
        self.folder = os.path.join(args.out, self.name)


def quill(args, elo):
    """Quill at a level, or at full strength (None)."""
    if elo is None:
        return ["-engine", f"cmd={args.engine}", "name=Quill", "option.OwnBook=false",
                "option.UCI_LimitStrength=false"]
    return ["-engine", f"cmd={args.engine}", f"name=Quill{elo}", "option.OwnBook=false",
            "option.UCI_LimitStrength=true", f"option.UCI_Elo={elo}"]


def matches(args):
    """Every match, in the order of play: the clocks in turn, the pairs of
    Quill's own levels beside the first clock's levels."""
    out = []
    for index, tc in enumerate(args.tcs):
        out += [Match(args, elo, tc, phase=index) for elo in args.levels]
        out += [Match(args, elo, tc, phase=index, full=True) for elo in args.full]
        if index == 0:
            out += [Match(args, high, args.pairs_tc, low) for low, high in args.pairs]
    return out


def pair_file(match, k):
    return os.path.join(match.folder, f"games-{k:03d}.pgn")


def play(args, todo):
    """Plays every opening pair not yet kept, --concurrency tester runs at a
    time. A run's games are kept only when both finished."""
    pairs = (args.games + 1) // 2
    with open(args.openings) as f:
        openings = sum(1 for line in f if line.strip())
    if openings < pairs:
        raise SystemExit(f"{args.openings} has {openings} openings, {pairs} are needed")
    jobs = []
    for phase in sorted(set(m.phase for m in todo)):
        for k in range(pairs):
            jobs += [(m, k) for m in todo
                     if m.phase == phase and not os.path.exists(pair_file(m, k))]
    for m in todo:
        os.makedirs(m.folder, exist_ok=True)
    print(f"{len(jobs)} opening pairs to play", flush=True)
    done = [0]

    def run(job):
        match, k = job
        final = os.path.abspath(pair_file(match, k))
        partial = final[:-len(".pgn")] + ".part"
        work = os.path.join(os.path.abspath(match.folder), f"run-{k:03d}")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        if os.path.exists(partial):
            os.remove(partial)
        command = [args.tester] + match.engines + [
            "-each", f"tc={match.tc}", "option.Hash=16", "option.Threads=1",
            "-openings", f"file={args.openings}", "format=epd", "order=sequential",
            f"start={k + 1}", "-rounds", "1", "-games", "2", "-repeat", "-concurrency", "1",
            "-recover", "-pgnout", f"file={partial}"]
        with open(os.path.join(work, "log.txt"), "w") as log:
            code = subprocess.run(command, cwd=work, stdout=log, stderr=subprocess.STDOUT).returncode
        games = read_games(partial) if os.path.exists(partial) else []
        finished = [g for g in games if g[0].get("Result", "*") != "*"]
        done[0] += 1
        if code == 0 and len(finished) == 2:
            os.replace(partial, final)
            shutil.rmtree(work, ignore_errors=True)
            print(f"[{done[0]}/{len(jobs)}] {match.name} pair {k}: "
                  + " ".join(g[0].get("Result") for g in games), flush=True)
        else:
            print(f"[{done[0]}/{len(jobs)}] {match.name} pair {k}: the tester ended with {code}"
                  f" after {len(finished)} games; not kept", file=sys.stderr, flush=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.concurrency)) as pool:
        list(pool.map(run, jobs))


def match_games(match):
    """The games of one match, from every opening pair kept so far."""
    games = []
    if os.path.isdir(match.folder):
        for file in sorted(os.listdir(match.folder)):
            if file.startswith("games-") and file.endswith(".pgn"):
                games += read_games(os.path.join(match.folder, file))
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
    """W, D, L of `player`, its losses on time, the games that did not end
    by the rules, and per move of `player`: (seconds, depth)."""
    w = d = l = time_losses = 0
    odd, moves = [], []
    for tags, body in games:
        white = tags.get("White") == player
        result = tags.get("Result", "*")
        won = None
        if result == "1/2-1/2":
            d += 1
        elif result in ("1-0", "0-1"):
            won = (result == "1-0") == white
            if won:
                w += 1
            else:
                l += 1
        termination = tags.get("Termination", "")
        if termination == "time forfeit" and won is False:
            time_losses += 1
        if result == "*" or termination not in ("", "normal", "adjudication"):
            odd.append(f"{tags.get('White')}-{tags.get('Black')} {result} {termination}")
        for ply, comment in enumerate(COMMENT.findall(body)):
            m = MOVE_COMMENT.match(comment)
            if m and (ply % 2 == 0) == (white == (tags.get("FEN", "- w").split()[1] == "w")):
                moves.append((float(m.group(3)), int(m.group(2))))
    return w, d, l, time_losses, odd, moves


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
    table = read_table(args.table)
    results = {}
    print(f"{'match':<24}{'tc':>8}{'games':>7}{'W-D-L':>12}{'Elo (95 %)':>16}{'time':>6}"
          f"{'score':>7}{'ms/move':>9}{'depth':>7}{'budget':>9}")
    for m in todo:
        games = match_games(m)
        if not games:
            print(f"{m.name:<24}{m.tc:>8}      0")
            continue
        w, d, l, time_losses, odd, moves = tally(games, m.player)
        diff, err = elo_of(w, d, l)
        ms = 1000 * statistics.fmean(x[0] for x in moves) if moves else 0.0
        depth = statistics.median(x[1] for x in moves) if moves else 0
        nodes = 0 if m.full else budget(table, m.elo, first_plan(m.tc))
        score = f"{100 * (w + d / 2) / (w + d + l):.0f} %"
        print(f"{m.name:<24}{m.tc:>8}{w + d + l:>7}{f'{w}-{d}-{l}':>12}"
              f"{f'{diff:+.0f} +- {err:.0f}':>16}{time_losses:>6}{score:>7}{ms:>9.0f}"
              f"{depth:>7g}{nodes or 'none':>9}")
        for game in odd:
            print(f"    not ended by the rules: {game}")
        results[m.name] = (diff, err)
    print("(budget: that of the first move; the Elo of a pair is the higher level's;"
          " full-N: full strength against the reference at N)")

    # Quill's levels against each other: Elo per doubling of the budget.
    slopes = []
    plan = first_plan(args.pairs_tc)
    for low, high in args.pairs:
        r = results.get(Match(args, high, args.pairs_tc, low).name)
        nodes_low, nodes_high = budget(table, low, plan), budget(table, high, plan)
        if r and math.isfinite(r[0]) and nodes_low and nodes_high:
            slopes.append((low, high, r[0] / math.log2(nodes_high / nodes_low), r[1]))
    for low, high, slope, _ in slopes:
        print(f"\nQuill {high} against {low}: {slope:.0f} Elo per doubling of nodes")
    fits = {}
    for tc in args.tcs:
        plan = first_plan(tc)
        rated = {}
        for elo in args.levels:
            r = results.get(Match(args, elo, tc).name)
            if r and math.isfinite(r[0]):
                rated[elo] = (elo + r[0], r[1])
        # Below the reference's range through a pair with a rated level, at
        # the Elo per doubling that pair showed.
        for low, high, slope, err in slopes:
            if low not in rated and high in rated:
                doublings = math.log2(budget(table, high, plan) / budget(table, low, plan))
                rated[low] = (rated[high][0] - slope * doublings, math.hypot(rated[high][1], err))
        if not rated:
            continue
        print(f"\nat {tc} (first move planned {plan} ms), ratings on the reference's scale:")
        for elo in sorted(rated):
            rating, err = rated[elo]
            print(f"    {elo}: {rating:.0f} +- {err:.0f} ({rating - elo:+.0f})")
        for elo in args.full:
            r = results.get(Match(args, elo, tc, full=True).name)
            if r and math.isfinite(r[0]):
                print(f"    full strength: {elo + r[0]:.0f} +- {r[1]:.0f}")
        points = [(math.log2(budget(table, e, plan)), rated[e][0]) for e in args.levels
                  if e in rated and budget(table, e, plan)]
        if len(points) < 2:
            print("    a fit needs two levels against the reference with a budget")
            continue
        a, b = line_fit(points)
        print(f"    fit: {b:.0f} Elo per doubling of nodes")
        lowest = min(e for e in args.levels if e in rated)
        below = [slope for low, _, slope, _ in slopes if low < lowest]
        slope_below = statistics.fmean(below) if below else b
        anchor = 2 ** ((lowest - a) / b)
        fits[plan] = {}
        for elo, *_ in table[0]:
            if not budget(table, elo):
                continue
            if elo >= lowest:
                fits[plan][elo] = 2 ** ((elo - a) / b)
            else:
                fits[plan][elo] = anchor * 2 ** ((elo - lowest) / slope_below)
    if not fits:
        return
    # The rows: the shortest clock measured gives the short column, the
    # longest the long one.
    short, long = min(fits), max(fits)
    plans = table[1]
    print(f"\nsuggested rows (elo, nodes at a plan of {short} ms, at {long} ms, time share):")
    if plans and (short, long) != plans:
        print(f"    (the table's clocks plan {plans[0]} and {plans[1]} ms: set ShortPlanMs and"
              " LongPlanMs to the clocks measured)")
    for elo, _, _, percent in table[0]:
        if elo not in fits[short]:
            continue
        now = (budget(table, elo, -1), budget(table, elo, 0))
        print(f"    {{{elo}, {max(1, round(fits[short][elo]))}, {max(1, round(fits[long][elo]))},"
              f" {percent}}},  now {now[0]}, {now[1]}")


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
    p.add_argument("--openings", default=os.path.join(HERE, "balanced.epd"))
    p.add_argument("--levels", default="1400,1800,2200")
    p.add_argument("--tcs", default="30+0.3,60+0.6")
    p.add_argument("--pairs", default="1000:1400,1000:1600,1600:2200")
    p.add_argument("--full", default="")
    p.add_argument("--pairs-tc", default="10+0.1")
    p.add_argument("--games", type=int, default=100)
    p.add_argument("--concurrency", type=int, default=3)
    p.add_argument("--out", default="strength-matches")
    p.add_argument("--table", default=TABLE)
    p.add_argument("--report-only", action="store_true")
    args = p.parse_args(argv)
    if args.times:
        measure_times(os.path.abspath(args.engine))
        return
    if not args.tester:
        p.error("the tester's path is needed for matches")
    args.levels = [int(x) for x in args.levels.split(",") if x]
    args.tcs = [x for x in args.tcs.split(",") if x]
    args.full = [int(x) for x in args.full.split(",") if x]
    args.pairs = [tuple(int(y) for y in x.split(":")) for x in args.pairs.split(",") if x]
    args.engine = os.path.abspath(args.engine)
    args.openings = os.path.abspath(args.openings)
    args.out = os.path.abspath(args.out)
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
