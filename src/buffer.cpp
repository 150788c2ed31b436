// The buffer protocol both ways: buffers exported by class instances (def_buffer), array
// parameters checked against any buffer, and the memory owners behind returned arrays.
#include "python_compat.hpp"

#include <quorl/python/buffer.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/object/find_instance.hpp>

#include "buffer_internal.hpp"
#include "capi.hpp"

#include <quorl/python/handle.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorl::python::detail {

namespace {

// ---------------------------------------------------------------------------------------------
// Formats

// One element type of the struct-module syntax: its kind, size and whether its byte order is
// this machine's.
struct element_type {
    char kind = 0; // 'i' signed, 'u' unsigned, 'f' floating, 'z' complex, 'b' bool, 'c' char
    Py_ssize_t size = 0;
    bool native = true;
};

// Parses a format naming exactly one element ("d", "<i", "@Zd", "=q"); false for anything else
// (structures, repeat counts, padding).
bool parse_format(char const *format, element_type &out) {
    if (!format)
        format = "B"; // a buffer without a format holds unsigned bytes
    bool standard = false;
    switch (*format) {
    case '@':
        ++format;
        break;
    case '=':
        standard = true;
        ++format;
        break;
    case '<':
        standard = true;
        out.native = PY_LITTLE_ENDIAN;
        ++format;
        break;
    case '>':
    case '!':
        standard = true;
        out.native = !PY_LITTLE_ENDIAN;
        ++format;
        break;
    default:
        break;
    }
    bool complex = false;
    if (*format == 'Z') {
        complex = true;
        ++format;
    }
    char const code = *format;
    if (code == 0 || format[1] != 0)
        return false;
    struct entry {
        char code, kind;
        Py_ssize_t native_size, standard_size;
    };
    static constexpr entry table[] = {
        {'?', 'b', sizeof(bool), 1},
        {'c', 'c', 1, 1},
        {'b', 'i', 1, 1},
        {'B', 'u', 1, 1},
        {'h', 'i', sizeof(short), 2},
        {'H', 'u', sizeof(short), 2},
        {'i', 'i', sizeof(int), 4},
        {'I', 'u', sizeof(int), 4},
        {'l', 'i', sizeof(long), 4},
        {'L', 'u', sizeof(long), 4},
        {'q', 'i', sizeof(long long), 8},
        {'Q', 'u', sizeof(long long), 8},
        {'n', 'i', sizeof(Py_ssize_t), 0},
        {'N', 'u', sizeof(size_t), 0},
        {'e', 'f', 2, 2},
        {'f', 'f', sizeof(float), 4},
        {'d', 'f', sizeof(double), 8},
        {'g', 'f', sizeof(long double), 0},
    };
    for (entry const &e : table) {
        if (e.code != code)
            continue;
        Py_ssize_t size = standard ? e.standard_size : e.native_size;
        if (size == 0)
            return false; // no standard size
        if (complex && e.kind != 'f')
            return false;
        out.kind = complex ? 'z' : e.kind;
        out.size = complex ? 2 * size : size;
        return true;
    }
    return false;
}

// Whether elements of format `given` are elements of the C++ type of format `expected`.
bool format_matches(char const *expected, Py_ssize_t expected_size, char const *given,
                    Py_ssize_t given_itemsize) {
    element_type want, got;
    if (!parse_format(expected, want) || !parse_format(given, got))
        return false;
    if (!got.native || got.size != given_itemsize || got.size != expected_size)
        return false;
    if (want.kind == 'c') // a plain char reads any one-byte element
        return got.kind == 'c' || got.kind == 'i' || got.kind == 'u';
    return want.kind == got.kind;
}

} // namespace

bool element_of(char const *format, Py_ssize_t itemsize, char &kind) {
    element_type e;
    if (!parse_format(format, e) || !e.native || e.size != itemsize)
        return false;
    kind = e.kind;
    return true;
}

bool format_equivalent(char const *expected, Py_ssize_t expected_size, char const *given,
                       Py_ssize_t given_itemsize) noexcept {
    return format_matches(expected, expected_size, given, given_itemsize);
}

