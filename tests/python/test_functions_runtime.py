"""Function objects, dispatch, binding and docstrings, with callers written by hand (functions_runtime)."""
import gc
import sys
import types
import weakref

import pytest

import functions_runtime as fr

PY2 = sys.version_info[0] == 2


def module(name="m"):
    return types.ModuleType(name)


def bound(ns, name, *overloads, **options):
    """Binds each (tag, types, kwargs) in order under `name` and returns the head; doc= gives
    the docstring."""
    doc = options.pop("doc", None)
    for tag, param_types, kw in overloads:
        fr.bind(ns, name, fr.make(tag, param_types, **kw), doc)
    return getattr(ns, name)


def argument_error_type():
    m = module()
    f = bound(m, "f", ("a", (int,), {}))
    with pytest.raises(TypeError) as info:
        f("x")
    return type(info.value)


# ---------------------------------------------------------------------------------------------
# The function type and its attributes


def test_type_and_attributes_of_unbound_function():
    f = fr.make("t", (int,))
    assert type(f).__name__ == "function" and type(f).__module__ == "Quorl.Python"
    assert f.__class__ is type(len)
    assert f.__name__ == "<unnamed Quorl.Python function>" == f.func_name
    with pytest.raises(AttributeError, match=r"^Quorl.Python function __module__ unknown.$"):
        f.__module__
    with pytest.raises(AttributeError):
        f.func_module
    assert f.__doc__ is None
    with pytest.raises(TypeError):
        type(f)()  # no tp_new
    with pytest.raises(TypeError):

        class Sub(type(f)):  # not subclassable
            pass

    with pytest.raises(AttributeError):
        f.__name__ = "x"
    with pytest.raises(AttributeError):
        f.anything = 1


def test_argument_error_class():
    cls = argument_error_type()
    assert cls.__name__ == "ArgumentError" and cls.__module__ == "Quorl.Python"
    assert cls.__bases__ == (TypeError,)
    assert argument_error_type() is cls


def test_unbound_function_argument_error_prints_none():
    with pytest.raises(TypeError) as info:
        fr.make("t", (int,))("x", 2.5)
    assert str(info.value) == (
        "Python argument types in\n    None.None(str, float)\ndid not match C++ signature:\n    None(int)"
    )


def test_function_handle_impl_has_no_keyword_table():
    f = fr.function_handle()
    assert f(3) == ("handle", 3)
    with pytest.raises(TypeError):
        f(a=3)


def test_method_binding():
    class C(object):
        pass

    bound(C, "m", ("m", (C, int), {}))
    f = C.__dict__["m"]
    if PY2:  # through the class: an unbound method of the function
        assert C.m.im_func is f and C.m.im_self is None and f.__get__(None, C).im_func is f
    else:  # through the class: the function itself
        assert C.m is f and f.__get__(None, C) is f
    c = C()
    assert isinstance(c.m, types.MethodType) and c.m.__self__ is c and c.m.__func__ is f
    assert c.m(4) == ("m", c, 4)


# ---------------------------------------------------------------------------------------------
# Dispatch and the argument error


def test_argument_error_message_of_the_example():
    m = module("m")
    f = bound(m, "f", ("int", (int,), {}), ("double_int", (float, int), {}))
    with pytest.raises(TypeError) as info:
        f("x")
    assert type(info.value).__name__ == "ArgumentError"
    assert str(info.value).split("\n") == [
        "Python argument types in",
        "    m.f(str)",
        "did not match C++ signature:",
        "    f(double, int)",
        "    f(int)",
    ]


def test_argument_error_for_methods_and_keywords_in_signature_lines():
    class Shape(object):
        pass

    f = bound(
        Shape,
        "scale",
        ("s", (Shape, float), {"names": ("self", "factor"), "defaults": {"factor": 2.0}}),
        ("r", (Shape, str), {"lvalue": (0,)}),
    )
    with pytest.raises(TypeError) as info:
        Shape().scale([], key=1)  # keywords do not appear in the message
    assert str(info.value) == (
        "Python argument types in\n    Shape.scale(Shape, list)\ndid not match C++ signature:\n"
        "    scale(unregistered_type {lvalue}, std::string)\n"
        "    scale(unregistered_type self, double factor=2.0)"
    )


