"""The public names of the header layer, read from the headers themselves.

The names are what clang lists as declared in namespace quorl::python (and its user-facing
namespaces self_ns and numeric) after including every public header, and the macros that remain
defined after that include and are defined outside detail/. Everything else (detail, compat,
converter, objects and api internals, operators, deduction guides, template parameters) is left
out of the check; entries may still name it, and must then name something that exists."""
import os
import re
import subprocess
import sysconfig

# Namespaces whose own names must each have an entry, and nested namespaces that are internals.
CHECKED = ("quorl::python::", "quorl::python::self_ns::", "quorl::python::numeric::")
INTERNAL = {"detail", "compat", "converter", "objects", "api", "self_ns", "numeric", "aux"}
MACRO = re.compile(r"^\s*#\s*define\s+(QUORL_\w+)", re.M)


def public_headers(include_dir):
    headers = []
    for folder, _, files in os.walk(os.path.join(include_dir, "quorl")):
        if os.path.basename(folder) == "detail":
            continue
        headers += [os.path.relpath(os.path.join(folder, f), include_dir) for f in files if f.endswith(".hpp")]
    return sorted(headers)


# Where the optional libraries of opt-in headers (eigen.hpp) live.
OPTIONAL_INCLUDES = [d for d in ("/usr/include/eigen3",) if os.path.isdir(d)]


def clang(include_dir, headers, *flags):
    source = "".join(f"#include <{h}>\n" for h in headers)
    command = ["clang++", "-std=c++17", "-x", "c++", "-", "-I", include_dir,
               "-I", sysconfig.get_paths()["include"],
               *[f for d in OPTIONAL_INCLUDES for f in ("-isystem", d)], *flags]
    run = subprocess.run(command, input=source, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("the public headers do not compile together:\n" + run.stderr[-4000:])
    return run.stdout


def header_names(include_dir):
    """(names that need an entry, every qualified name declared under quorl::python, the macros)."""
    headers = public_headers(include_dir)
    declared = set()
    for line in clang(include_dir, headers, "-fsyntax-only", "-Xclang", "-ast-list").splitlines():
        name = re.sub(r"<.*", "", line.strip())
        if name.startswith("quorl::python::"):
            declared.add(name[len("quorl::python::"):])
    required = set()
    for name in declared:
        parts = name.split("::")
        if len(parts) == 2 and parts[0] in ("self_ns", "numeric"):
            leaf = parts[1]
        elif len(parts) == 1:
            leaf = parts[0]
        else:
            continue
        if not leaf or leaf in INTERNAL or leaf.startswith(("operator", "<")) or re.fullmatch(r"[A-Z]", leaf):
            continue
        required.add(name)
    defined = set(re.findall(r"#define (QUORL_\w+)", clang(include_dir, headers, "-E", "-dM")))
    public_macros = set()
    for header in headers:
        with open(os.path.join(include_dir, header), encoding="utf-8") as f:
            public_macros.update(MACRO.findall(f.read()))
    macros = public_macros & defined
    return required | macros, declared | macros, macros
