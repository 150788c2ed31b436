"""Runs the Python sessions of the documentation's pages as doctests, and the sample programs.

Every ```pycon block of a page (the pages under docs/, and the README) is one part of that page's session: the blocks run in order, in one
namespace, in a process of their own per page, with the sample modules importable. Every program
built from samples/programs/<name>.cpp runs and must print exactly samples/programs/<name>.out.

Usage: run_sessions.py DOCS_DIR MODULES_DIR PROGRAMS_DIR [PAGE...]"""
import doctest
import glob
import os
import re
import subprocess
import sys
import traceback



class _WholeExceptionText:
    """doctest compares only the last line format_exception_only gives, which is the last of the
    exception's notes when it has any; the pages show the whole text, so compare all of it."""

    def __getattr__(self, name):
        return getattr(traceback, name)

    @staticmethod
    def format_exception_only(*args):
        return ["".join(traceback.format_exception_only(*args))]


doctest.traceback = _WholeExceptionText()
FENCE = re.compile(r"^(?P<indent> *)(?P<fence>```+|~~~+)\s*pycon\s*$")


def sessions(path):
    """(line number, text) of every pycon block of a Markdown page."""
    blocks, lines = [], open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        start, indent, fence = i + 1, len(match["indent"]), match["fence"]
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() != fence:
            body.append(lines[i][indent:])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{path}:{start}: a pycon block is not closed")
        blocks.append((start, "\n".join(body) + "\n"))
        i += 1
    return blocks


def readme_shows_sample(readme, sample):
    """Whether the README's first C++ block is the sample file, from its first #include on."""
    with open(readme, encoding="utf-8") as f:
        match = re.search(r"^```cpp\n(.*?)^```", f.read(), re.M | re.S)
    with open(sample, encoding="utf-8") as f:
        text = f.read()
    return bool(match) and match.group(1) == text[text.index("#include"):]


def run_page(path):
    """Runs one page's session in this process; returns the number of failed examples."""
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS, verbose=False)
    namespace = {"__name__": "__main__"}
    for line, text in sessions(path):
        test = parser.get_doctest(text, namespace, os.path.relpath(path), path, line)
        if not test.examples:
            print(f"{path}:{line + 1}: a pycon block without a >>> line")
            runner.failures += 1
        runner.run(test, clear_globs=False)
        namespace = test.globs  # DocTest copies the namespace it is given
    return runner.summarize(verbose=False).failed


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--page":
        sys.exit(1 if run_page(sys.argv[2]) else 0)
    docs, modules, programs = (os.path.abspath(a) for a in sys.argv[1:4])
    only = sys.argv[4:]  # pages to run, relative to DOCS_DIR; all when none is named
    # The sample modules, and the library's Python package from the source tree.
    package = os.path.join(os.path.dirname(docs), "python")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [modules, package, os.environ.get("PYTHONPATH")])),
               PYTHONDONTWRITEBYTECODE="1")
    failed, pages, blocks = [], 0, 0
    readme = os.path.join(os.path.dirname(docs), "README.md")
    if not only and not readme_shows_sample(readme, os.path.join(docs, "samples", "geometry.cpp")):
        failed.append("README.md (its C++ example is not docs/samples/geometry.cpp)")
    for page in sorted(glob.glob(os.path.join(docs, "**", "*.md"), recursive=True)) + [readme]:
        count = len(sessions(page))
        if not count or (only and os.path.relpath(page, docs) not in only):
            continue
        pages, blocks = pages + 1, blocks + count
        if subprocess.run([sys.executable, __file__, "--page", page], env=env, cwd=docs).returncode:
            failed.append(os.path.relpath(page, docs))
    sources = sorted(glob.glob(os.path.join(docs, "samples", "programs", "*.cpp"))) if not only else []
    for source in sources:
        name = os.path.splitext(os.path.basename(source))[0]
        with open(os.path.splitext(source)[0] + ".out", encoding="utf-8") as f:
            expected = f.read()
        run = subprocess.run([os.path.join(programs, name)], env=env, cwd=docs, capture_output=True, text=True)
        if run.returncode != 0 or run.stdout != expected:
            print(f"program {name}: exit status {run.returncode}, printed:\n{run.stdout}{run.stderr}"
                  f"expected:\n{expected}")
            failed.append(f"program {name}")
    print(f"sessions: {blocks} blocks on {pages} pages, {len(sources)} programs; "
          + (f"failed: {', '.join(failed)}" if failed else "all as shown"))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
