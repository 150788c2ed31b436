// Test module for untyped arrays: buffer requests, array properties and new arrays made in C++.
// Not built for 2.7 yet, which none of its tests serve.
// needs: python3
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

// Converting parameters: the values as doubles whatever the caller's dtype and layout.
py::tuple converted(py::ndarray<double const, py::ndim<1>, py::c_contiguous, py::convert> a) {
    double sum = 0;
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        sum += a(i);
    return py::make_tuple(sum, a.stride(0));
}
double fortran_corner(py::ndarray<float const, py::ndim<2>, py::f_contiguous, py::convert> a) {
    return a(a.shape(0) - 1, 0) + (a.stride(0) == 1 ? 0.5 : 0.0);
}

// A converted temporary kept beyond the call: the copy lives as long as the view.
py::ndarray<double const, py::convert> kept_conversion;
void keep_converted(py::ndarray<double const, py::convert> a) {
    kept_conversion = a;
}
double kept_converted_last() {
    return kept_conversion.data()[kept_conversion.size() - 1];
}

// Results in the declared layout, and refusals of strides that contradict it.
py::ndarray<double, py::ndim<2>, py::f_contiguous> fortran_ramp(std::size_t rows,
                                                                std::size_t cols) {
    std::vector<double> v(rows * cols);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = double(i);
    return py::ndarray<double, py::ndim<2>, py::f_contiguous>(std::move(v), {rows, cols});
}
double fortran_values[6] = {0, 1, 2, 3, 4, 5};
py::ndarray<double, py::f_contiguous> c_strides_for_fortran() {
    return py::ndarray<double, py::f_contiguous>(fortran_values, {2, 3}, {3, 1}, py::object());
}

// None, the default, for an optional array.
double optional_total(std::optional<py::ndarray<double const>> a) {
    if (!a)
        return -1.0;
    double sum = 0;
    for (std::size_t i = 0; i < a->size(); ++i)
        sum += a->data()[i];
    return sum;
}

py::ndarray<double, py::as_memoryview> ramp_view(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = double(i);
    return py::ndarray<double, py::as_memoryview>(std::move(v));
}

// Results exported through DLPack.
py::ndarray<double, py::as_dlpack> dlpack_ramp(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = double(i);
    return py::ndarray<double, py::as_dlpack>(std::move(v));
}
double const dlpack_constants[2] = {1.0, 2.0};
py::ndarray<double const, py::as_dlpack> dlpack_constant() {
    return py::ndarray<double const, py::as_dlpack>(dlpack_constants, {2});
}
double total(py::ndarray<double const> a) {
    double sum = 0;
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        for (Py_ssize_t j = 0; j < (a.ndim() == 2 ? a.shape(1) : 1); ++j)
            sum += a.ndim() == 2 ? a(i, j) : a(i);
    return sum;
}
void scale(py::ndarray<float, py::ndim<1>> a, float factor) {
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        a(i) *= factor;
}

void drop() {
    kept.reset();
    kept_conversion = {};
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
    def("fortran_ramp", &fortran_ramp);
    def("c_strides_for_fortran", &c_strides_for_fortran);
    def("optional_total", &optional_total, (arg("a") = object()));
    def("ramp_view", &ramp_view);
    def("dlpack_ramp", &dlpack_ramp);
    def("dlpack_constant", &dlpack_constant);
    def("total", &total);
    def("scale", &scale);
    def("converted", &converted);
    // A call made while a converted call runs resolves its overloads afresh.
    def("call_with", [](ndarray<double const, convert>, object f) { return f(); });
    def("fortran_corner", &fortran_corner);
    def("keep_converted", &keep_converted);
    def("kept_converted_last", &kept_converted_last);
    // The converting overload is the newest, tried first: exact overloads still win.
    def("which", [](ndarray<std::int64_t const>) { return "int64"; });
    def("which", [](ndarray<float const>) { return "float32"; });
    def("which", [](ndarray<double const, convert>) { return "double (converted if needed)"; });
    py::import("atexit").attr("register")(py::api::getattr(py::scope(), "drop"));
}
