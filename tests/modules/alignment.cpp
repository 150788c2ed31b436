// Test module for values of over-aligned types held by wrapped instances: construction, copies to
// Python, pickling and destruction, with the address alignment and live counts seen from Python.
#include <quorl/python.hpp>
#include <quorl/python/pickle_support.hpp>

#include <cstdint>

namespace py = quorl::python;

namespace {

long live = 0;

// A fixed-size vector as SIMD code declares it, and a cache-line block.
template <std::size_t Alignment> struct alignas(Alignment) aligned_value {
    explicit aligned_value(double x = 0) {
        ++live;
        for (double &v : lanes)
            v = x;
    }
    aligned_value(aligned_value const &other) {
        ++live;
        for (std::size_t i = 0; i < 4; ++i)
            lanes[i] = other.lanes[i];
    }
    ~aligned_value() { --live; }
    double lanes[4];

    double first() const { return lanes[0]; }
    bool is_aligned() const { return reinterpret_cast<std::uintptr_t>(this) % Alignment == 0; }
    aligned_value doubled() const { return aligned_value(2 * lanes[0]); }
};

template <std::size_t Alignment> struct aligned_pickle : py::pickle_support {
    static py::tuple getinitargs(aligned_value<Alignment> const &v) {
        return py::make_tuple(v.first());
    }
};

template <std::size_t Alignment> void expose(char const *name) {
    using T = aligned_value<Alignment>;
    static_assert(alignof(T) == Alignment);
    py::class_<T>(name, py::init<double>())
        .def(py::init<>())
        .def("first", &T::first)
        .def("is_aligned", &T::is_aligned)
        .def("doubled", &T::doubled)
        .def_pickle(aligned_pickle<Alignment>());
}

} // namespace

QUORL_PYTHON_MODULE(alignment) {
    expose<32>("Vec32");
    expose<64>("Vec64");
    expose<128>("Vec128");
    py::def("live", [] { return live; });
}
