"""Untyped arrays: buffer requests and item-type checks, array properties over NumPy arrays and
other buffers, writes refused on read-only memory, and new arrays (NumPy or memoryview) made in
C++ with shape, strides and an owner."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
# needs: numpy
import array
import gc
import os
import weakref

import pytest

if "vgpreload" in os.environ.get("LD_PRELOAD", ""):
    pytest.skip("NumPy's own exit allocations are reported under valgrind", allow_module_level=True)

try:
    import numpy as np
except ImportError:  # Debian's NumPy is built for Debian's 3.11 only
    np = None
needs_numpy = pytest.mark.skipif(np is None, reason="NumPy is not installed for this Python")

import arrays as a  # noqa: E402

PyBUF_SIMPLE, PyBUF_WRITABLE, PyBUF_RECORDS_RO = 0, 1, 0x1C


@pytest.mark.parametrize("make, expected", [
    (lambda: array.array("d", [1.0, 2.0]), ("d", 8, 1, (2,), (8,), False, True, False)),
    (lambda: b"abc", ("B", 1, 1, (3,), (1,), True, False, False)),
    (lambda: memoryview(array.array("q", [1, 2, 3, 4]))[::2],
     ("q", 8, 1, (2,), (16,), False, False, True)),
])
def test_request_describes_the_buffer(make, expected):
    assert a.describe(make(), PyBUF_RECORDS_RO) == expected


@needs_numpy
def test_request_of_numpy_arrays_and_item_types():
    m = np.zeros((2, 3), np.int64)
    assert a.describe(m, PyBUF_RECORDS_RO)[1:] == (8, 2, (2, 3), (24, 8), False, False, True)
    assert a.describe(m.T, PyBUF_RECORDS_RO)[3:5] == ((3, 2), (8, 24))
    assert a.describe(np.zeros(2, ">f8"), PyBUF_RECORDS_RO)[6] is False  # not native order


@pytest.mark.parametrize("source, flags, exception", [
    (b"abc", PyBUF_WRITABLE, BufferError),  # read-only memory
    (memoryview(array.array("d", [1.0] * 4))[::2], PyBUF_SIMPLE, BufferError),  # not one run
    (1.5, PyBUF_SIMPLE, TypeError),  # no buffer at all
])
def test_request_refusals(source, flags, exception):
    with pytest.raises(exception):
        a.describe(source, flags)


def test_buffer_wrapper_refuses_objects_without_a_buffer():
    with pytest.raises(TypeError, match=r"a buffer \(an object with the buffer protocol\) is needed, not float"):
        a.as_buffer(1.5)
    data = bytearray(b"xy")
    assert a.as_buffer(data) is data


@needs_numpy
@pytest.mark.parametrize("make, expected", [
    (lambda: np.zeros((2, 3), np.float32),
     ("f", 4, 2, (2, 3), (12, 4), 6, 24, True, False, "float32")),
    (lambda: np.arange(6.0)[::2], ("d", 8, 1, (3,), (16,), 3, 24, False, False, "float64")),
])
def test_properties_of_numpy_arrays(make, expected):
    props = a.properties(make())
    assert props[:9] == expected[:9] and str(props[9]) == expected[9]


@pytest.mark.parametrize("make, owndata, readonly, dtype", [
    (lambda: bytearray(4), True, False, "B"),
    (lambda: b"abcd", True, True, "B"),
    (lambda: memoryview(bytearray(4)), False, False, "B"),
    (lambda: array.array("i", [1, 2, 3, 4])[:1], True, False, "i"),
])
def test_properties_of_other_buffers(make, owndata, readonly, dtype):
    props = a.properties(make())
    assert props[7:] == (owndata, readonly, dtype)


def test_mutable_data_writes_and_refuses_read_only_sources():
    values = array.array("d", [0.0, 0.0])
    a.fill(values, 2.5)
    assert values.tolist() == [2.5, 2.5]
    with pytest.raises(ValueError, match="array: this memoryview is read-only"):
        a.fill(memoryview(values).toreadonly(), 1.0)
    with pytest.raises(ValueError, match="fill: doubles are needed, not format i"):
        a.fill(array.array("i", [1]), 1.0)


@needs_numpy
def test_mutable_data_of_numpy_arrays():
    m = np.zeros(3)
    a.fill(m, 4.0)
    assert m.tolist() == [4.0, 4.0, 4.0]
    m.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        a.fill(m, 1.0)


@needs_numpy
@pytest.mark.parametrize("shape, strides, as_memoryview, kind", [
    ([2, 3], [], False, "ndarray"),
    ([2, 3], [8, 16], False, "ndarray"),  # Fortran order, by strides
    ([4], [], True, "memoryview"),  # a memoryview asked for although NumPy imports
    ([0, 5], [], False, "ndarray"),
])
def test_new_arrays(shape, strides, as_memoryview, kind):
    result = a.zeros(shape, strides, as_memoryview)
    assert type(result).__name__ == kind
    assert list(result.shape) == shape and memoryview(result).tolist() == np.zeros(shape).tolist()
    if strides:
        assert list(result.strides) == strides and result.flags.f_contiguous
    assert memoryview(result).readonly is False


@pytest.mark.parametrize("shape, strides, message", [
    ([2], [8, 8], "one stride per dimension"),
    ([-1], [], "extents must not be negative"),
    ([2, 2], [-8, 8], "negative strides need memory given with data"),
    ([1 << 40, 1 << 40], [], "do not fit in memory"),
])
def test_new_array_refusals(shape, strides, message):
    with pytest.raises(ValueError, match=message):
        a.zeros(shape, strides, True)


@pytest.mark.parametrize("fmt, itemsize", [("d", 4), ("dd", 16), ("", 1), ("x", 1)])
def test_new_array_refuses_unknown_item_types(fmt, itemsize):
    with pytest.raises(ValueError, match="one element of a known format"):
        a.of_format(fmt, itemsize)


def test_arrays_over_cpp_memory_keep_their_owner():
    s = a.Samples()
    column = s.view(False)  # a memoryview in any case, strided
    assert type(column) is memoryview and column.tolist() == [1.0, 3.0, 5.0]
    column[1] = 30.0
    fixed = s.view(True)
    assert memoryview(fixed).readonly and memoryview(fixed).tolist() == [[1, 2, 30], [4, 5, 6]]
    del s
    gc.collect()
    assert column.tolist() == [1.0, 30.0, 5.0]  # the instance is alive while a view is


def test_a_kept_array_holds_its_view():
    data = bytearray(array.array("d", [1.0, 2.0]).tobytes())
    a.keep(data)
    with pytest.raises(BufferError):
        data.extend(b"0" * 64)  # the memory cannot move while the array views it
    del data
    gc.collect()
    assert a.kept_sum() == 3.0
    a.drop()


# ---------------------------------------------------------------------------------------------
# Converting parameters


@needs_numpy
@pytest.mark.parametrize("make, total", [
    (lambda: np.arange(4, dtype=np.int64), 6.0),  # another dtype of a castable kind
    (lambda: np.arange(4, dtype=np.float32), 6.0),
    (lambda: np.arange(8.0)[::2], 12.0),  # strided: made contiguous
    (lambda: np.arange(4, dtype=">f8"), 6.0),  # another byte order
    (lambda: array.array("h", [1, 2, 3]), 6.0),  # any buffer, through NumPy
    (lambda: np.arange(4.0), 6.0),  # fits as it is: no copy
])
def test_converting_parameters_take_castable_arrays(make, total):
    assert a.converted(make()) == (total, 1)


@needs_numpy
@pytest.mark.parametrize("make", [
    lambda: np.zeros(3, np.complex128),  # complex to real changes the values' meaning
    lambda: np.zeros((2, 2)),  # the wrong number of dimensions, converted or not
    lambda: [1.0, 2.0],  # a list is no array
    lambda: np.array(["a", "b"]),
])
def test_converting_parameters_refuse_what_does_not_convert(make):
    with pytest.raises(TypeError, match=r"converted if needed"):
        a.converted(make())


@needs_numpy
def test_converted_layout_is_the_declared_one():
    m = np.arange(6, dtype=np.float64).reshape(2, 3)  # C order, another dtype
    assert a.fortran_corner(m) == 3.5


@needs_numpy
def test_exact_overloads_are_tried_before_conversions():
    assert a.which(np.zeros(2, np.int64)) == "int64"
    assert a.which(np.zeros(2, np.float32)) == "float32"
    assert a.which(np.zeros(2, np.int16)) == "double (converted if needed)"
    assert a.which(np.zeros(2)) == "double (converted if needed)"


@needs_numpy
def test_calls_made_by_a_converted_call_try_exact_overloads_first():
    inner = lambda: a.which(np.zeros(2, np.float32))  # noqa: E731
    assert a.call_with(np.zeros(2, np.int16), inner) == "float32"


@needs_numpy
def test_a_kept_conversion_stays_valid():
    a.keep_converted(np.arange(5, dtype=np.int32))
    gc.collect()
    assert a.kept_converted_last() == 4.0
    a.drop()


# ---------------------------------------------------------------------------------------------
# Results in a declared layout, optional parameters, memoryview results


@needs_numpy
def test_a_fortran_result_made_from_a_vector_is_in_fortran_order():
    m = a.fortran_ramp(2, 3)
    assert m.flags.f_contiguous and not m.flags.c_contiguous and m.strides == (8, 16)
    assert m.tolist() == [[0.0, 2.0, 4.0], [1.0, 3.0, 5.0]]


def test_a_result_with_strides_contradicting_its_order_is_refused():
    with pytest.raises(ValueError, match="not those of Fortran order"):
        a.c_strides_for_fortran()


@pytest.mark.parametrize("args, expected", [
    ((), -1.0),
    ((None,), -1.0),
    ((array.array("d", [1.0, 2.0]),), 3.0),
])
def test_an_optional_array_takes_none(args, expected):
    assert a.optional_total(*args) == expected


def test_an_optional_array_refuses_other_values():
    with pytest.raises(TypeError):
        a.optional_total(array.array("i", [1]))


def test_memoryview_results_on_request():
    view = a.ramp_view(3)
    assert type(view) is memoryview and view.tolist() == [0.0, 1.0, 2.0] and view.format == "d"


# ---------------------------------------------------------------------------------------------
# DLPack


class OnlyDLPack(object):
    """A tensor reachable through DLPack only (no buffer protocol), as other libraries' are."""

    def __init__(self, tensor, device=(1, 0)):
        self.tensor, self.device = tensor, device

    def __dlpack__(self, stream=None):
        return self.tensor.__dlpack__()

    def __dlpack_device__(self):
        return self.device


