"""The network tool as a user runs it: self-play data that survives a stop
and resumes, a short training run with its checkpoint and export, and the
errors of bad command lines."""
import os
import signal
import struct
import subprocess
import time
import unittest

from tool_harness import ToolTestCase, tool_path

RECORD = 32
NETWORK_BYTES = 32 + 768 * 256 * 2 + 256 * 2 + 512 * 2 + 4 + 4


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    return [data[i:i + RECORD] for i in range(0, len(data), RECORD)]


class NnueTool(ToolTestCase):
    TOOL = tool_path("quill4-nnue")
    TIMEOUT = 120

    def test_help(self):
        r = self.run_tool("--help")
        self.assertEqual(r.returncode, 0)
        for word in ("datagen", "train", "export", "--nodes", "--lambda", "--checkpoint"):
            self.assertIn(word, r.stdout)

    def test_bad_command_lines(self):
        data = self.path("none.bin")
        cases = [
            [], ["frobnicate"], ["datagen"], ["datagen", "--output"],
            ["datagen", "--output", data, "--nodes", "many"],
            ["datagen", "--output", data, "--nodes", "-5"],
            ["datagen", "--output", data, "--threads", "0"],
            ["datagen", "--output", data, "--colour", "white"],
            ["train", "--data", data],
            ["train", "--data", data, "--checkpoint", self.path("c"), "--lambda", "2"],
            ["train", "--data", data, "--checkpoint", self.path("c")],
            ["export", "--checkpoint", self.path("c"), "--export", self.path("n")],
        ]
        for args in cases:
            r = self.run_tool(*args)
            self.assertEqual(r.returncode, 1, args)
            self.assertIn("quill4-nnue:", r.stderr, args)
        self.assertFalse(os.path.exists(self.path("n")))

    def test_generate_resume_train_and_export(self):
        data = self.path("games.bin")
        gen = ["datagen", "--output", data, "--nodes", "300", "--hash", "1", "--threads", "2"]
        r = self.run_tool(*gen, "--games", "6")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("games 6 positions", r.stdout)
        first = records(data)
        self.assertGreater(len(first), 100)
        r = self.run_tool(*gen, "--games", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("games 8 positions", r.stdout)
        self.assertEqual(records(data)[:len(first)], first)

        ckpt, net = self.path("net.ckpt"), self.path("net.nnue")
        train = ["train", "--data", data, "--checkpoint", ckpt, "--export", net,
                 "--threads", "2", "--batch", "256", "--epochs", "2"]
        r = self.run_tool(*train)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("scale", r.stdout)
        self.assertIn("epoch 2/2 train loss", r.stdout)
        with open(net, "rb") as f:
            network = f.read()
        self.assertEqual(len(network), NETWORK_BYTES)
        self.assertEqual(network[:4], b"QNNU")
        self.assertEqual(struct.unpack("<8I", network[:32])[2:4], (768, 256))

        again = self.path("again.nnue")
        r = self.run_tool("export", "--checkpoint", ckpt, "--export", again)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(again, "rb") as f:
            self.assertEqual(f.read(), network)

    def test_a_stop_keeps_whole_games(self):
        data = self.path("games.bin")
        p = subprocess.Popen([self.TOOL, "datagen", "--output", data, "--nodes", "2000",
                              "--hash", "1", "--threads", "2", "--report", "1"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.time() + 60
            while time.time() < deadline and (
                    not os.path.exists(data) or os.path.getsize(data) == 0):
                time.sleep(0.05)
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=30)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.assertEqual(p.returncode, 0, err)
        kept = records(data)
        self.assertGreater(len(kept), 0)
        self.assertEqual(os.path.getsize(data) % RECORD, 0)
        self.assertEqual(kept[-1][29] & 1, 1)  # the last record ends its game
        self.assertIn("games", out)


if __name__ == "__main__":
    unittest.main()
