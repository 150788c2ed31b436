// Test module: helpers on every object (contains, repr, hash, isinstance, print, globals, range
// for), slice proxies as results, long_ of a char, and calls from C++ with keywords and unpacking.
// needs: stubs
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

namespace {
struct gadget {};
// Has no class_ in this module; isinstance_unexposed and call_unconvertible depend on that.
struct unexposed {};
} // namespace

QUORL_PYTHON_MODULE(object_helpers) {
    using namespace quorl::python;

    class_<gadget>("Gadget");

    def("contains", [](object container, object item) { return container.contains(item); });
    // Passes a C++ int, so the item has to be converted before the lookup.
    def("contains_int", [](object container) { return container.contains(3); });
    // container[key] is a proxy for the item, and contains is called on it directly without first
    // making an object.
    def("item_contains",
        [](object container, object key, object item) { return container[key].contains(item); });
    def("repr_of", [](object o) { return repr(o); });
    def("hash_of", [](object o) { return hash(o); });
    def("isinstance_of", [](object o, object t) { return isinstance(o, t); });
    // The results come in the order list, dict, callable, int, std::string, gadget, none; a test
    // reads them by position, so new checks belong at the end.
    def("isinstance_table", [](object o) {
        return make_tuple(isinstance<list>(o), isinstance<dict>(o), isinstance<callable>(o),
                          isinstance<int>(o), isinstance<std::string>(o), isinstance<gadget>(o),
                          isinstance<none>(o));
    });
    def("isinstance_unexposed", [](object o) { return isinstance<unexposed>(o); });
    def("globals_here", [] { return globals(); });
    def("print_plain", [](object a, object b) { print(a, b, 3); });
    // sep and end travel as keywords, separate from the two values to print.
    def("print_keywords", [](object a, object b, object sep, object end) {
        print(a, b, arg("sep") = sep, arg("end") = end);
    });
    def("print_nothing", [] { print(); });

    // Range-based for over any iterable object, and over a proxy.
    def("collect", [](object iterable) {
        list items;
        for (object item : iterable)
            items.append(item);
        return items;
    });
    // The loop runs over the temporary that values() returns; the range-based for keeps that
    // object alive until the loop ends.
    def("collect_values", [](dict d) {
        list items;
        for (object item : d.attr("values")())
            items.append(item);
        return items;
    });
    // Iterates the proxy o[key] itself and converts each element to long: with {"a": [1, 2, 3]}
    // and "a" the total is 6, and an empty item gives 0.
    def("sum_item", [](object o, object key) {
        long total = 0;
        for (object x : o[key])
            total += extract<long>(x)();
        return total;
    });

    // Proxies as results: read when the result converts.
    def("middle", [](object sequence) { return sequence[slice(1, -1)]; });
    // `_` leaves the end open, so [10, 20, 30] gives [20, 30]. The lambda's return type is the
    // proxy, not an object.
    def("slice_of", [](object sequence) { return sequence.slice(1, _); });
    def("attribute_of", [](object o) { return o.attr("real"); });
    def("item_of", [](object o, object key) { return o[key]; });

    def("long_of_char", [](char c) { return long_(c); });
    // A C++ character literal has type char, so this takes the same long_ constructor as
    // long_of_char.
    def("long_of_letter", [] { return long_('a'); });

    // Calls from C++ with keywords and unpacking.
    def("call_keyword", [](object f) { return f(1, arg("x") = 2); });
    def("call_keywords_only", [](object f) { return f(arg("x") = 1, arg("y") = "two"); });
    // The inner parentheses matter: they join both keywords into one group through the comma
    // operator. Without them f would receive three separate arguments.
    def("call_keyword_group", [](object f) { return f(0, (arg("x") = 1, arg("y") = 2)); });
    // `*args` unpacks after the leading 0, so args (1, 2) calls f(0, 1, 2).
    def("call_star", [](object f, object args) { return f(0, *args); });
    // `**kwargs` is the unary * applied twice, which is how C++ can spell Python's mapping
    // unpacking.
    def("call_star_star", [](object f, object args, object kwargs) { return f(*args, **kwargs); });
    def("call_mapping", [](object f, object kwargs) { return f(**kwargs); });
    def("call_method_mapping",
        [](object o, std::string name, object kwargs) { return o.attr(name.c_str())(**kwargs); });
    // With args (5,) and kwargs {"y": 3} this calls f(1, 5, x=2, y=3).
    def("call_everything",
        [](object f, object args, object kwargs) { return f(1, *args, arg("x") = 2, **kwargs); });
    // The same keyword is given twice by name, so the clash is there on every call. In the next
    // two it depends on the mappings: kwargs must contain "x", or a and b must share a key.
    def("call_twice_x", [](object f) { return f(arg("x") = 1, arg("x") = 2); });
    def("call_x_and_mapping", [](object f, object kwargs) { return f(arg("x") = 1, **kwargs); });
    def("call_two_mappings", [](object f, object a, object b) { return f(**a, **b); });
    // A keyword with a name but no value, which is a form meant for declaring parameters.
    def("call_without_value", [](object f) { return f(arg("x")); });
    def("call_unconvertible", [](object f) { return f(arg("x") = unexposed()); });
}
