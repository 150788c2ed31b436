// The converter registry: records by C++ type, their converter lists, and the registry operations.
#include "python_compat.hpp"

#include <quorl/python/converter/registry.hpp>

#include "converter/registry_internal.hpp"
#include <quorl/python/errors.hpp>

#include "converter/builtin_converters.hpp"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorl::python::converter {

// The shared-pointer flag is set here, when the record is created. search_rvalue later passes it
// on as the null_shared_ptr_only argument of the instance search.
registration::registration(type_info target, bool is_shared_ptr)
    : m_cpp_type(target), m_for_shared_ptr(is_shared_ptr) {}

// The record owns the links of both lists. Each next pointer is read before its link is deleted,
// since the link can't be read afterwards.
registration::~registration() {
    for (lvalue_link *p = m_lvalue_links; p;) {
        lvalue_link *next = p->next;
        delete p;
        p = next;
    }
    for (rvalue_from_python_chain *p = m_rvalue_links; p;) {
        rvalue_from_python_chain *next = p->next;
        delete p;
        p = next;
    }
}

// A wrapped class wins. Otherwise the answer comes from the rvalue links that name a type, and
// only when they agree: two links naming float give float, one naming float and one naming int
// give null, as does a list where no link names a type.
PyTypeObject const *registration::expected_from_python_type() const {
    if (m_python_class)
        return m_python_class;
    std::set<PyTypeObject const *> pool;
    for (rvalue_from_python_chain const *r = m_rvalue_links; r; r = r->next)
        if (r->pytype)
            pool.insert(r->pytype());
    return pool.size() == 1 ? *pool.begin() : nullptr;
}

// The wrapped class comes first, then the type named by the registered to-Python converter; null
// means that neither is known.
PyTypeObject const *registration::to_python_target_type() const {
    if (m_python_class)
        return m_python_class;
    if (m_to_python_pytype)
        return m_to_python_pytype();
    return nullptr;
}

// Unlike the two queries above, a missing class is an error here: a TypeError is set and thrown,
// so the result is never null. The pointer is the record's own, returned without a new reference.
PyTypeObject *registration::get_class_object() const {
    if (!m_python_class) {
        PyErr_Format(PyExc_TypeError, "No Python class registered for C++ class %s",
                     m_cpp_type.name());
        throw_error_already_set();
    }
    return m_python_class;
}

