// Readable type names, demangled once per type and kept for the life of the process.
#include <quorl/python/type_id.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

namespace quorl::python {

namespace {

// Keyed by the mangled text, not by the address of the type record: two modules may carry
// separate records (and separate copies of the mangled text) for one type, and both must get the
// same readable name pointer. The map is never destroyed, so names stay valid during exit too.
std::map<std::string, std::string> &demangled_names() {
    static auto *names = new std::map<std::string, std::string>;
    return *names;
}

std::string demangle(char const *mangled) {
    int status = 0;
    char *text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !text)
        return mangled;
    std::string result(text);
    std::free(text);
    return result;
}

// libstdc++ marks types with internal linkage with a leading '*'; it is not part of the name.
char const *mangled_name(std::type_info const &t) {
    char const *mangled = t.name();
    return *mangled == '*' ? mangled + 1 : mangled;
}

} // namespace

char const *type_info::name() const {
    char const *mangled = mangled_name(*m_identity);
    auto &names = demangled_names();
    auto found = names.find(mangled);
    if (found == names.end())
        found = names.emplace(mangled, demangle(mangled)).first;
    return found->second.c_str();
}

std::ostream &operator<<(std::ostream &os, type_info const &t) {
    return os << t.name();
}

namespace detail {

void name_type(std::type_info const &type, std::string const &text) {
    demangled_names().emplace(mangled_name(type), text);
}

std::ostream &operator<<(std::ostream &os, decorated_type_info const &t) {
    os << t.m_type.name();
    if (t.m_qualifiers & decorated_type_info::qualifier_const)
        os << " const";
    if (t.m_qualifiers & decorated_type_info::qualifier_volatile)
        os << " volatile";
    if (t.m_qualifiers & decorated_type_info::qualifier_reference)
        os << "&";
    return os;
}

} // namespace detail

} // namespace quorl::python
