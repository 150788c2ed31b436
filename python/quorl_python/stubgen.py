"""Writes .pyi stubs for built extension modules.

    python3 -m quorl_python.stubgen MODULE [MODULE ...] -o DIR [--import MODULE ...]

Each module is imported and described from what it exposes at run time: functions (with
@overload for overloaded ones), classes with their bases, methods, static methods, properties
(read-only where they have no setter), enumerations with their values, module attributes and
docstrings. Types are the Python type names the docstrings show; exposed classes of other
modules are qualified and imported. A package module `a.b` is written to DIR/a/b.pyi.
"""
import argparse
import importlib
import inspect
import keyword
import os
import re
import sys

LIBRARY_MODULE = "Quorl.Python"
ANY = "typing.Any"
# Attributes every class has at run time; they are not part of a class's interface.
CLASS_INTERNALS = {
    "__module__", "__doc__", "__dict__", "__weakref__", "__slots__",
    "__qualname__", "__safe_for_unpickling__", "__reduce__", "__getstate_manages_dict__",
}
# Signatures whose parameter types mypy checks against object's own (Liskov): exposed operators
# compare with their own types, so these are marked as deliberate overrides.
OVERRIDES = {"__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__hash__", "__bool__",
             "__init__", "__new__", "__getstate__", "__setstate__", "__reduce__", "__str__",
             "__repr__", "__format__", "__int__", "__float__", "__index__", "__abs__", "__neg__",
             "__pos__", "__invert__", "__round__"}
# The metaclass of exposed classes, declared privately in each stub.
METACLASS = "_ExposedClass"
DOTTED = re.compile(r"[A-Za-z_][A-Za-z_0-9]*(?:\.[A-Za-z_][A-Za-z_0-9]*)+")


def is_library_function(obj):
    return type(obj).__module__ == LIBRARY_MODULE and type(obj).__name__ == "function"


def is_enum_class(cls):
    return any(b.__module__ == LIBRARY_MODULE and b.__name__ == "enum" for b in cls.__mro__[1:])


def is_exposed_class(cls):
    return isinstance(cls, type) and (
        type(cls).__module__ == LIBRARY_MODULE or is_enum_class(cls))


