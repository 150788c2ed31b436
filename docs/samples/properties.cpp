// Properties: data members, getters and setters, and class-level properties.
#include <quorl/python.hpp>

// Account mixes plain members, a limit reached through a getter and setter, a count shared by the
// whole class, and a nested Limits exposed twice, once by value.
struct Limits {
    double daily = 500;
};

struct Account {
    static int opened;
    Limits limits;
    int id;
    double balance = 0;
    // Counts runs of this constructor; copying an Account would not add to it.
    explicit Account(int id) : id(id) { ++opened; }
    double get_limit() const { return limit; }
    // Negative limits are stored as zero: -5 becomes 0, while 20 stays 20.
    void set_limit(double l) { limit = l < 0 ? 0 : l; }

private:
    double limit = 100;
};
int Account::opened = 0;

QUORL_PYTHON_MODULE(properties) {
    using namespace quorl::python;
    class_<Account>("Account", init<int>())
        .def_readonly("id", &Account::id)
        .def_readwrite("balance", &Account::balance)
        .add_property("limit", &Account::get_limit, &Account::set_limit, "Never negative.")
        .add_static_property("opened", [] { return Account::opened; })
        .def_readonly("limits_copy", &Account::limits, return_value_policy<return_by_value>())
        .def_readonly("limits", &Account::limits);
    class_<Limits>("Limits").def_readwrite("daily", &Limits::daily);
}