def test_newest_overload_wins_and_order_is_preference():
    m = module()
    f = bound(m, "f", ("first", (int,), {}), ("second", (object,), {}))
    assert f(1) == ("second", 1)  # newest first, no best match
    g = bound(m, "g", ("obj", (object,), {}), ("int", (int,), {}))
    assert g(1) == ("int", 1) and g("s") == ("obj", "s")


def test_raising_overload_ends_dispatch():
    m = module()
    f = bound(m, "f", ("later", (int,), {}), ("raises", (int,), {"mode": "raise"}))
    with pytest.raises(ValueError, match="^raises$"):
        f(1)
    g = bound(m, "g", ("later", (int,), {}), ("throws", (int,), {"mode": "throw"}))
    with pytest.raises(RuntimeError, match="^throws$"):
        g(1)
    h = bound(m, "h", ("later", (int,), {}), ("declines", (int,), {"mode": "no_match"}))
    assert h(1) == ("later", 1)


def arity_function():
    m = module()
    return bound(m, "f", ("two", (int, int), {"names": ("a", "b")}), ("one", (int,), {}))


@pytest.mark.parametrize(
    "args, kwargs",
    [((), {}), ((1, 2, 3), {}), (("x",), {}), ((1, "x"), {}), ((1,), {"z": 2}), ((), {"a": 1})],
)
def test_arity_and_type_mismatches_raise_argument_error(args, kwargs):
    f = arity_function()
    with pytest.raises(TypeError) as info:
        f(*args, **kwargs)
    assert type(info.value).__name__ == "ArgumentError"


# One overload f(int a, int b=10, int c=20) with keyword names for all parameters, and one
# g(int, int y) whose first parameter has no keyword name.
def keyword_functions():
    m = module()
    f = bound(m, "f", ("f", (int, int, int), {"names": ("a", "b", "c"), "defaults": {"b": 10, "c": 20}}))
    g = bound(m, "g", ("g", (int, int), {"names": ("y",)}))
    plain = bound(m, "plain", ("plain", (int,), {}))
    return f, g, plain


@pytest.mark.parametrize(
    "name, args, kwargs, expected",
    [
        ("f", (1, 2, 3), {}, ("f", 1, 2, 3)),
        ("f", (), {"c": 3, "a": 1, "b": 2}, ("f", 1, 2, 3)),  # all by keyword
        ("f", (1,), {}, ("f", 1, 10, 20)),  # omitted defaults
        ("f", (1,), {"c": 5}, ("f", 1, 10, 5)),  # a default before a given keyword
        ("f", (1, 2), {"c": 5}, ("f", 1, 2, 5)),
        ("f", (1, 2, 3), {}, ("f", 1, 2, 3)),
        ("f", (1,), {}, ("f", 1, 10, 20)),
        ("f", (5,), {"b": 6}, ("f", 5, 6, 20)),
        ("g", (1,), {"y": 2}, ("g", 1, 2)),
        ("g", (1, 2), {}, ("g", 1, 2)),
        ("plain", (4,), {}, ("plain", 4)),
    ],
)
def test_keyword_layout_accepts(name, args, kwargs, expected):
    f, g, plain = keyword_functions()
    fn = {"f": f, "g": g, "plain": plain}[name]
    assert fn(*args, **kwargs) == expected  # the vector call
    assert fr.call(fn, args, dict(kwargs)) == expected
    assert type(fn).__call__(fn, *args, **kwargs) == expected  # the tuple-and-dictionary call slot


@pytest.mark.parametrize(
    "name, args, kwargs",
    [
        ("f", (), {}),  # a required parameter missing
        ("f", (), {"b": 1}),  # a required parameter missing, others given
        ("f", (1,), {"a": 1}),  # duplicates a positional argument
        ("f", (1,), {"d": 1}),  # unknown name
        ("f", (1, 2), {"b": 3}),  # duplicate of the second positional argument
        ("f", (1,), {"b": 2, "zz": 3}),  # one unknown among known names
        ("g", (), {"y": 2}),  # omits a leading parameter that has no keyword name
        ("plain", (), {"x": 1}),  # keywords to a function without keyword names
        ("plain", (1,), {"x": 1}),
    ],
)
def test_keyword_layout_rejects(name, args, kwargs):
    f, g, plain = keyword_functions()
    fn = {"f": f, "g": g, "plain": plain}[name]
    for call in (
        lambda: fn(*args, **kwargs),
        lambda: fr.call(fn, args, dict(kwargs)),
        lambda: type(fn).__call__(fn, *args, **kwargs),
    ):
        with pytest.raises(TypeError) as info:
            call()
        assert type(info.value).__name__ == "ArgumentError"


