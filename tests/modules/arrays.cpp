// Test module for untyped arrays: buffer requests, array properties and new arrays made in C++.
#include <quorl/python.hpp>
#include <quorl/python/array.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace py = quorl::python;

namespace {

py::tuple as_tuple(std::vector<Py_ssize_t> const &values) {
    py::list items;
    for (Py_ssize_t v : values)
        items.append(v);
    return py::tuple(items);
}

// What request(flags) describes, and which C++ item types it is equivalent to.
py::tuple describe(py::buffer b, int flags) {
    py::buffer_info info = b.request(flags);
    return py::make_tuple(info.format, info.itemsize, info.ndim, as_tuple(info.shape),
                          as_tuple(info.strides), info.readonly,
                          info.item_type_is_equivalent_to<double>(),
                          info.item_type_is_equivalent_to<std::int64_t>());
}

py::tuple properties(py::array a) {
    return py::make_tuple(a.format(), a.itemsize(), a.ndim(), as_tuple(a.info().shape),
                          as_tuple(a.info().strides), a.size(), a.nbytes(), a.owndata(),
                          a.readonly(), a.dtype());
}

// Sets every item of a contiguous array of doubles through mutable_data().
void fill(py::array a, double value) {
    if (!a.item_type_is_equivalent_to<double>())
        throw std::invalid_argument("fill: doubles are needed, not format " + a.format());
    auto *items = static_cast<double *>(a.mutable_data());
    for (Py_ssize_t i = 0; i < a.size(); ++i)
        items[i] = value;
}

std::vector<Py_ssize_t> to_extents(py::list values) {
    std::vector<Py_ssize_t> out;
    for (Py_ssize_t i = 0; i < py::len(values); ++i)
        out.push_back(py::extract<Py_ssize_t>(values[i]));
    return out;
}

py::array zeros(py::list shape, py::list strides, bool as_memoryview) {
    return py::array(py::item_type::of<double>(), to_extents(shape), to_extents(strides),
                     as_memoryview ? py::array_kind::memoryview
                                   : py::array_kind::numpy_when_available);
}

py::array of_format(std::string format, Py_ssize_t itemsize) {
    return py::array(py::item_type{format, itemsize}, {2});
}

// Samples whose values arrays view, kept valid by the instance.
struct Samples {
    std::vector<double> values{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
};

py::array samples_view(py::object self, bool read_only) {
    Samples &s = py::extract<Samples &>(self);
    if (read_only)
        return py::array(py::item_type::of<double>(), {2, 3}, {},
                         static_cast<void const *>(s.values.data()), self);
    // Every other value, column-major: strides in bytes.
    return py::array(py::item_type::of<double>(), {3}, {16}, s.values.data(), self,
                     py::array_kind::memoryview);
}

// An array kept beyond the call: its description (and the exporter's memory) stays valid.
std::optional<py::array> kept;
void keep(py::array a) {
    kept = a;
}
double kept_sum() {
    py::array const &a = kept.value();
    auto const *items = static_cast<double const *>(a.data());
    double sum = 0;
    for (Py_ssize_t i = 0; i < a.nbytes() / Py_ssize_t(sizeof(double)); ++i)
        sum += items[i];
    return sum;
}
void drop() {
    kept.reset();
}

} // namespace

QUORL_PYTHON_MODULE(arrays) {
    using namespace quorl::python;
    class_<Samples>("Samples").def("view", &samples_view, (arg("self"), arg("read_only")));
    def("describe", &describe);
    def("properties", &properties);
    def("fill", &fill);
    def("zeros", &zeros);
    def("of_format", &of_format);
    def("keep", &keep);
    def("kept_sum", &kept_sum);
    def("drop", &drop);
    def("as_buffer", [](object o) { return buffer(o); });
    py::import("atexit").attr("register")(py::api::getattr(py::scope(), "drop"));
}
