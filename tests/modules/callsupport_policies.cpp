// Test module for lifetime links made by call policies through life support, on plain Python
// objects: argument to argument before and after the call, result to argument and back, and
// links composed with a result policy.
#include <quorl/python.hpp>

namespace py = quorl::python;

QUORL_PYTHON_MODULE(callsupport_policies) {
    using namespace quorl::python;

    // hold(nurse, patient, log): patient lives as long as nurse; linked before the body runs,
    // which appends to log.
    def(
        "hold", [](object, object, object log) { log.attr("append")("ran"); },
        with_custodian_and_ward<1, 2>());
    // hold_after(patient, nurse, log): the same link made after the body.
    def(
        "hold_after", [](object, object, object log) { log.attr("append")("ran"); },
        with_custodian_and_ward_postcall<2, 1>());
    // made_from(factory, patient): the result of factory() keeps patient alive.
    def(
        "made_from", [](object factory, object) { return factory(); },
        with_custodian_and_ward_postcall<0, 2>());
    // kept_by(factory, nurse): the result of factory() lives as long as nurse.
    def(
        "kept_by", [](object factory, object) { return factory(); },
        with_custodian_and_ward_postcall<2, 0>());
    // Both directions on one call, composed with an explicit result policy.
    def(
        "both", [](object factory, object a) { return factory(a); },
        return_value_policy<return_by_value, with_custodian_and_ward_postcall<
                                                 0, 2, with_custodian_and_ward_postcall<2, 1>>>());
    // A body that raises after a before-the-call link was made.
    def(
        "hold_then_raise",
        [](object, object) -> void {
            PyErr_SetString(PyExc_ValueError, "body raised");
            throw_error_already_set();
        },
        with_custodian_and_ward<1, 2>());
}
