"""The ``{benchmark-tables}`` directive: the sections of the benchmark's report file, as written.

bash bench/run.sh writes its report to build/bench/report.txt (QUORL_BENCH_REPORT names another
file): a first line saying where and when it ran, then sections that start with "== title". Each
section becomes a heading and its text a literal block, so no figure on the page is typed by hand.
Without a report the page says how to make one."""
import os

from docutils import nodes
from docutils.parsers.rst import Directive

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def report_path():
    return os.environ.get("QUORL_BENCH_REPORT", os.path.join(ROOT, "build", "bench", "report.txt"))


def sections(text):
    """(title, body) pairs; text before the first "== " line is the section "calls"."""
    result, title, body = [], "calls", []
    for line in text.splitlines():
        if line.startswith("== "):
            if any(l.strip() for l in body):
                result.append((title, "\n".join(body).strip("\n")))
            title, body = line[3:].strip(), []
        else:
            body.append(line)
    if any(l.strip() for l in body):
        result.append((title, "\n".join(body).strip("\n")))
    return result


class BenchmarkTables(Directive):
    has_content = False

    def run(self):
        path = report_path()
        self.state.document.settings.record_dependencies.add(path)
        if not os.path.exists(path):
            return [nodes.paragraph(text=f"This build found no benchmark report ({os.path.relpath(path, ROOT)}): "
                                         "run bash bench/run.sh, then build the site again.")]
        with open(path, encoding="utf-8") as f:
            first, _, rest = f.read().partition("\n")
        result = [nodes.paragraph(text=first.strip())]
        for title, body in sections(rest):
            block = nodes.literal_block(body, body)
            block["language"] = "text"
            result += [nodes.rubric(text=title), block]
        return result
