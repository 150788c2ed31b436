// Test module for stub generation from modules that hold what a stub cannot say plainly: names
// that are keywords, classes that refer to themselves, values of types without a module, objects
// whose signature or repr fails, hostile docstrings, and a submodule.
// Not built for 2.7, which none of its tests serve (its test file checks stubs, Python 3's).
// needs: python3
#include <quorl/python.hpp>

namespace py = quorl::python;

namespace {

struct node {
    int weight = 1;
};
struct inner {};

int twice(int x) {
    return 2 * x;
}

// Objects Python makes more easily than C++ does; their classes live in a module no one can
// import.
char const *const python_made = R"(
import enum

class Loud(float):
    def __repr__(self):
        raise RuntimeError("no repr")

class BadSignature:
    @property
    def __signature__(self):
        raise RuntimeError("no signature")
    def __call__(self, *args):
        return len(args)

loud = Loud(7.5)
nameless = type("Nameless", (), {"__module__": None})()
bad_signature = BadSignature()
Spelling = enum.Enum("Spelling", [("plain", 1), ("class", 2), ("not a name", 3)], module="stubs_unusual")
)";

} // namespace

QUORL_PYTHON_MODULE(stubs_unusual) {
    py::object here = py::scope();
    py::def("twice", &twice, py::arg("x"));
    py::def("lambda", &twice);                      // a keyword as a function's name
    py::def("takes_from", &twice, py::arg("from")); // a keyword as a parameter's name
    py::def("quoted", &twice, "Says \"\"\" and \\n, ends with a quote\"");
    py::api::setattr(here, "class", py::object(1)); // a keyword as an attribute's name
    py::api::setattr(here, "not-a-name", py::object(2));

    py::object node_class = py::class_<node>("Node").def_readwrite("weight", &node::weight);
    node_class.attr("itself") = node_class; // a class that refers to itself
    {
        py::scope within(node_class);
        py::class_<inner>("Inner");
    }
    node_class.attr("Inner").attr("outer") = node_class;
    here.attr("NodeAlias") = node_class;

    py::dict made;
    made["__builtins__"] = py::import("builtins");
    made["__name__"] = "unusual_helpers";
    py::exec(python_made, made, made);
    for (char const *name : {"loud", "nameless", "bad_signature", "Spelling"})
        here.attr(name) = made[name];

    // A submodule, registered where `import stubs_unusual.extra` finds it.
    py::object extra =
        py::import("types").attr("ModuleType")("stubs_unusual.extra", "A submodule.");
    py::import("sys").attr("modules")["stubs_unusual.extra"] = extra;
    here.attr("extra") = extra;
    {
        py::scope within(extra);
        py::def("triple", &twice);
    }
}
