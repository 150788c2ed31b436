// Test module: the wrapper classes as parameter and result types of functions bound with def, and
// code execution called from a wrapped function.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;
namespace numeric = quorl::python::numeric;

QUORL_PYTHON_MODULE(wrappers_def) {
    using namespace quorl::python;

    def("keys_of", [](dict d) { return d.keys(); });
    def("upper", [](str const &s) { return s.upper(); });
    def("words", [](str s) { return s.split(); });
    def("first", [](tuple const &t) { return object(t[0]); });
    def("append_to", [](list l, object x) {
        l.append(x);
        return l;
    });
    def("next_integer", [](long_ const &n) { return long_(n + 1); });
    def("stop_of", [](slice const &s) { return s.stop(); });
    def("pair", [](object a, object b) { return make_tuple(a, b); });
    def("text_length", [](std::string const &s) { return static_cast<long>(s.size()); });
    def("new_list", [] { return list(make_tuple(1, 2)); });
    def("new_dict", [] {
        dict d;
        d["k"] = "v";
        return d;
    });

    // Code execution from inside a call from Python: the defaults are the caller's globals.
    def("eval_here", [](str code) { return eval(code); });
    def("exec_here", [](str code) { return exec(code); });
    def("exec_file_in", [](str name, dict globals) { return exec_file(name, globals); });
    def("import_module", [](str name) { return import(name); });

    // extract of wrapper types.
    def("extract_dict_check", [](object x) { return extract<dict>(x).check(); });
    def("extract_str_length", [](object x) { return len(extract<str>(x)()); });

    // numeric::array parameters and results, with the module selected from Python.
    def("select_arrays", [](std::string const &module, std::string const &type) {
        numeric::array::set_module_and_type(module.c_str(), type.c_str());
    });
    def("array_sum", [](numeric::array const &a) { return a.attr("sum")(); });
    def("array_copy", [](numeric::array a) { return extract<numeric::array>(a.copy())(); });
    def("make_array", [](object data) { return numeric::array(data); });
    def("extract_array_check", [](object x) { return extract<numeric::array>(x).check(); });
}
