#!/usr/bin/env python3
"""An engine as a user has it after an install, a package or an unzip,
started from a folder of its own as a chess interface starts it: --version
and --help answer and end without reading the input; in a UCI and an xboard
session the engine names the book it opened and plays a book move in the
start position. Run from a folder without a book:

    installed_engine.py [--crlf] --book END COMMAND...

END is how the path of the book the engine must open ends (separators may
be / or \\); COMMAND starts the engine (an emulator first where needed).
"""
import os
import re
import subprocess
import sys

from target_sessions import BOOK, Engine


def answers_at_once(command, argument, first_line):
    """The argument's text, with an input that stays open and unwritten."""
    with subprocess.Popen(command + [argument], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as proc:
        try:
            status = proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            sys.exit(f"{argument}: still running after 60 s (reading its input?)")
        lines = proc.stdout.read().decode("utf-8", "replace").splitlines()
    assert status == 0, f"{argument}: exit status {status}"
    assert lines and lines[0].rstrip("\r").startswith(first_line), f"{argument}: {lines[:3]}"
    return lines


def book_note(engine, book_end, note="info string "):
    """The book the engine names; `note` starts a note in its protocol."""
    line, _ = engine.expect(re.escape(note) + r"(no )?book", 30)
    path = line[len(note + "book "):].replace("\\", "/")
    assert line.startswith(note + "book ") and path.endswith(book_end), \
        f"the book opened is not ...{book_end}: {line}"
    return path


def main():
    args = sys.argv[1:]
    line_end = "\n"
    if args and args[0] == "--crlf":
        line_end, args = "\r\n", args[1:]
    if len(args) < 3 or args[0] != "--book":
        sys.exit(__doc__)
    book_end, command = args[1].replace("\\", "/"), args[2:]
    if os.path.exists("quill2015.cb"):
        sys.exit("run from a folder without a book")

    version = answers_at_once(command, "--version", "quill4 0.38")
    answers_at_once(command, "--help", "Usage: quill4")
    print("--version and --help end at once:", " / ".join(l.rstrip("\r") for l in version))

    uci = Engine(command, line_end)
    uci.send("uci")
    _, seen = uci.expect(r"uciok$", 30)
    assert not any("no book found" in l for l in seen), seen
    uci.send("book")
    path = book_note(uci, book_end)
    uci.send("position startpos")
    uci.send("go wtime 60000 btime 60000")
    line, seen = uci.expect(r"bestmove ", 10)
    assert line.split()[1] in BOOK, line
    assert not any(l.startswith("info depth") for l in seen), f"searched, not a book move: {seen}"
    uci.quit()
    print("UCI: book", path, "and the book move", line.split()[1])

    xboard = Engine(command, line_end)
    xboard.send("xboard")
    xboard.send("protover 2")
    xboard.expect(r"feature .*done=1", 30)
    xboard.send("book")
    book_note(xboard, book_end, "# ")
    xboard.send("new")
    xboard.send("st 1")
    xboard.send("go")
    line, _ = xboard.expect(r"move ", 10)
    assert line.split()[1] in BOOK, line
    xboard.quit()
    print("xboard: the book move", line.split()[1])


if __name__ == "__main__":
    main()
