"""Shared pytest setup: the reference-drift check (``no_drift``) comes from the library's own
pytest plugin, quorl_python.testing, imported from the checkout."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))

pytest_plugins = ["quorl_python.testing"]


def _for_python2_only(name):
    with open(os.path.join(_here, name), encoding="utf-8") as f:
        return any(line.startswith("# needs:") and "python2" in line.split()
                   for line in f.read(4000).splitlines())


# Files for 2.7 only (a "# needs: python2" line) are not collected when a directory is run.
_here = os.path.dirname(os.path.abspath(__file__))
collect_ignore = [name for name in os.listdir(_here)
                  if name.startswith("test_") and name.endswith(".py") and _for_python2_only(name)]
