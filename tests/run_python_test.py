#!/usr/bin/env python3
"""Runs end-to-end tests for CTest: exit status 0 when every test passed, 1
when one failed, and 77 (the SKIP_RETURN_CODE of these tests) when none failed
but some were skipped, each named with its reason, so that CTest reports the
test as skipped rather than passed.

    run_python_test.py tests/protocol/test_uci.py              every test of the file
    run_python_test.py tests/protocol/test_uci.py Go.test_x    one test of it
    run_python_test.py --list tests/protocol/test_uci.py       the names of its tests

CMake lists each file's tests when it configures and registers one CTest
test per test method, so that CTest spreads them over the processors. The
tests import their harnesses from tests/support, which this runner puts on
the import path: run a test file through it (CI does so too).
"""
import importlib.util
import os
import sys
import unittest

SKIPPED = 77


# The harnesses every end-to-end test imports (uci_harness, xboard_harness
# and the rest), wherever the test lives.
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support")


def load_module(path):
    path = os.path.abspath(path)
    sys.path.insert(0, SUPPORT)
    name = os.path.splitext(os.path.basename(path))[0]
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    found.loader.exec_module(module)
    return module


def test_names(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from test_names(item)
        else:
            # The id is module.Class.method; CTest gets Class.method.
            yield item.id().split(".", 1)[1]


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--list":
        module = load_module(args[1])
        for name in test_names(unittest.defaultTestLoader.loadTestsFromModule(module)):
            print(name)
        return 0
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    module = load_module(args[0])
    loader = unittest.defaultTestLoader
    if len(args) == 2:
        suite = loader.loadTestsFromName(args[1], module)
    else:
        suite = loader.loadTestsFromModule(module)
    if suite.countTestCases() == 0:
        print("no test named %s in %s" % (args[1] if len(args) == 2 else "test_*", args[0]))
        return 1
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        for test, reason in result.skipped:
            print("skipped: %s: %s" % (test.id(), reason))
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
