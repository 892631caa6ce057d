"""Drives the quill4 executable in xboard mode, on top of the UCI harness's
process wrapper, and checks games with a second engine process in UCI mode
(the referee), which lists legal moves and validates move sequences."""
import re
import subprocess

from uci_harness import ENGINE, EngineProcess, EngineTestCase


def pointer_bits():
    """The engine's pointer width, from its "compiler" command: the limits
    of Hash and Threads are larger on 64-bit targets."""
    if not ENGINE:
        return 64
    out = subprocess.run([ENGINE], input="compiler\nquit\n", capture_output=True, text=True,
                         timeout=60).stdout
    found = re.search(r"^target: .*, (\d+)-bit pointers$", out, re.M)
    return int(found.group(1)) if found else 64


MAX_HASH_MB, MAX_THREADS = (65536, 1024) if pointer_bits() >= 64 else (1024, 64)

FEATURE_LINE = (
    'feature name=0 san=0 usermove=0 time=1 sigint=0 sigterm=0 pause=0 reuse=1 analyze=1 '
    'colors=0 setboard=1 nps=1 smp=1 debug=0 draw=0 playother=1 '
    'variants="normal,fischerandom" ics=0 memory=1 ping=1 egt="syzygy" option="Clear Hash -button" '
    f'option="Hash -spin 4 1 {MAX_HASH_MB}" option="Threads -spin 1 1 {MAX_THREADS}" '
    'option="OwnBook -check 1" '
    'option="LimitStrength -check 0" option="Elo -spin 2500 800 2500" '
    'option="MultiPV -spin 1 1 256" option="NullMove -check 1" option="SyzygyPath -path <empty>" '
    'option="SyzygyProbeDepth -spin 1 1 100" option="Syzygy50MoveRule -check 1" '
    'option="SyzygyProbeLimit -spin 7 0 7" option="Use NNUE -check 0" '
    'option="EvalFile -file <internal>" myname="quill4 0.38" done=1')

# depth, score, centiseconds, nodes, then the moves in SAN.
THINKING = re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+( \(\S+\))?( \S+)*$")
RESULT = re.compile(r"^(1-0|0-1|1/2-1/2) \{[^}]+\}$")


class XboardEngine(EngineProcess):
    """One engine in xboard mode."""

    def handshake(self):
        self.send("xboard")
        self.send("protover 2")
        return self.read_until(lambda l: l.startswith("feature "), 10)[-1]

    def ping(self, n=1, timeout=10.0):
        """Sends ping and returns the lines before the pong."""
        self.send("ping %d" % n)
        return self.read_until(lambda l: l == "pong %d" % n, timeout)[:-1]

    def engine_move(self, timeout=30.0):
        """Lines up to the next "move" line; returns (move, lines)."""
        lines = self.read_until(lambda l: l.startswith("move "), timeout)
        return lines[-1].split()[1], lines


class Referee:
    """A second engine in UCI mode that knows the rules."""

    def __init__(self):
        self.proc = EngineProcess()
        self.proc.uci()

    def legal_moves(self, position):
        self.proc.send("position " + position)
        self.proc.send("divide 1")
        lines = self.proc.read_until(lambda l: l.startswith("took "), 10)
        return [l.split()[0] for l in lines if re.match(r"^\S+ \d+$", l)]

    def fen(self, position):
        self.proc.send("position " + position)
        self.proc.send("dump")
        line = self.proc.read_until(lambda l: l.startswith("fen: "), 10)[-1]
        self.proc.read_until(lambda l: l.startswith("eval: "), 10)
        return line[5:]

    def is_legal(self, position, moves):
        self.proc.send("position %s moves %s" % (position, " ".join(moves)))
        return not [l for l in self.proc.sync() if "illegal" in l]

    def coordinates(self, position):
        """The legal moves of the position as (SAN, coordinates); divide writes SAN."""
        fen = self.fen(position)
        result = []
        for san in self.legal_moves(position):
            candidates = san_candidates(fen, san)
            if len(candidates) > 1:  # a pinned piece makes SAN look ambiguous
                candidates = [c for c in candidates if self.is_legal(position, [c])]
            if len(candidates) != 1:
                raise AssertionError("cannot read %s in %s: %r" % (san, fen, candidates))
            result.append((san, candidates[0]))
        return result

    def close(self):
        self.proc.close()


def board_from_fen(fen):
    """Square name -> piece letter."""
    board = {}
    for row, rank in enumerate(fen.split()[0].split("/")):
        file = 0
        for ch in rank:
            if ch.isdigit():
                file += int(ch)
            else:
                board["abcdefgh"[file] + str(8 - row)] = ch
                file += 1
    return board


def san_candidates(fen, san):
    """The coordinate moves a SAN move of the position may stand for: one,
    unless a pin decides (castling stays O-O or O-O-O)."""
    board = board_from_fen(fen)
    white = fen.split()[1] == "w"
    text = san.rstrip("+#")
    if text in ("O-O", "O-O-O"):
        return [text]  # read by the engine in every variant
    promo = ""
    if "=" in text:
        text, promo = text.split("=")
        promo = promo.lower()
    piece = text[0] if text[0] in "NBRQK" else "P"
    body = text[1:] if piece != "P" else text
    capture = "x" in body
    body = body.replace("x", "")
    target, hint = body[-2:], body[:-2]
    letter = piece if white else piece.lower()
    candidates = []
    for square, p in board.items():
        if p != letter or any(h not in square for h in hint):
            continue
        if piece == "P" and capture != (square[0] != target[0]):
            continue
        if reaches(board, square, target, piece, white):
            candidates.append(square)
    return [c + target + promo for c in candidates]


def reaches(board, source, target, piece, white):
    fx, fy = "abcdefgh".index(source[0]), int(source[1])
    tx, ty = "abcdefgh".index(target[0]), int(target[1])
    dx, dy = tx - fx, ty - fy
    if piece == "P":
        step = 1 if white else -1
        if dx == 0:
            between = "abcdefgh"[fx] + str(fy + step)
            return dy == step or (dy == 2 * step and fy in (2, 7) and between not in board)
        return abs(dx) == 1 and dy == step
    if piece == "N":
        return sorted((abs(dx), abs(dy))) == [1, 2]
    if piece == "K":
        return max(abs(dx), abs(dy)) == 1
    straight = dx == 0 or dy == 0
    diagonal = abs(dx) == abs(dy)
    if (piece == "R" and not straight) or (piece == "B" and not diagonal) or \
            (piece == "Q" and not (straight or diagonal)):
        return False
    sx, sy = (dx > 0) - (dx < 0), (dy > 0) - (dy < 0)
    x, y = fx + sx, fy + sy
    while (x, y) != (tx, ty):
        if "abcdefgh"[x] + str(y) in board:
            return False
        x, y = x + sx, y + sy
    return True


class XboardTestCase(EngineTestCase):
    """A fresh engine in xboard mode for every test; it must end cleanly."""

    def setUp(self):
        self.engine = XboardEngine(with_book=self.with_book)
        self.feature = self.engine.handshake()

    def no_move_for(self, seconds):
        """Lines of the given time; none of them a move."""
        lines = self.engine.read_for(seconds)
        self.assertFalse([l for l in lines if l.startswith("move ")], lines)
        return lines

    def assert_plays(self):
        """The engine still thinks and plays a move for the side to move."""
        self.engine.send("st 1")
        self.engine.send("go")
        move, _ = self.engine.engine_move(20)
        self.assertRegex(move, r"^([a-h][1-8][a-h][1-8][nbrq]?|O-O|O-O-O)$")
