"""How the stub generator names types: Python type objects and the type names signatures show."""
import ast
import builtins
import keyword
import sys
import types

LIBRARY_MODULE = "Quorl.Python"
ANY = "typing.Any"
# Names the library's signatures use that are not built-in names.
TYPING_NAMES = {"Callable": "typing.Callable", "Any": ANY, "Optional": "typing.Optional",
                "Union": "typing.Union", "Sequence": "typing.Sequence", "Mapping": "typing.Mapping",
                "Iterable": "typing.Iterable", "Iterator": "typing.Iterator"}
# typing has Annotated from 3.9; type checkers know typing_extensions' for older targets.
ANNOTATED = "typing.Annotated" if sys.version_info >= (3, 9) else "typing_extensions.Annotated"


def is_stub_name(name):
    """True when `name` can be written as a name in a stub."""
    return isinstance(name, str) and name.isidentifier() and not keyword.iskeyword(name)


def public_module(module_name, qualname, obj):
    """The module a type is best imported from: `_io.TextIOWrapper` is `io.TextIOWrapper`."""
    parts = module_name.split(".")
    candidates = [module_name]
    if any(part.startswith("_") for part in parts):
        candidates.insert(0, ".".join(part.lstrip("_") for part in parts))
    for candidate in candidates:
        module = sys.modules.get(candidate)
        # Only a module that was imported can be imported by the stub's reader.
        if module is not None and resolve(module, qualname) is obj:
            return candidate
    return None


def resolve(namespace, qualname):
    for part in qualname.split("."):
        namespace = getattr(namespace, part, None)
        if namespace is None:
            return None
    return namespace


class Namer:
    """Names types for the stub of one module. `local` maps the identity of each class the stub
    defines to its dotted path in the stub; `imports` collects the modules the names need."""

    def __init__(self, module_name, local):
        self.module_name = module_name
        self.local = local
        self.imports = {"typing"}

    def type_name(self, t):
        if t is type(None):
            return "None"
        if id(t) in self.local:
            return self.local[id(t)]
        module = getattr(t, "__module__", None)
        qualname = getattr(t, "__qualname__", None)
        if not isinstance(module, str) or not isinstance(qualname, str) or "<" in qualname:
            return ANY  # a type without a module, or one made inside a function
        if module == "builtins":
            if getattr(builtins, qualname, None) is t:
                return qualname
            for name, value in vars(types).items():
                if value is t:
                    self.imports.add("types")
                    return "types." + name
            return ANY
        if module == LIBRARY_MODULE or module.startswith(LIBRARY_MODULE + ".") or \
                module == self.module_name:
            return ANY  # the library's own types, or a class of this module the stub leaves out
        module = public_module(module, qualname, t)
        if module is None or not all(is_stub_name(p) for p in module.split(".")):
            return ANY
        self.imports.add(module)
        return module + "." + qualname

    def annotation(self, a, empty):
        """The stub text of a signature's annotation: a type, None, or a type name as text."""
        if a is empty:
            return ANY
        if a is None:
            return "None"
        if isinstance(a, type):
            return self.type_name(a)
        if not isinstance(a, str):
            return ANY
        try:
            tree = ast.parse(a.strip(), mode="eval").body
        except (SyntaxError, ValueError):
            return ANY
        return self.expression(tree)

    # The type names signatures show, as an expression tree turned back into stub text -------
    def expression(self, node):
        if isinstance(node, ast.Name):
            return self.plain_name(node.id)
        if isinstance(node, ast.Attribute):
            dotted = dotted_name(node)
            return self.dotted(dotted) if dotted else ANY
        if isinstance(node, ast.Constant):
            if node.value is None:
                return "None"
            if node.value is Ellipsis:
                return "..."
            return ANY
        if isinstance(node, ast.BinOp) and isinstance(node.op, ast.BitOr):
            return self.expression(node.left) + " | " + self.expression(node.right)
        if isinstance(node, ast.List):
            return "[" + ", ".join(self.expression(e) for e in node.elts) + "]"
        if isinstance(node, ast.Subscript):
            return self.subscript(node)
        return ANY

    def subscript(self, node):
        base = self.expression(node.value)
        index = node.slice
        if sys.version_info < (3, 9) and isinstance(index, ast.Index):
            index = index.value
        items = list(index.elts) if isinstance(index, ast.Tuple) else [index]
        # A fixed-size sequence shows as list[T, N]: a list of N items.
        if base == "list" and len(items) == 2 and isinstance(items[1], ast.Constant) and \
                isinstance(items[1].value, int):
            self.imports.add(ANNOTATED.rpartition(".")[0])
            return '%s[list[%s], "%d items"]' % (ANNOTATED, self.expression(items[0]),
                                                items[1].value)
        if base == ANY:
            return ANY
        if isinstance(index, ast.Tuple) and not items:
            return base + "[()]"
        return base + "[" + ", ".join(self.expression(e) for e in items) + "]"

    def plain_name(self, name):
        if name in TYPING_NAMES:
            return TYPING_NAMES[name]
        if name == "None":
            return "None"
        for path in self.local.values():
            if path == name:
                return name
        value = getattr(builtins, name, None)
        if isinstance(value, type):
            return name
        return ANY

    def dotted(self, dotted):
        if dotted.startswith(LIBRARY_MODULE):
            return ANY
        if dotted.startswith(self.module_name + "."):
            rest = dotted[len(self.module_name) + 1:]
            return rest if rest in self.local.values() else ANY
        if dotted.split(".")[0] in ("typing", "collections"):
            self.imports.add(dotted.rpartition(".")[0])
            return dotted
        # The longest prefix that is an imported module, and a type within it.
        parts = dotted.split(".")
        for cut in range(len(parts) - 1, 0, -1):
            module = sys.modules.get(".".join(parts[:cut]))
            if module is not None:
                t = resolve(module, ".".join(parts[cut:]))
                return self.type_name(t) if isinstance(t, type) else ANY
        return ANY


def dotted_name(node):
    parts = []
    while isinstance(node, ast.Attribute):
        parts.append(node.attr)
        node = node.value
    if not isinstance(node, ast.Name):
        return None
    parts.append(node.id)
    return ".".join(reversed(parts))
