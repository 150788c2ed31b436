// Readable type names, demangled once per type and kept for the life of the process.
#include "python_compat.hpp"

#include <quorl/python/type_id.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorl::python {

namespace {

// Keyed by the mangled text, not by the address of the type record: two modules may carry
// separate records (and separate copies of the mangled text) for one type, and both must get the
// same readable name pointer. The map is never destroyed, so names stay valid during exit too.
std::map<std::string, std::string> &demangled_names() {
    static auto *names = new std::map<std::string, std::string>;
    return *names;
}

bool starts_with(std::string const &s, char const *prefix) {
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Template arguments the standard library fills in by default: left out of readable names.
bool is_default_argument(std::string const &arg) {
    for (char const *prefix : {"std::allocator<", "std::less<", "std::hash<", "std::equal_to<",
                               "std::char_traits<", "std::default_delete<"})
        if (starts_with(arg, prefix))
            return true;
    return false;
}

// The standard library's types as their users write them: std::string, std::vector<int>,
// std::map<std::string, int>, without inline namespaces, allocators, comparators and traits.
std::string simplify(std::string const &name) {
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        if (name[i] != '<') {
            out += name[i++];
            continue;
        }
        // The argument list at i, split at its top-level commas.
        std::vector<std::string> args;
        std::string current;
        int depth = 0;
        std::size_t j = i + 1;
        for (; j < name.size(); ++j) {
            char const c = name[j];
            if (c == '<' || c == '(' || c == '[')
                ++depth;
            else if ((c == '>' || c == ')' || c == ']') && depth > 0)
                --depth;
            else if (c == '>')
                break;
            if (c == ',' && depth == 0) {
                args.push_back(simplify(current));
                current.clear();
                if (j + 1 < name.size() && name[j + 1] == ' ')
                    ++j;
                continue;
            }
            current += c;
        }
        while (!current.empty() && current.back() == ' ')
            current.pop_back();
        args.push_back(simplify(current));
        bool const standard = out.rfind("std::") != std::string::npos;
        while (standard && args.size() > 1 && is_default_argument(args.back()))
            args.pop_back();
        out += '<';
        for (std::size_t k = 0; k < args.size(); ++k)
            out += (k ? ", " : "") + args[k];
        out += '>';
        i = j + 1;
    }
    // The text types by their usual names.
    struct alias {
        char const *from, *to;
    };
    for (alias a : {alias{"std::basic_string<char>", "std::string"},
                    alias{"std::basic_string<wchar_t>", "std::wstring"},
                    alias{"std::basic_string_view<char>", "std::string_view"},
                    alias{"std::basic_string<char16_t>", "std::u16string"},
                    alias{"std::basic_string<char32_t>", "std::u32string"},
                    alias{"std::basic_string_view<wchar_t>", "std::wstring_view"},
                    alias{"std::basic_string_view<char16_t>", "std::u16string_view"},
                    alias{"std::basic_string_view<char32_t>", "std::u32string_view"},
                    alias{"std::basic_string<char, std::char_traits<char> >", "std::string"}}) {
        for (std::size_t at; (at = out.find(a.from)) != std::string::npos;)
            out.replace(at, std::char_traits<char>::length(a.from), a.to);
    }
    return out;
}

std::string demangle(char const *mangled) {
    int status = 0;
    char *text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !text)
        return mangled;
    std::string result(text);
    std::free(text);
    for (std::size_t at; (at = result.find("std::__cxx11::")) != std::string::npos;)
        result.erase(at + 5, 9);
    return result.find("std::") == std::string::npos ? result : simplify(result);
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
