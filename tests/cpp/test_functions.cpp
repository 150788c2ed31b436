// The caller owner and the creation functions of function objects, seen from C++.
#include "test_support.hpp"

namespace py = quorl::python;
using py::objects::py_function;

namespace {

int impls_alive = 0;

// A caller that counts its instances; it accepts one argument and returns it.
struct counted_caller final : py::objects::py_function_impl_base {
    counted_caller() { ++impls_alive; }
    ~counted_caller() override { --impls_alive; }
    PyObject *operator()(PyObject *args, PyObject *) override {
        return PyTuple_GET_SIZE(args) == 1 ? Py_NewRef(PyTuple_GET_ITEM(args, 0)) : nullptr;
    }
    unsigned min_arity() const override { return 1; }
    py::objects::signature_info signature() const override {
        static py::objects::signature_entry const entries[] = {
            {"int", nullptr, false}, {"int", nullptr, false}, {nullptr, nullptr, false}};
        return {entries, entries};
    }
};

} // namespace

TEST(FunctionsCpp, PyFunctionCopiesTransferOwnership) {
    {
        py_function a(new counted_caller);
        py_function b(a); // takes the implementation away from a
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        EXPECT_EQ(b.min_arity(), 1u);
        EXPECT_EQ(b.max_arity(), 1u); // the base default
        py_function c(new counted_caller);
        EXPECT_EQ(impls_alive, 2);
        c = b; // c's own implementation is deleted, b's moves over
        EXPECT_EQ(impls_alive, 1);
        EXPECT_FALSE(b);
        EXPECT_TRUE(c);
    }
    EXPECT_EQ(impls_alive, 0);
}

TEST(FunctionsCpp, FunctionObjectsOwnTheirCaller) {
    {
        py_function caller(new counted_caller);
        py::object f = py::objects::function_object(caller);
        EXPECT_FALSE(caller); // taken over by the function object
        EXPECT_EQ(Py_REFCNT(f.ptr()), 1);
        EXPECT_EQ(impls_alive, 1);
        py::object result = f(7);
        EXPECT_EQ(PyLong_AsLong(result.ptr()), 7);

        py::handle<> h = py::objects::function_handle_impl(py_function(new counted_caller));
        EXPECT_EQ(Py_REFCNT(h.get()), 1);
        EXPECT_EQ(impls_alive, 2);
    }
    EXPECT_EQ(impls_alive, 0); // freeing the objects deleted the callers
}

TEST(FunctionsCpp, ArgumentErrorIsATypeError) {
    py::object f = py::objects::function_object(py_function(new counted_caller));
    EXPECT_THROW(f(1, 2), py::error_already_set);
    quorl_test::pending_error e = quorl_test::take_error();
    EXPECT_EQ(e.type, "ArgumentError"); // a heap type: tp_name is the bare name
    EXPECT_EQ(e.message, "Python argument types in\n    None.None(int, int)\ndid not match C++ "
                         "signature:\n    None(int)");
}

TEST(FunctionsCpp, PureVirtualCalledAndBindingOutsideAScope) {
    EXPECT_THROW(py::detail::pure_virtual_called(), py::error_already_set);
    quorl_test::pending_error e = quorl_test::take_error();
    EXPECT_EQ(e.type, "RuntimeError");
    EXPECT_EQ(e.message, "Pure virtual function called");

    py::object f = py::objects::function_object(py_function(new counted_caller));
    EXPECT_THROW(py::detail::scope_setattr_doc("f", f, nullptr), py::error_already_set);
    EXPECT_EQ(quorl_test::take_error().type, "AttributeError");
}
