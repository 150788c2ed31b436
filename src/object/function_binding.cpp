// Binding into namespaces: overload chaining, the operator fallback, docstring composition, and
// the functions that create function objects.
#include "python_compat.hpp"

#include "capi.hpp"
#include "live_objects.hpp"
#include "object/function_internal.hpp"

#include <quorl/python/docstring_options.hpp>
#include <quorl/python/scope.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace quorl::python {

volatile bool docstring_options::show_user_defined_ = true;
volatile bool docstring_options::show_cpp_signatures_ = true;
volatile bool docstring_options::show_py_signatures_ = true;

namespace objects {

char py_signature_marker[] = "PY signature :";
char cpp_signature_marker[] = "C++ signature :";

namespace {

// Binary operator method names without their two leading underscores, in strcmp order.
char const *const binary_operator_names[] = {
    "add__",     "and__",      "div__",    "divmod__", "eq__",      "floordiv__", "ge__",
    "gt__",      "le__",       "lshift__", "lt__",     "mod__",     "mul__",      "ne__",
    "or__",      "pow__",      "radd__",   "rand__",   "rdiv__",    "rdivmod__",  "rfloordiv__",
    "rlshift__", "rmod__",     "rmul__",   "ror__",    "rpow__",    "rrshift__",  "rshift__",
    "rsub__",    "rtruediv__", "rxor__",   "sub__",    "truediv__", "xor__"};
static_assert(std::size(binary_operator_names) == 34, "34 binary operator names");

bool less_cstring(char const *a, char const *b) {
    return std::strcmp(a, b) < 0;
}

bool is_binary_operator_name(char const *name) {
    if (name[0] != '_' || name[1] != '_')
        return false;
    char const *rest = name + 2;
    auto const begin = std::begin(binary_operator_names);
    auto const end = std::end(binary_operator_names);
    auto const found = std::lower_bound(begin, end, rest, less_cstring);
    return found != end && !less_cstring(rest, *found);
}

PyObject *return_not_implemented(PyObject *, PyObject *) {
    return Py_NewRef(Py_NotImplemented);
}

signature_entry const fallback_signature[] = {{"void", nullptr, false}, {nullptr, nullptr, false}};

// The unnamed overload that ends every binary operator's chain; created on first use in each
// interpreter lifetime, kept until the interpreter is finalised, shared by every chain.
function *operator_fallback_function() {
    static detail::lifetime_object fallback;
    if (!fallback.get()) {
        api::object made = function_object(py_function(
            new full_py_function_impl(&return_not_implemented, 2, 0, fallback_signature)));
        fallback.keep(Py_NewRef(made.ptr()));
        detail::live_objects::kept_for_process(detail::live_objects::kind::function);
    }
    return function::from_object(fallback.get());
}

// Sets the "__doc__" of a bound object: the markers of the signatures __doc__ renders, around the
// user's docstring, as the docstring options say.
} // namespace

api::object class_accessor(api::object const &cls, char const *name, py_function const &caller);

void function::set_composed_doc(PyObject *attr, char const *doc) {
    // The signature markers mean something only to the library's own functions, whose
    // docstrings are generated from them. Any other attribute gets exactly the docstring given,
    // and only when one is given and user docstrings are shown.
    std::string composed;
    if (is_function(attr)) {
        if (docstring_options::show_py_signatures_)
            composed += py_signature_marker;
        if (doc && docstring_options::show_user_defined_)
            composed += doc;
        if (docstring_options::show_cpp_signatures_)
            composed += cpp_signature_marker;
    } else if (doc && docstring_options::show_user_defined_) {
        composed = doc;
    } else {
        return;
    }
    if (!composed.empty() || !is_function(attr)) {
        api::object doc_text = text(composed.data(), static_cast<Py_ssize_t>(composed.size()));
        if (PyObject_SetAttrString(attr, "__doc__", doc_text.ptr()) < 0)
            throw_error_already_set();
    }
}

namespace {

// A function object has been bound once its name is set; its links are fixed from then on, so
// that no chain can ever reach another chain's nodes or contain an object twice.
bool is_bound(function *f) {
    return !f->name().is_none() || f == operator_fallback_function();
}

void make_unhashable_unless_hash_defined(PyTypeObject *cls) {
    if (PyDict_GetItemString(cls->tp_dict, "__hash__"))
        return;
    if (PyObject_SetAttrString(reinterpret_cast<PyObject *>(cls), "__hash__", Py_None) < 0)
        throw_error_already_set();
}

} // namespace

bool function::chain_contains(function const *f) const noexcept {
    for (function const *p = this; p; p = p->next_overload())
        if (p == f)
            return true;
    return false;
}

void function::add_overload(function *overload) {
    function *parent = this;
    while (parent->m_next_overload)
        parent = parent->next_overload();
    parent->m_next_overload = handle<>(borrowed(overload->as_object()));
    // A function without a docstring carries the one of the chain it joins.
    if (!m_doc)
        m_doc = overload->m_doc;
}

void function::add_to_namespace(api::object const &name_space, char const *name_,
                                api::object const &attribute) {
    add_to_namespace(name_space, name_, attribute, nullptr);
}

void function::add_to_namespace(api::object const &name_space, char const *name_,
                                api::object const &attribute, char const *doc) {
    api::object const name = text(name_);
    PyObject *const ns = name_space.ptr();
    PyObject *const attr = attribute.ptr();
    // Rebinding a function already in the chain under this name leaves the chain as it is.
    bool already_there = false;

    if (is_function(attr)) {
        function *new_func = from_object(attr);
        if (!new_func->m_default_error.is_none()) {
            // A keyword default given before its type could be converted: refused here, where
            // the function has a name.
            handle<> ns_name(allow_null(PyObject_GetAttrString(ns, "__name__")));
            if (ns_name && compat::text_check(ns_name.get()))
                compat::raise_format(PyExc_TypeError, "%U.%s(): %U", ns_name.get(), name_,
                                     new_func->m_default_error.ptr());
            else
                compat::raise_format(PyExc_TypeError, "%s(): %U", name_,
                                     new_func->m_default_error.ptr());
            throw_error_already_set();
        }
        // The namespace's own dictionary: a class's, read directly, or its "__dict__".
        PyObject *const classic = compat::classic_class_dict(ns);
        bool const is_class = classic || PyType_Check(ns);
        handle<> dict;
        if (classic)
            dict = handle<>(borrowed(classic));
        else if (PyType_Check(ns))
            dict = handle<>(borrowed(reinterpret_cast<PyTypeObject *>(ns)->tp_dict));
        else
            dict = handle<>(PyObject_GetAttrString(ns, "__dict__"));

        // A missing item is not an error; any other failure of the lookup propagates.
        handle<> existing(allow_null(PyObject_GetItem(dict.get(), name.ptr())));
        if (!existing) {
            if (!PyErr_ExceptionMatches(PyExc_KeyError))
                throw_error_already_set();
            PyErr_Clear();
        }
        if (existing) {
            if (is_function(existing.get())) {
                function *old = from_object(existing.get());
                if (old->chain_contains(new_func)) {
                    already_there = true;
                } else if (is_bound(new_func)) {
                    PyErr_Format(PyExc_RuntimeError,
                                 "Quorl.Python - a function object that is already bound cannot "
                                 "take over the "
                                 "overloads of '%s'; bind a new function object instead",
                                 name_);
                    throw_error_already_set();
                } else {
                    new_func->add_overload(old);
                }
            } else if (Py_TYPE(existing.get()) == &PyStaticMethod_Type) {
                api::object ns_name = detail::take(PyObject_GetAttrString(ns, "__name__"));
                char const *ns_text = compat::text_as_utf8(ns_name.ptr(), nullptr);
                if (!ns_text)
                    throw_error_already_set();
                PyErr_Format(PyExc_RuntimeError,
                             "Quorl.Python - All overloads must be exported before calling "
                             "'class_<...>(\"%s\").staticmethod(\"%s\")'",
                             ns_text, name_);
                throw_error_already_set();
            }
        } else if (is_binary_operator_name(name_) && !is_bound(new_func)) {
            new_func->add_overload(operator_fallback_function());
        }

        if (new_func->m_name.is_none())
            new_func->m_name = name;
        if (is_class)
            new_func->is_method(true);
        // A namespace without "__name__" is not an error.
        handle<> ns_name(allow_null(PyObject_GetAttrString(ns, "__name__")));
        if (ns_name)
            new_func->m_namespace = api::object(ns_name);
        else if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            throw_error_already_set();
        else
            PyErr_Clear();
    }

    if (!already_there && PyObject_SetAttr(ns, name.ptr(), attr) < 0)
        throw_error_already_set();
    // Python's rule for classes: one that defines __eq__ and not __hash__ is unhashable, since
    // equal objects must hash alike. A __hash__ bound later replaces the None.
    if (!already_there && PyType_Check(ns) && std::strcmp(name_, "__eq__") == 0)
        make_unhashable_unless_hash_defined(reinterpret_cast<PyTypeObject *>(ns));
    // Methods live as long as their class, and the registry keeps wrapped classes to the end.
    if (!already_there && is_function(attr) && PyType_Check(ns))
        detail::live_objects::kept_for_process(detail::live_objects::kind::function);

    set_composed_doc(attr, doc);
}

void refuse_unconvertible_defaults(api::object const &fn) {
    if (!is_function(fn.ptr()))
        return;
    function const *f = function::from_object(fn.ptr());
    if (!f->m_default_error.is_none()) {
        PyErr_SetObject(PyExc_TypeError, f->m_default_error.ptr());
        throw_error_already_set();
    }
}

void add_to_namespace(api::object const &name_space, char const *name,
                      api::object const &attribute) {
    function::add_to_namespace(name_space, name, attribute, nullptr);
}

void add_to_namespace(api::object const &name_space, char const *name,
                      api::object const &attribute, char const *doc) {
    function::add_to_namespace(name_space, name, attribute, doc);
}

api::object
function_object(py_function const &caller,
                std::pair<detail::keyword const *, detail::keyword const *> const &keywords) {
    function *f = new function(caller, keywords.first,
                               static_cast<unsigned>(keywords.second - keywords.first));
    return api::object(reinterpret_cast<detail::new_non_null_reference_t *>(f->as_object()));
}

api::object function_object(py_function const &caller) {
    return function_object(caller, std::pair<detail::keyword const *, detail::keyword const *>());
}

handle<> function_handle_impl(py_function const &caller) {
    return handle<>((new function(caller, nullptr, 0))->as_object());
}

api::object class_accessor(api::object const &cls, char const *name, py_function const &caller) {
    api::object f = function_object(caller);
    function *accessor = function::from_object(f.ptr());
    accessor->m_name = text(name);
    accessor->m_namespace = detail::take(PyObject_GetAttrString(cls.ptr(), "__name__"));
    function::set_composed_doc(f.ptr(), nullptr);
    // Held by a property of its class, which the registry keeps to the end.
    detail::live_objects::kept_for_process(detail::live_objects::kind::function);
    return f;
}

} // namespace objects

