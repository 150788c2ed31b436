"""The buffer protocol without NumPy: classes export their C++ memory to memoryview, bytes and
array.array without copies; array parameters take any buffer of the right format; array results
are memoryviews. NumPy is made unimportable here (test_buffers_numpy.py covers it).
It decides for its whole process which array module results use, so it runs in a process of its
own (ctest runs every file alone; the valgrind run starts it separately)."""
# Python 3 only: its module, buffers, is not built for 2.7.
# needs: python3
# needs: own-process
import array
import ctypes
import gc
import re
import sys

import pytest

sys.modules["numpy"] = None  # import numpy raises ImportError: results must be memoryviews

import buffers as b  # noqa: E402

# ---------------------------------------------------------------------------------------------
# Exporting memory


def test_memoryview_sees_and_writes_the_cpp_matrix():
    m = b.Matrix(2, 3)
    view = memoryview(m)
    assert (view.format, view.itemsize, view.shape, view.strides) == ("d", 8, (2, 3), (24, 8))
    assert not view.readonly and view.c_contiguous and view.obj is m
    view[1, 2] = 5.5  # through Python, read in C++
    assert m.get(1, 2) == 5.5
    m.set(0, 1, -2.0)  # through C++, read in Python
    assert view[0, 1] == -2.0
    assert view.tolist() == [[0.0, -2.0, 0.0], [0.0, 0.0, 5.5]]


def test_bytes_and_array_array_read_the_exported_memory():
    m = b.Matrix(1, 3)
    for i, v in enumerate([1.0, 2.0, 3.0]):
        m.set(0, i, v)
    assert bytes(m) == array.array("d", [1.0, 2.0, 3.0]).tobytes()
    copy = array.array("d", [0.0] * 3)
    memoryview(copy)[:] = memoryview(m).cast("B").cast("d")  # C++ memory into an array.array
    assert copy.tolist() == [1.0, 2.0, 3.0]
    raw = array.array("B")
    raw.frombytes(b.Blob())  # a simple (format-less) request
    assert raw.tolist() == [1, 2, 3, 4, 5]
    target = array.array("d", [9.0, 9.0, 9.0])
    memoryview(m).cast("B").cast("d", (3,))[:] = memoryview(target)  # write into C++ memory
    assert [m.get(0, i) for i in range(3)] == [9.0, 9.0, 9.0]


def test_exporter_and_cpp_object_outlive_the_python_name():
    before = b.live_matrices()
    m = b.Matrix(2, 2)
    m.set(1, 1, 4.0)
    view = memoryview(m)
    second = view.toreadonly()  # a view of a view still holds the exporter
    del m, view
    gc.collect()
    assert b.live_matrices() == before + 1
    assert second.tolist() == [[0.0, 0.0], [0.0, 4.0]]
    del second
    gc.collect()
    assert b.live_matrices() == before


PyBUF_SIMPLE, PyBUF_WRITABLE = 0, 1


def get_buffer(obj, flags):
    """PyObject_GetBuffer(obj, flags) and its release: raises what the exporter raises."""
    view = (ctypes.c_char * 128)()
    ctypes.pythonapi.PyObject_GetBuffer(ctypes.py_object(obj), view, flags)
    ctypes.pythonapi.PyBuffer_Release(view)


def _writable(obj):
    get_buffer(obj, PyBUF_WRITABLE)


def test_read_only_buffer_refuses_writable_requests():
    blob = b.Blob()
    view = memoryview(blob)
    assert view.readonly and view.format == "B" and bytes(view) == bytes([1, 2, 3, 4, 5])
    with pytest.raises(TypeError, match="cannot modify read-only memory"):
        view[0] = 7
    with pytest.raises(BufferError, match="^this Blob object is read-only: no writable buffer$"):
        _writable(blob)
    assert bytes(blob) == bytes([1, 2, 3, 4, 5])


def test_strided_export_and_requests_without_strides():
    s = b.Strided()
    view = memoryview(s)
    assert view.strides == (12,) and view.tolist() == [0, 3, 6] and not view.c_contiguous
    assert bytes(s) == array.array("i", [0, 3, 6]).tobytes()  # copied out by the consumer
    with pytest.raises(BufferError, match="this Strided object is not C-contiguous"):
        get_buffer(s, PyBUF_SIMPLE)  # a simple request: one contiguous run


