// Test module for the function runtime: callers written by hand against py_function_impl_base, so
// that dispatch, binding and docstrings are tested without the header layer's converters.
#include <quorl/python.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = quorl::python;
using py::objects::signature_entry;

namespace {

// The types Python code names int and str: 2.7's int and (byte) str, Python 3's int and str.
#if PY_MAJOR_VERSION >= 3
PyTypeObject *const python_int = &PyLong_Type;
PyTypeObject *const python_str = &PyUnicode_Type;
#else
PyTypeObject *const python_int = &PyInt_Type;
PyTypeObject *const python_str = &PyString_Type;
#endif

// A signature_entry holds the address of a query function rather than a type object, so each
// Python type shown in a signature needs a function of its own; entry_for picks the right one.
PyTypeObject const *int_type() {
    return python_int;
}
PyTypeObject const *float_type() {
    return &PyFloat_Type;
}
PyTypeObject const *str_type() {
    return python_str;
}

// The C++ name and Python type query shown for a parameter that accepts instances of `type`.
// Names are static strings, one per type, as type identities are.
signature_entry entry_for(PyObject *type, bool lvalue) {
    // The comparisons are by identity, so a subclass of int or float does not count as its base
    // and falls through to the last return. None stands for a void result and is the one case that
    // ignores lvalue.
    if (type == Py_None)
        return {"void", nullptr, false};
    if (type == reinterpret_cast<PyObject *>(python_int))
        return {"int", &int_type, lvalue};
    if (type == reinterpret_cast<PyObject *>(&PyFloat_Type))
        return {"double", &float_type, lvalue};
    if (type == reinterpret_cast<PyObject *>(python_str))
        return {"std::string", &str_type, lvalue};
    return {"unregistered_type", nullptr, lvalue}; // no Python type: renders as object
}

// The mode is looked at only once the arguments have matched. raise and no_match both return null;
// what tells them apart is whether a Python error is set.
enum class mode { accept, raise, throw_cpp, no_match };

// Accepts a positional argument list whose items are instances of the given types, and returns
// (tag, args...) so a test sees which overload ran with what. Mode raise sets ValueError(tag),
// throw_cpp throws std::runtime_error(tag), no_match declines every call.
class tagged_caller final : public py::objects::py_function_impl_base {
public:
    // Needs one lvalue flag for each type, because the loop indexes both by the same position. It
    // reads m_types, not types, since the parameter has already been moved from.
    tagged_caller(std::string tag, std::vector<py::object> types, signature_entry result,
                  std::vector<bool> lvalues, mode m)
        : m_tag(std::move(tag)), m_types(std::move(types)), m_mode(m) {
        // The layout is the result first, then the parameters in order, then an entry with null
        // pointers as the end mark. A result of int with the types (int, str) gives four entries:
        // int, int, std::string, end.
        m_signature.push_back(result);
        for (std::size_t i = 0; i < m_types.size(); ++i)
            m_signature.push_back(entry_for(m_types[i].ptr(), lvalues[i]));
        m_signature.push_back({nullptr, nullptr, false});
    }

    // Null without a Python error means that this overload does not fit; null with an error set
    // means that the call failed. The keyword dictionary is ignored, so only the positional tuple
    // decides the match.
    PyObject *operator()(PyObject *args, PyObject *) override {
        if (static_cast<std::size_t>(PyTuple_GET_SIZE(args)) != m_types.size())
            return nullptr;
        for (std::size_t i = 0; i < m_types.size(); ++i) {
            int ok = PyObject_IsInstance(PyTuple_GET_ITEM(args, i), m_types[i].ptr());
            // PyObject_IsInstance returns -1 with an error set, for instance when the given type
            // is not a class. Returning here keeps that error pending, while the return below for
            // a plain mismatch leaves none.
            if (ok < 0)
                return nullptr;
            if (!ok)
                return nullptr;
        }
        // Reached only with the right number and types of arguments, so even a raising overload
        // declines a call that does not fit it.
        switch (m_mode) {
        case mode::raise:
            PyErr_SetString(PyExc_ValueError, m_tag.c_str());
            return nullptr;
        case mode::throw_cpp:
            throw std::runtime_error(m_tag);
        case mode::no_match:
            return nullptr;
        case mode::accept:
            break;
        }
        // One slot more than the arguments, for the tag in front: tag "a" called with (1, 2)
        // returns ("a", 1, 2).
        PyObject *out = PyTuple_New(PyTuple_GET_SIZE(args) + 1);
        if (!out)
            return nullptr;
        PyTuple_SET_ITEM(out, 0, PyUnicode_FromString(m_tag.c_str()));
        // PyTuple_SET_ITEM takes over a reference, but the items of args are borrowed, so each one
        // gets a new reference first. Without it the arguments would be released once too often
        // when the result tuple dies.
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i)
            PyTuple_SET_ITEM(out, i + 1,
                             quorl::python::compat::new_ref(PyTuple_GET_ITEM(args, i)));
        return out;
    }
    unsigned min_arity() const override { return static_cast<unsigned>(m_types.size()); }
    // Both pointers lead to the first entry, that of the result. They point into m_signature and
    // so are valid only while this caller lives and the vector is not changed; nothing but the
    // constructor fills it.
    py::objects::signature_info signature() const override {
        return {m_signature.data(), m_signature.data()};
    }

private:
    std::string m_tag;
    std::vector<py::object> m_types; // keeps the type objects alive
    std::vector<signature_entry> m_signature;
    mode m_mode;
};