namespace registry {

// Records keyed by type; map nodes keep their address, so records never move.
using registry_t = std::map<type_info, registration>;

// The map is a function-local static, so it is constructed on first use, even when that use comes
// from another unit's static initialiser.
registry_t &entries() {
    static registry_t registry;
    // The flag is set before the installer runs: its own registrations come back here and must
    // find the set ready without starting the installation again.
    static bool builtins_started = false;
    if (!builtins_started) {
        builtins_started = true;
        install_builtin_converters();
    }
    return registry;
}

namespace {

// Finds or creates the record. try_emplace constructs a record only when the key is absent, so for
// an existing one is_shared_ptr is ignored and the flag given at its creation stays.
registration &get(type_info t, bool is_shared_ptr = false) {
    return entries().try_emplace(t, t, is_shared_ptr).first->second;
}

} // namespace

registration const &lookup(type_info t) {
    return get(t);
}

registration const &lookup_shared_ptr(type_info t) {
    return get(t, true);
}

// Unlike lookup, this creates no record: an unknown type gives null and leaves the map unchanged.
registration const *query(type_info t) {
    registry_t &r = entries();
    auto found = r.find(t);
    return found == r.end() ? nullptr : &found->second;
}

// Registering a conversion that is already there (the same functions) changes nothing and is
// not reported: it is what a module initialised again does, as in each new interpreter lifetime
// of an embedding program (extension modules stay loaded, the registry stays filled). Chains
// therefore do not grow with every lifetime, and warnings turned into errors do not make the
// second import fail.
namespace {

bool has_rvalue_link(registration const &r, convertible_function check,
                     constructor_function build) {
    for (rvalue_from_python_chain const *link = r.m_rvalue_links; link; link = link->next)
        if (link->check == check && link->build == build)
            return true;
    return false;
}

} // namespace

// The first to-Python converter for a type stays. A different one leaves the slot as it is and
// only causes a warning.
void insert(to_python_function convert, type_info t, pytype_function pytype) {
    registration &slot = get(t);
    if (slot.m_to_python == convert)
        return;
    if (slot.m_to_python == nullptr) {
        slot.m_to_python = convert;
        slot.m_to_python_pytype = pytype;
        return;
    }
    std::string message = std::string("to-Python converter for ") + t.name() +
                          " already registered; second conversion method ignored.";
    // A nonzero result means that the warning was turned into a Python exception, which must
    // travel on as a C++ one.
    if (PyErr_WarnEx(nullptr, message.c_str(), 1) != 0)
        throw_error_already_set();
}

// Empties the slot so that the next insert for this type is accepted without the warning, and the
// next set_python_name takes effect.
void forget_value_to_python(type_info t) {
    registration &slot = get(t);
    slot.m_to_python = nullptr;
    slot.m_to_python_pytype = nullptr;
    slot.m_python_name = nullptr;
}

// The first name given stays until forget_value_to_python clears it.
void set_python_name(type_info t, python_name_function name) {
    registration &slot = get(t);
    if (!slot.m_python_name)
        slot.m_python_name = name;
}

void insert(convertible_function locate, type_info t, pytype_function pytype) {
    registration &found = get(t);
    for (lvalue_link const *link = found.m_lvalue_links; link; link = link->next)
        if (link->locate == locate)
            return;
    found.m_lvalue_links = new lvalue_link{locate, found.m_lvalue_links};
    // An lvalue converter also serves rvalue conversions. With a null build function, stage 2
    // constructs nothing and returns the pointer that locate found.
    insert(locate, nullptr, t, pytype);
}

// Puts the link at the head, so search_rvalue tries the newest converter first.
void insert(convertible_function check, constructor_function build, type_info t,
            pytype_function pytype) {
    registration &found = get(t);
    if (has_rvalue_link(found, check, build))
        return;
    found.m_rvalue_links =
        new rvalue_from_python_chain{check, build, pytype, found.m_rvalue_links};
    // True only when the new head has no successor, that is, when the list was empty before.
    found.m_one_rvalue_converter = !found.m_rvalue_links->next;
}

// Puts the link at the end, so it is tried only after the converters already there have refused
// the object. The numbers protocol relies on this to come after the built-in ones.
void push_back(convertible_function check, constructor_function build, type_info t,
               pytype_function pytype) {
    registration &found = get(t);
    if (has_rvalue_link(found, check, build))
        return;
    // tail points at the pointer to be filled: the list head when the list is empty, otherwise the
    // last link's next. An empty list therefore needs no case of its own.
    rvalue_from_python_chain **tail = &found.m_rvalue_links;
    while (*tail)
        tail = &(*tail)->next;
    *tail = new rvalue_from_python_chain{check, build, pytype, nullptr};
    found.m_one_rvalue_converter = !found.m_rvalue_links->next;
}

std::size_t retire_python_classes() noexcept {
    // Kept reachable, never released: releasing them would run the finalised interpreter's code.
    static std::vector<PyTypeObject *> *retired = new std::vector<PyTypeObject *>();
    std::size_t count = 0;
    for (auto &entry : entries()) {
        registration &r = entry.second;
        PyTypeObject *cls = r.m_python_class;
        if (!cls || !PyType_HasFeature(cls, Py_TPFLAGS_HEAPTYPE))
            continue; // built-in types stay
        // Cleared before the push_back that may throw, so the record stops naming the class, and
        // the class is counted, even when memory runs out.
        r.m_python_class = nullptr;
        try {
            retired->push_back(cls);
        } catch (...) {
            // Out of memory at exit: the class is only unreachable now, never freed either way.
        }
        ++count;
    }
    return count;
}

} // namespace registry