namespace {

// The number of views in use per exporting instance, and of arrays over memory an object keeps
// valid (only objects with at least one): the C++ object they read must not be taken out of the
// instance meanwhile. Changed with the GIL held.
std::unordered_map<PyObject const *, Py_ssize_t> &views_in_use() {
    static auto *map = new std::unordered_map<PyObject const *, Py_ssize_t>;
    return *map;
}

// Counts a view of `o`; false (with MemoryError set) when it cannot be counted.
bool count_view(PyObject const *o) noexcept {
    try {
        ++views_in_use()[o];
        return true;
    } catch (std::bad_alloc const &) {
        PyErr_NoMemory();
        return false;
    }
}

void uncount_view(PyObject const *o) noexcept {
    auto &counts = views_in_use();
    auto found = counts.find(o);
    if (found != counts.end() && --found->second == 0)
        counts.erase(found);
}

bool contiguous(Py_buffer const &view, char order) {
    return PyBuffer_IsContiguous(&view, order) != 0;
}

// Why a layout cannot be addressed with Py_ssize_t ("size overflows", "strides overflow"), or null
// when all of it can; `bytes` is then its size. Strides matter only along extents above 1, and not
// at all in a layout without elements.
char const *overflow_in(Py_ssize_t itemsize, Py_ssize_t ndim, Py_ssize_t const *shape,
                        Py_ssize_t const *strides, Py_ssize_t &bytes) {
    bytes = 0;
    for (Py_ssize_t i = 0; i < ndim; ++i)
        if (shape[i] == 0)
            return nullptr;
    Py_ssize_t size = itemsize;
    for (Py_ssize_t i = 0; i < ndim; ++i)
        if (__builtin_mul_overflow(size, shape[i], &size))
            return "size overflows";
    bytes = size;
    // The distance from the first element to the farthest byte of the last, either way.
    Py_ssize_t span = itemsize;
    for (Py_ssize_t i = 0; strides && i < ndim; ++i) {
        Py_ssize_t step = 0;
        if (shape[i] > 1 &&
            (__builtin_mul_overflow(shape[i] - 1, strides[i], &step) || step == PY_SSIZE_T_MIN ||
             __builtin_add_overflow(span, step < 0 ? -step : step, &span)))
            return "strides overflow";
    }
    return nullptr;
}

// Whether every item of a view of one-byte bool items is 0 or 1: any other byte is no value a
// C++ bool can hold, and reading it as one is undefined.
bool holds_only_bools(Py_buffer const &view) {
    auto const *base = static_cast<unsigned char const *>(view.buf);
    if (contiguous(view, 'A')) {
        for (Py_ssize_t i = 0; i < view.len; ++i)
            if (base[i] > 1)
                return false;
        return true;
    }
    for (int i = 0; i < view.ndim; ++i)
        if (view.shape[i] == 0)
            return true;
    // An odometer over the indices, the offset kept up to date with each step.
    std::vector<Py_ssize_t> index(static_cast<std::size_t>(view.ndim), 0);
    Py_ssize_t offset = 0;
    for (;;) {
        if (base[offset] > 1)
            return false;
        int axis = view.ndim - 1;
        for (; axis >= 0; --axis) {
            if (++index[axis] < view.shape[axis]) {
                offset += view.strides[axis];
                break;
            }
            offset -= (view.shape[axis] - 1) * view.strides[axis];
            index[axis] = 0;
        }
        if (axis < 0)
            return true;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Array parameters

bool acquire_array(PyObject *source, array_requirements const &r, Py_buffer &view) noexcept {
    int flags = PyBUF_RECORDS_RO | (r.writable ? PyBUF_WRITABLE : 0);
    handle<> tensor;
    if (!PyObject_CheckBuffer(source)) {
        // A DLPack tensor (of PyTorch, JAX, CuPy...) is viewed through a memory owner over it.
        tensor = handle<>(python::allow_null(memory_from_dlpack(source)));
        if (!tensor)
            return false;
        source = tensor.get();
    }
    if (PyObject_GetBuffer(source, &view, flags) < 0) {
        // A refusal (read-only, no strides, ...) means only that this parameter does not take
        // the object; interruptions and exits stay pending.
        if (PyErr_ExceptionMatches(PyExc_Exception))
            PyErr_Clear();
        return false;
    }
    bool fits = format_matches(r.format, r.itemsize, view.format, view.itemsize) &&
                (r.ndim < 0 || view.ndim == r.ndim) &&
                (r.alignment <= 1 || reinterpret_cast<std::uintptr_t>(view.buf) %
                                             static_cast<std::uintptr_t>(r.alignment) ==
                                         0) &&
                (r.order == 0 || contiguous(view, r.order)) && (!r.writable || !view.readonly);
    for (int i = 0; fits && i < view.ndim; ++i) {
        Py_ssize_t const stride = view.strides ? view.strides[i] : 0;
        if (stride % r.itemsize != 0)
            fits = false; // not addressable in whole elements
        if (r.extents && r.extents[i] != any && view.shape[i] != r.extents[i])
            fits = false;
    }
    if (fits && view.ndim > 0 && !view.strides)
        fits = false; // PyBUF_STRIDES was asked for; an exporter without them is not usable
    if (fits && r.format[0] == '?' && !holds_only_bools(view))
        fits = false;
    if (!fits)
        PyBuffer_Release(&view);
    return fits;
}

// ---------------------------------------------------------------------------------------------
// Converting array parameters

namespace {
bool g_conversions_declared = false;
thread_local bool t_conversion_pass = false;

// The names a conversion passes to astype, made once per interpreter lifetime; after
// finalisation (Py_AtExit) they belonged to the finalised interpreter and are forgotten, not
// released.
struct conversion_names {
    PyObject *astype = nullptr, *same_kind = nullptr, *c_order = nullptr, *f_order = nullptr;
    std::unordered_map<std::string, PyObject *> dtypes;
};
conversion_names &cached_names() {
    static auto *names = new conversion_names;
    return *names;
}
bool g_conversion_names_watched = false;
void forget_conversion_names() {
    conversion_names &names = cached_names();
    names.astype = names.same_kind = names.c_order = names.f_order = nullptr;
    names.dtypes.clear();
    g_conversion_names_watched = false;
}

// NumPy's name of the dtype of elements of struct format `format`, or "" for none.
std::string numpy_dtype_name(char const *format) {
    element_type e;
    if (!parse_format(format, e))
        return std::string();
    switch (e.kind) {
    case 'b':
        return "?";
    case 'c':
        return "S1";
    case 'z':
        return "c" + std::to_string(e.size);
    default:
        return std::string(1, e.kind) + std::to_string(e.size);
    }
}

// A new NumPy array holding the values of `source` as `dtype_name` in `order`, or null (with an
// error pending only for errors that are not refusals) when they do not convert.
PyObject *converted_copy(PyObject *source, std::string const &dtype_name, char order) {
    handle<> given;
    if (std::strcmp(Py_TYPE(source)->tp_name, "numpy.ndarray") == 0) {
        given = handle<>(python::borrowed(source)); // the common case, without asarray
    } else {
        handle<> numpy(python::allow_null(PyImport_ImportModule("numpy")));
        if (!numpy)
            return nullptr;
        given =
            handle<>(python::allow_null(PyObject_CallMethod(numpy.get(), "asarray", "O", source)));
        if (!given)
            return nullptr;
    }
    // Same-kind casts (int64 to int32, float64 to float32, any integer to floating) convert;
    // others (floating to integer, complex to real) would change the values' meaning: NumPy
    // refuses them with TypeError.
    conversion_names &names = cached_names();
    if (!names.astype) {
        names.astype = compat::text_from_string("astype");
        names.same_kind = compat::text_from_string("same_kind");
        names.c_order = compat::text_from_string("C");
        names.f_order = compat::text_from_string("F");
        if (!names.astype || !names.same_kind || !names.c_order || !names.f_order) {
            forget_conversion_names();
            return nullptr;
        }
        if (!g_conversion_names_watched)
            g_conversion_names_watched = Py_AtExit(&forget_conversion_names) == 0;
    }
    // A dtype object rather than its name: astype need not parse it at every call.
    PyObject *&dtype = names.dtypes[dtype_name];
    if (!dtype) {
        handle<> numpy(python::allow_null(PyImport_ImportModule("numpy")));
        if (!numpy ||
            !(dtype = PyObject_CallMethod(numpy.get(), "dtype", "s", dtype_name.c_str())))
            return nullptr;
    }
    return PyObject_CallMethodObjArgs(given.get(), names.astype, dtype,
                                      order == 'F' ? names.f_order : names.c_order,
                                      names.same_kind, nullptr);
}
} // namespace

// The printable names of the declared converting parameter types (signatures name parameters
// by them).
std::vector<std::string> &converting_parameter_names() {
    static auto *names = new std::vector<std::string>;
    return *names;
}

void declare_array_conversion(std::type_info const &parameter) {
    converting_parameter_names().emplace_back(python::type_info(parameter).name());
}

void declare_array_conversion() noexcept {
    g_conversions_declared = true;
}

bool is_converting_array_parameter(char const *type_name) noexcept {
    if (g_conversions_declared)
        return true;
    for (std::string const &name : converting_parameter_names())
        if (name == type_name)
            return true;
    return false;
}

void leave_array_conversion_pass() noexcept {
    t_conversion_pass = false;
}

bool array_conversions_declared() noexcept {
    return g_conversions_declared || !converting_parameter_names().empty();
}

array_conversion_pass::array_conversion_pass() noexcept : m_was_active(t_conversion_pass) {
    t_conversion_pass = true;
}
array_conversion_pass::~array_conversion_pass() {
    t_conversion_pass = m_was_active;
}
bool array_conversion_pass::active() noexcept {
    return t_conversion_pass;
}

bool acquire_converted_array(PyObject *source, array_requirements const &r,
                             Py_buffer &view) noexcept {
    if (!t_conversion_pass || r.writable)
        return false;
    // Arrays only: buffers and objects NumPy reads as arrays, not sequences such as lists.
    if (!PyObject_CheckBuffer(source) && !PyObject_HasAttrString(source, "__array_interface__") &&
        !PyObject_HasAttrString(source, "__array__"))
        return false;
    std::string const dtype_name = numpy_dtype_name(r.format);
    PyObject *copy = dtype_name.empty() ? nullptr : converted_copy(source, dtype_name, r.order);
    if (!copy) {
        if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_Exception))
            PyErr_Clear();
        return false;
    }
    bool const held = acquire_array(copy, r, view); // the view keeps the copy alive
    Py_DECREF(copy);
    return held;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Memory owners

// The object behind every array this library hands to Python: it owns or keeps alive the memory
// and exports it as a buffer. The shape and strides of owners over C++ memory live in `dims`
// (ndim shape entries, then ndim strides).
struct array_memory {
    PyObject_VAR_HEAD Py_buffer
        view;        // the layout; view.obj is the exporter of an acquired view, else null
    bool acquired;   // view came from PyObject_GetBuffer and is released at the end
    PyObject *owner; // kept alive, or null
    void *payload;   // C++ memory freed by destroy, or null
    void (*destroy)(void *);
    PyObject *weak_list;
    Py_ssize_t dims[1];
};

void memory_dealloc(PyObject *self) {
    auto *m = reinterpret_cast<array_memory *>(self);
    PyObject_GC_UnTrack(self);
    if (m->weak_list)
        PyObject_ClearWeakRefs(self);
    if (m->acquired) {
        m->acquired = false;
        PyBuffer_Release(&m->view);
    }
    if (m->destroy) {
        auto destroy = m->destroy;
        m->destroy = nullptr;
        destroy(m->payload);
    }
    if (m->owner)
        uncount_view(m->owner);
    Py_CLEAR(m->owner);
    Py_TYPE(self)->tp_free(self);
}

// What keeps the memory alive is shown to the collector; nothing is cleared by it (the memory
// must stay valid for as long as any view refers to it).
int memory_traverse(PyObject *self, visitproc visit, void *arg) {
    auto *m = reinterpret_cast<array_memory *>(self);
    Py_VISIT(m->owner);
    if (m->acquired)
        Py_VISIT(m->view.obj);
    return 0;
}

// Fills `view` with the layout `layout` describes, as far as `flags` ask for it, with `exporter`
// as its object. The shape, strides and format pointers must stay valid while the view lives.
int fill_view(PyObject *exporter, Py_buffer *view, int flags, Py_buffer const &layout,
              char const *what) {
    if ((flags & PyBUF_WRITABLE) == PyBUF_WRITABLE && layout.readonly) {
        PyErr_Format(PyExc_BufferError, "%s is read-only: no writable buffer", what);
        return -1;
    }
    bool const c = contiguous(layout, 'C');
    if ((flags & PyBUF_C_CONTIGUOUS) == PyBUF_C_CONTIGUOUS && !c) {
        PyErr_Format(PyExc_BufferError, "%s is not C-contiguous", what);
        return -1;
    }
    if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS && !contiguous(layout, 'F')) {
        PyErr_Format(PyExc_BufferError, "%s is not Fortran-contiguous", what);
        return -1;
    }
    if ((flags & PyBUF_ANY_CONTIGUOUS) == PyBUF_ANY_CONTIGUOUS && !contiguous(layout, 'A')) {
        PyErr_Format(PyExc_BufferError, "%s is not contiguous", what);
        return -1;
    }
    if ((flags & PyBUF_STRIDES) != PyBUF_STRIDES && !c) {
        PyErr_Format(PyExc_BufferError, "%s is not C-contiguous: the consumer must take strides",
                     what);
        return -1;
    }
    *view = layout;
    view->obj = Py_NewRef(exporter);
    view->internal = nullptr;
    if ((flags & PyBUF_FORMAT) != PyBUF_FORMAT)
        view->format = nullptr;
    if ((flags & PyBUF_ND) != PyBUF_ND) {
        view->ndim = 0; // the bytes, in one run: no shape, as the protocol has it for SIMPLE
        view->shape = nullptr;
    }
    if ((flags & PyBUF_STRIDES) != PyBUF_STRIDES)
        view->strides = nullptr;
    view->suboffsets = nullptr;
    return 0;
}

int memory_getbuffer(PyObject *self, Py_buffer *view, int flags) {
    auto *m = reinterpret_cast<array_memory *>(self);
    if (fill_view(self, view, flags, m->view, "this array") < 0) {
        view->obj = nullptr;
        return -1;
    }
    return 0;
}

// DLPack export of the memory: __dlpack__(stream=None) and __dlpack_device__().
PyObject *memory_dlpack(PyObject *self, PyObject *args, PyObject *keywords) {
    static char const *names[] = {"stream", nullptr};
    PyObject *stream = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O:__dlpack__", const_cast<char **>(names),
                                     &stream))
        return nullptr;
    if (stream != Py_None) {
        PyErr_SetString(PyExc_ValueError, "__dlpack__: CPU memory takes no stream (stream=None)");
        return nullptr;
    }
    return dlpack_capsule(self, reinterpret_cast<array_memory *>(self)->view);
}

