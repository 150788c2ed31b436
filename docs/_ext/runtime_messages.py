"""The messages the runtime and the headers raise, read from their sources.

A message is the string literal (adjacent literals joined) given to PyErr_SetString,
PyErr_Format, compat::raise_format, raise, PyErr_WarnEx or a thrown std::runtime_error /
std::invalid_argument, and the notes of argument errors. Its fixed text before the first format directive is what the errors page
must show; literals too short to say anything on their own (a bare "%s") are left out."""
import os
import re

CALL = re.compile(r"\b(?:PyErr_SetString|PyErr_Format|raise_format|raise|runtime_error|invalid_argument"
                  r"|refuse|note\(\s*(?:text|format)|why = format)"
                  r"\s*\(\s*(?:[\w.]+\s*,\s*)?((?:\"(?:[^\"\\]|\\.)*\"\s*)+)")
LITERAL = re.compile(r"\"((?:[^\"\\]|\\.)*)\"")
SHORTEST = 12


def messages(root):
    """{fixed text: "file:line"} over src/ and include/."""
    found = {}
    for top in ("src", "include"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".cpp", ".hpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for match in CALL.finditer(text):
                    message = "".join(LITERAL.findall(match.group(1)))
                    message = message.replace('\\"', '"').replace("\\n", " ")
                    fixed = re.split(r"%", message)[0].strip()
                    if len(fixed) >= SHORTEST:
                        line = text.count("\n", 0, match.start()) + 1
                        found.setdefault(fixed, f"{os.path.relpath(path, root)}:{line}")
    return found
