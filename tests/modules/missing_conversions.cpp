// Test module for types that compile but have no conversion: standard-library types bound
// without quorl/python/stl.hpp, whose errors name the header to include.
// Not built for 2.7: its tests read __notes__ as Python 3.11 sets them.
// needs: python3
#include <quorl/python.hpp>

#include <map>
#include <string>
#include <vector>

namespace py = quorl::python;

namespace {

struct plain {};

} // namespace

QUORL_PYTHON_MODULE(missing_conversions) {
    using namespace py;
    def("take_vector", [](std::vector<int> const &v) { return v.size(); });
    def("give_map", [] { return std::map<std::string, int>{{"a", 1}}; });
    def("extract_vector", [](object o) { return extract<std::vector<int>>(o)().size(); });
    def("give_plain", [] { return plain(); });
}
