"""Quill under a real xboard: a short match against Fair-Max with Quill in
its own xboard protocol, another with Quill over UCI through xboard's UCI
support (polyglot), and Fischer random games of Quill against itself, all on
a virtual display. From the saved PGN every game must have a real result and
legal moves.

Needs xboard, xvfb-run, fairymax and polyglot; the test is skipped without
them (CI installs them)."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from uci_harness import ENGINE
from xboard_harness import Referee, san_candidates

GAMES = 2
# Ends that are not a real result: a flag fall, an illegal move, a false
# claim, an engine that died or stopped answering.
BAD_ENDS = re.compile(r"time|illegal|false|forfeit|crash|exit|disconnect|lost|stalls|"
                      r"not respond|unknown|error", re.IGNORECASE)


def find(program):
    return shutil.which(program) or shutil.which(program, path="/usr/games")


def read_pgn(text):
    """(headers, SAN moves, final comment) of each game."""
    games = []
    for chunk in re.split(r"\n(?=\[Event )", text.strip()):
        headers = dict(re.findall(r'^\[(\w+) "([^"]*)"\]$', chunk, re.MULTILINE))
        body = "\n".join(l for l in chunk.splitlines() if not l.startswith("["))
        comments = re.findall(r"\{([^}]*)\}", body)
        body = re.sub(r"\{[^}]*\}", " ", body)
        body = re.sub(r"\([^)]*\)", " ", body)
        tokens = [t for t in body.split() if not re.match(r"^\d+\.+$", t)]
        result = tokens.pop() if tokens and tokens[-1] in ("1-0", "0-1", "1/2-1/2", "*") else None
        tokens = [re.sub(r"^\d+\.+", "", t) for t in tokens]
        games.append((headers, [t for t in tokens if t], comments[-1] if comments else "",
                      result))
    return games


class XboardMatch(unittest.TestCase):
    def setUp(self):
        self.tools = {p: find(p) for p in ("xboard", "xvfb-run", "fairymax", "polyglot")}
        missing = [p for p, path in self.tools.items() if not path]
        if missing:
            raise unittest.SkipTest("not installed: " + ", ".join(missing))
        if not ENGINE or not os.path.exists(ENGINE):
            raise unittest.SkipTest("QUILL_ENGINE is not set to the engine executable")
        self.dir = tempfile.TemporaryDirectory()
        self.referee = Referee()

    def tearDown(self):
        self.referee.close()
        self.dir.cleanup()

    def fairymax_command(self):
        """Fair-Max behind a filter: Debian's 5.0b crashes now and then on a
        command it does not know, and xboard sends "computer" every game."""
        script = os.path.join(self.dir.name, "fairymax-filtered")
        if not os.path.exists(script):
            with open(script, "w") as f:
                f.write("#!/bin/sh\ngrep --line-buffered -v -x computer | exec '%s'\n"
                        % self.tools["fairymax"])
            os.chmod(script, 0o755)
        return script

    def run_match(self, name, extra):
        work = self.dir.name
        pgn = os.path.join(work, name + ".pgn")
        debug = os.path.join(work, name + ".debug")
        # xboard finds fairymax and polyglot (Debian puts them in /usr/games) by name.
        dirs = {os.path.dirname(self.tools[p]) for p in ("fairymax", "polyglot")}
        env = dict(os.environ, HOME=work,
                   PATH=":".join([os.environ.get("PATH", "")] + sorted(dirs)))
        command = [
            self.tools["xvfb-run"], "-a", self.tools["xboard"],
            "-fcp", ENGINE, "-fd", work, "-scp", self.fairymax_command(), "-sd", work,
            "-mg", str(GAMES), "-tc", "0:12", "-inc", "0.1", "-sgf", pgn,
            "-autoCallFlag", "true", "-testClaims", "true", "-adjudicateDrawMoves", "120",
            "-xexit", "-saveSettingsOnExit", "false", "-ponderNextMove", "true",
            "-debug", "-nameOfDebugFile", debug,
        ]
        command += extra
        try:
            run = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=240)
        except subprocess.TimeoutExpired:
            self.fail("the match did not end in time")
        output = run.stdout.decode("utf-8", "replace")
        self.assertTrue(os.path.exists(pgn), output[-2000:])
        with open(pgn, encoding="utf-8", errors="replace") as f:
            games = read_pgn(f.read())
        self.assertEqual(len(games), GAMES, output[-2000:])
        with open(debug, encoding="utf-8", errors="replace") as f:
            log = f.read()
        return games, log

    def check_games(self, games):
        for headers, moves, last_comment, result in games:
            name = "%s - %s" % (headers.get("White"), headers.get("Black"))
            self.assertIn(headers.get("Result"), ("1-0", "0-1", "1/2-1/2"), name)
            self.assertEqual(result, headers.get("Result"), name)
            self.assertNotRegex(last_comment, BAD_ENDS, name)
            self.assertIn("quill4", name)
            start = "fen " + headers["FEN"] if "FEN" in headers else "startpos"
            played = []
            for san in moves:
                fen = self.referee.fen(start + " moves " + " ".join(played))
                legal = [c for c in san_candidates(fen, san)
                         if self.referee.is_legal(start, played + [c])]
                self.assertEqual(len(legal), 1, "%s: %s after %s" % (name, san, played))
                played.append(legal[0])
            self.assertGreater(len(played), 0, name)

    def test_native_protocol(self):
        games, log = self.run_match("native", [])
        self.check_games(games)
        # Quill spoke xboard: its feature line reached the interface.
        self.assertIn('myname="quill4 0.38"', log)

    def test_uci_through_polyglot(self):
        games, log = self.run_match("uci", ["-firstIsUCI", "true"])
        self.check_games(games)
        self.assertIn("polyglot", log.lower())

    def test_fischer_random_against_itself(self):
        # Fair-Max does not play Fischer random chess: Quill plays both sides,
        # from random start positions, castling as O-O and O-O-O.
        second = os.path.join(self.dir.name, "second")
        os.mkdir(second)
        games, log = self.run_match("frc", ["-variant", "fischerandom", "-scp", ENGINE,
                                            "-sd", second])
        self.check_games(games)
        self.assertTrue(all("FEN" in headers for headers, _, _, _ in games))
        self.assertIn(">first : variant fischerandom", log)


if __name__ == "__main__":
    unittest.main()