@needs_numpy
def test_dlpack_results_round_trip_through_numpy():
    result = a.dlpack_ramp(4)
    assert result.__dlpack_device__() == (1, 0)
    x = np.from_dlpack(result)
    assert x.dtype == np.float64 and x.tolist() == [0.0, 1.0, 2.0, 3.0]
    memoryview(result)[0] = 7.0  # the same memory (NumPy marks imported tensors read-only)
    assert x[0] == 7.0
    del result
    gc.collect()
    assert x.tolist() == [7.0, 1.0, 2.0, 3.0]  # the consumer keeps the memory alive
    assert a.total(x) == 13.0 and a.total(OnlyDLPack(x.copy())) == 13.0


@needs_numpy
@pytest.mark.parametrize("make, expected", [
    (lambda: np.arange(6.0).reshape(2, 3), 15.0),
    (lambda: np.arange(6.0).reshape(2, 3).T, 15.0),  # strided, in elements
    (lambda: np.arange(12.0)[::3], 18.0),
])
def test_dlpack_parameters_view_numpy_tensors(make, expected):
    assert a.total(OnlyDLPack(make())) == expected


@needs_numpy
def test_dlpack_parameters_write_through():
    x = np.ones(3, np.float32)
    a.scale(OnlyDLPack(x), 3.0)
    assert x.tolist() == [3.0, 3.0, 3.0]