namespace detail {

api::object make_raw_function(objects::py_function caller) {
    static keyword const raw_keyword; // only the begin and the end of an empty range
    return objects::function_object(caller, std::make_pair(&raw_keyword, &raw_keyword));
}

void scope_setattr_doc(char const *name, api::object const &attribute, char const *doc) {
    scope current;
    objects::add_to_namespace(current, name, attribute, doc);
}

void scope_def(char const *name, objects::py_function_impl_base *caller, keyword const *first,
               keyword const *last, char const *doc) {
    namespace_def(nullptr, name, caller, first, last, doc);
}

void namespace_setattr_doc(PyObject *name_space, char const *name, api::object const &attribute,
                           char const *doc) {
    if (name_space)
        objects::add_to_namespace(api::object(python::borrowed(name_space)), name, attribute, doc);
    else
        scope_setattr_doc(name, attribute, doc);
}

void namespace_def(PyObject *name_space, char const *name, objects::py_function_impl_base *caller,
                   keyword const *first, keyword const *last, char const *doc) {
    objects::py_function owner(caller);
    api::object f = first ? objects::function_object(owner, std::make_pair(first, last))
                          : objects::function_object(owner);
    namespace_setattr_doc(name_space, name, f, doc);
}

api::object class_accessor(api::object const &cls, char const *name,
                           objects::py_function_impl_base *caller) {
    return objects::class_accessor(cls, name, objects::py_function(caller));
}

void pure_virtual_called() {
    PyErr_SetString(PyExc_RuntimeError, "Pure virtual function called");
    throw_error_already_set();
}

} // namespace detail
} // namespace quorl::python
