"""The project's command-line tools (quill4-book, quill4-nnue) run as a user
runs them: each test in a scratch folder of its own, the tool taken from the
build folder (QUILL_BINARY_DIR, as CTest sets it)."""
import os
import subprocess
import tempfile
import unittest


def tool_path(name):
    """The executable of a tool of the build."""
    return os.path.join(os.environ.get("QUILL_BINARY_DIR", "build"), name)


class ToolTestCase(unittest.TestCase):
    """Tests of the tool TOOL (its path), each run of it held to TIMEOUT
    seconds."""
    TOOL = ""
    TIMEOUT = 60

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        """A file of the test's scratch folder."""
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        """A scratch file holding the bytes `data`; its path."""
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def run_tool(self, *args):
        return subprocess.run([self.TOOL, *args], capture_output=True, text=True,
                              timeout=self.TIMEOUT)
