"""Shared pytest setup: the reference-drift check (``no_drift``) comes from the library's own
pytest plugin, quorl_python.testing, imported from the checkout."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))

pytest_plugins = ["quorl_python.testing"]
