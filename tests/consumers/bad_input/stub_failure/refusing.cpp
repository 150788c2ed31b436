// A module that refuses to initialise, so no stub can be written for it.
#include <quorl/python.hpp>

#include <stdexcept>

QUORL_PYTHON_MODULE(refusing) {
    throw std::runtime_error("this module refuses to initialise");
}
