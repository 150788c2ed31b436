// Import time of a class binding: one class with 128 methods, 64 read-write properties and 32
// data members, bound when the module is imported.
#include <quorl/python.hpp>

#include <cstddef>
#include <string>
#include <utility>

namespace py = quorl::python;

namespace {

// N makes each instantiation a separate function over the one value. get and set cancel each
// other's offset: set<5>(12) stores 7, get<5> then returns 12, and get<3> returns 10.
struct widget {
    widget() = default;
    explicit widget(int v) : value(v) {}
    template <int N> int method(int x) const { return value + x + N; }
    template <int N> int get() const { return value + N; }
    template <int N> void set(int v) { value = v - N; }
    int value = 0;
};

// Expands to one def per index, in ascending order through the comma fold. The names are static,
// so the pointers from c_str stay valid after the function returns.
template <std::size_t... I> void bind_methods(py::class_<widget> &c, std::index_sequence<I...>) {
    static std::string const names[] = {("method" + std::to_string(I))...};
    (c.def(names[I].c_str(), &widget::method<I>, py::arg("x")), ...);
}
template <std::size_t... I>
void bind_properties(py::class_<widget> &c, std::index_sequence<I...>) {
    static std::string const names[] = {("property" + std::to_string(I))...};
    (c.add_property(names[I].c_str(), &widget::get<I>, &widget::set<I>), ...);
}
// The 32 attributes differ in name only: each refers to the same member, so writing one changes
// what all of them read.
template <std::size_t... I> void bind_members(py::class_<widget> &c, std::index_sequence<I...>) {
    static std::string const names[] = {("member" + std::to_string(I))...};
    (c.def_readwrite(names[I].c_str(), &widget::value), ...);
}

} // namespace

QUORL_PYTHON_MODULE(class_binding_quorl) {
    py::class_<widget> c("Widget");
    c.def(py::init<int>());
    // The sequences start at 0, so the methods run from method0 to method127.
    bind_methods(c, std::make_index_sequence<128>());
    bind_properties(c, std::make_index_sequence<64>());
    bind_members(c, std::make_index_sequence<32>());
}
