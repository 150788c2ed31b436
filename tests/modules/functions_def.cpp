// Test module for def: C++ functions, lambdas and function objects bound with keywords, defaults,
// docstrings and call policies, converted through the registry.
// needs: stubs
#include <quorl/python.hpp>

#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

int add(int a, int b) {
    return a + b;
}
double scale(double x) {
    return 2.5 * x;
}
void nothing() {}
int kw(int a, int b, int c) {
    return 100 * a + 10 * b + c;
}
std::string concat(std::string const &s) {
    return s + s;
}
long long big(long long x) {
    return x;
}
unsigned short narrow(unsigned short x) {
    return x;
}
bool negate(bool b) {
    return !b;
}
char const *greeting() {
    return "hi";
}
int volume(int a, int b = 2, int c = 3) {
    return a * b * c;
}

int throws_range(int) {
    throw std::out_of_range("index out of range");
}
int throws_python(int) {
    PyErr_SetString(PyExc_KeyError, "from C++");
    py::throw_error_already_set();
}

std::string const &stored_text() {
    static std::string const text = "stored";
    return text;
}
int &stored_number() {
    static int n = 7;
    return n;
}

int counter_value = 0;
struct counter {
    int step;
    int operator()(int times) {
        counter_value += step * times;
        return counter_value;
    }
};

// A Python object that supports weak references, for the lifetime policies.
py::object tie(py::object const &custodian, py::object const &) {
    return custodian;
}

// A converter an extension inserts for short: the text "seven" is 7. It is tried before the
// built-in one, so the shortcut for built-in types must step aside.
void *seven_check(PyObject *o) {
    return quorl::python::compat::text_equals(o, "seven") ? o : nullptr;
}
void seven_build(PyObject *, py::converter::rvalue_from_python_stage1_data *data) {
    void *storage = py::converter::storage_of<short>(data);
    new (storage) short(7);
    data->result = storage;
}

py::object collect(py::tuple const &args, py::dict const &kwargs) {
    return py::make_tuple(args, kwargs);
}

} // namespace

// Results that are pointers and references to objects of a wrapped class, and opaque pointers.
namespace fdef {
int widgets_alive = 0;
struct widget {
    explicit widget(int v) : value(v) { ++widgets_alive; }
    widget(widget const &other) : value(other.value) { ++widgets_alive; }
    ~widget() { --widgets_alive; }
    int get() const { return value; }
    void set(int v) { value = v; }
    int value;
};
widget *make_widget(int v) {
    return new widget(v);
}
widget &shared_widget() {
    static widget *w = new widget(5);
    return *w;
}
widget *no_widget() {
    return nullptr;
}

struct secret {
    int code;
};
secret *make_secret() {
    static secret s{42};
    return &s;
}
int read_secret(secret *s) {
    return s ? s->code : -1;
}

// No converter to Python is registered for it.
struct unconvertible {};
} // namespace fdef

QUORL_PYTHON_MODULE(functions_def) {
    using namespace quorl::python;

    def("add", &add, (arg("a"), arg("b") = 1), "Adds two integers.");
    def("add_positional", &add);
    def("scale", &scale);
    def("nothing", &nothing);
    def("kw", &kw, "Keywords.", (arg("a"), arg("b") = 2, arg("c") = 3));
    def("concat", &concat);
    def("big", &big);
    def("narrow", &narrow);
    def("negate", &negate);
    def("greeting", &greeting);
    def("throws_range", &throws_range);
    def("throws_python", &throws_python);
    def("stored_text", &stored_text);
    def("stored_text_copy", &stored_text, return_value_policy<copy_const_reference>());
    def("stored_number", &stored_number, return_value_policy<copy_non_const_reference>());
    def("lambda_square", [](int x) { return x * x; });
    int offset = 40;
    def("lambda_capture", [offset](int x) mutable { return offset++ + x; });
    def("functor", counter{3}, arg("times"));
    def("noexcept_lambda", [](double x) noexcept { return -x; });

    // Overloads by name: the newest is tried first.
    def("over", [](std::string const &s) { return "str:" + s; });
    def("over", [](double d) { return "double:" + std::to_string(d); });
    def("over", [](int a, int b) { return "int,int:" + std::to_string(a + b); });

    // C++ default arguments as a sequential run.
    def("volume", overloads<int(int, int, int), 1>([](auto... a) { return volume(a...); }),
        (arg("a"), arg("b"), arg("c")), "Volume.");
    def("volume_positional",
        overloads<int(int, int, int), 2>([](auto... a) { return volume(a...); }));

    def("tie", &tie, with_custodian_and_ward<1, 2>());
    def("tie_result", &tie, with_custodian_and_ward_postcall<0, 2>());
    def("tie_out_of_range", &tie, with_custodian_and_ward_postcall<0, 3>());

    def("raw", raw_function(&collect, 1), "Collects.");

    // Every built-in argument kind, for the shortcut and the registry paths alike.
    def("as_int", [](int x) { return x; });
    def("as_double", [](double x) { return x; });
    def("as_float", [](float x) { return static_cast<double>(x); });
    def("as_unsigned", [](unsigned x) { return x; });
    def("as_ulonglong", [](unsigned long long x) { return x; });
    def("as_string", [](std::string const &s) { return s; });
    def("as_wstring", [](std::wstring s) { return s; });
    def("as_cstring",
        [](char const *s) { return s ? std::string("text:") + s : std::string("null"); });
    py::converter::registry::insert(&seven_check, &seven_build, py::type_id<short>());
    def("as_short", [](short x) { return x; });

    class_<fdef::widget>("Widget", init<int>())
        .def("get", &fdef::widget::get)
        .def("set", &fdef::widget::set, arg("v"))
        .def("bump", [](fdef::widget &w, int by) {
            w.value += by;
            return w.value;
        });
    def("widgets_alive", [] { return fdef::widgets_alive; });
    def("make_widget", &fdef::make_widget, return_value_policy<manage_new_object>());
    def("no_widget", &fdef::no_widget, return_value_policy<manage_new_object>());
    def("shared_widget", &fdef::shared_widget, return_value_policy<reference_existing_object>());
    def("make_secret", &fdef::make_secret, return_value_policy<return_opaque_pointer>());
    def("read_secret", &fdef::read_secret);
    // A default value that cannot be converted fails the binding itself.
    def("function_with_unconvertible_default", [] {
        return make_function([](int x) { return x; }, default_call_policies(),
                             (arg("x") = fdef::unconvertible{}));
    });
    def("function_with_default", [](object value) {
        return make_function([](int x) { return x; }, default_call_policies(), (arg("x") = value));
    });
    def("raw_lambda", raw_function([](tuple const &args, dict const &) { return len(args); }));
}