PyObject *memory_dlpack_device(PyObject *, PyObject *) {
    return Py_BuildValue("(ii)", 1, 0); // kDLCPU, device 0
}

PyMethodDef memory_methods[] = {
    {"__dlpack__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&memory_dlpack)),
     METH_VARARGS | METH_KEYWORDS, "A DLPack capsule viewing this memory."},
    {"__dlpack_device__", &memory_dlpack_device, METH_NOARGS,
     "(device type, device id) of this memory: (1, 0), the CPU."},
    {nullptr, nullptr, 0, nullptr}};

// Views hold the owner itself, so nothing is to be done when one is released.
PyBufferProcs memory_buffer_procs = compat::buffer_procs(memory_getbuffer, nullptr);

PyTypeObject make_array_memory_type() noexcept {
    PyTypeObject t = detail::static_type("Quorl.Python.array_memory");
    t.tp_basicsize = offsetof(array_memory, dims);
    t.tp_itemsize = sizeof(Py_ssize_t);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | compat::buffer_type_flag;
    t.tp_doc = "Memory behind arrays made by Quorl Python, exported through the buffer protocol.";
    t.tp_dealloc = memory_dealloc;
    t.tp_traverse = memory_traverse;
    t.tp_as_buffer = &memory_buffer_procs;
    t.tp_methods = memory_methods;
    t.tp_weaklistoffset = offsetof(array_memory, weak_list);
    t.tp_free = PyObject_GC_Del;
    return t;
}