// For pointers the caller does not own, such as what PyTuple_GET_ITEM returns.
py::object borrowed_object(PyObject *p) {
    return py::object(py::borrowed(p));
}

// Null covers both a call without any keywords and a keyword that was not given, so callers need a
// single test.
PyObject *keyword_item(PyObject *kw, char const *name) {
    return kw ? PyDict_GetItemString(kw, name) : nullptr; // borrowed
}

// make(tag, types, names=None, defaults=None, result=int, lvalue=(), mode="accept")
PyObject *make(PyObject *args, PyObject *kw) {
    // Stays null when the body below throws, and null is what tells Python that the call failed.
    // The lambda writes to it by reference as its last step, so no half-built function is
    // returned.
    PyObject *result = nullptr;
    py::handle_exception([&] {
        // Items 0 and 1 are read without a size check, which relies on make being registered with
        // a minimum of two arguments. The text belongs to the argument, but tagged_caller keeps
        // its own std::string copy.
        char const *tag = quorl::python::compat::text_as_utf8(PyTuple_GET_ITEM(args, 0), nullptr);
        if (!tag)
            py::throw_error_already_set();
        PyObject *type_tuple = PyTuple_GET_ITEM(args, 1);
        std::vector<py::object> types;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(type_tuple); ++i)
            types.push_back(borrowed_object(PyTuple_GET_ITEM(type_tuple, i)));
        std::vector<bool> lvalues(types.size(), false);
        // The items are positions in types, not flags: with two types, lvalue=(1,) gives {false,
        // true}. Each position must be below the number of types.
        if (PyObject *lv = keyword_item(kw, "lvalue"))
            for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(lv); ++i)
                lvalues[static_cast<std::size_t>(
                    PyNumber_AsSsize_t(PyTuple_GET_ITEM(lv, i), nullptr))] = true;
        // Leaving out result and passing None differ: without the keyword the result is shown as
        // int, while None goes through entry_for and becomes void.
        PyObject *result_type = keyword_item(kw, "result");
        signature_entry result_entry =
            entry_for(result_type ? result_type : reinterpret_cast<PyObject *>(python_int), false);
        mode m = mode::accept;
        if (PyObject *mo = keyword_item(kw, "mode")) {
            std::string s = quorl::python::compat::text_as_utf8(mo, nullptr);
            // Any other text, "accept" included, selects accept, so a misspelt mode is not
            // reported.
            m = s == "raise"      ? mode::raise
                : s == "throw"    ? mode::throw_cpp
                : s == "no_match" ? mode::no_match
                                  : mode::accept;
        }
        py::objects::py_function caller(new tagged_caller(tag, types, result_entry, lvalues, m));

        PyObject *names = keyword_item(kw, "names");
        // Without names the function is built with no keyword table, and defaults is not looked
        // at.
        if (!names || names == Py_None) {
            // The function_object is a temporary that gives up its reference at the end of this
            // statement, so the result needs one of its own.
            result = quorl::python::compat::new_ref(py::objects::function_object(caller).ptr());
            return;
        }
        PyObject *defaults = keyword_item(kw, "defaults");
        std::vector<std::string> storage;
        std::vector<py::detail::keyword> keywords(
            static_cast<std::size_t>(PyTuple_GET_SIZE(names)));
        // The keywords hold raw c_str() pointers into these strings. Were the vector to grow and
        // move its elements, short strings, whose characters may lie inside the string object,
        // would leave those pointers dangling. Reserving the full count first rules that out.
        storage.reserve(keywords.size());
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            PyObject *name = PyTuple_GET_ITEM(names, static_cast<Py_ssize_t>(i));
            storage.emplace_back(quorl::python::compat::text_as_utf8(name, nullptr));
            keywords[i].name = storage.back().c_str();
            // The lookup uses the name object itself as the key and gives a borrowed reference or
            // null. With names ("a", "b") and defaults {"b": 2}, only b gets a default value and a
            // stays required.
            if (defaults)
                if (PyObject *d = PyDict_GetItem(defaults, name))
                    keywords[i].default_value = py::handle<>(py::borrowed(d));
        }
        result = quorl::python::compat::new_ref(
            py::objects::function_object(caller,
                                         {keywords.data(), keywords.data() + keywords.size()})
                .ptr());
    });
    return result;
}

