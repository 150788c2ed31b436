// Untyped buffers and arrays: requests for a buffer_info, new arrays made in C++, ownership.
#include <quorl/python/array.hpp>
#include <quorl/python/errors.hpp>

#include "capi.hpp"

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace quorl::python::detail {

namespace {

// Formats of arrays made here, each kept for the process: the memory owner refers to its format
// by pointer, and the formats in use are few.
char const *interned_format(std::string const &format) {
    // The set is never destroyed, so an array still alive at process exit can read its format.
    // Inserting more formats leaves existing nodes in place, so earlier c_str() pointers stay
    // valid.
    static auto *formats = new std::set<std::string>;
    return formats->insert(format).first->c_str();
}

[[noreturn]] void raise_value_error(char const *message) {
    PyErr_SetString(PyExc_ValueError, message);
    throw_error_already_set();
}

// The bytes memory of `shape` with `strides` (in bytes, >= 0) spans: 0 without any element.
Py_ssize_t span_of(Py_ssize_t itemsize, std::vector<Py_ssize_t> const &shape,
                   std::vector<Py_ssize_t> const &strides) {
    // Any zero extent settles the result first, so the strides of an empty array are not checked,
    // even negative ones.
    for (Py_ssize_t extent : shape)
        if (extent == 0)
            return 0;
    Py_ssize_t span = itemsize;
    // Adds the distance to the last element along each dimension to one item. Itemsize 8, shape
    // (2, 3) and strides (24, 8) give 8 + 1*24 + 2*8 = 48. With no dimensions the span is one
    // item.
    for (std::size_t i = 0; i < shape.size(); ++i) {
        Py_ssize_t step = 0;
        // A negative stride would reach below the start of the block new_array allocates from this
        // span.
        if (strides[i] < 0)
            raise_value_error("array: negative strides need memory given with data");
        if (shape[i] < 0 || __builtin_mul_overflow(shape[i] - 1, strides[i], &step) ||
            __builtin_add_overflow(span, step, &span))
            raise_value_error("array: the extents and strides do not fit in memory");
    }
    return span;
}

} // namespace

buffer_info request_buffer(PyObject *source, int flags) {
    // On the heap because an exporter may point shape or strides into the Py_buffer itself, so it
    // must not move until released.
    std::unique_ptr<Py_buffer> acquired(new Py_buffer);
    if (PyObject_GetBuffer(source, acquired.get(), flags) < 0)
        throw_error_already_set();
    Py_buffer *view = acquired.release();
    // Released with the GIL taken, whichever thread drops the last copy.
    std::shared_ptr<void> held(view, [](void *p) {
        auto *v = static_cast<Py_buffer *>(p);
        PyGILState_STATE state = PyGILState_Ensure();
        PyBuffer_Release(v);
        PyGILState_Release(state);
        delete v;
    });
    buffer_info info;
    info.ptr = view->buf;
    info.itemsize = view->itemsize;
    info.format = view->format ? view->format : "B";
    info.ndim = view->ndim;
    // A zero-dimensional buffer keeps an empty shape.
    if (view->shape)
        info.shape.assign(view->shape, view->shape + view->ndim);
    else if (view->ndim == 1) // a shape-less request: the bytes in one run
        info.shape.assign(1, view->itemsize ? view->len / view->itemsize : 0);
    // Null strides mean C order under the buffer protocol, so they can be derived from the shape.
    if (view->strides)
        info.strides.assign(view->strides, view->strides + view->ndim);
    else
        info.strides = buffer_info::c_strides(info.shape, info.itemsize);
    info.readonly = view->readonly != 0;
    // Shape, strides and format are copies, but ptr is borrowed: it is valid only while some copy
    // of view lives.
    info.view = std::move(held);
    return info;
}

new_reference_t *new_array(item_type const &type, std::vector<Py_ssize_t> const &shape,
                           std::vector<Py_ssize_t> const &strides, void *data, bool readonly,
                           PyObject *owner, array_kind kind) {
    // Comparing the format with itself checks it alone: it must parse as one element in native
    // byte order with exactly this size. "d" with 8 passes; "2d" with 16 does not.
    if (type.itemsize <= 0 ||
        !format_equivalent(type.format.c_str(), type.itemsize, type.format.c_str(), type.itemsize))
        raise_value_error("array: the item type must be one element of a known format whose "
                          "size is the item size");
    if (!strides.empty() && strides.size() != shape.size())
        raise_value_error("array: one stride per dimension");
    for (Py_ssize_t extent : shape)
        if (extent < 0)
            raise_value_error("array: extents must not be negative");
    // Both stay null when the caller supplies data: the array then frees nothing and relies on
    // owner to keep the memory valid.
    void *payload = nullptr;
    void (*destroy)(void *) = nullptr;
    if (!data) {
        Py_ssize_t bytes =
            span_of(type.itemsize, shape,
                    strides.empty() ? buffer_info::c_strides(shape, type.itemsize) : strides);
        // Zeroed, and at least one byte, so that null can only mean failure.
        payload = data = std::calloc(static_cast<std::size_t>(bytes > 0 ? bytes : 1), 1);
        if (!data) {
            PyErr_NoMemory();
            throw_error_already_set();
        }
        destroy = &std::free;
    }
    // Takes over payload, freeing it itself if it throws, and copies shape and strides.
    PyObject *memory = array_memory_new(data, type.itemsize, interned_format(type.format),
                                        static_cast<Py_ssize_t>(shape.size()), shape.data(),
                                        strides.empty() ? nullptr : strides.data(), readonly,
                                        owner, payload, destroy);
    PyObject *result =
        kind == array_kind::memoryview ? PyMemoryView_FromObject(memory) : array_to_python(memory);
    // The result holds its own reference; if making it failed, this drops the last one and frees
    // the payload.
    Py_DECREF(memory);
    if (!result)
        throw_error_already_set();
    return reinterpret_cast<new_reference_t *>(result);
}

bool owns_data(PyObject *source, buffer_info const &info) {
    // A memoryview names itself as exporter, so the final comparison would wrongly count it as an
    // owner.
    if (PyMemoryView_Check(source))
        return false;
    // NumPy arrays answer through flags.owndata, which is false for a view of another array.
    if (PyObject *flags = PyObject_GetAttrString(source, "flags")) {
        PyObject *owndata = PyObject_GetAttrString(flags, "owndata");
        Py_DECREF(flags);
        if (owndata) {
            int const truth = PyObject_IsTrue(owndata);
            Py_DECREF(owndata);
            if (truth < 0)
                throw_error_already_set();
            return truth != 0;
        }
    }
    // Either lookup may have failed. Only a missing attribute leads to the fallback; other errors
    // propagate.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError))
        throw_error_already_set();
    PyErr_Clear();
    // The cast relies on info.view holding the Py_buffer from request_buffer. An object that
    // forwards another's buffer has that other object in obj, and so does not own the data.
    auto const *view = static_cast<Py_buffer const *>(info.view.get());
    return view && view->obj == source;
}

bool has_buffer(PyObject *source) noexcept {
    // Tells only that the type supports the protocol; a request can still be refused.
    return PyObject_CheckBuffer(source) != 0;
}

void raise_not_a_buffer(PyObject *source) {
    PyErr_Format(PyExc_TypeError,
                 "a buffer (an object with the buffer protocol) is needed, not %.200s",
                 Py_TYPE(source)->tp_name);
    throw_error_already_set();
}

void raise_read_only(PyObject *source) {
    PyErr_Format(PyExc_ValueError, "array: this %.200s is read-only", Py_TYPE(source)->tp_name);
    throw_error_already_set();
}

} // namespace quorl::python::detail