PyTypeObject array_memory_type = make_array_memory_type();

PyTypeObject *memory_type() {
    if (!detail::ready_static_type(array_memory_type, &PyType_Type, &PyBaseObject_Type))
        throw_error_already_set();
    return &array_memory_type;
}

array_memory *new_memory(Py_ssize_t ndim) {
    PyTypeObject *type = memory_type();
    auto *m = PyObject_GC_NewVar(array_memory, type, 2 * ndim);
    if (!m)
        throw_error_already_set();
    std::memset(&m->view, 0, offsetof(array_memory, dims) - offsetof(array_memory, view));
    return m;
}

} // namespace

PyObject *array_memory_from_view(Py_buffer &view, bool readonly) {
    array_memory *m;
    try {
        m = new_memory(0);
    } catch (...) {
        PyBuffer_Release(&view);
        throw;
    }
    m->view = view;
    m->view.readonly = view.readonly || readonly;
    // Exporters may point shape and strides into the view itself (PyBuffer_FillInfo does, for
    // bytes): those must now point into the copy.
    auto rebase = [&](Py_ssize_t *p) {
        auto *const from = reinterpret_cast<char *>(&view), *const at =
                                                                reinterpret_cast<char *>(p);
        if (at < from || at >= from + sizeof(Py_buffer))
            return p;
        return reinterpret_cast<Py_ssize_t *>(reinterpret_cast<char *>(&m->view) + (at - from));
    };
    m->view.shape = rebase(view.shape);
    m->view.strides = rebase(view.strides);
    m->acquired = true;
    PyObject_GC_Track(m);
    return reinterpret_cast<PyObject *>(m);
}

