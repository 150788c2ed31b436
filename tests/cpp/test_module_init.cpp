// Module start-up from C++: detail::init_module with a Python 3 module definition, which is the
// module's identity there (the Python 2 build makes modules by name; its suite tests that through
// real modules).
#include "test_support.hpp"

#include <quorl/python.hpp>

#include <stdexcept>

namespace py = quorl::python;
using quorl_test::take_error;

namespace {

Py_ssize_t refs(PyObject *o) {
    return Py_REFCNT(o);
}

// A single-phase module definition with no methods, no state and no slots.
PyModuleDef module_definition(char const *name) {
    return {PyModuleDef_HEAD_INIT, name, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
}

PyObject *g_scope_seen_by_body = nullptr;
void recording_body() {
    g_scope_seen_by_body = py::detail::current_scope;
}
void throwing_body() {
    py::scope().attr("partial") = 1;
    throw std::invalid_argument("body failed");
}

TEST(Module, InitRunsBodyInModuleScope) {
    static PyModuleDef def = module_definition("embedded_ok");
    PyObject *m = py::detail::init_module(def, &recording_body);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_scope_seen_by_body, m);
    EXPECT_EQ(py::detail::current_scope, nullptr);
    EXPECT_EQ(refs(m), 1);
    Py_DECREF(m);
}

TEST(Module, BodyThatThrowsFailsWithItsOwnError) {
    static PyModuleDef def = module_definition("embedded_fail");
    PyObject *m = py::detail::init_module(def, &throwing_body);
    EXPECT_EQ(m, nullptr);
    auto e = take_error();
    EXPECT_EQ(e.type, "ValueError");
    EXPECT_EQ(e.message, "body failed");
    EXPECT_EQ(py::detail::current_scope, nullptr);
}

} // namespace
