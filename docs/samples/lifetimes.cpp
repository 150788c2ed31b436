// Call policies: results that refer into their arguments, and arguments kept alive by others.
#include <quorl/python.hpp>

#include <string>
#include <vector>

struct Engine {
    int power = 100;
};

struct Car {
    Engine engine;
    Engine &get_engine() { return engine; }
};

struct Passenger {
    std::string name;
    explicit Passenger(std::string name) : name(std::move(name)) {}
};

struct Bus {
    std::vector<Passenger *> seats; // refers to passengers, owns none
    void board(Passenger &p) { seats.push_back(&p); }
    std::string first() const { return seats.empty() ? "" : seats.front()->name; }
};

Engine *spare_engine() {
    return new Engine{50};
}

QUORL_PYTHON_MODULE(lifetimes) {
    using namespace quorl::python;
    class_<Engine>("Engine").def_readwrite("power", &Engine::power);
    // The engine lives inside the car: the result refers into argument 1 and keeps it alive.
    class_<Car>("Car").def("engine", &Car::get_engine, return_internal_reference<>());
    class_<Passenger>("Passenger", init<std::string>()).def_readonly("name", &Passenger::name);
    // The bus refers to its passengers: argument 1 (the bus) keeps argument 2 alive.
    class_<Bus>("Bus")
        .def("board", &Bus::board, with_custodian_and_ward<1, 2>())
        .def("first", &Bus::first);
    // A new object that Python owns from now on.
    def("spare_engine", &spare_engine, return_value_policy<manage_new_object>());
}
