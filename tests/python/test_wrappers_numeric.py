"""numeric::array: module selection and the fixed protocol, with stand-in array modules."""
import sys
import types

import pytest

import wrappers_numeric as w

run = w.run

LOAD_ERROR = "No module named '{}' or its type '{}' did not follow the NumPy protocol"


class ImportRecorder(object):
    """A meta-path finder that records the modules the interpreter tries to find."""

    def __init__(self):
        self.names = []

    def find_spec(self, name, path=None, target=None):
        self.names.append(name)
        return None

    def find_module(self, name, path=None):  # 2.7's meta-path protocol
        self.names.append(name)
        return None


@pytest.fixture
def imports(monkeypatch):
    recorder = ImportRecorder()
    monkeypatch.setattr(sys, "meta_path", [recorder] + sys.meta_path)
    for name in ("numarray", "Numeric"):
        monkeypatch.delitem(sys.modules, name, raising=False)
    yield recorder
    run("select", None, None)


def stand_in(monkeypatch, module_name, type_name, array=None, array_type=None):
    """Installs a module that follows the protocol: a type attribute and an `array` factory."""
    module = types.ModuleType(module_name)
    if array_type is None:
        array_type = type(type_name, (), {})
    setattr(module, type_name, array_type)
    module.array = array if array is not None else (lambda *args: array_type())
    monkeypatch.setitem(sys.modules, module_name, module)
    return module


# --- selection -------------------------------------------------------------------------------------


def test_automatic_selection_fails_with_the_numeric_names(imports):
    run("select", None, None)
    with pytest.raises(ImportError) as info:
        run("make", [1])
    assert str(info.value) == LOAD_ERROR.format("Numeric", "ArrayType")
    # Why it failed stays visible.
    if sys.version_info[0] >= 3:  # 2.7 chains no exceptions
        assert isinstance(info.value.__cause__, ImportError)
    assert run("module_name") == "Numeric"
    assert imports.names == ["numarray", "Numeric"]


def test_automatic_selection_takes_numarray_first(imports, monkeypatch):
    module = stand_in(monkeypatch, "numarray", "NDArray")
    run("select", None, None)
    assert run("module_name") == "numarray"
    assert isinstance(run("make", [1, 2]), module.NDArray)
    assert run("pytype") is module.NDArray
    assert "Numeric" not in imports.names


@pytest.mark.parametrize(
    "numarray",
    [
        None,  # not importable
        {"NDArray": 3},  # the type attribute is no type
        {"NDArray": type("NDArray", (), {}), "array": "not callable"},
        {"NDArray": type("NDArray", (), {})},  # no array at all
    ],
)
def test_automatic_selection_falls_back_to_numeric(imports, monkeypatch, numarray):
    if numarray is not None:
        module = types.ModuleType("numarray")
        for k, v in numarray.items():
            setattr(module, k, v)
        monkeypatch.setitem(sys.modules, "numarray", module)
    numeric = stand_in(monkeypatch, "Numeric", "ArrayType")
    run("select", None, None)
    assert run("module_name") == "Numeric"
    assert isinstance(run("make", [1]), numeric.ArrayType)


def test_a_failed_load_is_not_retried_until_the_next_selection(imports):
    run("select", "quorl_no_such_array_module", "T")
    assert run("check", object()) is False
    assert run("check", []) is False
    assert run("pytype") is None or isinstance(run("pytype"), type)
    assert run("module_name") == "quorl_no_such_array_module"
    with pytest.raises(ImportError, match=LOAD_ERROR.format("quorl_no_such_array_module", "T")):
        run("make", [1])
    with pytest.raises(ImportError):
        run("adopt", [1])
    assert imports.names.count("quorl_no_such_array_module") == 1
    run("select", "quorl_no_such_array_module", "T")
    run("check", object())
    assert imports.names.count("quorl_no_such_array_module") == 2


def test_selection_with_null_names_returns_to_automatic(imports, monkeypatch):
    stand_in(monkeypatch, "numarray", "NDArray")
    stand_in(monkeypatch, "other_arrays", "Array")
    run("select", "other_arrays", "Array")
    assert run("module_name") == "other_arrays"
    run("select_default")
    assert run("module_name") == "numarray"
    run("select", "other_arrays", "Array")
    run("select", None, None)
    assert run("module_name") == "numarray"


@pytest.mark.parametrize(
    "module_name, type_name, array",
    [
        ("math", "pi", None),  # the type attribute is a float
        ("math", "no_such_type", None),
        ("array_protocol_standin", "Arr", 42),  # array is not callable
    ],
)
def test_modules_that_do_not_follow_the_protocol_give_import_error(imports, monkeypatch, module_name,
                                                                   type_name, array):
    if module_name == "array_protocol_standin":
        module = stand_in(monkeypatch, module_name, type_name)
        module.array = array
    run("select", module_name, type_name)
    with pytest.raises(ImportError) as info:
        run("make", [1])
    assert str(info.value) == LOAD_ERROR.format(module_name, type_name)
    assert run("check", 1) is False


