"""Writes .pyi stubs for built extension modules.

    python3 -m quorl_python.stubgen MODULE [MODULE ...] -o DIR [--import MODULE ...]
                                    [--package NAME=DIR ...]

Each module is imported and described from what it exposes at run time: functions (with
@overload for overloaded ones), classes with their bases and nested classes, methods, static
methods, properties (read-only where they have no setter), static properties, both kinds of
enumeration with their members, exception classes with their bases, module attributes,
submodules and docstrings. Types are the Python type names the signatures show; classes of other
modules are qualified and imported. A package module `a.b` is written to DIR/a/b.pyi; a module
with submodules becomes a stub package (DIR/a/__init__.pyi beside DIR/a/sub.pyi).

What a stub cannot express (a name that is a keyword, a value of a type without a module, an
object that fails to describe itself) is left out with a comment saying why, or typed Any. Every
stub is parsed before it is written: a module whose stub would not parse is an error (exit 1) and
no file is written.
"""
import argparse
import ast
import enum
import importlib
import inspect
import os
import sys
import types

from quorl_python._stub_names import ANNOTATED, ANY, LIBRARY_MODULE, Namer, is_stub_name

# Attributes every class has at run time; they are not part of a class's interface.
CLASS_INTERNALS = {
    "__module__", "__doc__", "__dict__", "__weakref__", "__slots__", "__qualname__",
    "__reduce__", "__init_subclass__", "__subclasshook__",
}
# Special attributes the library sets on exposed classes, part of their interface.
CLASS_VALUES = {"__instance_size__", "__safe_for_unpickling__", "__getstate_manages_dict__"}
# Signatures whose parameter types mypy checks against object's own (Liskov): exposed operators
# compare with their own types, so these are marked as deliberate overrides.
OVERRIDES = {"__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__hash__", "__bool__",
             "__init__", "__new__", "__getstate__", "__setstate__", "__reduce__", "__str__",
             "__repr__", "__format__", "__int__", "__float__", "__index__", "__abs__", "__neg__",
             "__pos__", "__invert__", "__round__", "__contains__", "__len__", "__iter__",
             "__getitem__", "__setitem__", "__delitem__"}
# In-place operators: mypy compares them with the binary operator of the same name, which an
# exposed class may define with other operand types.
IN_PLACE = {"__i%s__" % op for op in ("add", "sub", "mul", "matmul", "truediv", "floordiv",
                                      "mod", "pow", "lshift", "rshift", "and", "xor", "or")}
# The type flag of classes that other classes may derive from.
BASETYPE_FLAG = 1 << 10

# The metaclass of exposed classes, declared privately in each stub.
METACLASS = "_ExposedClass"
Parameter = inspect.Parameter
CALLABLE = "typing.Callable[..., %s]" % ANY


class StubError(Exception):
    """A module whose stub cannot be written."""


def is_library_function(obj):
    return type(obj).__module__ == LIBRARY_MODULE and type(obj).__name__ == "function"


def is_library_enum(cls):
    return any(b.__module__ == LIBRARY_MODULE and b.__name__ == "enum" for b in cls.__mro__[1:])


def is_exposed_class(cls):
    return isinstance(cls, type) and (type(cls).__module__ == LIBRARY_MODULE or is_library_enum(cls))


def describe_error(e):
    try:
        return "%s: %s" % (type(e).__name__, e)
    except Exception:  # an exception whose str() fails too
        return type(e).__name__


def safe_repr(value, limit=60):
    """repr(value) for a comment, or None when it fails, is long or spans lines."""
    try:
        text = repr(value)
    except Exception:
        return None
    if not isinstance(text, str) or len(text) > limit or not text.isprintable():
        return None
    return text


def quoted_docstring(doc):
    """The lines of `doc` as a triple-quoted string literal that parses back to it."""
    doc = inspect.cleandoc(doc)
    out = []
    for i, c in enumerate(doc):
        if c == "\\":
            out.append("\\\\")
        elif c == '"' and (i + 1 == len(doc) or doc[i + 1] == '"'):
            out.append('\\"')  # no two quotes in a row, none last: the literal ends where it should
        elif c in "\n\t" or c.isprintable():
            out.append(c)
        else:
            out.append(c.encode("unicode_escape").decode())
    text = "".join(out).encode("utf-8", "backslashreplace").decode("utf-8")
    return ('"""' + text + '"""').split("\n")