PyObject *array_memory_new(void *data, Py_ssize_t itemsize, char const *format, Py_ssize_t ndim,
                           Py_ssize_t const *shape, Py_ssize_t const *strides, bool readonly,
                           PyObject *owner, void *payload, void (*destroy)(void *)) {
    array_memory *m;
    try {
        for (Py_ssize_t i = 0; i < ndim; ++i)
            if (shape[i] < 0) {
                PyErr_SetString(PyExc_ValueError, "ndarray: extents must not be negative");
                throw_error_already_set();
            }
        m = new_memory(ndim);
    } catch (...) {
        if (destroy)
            destroy(payload);
        throw;
    }
    Py_ssize_t *dims = m->dims;
    Py_ssize_t step = itemsize;
    for (Py_ssize_t i = ndim; i-- > 0;) {
        dims[i] = shape[i];
        dims[ndim + i] = strides ? strides[i] : step;
        step = saturated_product(step, shape[i]);
    }
    Py_ssize_t length = 0;
    if (char const *what = overflow_in(itemsize, ndim, dims, dims + ndim, length)) {
        Py_DECREF(m); // the view is still empty: nothing of it is released
        if (destroy)
            destroy(payload);
        PyErr_Format(PyExc_OverflowError, "ndarray: the array's %s", what);
        throw_error_already_set();
    }
    m->view.buf = data;
    m->view.len = length;
    m->view.itemsize = itemsize;
    m->view.format = const_cast<char *>(format);
    m->view.ndim = static_cast<int>(ndim);
    m->view.shape = dims;
    m->view.strides = dims + ndim;
    m->view.readonly = readonly;
    m->payload = payload;
    m->destroy = destroy;
    // The owner keeps the memory valid, often as the C++ object it holds: counted as viewed.
    if (owner && !count_view(owner)) {
        Py_DECREF(m);
        throw_error_already_set();
    }
    m->owner = Py_XNewRef(owner);
    PyObject_GC_Track(m);
    return reinterpret_cast<PyObject *>(m);
}

