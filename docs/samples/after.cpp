// The porting page's "after": the pybind11 module of samples/pybind11/before.cpp, ported.
#include <quorl/python.hpp>

#include <string>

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

QUORL_PYTHON_MODULE(after) {
    using namespace quorl::python;
    // Overloads are tried newest first: the order of the pybind11 module, reversed.
    def("describe", [](double) { return std::string("double"); });
    def("describe", [](int) { return std::string("int"); });

    native_enum<Color>("Color", "enum.Enum").value("red", Color::red).value("green", Color::green);

    class_<Engine>("Engine", no_init).def_readwrite("power", &Engine::power);
    class_<Car>("Car").def(
        "engine", +[](Car &c) -> Engine & { return c.engine; }, return_internal_reference<>());
    class_<Passenger>("Passenger");
    class_<Bus>("Bus").def("board", &Bus::board, with_custodian_and_ward<1, 2>());
}
