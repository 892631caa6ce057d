"""A large hash table through the executable: once "isready" has answered
after the size is set or the table cleared, its memory is there and no
search waits for it, so a short fixed-time search ends on time from the
first one on, at 4 and at 8 GB. Skipped where the machine lacks the memory
or the build is a sanitizer's (its shadow memory would be several times
the table)."""
import time
import unittest

from uci_harness import EngineProcess

# Kept free beside the table: the engine's other memory, and the test's.
SPARE_MB = 1024
# The limit of "go movetime 100" as an interface that plays bullet sees it.
LIMIT_S = 0.120


def available_mb():
    try:
        with open("/proc/meminfo") as info:
            for line in info:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) // 1024
    except OSError:
        pass
    return None


class LargeHash(unittest.TestCase):
    def check_searches_on_time(self, hash_mb):
        free = available_mb()
        if free is None or free < hash_mb + SPARE_MB:
            self.skipTest("%d MB of hash needs %d MB available, the machine has %s"
                          % (hash_mb, hash_mb + SPARE_MB, free))
        engine = EngineProcess()
        try:
            engine.uci()
            engine.send("compiler")
            build = engine.sync()
            if any("sanitizer" in line.lower() for line in build):
                self.skipTest("a sanitizer's build: its shadow memory would be several times the table")
            engine.send("setoption name Hash value %d" % hash_mb)
            # The table's memory comes in before the answer (a few seconds at most).
            self.assertEqual(engine.sync(60), [])
            took = []
            for _ in range(10):
                engine.send("ucinewgame")
                self.assertEqual(engine.sync(30), [])
                engine.send("position startpos")
                start = time.monotonic()
                engine.send("go movetime 100")
                engine.bestmove(10)
                took.append(time.monotonic() - start)
            late = [round(t * 1000) for t in took if t > LIMIT_S]
            self.assertEqual(late, [], "ms of each go movetime 100 at Hash %d: %s"
                             % (hash_mb, [round(t * 1000) for t in took]))
        finally:
            engine.close()

    def test_4_gb(self):
        self.check_searches_on_time(4096)

    def test_8_gb(self):
        self.check_searches_on_time(8192)


if __name__ == "__main__":
    unittest.main()