array_layout array_memory_layout(PyObject *memory) noexcept {
    auto *m = reinterpret_cast<array_memory *>(memory);
    return {m->view.buf, m->view.ndim, m->view.shape, m->view.strides};
}

// ---------------------------------------------------------------------------------------------
// Results: NumPy when it can be imported, memoryview otherwise

namespace {

// numpy.asarray once NumPy has been imported; null before the first result, and after an
// ImportError for the rest of the process (as_memoryview then stays true).
PyObject *g_asarray = nullptr;
bool g_as_memoryview = false;

bool g_watching = false;

// After finalisation (Py_AtExit): the function belonged to the finalised interpreter and is
// forgotten, not released; the next lifetime looks for NumPy again.
void forget_numpy() {
    g_asarray = nullptr;
    g_as_memoryview = false;
    g_watching = false;
}

void watch_buffer_lifetime() noexcept {
    if (!g_watching)
        g_watching = Py_AtExit(&forget_numpy) == 0;
}

} // namespace

PyObject *array_to_python(PyObject *memory) noexcept {
    if (!g_asarray && !g_as_memoryview) {
        PyObject *numpy = PyImport_ImportModule("numpy");
        if (!numpy) {
            if (!PyErr_ExceptionMatches(PyExc_ImportError))
                return nullptr; // a broken NumPy is reported, and tried again next time
            PyErr_Clear();
            g_as_memoryview = true;
        } else {
            g_asarray = PyObject_GetAttrString(numpy, "asarray");
            Py_DECREF(numpy);
            if (!g_asarray)
                return nullptr;
        }
        watch_buffer_lifetime();
    }
    if (g_asarray)
        return PyObject_CallOneArg(g_asarray, memory);
    return PyMemoryView_FromObject(memory);
}