namespace {
// The library's own conversions use these records; looking them up while the library loads also
// installs the built-in converters before any extension module runs.
[[maybe_unused]] registration const &bool_record = registry::lookup(type_id<bool>());
[[maybe_unused]] registration const &char_record = registry::lookup(type_id<char>());
[[maybe_unused]] registration const &long_record = registry::lookup(type_id<long>());
} // namespace

namespace {

// The type `cpp_name` prints without references, pointers and const.
std::string bare_type_name(char const *cpp_name) {
    std::string name(cpp_name);
    if (name.compare(0, 6, "const ") == 0)
        name.erase(0, 6);
    // Removing one layer can expose another, so the loop runs until a pass changes nothing.
    // "std::string const* const&" becomes "std::string const*" in the first pass and "std::string"
    // in the second; the third ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        while (!name.empty() && (name.back() == '&' || name.back() == '*' || name.back() == ' ')) {
            name.pop_back();
            changed = true;
        }
        // The size test keeps size() - 6 from wrapping around on short names.
        if (name.size() > 6 && name.compare(name.size() - 6, 6, " const") == 0) {
            name.erase(name.size() - 6);
            changed = true;
        }
    }
    return name;
}

// Matches by prefix: entries ending in "<" or "::" cover every instantiation or member, and
// "std::u16string" also covers "std::u16string_view".
bool converted_by_stl_header(std::string const &name) {
    static char const *const prefixes[] = {"std::vector<",
                                           "std::deque<",
                                           "std::list<",
                                           "std::array<",
                                           "std::valarray<",
                                           "std::set<",
                                           "std::unordered_set<",
                                           "std::map<",
                                           "std::unordered_map<",
                                           "std::pair<",
                                           "std::tuple<",
                                           "std::optional<",
                                           "std::variant<",
                                           "std::function<",
                                           "std::chrono::",
                                           "std::string_view",
                                           "std::filesystem::",
                                           "std::u16string",
                                           "std::u32string",
                                           "std::wstring_view",
                                           "std::nullptr_t",
                                           "decltype(nullptr)",
                                           "char16_t",
                                           "char32_t",
                                           "wchar_t"};
    for (char const *prefix : prefixes)
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
}

} // namespace

char const *missing_conversion_header(char const *cpp_name, bool from_python) noexcept {
    try {
        if (!cpp_name)
            return nullptr;
        std::string const name = bare_type_name(cpp_name);
        if (!converted_by_stl_header(name))
            return nullptr;
        // Only the printed name is available, not a key, so the records are scanned by name.
        // Finding a record isn't enough, because a mere lookup creates an empty one; it must hold
        // a converter for the direction asked.
        for (auto const &entry : registry::entries()) {
            registration const &r = entry.second;
            bool const converts =
                from_python ? r.m_rvalue_links || r.m_lvalue_links : r.m_to_python != nullptr;
            if (converts && name == r.m_cpp_type.name())
                return nullptr;
        }
        return "<quorl/python/stl.hpp>";
    } catch (...) {
        // A failed allocation of the name ends here as "no advice", since nothing may leave a
        // noexcept function.
        return nullptr;
    }
}

void note_missing_conversion_header(char const *cpp_name, bool from_python) noexcept {
    char const *header = missing_conversion_header(cpp_name, from_python);
    if (!header || !PyErr_Occurred())
        return;
    // The pending exception is set aside so that the calls below run with no error set, and so
    // that the note can be attached to it.
    PyObject *exception = compat::take_raised_exception();
    PyObject *note = compat::text_format(
        "%s has no conversion %s Python here: include %s in every source file that converts it",
        bare_type_name(cpp_name).c_str(), from_python ? "from" : "to", header);
    // An error from making or adding the note is dropped, so that the caller's exception is the
    // one restored.
    if (!note || compat::add_note(exception, note) < 0)
        PyErr_Clear();
    // The note may be null here if formatting failed.
    Py_XDECREF(note);
    compat::restore_raised_exception(exception);
}

} // namespace quorl::python::converter
