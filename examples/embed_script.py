"""Run by the embedding example through exec_file."""
import sys

greeting = f"hello from Python {sys.version_info.major}.{sys.version_info.minor}"