def test_empty_keyword_dictionary_is_no_keywords():
    f, g, plain = keyword_functions()
    assert plain(1, **{}) == ("plain", 1)
    assert fr.call(plain, (1,), {}) == ("plain", 1)
    assert fr.call(f, (1,), {}) == ("f", 1, 10, 20)


def test_non_string_keyword_keys_are_refused():
    # Function objects take vector calls, so the interpreter turns a keyword dictionary into
    # names before the function sees it, and refuses keys that are not strings itself.
    f, g, plain = keyword_functions()
    # (2.7 hands a keyword dictionary over unchecked: no overload takes such keys.)
    refusal = "did not match C\\+\\+ signature" if PY2 else "keywords must be strings"
    for kwargs in ({1: 2}, {(1, 2): 3}, {"a": 1, 2: 3}):
        with pytest.raises(TypeError, match=refusal):
            fr.call(f, (), kwargs)
    with pytest.raises(TypeError, match=refusal):
        f(**{1: 2})
    # The call slot itself, reached through the type's __call__, receives such a dictionary as
    # it is: the keys match no parameter.
    for kwargs in ({1: 2}, {(1, 2): 3}, {"a": 1, 2: 3}):
        with pytest.raises(TypeError) as info:
            fr.call(type(f).__call__, (f,), kwargs)
        assert type(info.value).__name__ == "ArgumentError"


def test_raw_function_receives_arguments_untouched():
    raw = fr.make_raw(1)
    m = module()
    fr.bind(m, "raw", raw)
    assert raw(1, 2, x=3) == ((1, 2), {"x": 3})
    assert raw(1) == ((1,), None)
    # An empty keyword dictionary reaches a vector call as no keywords at all; the call slot
    # passes it on as it is.
    # (2.7 has no vector calls: the empty dictionary arrives as it is.)
    assert fr.call(raw, (1,), {}) == ((1,), {} if PY2 else None)
    assert raw(1, **{}) == ((1,), {} if PY2 else None)
    assert type(raw).__call__(raw, 1, **{}) == ((1,), {})
    assert type(raw).__call__(raw, 1, x=2) == ((1,), {"x": 2})
    raw2 = fr.make_raw(2)
    fr.bind(m, "raw2", raw2)
    with pytest.raises(TypeError) as info:
        raw2(1)
    assert str(info.value).endswith("did not match C++ signature:\n    raw2(...)")


def test_signature_caller_takes_its_arity_from_the_signature():
    f = fr.make_signature_caller()
    m = module()
    fr.bind(m, "sig", f)
    assert f(1, 2) == ((1, 2), None)
    with pytest.raises(TypeError) as info:
        f(1)
    assert str(info.value).endswith("did not match C++ signature:\n    sig(int, double)")
    assert f.__doc__.split("\n")[1] == "sig( (int)arg1, (float)arg2) -> None :"


def test_raw_function_counts_keywords_towards_min_args():
    raw = fr.make_raw(1)
    assert raw(x=3) == ((), {"x": 3})


# ---------------------------------------------------------------------------------------------
# Binding


def test_chaining_and_replacement():
    m = module()
    f = fr.make("f", (int,))
    g = fr.make("g", (str,))
    fr.bind(m, "h", f)
    fr.bind(m, "h", g)
    assert m.h is g and m.h(1) == ("f", 1) and m.h("s") == ("g", "s")
    m.other = 5
    k = fr.make("k", (int,))
    fr.bind(m, "other", k)
    assert m.other is k  # replaced, not chained
    with pytest.raises(TypeError) as info:
        k("s")
    assert str(info.value).count("\n    ") == 2  # only its own signature


def test_names_and_namespaces():
    m1, m2 = module("first"), module("second")
    f = fr.make("f", (int,))
    fr.bind(m1, "alpha", f)
    fr.bind(m2, "beta", f)
    assert f.__name__ == "alpha" and f.__module__ == "second" == f.func_module
    with pytest.raises(TypeError, match=r"second\.alpha\(str\)"):
        f("s")


