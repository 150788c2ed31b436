// numeric::array: the module selection state, its load algorithm, and the forwarded methods.
#include "python_compat.hpp"

#include <quorl/python/numeric.hpp>

#include "builtin_wrappers.hpp"
#include "interpreter_lifetime.hpp"

#include <quorl/python/converter/arg_from_python.hpp>

namespace quorl::python::numeric {

namespace {

// The selection. Allocated once and never freed: the handles keep their references for the life
// of the process, and must not be released by static destruction after the interpreter is gone.
struct selection {
    // An empty name means nothing has been chosen: the next load() then fills in default names,
    // replacing type_name as well.
    std::string module_name;
    std::string type_name;
    handle<> array_type;     // the type found by the last successful type lookup
    handle<> array_function; // the module's "array"
    // `failed` is remembered: load() does not import again until set_module_and_type() or
    // finalisation puts the state back to `not_attempted`.
    enum : int { failed = -1, not_attempted = 0, loaded = 1 } state = not_attempted;
};

selection &current() {
    static selection *s = new selection;
    return *s;
}

// After finalisation (no Python call): the objects found belong to the finalised interpreter and
// are dropped, not released; the next lifetime imports the module again.
void forget_selection() noexcept {
    // Only the objects and the state are reset, the names stay. If the defaults had fallen back to
    // "Numeric", the next lifetime tries "Numeric" alone, because module_name is no longer empty.
    selection &s = current();
    python::detail::abandon(s.array_type.release());
    python::detail::abandon(s.array_function.release());
    s.state = selection::not_attempted;
}

// Imports the module and looks up its type and "array". Leaves the state at `failed` unless both
// are found; a Python error may be pending afterwards.
void attempt(selection &s) {
    // Set before anything can go wrong, so that each early return below leaves the state at
    // `failed`.
    s.state = selection::failed;
    // Registered before any object is stored, so a partly successful attempt is forgotten at
    // finalisation too.
    python::detail::forget_at_finalisation(&forget_selection);
    // allow_null turns a failed call into an empty handle that can be tested, which leaves the
    // Python error pending for load() to clear or to chain.
    handle<> name(allow_null(compat::text_from_string(s.module_name.c_str())));
    if (!name)
        return;
    handle<> module(allow_null(PyImport_Import(name.get())));
    if (!module)
        return;
    handle<> type(allow_null(PyObject_GetAttrString(module.get(), s.type_name.c_str())));
    if (!type || !PyType_Check(type.get()))
        return;
    // Stored before "array" is checked, so array_type may be set while the state is `failed`. Code
    // that needs a usable selection must go by the result of load(), not by this handle.
    s.array_type = type;
    handle<> function(allow_null(PyObject_GetAttrString(module.get(), "array")));
    if (!function || !PyCallable_Check(function.get()))
        return;
    s.array_function = function;
    s.state = selection::loaded;
}

// Raises ImportError naming the module and type; the error that made the load fail, if any, is
// kept as its __cause__ so the reason stays visible.
[[noreturn]] void raise_load_error(selection const &s) {
    // Taken out first, since PyErr_Format would replace the pending error. It is null when the
    // attempt failed without one (the type attribute is no type, or "array" is not callable), and
    // when the failure dates from an earlier call that cleared its error.
    PyObject *cause = compat::take_raised_exception();
    PyErr_Format(PyExc_ImportError,
                 "No module named '%s' or its type '%s' did not follow the NumPy protocol",
                 s.module_name.c_str(), s.type_name.c_str());
    if (cause) {
        // The new ImportError has to be taken out as an object to receive its cause, then is made
        // pending again for the throw.
        PyObject *error = compat::take_raised_exception();
        PyException_SetCause(error, cause); // steals `cause`
        compat::restore_raised_exception(error);
    }
    throw_error_already_set();
}

// Makes the selection usable, importing at most once per selection. Returns true when loaded;
// otherwise throws if `raise` is set, or returns false with no Python error pending.
bool load(bool raise) {
    selection &s = current();
    if (s.state == selection::not_attempted) {
        if (s.module_name.empty()) {
            s.module_name = "numarray";
            s.type_name = "NDArray";
            // The recursion is one level deep: the name is now set, so the inner call goes
            // straight to attempt(). Passing false clears the error from "numarray", so it cannot
            // become the cause reported for "Numeric".
            if (load(false))
                return true;
            s.module_name = "Numeric";
            s.type_name = "ArrayType";
        }
        // Reached with a name that was given, or with "Numeric" after "numarray" failed. In the
        // second case the state is already `failed`, and calling attempt() directly is what allows
        // the second try.
        attempt(s);
    }
    if (s.state == selection::loaded)
        return true;
    if (raise)
        raise_load_error(s);
    PyErr_Clear();
    return false;
}

// Borrowed: the selection keeps the reference. Never null, because load(true) throws unless
// "array" was found.
PyObject *array_function() {
    load(true);
    return current().array_function.get();
}

// The arguments are lent to the call and must outlive it; the trailing nullptr ends the variable
// argument list.
template <class... A> python::detail::new_reference_t *make_array(A const &...args) {
    return python::detail::new_reference(
        PyObject_CallFunctionObjArgs(array_function(), args.ptr()..., nullptr));
}

} // namespace

namespace aux {

// Accepts whatever isinstance does, subclasses included. With no module loaded nothing counts as
// an array, and no error is left behind.
bool array_object_manager_traits::check(PyObject *obj) {
    if (!load(false))
        return false;
    int r = PyObject_IsInstance(obj, current().array_type.get());
    if (r < 0) {
        // A raising __instancecheck__ or __class__ means "not an array" for a check.
        PyErr_Clear();
        return false;
    }
    return r != 0;
}

python::detail::new_non_null_reference_t *array_object_manager_traits::adopt(PyObject *obj) {
    // Throws ImportError here, so that pytype_check is not handed a null type.
    load(true);
    return reinterpret_cast<python::detail::new_non_null_reference_t *>(
        pytype_check(reinterpret_cast<PyTypeObject *>(current().array_type.get()), obj));
}

PyTypeObject const *array_object_manager_traits::get_pytype() {
    // The result of load() is ignored: a failure does not raise, and the pointer is null if no
    // type has been found.
    load(false);
    return reinterpret_cast<PyTypeObject const *>(current().array_type.get());
}

array_object_manager_traits &
array_object_manager_traits::operator=(array_object_manager_traits const &) {
    // Nothing is copied from the argument; the selection these methods use lives in current(), not
    // in the object.
    return *this;
}

// Each constructor holds the result of calling the module's "array" with its arguments by
// position. The first one to run may therefore import the module, and throws ImportError if that
// fails.
array_base::array_base(api::object const &x0) : api::object(make_array(x0)) {}
array_base::array_base(api::object const &x0, api::object const &x1)
    : api::object(make_array(x0, x1)) {}
array_base::array_base(api::object const &x0, api::object const &x1, api::object const &x2)
    : api::object(make_array(x0, x1, x2)) {}
array_base::array_base(api::object const &x0, api::object const &x1, api::object const &x2,
                       api::object const &x3)
    : api::object(make_array(x0, x1, x2, x3)) {}
array_base::array_base(api::object const &x0, api::object const &x1, api::object const &x2,
                       api::object const &x3, api::object const &x4)
    : api::object(make_array(x0, x1, x2, x3, x4)) {}
array_base::array_base(api::object const &x0, api::object const &x1, api::object const &x2,
                       api::object const &x3, api::object const &x4, api::object const &x5)
    : api::object(make_array(x0, x1, x2, x3, x4, x5)) {}
array_base::array_base(api::object const &x0, api::object const &x1, api::object const &x2,
                       api::object const &x3, api::object const &x4, api::object const &x5,
                       api::object const &x6)
    : api::object(make_array(x0, x1, x2, x3, x4, x5, x6)) {}

// This and the methods below look the Python method up by name on the held object at each call.
// attempt() checks only the type and "array", so a method the chosen module lacks shows up when it
// is called, not at load time.
api::object array_base::argmax(long axis) {
    return attr("argmax")(axis);
}
api::object array_base::argmin(long axis) {
    return attr("argmin")(axis);
}
api::object array_base::argsort(long axis) {
    return attr("argsort")(axis);
}
api::object array_base::astype(api::object const &type) {
    return attr("astype")(type);
}
// The Python result is dropped here and in the other void methods.
void array_base::byteswap() {
    attr("byteswap")();
}
api::object array_base::copy() const {
    return attr("copy")();
}
api::object array_base::diagonal(long offset, long axis1, long axis2) const {
    return attr("diagonal")(offset, axis1, axis2);
}
void array_base::info() const {
    attr("info")();
}
bool array_base::is_c_array() const {
    return python::detail::extract_bool(attr("is_c_array")());
}
bool array_base::isbyteswapped() const {
    return python::detail::extract_bool(attr("isbyteswapped")());
}

// Calls the Python method "new", a C++ keyword and hence the underscore here.
array array_base::new_(api::object type) const {
    api::object result = attr("new")(type);
    // `result` still owns its reference, so the pointer is passed as borrowed and the array takes
    // its own; treating it as new would release one reference twice.
    return array(python::detail::borrowed_reference(
        reinterpret_cast<PyObject *>(array_object_manager_traits::adopt(result.ptr()))));
}

void array_base::sort() {
    attr("sort")();
}
api::object array_base::trace(long offset, long axis1, long axis2) const {
    return attr("trace")(offset, axis1, axis2);
}
api::object array_base::type() const {
    return attr("type")();
}
char array_base::typecode() const {
    // Keeps the Python object alive while the converter reads it through a bare pointer.
    api::object code = attr("typecode")();
    return converter::arg_from_python<char>(code.ptr())();
}
api::object array_base::factory(api::object const &sequence, api::object const &typecode,
                                bool copy, bool savespace, api::object type, api::object shape) {
    // All six values go by position, so their order must match the parameters of the Python
    // method.
    return attr("factory")(sequence, typecode, copy, savespace, type, shape);
}
api::object array_base::getflat() const {
    return attr("getflat")();
}
long array_base::getrank() const {
    return python::detail::extract_long(attr("getrank")());
}
api::object array_base::getshape() const {
    return attr("getshape")();
}
bool array_base::isaligned() const {
    return python::detail::extract_bool(attr("isaligned")());
}
bool array_base::iscontiguous() const {
    return python::detail::extract_bool(attr("iscontiguous")());
}
long array_base::itemsize() const {
    return python::detail::extract_long(attr("itemsize")());
}
long array_base::nelements() const {
    return python::detail::extract_long(attr("nelements")());
}
api::object array_base::nonzero() const {
    return attr("nonzero")();
}
void array_base::put(api::object const &indices, api::object const &values) {
    attr("put")(indices, values);
}
void array_base::ravel() {
    attr("ravel")();
}
api::object array_base::repeat(api::object const &repeats, long axis) {
    return attr("repeat")(repeats, axis);
}
void array_base::resize(api::object const &shape) {
    attr("resize")(shape);
}
void array_base::setflat(api::object const &flat) {
    attr("setflat")(flat);
}
void array_base::setshape(api::object const &shape) {
    attr("setshape")(shape);
}
void array_base::swapaxes(long axis1, long axis2) {
    attr("swapaxes")(axis1, axis2);
}
api::object array_base::take(api::object const &sequence, long axis) const {
    return attr("take")(sequence, axis);
}
void array_base::tofile(api::object const &file) const {
    attr("tofile")(file);
}
str array_base::tostring() const {
    return str(attr("tostring")());
}
void array_base::transpose(api::object const &axes) {
    attr("transpose")(axes);
}
api::object array_base::view() const {
    return attr("view")();
}

} // namespace aux

// Only records the names; import errors appear at the next load(). A null or empty package name
// brings back the defaults.
void array::set_module_and_type(char const *package_name, char const *type_attribute_name) {
    selection &s = current();
    s.module_name = package_name ? package_name : "";
    s.type_name = type_attribute_name ? type_attribute_name : "";
    // Forces a new import even after a success. The handles keep the earlier objects until a new
    // lookup replaces them.
    s.state = selection::not_attempted;
}

std::string array::get_module_name() {
    // Loads first so that default names are settled: with nothing chosen the answer is "numarray"
    // if that loads, otherwise "Numeric", even when that fails as well.
    load(false);
    return current().module_name;
}

} // namespace quorl::python::numeric