class PythonMatrix(b.Matrix):
    pass


class PythonLabelled(b.Labelled):
    pass


@pytest.mark.parametrize("make", [
    b.Labelled,  # a C++ derived class
    lambda: PythonMatrix(2, 2),  # a Python subclass
    PythonLabelled,  # a Python subclass of a C++ derived class
])
def test_subclasses_export_the_base_buffer(make):
    x = make()
    x.set(1, 0, 3.0)
    view = memoryview(x)
    assert view.shape == (2, 2) and view.obj is x and view[1, 0] == 3.0
    if sys.version_info >= (3, 12):  # buffers are named from 3.12 on
        import collections.abc
        import inspect
        assert isinstance(x, collections.abc.Buffer)
        named = type(x).__buffer__(x, inspect.BufferFlags.RECORDS)
        assert named.tolist() == [[0.0, 0.0], [3.0, 0.0]]
        type(x).__release_buffer__(x, named)
        with pytest.raises(ValueError, match="released"):
            named.tolist()


def test_subclass_finds_the_base_buffer_and_uninitialised_instances_refuse():
    assert memoryview(b.Labelled()).shape == (2, 2)

    class Sub(b.Matrix):
        def __init__(self):  # never creates the C++ matrix
            pass

    with pytest.raises(BufferError, match=r"this Sub object holds no C\+\+ .*Matrix"):
        memoryview(Sub())


@pytest.mark.parametrize("cls, readonly", [
    (b.ByMember, False),
    (b.ByConstMember, True),  # a const member gives a pointer to const: read-only
    (b.ByNoexceptMember, False),
    (b.ByRefQualifiedMember, False),
    (b.ByConstRefNoexceptMember, True),
    (b.ByFreeFunction, False),
])
def test_buffer_functions_of_every_kind(cls, readonly):
    view = memoryview(cls())
    assert view.tolist() == [1.0, 2.0, 3.0] and view.readonly == readonly and view.format == "d"


class Py_buffer(ctypes.Structure):
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.c_void_p), ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int),
                ("ndim", ctypes.c_int), ("format", ctypes.c_char_p),
                ("shape", ctypes.c_void_p), ("strides", ctypes.c_void_p),
                ("suboffsets", ctypes.c_void_p), ("internal", ctypes.c_void_p)]


PyBUF_ND, PyBUF_FORMAT = 0x8, 0x4


@pytest.mark.parametrize("flags, ndim, has_shape, has_format", [
    (PyBUF_SIMPLE, 0, False, False),  # the bytes in one run: no dimensions, as NumPy has it
    (PyBUF_FORMAT, 0, False, True),
    (PyBUF_ND, 2, True, False),
])
def test_requests_without_a_shape_have_no_dimensions(flags, ndim, has_shape, has_format):
    m = b.Matrix(2, 3)
    view = Py_buffer()
    assert ctypes.pythonapi.PyObject_GetBuffer(ctypes.py_object(m), ctypes.byref(view), flags) == 0
    try:
        assert (view.ndim, bool(view.shape), view.format is not None) == (ndim, has_shape, has_format)
        assert view.len == 48 and view.itemsize == 8 and not view.strides
    finally:
        ctypes.pythonapi.PyBuffer_Release(ctypes.byref(view))


def test_an_exception_of_the_buffer_function_is_the_cause_of_a_buffer_error():
    with pytest.raises(BufferError, match="the buffer function of Broken raised RuntimeError") as caught:
        memoryview(b.Broken(0))
    cause = caught.value.__cause__
    assert type(cause) is RuntimeError and str(cause) == "no buffer today"