// The raw function's caller: returns (args, kwargs or None).
PyObject *echo(PyObject *args, PyObject *kw) {
    // PyTuple_Pack adds its own references, so borrowed pointers can be passed. A null kw is shown
    // as None, which lets a test tell it from an empty dictionary.
    return PyTuple_Pack(2, args, kw ? kw : Py_None);
}

signature_entry const raw_signature[] = {{"_object*", nullptr, false}, {nullptr, nullptr, false}};

// make_raw(min_args)
PyObject *make_raw(PyObject *args, PyObject *) {
    PyObject *result = nullptr;
    py::handle_exception([&] {
        unsigned min_args =
            static_cast<unsigned>(PyLong_AsUnsignedLong(PyTuple_GET_ITEM(args, 0)));
        // PyLong_AsUnsignedLong reports failure by a value that could also be a real result, so
        // the error indicator is asked instead.
        if (PyErr_Occurred())
            py::throw_error_already_set();
        py::object f = py::detail::make_raw_function(
            py::objects::py_function(new py::objects::full_py_function_impl(
                &echo, min_args, py::objects::raw_arity, raw_signature)));
        result = quorl::python::compat::new_ref(f.ptr());
    });
    return result;
}

// bind(namespace, name, attribute, doc=None)
PyObject *bind(PyObject *args, PyObject *) {
    // There is no object to hand back here, so the flag returned by handle_exception decides
    // between null for a pending error and None.
    bool raised = py::handle_exception([&] {
        char const *name = quorl::python::compat::text_as_utf8(PyTuple_GET_ITEM(args, 1), nullptr);
        if (!name)
            py::throw_error_already_set();
        char const *doc = nullptr;
        // A missing fourth argument and None both leave doc null. The size test must come first,
        // since only three arguments are guaranteed.
        if (PyTuple_GET_SIZE(args) > 3 && PyTuple_GET_ITEM(args, 3) != Py_None) {
            doc = quorl::python::compat::text_as_utf8(PyTuple_GET_ITEM(args, 3), nullptr);
            if (!doc)
                py::throw_error_already_set();
        }
        py::objects::add_to_namespace(borrowed_object(PyTuple_GET_ITEM(args, 0)), name,
                                      borrowed_object(PyTuple_GET_ITEM(args, 2)), doc);
    });
    return raised ? nullptr : quorl::python::compat::new_ref(Py_None);
}

// Nested docstring_options: push(...) constructs one with the given arguments, pop() destroys the
// newest, restoring what it found.
std::vector<std::unique_ptr<py::docstring_options>> option_stack;

PyObject *options_push(PyObject *args, PyObject *) {
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    // The number of arguments picks the constructor, so flags that were not passed are left to the
    // constructor's own defaults. Arguments beyond the third are ignored.
    auto flag = [&](Py_ssize_t i) { return PyObject_IsTrue(PyTuple_GET_ITEM(args, i)) > 0; };
    if (n == 0)
        option_stack.push_back(std::make_unique<py::docstring_options>());
    else if (n == 1)
        option_stack.push_back(std::make_unique<py::docstring_options>(flag(0)));
    else if (n == 2)
        option_stack.push_back(std::make_unique<py::docstring_options>(flag(0), flag(1)));
    else
        option_stack.push_back(std::make_unique<py::docstring_options>(flag(0), flag(1), flag(2)));
    return quorl::python::compat::new_ref(Py_None);
}

PyObject *options_pop(PyObject *, PyObject *) {
    // Popping an empty stack does nothing. Taking from the back keeps destruction in the reverse
    // order of construction, which matters because each object restores the state it found.
    if (!option_stack.empty())
        option_stack.pop_back();
    return quorl::python::compat::new_ref(Py_None);
}

// options_call(name): calls one member function of the newest docstring_options.
PyObject *options_call(PyObject *args, PyObject *) {
    std::string what = quorl::python::compat::text_as_utf8(PyTuple_GET_ITEM(args, 0), nullptr);
    // Needs at least one earlier options_push that has not been popped, since back() on an empty
    // vector is undefined. A name that matches none of the branches changes nothing and still
    // returns None.
    py::docstring_options &o = *option_stack.back();
    if (what == "enable_user_defined")
        o.enable_user_defined();
    else if (what == "disable_user_defined")
        o.disable_user_defined();
    else if (what == "enable_py_signatures")
        o.enable_py_signatures();
    else if (what == "disable_py_signatures")
        o.disable_py_signatures();
    else if (what == "enable_cpp_signatures")
        o.enable_cpp_signatures();
    else if (what == "disable_cpp_signatures")
        o.disable_cpp_signatures();
    else if (what == "enable_signatures")
        o.enable_signatures();
    else if (what == "disable_signatures")
        o.disable_signatures();
    else if (what == "enable_all")
        o.enable_all();
    else if (what == "disable_all")
        o.disable_all();
    return quorl::python::compat::new_ref(Py_None);
}

