"""Quorl Python's helpers for build systems and test suites.

- ``python3 -m quorl_python --cmakedir | --includes | --version``: where the CMake package and the
  headers are, for build systems that start from Python;
- ``quorl_python.testing``: a pytest plugin with the reference-drift check
  (``pytest -p quorl_python.testing``);
- :func:`runtime_version`: the version of the runtime a built module is running with.
"""
import ctypes
import os
import re
import sysconfig

_here = os.path.dirname(os.path.abspath(__file__))

try:  # Written by the build when the library is installed.
    from . import _installed
except ImportError:  # Imported from a source checkout.
    _installed = None

_source_root = os.path.dirname(os.path.dirname(_here))


def _from_source_tree():
    return _installed is None and os.path.isfile(
        os.path.join(_source_root, "include", "quorl", "python", "version.hpp"))


def _read_source_version():
    path = os.path.join(_source_root, "include", "quorl", "python", "version.hpp")
    with open(path, encoding="utf-8") as header:
        text = header.read()
    parts = [re.search(rf"#define QUORL_PYTHON_VERSION_{p} (\d+)", text) for p in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise RuntimeError(f"{path} does not define QUORL_PYTHON_VERSION_MAJOR/MINOR/PATCH")
    return ".".join(m.group(1) for m in parts)


if _installed is not None:
    __version__ = _installed.version
elif _from_source_tree():
    __version__ = _read_source_version()
else:
    raise ImportError(f"quorl_python at {_here} is neither installed (no _installed.py) nor in a "
                      "source checkout of the library")


class NotInstalledError(RuntimeError):
    """Raised for a path that only an installed library has (the CMake package)."""


def _installed_path(relative):
    return os.path.normpath(os.path.join(_here, relative))


def get_cmake_dir():
    """The directory holding QuorlPythonConfig.cmake: pass it as ``-DQuorlPython_DIR=...``."""
    if _installed is None:
        raise NotInstalledError(
            f"quorl_python is imported from the source checkout {_source_root}, which has no "
            "CMake package: install the library (cmake --install BUILD --prefix PREFIX) and use "
            "the quorl_python installed there, or add_subdirectory() the checkout instead of "
            "find_package(QuorlPython)")
    return _installed_path(_installed.cmake_dir)


def get_include():
    """The directory holding quorl/python.hpp."""
    if _installed is None:
        return os.path.join(_source_root, "include")
    return _installed_path(_installed.include_dir)


def get_python_includes():
    """The running interpreter's include directories (Python.h, pyconfig.h), without repeats."""
    dirs = []
    for name in ("include", "platinclude"):
        path = sysconfig.get_path(name)
        if path and path not in dirs:
            dirs.append(path)
    return dirs


def runtime_version(module):
    """The version of the Quorl Python runtime the extension module ``module`` uses.

    The runtime is found through the module's own dependencies, so the answer is the runtime that
    module really bound to (a wheel's bundled one, say), not whichever is installed.
    """
    path = getattr(module, "__file__", None)
    if not path or not path.endswith(tuple(_extension_suffixes())):
        raise TypeError(f"{module!r} is not an extension module")
    library = ctypes.CDLL(path)
    try:
        function = library.quorl_python_runtime_version
    except AttributeError:
        raise TypeError(f"{module.__name__} ({path}) is not built with Quorl Python") from None
    function.restype = ctypes.c_char_p
    function.argtypes = []
    return function().decode("ascii")


def _extension_suffixes():
    import importlib.machinery

    return importlib.machinery.EXTENSION_SUFFIXES
