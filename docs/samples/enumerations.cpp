// Enumerations: enum_, an int subclass, and native_enum, a genuine Python enumeration.
#include <quorl/python.hpp>

// Three C++ enumerations are exposed in two ways, Level through enum_ and the others through
// native_enum, and the functions below take or return Level and Color as ordinary C++ values.
enum class Level { low = 1, high = 2 };
enum class Color { red, green, blue };
// Each value is a separate bit, so permissions combine without overlap: read and write together
// make 3.
enum Permission { can_read = 1, can_write = 2, can_execute = 4 };

int level_number(Level l) {
    return static_cast<int>(l);
}
// An enum class is int underneath by default, so the cast is defined for any int, though only 1
// and 2 have names.
Level level_of(int n) {
    return static_cast<Level>(n);
}
char const *color_name(Color c) {
    return c == Color::red ? "red" : c == Color::green ? "green" : "blue";
}

QUORL_PYTHON_MODULE(enumerations) {
    using namespace quorl::python;
    enum_<Level>("Level").value("low", Level::low).value("high", Level::high);
    native_enum<Color>("Color", "enum.Enum")
        .value("red", Color::red)
        .value("green", Color::green)
        .value("blue", Color::blue)
        .finalize();
    native_enum<Permission>("Permission", "enum.IntFlag")
        .value("read", can_read)
        .value("write", can_write)
        .value("execute", can_execute)
        .finalize();
    def("level_number", &level_number);
    def("level_of", &level_of);
    def("color_name", &color_name);
}