PyObject *pure_virtual(PyObject *, PyObject *) {
    py::handle_exception([] { py::detail::pure_virtual_called(); });
    return nullptr;
}

// scope_setattr(name, attribute): binds into the current scope, which outside module
// initialisation is None.
PyObject *scope_setattr(PyObject *args, PyObject *) {
    bool raised = py::handle_exception([&] {
        py::detail::scope_setattr_doc(
            quorl::python::compat::text_as_utf8(PyTuple_GET_ITEM(args, 0), nullptr),
            borrowed_object(PyTuple_GET_ITEM(args, 1)), nullptr);
    });
    return raised ? nullptr : quorl::python::compat::new_ref(Py_None);
}

// call(f, args, kwargs): PyObject_Call exactly as given, so tests can pass dictionaries that
// Python's own call syntax would refuse (non-string keys).
PyObject *call(PyObject *args, PyObject *) {
    // PyObject_Call wants a dictionary or null, so None from the test is turned into null. Its
    // result, or null with the error set, goes back to Python unchanged.
    PyObject *kw = PyTuple_GET_ITEM(args, 2);
    return PyObject_Call(PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1),
                         kw == Py_None ? nullptr : kw);
}

// function_handle(): a function object made by function_handle_impl (no keyword table).
PyObject *function_handle(PyObject *, PyObject *) {
    PyObject *result = nullptr;
    py::handle_exception([&] {
        std::vector<py::object> types{borrowed_object(reinterpret_cast<PyObject *>(python_int))};
        // The one-element type list and the single lvalue flag must stay the same length, as the
        // constructor of tagged_caller requires.
        py::handle<> h = py::objects::function_handle_impl(py::objects::py_function(
            new tagged_caller("handle", types, {"int", &int_type, false}, {false}, mode::accept)));
        // release() hands the handle's own reference to the caller, so no new_ref is needed as it
        // is where a temporary object owns the function.
        result = h.release();
    });
    return result;
}

// The first entry is the result and the last the end mark, which leaves int and double as the two
// parameters. The types are for display as far as echo goes: it checks neither of them and returns
// its tuple despite the void result.
signature_entry const two_parameter_signature[] = {{"void", nullptr, false},
                                                   {"int", &int_type, false},
                                                   {"double", &float_type, false},
                                                   {nullptr, nullptr, false}};

// make_signature_caller(): a signature_py_function_impl over echo, taking two arguments.
PyObject *make_signature_caller(PyObject *, PyObject *) {
    PyObject *result = nullptr;
    py::handle_exception([&] {
        // Only the signature is passed here, with no arity numbers, unlike full_py_function_impl,
        // which is given its minimum and maximum.
        py::object f = py::objects::function_object(py::objects::py_function(
            new py::objects::signature_py_function_impl(&echo, two_parameter_signature)));
        result = quorl::python::compat::new_ref(f.ptr());
    });
    return result;
}

signature_entry const helper_signature[] = {{"_object*", nullptr, false},
                                            {nullptr, nullptr, false}};

// Binds into the current scope, so it has to run while the module is being initialised. f gets the
// argument tuple and keyword dictionary unconverted, and min_args is what protects its unchecked
// PyTuple_GET_ITEM reads.
void def_raw(char const *name, PyObject *(*f)(PyObject *, PyObject *), unsigned min_args) {
    py::detail::scope_setattr_doc(name,
                                  py::detail::make_raw_function(py::objects::py_function(
                                      new py::objects::full_py_function_impl(
                                          f, min_args, py::objects::raw_arity, helper_signature))),
                                  nullptr);
}

} // namespace

QUORL_PYTHON_MODULE(functions_runtime) {
    // Each minimum must cover the highest item its helper reads without looking at the size: bind
    // reads items 0 to 2 and so needs 3, and tests the size itself for the optional doc.
    // options_push counts its own arguments and can take 0.
    def_raw("make", &make, 2);
    def_raw("make_raw", &make_raw, 1);
    def_raw("bind", &bind, 3);
    def_raw("options_push", &options_push, 0);
    def_raw("options_pop", &options_pop, 0);
    def_raw("options_call", &options_call, 1);
    def_raw("pure_virtual", &pure_virtual, 0);
    def_raw("scope_setattr", &scope_setattr, 2);
    def_raw("call", &call, 3);
    def_raw("function_handle", &function_handle, 0);
    def_raw("make_signature_caller", &make_signature_caller, 0);
}
