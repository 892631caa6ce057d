"""A whole game over UCI, played the way a chess interface plays it: two
engines on a clock with increments, one of them pondering on the expected
reply (ponderhit when the prediction comes true, stop and a fresh search when
it does not). Every move must be legal and come in time; the game ends by
checkmate or stalemate (bestmove 0000) or after a ply limit."""
import time
import unittest

from uci_harness import EngineProcess, COORD_MOVE

MAX_PLIES = 160
INCREMENT_MS = 30


class GameOverUci(unittest.TestCase):
    def test_full_game_with_pondering(self):
        white = EngineProcess()
        black = EngineProcess()
        try:
            for engine, threads in ((white, 2), (black, 1)):
                engine.uci()
                engine.send("setoption name Threads value %d" % threads)
                engine.send("setoption name Ponder value true")
                engine.send("ucinewgame")
                engine.sync()
            clocks = [3000, 3000]  # ms, White and Black
            moves = []
            pondering = {white: None, black: None}  # the move an engine ponders on
            for ply in range(MAX_PLIES):
                side = ply % 2
                engine = (white, black)[side]
                go = "wtime %d btime %d winc %d binc %d" % (clocks[0], clocks[1], INCREMENT_MS,
                                                            INCREMENT_MS)
                last = moves[-1] if moves else None
                start = time.monotonic()
                if pondering[engine] is not None and pondering[engine] == last:
                    engine.send("ponderhit")
                else:
                    if pondering[engine] is not None:
                        engine.send("stop")  # the prediction failed: drop that search
                        engine.bestmove(5)
                    engine.send("position startpos moves " + " ".join(moves))
                    engine.send("go " + go)
                move, ponder, _ = engine.bestmove(10)
                elapsed_ms = int((time.monotonic() - start) * 1000)
                pondering[engine] = None
                if move == "0000":
                    break  # checkmate or stalemate
                self.assertRegex(move, COORD_MOVE)
                clocks[side] += INCREMENT_MS - elapsed_ms
                self.assertGreater(clocks[side], 0, "lost on time at ply %d" % ply)
                moves.append(move)
                # The other engine must accept the move (it reports illegal ones).
                other = (white, black)[1 - side]
                if pondering[other] is None:
                    other.send("position startpos moves " + " ".join(moves))
                    errors = [l for l in other.sync() if "illegal" in l]
                    self.assertEqual(errors, [], "ply %d: %s" % (ply, move))
                # Pondering: search the position after the expected reply.
                if ponder is not None and engine is black:
                    engine.send("position startpos moves " + " ".join(moves + [ponder]))
                    engine.send("go ponder " + go)
                    pondering[engine] = ponder
            self.assertGreater(len(moves), 20)
            for engine in (white, black):
                engine.send("quit")
                self.assertEqual(engine.wait_exit(10), 0)
        finally:
            white.close()
            black.close()


if __name__ == "__main__":
    unittest.main()
