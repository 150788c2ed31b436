// Test module for factory constructors: init(factory) with every kind of result, keywords,
// overloads beside init<...>() and Python subclasses.
#include <quorl/python.hpp>

#include <memory>
#include <string>

namespace py = quorl::python;

namespace {

int live = 0;

// Like a matrix type whose default constructor leaves its values uninitialised: built from
// factories only.
struct Matrix {
    static Matrix zeros(int n) { return Matrix(n, 0.0); }
    Matrix(int n, double fill) : size(n), fill(fill) { ++live; }
    Matrix(Matrix const &o) : size(o.size), fill(o.fill), origin(o.origin) { ++live; }
    ~Matrix() { --live; }
    int size;
    double fill;
    std::string origin = "value";
};

Matrix *raw_matrix(int n, std::string const &) {
    auto *m = new Matrix(n, 1.0);
    m->origin = "pointer";
    return m;
}

std::shared_ptr<Matrix> shared_matrix(double fill, int n) {
    auto m = std::make_shared<Matrix>(n, fill);
    m->origin = "shared";
    return m;
}

struct Shared {
    explicit Shared(int v) : value(v) {}
    int value;
};

} // namespace

QUORL_PYTHON_MODULE(factories) {
    using namespace py;
    class_<Matrix>("Matrix", init(&Matrix::zeros, arg("n")))
        .def(init(
            [](std::string const &text) {
                auto m = std::make_unique<Matrix>(static_cast<int>(text.size()), 2.0);
                m->origin = "unique";
                return m;
            },
            "From text."))
        .def(init(&raw_matrix))
        .def(init(&shared_matrix, (arg("fill"), arg("n"))))
        .def(init<int, double>())
        .def_readonly("size", &Matrix::size)
        .def_readonly("fill", &Matrix::fill)
        .def_readonly("origin", &Matrix::origin);

    // A class held by shared_ptr takes a unique_ptr result as its shared_ptr holder.
    class_<Shared, std::shared_ptr<Shared>>(
        "Shared", init([](int v) { return std::make_unique<Shared>(v); }))
        .def_readonly("value", &Shared::value);

    def("live", [] { return live; });
}
