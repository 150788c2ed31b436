// From-Python conversion: the two stages, lvalue lookup, the implicit-conversion guard, results of
// Python calls, and their error messages.
#include "python_compat.hpp"

#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>
#include <quorl/python/object/find_instance.hpp>
#include <quorl/python/object/instance.hpp>

#include "converter/registry_internal.hpp"

#include <algorithm>
#include <vector>

namespace quorl::python {

namespace converter {

namespace {

// Raises `type` with a message naming C++ and Python types, then throws error_already_set.
template <class... A> [[noreturn]] void raise(PyObject *type, char const *format, A... args) {
    PyErr_Format(type, format, args...);
    throw_error_already_set();
}

char const *python_type_name(PyObject *o) {
    return Py_TYPE(o)->tp_name;
}

// The C++ object in an instance of exactly the record's class whose newest holder is the class's
// own value holder, or null. Loads and compares only: it runs before every other step of the
// commonest conversions, a wrapped object passed to a function of its class.
inline void *exact_instance_object(PyObject *source, registration const &converters) noexcept {
    if (Py_TYPE(source) != converters.m_python_class || !converters.m_exact_held_offset)
        return nullptr;
    instance_holder *newest = reinterpret_cast<objects::instance<> *>(source)->holders;
    if (!newest || &typeid(*newest) != converters.m_exact_holder_type)
        return nullptr;
    return reinterpret_cast<char *>(newest) + converters.m_exact_held_offset;
}

// The instance search, skipped for objects whose type's metatype is exactly `type` (ints, strs,
// instances of ordinary classes...): a wrapped class's metatype is the class metatype or derived
// from it. This is most arguments, and the search's subtype test is the larger part of stage 1.
inline void *search_instance(PyObject *source, registration const &converters,
                             bool null_shared_ptr_only) {
    if (Py_IS_TYPE(reinterpret_cast<PyObject *>(Py_TYPE(source)), &PyType_Type))
        return nullptr;
    if (converters.m_exact_held && Py_TYPE(source) == converters.m_python_class) {
        instance_holder *newest = reinterpret_cast<objects::instance<> *>(source)->holders;
        if (newest && typeid(*newest) == *converters.m_exact_holder_type) {
            if (void *held = converters.m_exact_held(newest)) {
                // The shortcut above compares type_info addresses: note the offset only for the
                // holder type's own record, which is what it will compare with.
                if (&typeid(*newest) == converters.m_exact_holder_type)
                    converters.m_exact_held_offset =
                        static_cast<char *>(held) - reinterpret_cast<char *>(newest);
                return held;
            }
        }
    }
    return objects::find_instance_impl(source, converters.m_cpp_type, null_shared_ptr_only);
}

inline void *find_instance(PyObject *source, registration const &converters,
                           bool null_shared_ptr_only) {
    if (void *held = exact_instance_object(source, converters))
        return held;
    return search_instance(source, converters, null_shared_ptr_only);
}

[[noreturn]] void throw_no_lvalue_from_python(PyObject *source, registration const &converters,
                                              char const *ref_type) {
    raise(PyExc_TypeError,
          "No registered converter was able to extract a C++ %s to type %s from this Python "
          "object of type %s",
          ref_type, converters.m_cpp_type.name(), python_type_name(source));
}

// The converter lists whose implicit-convertibility test is running on this thread, sorted. Per
// thread: a test that runs Python code lets other threads convert meanwhile, and they must not
// see this thread's tests as their own recursion.
thread_local std::vector<rvalue_from_python_chain const *> visited;

// Removes its list from `visited` on every exit of the test that inserted it.
class visit {
public:
    explicit visit(rvalue_from_python_chain const *chain) : m_chain(chain) {
        visited.insert(std::lower_bound(visited.begin(), visited.end(), chain), chain);
    }
    ~visit() {
        auto p = std::lower_bound(visited.begin(), visited.end(), m_chain);
        QUORL_PYTHON_ASSERT(p != visited.end(), "p != visited.end()");
        visited.erase(p);
    }
    visit(visit const &) = delete;
    visit &operator=(visit const &) = delete;

private:
    rvalue_from_python_chain const *m_chain;
};

bool is_visited(rvalue_from_python_chain const *chain) {
    return std::binary_search(visited.begin(), visited.end(), chain);
}

// Common steps of reference and pointer results: the count check, the lookup, the release.
void *lvalue_result_from_python(PyObject *source, registration const &converters,
                                char const *ref_type) {
    handle<> holder(source);
    if (Py_REFCNT(source) <= 1)
        raise(PyExc_ReferenceError, "Attempt to return dangling %s to object of type: %s",
              ref_type, converters.m_cpp_type.name());
    void *result = get_lvalue_from_python(source, converters);
    if (!result)
        throw_no_lvalue_from_python(source, converters, ref_type);
    return result;
}

} // namespace

namespace {

QUORL_PYTHON_NOINLINE rvalue_from_python_stage1_data
search_rvalue(PyObject *source, registration const &converters) {
    rvalue_from_python_stage1_data data;
    data.build = nullptr;
    data.result = search_instance(source, converters, converters.m_for_shared_ptr);
    if (data.result)
        return data;
    for (rvalue_from_python_chain const *chain = converters.m_rvalue_links; chain;
         chain = chain->next) {
        if (void *r = chain->check(source)) {
            data.result = r;
            data.build = chain->build;
            break;
        }
    }
    return data;
}

} // namespace

rvalue_from_python_stage1_data rvalue_from_python_stage1(PyObject *source,
                                                         registration const &converters) {
    if (void *held = exact_instance_object(source, converters))
        return {held, nullptr};
    return search_rvalue(source, converters);
}

void *rvalue_from_python_stage2(PyObject *source, rvalue_from_python_stage1_data &data,
                                registration const &converters) {
    if (!data.result) {
        PyErr_Format(PyExc_TypeError,
                     "No registered converter was able to produce a C++ rvalue of type %s from "
                     "this Python object of type %s",
                     converters.m_cpp_type.name(), python_type_name(source));
        note_missing_conversion_header(converters.m_cpp_type.name(), true);
        throw_error_already_set();
    }
    if (data.build)
        data.build(source, &data);
    return data.result;
}

void *rvalue_result_from_python(PyObject *source, rvalue_from_python_stage1_data &data) {
    registration const &converters = *static_cast<registration const *>(data.result);
    data = rvalue_from_python_stage1(source, converters);
    return rvalue_from_python_stage2(source, data, converters);
}

namespace {

QUORL_PYTHON_NOINLINE void *search_lvalue(PyObject *source, registration const &converters) {
    if (void *p = search_instance(source, converters, false))
        return p;
    for (lvalue_link const *link = converters.m_lvalue_links; link; link = link->next)
        if (void *r = link->locate(source))
            return r;
    return nullptr;
}

} // namespace

void *get_lvalue_from_python(PyObject *source, registration const &converters) {
    if (void *held = exact_instance_object(source, converters))
        return held;
    return search_lvalue(source, converters);
}

bool implicit_rvalue_convertible_from_python(PyObject *source, registration const &converters) {
    if (find_instance(source, converters, false))
        return true;
    rvalue_from_python_chain const *chain = converters.m_rvalue_links;
    if (is_visited(chain))
        return false;
    visit guard(chain);
    for (; chain; chain = chain->next)
        if (chain->check(source))
            return true;
    return false;
}

void throw_no_pointer_from_python(PyObject *source, registration const &converters) {
    throw_no_lvalue_from_python(source, converters, "pointer");
}

void throw_no_reference_from_python(PyObject *source, registration const &converters) {
    throw_no_lvalue_from_python(source, converters, "reference");
}

void *reference_result_from_python(PyObject *source, registration const &converters) {
    return lvalue_result_from_python(source, converters, "reference");
}

void *pointer_result_from_python(PyObject *source, registration const &converters) {
    if (source == Py_None) {
        Py_DECREF(source);
        return nullptr;
    }
    return lvalue_result_from_python(source, converters, "pointer");
}

void void_result_from_python(PyObject *source) {
    if (!source)
        throw_error_already_set();
    Py_DECREF(source);
}

} // namespace converter

PyObject *pytype_check(PyTypeObject *type, PyObject *source) {
    int is = PyObject_IsInstance(source, reinterpret_cast<PyObject *>(type));
    if (is < 0)
        throw_error_already_set();
    if (is == 0) {
        PyErr_Format(PyExc_TypeError,
                     "Expecting an object of type %s; got an object of type %s instead",
                     type->tp_name, Py_TYPE(source)->tp_name);
        throw_error_already_set();
    }
    return source;
}

} // namespace quorl::python
