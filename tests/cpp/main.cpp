// Entry point of the C++ tests: one interpreter for the whole run.
#include "python_compat.hpp"

#include <gtest/gtest.h>

namespace {
class interpreter : public ::testing::Environment {
public:
    void SetUp() override {
        Py_InitializeEx(0);
        // Test modules built by this tree are importable from the embedded interpreter.
        PyObject *path = PySys_GetObject("path"); // borrowed
        PyObject *dir = quorl::python::compat::text_from_string(QUORL_TEST_MODULE_DIR);
        PyList_Insert(path, 0, dir);
        Py_DECREF(dir);
    }
    void TearDown() override { Py_FinalizeEx(); }
};
} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new interpreter);
    return RUN_ALL_TESTS();
}