def test_namespace_without_name_keeps_namespace():
    class NoName(object):
        pass

    obj = NoName()
    f = fr.make("f", (int,))
    fr.bind(obj, "f", f)
    assert obj.f is f and f.__name__ == "f"
    with pytest.raises(AttributeError):
        f.__module__


@pytest.mark.parametrize("error, binds", [
    (KeyError, True),             # the name is not there yet
    (ValueError, False),
    (KeyboardInterrupt, False),
])
def test_binding_propagates_errors_of_the_namespace_lookup_but_absence(error, binds):
    class Lookups(object):
        def __getitem__(self, key):
            raise error(key)

    class Namespace(object):
        __dict__ = property(lambda self: Lookups())
        __name__ = property(lambda self: "ns")

    ns, f = Namespace(), fr.make("f", (int,))
    if binds:
        fr.bind(ns, "f", f)
        assert vars(ns) is not None and object.__getattribute__(ns, "f") is f
    else:
        with pytest.raises(error):
            fr.bind(ns, "f", f)
        with pytest.raises(AttributeError):
            object.__getattribute__(ns, "f")


def test_binding_into_none_fails_with_attribute_error():
    f = fr.make("f", (int,))
    with pytest.raises(AttributeError):
        fr.bind(None, "f", f)
    with pytest.raises(AttributeError):
        fr.scope_setattr("f", f)  # no current scope outside module initialisation


def test_staticmethod_error():
    class K(object):
        s = staticmethod(len)

    with pytest.raises(RuntimeError) as info:
        fr.bind(K, "s", fr.make("f", (int,)))
    assert str(info.value) == (
        "Quorl.Python - All overloads must be exported before calling 'class_<...>(\"K\").staticmethod(\"s\")'"
    )
    assert K.__dict__["s"].__func__ is len


def test_operator_fallback():
    class V(object):
        pass

    add = bound(V, "__add__", ("add", (V, int), {}))
    v = V()
    assert v + 1 == ("add", v, 1)
    assert add(v, "s") is NotImplemented
    with pytest.raises(TypeError, match="unsupported operand"):
        v + "s"
    with pytest.raises(TypeError) as info:
        add(v, 1, 2)
    assert str(info.value).endswith("    __add__(unregistered_type, int)\n    None(...)")
    # A later binding chains the earlier function; the fallback stays last.
    add2 = bound(V, "__add__", ("add2", (V, str), {}))
    assert v + "s" == ("add2", v, "s") and v + 1 == ("add", v, 1) and add2(v, 1.5) is NotImplemented
    with pytest.raises(TypeError) as info:
        add2(v)
    assert str(info.value).split("\n")[3:] == [
        "    __add__(unregistered_type, std::string)",
        "    __add__(unregistered_type, int)",
        "    None(...)",
    ]
    assert "None(" not in add2.__doc__


@pytest.mark.parametrize(
    "name, fallback",
    [
        ("__add__", True), ("__radd__", True), ("__truediv__", True), ("__div__", True), ("__xor__", True),
        ("__eq__", True), ("__rtruediv__", True), ("__divmod__", True),
        ("__iadd__", False), ("__neg__", False), ("__call__", False), ("add__", False), ("__add", False),
        ("_add__", False), ("__add___", False), ("__", False), ("___add__", False),
    ],
)
def test_operator_names(name, fallback):
    class C(object):
        pass

    f = fr.make("f", (C, int))
    fr.bind(C, name, f)
    if fallback:
        assert f(C(), "x") is NotImplemented
    else:
        with pytest.raises(TypeError):
            f(C(), "x")


def test_operator_name_over_non_function_gets_no_fallback():
    class C(object):
        __add__ = 3

    f = fr.make("f", (C, int))
    fr.bind(C, "__add__", f)
    with pytest.raises(TypeError):
        f(C(), "x")


# Chains never contain one object twice and never reach into each other.


