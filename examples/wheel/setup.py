"""Builds the package's extension modules with CMake and puts them, with the Quorl Python runtime
they share, into the package directory of the wheel.

Quorl Python is found through its Python package (``quorl_python.get_cmake_dir()``), so the
installed library's quorl_python must be importable by the Python running this build, e.g.
``PYTHONPATH=PREFIX/lib/python3.11/site-packages pip wheel --no-build-isolation --no-deps .``
"""
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PACKAGE = "quorl_shapes"
MODULES = ["_shapes", "_measure"]


class CMakeBuild(build_ext):
    def run(self):
        import quorl_python

        source = Path(__file__).parent.resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        prefix = source / "src" if self.inplace else Path(self.build_lib).resolve()
        subprocess.check_call([
            "cmake", "-S", str(source), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}",
            f"-DQuorlPython_DIR={quorl_python.get_cmake_dir()}", f"-DPACKAGE={PACKAGE}"])
        subprocess.check_call(["cmake", "--build", str(build), "-j", str(os.cpu_count() or 1)])
        subprocess.check_call(["cmake", "--install", str(build), "--prefix", str(prefix)])


setup(ext_modules=[Extension(f"{PACKAGE}.{name}", sources=[]) for name in MODULES],
      cmdclass={"build_ext": CMakeBuild})
