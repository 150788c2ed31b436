"""Checks and generated content of the documentation site.

- The reference page must have one entry per public name of the headers, and every entry must
  name something the headers declare (header_names.py reads them with clang).
- Every message the runtime and the headers raise (runtime_messages.py) must be on the errors
  page, in its fixed text.
- The page the pickling refusal of the runtime names (src/object/pickle_support.cpp) must exist
  in the built site at the path its address gives, under html_baseurl.
- ``{benchmark-tables}`` renders the tables of the benchmark's result files."""
import os
import re

from sphinx.util import logging

import benchmark_tables
import header_names
import runtime_messages

logger = logging.getLogger(__name__)
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ENTRY = re.compile(r"^#{3,4} `([^`]+)`", re.M)
PICKLING = re.compile(r'pickling_documentation\[\]\s*=\s*"([^"]+)"')


def reference_entries(path):
    with open(path, encoding="utf-8") as f:
        return ENTRY.findall(f.read())


def check_reference(app):
    required, declared, _ = header_names.header_names(os.path.join(ROOT, "include"))
    entries = reference_entries(os.path.join(app.srcdir, "reference.md"))
    path = "reference"
    seen = set()
    for name in entries:
        if name in seen:
            logger.warning(f"the reference has two entries for `{name}`", location=(path, None))
        seen.add(name)
        if name not in declared:
            logger.warning(f"the reference has an entry for `{name}`, which no public header declares",
                           location=(path, None))
    for name in sorted(required - seen):
        logger.warning(f"the public name `{name}` has no entry in the reference", location=(path, None))


def check_errors_page(app):
    with open(os.path.join(app.srcdir, "errors.md"), encoding="utf-8") as f:
        page = f.read()
    for message, where in sorted(runtime_messages.messages(ROOT).items()):
        if message not in page:
            logger.warning(f"the message raised at {where} is not on the errors page: {message!r}",
                           location=("errors", None))


def pickling_address():
    with open(os.path.join(ROOT, "src", "object", "pickle_support.cpp"), encoding="utf-8") as f:
        match = PICKLING.search(f.read())
    if not match:
        raise RuntimeError("src/object/pickle_support.cpp names no pickling page any more")
    return match.group(1)


def write_pickling_page(app, exception):
    """The runtime's address for pickling, resolved in the built site: a page there that sends the
    reader on to the guide's pickling page."""
    if exception or app.builder.format != "html":
        return
    address, base = pickling_address(), app.config.html_baseurl
    if not address.startswith(base):
        logger.warning(f"the pickling refusal names {address}, outside the site's address {base}")
        return
    relative = address[len(base):].strip("/")
    target = os.path.join(app.outdir, relative, "index.html")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    up = "../" * (relative.count("/") + 1)
    with open(target, "w", encoding="utf-8") as f:
        f.write(f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>Pickling</title>'
                f'<meta http-equiv="refresh" content="0; url={up}guide/pickling.html">'
                f'<link rel="canonical" href="{up}guide/pickling.html"></head>'
                f'<body><a href="{up}guide/pickling.html">Pickling</a></body></html>\n')


def setup(app):
    app.connect("builder-inited", check_reference)
    app.connect("builder-inited", check_errors_page)
    app.connect("build-finished", write_pickling_page)
    app.add_directive("benchmark-tables", benchmark_tables.BenchmarkTables)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