PyTypeObject const *array_parameter::get_pytype() {
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Buffers exported by class instances

namespace {

// Exporters by class; a subclass finds its base's through the method resolution order. Classes
// live for the process, so their addresses are never reused.
std::unordered_map<PyTypeObject const *, buffer_exporter const *> &exporters() {
    static auto *map = new std::unordered_map<PyTypeObject const *, buffer_exporter const *>;
    return *map;
}

buffer_exporter const *find_exporter(PyTypeObject *type) {
    auto &map = exporters();
    PyObject *mro = type->tp_mro;
    if (!mro) {
        auto found = map.find(type);
        return found == map.end() ? nullptr : found->second;
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        auto found = map.find(reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(mro, i)));
        if (found != map.end())
            return found->second;
    }
    return nullptr;
}

// What a view of an instance owns: the description the class's function gave.
struct instance_export {
    buffer_info info;
};

bool valid(buffer_info const &info, std::string &why) {
    if (info.itemsize <= 0)
        why = "the item size must be positive";
    else if (info.format.empty())
        why = "the format must not be empty";
    else if (info.ndim < 0 || info.shape.size() != static_cast<std::size_t>(info.ndim))
        why = "the shape must have ndim entries";
    else if (info.strides.size() != info.shape.size())
        why = "the strides must have ndim entries";
    else if (!info.ptr && info.ndim > 0)
        why = "the data pointer is null";
    else {
        for (Py_ssize_t extent : info.shape)
            if (extent < 0) {
                why = "extents must not be negative";
                return false;
            }
        Py_ssize_t bytes = 0;
        char const *what =
            overflow_in(info.itemsize, info.ndim, info.shape.data(), info.strides.data(), bytes);
        if (!what)
            return true;
        why = std::string("its ") + what;
    }
    return false;
}

// The buffer protocol's convention for a failing exporter: BufferError, with the exception the
// buffer function raised as its __cause__ (kept visible in the traceback).
void raise_buffer_error_from_pending(PyTypeObject *type) noexcept {
    PyObject *cause = compat::take_raised_exception();
    PyErr_Format(PyExc_BufferError, "the buffer function of %.200s raised %.200s", type->tp_name,
                 cause ? Py_TYPE(cause)->tp_name : "an error");
    if (cause) {
        PyObject *error = compat::take_raised_exception();
        PyException_SetCause(error, cause); // steals `cause`
        compat::restore_raised_exception(error);
    }
}

int instance_getbuffer(PyObject *self, Py_buffer *view, int flags) {
    view->obj = nullptr;
    buffer_exporter const *exporter = find_exporter(Py_TYPE(self));
    if (!exporter) {
        PyErr_Format(PyExc_BufferError, "%.200s objects export no buffer", Py_TYPE(self)->tp_name);
        return -1;
    }
    void *object = objects::find_instance_impl(self, exporter->type, false);
    if (!object) {
        PyErr_Format(PyExc_BufferError,
                     "this %.200s object holds no C++ %.200s (was __init__ called?)",
                     Py_TYPE(self)->tp_name, exporter->type.name());
        return -1;
    }
    auto *record = new (std::nothrow) instance_export;
    if (!record) {
        PyErr_NoMemory();
        return -1;
    }
    bool failed =
        handle_exception([&] { exporter->get(object, exporter->function, record->info); });
    if (failed) {
        delete record;
        raise_buffer_error_from_pending(Py_TYPE(self));
        return -1;
    }
    buffer_info &info = record->info;
    std::string why;
    if (!valid(info, why)) {
        delete record;
        PyErr_Format(PyExc_BufferError, "the buffer of this %.200s object is invalid: %s",
                     Py_TYPE(self)->tp_name, why.c_str());
        return -1;
    }
    Py_buffer layout{};
    layout.buf = info.ptr;
    layout.itemsize = info.itemsize;
    overflow_in(info.itemsize, info.ndim, info.shape.data(), info.strides.data(), layout.len);
    layout.readonly = info.readonly;
    layout.ndim = static_cast<int>(info.ndim);
    layout.format = const_cast<char *>(info.format.c_str());
    layout.shape = info.shape.data();
    layout.strides = info.strides.data();
    std::string what = std::string("this ") + Py_TYPE(self)->tp_name + " object";
    if (fill_view(self, view, flags, layout, what.c_str()) < 0) {
        view->obj = nullptr;
        delete record;
        return -1;
    }
    if (!count_view(self)) {
        Py_CLEAR(view->obj);
        delete record;
        return -1;
    }
    view->internal = record;
    return 0;
}

void instance_releasebuffer(PyObject *self, Py_buffer *view) {
    delete static_cast<instance_export *>(view->internal);
    view->internal = nullptr;
    uncount_view(self);
}

} // namespace

} // namespace quorl::python::detail