class Writer:
    def __init__(self, module):
        self.module = module
        self.name = module.__name__
        self.lines = []
        self.warnings = []
        self.submodules = []
        self.class_stack = []  # the paths of the classes being written, innermost last
        # Classes of this module by identity, with their dotted paths in the stub: the first place
        # they are found, module level first (a class that is also an attribute of itself, or of
        # another class, is named where it was defined).
        self.paths = {}
        level = [(vars(module), "")]
        while level:
            following = []
            for namespace, prefix in level:
                for name, value in list(namespace.items()):
                    if self.is_own_class(value) and is_stub_name(name) and id(value) not in self.paths:
                        self.paths[id(value)] = prefix + name
                        following.append((dict(vars(value)), prefix + name + "."))
            level = following
        self.namer = Namer(self.name, self.paths)

    def is_own_class(self, value):
        try:
            return isinstance(value, type) and getattr(value, "__module__", None) == self.name
        except Exception:  # a class whose __module__ is a failing descriptor
            return False

    def annotation(self, a):
        return self.namer.annotation(a, inspect.Parameter.empty)

    # Pieces -------------------------------------------------------------------------------
    def emit(self, indent, text):
        self.lines.append("    " * indent + text)

    def skip(self, indent, name, why):
        self.emit(indent, "# %s: left out, %s" % (name if is_stub_name(name) else repr(name)[:60], why))
        self.warnings.append("%s: %s left out: %s" % (self.name, name, why))

    def docstring(self, indent, doc):
        if not doc or not isinstance(doc, str):
            return False
        for line in quoted_docstring(doc):
            self.emit(indent, line) if line else self.lines.append("")
        return True

    def parameters(self, sig, method):
        """The parameter list of one signature, or None when Python syntax cannot name it."""
        params = list(sig.parameters.values())
        kinds = [p.kind for p in params]
        out, names = [], set()
        for i, p in enumerate(params):
            name = p.name
            if not is_stub_name(name) or name in names:
                if p.kind != Parameter.POSITIONAL_ONLY:
                    return None  # callers pass it by a name a stub cannot write
                name = "arg%d" % i
                while name in names or name in sig.parameters:
                    name += "_"
            names.add(name)
            if i > 0 and kinds[i - 1] == Parameter.POSITIONAL_ONLY and p.kind != Parameter.POSITIONAL_ONLY:
                out.append("/")
            if p.kind == Parameter.KEYWORD_ONLY and Parameter.KEYWORD_ONLY not in kinds[:i] and \
                    Parameter.VAR_POSITIONAL not in kinds:
                out.append("*")
            if method and i == 0 and p.kind in (Parameter.POSITIONAL_ONLY,
                                                 Parameter.POSITIONAL_OR_KEYWORD):
                text = name
            elif p.kind == Parameter.VAR_POSITIONAL:
                text = "*%s: %s" % (name, ANY)
            elif p.kind == Parameter.VAR_KEYWORD:
                text = "**%s: %s" % (name, ANY)
            else:
                text = "%s: %s" % (name, self.annotation(p.annotation))
                if p.default is not Parameter.empty:
                    text += " = ..."
            out.append(text)
        if kinds and kinds[-1] == Parameter.POSITIONAL_ONLY:
            out.append("/")
        return ", ".join(out)

    def generic_head(self, name):
        return "def %s(*args: %s, **kwargs: %s) -> %s:" % (name, ANY, ANY, ANY)

    def signatures(self, fn):
        """The signatures of a callable, [] when it has none Python can express."""
        try:
            if is_library_function(fn):
                return list(fn.__signatures__)
            return [inspect.signature(fn)]
        except Exception:  # a signature Python cannot express, or one that fails to build
            return []

    def function(self, indent, name, fn, method=False, static=False):
        heads = []
        for sig in self.signatures(fn):
            params = self.parameters(sig, method and not static)
            if params is None:
                heads = []
                break
            returns = "None" if name == "__init__" else self.annotation(sig.return_annotation)
            head = "def %s(%s) -> %s:" % (name, params, returns)
            if head not in heads:
                heads.append(head)
        if not heads:
            heads = [self.generic_head(name)]
            if name == "__init__":
                heads = [heads[0].replace("-> %s:" % ANY, "-> None:")]
        overloaded = len(heads) > 1
        # Overloads are tried in the order the module's dispatch tries them; mypy's checks of
        # overlapping overloads and of overrides do not apply to what the module does.
        ignored = set()
        if overloaded:
            ignored |= {"misc", "override"}
        if method and name in OVERRIDES:
            ignored.add("override")
        if method and name in IN_PLACE:
            ignored.add("misc")
        ignore = "  # type: ignore[%s]" % ", ".join(sorted(ignored)) if ignored else ""
        for i, head in enumerate(heads):
            if overloaded:
                # mypy reports a whole overload set's conflicts at its first decorator.
                self.emit(indent, "@typing.overload" + (ignore if i == 0 and method and name in
                                                         IN_PLACE else ""))
            if static:
                self.emit(indent, "@staticmethod")
            if overloaded:
                self.emit(indent, head + " ..." + ignore)
                continue
            self.emit(indent, head + ignore)
            if self.docstring(indent + 1, getattr(fn, "__doc__", None)):
                self.emit(indent + 1, "...")
            else:
                self.lines[-1] = "    " * indent + head + " ..." + ignore

    def property_type(self, prop):
        if prop.fget is not None and is_library_function(prop.fget):
            sigs = self.signatures(prop.fget)
            if len(sigs) == 1:
                return self.annotation(sigs[0].return_annotation)
        return ANY

    def property(self, indent, name, prop):
        returns = self.property_type(prop)
        self.emit(indent, "@property")
        self.emit(indent, "def %s(self) -> %s:" % (name, returns))
        if self.docstring(indent + 1, prop.__doc__):
            self.emit(indent + 1, "...")
        else:
            self.lines[-1] += " ..."
        if prop.fset is not None:
            self.emit(indent, "@%s.setter" % name)
            self.emit(indent, "def %s(self, value: %s) -> None: ..." % (name, returns))

    def value(self, indent, name, value, class_var=False):
        t = self.namer.type_name(type(value))
        comment = ""
        if isinstance(value, type):
            # A class held under another name: an alias where the class is known, else a type.
            t = "type[%s]" % self.namer.type_name(value)
        elif isinstance(value, (bool, int, float, str)):
            text = safe_repr(int(value) if type(value) not in (bool, int) and
                             isinstance(value, int) else value)
            if text is not None:
                comment = "  # value " + text
        if class_var:
            t = "typing.ClassVar[%s]" % t
        self.emit(indent, "%s: %s%s" % (name, t, comment))

    def base_list(self, cls):
        bases = [b for b in cls.__bases__ if b.__module__ != LIBRARY_MODULE and b is not object]
        if is_library_enum(cls):
            bases = [int]
        names = [self.namer.type_name(b) for b in bases]
        names = [n for n in names if n != ANY] or ([] if len(names) == len(bases) else [ANY])
        if type(cls).__module__ == LIBRARY_MODULE:
            names.append("metaclass=" + METACLASS)
        return names

    def klass(self, indent, name, cls):
        bases = self.base_list(cls)
        if not cls.__flags__ & BASETYPE_FLAG:  # a class Python cannot derive from
            self.emit(indent, "@typing.final")
        self.emit(indent, "class %s(%s):" % (name, ", ".join(bases)) if bases else "class %s:" % name)
        start = len(self.lines)
        self.docstring(indent + 1, cls.__doc__)
        own = self.paths[id(cls)]
        if isinstance(cls, enum.EnumMeta):
            self.enum_members(indent + 1, cls)
        elif is_library_enum(cls):
            self.emit(indent + 1, "values: typing.ClassVar[dict[int, %s]]" % own)
            self.emit(indent + 1, "names: typing.ClassVar[dict[str, %s]]" % own)
            self.emit(indent + 1, "__members__: typing.ClassVar[typing.Mapping[str, %s]]" % own)
        if not isinstance(cls, enum.EnumMeta):
            for member, value in list(vars(cls).items()):
                if member in CLASS_INTERNALS or (is_library_enum(cls) and member in ("values", "names", "__members__")):
                    continue
                self.guarded(indent + 1, member, value, self.member)
        if len(self.lines) == start:
            self.emit(indent + 1, "...")

    def enum_members(self, indent, cls):
        for member, value in cls.__members__.items():
            if not is_stub_name(member):
                self.skip(indent, member, "an enumeration member whose name is not a Python name")
                continue
            raw = value.value
            text = safe_repr(raw) if type(raw) in (int, str, float, bool) else None
            self.emit(indent, "%s = %s" % (member, text if text is not None else "..."))

    def member(self, indent, member, value):
        if isinstance(value, staticmethod) and is_library_function(value.__func__):
            self.function(indent, member, value.__func__, static=True)
        elif is_library_function(value):
            self.function(indent, member, value, method=True)
        elif isinstance(value, property) and type(value).__module__ == LIBRARY_MODULE:
            # A static property: read and set through the class.
            self.emit(indent, "%s: typing.ClassVar[%s]" % (member, self.property_type(value)))
        elif isinstance(value, property):
            self.property(indent, member, value)
        elif isinstance(value, type):
            self.value(indent, member, value, class_var=True)
        elif isinstance(value, staticmethod):
            self.function(indent, member, value.__func__, static=True)
        elif inspect.isroutine(value):
            self.function(indent, member, value, method=True)
        elif callable(value):
            self.emit(indent, "%s: typing.ClassVar[%s]" % (member, CALLABLE))
        elif not member.startswith("__") or member in CLASS_VALUES:
            self.value(indent, member, value, class_var=True)

    def guarded(self, indent, name, value, write):
        """Writes one name, or a comment saying why it was left out."""
        if not is_stub_name(name):
            self.skip(indent, name, "its name is not a Python name (a keyword or not an identifier)")
            return
        start = len(self.lines)
        try:
            # A class is written where it was found first; elsewhere it is an attribute.
            path = self.current_path(name)
            if self.is_own_class(value) and self.paths.get(id(value)) == path:
                self.class_stack.append(path)
                try:
                    self.klass(indent, name, value)
                finally:
                    self.class_stack.pop()
            else:
                write(indent, name, value)
        except StubError:
            raise
        except RecursionError:
            raise StubError("%s.%s nests too deeply to describe" % (self.name, name))
        except Exception as e:
            del self.lines[start:]
            self.skip(indent, name, "describing it failed (%s)" % describe_error(e))

    def current_path(self, name):
        return (self.class_stack[-1] + "." if self.class_stack else "") + name

    def top_level(self, indent, name, value):
        if is_library_function(value):
            self.function(0, name, value)
        elif inspect.ismodule(value):
            if getattr(value, "__name__", None) == self.name + "." + name:
                self.submodules.append(value)
                self.emit(0, "from . import %s as %s" % (name, name))
            else:
                target = getattr(value, "__name__", None)
                if not isinstance(target, str) or not all(is_stub_name(p) for p in target.split(".")):
                    raise ValueError("a module without a usable name")
                self.namer.imports.add(target)
                if target != name:
                    self.emit(0, "%s = %s" % (name, target))
        elif isinstance(value, type):
            self.emit(0, "%s = %s" % (name, self.namer.type_name(value)))
        elif inspect.isroutine(value):
            self.function(0, name, value)
        elif callable(value):
            self.emit(0, "%s: %s" % (name, CALLABLE))  # an object with __call__
        else:
            self.value(0, name, value)

    def write(self):
        self.docstring(0, self.module.__doc__)
        doc_end = len(self.lines)
        for name, value in list(vars(self.module).items()):
            if name.startswith("__") and name.endswith("__"):
                continue
            self.guarded(0, name, value, self.top_level)
        own_imports = {self.name} | {m.__name__ for m in self.submodules}
        header = ["import %s" % m for m in sorted(self.namer.imports - own_imports)]
        if any(("metaclass=" + METACLASS) in line for line in self.lines):
            header += ["", "class %s(type): ..." % METACLASS]
        return "\n".join(self.lines[:doc_end] + header + [""] + self.lines[doc_end:]) + "\n"


