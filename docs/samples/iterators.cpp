// Iterators: Python iteration over C++ containers, and C++ iteration over Python iterables.
#include <quorl/python.hpp>

#include <vector>

namespace py = quorl::python;

struct Bag {
    std::vector<int> items{1, 2, 3};
    std::vector<int>::const_iterator begin() const { return items.begin(); }
    std::vector<int>::const_iterator end() const { return items.end(); }
};

// Sums any Python iterable of ints: a list, a generator, a range...
long total(py::object iterable) {
    long sum = 0;
    for (int x : py::stl_input_iterator<int>(iterable))
        sum += x;
    return sum;
}

QUORL_PYTHON_MODULE(iterators) {
    using namespace quorl::python;
    class_<Bag>("Bag")
        .def("__iter__", iterator<Bag>())
        .def("evens", range([](Bag const &b) { return b.items.begin() + 1; },
                            [](Bag const &b) { return b.items.end(); }));
    def("total", &total);
}