class Writer:
    def __init__(self, module):
        self.module = module
        self.name = module.__name__
        self.imports = {"typing"}
        self.lines = []
        # Exposed classes of this module by identity, with their dotted names in the stub
        # (nested classes are reached through their enclosing class).
        self.paths = {}
        self.collect_paths(vars(module), "")

    def collect_paths(self, namespace, prefix):
        for name, value in namespace.items():
            if is_exposed_class(value) and value.__module__ == self.name and id(value) not in self.paths:
                self.paths[id(value)] = prefix + name
                self.collect_paths(vars(value), prefix + name + ".")

    # Names --------------------------------------------------------------------------------
    def type_name(self, t):
        if t is type(None):
            return "None"
        if id(t) in self.paths:
            return self.paths[id(t)]
        module = getattr(t, "__module__", "builtins")
        qualname = getattr(t, "__qualname__", t.__name__)
        if module == "builtins":
            return qualname
        if module == LIBRARY_MODULE or module.startswith("Quorl."):
            return ANY
        if module == self.name:
            return qualname
        self.imports.add(module)
        return f"{module}.{qualname}"

    def annotation(self, a):
        if a is inspect.Parameter.empty:
            return ANY
        if a is None:
            return "None"
        if isinstance(a, type):
            return self.type_name(a)
        text = str(a)
        if text.startswith("Quorl."):
            return ANY

        def qualify(match):
            dotted = match.group(0)
            module, _, rest = dotted.rpartition(".")
            if module == self.name:
                return rest
            if module in ("typing", "collections.abc") or module.startswith("Quorl"):
                return dotted if not module.startswith("Quorl") else ANY
            self.imports.add(module)
            return dotted

        return DOTTED.sub(qualify, text)

    # Pieces -------------------------------------------------------------------------------
    def emit(self, indent, text):
        self.lines.append("    " * indent + text)

    def docstring(self, indent, doc):
        if not doc or not isinstance(doc, str):
            return False
        doc = inspect.cleandoc(doc).replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
        body = doc.splitlines() or [""]
        body[0] = '"""' + body[0]
        body[-1] += '"""'
        for line in body:
            self.emit(indent, line) if line else self.lines.append("")
        return True

    def parameters(self, sig, method):
        out = []
        seen_keyword_only = False
        previous = None
        for i, p in enumerate(sig.parameters.values()):
            kind = p.kind
            if previous == inspect.Parameter.POSITIONAL_ONLY and kind != previous:
                out.append("/")
            if kind == inspect.Parameter.KEYWORD_ONLY and not seen_keyword_only:
                if not any(q.kind == inspect.Parameter.VAR_POSITIONAL
                           for q in sig.parameters.values()):
                    out.append("*")
                seen_keyword_only = True
            name = p.name if not keyword.iskeyword(p.name) else p.name + "_"
            if method and i == 0:
                text = name
            elif kind == inspect.Parameter.VAR_POSITIONAL:
                text = f"*{name}: {ANY}"
            elif kind == inspect.Parameter.VAR_KEYWORD:
                text = f"**{name}: {ANY}"
            else:
                text = f"{name}: {self.annotation(p.annotation)}"
                if p.default is not inspect.Parameter.empty:
                    text += " = ..."
            out.append(text)
            previous = kind
        if previous == inspect.Parameter.POSITIONAL_ONLY:
            out.append("/")
        return ", ".join(out)

    def function(self, indent, name, fn, method=False, static=False):
        heads = []
        try:
            signatures = fn.__signatures__
        except (TypeError, ValueError):
            # Parameters Python cannot express (a default before a required parameter).
            signatures = []
            heads.append(f"def {name}(*args: {ANY}, **kwargs: {ANY}) -> {ANY}:")
        for sig in signatures:
            params = self.parameters(sig, method and not static)
            returns = "None" if name == "__init__" else self.annotation(sig.return_annotation)
            head = f"def {name}({params}) -> {returns}:"
            if head not in heads:
                heads.append(head)
        overloaded = len(heads) > 1
        # Overloads are tried in the order the module's dispatch tries them; mypy's checks of
        # overlapping overloads and of overrides do not apply to what the module does.
        ignore = ""
        if overloaded:
            ignore = "  # type: ignore[misc, override]"
        elif method and name in OVERRIDES:
            ignore = "  # type: ignore[override]"
        for head in heads:
            if overloaded:
                self.emit(indent, "@typing.overload")
            if static:
                self.emit(indent, "@staticmethod")
            if overloaded:
                self.emit(indent, head + " ..." + ignore)
            else:
                self.emit(indent, head + ignore)
                if not self.docstring(indent + 1, fn.__doc__):
                    self.lines[-1] = "    " * indent + head + " ..." + ignore
                else:
                    self.emit(indent + 1, "...")

    def other_callable(self, name, fn):
        """A callable the module holds that is not one of its own functions (a C function)."""
        try:
            sig = inspect.signature(fn)
        except (TypeError, ValueError):
            self.emit(0, f"def {name}(*args: {ANY}, **kwargs: {ANY}) -> {ANY}: ...")
            return
        self.emit(0, f"def {name}({self.parameters(sig, False)}) -> "
                     f"{self.annotation(sig.return_annotation)}: ...")

    def property(self, indent, name, prop):
        returns = ANY
        if prop.fget is not None and is_library_function(prop.fget):
            sigs = prop.fget.__signatures__
            if len(sigs) == 1:
                returns = self.annotation(sigs[0].return_annotation)
        self.emit(indent, "@property")
        self.emit(indent, f"def {name}(self) -> {returns}:")
        if not self.docstring(indent + 1, prop.__doc__):
            self.lines[-1] += " ..."
        else:
            self.emit(indent + 1, "...")
        if prop.fset is not None:
            self.emit(indent, f"@{name}.setter")
            self.emit(indent, f"def {name}(self, value: {returns}) -> None: ...")

    def value(self, indent, name, value, class_var=False):
        t = self.type_name(type(value))
        if class_var:
            t = f"typing.ClassVar[{t}]"
        comment = ""
        if isinstance(value, int) and not isinstance(value, bool) and type(value) is not int:
            comment = f"  # value {int(value)}"
        elif isinstance(value, (int, float, str, bool)) and len(repr(value)) < 60:
            comment = f"  # value {value!r}"
        self.emit(indent, f"{name}: {t}{comment}")

    def klass(self, indent, name, cls):
        bases = [b for b in cls.__bases__ if b.__module__ != LIBRARY_MODULE and b is not object]
        if is_enum_class(cls):
            bases = [int]
        base_text = ", ".join([self.type_name(b) for b in bases] +
                              ([f"metaclass={METACLASS}"] if not is_enum_class(cls) else []))
        self.emit(indent, f"class {name}({base_text}):" if base_text else f"class {name}:")
        start = len(self.lines)
        self.docstring(indent + 1, cls.__doc__)
        if is_enum_class(cls):
            own = self.type_name(cls)
            self.emit(indent + 1, f"values: typing.ClassVar[dict[int, {own}]]")
            self.emit(indent + 1, f"names: typing.ClassVar[dict[str, {own}]]")
        for member, value in vars(cls).items():
            if member in CLASS_INTERNALS or (is_enum_class(cls) and member in ("values", "names")):
                continue
            if isinstance(value, staticmethod) and is_library_function(value.__func__):
                self.function(indent + 1, member, value.__func__, static=True)
            elif is_library_function(value):
                self.function(indent + 1, member, value, method=True)
            elif isinstance(value, property):
                self.property(indent + 1, member, value)
            elif is_exposed_class(value):
                self.klass(indent + 1, member, value)
            elif not callable(value) and (not member.startswith("__") or
                                          member == "__instance_size__"):
                self.value(indent + 1, member, value, class_var=True)
        if len(self.lines) == start:
            self.emit(indent + 1, "...")

    def write(self):
        self.docstring(0, self.module.__doc__)
        for name, value in vars(self.module).items():
            if name.startswith("__") and name.endswith("__"):
                continue
            if is_library_function(value):
                self.function(0, name, value)
            elif is_exposed_class(value) and value.__module__ == self.name:
                self.klass(0, name, value)
            elif inspect.ismodule(value):
                self.imports.add(value.__name__)
            elif isinstance(value, type):
                self.emit(0, f"{name} = {self.type_name(value)}")
            elif callable(value):
                self.other_callable(name, value)
            else:
                self.value(0, name, value)
        header = [f"import {m}" for m in sorted(self.imports) if m != self.name]
        if any(f"metaclass={METACLASS}" in line for line in self.lines):
            header += ["", f"class {METACLASS}(type): ..."]
        doc_end = 0
        if self.lines and self.lines[0].startswith('"""'):
            doc_end = next(i for i, line in enumerate(self.lines)
                           if line.endswith('"""') and (i > 0 or len(line) > 3)) + 1
        return "\n".join(self.lines[:doc_end] + header + [""] + self.lines[doc_end:]) + "\n"


def stub_text(module_name):
    """The .pyi text of the importable module `module_name`."""
    return Writer(importlib.import_module(module_name)).write()


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m quorl_python.stubgen",
                                     description="Writes .pyi stubs for built extension modules.")
    parser.add_argument("modules", nargs="+", metavar="MODULE")
    parser.add_argument("-o", "--output", required=True, metavar="DIR")
    parser.add_argument("--import", dest="imports", action="append", default=[], metavar="MODULE",
                        help="import MODULE first (a module whose classes the stubbed ones use, "
                             "so that their types are known); may be repeated")
    args = parser.parse_args(argv)
    # Every module first: the classes of one name the parameter types of another.
    for name in args.imports + args.modules:
        try:
            importlib.import_module(name)
        except ImportError as e:
            print(f"stubgen: cannot import {name}: {e}", file=sys.stderr)
            return 1
    for name in args.modules:
        text = stub_text(name)
        path = os.path.join(args.output, *name.split(".")) + ".pyi"
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