def stubs_of(module):
    """(module name, is a package, stub text) for the module and each of its submodules."""
    writer = Writer(module)
    text = writer.write()
    for warning in writer.warnings:
        print("stubgen: warning: " + warning, file=sys.stderr)
    result = [(module.__name__, bool(writer.submodules), text)]
    for sub in writer.submodules:
        result += stubs_of(sub)
    return result


def stub_text(module_name):
    """The .pyi text of the importable module `module_name` (without its submodules)."""
    return stubs_of(importlib.import_module(module_name))[0][2]


def stub_path(directory, name, package):
    parts = name.split(".")
    if package:
        return os.path.join(directory, *parts, "__init__.pyi")
    return os.path.join(directory, *parts) + ".pyi"


def add_package(given):
    """--package NAME=DIR: NAME is a package whose modules are in DIR (its __init__ is not run)."""
    name, _, directory = given.partition("=")
    if not name or not directory:
        raise StubError("--package takes NAME=DIR, not %r" % given)
    parts = name.split(".")
    for i in range(1, len(parts) + 1):
        prefix = ".".join(parts[:i])
        if prefix not in sys.modules:
            package = types.ModuleType(prefix)
            package.__path__ = []
            sys.modules[prefix] = package
    sys.modules[name].__path__.append(os.path.abspath(directory))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m quorl_python.stubgen",
                                     description="Writes .pyi stubs for built extension modules.")
    parser.add_argument("modules", nargs="+", metavar="MODULE")
    parser.add_argument("-o", "--output", required=True, metavar="DIR")
    parser.add_argument("--import", dest="imports", action="append", default=[], metavar="MODULE",
                        help="import MODULE first (a module whose classes the stubbed ones use, "
                             "so that their types are known); may be repeated")
    parser.add_argument("--package", dest="packages", action="append", default=[],
                        metavar="NAME=DIR",
                        help="treat DIR as the package NAME without running its __init__ (for "
                             "modules built before their package is assembled); may be repeated")
    args = parser.parse_args(argv)
    try:
        for given in args.packages:
            add_package(given)
    except StubError as e:
        print("stubgen: %s" % e, file=sys.stderr)
        return 2
    # Every module first: the classes of one name the parameter types of another.
    modules = []
    for name in args.imports + args.modules:
        try:
            module = importlib.import_module(name)
        except BaseException as e:  # whatever the module's initialisation raised
            if isinstance(e, KeyboardInterrupt):
                raise
            print("stubgen: cannot import %s: %s" % (name, describe_error(e)), file=sys.stderr)
            return 1
        if name in args.modules:
            modules.append(module)
    files = []
    for module in modules:
        try:
            stubs = stubs_of(module)
        except StubError as e:
            print("stubgen: %s" % e, file=sys.stderr)
            return 1
        for name, package, text in stubs:
            try:
                ast.parse(text, filename=name + ".pyi")
                text.encode("utf-8")
            except SyntaxError as e:
                print("stubgen: the stub of %s does not parse (line %s: %s); nothing written"
                      % (name, e.lineno, e.msg), file=sys.stderr)
                return 1
            except UnicodeError as e:
                print("stubgen: the stub of %s is not UTF-8 text (%s); nothing written"
                      % (name, e), file=sys.stderr)
                return 1
            files.append((stub_path(args.output, name, package), text,
                          stub_path(args.output, name, not package)))
    for path, text, other_layout in files:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        temporary = path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temporary, path)
        # A module that gained or lost submodules changes layout; the old stub would shadow.
        if os.path.isfile(other_layout):
            os.remove(other_layout)
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