@pytest.mark.parametrize("mode, exception, message", [
    (1, BufferError, "the buffer of this Broken object is invalid: the strides must have ndim entries"),
    (2, BufferError, "the buffer of this Broken object is invalid: extents must not be negative"),
    (3, BufferError, "the buffer of this Broken object is invalid: its size overflows"),
    (4, BufferError, "the buffer of this Broken object is invalid: its size overflows"),
    (5, BufferError, "the buffer of this Broken object is invalid: its strides overflow"),
    (6, BufferError, "the buffer of this Broken object is invalid: its strides overflow"),
])
def test_faulty_buffer_functions_raise(mode, exception, message):
    with pytest.raises(exception, match=message):
        memoryview(b.Broken(mode))


# ---------------------------------------------------------------------------------------------
# Taking arrays


@pytest.mark.parametrize("source, expected", [
    (array.array("d", [1.0, 2.5]), 3.5),
    (memoryview(array.array("d", [1.0, 2.0, 3.0]))[::2], 4.0),  # strided
    (bytearray(array.array("d", [4.0]).tobytes()), None),  # format 'B': refused
])
def test_total_takes_any_double_buffer(source, expected):
    if expected is None:
        with pytest.raises(TypeError, match=r"bytearray\[format 'B', shape \(8,\)\]"):
            b.total(source)
    else:
        assert b.total(source) == expected


def test_writes_through_a_parameter_reach_the_source():
    values = array.array("d", [1.0, 2.0, 3.0])
    b.twice(values)
    assert values.tolist() == [2.0, 4.0, 6.0]
    m = b.Matrix(1, 2)
    m.set(0, 1, 3.0)
    b.twice(memoryview(m).cast("B").cast("d"))
    assert m.get(0, 1) == 6.0


def test_bytes_are_read_only_byte_views():
    assert b.byte_sum(b"\x01\x02\xff") == 258
    assert b.byte_sum(b.Blob()) == 15
    assert b.int64_sum(array.array("q", [1, 2, 40])) == 43


def test_overloads_pick_by_element_type():
    assert b.kind(array.array("d", [1])) == "double"
    assert b.kind(array.array("f", [1])) == "float"
    assert b.kind(array.array("i", [1])) == "int32"
    assert b.kind(memoryview(b"\0" * 8).cast("d")) == "double"


REFUSALS = [
    # function, argument, what the message shows was given
    ("kind", array.array("h", [1, 2]), r"array\.array\[format 'h', shape \(2,\)\]"),
    ("twice", b"\0" * 8, r"bytes\[format 'B', shape \(8,\), read-only\]"),  # wrong format
    ("twice", memoryview(array.array("d", [1.0])).toreadonly(),
     r"memoryview\[format 'd', shape \(1,\), read-only\]"),  # read-only for a writable one
    ("twice", memoryview(array.array("d", [0.0] * 4)).cast("B").cast("d", (2, 2)),
     r"memoryview\[format 'd', shape \(2, 2\), C-contiguous\]"),  # two dimensions for one
    ("total", 3.0, r"\(float\)"),  # no buffer at all
    ("total", "text", r"\(str\)"),
]


@pytest.mark.parametrize("name, argument, given", REFUSALS)
def test_refusals_name_the_expected_type_and_what_was_given(name, argument, given):
    with pytest.raises(TypeError) as caught:
        getattr(b, name)(argument)
    assert type(caught.value).__name__ == "ArgumentError"
    text = str(caught.value)
    assert f"buffers.{name}(" in text and "did not match C++ signature" in text
    assert re.search(given, text), text
    assert "quorl::python::ndarray<" in text


@pytest.mark.parametrize("name, argument, expected", [
    ("kind", array.array("h", [1]), [r"kind\(quorl::python::ndarray<int const> \[format 'i'\]\)",
                                     r"kind\(quorl::python::ndarray<double const> \[format 'd'\]\)"]),
    ("twice", b"", [r"\[format 'd', ndim 1, writable\]\)"]),
    ("corner", 1, [r"\[format 'd', ndim 2, shape \(3, any\)\]\)"]),
    ("c_order_size", 1, [r"\[format 'd', ndim 2, C-contiguous\]\)"]),
    ("f_order_size", 1, [r"\[format 'd', ndim 2, Fortran-contiguous\]\)"]),
])
def test_signatures_in_refusals_name_the_expected_format(name, argument, expected):
    with pytest.raises(TypeError) as caught:
        getattr(b, name)(argument)
    for line in expected:
        assert re.search(line, str(caught.value)), str(caught.value)


