// The porting page's "before": overloads, an enumeration and lifetime policies written with
// pybind11, built against Debian's pybind11 so the page can show how it behaves.
#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

enum class Color { red, green };

struct Engine {
    int power = 100;
};
struct Car {
    Engine engine;
};
struct Passenger {};
struct Bus {
    Passenger *last = nullptr;
    void board(Passenger &p) { last = &p; }
};

PYBIND11_MODULE(before, m) {
    m.def("describe", [](int) { return std::string("int"); });
    m.def("describe", [](double) { return std::string("double"); });

    py::enum_<Color>(m, "Color").value("red", Color::red).value("green", Color::green);

    py::class_<Engine>(m, "Engine").def_readwrite("power", &Engine::power);
    py::class_<Car>(m, "Car")
        .def(py::init<>())
        .def(
            "engine", [](Car &c) -> Engine & { return c.engine; },
            py::return_value_policy::reference_internal);
    py::class_<Passenger>(m, "Passenger").def(py::init<>());
    py::class_<Bus>(m, "Bus").def(py::init<>()).def("board", &Bus::board, py::keep_alive<1, 2>());
}
