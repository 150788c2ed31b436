"""python3 -m quorl_python --cmakedir | --includes | --version"""
import argparse
import sys

import quorl_python


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m quorl_python",
        description="Where Quorl Python is installed, for build systems that start from Python.")
    parser.add_argument("--cmakedir", action="store_true",
                        help="print the directory of QuorlPythonConfig.cmake (for -DQuorlPython_DIR=)")
    parser.add_argument("--includes", action="store_true",
                        help="print the compiler flags for the headers of Quorl Python and of this Python")
    parser.add_argument("--version", action="store_true", help="print the library's version")
    args = parser.parse_args(argv)
    if not (args.cmakedir or args.includes or args.version):
        parser.print_help(sys.stderr)
        return 2
    try:
        if args.version:
            print(quorl_python.__version__)
        if args.includes:
            dirs = [quorl_python.get_include()] + quorl_python.get_python_includes()
            print(" ".join(f"-I{d}" for d in dirs))
        if args.cmakedir:
            print(quorl_python.get_cmake_dir())
    except quorl_python.NotInstalledError as error:
        print(f"python3 -m quorl_python: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