namespace quorl::python::objects {

bool buffer_in_use(PyObject *inst) noexcept {
    auto const &counts = detail::views_in_use();
    return !counts.empty() && counts.find(inst) != counts.end();
}

} // namespace quorl::python::objects

namespace quorl::python::detail {

void set_buffer_exporter(PyObject *cls, buffer_exporter const *exporter) {
    auto *type = reinterpret_cast<PyTypeObject *>(cls);
    if (!PyType_Check(cls) || !(type->tp_flags & Py_TPFLAGS_HEAPTYPE)) {
        PyErr_SetString(PyExc_TypeError, "def_buffer: not a class made by class_");
        throw_error_already_set();
    }
    exporters()[type] = exporter;
    if (!compat::set_buffer_slots(type, &instance_getbuffer, &instance_releasebuffer))
        throw_error_already_set();
}

// ---------------------------------------------------------------------------------------------
// Argument errors and signatures

void name_array_type(std::type_info const &type, array_requirements const &r) {
    char const *mangled = type.name();
    if (*mangled == '*')
        ++mangled;
    int status = 0;
    char *readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : mangled;
    std::free(readable);
    text += std::string(" [format '") + r.format + "'";
    if (r.ndim >= 0)
        text += ", ndim " + std::to_string(r.ndim);
    if (r.extents) {
        text += ", shape (";
        for (Py_ssize_t i = 0; i < r.ndim; ++i) {
            text += r.extents[i] == any ? std::string("any") : std::to_string(r.extents[i]);
            text += i + 1 < r.ndim ? ", " : r.ndim == 1 ? "," : "";
        }
        text += ")";
    }
    if (r.order)
        text += r.order == 'C' ? ", C-contiguous" : ", Fortran-contiguous";
    if (r.writable)
        text += ", writable";
    if (r.convert)
        text += ", converted if needed";
    text += "]";
    name_type(type, text);
}

std::string describe_buffer(PyObject *object) {
    if (!PyObject_CheckBuffer(object))
        return std::string();
    Py_buffer view;
    if (PyObject_GetBuffer(object, &view, PyBUF_RECORDS_RO) < 0) {
        PyErr_Clear();
        return std::string();
    }
    std::string text = std::string("[format '") + (view.format ? view.format : "B") + "', shape (";
    for (int i = 0; i < view.ndim; ++i) {
        text += std::to_string(view.shape ? view.shape[i] : view.len / view.itemsize);
        if (i + 1 < view.ndim || view.ndim == 1)
            text += ",";
        if (i + 1 < view.ndim)
            text += " ";
    }
    text += ")";
    if (view.ndim > 1) {
        bool const c = contiguous(view, 'C'), f = contiguous(view, 'F');
        text += c ? ", C-contiguous" : f ? ", Fortran-contiguous" : ", strided";
    } else if (!contiguous(view, 'C')) {
        text += ", strided";
    }
    if (view.readonly)
        text += ", read-only";
    text += "]";
    PyBuffer_Release(&view);
    return text;
}

} // namespace quorl::python::detail