def test_fixed_shape_and_contiguity_with_memoryviews():
    flat = array.array("d", range(12))
    as_3x4 = memoryview(flat).cast("B").cast("d", (3, 4))
    assert b.corner(as_3x4) == 11.0
    assert b.c_order_size(as_3x4) == 12
    with pytest.raises(TypeError, match="f_order_size"):
        b.f_order_size(as_3x4)
    with pytest.raises(TypeError, match=r"shape \(4, 3\)"):
        b.corner(memoryview(flat).cast("B").cast("d", (4, 3)))
    assert b.layout(array.array("f", [1, 2, 3])) == (1, (3,), (1,), 3)


@pytest.mark.skipif(not b.debug_checks(), reason="indices are checked in Debug builds only")
@pytest.mark.parametrize("index", [-1, 3])
def test_indices_are_checked_in_debug_builds(index):
    assert b.element(array.array("d", [1.0, 2.0, 3.0]), 2) == 3.0
    with pytest.raises(IndexError, match=f"ndarray index {index} out of range for axis 0 of extent 3"):
        b.element(array.array("d", [1.0, 2.0, 3.0]), index)


def test_a_view_kept_in_cpp_keeps_its_source_alive():
    m = b.Matrix(1, 1)
    m.set(0, 0, 8.0)
    b.keep(memoryview(m))
    gc.collect()  # matrices left in garbage by earlier tests are not counted
    before = b.live_matrices()
    del m
    gc.collect()
    assert b.live_matrices() == before and b.kept_first() == 8.0
    b.drop_kept()
    gc.collect()
    assert b.live_matrices() == before - 1


def test_a_kept_bytes_view_keeps_its_layout():
    # bytes describes its one dimension with fields of the request itself.
    assert b.keep_bytes(bytes([7, 8, 9])) == (3, 1)
    [b.total(array.array("d", [float(i)] * 64)) for i in range(10)]  # reuse the stack
    assert b.kept_bytes_layout() == (3, 1, 7)
    b.drop_kept()


# ---------------------------------------------------------------------------------------------
# Returning arrays


def test_results_are_memoryviews_without_numpy():
    r = b.ramp(4)
    assert type(r) is memoryview and r.format == "d" and r.tolist() == [0.0, 1.0, 2.0, 3.0]
    assert not r.readonly
    r[0] = 7.0  # the handed-over vector is writable memory
    assert r[0] == 7.0
    g = b.grid(2, 3)
    assert (g.format, g.shape, g.tolist()) == ("i", (2, 3), [[0, 1, 2], [3, 4, 5]])
    s = b.static_view()
    assert s.readonly and s.tolist() == [1.5, 2.5, 3.5, 4.5]
    assert b.nothing() is None


def test_returned_views_keep_their_owner_alive():
    freed = b.capsules_freed()
    view = b.capsule_view(3)
    part = view[1:]  # a slice shares the memory, not the first view
    del view
    gc.collect()
    assert b.capsules_freed() == freed and part.tolist() == [0.5, 1.0]
    del part
    gc.collect()
    assert b.capsules_freed() == freed + 1

    before = b.live_matrices()
    m = b.Matrix(2, 2)
    values = b.matrix_values(m)
    values[1, 0] = 3.0
    assert m.get(1, 0) == 3.0
    del m
    gc.collect()
    assert b.live_matrices() == before + 1 and values.tolist() == [[0.0, 0.0], [3.0, 0.0]]
    del values
    gc.collect()
    assert b.live_matrices() == before


def test_an_array_passed_through_views_the_same_memory():
    source = array.array("d", [1.0, 2.0])
    out = b.same(source)
    source[1] = 5.0
    assert out.tolist() == [1.0, 5.0] and out.readonly  # a const parameter gives a read-only view
    with pytest.raises(BufferError):
        source.append(1.0)  # the source cannot be resized under the view
    del out
    gc.collect()
    source.append(1.0)


def test_wrong_shape_for_the_result_type_is_a_value_error():
    with pytest.raises(ValueError, match="wrong number of dimensions"):
        b.wrong_rank()


