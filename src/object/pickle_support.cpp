// The "__reduce__" of every wrapped class: Python's reduce protocol built from "__getinitargs__",
// "__getstate__", the instance dictionary and the flags set by class_base::enable_pickling_.
#include "python_compat.hpp"

#include "interpreter_lifetime.hpp"
#include "live_objects.hpp"
#include "object/pickle_support.hpp"

#include <quorl/python/object.hpp>
#include <quorl/python/object/function.hpp>
#include <quorl/python/type_id.hpp>

namespace quorl::python::objects {

namespace {

// Where the refusal message sends the reader.
constexpr char const pickling_documentation[] = "https://quorl.example/python/pickling";

api::object none() {
    return api::object();
}

[[noreturn]] void refuse_pickling(api::object const &cls) {
    api::object str_type(borrowed(reinterpret_cast<PyObject *>(compat::text_type())));
    api::object name = str_type(api::getattr(cls, "__name__"));
    api::object module = str_type(api::getattr(cls, "__module__", api::object("")));
    if (module)
        module = module + api::object(".");
    api::object format(std::string("Pickling of \"%s\" instances is not enabled (") +
                       pickling_documentation + ")");
    api::object message = format % (module + name);
    PyErr_SetObject(PyExc_RuntimeError, message.ptr());
    throw_error_already_set();
}

// "__getstate__" of the instance, or None. object's own __getstate__ (present on every object
// since 3.11) counts as absent, so only a class that defines one opts in to passing state.
api::object getstate_of(api::object const &instance) {
    api::object getstate = api::getattr(instance, "__getstate__", none());
    if (!getstate.is_none() && compat::is_default_getstate(getstate.ptr()))
        return none();
    return getstate;
}

} // namespace

api::object instance_reduce(api::object const &instance) {
    api::object cls = api::getattr(instance, "__class__");

    api::object safe = api::getattr(instance, "__safe_for_unpickling__", none());
    if (!safe)
        refuse_pickling(cls);

    api::object args(reinterpret_cast<detail::new_reference_t *>(PyTuple_New(0)));
    api::object getinitargs = api::getattr(instance, "__getinitargs__", none());
    if (!getinitargs.is_none()) {
        api::object tuple_type(borrowed(reinterpret_cast<PyObject *>(&PyTuple_Type)));
        args = tuple_type(getinitargs());
    }

    api::object getstate = getstate_of(instance);
    api::object instance_dict = api::getattr(instance, "__dict__", none());
    Py_ssize_t const dict_length = instance_dict.is_none() ? 0 : len(instance_dict);

    api::object state;
    bool has_state = false;
    if (!getstate.is_none()) {
        if (dict_length > 0 &&
            api::getattr(instance, "__getstate_manages_dict__", none()).is_none()) {
            PyErr_SetString(PyExc_RuntimeError,
                            "Incomplete pickle support (__getstate_manages_dict__ not set)");
            throw_error_already_set();
        }
        state = getstate();
        has_state = true;
    } else if (dict_length > 0) {
        state = instance_dict;
        has_state = true;
    }

    PyObject *result = PyTuple_New(has_state ? 3 : 2);
    if (!result)
        throw_error_already_set();
    api::object owner(reinterpret_cast<detail::new_non_null_reference_t *>(result));
    PyObject *items[] = {cls.ptr(), args.ptr(), state.ptr()};
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(result); ++i) {
        Py_INCREF(items[i]);
        PyTuple_SET_ITEM(result, i, items[i]);
    }
    return owner;
}

namespace {

// The caller of the pickling function: one positional argument, the instance.
PyObject *reduce_call(PyObject *args, PyObject *) {
    api::object instance(borrowed(PyTuple_GET_ITEM(args, 0)));
    return Py_NewRef(instance_reduce(instance).ptr());
}

PyTypeObject const *tuple_pytype() {
    return &PyTuple_Type;
}

} // namespace

api::object pickle_reduce_function() {
    // Created on first use in each interpreter lifetime and kept until the interpreter is
    // finalised.
    static python::detail::lifetime_object made;
    PyObject *function = made.get();
    if (!function) {
        static signature_entry const signature[] = {
            {"tuple", &tuple_pytype, false},
            {type_id<api::object>().name(), nullptr, false},
            {nullptr, nullptr, false}};
        py_function caller(new full_py_function_impl(&reduce_call, 1, 1, signature));
        function = function_handle_impl(caller).release();
        made.keep(function);
        detail::live_objects::kept_for_process(detail::live_objects::kind::function);
    }
    return api::object(borrowed(function));
}

} // namespace quorl::python::objects