def test_rebinding_same_object_under_same_name_is_harmless():
    m = module()
    f = fr.make("f", (int,))
    fr.bind(m, "f", f)
    fr.bind(m, "f", f)
    assert m.f is f
    with pytest.raises(TypeError) as info:
        f("x")
    assert str(info.value).count("f(int)") == 1
    g = fr.make("g", (str,))
    fr.bind(m, "f", g)
    fr.bind(m, "f", f)  # f is already in the chain under this name: nothing changes
    assert m.f is g and m.f(1) == ("f", 1) and m.f("s") == ("g", "s")


def test_bound_function_cannot_join_another_chain():
    m = module()
    f = fr.make("f", (int,))
    h = fr.make("h", (str,))
    fr.bind(m, "a", f)
    fr.bind(m, "b", h)
    with pytest.raises(RuntimeError, match="already bound"):
        fr.bind(m, "b", f)
    assert m.b is h
    with pytest.raises(TypeError):
        m.a("s")  # chain "a" did not gain h


def test_chains_ending_in_the_fallback_are_not_joined():
    class A(object):
        pass

    class B(object):
        pass

    g = fr.make("g", (object, int))
    h = fr.make("h", (object, str))
    fr.bind(A, "__add__", g)
    fr.bind(B, "__add__", h)
    with pytest.raises(RuntimeError, match="already bound"):
        fr.bind(B, "__add__", g)
    # Bound again under another operator name: no second fallback, no loop.
    fr.bind(A, "__radd__", g)
    assert g(A(), "s") is NotImplemented and h(B(), 1) is NotImplemented
    with pytest.raises(TypeError) as info:
        g(1)
    assert str(info.value).split("\n")[3:] == ["    __add__(unregistered_type, int)", "    None(...)"]


# ---------------------------------------------------------------------------------------------
# Docstrings


def test_docstring_of_the_example():
    m = module()
    fr.bind(m, "add", fr.make("add", (int, int), names=("a", "b"), defaults={"b": 1}), "Adds.")
    assert m.add.__doc__.split("\n") == [
        "",
        "add( (int)a [, (int)b=1]) -> int :",
        "    Adds.",
        "",
        "    C++ signature :",
        "        int add(int [,int=1])",
    ]
    assert m.add.func_doc == m.add.__doc__


def test_sequential_run_of_the_example():
    m = module()
    # The one-parameter overload first in the chain: bound last.
    fr.bind(m, "f", fr.make("two", (int, int)), "Same.")
    fr.bind(m, "f", fr.make("one", (int,)), "Same.")
    assert m.f.__doc__.split("\n") == [
        "",
        "f( (int)arg1 [, (int)arg2]) -> int :",
        "    Same.",
        "",
        "    C++ signature :",
        "        int f(int [,int])",
    ]


def test_sequential_run_breaks_on_different_docs_types_or_gaps():
    m = module()
    fr.bind(m, "f", fr.make("two", (int, int)), "Two.")
    fr.bind(m, "f", fr.make("one", (int,)), "One.")
    fr.bind(m, "g", fr.make("two", (float, int)))
    fr.bind(m, "g", fr.make("one", (int,)))
    fr.bind(m, "h", fr.make("three", (int, int, int)))
    fr.bind(m, "h", fr.make("one", (int,)))
    assert m.f.__doc__.count("C++ signature") == 2
    assert m.g.__doc__.count("C++ signature") == 2
    assert m.h.__doc__.count("C++ signature") == 2
    # The overloads appear in binding order.
    assert m.f.__doc__.index("Two.") < m.f.__doc__.index("One.")


def test_sequential_run_of_three_with_keywords():
    m = module()
    fr.bind(m, "f", fr.make("3", (int, int, float), names=("a", "b", "c")))
    fr.bind(m, "f", fr.make("2", (int, int), names=("a", "b")))
    fr.bind(m, "f", fr.make("1", (int,), names=("a",)))
    assert m.f.__doc__.split("\n")[1] == "f( (int)a [, (int)b [, (float)c]]) -> int :"


def doc_lines(user, py, cpp, doc="Text.", **make_kw):
    fr.options_push(user, py, cpp)
    try:
        m = module()
        fr.bind(m, "f", fr.make("f", (int,), **make_kw), doc)
        return m.f.__doc__
    finally:
        fr.options_pop()


