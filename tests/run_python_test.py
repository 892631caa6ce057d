#!/usr/bin/env python3
"""Runs one end-to-end test file for CTest: exit status 0 when every test
passed, 1 when one failed, and 77 (the SKIP_RETURN_CODE of these tests) when
none failed but some were skipped, each named with its reason, so that CTest
reports the file as skipped rather than passed.

    run_python_test.py tests/protocol/test_uci.py
"""
import importlib.util
import os
import sys
import unittest

SKIPPED = 77


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = os.path.abspath(sys.argv[1])
    # The test's own folder first, for the harness modules beside it.
    sys.path.insert(0, os.path.dirname(path))
    name = os.path.splitext(os.path.basename(path))[0]
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    found.loader.exec_module(module)
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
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