def test_module_whose_import_raises(imports, monkeypatch, tmp_path):
    (tmp_path / "exploding_array_module.py").write_text("raise ZeroDivisionError('at import')\n")
    monkeypatch.syspath_prepend(str(tmp_path))
    run("select", "exploding_array_module", "T")
    with pytest.raises(ImportError) as info:
        run("make", [1])
    if sys.version_info[0] >= 3:  # 2.7 chains no exceptions
        assert isinstance(info.value.__cause__, ZeroDivisionError)


# --- the protocol as fixed calls, on a recording stand-in ------------------------------------------


class Recording(object):
    """An array type whose every method records its arguments and returns a canned result."""

    canned = {"is_c_array": True, "isbyteswapped": 0, "isaligned": True, "iscontiguous": False,
              "getrank": 2, "itemsize": 8, "nelements": 6, "typecode": "d", "tostring": b"xy"}

    def __init__(self, *args):
        self.args = args
        self.calls = []

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def method(*args):
            self.calls.append((name, args))
            if name == "new":
                return Recording() if args[0] != "not an array" else "not an array"
            return self.canned.get(name, ("result of", name))

        return method


@pytest.fixture
def recording(imports, monkeypatch):
    stand_in(monkeypatch, "recording_arrays", "Recording", array=Recording, array_type=Recording)
    run("select", "recording_arrays", "Recording")
    return Recording


@pytest.mark.parametrize(
    "op, args, sent, result",
    [
        ("argmax", (1,), (1,), ("result of", "argmax")),
        ("argmin", (-1,), (-1,), ("result of", "argmin")),
        ("argsort", (0,), (0,), ("result of", "argsort")),
        ("astype", ("f",), ("f",), ("result of", "astype")),
        ("byteswap", (), (), None),
        ("copy", (), (), ("result of", "copy")),
        ("diagonal", (1, 0, 1), (1, 0, 1), ("result of", "diagonal")),
        ("info", (), (), None),
        ("is_c_array", (), (), True),
        ("isbyteswapped", (), (), False),
        ("sort", (), (), None),
        ("trace", (0, 1, 0), (0, 1, 0), ("result of", "trace")),
        ("type", (), (), ("result of", "type")),
        ("typecode", (), (), "d"),
        ("factory", ([1], "i", 1, 0, None, (2,)), ([1], "i", True, False, None, (2,)),
         ("result of", "factory")),
        ("getflat", (), (), ("result of", "getflat")),
        ("getrank", (), (), 2),
        ("getshape", (), (), ("result of", "getshape")),
        ("isaligned", (), (), True),
        ("iscontiguous", (), (), False),
        ("itemsize", (), (), 8),
        ("nelements", (), (), 6),
        ("nonzero", (), (), ("result of", "nonzero")),
        ("put", ([0], [9]), ([0], [9]), None),
        ("ravel", (), (), None),
        ("repeat", (2, 0), (2, 0), ("result of", "repeat")),
        ("resize", ((3,),), ((3,),), None),
        ("setflat", ([1],), ([1],), None),
        ("setshape", ((1, 1),), ((1, 1),), None),
        ("swapaxes", (0, 1), (0, 1), None),
        ("take", ([0], 0), ([0], 0), ("result of", "take")),
        ("tofile", ("f.bin",), ("f.bin",), None),
        # tostring gives the text form of what the method returned: str() of it.
        ("tostring", (), (), str(b"xy")),
        ("transpose", ((1, 0),), ((1, 0),), None),
        ("transpose", (), (None,), None),
        ("view", (), (), ("result of", "view")),
    ],
)
def test_methods_call_the_attribute_of_the_same_name(recording, op, args, sent, result):
    a = recording()
    assert run(op, a, *args) == result
    assert a.calls == [(op if op != "new" else "new", sent)]
    # Argument conversions: C++ long as int, C++ bool as bool.
    assert [type(x) for x in a.calls[0][1]] == [type(x) for x in sent]


def test_new_must_return_an_array(recording):
    a = recording()
    assert isinstance(run("new", a, "d"), Recording)
    with pytest.raises(TypeError, match="Expecting an object of type Recording; got an object of type str"):
        run("new", a, "not an array")


def test_constructor_passes_up_to_seven_arguments(recording):
    for n in range(1, 8):
        made = run("make", *range(n))
        assert isinstance(made, Recording) and made.args == tuple(range(n))
    assert run("make_from_cpp").args == ((1, 2, 3), "f")


def test_extracted_results_reject_wrong_types(recording, monkeypatch):
    monkeypatch.setitem(Recording.canned, "getrank", "two")
    monkeypatch.setitem(Recording.canned, "is_c_array", "yes")
    with pytest.raises(TypeError):
        run("getrank", recording())
    with pytest.raises(TypeError):
        run("is_c_array", recording())


@pytest.mark.skipif(sys.version_info[0] >= 3, reason="2.7's str, unicode and long")
def test_2_7_results_convert_with_its_str_and_long(recording, monkeypatch):
    monkeypatch.setitem(Recording.canned, "tostring", u"uni")
    assert run("tostring", Recording()) == "uni" and type(run("tostring", Recording())) is str
    monkeypatch.setitem(Recording.canned, "tostring", u"\xe9")
    with pytest.raises(UnicodeEncodeError):
        run("tostring", Recording())
    monkeypatch.setitem(Recording.canned, "getrank", long(2))  # noqa: F821 (a C++ long too)
    assert run("getrank", Recording()) == 2