@pytest.mark.parametrize(
    "flags, doc, expected",
    [
        ((False, False, False), "Text.", None),
        ((True, False, False), None, None),  # composed text empty: nothing assigned
        ((False, True, False), "Text.", "\nf( (int)arg1) -> int"),
        ((True, True, False), "Text.", "\nf( (int)arg1) -> int :\n    Text."),
        ((True, False, True), "Text.", "\nText.\n\nC++ signature :\n    int f(int)"),
        ((True, False, True), "Line 1\nLine 2", "\nLine 1\nLine 2\n\nC++ signature :\n    int f(int)"),
        ((False, False, True), "Text.", "\nC++ signature :\n    int f(int)"),
        ((True, True, True), "Line 1\nLine 2", "\nf( (int)arg1) -> int :\n    Line 1\n    Line 2\n\n    C++ signature :\n        int f(int)"),
        ((True, False, False), "Text.", "\nText."),
    ],
)
def test_docstring_options_and_rendering(flags, doc, expected):
    assert doc_lines(*flags, doc=doc) == expected


def test_docstring_options_constructors_members_and_nesting():
    assert doc_lines(True, True, True) is not None
    fr.options_push(False)  # show_all = False
    assert doc_lines(True, True, True) is not None  # a nested object sets its own
    m = module()
    fr.bind(m, "f", fr.make("f", (int,)), "Text.")
    assert m.f.__doc__ is None
    fr.options_call("enable_py_signatures")
    fr.bind(m, "g", fr.make("g", (int,)), "Text.")
    assert m.g.__doc__ == "\ng( (int)arg1) -> int"
    fr.options_call("enable_all")
    fr.options_call("disable_signatures")
    fr.bind(m, "h", fr.make("h", (int,)), "Text.")
    assert m.h.__doc__ == "\nText."
    fr.options_push(False, True)  # user text off, both signature kinds on
    fr.bind(m, "k", fr.make("k", (int,)), "Text.")
    assert m.k.__doc__ == "\nk( (int)arg1) -> int :\n\n    C++ signature :\n        int k(int)"
    fr.options_pop()
    fr.options_pop()
    # Everything restored to the defaults.
    fr.bind(m, "z", fr.make("z", (int,)), "Text.")
    assert m.z.__doc__.startswith("\nz( (int)arg1) -> int :\n    Text.\n\n    C++ signature :")
    # Docstrings already bound do not change when options change later.
    assert m.g.__doc__ == "\ng( (int)arg1) -> int"


def test_cleared_flags_keep_the_chain_docstring():
    m = module()
    fr.bind(m, "f", fr.make("one", (int,)), "Old.")
    fr.options_push(False)
    try:
        g = fr.make("two", (str,))
        fr.bind(m, "f", g, "New.")
    finally:
        fr.options_pop()
    # g took over f's docstring when it joined the chain and nothing was assigned afterwards.
    assert "Old." in g.__doc__ and "New." not in g.__doc__


@pytest.mark.parametrize(
    "make_kw, py_line, cpp_line",
    [
        ({"result": None}, "f( (int)arg1) -> None", "void f(int)"),
        ({"result": dict}, "f( (int)arg1) -> object", "unregistered_type f(int)"),
        ({"lvalue": (0,)}, "f( (int)arg1) -> int", "int f(int {lvalue})"),
        ({"names": ("a",), "defaults": {"a": 1}}, "f([  (int)a=1]) -> int", "int f([ int=1])"),
    ],
)
def test_rendering_cases(make_kw, py_line, cpp_line):
    lines = doc_lines(True, True, True, doc=None, **make_kw).split("\n")
    assert lines[1] == py_line + " :" and lines[-1] == "        " + cpp_line


def test_all_parameters_optional():
    m = module()
    fr.bind(m, "f", fr.make("f", (int, int), names=("a", "b"), defaults={"a": 1, "b": 2}))
    assert m.f.__doc__.split("\n")[1] == "f([  (int)a=1 [, (int)b=2]]) -> int :"
    assert m.f.__doc__.split("\n")[-1] == "        int f([ int=1 [,int=2]])"


def test_raw_function_docstring():
    m = module()
    fr.bind(m, "raw", fr.make_raw(0), "Raw.")
    assert m.raw.__doc__.split("\n") == [
        "",
        "object raw(tuple args, dict kwds) :",
        "    Raw.",
        "",
        "    C++ signature :",
        "        object raw(tuple args, dict kwds)",
    ]


