// Test module for native_enum: every enumeration kind, aliases, docstrings, a nested
// enumeration, conversions both ways and the declarations that are refused.
// Not built for 2.7: it binds to the standard library's enum module, absent from 2.7.
// needs: python3
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

namespace {

// The values skip 3, so make_color(3) gives a color that matches no enumerator. That is still well
// defined in C++, where an enum class can hold any int.
enum class color { red = 1, green = 2, blue = 4 };
enum class shade : unsigned char { light = 1, dark = 2 };
enum perm : unsigned { exec_bit = 1, write_bit = 2, read_bit = 4 };
// huge is 2 to the 40th, 1099511627776, which does not fit in 32 bits. The 1LL is needed because
// shifting a plain int that far is undefined, and number and make_style use long long for the same
// reason.
enum class style : long long { bold = 1, italic = 2, underline = 4, huge = 1LL << 40 };
// The signed underlying type allows the negative values; first repeats low's -1 to make the alias.
enum class level : signed char { low = -1, mid = 0, high = 1, first = -1 };
// Named to native_enum only inside the declare_ functions, so loading the module does not register
// it, although make_never returns a value of it.
enum class never { a = 1 };
enum class late { a = 1, b = 2 };

struct palette {
    enum class kind { warm, cool };
};

template <class E> E identity(E e) {
    return e;
}
// A scoped enumeration has no implicit conversion to an integer, hence the cast; long long holds
// each value of the enumerations it is bound for.
template <class E> long long number(E e) {
    return static_cast<long long>(e);
}

} // namespace

QUORL_PYTHON_MODULE(native_enum) {
    using namespace py;
    native_enum<color>("Color", "enum.IntEnum", "Primary colours.")
        .value("red", color::red, "The colour of fire.")
        .value("green", color::green)
        .value("blue", color::blue)
        .export_values();
    native_enum<shade>("Shade", "enum.Enum")
        .value("light", shade::light)
        .value("dark", shade::dark);
    native_enum<perm>("Perm", "enum.IntFlag")
        .value("exec", exec_bit)
        .value("write", write_bit)
        .value("read", read_bit);
    // Here the base is passed as an object looked up at load time, where the declarations above
    // name theirs in a string.
    native_enum<style>("Style", import("enum").attr("Flag"))
        .value("bold", style::bold)
        .value("italic", style::italic)
        .value("underline", style::underline)
        .value("huge", style::huge);
    native_enum<level>("Level") // an alias: the first name is the member's
        .value("low", level::low)
        .value("mid", level::mid)
        .value("high", level::high)
        .value("first", level::first);
    {
        object cls = class_<palette>("Palette");
        // Makes Palette the place where Kind is declared. The braces end this scope before the def
        // calls below, which belong to the module.
        scope in_class(cls);
        native_enum<palette::kind>("Kind")
            .value("warm", palette::kind::warm)
            .value("cool", palette::kind::cool)
            .export_values();
    }

    // Each of these runs both conversions in one call: the argument from Python to C++, then the
    // result back.
    def("color_id", &identity<color>);
    def("shade_id", &identity<shade>);
    def("perm_id", &identity<perm>);
    def("style_id", &identity<style>);
    def("level_id", &identity<level>);
    def("kind_id", &identity<palette::kind>);
    def("color_number", &number<color>);
    def("perm_number", &number<perm>);
    def("style_number", &number<style>);
    def("make_color", [](int v) { return static_cast<color>(v); });
    // Accepts combinations as well as single bits: 5 is exec_bit | read_bit, though no enumerator
    // has that value.
    def("make_perm", [](unsigned v) { return static_cast<perm>(v); });
    def("make_style", [](long long v) { return static_cast<style>(v); });
    def("make_never", [] { return never::a; });
    // Overloaded with the string version below, so the result shows which one was chosen:
    // color::red gives "color 1", the string "red" gives "text red".
    def("describe", [](color c) { return "color " + std::to_string(static_cast<int>(c)); });
    def("describe", [](std::string const &s) { return "text " + s; });

    // Declarations that are refused, each run on request.
    def("declare_with_base",
        [](object base) { native_enum<never>("Bad", base).value("a", never::a); });
    def("declare_with_base_name", [](std::string const &base) {
        native_enum<never>("Bad", base.c_str()).value("a", never::a);
    });
    // Name and value are both repeated, unlike Level's first, which reuses a value under a new
    // name.
    def("declare_twice",
        [] { native_enum<never>("Twice").value("a", never::a).value("a", never::a); });
    // The builder needs a variable here, since value is called again after finalize. late::b
    // differs from late::a in name and value, so the timing is all that sets the second call
    // apart.
    def("declare_after_finalize", [] {
        native_enum<late> e("Late");
        e.value("a", late::a).finalize();
        e.value("b", late::b);
    });
}
