// Override lookup: has Python replaced a virtual function of a C++ object it owns?
#include <quorl/python/override.hpp>

namespace quorl::python::detail {

override wrapper_base::get_override(char const* name, PyTypeObject* class_object) const {
    if (m_instance) {
        PyObject* m = PyObject_GetAttrString(m_instance, name);
        if (!m) {
            // No attribute means no override. A lookup that fails for another reason (a raising
            // property or __getattr__) cannot be reported from here: it is handed to the
            // unraisable hook and also means no override. Either way nothing stays pending, or
            // the next Python call would fail for an error it did not cause.
            if (PyErr_ExceptionMatches(PyExc_AttributeError))
                PyErr_Clear();
            else
                PyErr_WriteUnraisable(m_instance);
        } else {
            api::object found(reinterpret_cast<new_non_null_reference_t*>(m));
            if (Py_TYPE(m) != &PyMethod_Type) return override(found); // set on the instance
            // A method bound to the owner that the wrapped class itself provides is the C++
            // implementation. The lookup follows the class's bases: a method the class
            // inherits from a wrapped base is not an override either (treating it as one would
            // make the C++ function call itself through Python forever).
            PyObject* own = nullptr;
            if (PyMethod_GET_SELF(m) == m_instance && class_object && class_object->tp_dict)
                own = compat::type_lookup(class_object, name);
            if (own != PyMethod_GET_FUNCTION(m)) return override(found);
        }
    }
    return override(api::object());
}

} // namespace quorl::python::detail