def test_docstring_set_from_python():
    f = fr.make("f", (int,))
    m = module()
    fr.bind(m, "f", f)
    f.__doc__ = "plain"
    assert f.__doc__ == "\nplain"
    f.func_doc = "PY signature :marked"
    assert f.__doc__ == "\nf( (int)arg1) -> int :\n    marked"
    del f.__doc__
    assert f.__doc__ is None
    f.__doc__ = ""
    assert f.__doc__ is None


def test_other_names_in_the_chain_are_not_rendered():
    m = module()
    f = fr.make("f", (int,))
    fr.bind(m, "x", f, "X.")
    m.y = f  # a plain attribute: f keeps its name
    g = fr.make("g", (str,))
    fr.bind(m, "y", g, "Y.")
    assert m.y("s") == ("g", "s") and m.y(1) == ("f", 1)
    assert "Y." in g.__doc__ and "X." not in g.__doc__ and g.__doc__.count("C++ signature") == 1


def test_failing_repr_of_a_default_fails_the_docstring():
    class Bad(object):
        def __repr__(self):
            raise KeyError("no repr")

    m = module()
    fr.bind(m, "f", fr.make("f", (int,), names=("a",), defaults={"a": Bad()}))
    with pytest.raises(KeyError, match="no repr"):
        m.f.__doc__
    assert m.f(1) == ("f", 1)


def test_docstring_on_non_function_attribute():
    class C(object):
        pass

    # Only the library's own functions carry signature markers: any other attribute gets the
    # docstring given, exactly, and keeps its own when none is given.
    prop = property(lambda self: 1)
    if PY2:  # 2.7's property has a read-only __doc__: the binding reports Python's error
        with pytest.raises(TypeError, match="readonly attribute"):
            fr.bind(C, "p", prop, "Prop.")
    else:
        fr.bind(C, "p", prop, "Prop.")
        assert C.__dict__["p"] is prop
        assert prop.__doc__ == "Prop."

    def plain():
        "Own text."

    fr.bind(C, "plain", plain)
    assert plain.__doc__ == "Own text."
    fr.bind(C, "plain2", plain, "Given.")
    assert plain.__doc__ == "Given."
    with pytest.raises(AttributeError):
        fr.bind(C, "q", 5, "read-only __doc__")
    assert C.q == 5  # bound before the docstring failed


# ---------------------------------------------------------------------------------------------
# Errors, reference counts, the cycle collector


def test_pure_virtual_called():
    with pytest.raises(RuntimeError, match="^Pure virtual function called$"):
        fr.pure_virtual()


def test_too_many_keyword_names_is_an_error():
    with pytest.raises(TypeError, match="3 keyword names given for a function that takes at most 2 arguments"):
        fr.make("f", (int, int), names=("a", "b", "c"))


def test_reference_counts_unchanged():
    m = module()
    f = bound(
        m,
        "f",
        ("ok", (int, object), {"names": ("a", "b"), "defaults": {"b": None}}),
        ("raises", (str, object), {"mode": "raise"}),
    )
    arg = object()
    big = sys.maxsize if PY2 else 10**30  # an int of each Python (2.7's long is another type)
    kw_value = object()
    before = [sys.getrefcount(x) for x in (arg, big, kw_value)]
    for _ in range(3):
        result = f(big, arg)
        del result
        result = f(big, b=kw_value)
        del result
        with pytest.raises(ValueError):
            f("s", arg)
        with pytest.raises(TypeError):
            f(arg, arg)  # no match
        with pytest.raises(TypeError):
            f(big, b=arg, c=kw_value)
    assert [sys.getrefcount(x) for x in (arg, big, kw_value)] == before


def drift_function():
    m = module()
    return bound(
        m,
        "f",
        ("ok", (int, int), {"names": ("a", "b"), "defaults": {"b": 2}}),
        ("raises", (str,), {"mode": "raise"}),
    )


@pytest.mark.parametrize(
    "call, expect",
    [
        (lambda f: f(1, 2), None),
        (lambda f: f(1), None),
        (lambda f: f(1, b=3), None),
        (lambda f: f(a=1, b=3), None),
        (lambda f: f(1.5), TypeError),  # no overload accepts
        (lambda f: f(1, c=3), TypeError),
        (lambda f: f("s"), ValueError),  # an overload raises
        (lambda f: f.__doc__, None),
    ],
)
def test_no_reference_drift(no_drift, call, expect):
    f = drift_function()
    no_drift(lambda: call(f), fr, expect=expect)


