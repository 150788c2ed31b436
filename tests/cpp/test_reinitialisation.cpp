// Registering a converter that is already there changes nothing: what a module initialised
// again in a new interpreter lifetime does (extension modules and the registry outlive it).
#include "test_support.hpp"

#include <quorl/python.hpp>

namespace py = quorl::python;
namespace cv = quorl::python::converter;
using quorl_test::run;

namespace {

struct registered_again {};
PyObject *make_nine(void const *) {
    return quorl::python::compat::int_from_long(9);
}
void *accept_int(PyObject *o) {
    return quorl::python::compat::int_check(o) ? o : nullptr;
}
void build_nothing(PyObject *, cv::rvalue_from_python_stage1_data *) {}
void *locate_nothing(PyObject *) {
    return nullptr;
}

std::size_t rvalue_links(cv::registration const &r) {
    std::size_t n = 0;
    for (auto const *link = r.m_rvalue_links; link; link = link->next)
        ++n;
    return n;
}
std::size_t lvalue_links(cv::registration const &r) {
    std::size_t n = 0;
    for (auto const *link = r.m_lvalue_links; link; link = link->next)
        ++n;
    return n;
}

} // namespace

TEST(RegistryReinitialisation, SameConvertersRegisteredAgainChangeNothing) {
    py::type_info t = py::type_id<registered_again>();
    cv::registration const &r = cv::registry::lookup(t);
    cv::registry::insert(&make_nine, t);
    cv::registry::insert(&accept_int, &build_nothing, t);
    cv::registry::push_back(&accept_int, &build_nothing, t);
    cv::registry::insert(&locate_nothing, t);
    std::size_t const rvalues = rvalue_links(r), lvalues = lvalue_links(r);
    EXPECT_EQ(rvalues, 2u);
    EXPECT_EQ(lvalues, 1u);

    // Warnings as errors: registering the same functions again neither warns nor throws.
    run("import warnings\nwarnings.simplefilter('error')\n");
    for (int i = 0; i < 3; ++i) {
        cv::registry::insert(&make_nine, t);
        cv::registry::insert(&accept_int, &build_nothing, t);
        cv::registry::push_back(&accept_int, &build_nothing, t);
        cv::registry::insert(&locate_nothing, t);
    }
    run("import warnings\nwarnings.resetwarnings()\n");
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(r.m_to_python, &make_nine);
    EXPECT_EQ(rvalue_links(r), rvalues);
    EXPECT_EQ(lvalue_links(r), lvalues);
}