@needs_numpy
def test_dlpack_parameters_refuse_other_devices_and_types():
    with pytest.raises(BufferError, match=r"CPU memory only: this OnlyDLPack is on DLPack device "
                                          r"type 2 \(CUDA\), device 0"):
        a.total(OnlyDLPack(np.zeros(2), device=(2, 0)))
    with pytest.raises(TypeError):  # another element type: refused like a buffer of it
        a.total(OnlyDLPack(np.zeros(2, np.int32)))


@needs_numpy
def test_a_view_of_a_dlpack_tensor_outlives_the_call():
    x = np.arange(5.0)
    a.keep_converted(OnlyDLPack(x))
    del x
    gc.collect()
    assert a.kept_converted_last() == 4.0
    a.drop()


def test_unconsumed_capsules_release_the_memory():
    result = a.dlpack_ramp(2)
    alive = weakref.ref(result)
    capsule = result.__dlpack__()
    del result
    gc.collect()
    assert alive() is not None  # the capsule keeps the memory
    del capsule
    gc.collect()
    assert alive() is None


@pytest.mark.parametrize("call, exception, message", [
    (lambda: a.dlpack_constant().__dlpack__(), BufferError, "read-only memory cannot be exported"),
    (lambda: a.dlpack_ramp(1).__dlpack__(stream=1), ValueError, "takes no stream"),
])
def test_dlpack_export_refusals(call, exception, message):
    with pytest.raises(exception, match=message):
        call()


def test_a_refused_call_without_converting_parameters_converts_its_arguments_once():
    # This module declares converting array parameters; a function of another module that has
    # none must not try its arguments a second time, running the Python code they call again:
    # here a probe that empties the list, after which a second try would accept it.
    import stl_convert_hostile

    class ClearsOnProbe(object):
        def __init__(self, target):
            self.target = target

        def __iter__(self):
            return iter([])

        def __getattr__(self, name):  # found: the item is refused as a mapping
            self.target.clear()
            return lambda: None

    source = [None, [1], [2]]
    source[0] = ClearsOnProbe(source)
    with pytest.raises(TypeError):
        stl_convert_hostile.vector_vector(source)