# ---------------------------------------------------------------------------------------------
# Reference drift on every path


DRIFT_CASES = [
    ("export", lambda: memoryview(b.Matrix(2, 2)).tolist()),
    ("bytes", lambda: bytes(b.Blob())),
    ("subclass", lambda: memoryview(b.Labelled()).release()),
    ("take", lambda: b.total(array.array("d", [1.0, 2.0]))),
    ("take strided", lambda: b.total(memoryview(array.array("d", [1.0, 2.0]))[::2])),
    ("write", lambda: b.twice(array.array("d", [1.0]))),
    ("keep", lambda: (b.keep(array.array("d", [1.0])), b.drop_kept())),
    ("overloads", lambda: b.kind(array.array("i", [1]))),
    ("ramp", lambda: b.ramp(3).tolist()),
    ("grid", lambda: b.grid(2, 2)[1, 1]),
    ("capsule", lambda: b.capsule_view(2)[1:].tolist()),
    ("instance", lambda: b.matrix_values(b.Matrix(1, 1)).tolist()),
    ("same", lambda: b.same(array.array("d", [1.0]))),
]
DRIFT_ERRORS = [
    ("refused", lambda: b.kind(array.array("h", [1])), TypeError),
    ("read-only", lambda: b.twice(b"\0" * 8), TypeError),
    ("not a buffer", lambda: b.total(1.0), TypeError),
    ("faulty export", lambda: memoryview(b.Broken(0)), BufferError),
    ("invalid export", lambda: memoryview(b.Broken(2)), BufferError),
    ("read-only export", lambda: _writable(b.Blob()), BufferError),
    ("wrong rank", lambda: b.wrong_rank(), ValueError),
]


@pytest.mark.parametrize("name, fn", DRIFT_CASES, ids=[c[0] for c in DRIFT_CASES])
def test_no_reference_drift(no_drift, name, fn):
    no_drift(fn, b)


@pytest.mark.parametrize("name, fn, exception", DRIFT_ERRORS, ids=[c[0] for c in DRIFT_ERRORS])
def test_no_reference_drift_on_refusals(no_drift, name, fn, exception):
    no_drift(fn, b, expect=exception)


def test_an_empty_buffer_with_huge_extents_is_exported():
    view = memoryview(b.Broken(7))
    assert (view.shape, view.nbytes) == ((0, 1 << 62), 0)


@pytest.mark.parametrize("mode", [0, 1])
def test_arrays_whose_size_overflows_are_refused(mode):
    with pytest.raises(OverflowError, match="ndarray: the array's (size|strides) overflow"):
        b.overflowing_view(mode)


@pytest.mark.parametrize("raw, expected", [
    (b"\x00\x01\x01\x00", 2),
    (b"", 0),
    (b"\x00\x02\x01\x00", None),   # 2 is no bool
    (b"\x01\x01\x01\xff", None),
])
def test_bool_buffers_hold_only_false_and_true(raw, expected):
    source = memoryview(bytearray(raw)).cast("?")
    interleaved = bytearray(c for x in bytearray(raw) for c in (x, 0))
    strided = memoryview(interleaved).cast("?")[::2]
    for given in (source, strided):
        if expected is None:
            with pytest.raises(TypeError, match=r"format '\?'"):
                b.count_true(given)
        else:
            assert b.count_true(given) == expected


def test_an_exported_object_cannot_be_moved_out_while_viewed():
    blob = b.OwnedBlob()
    view = memoryview(blob)
    with pytest.raises(TypeError, match="exported through a buffer that is still in use"):
        b.take_blob(blob)
    assert view.tolist() == [1, 2, 3, 4, 5]
    view.release()
    b.keep_bytes(blob)  # a view kept in C++ counts too
    with pytest.raises(TypeError, match="still in use"):
        b.take_blob(blob)
    b.drop_kept()
    values = blob.values()  # an array over its memory, kept valid by the instance
    with pytest.raises(TypeError, match="still in use"):
        b.take_blob(blob)
    del values
    gc.collect()
    assert b.take_blob(blob) == 5
    with pytest.raises(TypeError, match="moved out"):
        b.take_blob(blob)
