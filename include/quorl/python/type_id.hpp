// C++ type identity: the registry key, and its printable, qualified form for signatures.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <iosfwd>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace quorl::python {

// The identity of a C++ type without qualifiers; one pointer wide, passed by value.
class type_info {
public:
    type_info(std::type_info const &id = typeid(void)) noexcept : m_identity(&id) {}

    // The registry's key order and equality: the platform's, which treats the records that
    // different modules carry for one type as equal.
    bool operator<(type_info const &other) const noexcept {
        return m_identity->before(*other.m_identity);
    }
    bool operator==(type_info const &other) const noexcept {
        return *m_identity == *other.m_identity;
    }
    bool operator!=(type_info const &other) const noexcept { return !(*this == other); }

    // The readable (demangled) name. Computed once per type and kept for the life of the process:
    // the same type always yields the same pointer, from whichever module it is asked.
    QUORL_PYTHON_DECL char const *name() const;

private:
    std::type_info const *m_identity;
};

static_assert(sizeof(type_info) == sizeof(void *), "type_info is one pointer wide");

// Writes name() to the stream.
QUORL_PYTHON_DECL std::ostream &operator<<(std::ostream &os, type_info const &t);

// The identity of T with references and const/volatile removed.
template <class T> inline type_info type_id() noexcept {
    return type_info(typeid(std::remove_cv_t<std::remove_reference_t<T>>));
}

namespace detail {

// A type identity with its qualifiers, used only for printing signatures.
struct decorated_type_info {
    static constexpr unsigned qualifier_const = 1;
    static constexpr unsigned qualifier_volatile = 2;
    static constexpr unsigned qualifier_reference = 4;

    decorated_type_info(type_info t, unsigned qualifiers = 0) noexcept
        : m_qualifiers(qualifiers), m_type(t) {}

    unsigned m_qualifiers;
    type_info m_type;
};

// Writes the name, then " const", " volatile" and "&" as the qualifiers say, in that order.
QUORL_PYTHON_DECL std::ostream &operator<<(std::ostream &os, decorated_type_info const &t);

// Gives `type` the printable name `text` (signatures, error messages) unless it has one already:
// for types whose C++ spelling does not say what they take. Call before the name is first used
// (from static initialisation); needs no Python.
QUORL_PYTHON_DECL void name_type(std::type_info const &type, std::string const &text);

template <class T> inline decorated_type_info decorated_type_id() noexcept {
    using bare = std::remove_reference_t<T>;
    unsigned q = (std::is_const_v<bare> ? decorated_type_info::qualifier_const : 0u) |
                 (std::is_volatile_v<bare> ? decorated_type_info::qualifier_volatile : 0u) |
                 (std::is_reference_v<T> ? decorated_type_info::qualifier_reference : 0u);
    return decorated_type_info(type_id<T>(), q);
}

} // namespace detail

} // namespace quorl::python
