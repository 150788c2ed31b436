// Opaque pointers: Python objects that only carry a C++ pointer, one Python type per pointee type.
#include "python_compat.hpp"

#include <quorl/python/return_value_policies.hpp>

#include "interpreter_lifetime.hpp"

#include <deque>
#include <map>
#include <string>

namespace quorl::python::objects {

namespace {

struct opaque_object {
    PyObject_HEAD void *pointer;
};

// Pointee type -> its Python type (a new heap type, made in each interpreter lifetime that needs
// it and kept until that interpreter is finalised).
std::map<type_info, python::detail::lifetime_object> &opaque_types() {
    static auto *types = new std::map<type_info, python::detail::lifetime_object>;
    return *types;
}

PyTypeObject *make_opaque_type(type_info pointee) {
    PyType_Slot slots[] = {{0, nullptr}};
    // "Quorl.Python.<C++ name>": the part before the last dot is the type's __module__ (C++ names
    // have no dots), so the type does not look like a built-in one without a module. The texts
    // live as long as their types, in a list that is never destroyed.
    static auto *names = new std::deque<std::string>;
    std::string const &name = names->emplace_back(std::string("Quorl.Python.") + pointee.name());
    PyType_Spec type_spec = {name.c_str(), static_cast<int>(sizeof(opaque_object)), 0,
                             Py_TPFLAGS_DEFAULT, slots};
    PyObject *type = PyType_FromSpec(&type_spec);
    if (!type)
        throw_error_already_set();
    // No constructor from Python: such objects come only from C++ results.
    reinterpret_cast<PyTypeObject *>(type)->tp_new = nullptr;
    return reinterpret_cast<PyTypeObject *>(type);
}

} // namespace

PyTypeObject *opaque_pointer_type(type_info pointee) noexcept {
    auto found = opaque_types().find(pointee);
    return found == opaque_types().end() ? nullptr
                                         : reinterpret_cast<PyTypeObject *>(found->second.get());
}

PyObject *opaque_pointer_to_python(void *pointer, type_info pointee) {
    if (!pointer)
        return Py_NewRef(Py_None);
    PyTypeObject *type = opaque_pointer_type(pointee);
    if (!type) {
        python::detail::lifetime_object &slot = opaque_types()[pointee];
        type = make_opaque_type(pointee);
        slot.keep(reinterpret_cast<PyObject *>(type));
    }
    opaque_object *o = PyObject_New(opaque_object, type);
    if (!o)
        throw_error_already_set();
    o->pointer = pointer;
    return reinterpret_cast<PyObject *>(o);
}

void *opaque_pointer_from_python(PyObject *source, type_info pointee) noexcept {
    PyTypeObject *type = opaque_pointer_type(pointee);
    if (!type || Py_TYPE(source) != type)
        return nullptr;
    return reinterpret_cast<opaque_object *>(source)->pointer;
}

} // namespace quorl::python::objects