def test_cycle_through_a_default_is_collected():
    class Anchor(object):
        pass

    anchor = Anchor()
    f = fr.make("f", (int, object), names=("a", "b"), defaults={"b": anchor})
    anchor.f = f  # the default refers back to the function
    probe = weakref.ref(anchor)
    del anchor, f
    gc.collect()
    assert probe() is None


def test_cycle_through_a_chain_and_docstring_is_collected():
    class Anchor(object):
        pass

    anchor = Anchor()
    ns = module()
    fr.bind(ns, "f", fr.make("one", (int,)))
    fr.bind(ns, "f", fr.make("two", (str,)))
    ns.f.__doc__ = anchor
    anchor.ns = ns
    probe = weakref.ref(anchor)
    del anchor, ns
    gc.collect()
    assert probe() is None
    assert gc.is_tracked(fr.make("x", (int,)))


# ---------------------------------------------------------------------------------------------
# 2.7: str texts, unbound methods, old-style classes

python2 = pytest.mark.skipif(not PY2, reason="2.7's str texts, unbound methods, old-style classes")


def old_style(name, **attributes):
    return types.ClassType(name, (), attributes)


@python2
def test_2_7_an_unbound_function_has_the_interned_unnamed_name():
    f = fr.make("t", (float,))
    name = "".join(["<unnamed ", "Quorl.Python function>"])  # made at run time, not interned
    assert (f.__name__, f.func_name) == (name, name)
    assert type(f.__name__) is str and intern(name) is f.__name__  # noqa: F821
    assert f.__class__ is type(len)


@python2
def test_2_7_names_messages_and_docstrings_are_str():
    m = module("m")
    fr.bind(m, "f", fr.make("x", (float,), names=("value",)), "Takes a value.")
    with pytest.raises(TypeError) as info:
        m.f("text")
    message = info.value.args[0]
    assert type(message) is str
    assert message.split("\n")[:2] == ["Python argument types in", "    m.f(str)"]
    for text in (m.f.__name__, m.f.__module__, m.f.__doc__):
        assert type(text) is str
    assert "Takes a value." in m.f.__doc__ and "value" in m.f.__doc__


@python2
def test_2_7_functions_bind_as_methods_of_new_and_old_style_classes():
    f = fr.make("m", (object, float))
    new_style = type("NewStyle", (object,), {})
    unbound = f.__get__(None, new_style)
    assert isinstance(unbound, types.MethodType)
    assert (unbound.im_self, unbound.im_class, unbound.im_func) == (None, new_style, f)
    o = new_style()
    assert (f.__get__(o, new_style).im_self, f.__get__(o, new_style)(1.5)) == (o, ("m", o, 1.5))
    for cls in (type("NewStyle", (object,), {}), old_style("OldStyle")):
        name = "meth_" + cls.__name__
        method = bound(cls, name, ("m", (object, float), {}))
        function = cls.__dict__[name]
        assert method.im_func is function and method.im_self is None
        assert function.__module__ == cls.__name__
        o = cls()
        assert getattr(o, name)(2.5) == ("m", o, 2.5)


@python2
def test_2_7_newest_binding_first_in_every_kind_of_namespace():
    for ns in (module("m"), type("New", (object,), {}), old_style("Old")):
        bound(ns, "h", ("float", (object, float), {}), ("text", (object, str), {}))
        head = ns.__dict__["h"]
        assert head(None, 1.5) == ("float", None, 1.5)
        assert head(None, "s") == ("text", None, "s")
        with pytest.raises(TypeError) as info:
            head(None, [])
        lines = str(info.value).split("\n")
        assert len(lines) == 5 and "std::string)" in lines[3] and "double)" in lines[4]
    cls = old_style("Old", h=5)
    f = fr.make("f", (float,))
    fr.bind(cls, "h", f, None)  # a non-function attribute is replaced
    assert cls.__dict__["h"] is f
    with pytest.raises(TypeError) as info:
        f("s")
    assert str(info.value).count("\n    ") == 2  # its own signature only
