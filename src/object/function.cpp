// The function object: its Python type, overload dispatch and the argument error.
#include "python_compat.hpp"

#include "capi.hpp"
#include "exception_chain.hpp"
#include <quorl/python/buffer.hpp>

#include "buffer_internal.hpp"
#include "converter/builtin_values.hpp"
#include "converter/registry_internal.hpp"
#include "live_objects.hpp"
#include "object/function_internal.hpp"
#include <quorl/python/converter/builtin_arguments.hpp>
#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/registration.hpp>
#include <quorl/python/detail/stl_support.hpp>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace quorl::python::objects {

// ---------------------------------------------------------------------------------------------
// Text helpers.

api::object text(char const *s) {
    return detail::take(compat::text_from_string(s));
}
api::object text(char const *s, Py_ssize_t n) {
    return detail::take(compat::text_from_size(s, n));
}
// The right-hand side of Python's % operator: `values` is a tuple with one item per conversion in
// `fmt`. Callers wrap even a single value in a tuple of one, since a bare tuple would be spread
// over the conversions.
api::object format(char const *fmt, api::object const &values) {
    return detail::take(compat::text_percent(text(fmt).ptr(), values.ptr()));
}
api::object join(char const *separator, api::object const &sequence) {
    return detail::take(compat::text_join(text(separator).ptr(), sequence.ptr()));
}

// ---------------------------------------------------------------------------------------------
// Caller interface.

py_function_impl_base::~py_function_impl_base() = default;

// A caller has a fixed arity unless it overrides this, as full_py_function_impl and kinds_caller
// do.
unsigned py_function_impl_base::max_arity() const {
    return min_arity();
}

// Fills in the type names on first use and hands out the same array from then on. `types` runs
// parallel to `elements`, and n counts entry 0, the return type, so a function of two parameters
// passes 3 and the loop visits 2, 1, 0. A set name in entry 0 is the mark that the array is
// complete.
signature_info named_signature(signature_entry *elements, std::type_info const *const *types,
                               std::size_t n) {
    // Entry 0 last: a name that failed to build leaves the array to be filled again.
    if (!elements[0].type_name)
        for (std::size_t i = n; i-- > 0;)
            elements[i].type_name = python::type_info(*types[i]).name();
    return {elements, elements};
}

// The fallback for callers that want a tuple: it packs the array and goes through operator().
// positional_caller does the reverse, its operator() calling call_vector, so a class derived from
// it must override one of the two or they would call each other without end.
PyObject *py_function_impl_base::call_vector(PyObject *const *argv, std::size_t nargs) {
    handle<> args(PyTuple_New(static_cast<Py_ssize_t>(nargs)));
    // PyTuple_SET_ITEM steals a reference while argv holds borrowed ones, hence the new reference
    // for each item.
    for (std::size_t i = 0; i < nargs; ++i)
        PyTuple_SET_ITEM(args.get(), static_cast<Py_ssize_t>(i), Py_NewRef(argv[i]));
    return (*this)(args.get(), nullptr);
}

// False makes dispatch hand over a tuple and a keyword dictionary; true lets it pass a bare
// argument array to call_vector.
bool py_function_impl_base::positional_only() const noexcept {
    return false;
}

// Used to word the argument error. An index names the first argument that does not convert, -1
// means that all of them convert, and -2, the answer here, means that the caller cannot tell.
int py_function_impl_base::rejected_argument(PyObject *const *, std::size_t) {
    return -2;
}

// Null without a Python error set means "this overload does not match" throughout dispatch, and
// the next overload is tried. Null with an error set ends the search. A wrong count is the first
// case, so no error may be raised here.
PyObject *positional_caller::operator()(PyObject *args, PyObject *) {
    if (PyTuple_GET_SIZE(args) != static_cast<Py_ssize_t>(m_arity))
        return nullptr;
    return call_vector(&PyTuple_GET_ITEM(args, 0), m_arity);
}

unsigned positional_caller::min_arity() const {
    return m_arity;
}

bool positional_caller::positional_only() const noexcept {
    return true;
}

// ---------------------------------------------------------------------------------------------
// The table caller: conversions walked by the runtime, one entry per parameter.

namespace {

using converter::builtin_argument;
using converter::registration;
using converter::rvalue_from_python_stage1_data;

// Stage 1's result for an object the direct path of a built-in type takes.
char direct_value;

// One by-value conversion in the call's storage: the stage-1 record, then the value. Build steps
// registered for a type construct it right after the record (storage_of), which is offset 16 for
// every alignment up to 16.
struct alignas(16) value_block {
    // `result` is null for a refusal, the address of `direct_value` when build_builtin still has
    // to read the object, the address of storage() when the value is complete, or an address
    // supplied by a registered converter. finish() and the cleanup in finish_destroying() tell the
    // states apart by comparing these addresses.
    rvalue_from_python_stage1_data stage1;
    void *storage() noexcept { return reinterpret_cast<unsigned char *>(this) + 16; }
};
static_assert(sizeof(rvalue_from_python_stage1_data) <= 16, "the value follows the record");

// Sixteen bytes for the record plus the value rounded up to a multiple of 16, so that the next
// block stays aligned. A 4-byte int needs 16 + 16 = 32 bytes, a 16-byte value also 32, and a
// 17-byte value 16 + 32 = 48.
constexpr std::size_t block_size(std::size_t size) noexcept {
    return 16 + (size + 15) / 16 * 16;
}

// How the runtime treats a parameter: the kind, with by-value built-in types grouped by their
// rule (the first codes are the rules themselves).
enum parameter_code : unsigned char {
    code_integer = static_cast<unsigned char>(converter::builtin_rule::integer),
    code_floating = static_cast<unsigned char>(converter::builtin_rule::floating),
    code_string = static_cast<unsigned char>(converter::builtin_rule::string),
    code_wstring = static_cast<unsigned char>(converter::builtin_rule::wstring),
    code_value, // the registry's by-value conversion
    code_reference,
    code_pointer,
    code_raw,
    code_typed, // its own converter's stage 1 (the entry's accepts); the value is the argument
};
static_assert(code_integer == 0 && code_floating == 1 && code_string == 2 && code_wstring == 3,
              "the built-in codes are the rules");

parameter_code code_of(parameter_entry const &e) noexcept {
    switch (e.kind) {
    case parameter_kind::value: {
        auto const rule = converter::rule_of(static_cast<builtin_argument>(e.builtin));
        return rule == converter::builtin_rule::none ? code_value
                                                     : static_cast<parameter_code>(rule);
    }
    case parameter_kind::reference:
        return code_reference;
    case parameter_kind::pointer:
        return code_pointer;
    case parameter_kind::typed:
        return code_typed;
    case parameter_kind::raw:
        break;
    }
    return code_raw;
}

template <class T> inline void build(PyObject *source, void *storage) {
    new (storage) T(converter::detail::builtin_value_of<T>(source));
}

// The value of an object the direct path accepted, built in `storage`.
void build_builtin(builtin_argument kind, PyObject *source, void *storage) {
    // Called from finish() for blocks marked with `direct_value`, that is, after each argument has
    // passed stage 1 and the precall has agreed. The work that was put off because it can fail,
    // such as reading an integer out of range, happens here, when the overload has already been
    // chosen.
    switch (kind) {
    case builtin_argument::signed_char:
        return build<signed char>(source, storage);
    case builtin_argument::unsigned_char:
        return build<unsigned char>(source, storage);
    case builtin_argument::short_:
        return build<short>(source, storage);
    case builtin_argument::unsigned_short:
        return build<unsigned short>(source, storage);
    case builtin_argument::int_:
        return build<int>(source, storage);
    case builtin_argument::unsigned_int:
        return build<unsigned int>(source, storage);
    case builtin_argument::long_:
        return build<long>(source, storage);
    case builtin_argument::unsigned_long:
        return build<unsigned long>(source, storage);
    case builtin_argument::long_long:
        return build<long long>(source, storage);
    case builtin_argument::unsigned_long_long:
        return build<unsigned long long>(source, storage);
    case builtin_argument::floating:
        return build<float>(source, storage);
    case builtin_argument::double_:
        return build<double>(source, storage);
    case builtin_argument::long_double:
        return build<long double>(source, storage);
    case builtin_argument::string:
        return build<std::string>(source, storage);
    case builtin_argument::wstring:
        return build<std::wstring>(source, storage);
    // A type without a built-in kind gets code_value and goes through the registry, so its block
    // is not marked with `direct_value` and does not arrive here.
    case builtin_argument::none:
        break;
    }
}

} // namespace

struct table_caller::parameter {
    registration const *converters;
    bool (*accepts)(PyObject *); // of a typed parameter
    void (*destroy)(void *);     // of a value built in the storage; null when trivial
    long low, high;              // the range of a built-in integer type, within long's
    unsigned offset;             // of the value block in the call's storage (by-value codes)
    unsigned char code;          // parameter_code
    builtin_argument builtin;
    unsigned char size; // of the value type
};

namespace {

template <class T> std::pair<long, long> range_in_long() noexcept {
    using limits = std::numeric_limits<T>;
    // Types at least as wide as long are cut to long's own range, because the quick path reads the
    // number into a long. unsigned char gives 0 to 255. An 8-byte unsigned long gives 0 to
    // LONG_MAX, so 2**63 is outside the range here and is left to stage 2 instead of being
    // refused.
    long const low =
        limits::is_signed && sizeof(T) >= sizeof(long) ? LONG_MIN : long(limits::min());
    long const high = sizeof(T) >= sizeof(long) ? LONG_MAX : long(limits::max());
    return {low, high};
}

std::pair<long, long> integer_range(builtin_argument kind) noexcept {
    switch (kind) {
    case builtin_argument::signed_char:
        return range_in_long<signed char>();
    case builtin_argument::unsigned_char:
        return range_in_long<unsigned char>();
    case builtin_argument::short_:
        return range_in_long<short>();
    case builtin_argument::unsigned_short:
        return range_in_long<unsigned short>();
    case builtin_argument::int_:
        return range_in_long<int>();
    case builtin_argument::unsigned_int:
        return range_in_long<unsigned int>();
    case builtin_argument::long_:
        return range_in_long<long>();
    case builtin_argument::unsigned_long:
        return range_in_long<unsigned long>();
    case builtin_argument::long_long:
        return range_in_long<long long>();
    case builtin_argument::unsigned_long_long:
        return range_in_long<unsigned long long>();
    default:
        return {0, -1}; // no value is in range: the direct path's stage 2 reads it
    }
}

} // namespace

table_caller::table_caller(description const &d, void const *callable, std::size_t size)
    : positional_caller(d.arity), m_invoke(d.invoke), m_precall(d.precall), m_release(d.release),
      m_elements(d.elements), m_types(d.types), m_parameters(nullptr), m_storage(0),
      m_destroy(false), m_fast(d.fast), m_star(d.star) {
    QUORL_PYTHON_ASSERT(size <= capacity && d.arity <= max_arity, "a table caller's limits");
    std::memcpy(m_callable, callable, size);
    std::unique_ptr<parameter[]> parameters(new parameter[d.arity > 0 ? d.arity : 1]);
    for (unsigned i = 0; i < d.arity; ++i) {
        parameter_entry const &e = *d.parameters[i];
        parameter_code const code = code_of(e);
        auto const kind = static_cast<builtin_argument>(e.builtin);
        std::pair<long, long> const range = integer_range(kind);
        parameters[i] = {&e.converters(),
                         e.accepts,
                         e.destroy,
                         range.first,
                         range.second,
                         static_cast<unsigned>(m_storage),
                         static_cast<unsigned char>(code),
                         kind,
                         static_cast<unsigned char>(e.size)};
        if (code <= code_value)
            m_storage += block_size(e.size);
        m_destroy = m_destroy || e.destroy;
    }
    QUORL_PYTHON_ASSERT(m_storage <= max_storage, "m_storage <= max_storage");
    m_parameters = parameters.release();
}

table_caller::~table_caller() {
    delete[] m_parameters;
    if (m_release) {
        void *block;
        std::memcpy(&block, m_callable, sizeof block);
        m_release(block);
    }
}

signature_info table_caller::signature() const {
    signature_info info = named_signature(m_elements, m_types, 1 + arity());
    info.star = m_star;
    return info;
}

PyObject *table_caller::call_vector(PyObject *const *argv, std::size_t nargs) {
    return call(argv, nargs);
}

namespace {

using converter::builtin_only;

// An integer known to lie in the range of the parameter's type, stored as that type (every
// built-in integer type of a size has the same representation for the values both can hold).
inline void store_integer(void *storage, long v, unsigned char size) noexcept {
    if (size == 4) {
        // Conversion to an unsigned type keeps the low bits, also for negative numbers: -1 becomes
        // 0xFFFFFFFF here, the same four bytes as an int holding -1. The caller has already
        // checked the range, so no significant bits are lost.
        auto const u = static_cast<std::uint32_t>(v);
        std::memcpy(storage, &u, 4);
    } else if (size == 8) {
        std::memcpy(storage, &v, 8);
    } else if (size == 2) {
        auto const u = static_cast<std::uint16_t>(v);
        std::memcpy(storage, &u, 2);
    } else {
        auto const u = static_cast<std::uint8_t>(v);
        std::memcpy(storage, &u, 1);
    }
}

inline void store_floating(void *storage, double v, builtin_argument kind) noexcept {
    // Callers pass parameters with code_floating only, and code_of gives that code to float,
    // double and long double, so the last branch is long double.
    if (kind == builtin_argument::double_)
        new (storage) double(v);
    else if (kind == builtin_argument::floating)
        new (storage) float(static_cast<float>(v));
    else
        new (storage) long double(v);
}

} // namespace

// Stage 1 of one parameter: the value's address, or null when the argument does not convert.
// By value, `block` keeps the stage-1 record; values the rule accepts and that read without a
// possible error (an int in range, an exact float) are built at once, and `pending` is set when
// stage 2 has work left. No side effects beyond the call's own storage.
inline void *table_caller::stage1(parameter const &p, PyObject *source, void *block_address,
                                  bool &pending) {
    auto *block = static_cast<value_block *>(block_address);
    unsigned char const code = p.code;
    if (code < code_value) {
        if (builtin_only(*p.converters)) {
            switch (
                converter::decide_by_rule(static_cast<converter::builtin_rule>(code), source)) {
            case converter::builtin_decision::refuse:
                return nullptr;
            case converter::builtin_decision::accept: {
                long v;
                if (code == code_integer && compat::read_long_if_fits(source, &v) && v >= p.low &&
                    v <= p.high) {
                    store_integer(block->storage(), v, p.size);
                    block->stage1 = {block->storage(), nullptr};
                } else if (code == code_floating && Py_IS_TYPE(source, &PyFloat_Type)) {
                    store_floating(block->storage(), PyFloat_AS_DOUBLE(source), p.builtin);
                    block->stage1 = {block->storage(), nullptr};
                } else {
                    block->stage1 = {&direct_value, nullptr};
                    pending = true;
                }
                return block->stage1.result;
            }
            case converter::builtin_decision::undecided:
                break;
            }
        }
        block->stage1 = converter::rvalue_from_python_stage1(source, *p.converters);
        pending = true;
        return block->stage1.result;
    }
    if (code == code_value) {
        block->stage1 = converter::rvalue_from_python_stage1(source, *p.converters);
        pending = pending || block->stage1.build;
        return block->stage1.result;
    }
    if (code == code_reference)
        return converter::get_lvalue_from_python(source, *p.converters);
    if (code == code_pointer)
        return source == Py_None ? source
                                 : converter::get_lvalue_from_python(source, *p.converters);
    if (code == code_typed)
        return p.accepts(source) ? source : nullptr;
    return source;
}

// attempt() keeps "did not match" apart from "null, perhaps with an error" by returning refused(),
// which spares its callers a look at the error indicator. Callers behind the general interface do
// not know that marker, so it becomes a plain null here.
PyObject *table_caller::call(PyObject *const *argv, std::size_t nargs) const {
    PyObject *result = attempt(argv, nargs);
    return result == refused() ? nullptr : result;
}

PyObject *table_caller::attempt(PyObject *const *argv, std::size_t nargs) const {
    return nargs == arity() ? attempt_exact(argv) : refused();
}

PyObject *table_caller::attempt_exact(PyObject *const *argv) const {
    // With a null values array, m_invoke is asked to read the arguments itself. Only undecided()
    // sends the call on to the table; any other answer stands, a refusal or a null included.
    if (m_fast) {
        PyObject *result = m_invoke(m_callable, argv, nullptr);
        if (result != undecided())
            return result;
    }
    return call_by_table(argv);
}

PyObject *table_caller::call_by_table(PyObject *const *argv) const {
    unsigned const n = arity();
    alignas(16) unsigned char storage[max_storage];
    void *values[max_arity];
    parameter const *const p = m_parameters;
    bool pending = false;
    for (unsigned i = 0; i < n; ++i) {
        parameter const &q = p[i];
        PyObject *const source = argv[i];
        auto *const block = reinterpret_cast<value_block *>(storage + q.offset);
        void *v = stage1(q, source, block, pending);
        if (!v)
            return refused();
        values[i] = q.code == code_pointer && source == Py_None ? nullptr : v;
    }
    if (m_precall && !m_precall(m_callable, argv, n))
        return nullptr;
    if (m_destroy)
        return finish_destroying(argv, storage, values);
    if (pending)
        finish(argv, storage, values);
    return m_invoke(m_callable, argv, values);
}

// Stage 2 of the by-value parameters: values[i] becomes the address of the value.
void table_caller::finish(PyObject *const *argv, unsigned char *storage, void **values) const {
    unsigned const n = arity();
    parameter const *const p = m_parameters;
    bool ran_builds = false; // a registered build step may run Python code
    for (unsigned i = 0; i < n; ++i) {
        if (p[i].code > code_value)
            continue;
        auto *block = reinterpret_cast<value_block *>(storage + p[i].offset);
        if (block->stage1.result == &direct_value) {
            build_builtin(p[i].builtin, argv[i], block->storage());
            block->stage1.result = block->storage();
        } else if (block->stage1.result != block->storage()) {
            ran_builds = ran_builds || block->stage1.build;
            converter::rvalue_from_python_stage2(argv[i], block->stage1, *p[i].converters);
        }
        values[i] = block->stage1.result;
    }
    if (!ran_builds || n < 2)
        return;
    // Python code that ran while building (an item's __index__) may have taken over or
    // destroyed the C++ object an argument found in stage 1: each is looked up again.
    for (unsigned i = 0; i < n; ++i) {
        void *now = values[i];
        if (p[i].code == code_reference || (p[i].code == code_pointer && argv[i] != Py_None)) {
            now = converter::get_lvalue_from_python(argv[i], *p[i].converters);
        } else if (p[i].code <= code_value) {
            auto *block = reinterpret_cast<value_block *>(storage + p[i].offset);
            if (block->stage1.result != block->storage()) // an existing object
                now = converter::rvalue_from_python_stage1(argv[i], *p[i].converters).result;
        }
        if (now != values[i])
            converter::throw_lost_object(i + 1);
    }
}

// finish() and the call for parameters whose values need destroying: on every exit, a value
// built in the storage is destroyed.
QUORL_PYTHON_NOINLINE PyObject *table_caller::finish_destroying(PyObject *const *argv,
                                                                unsigned char *storage,
                                                                void **values) const {
    struct built_values {
        parameter const *p;
        unsigned char *storage;
        unsigned n;
        // Runs on a normal return and when finish() or the function throws. A block counts as
        // built only if its result is its own storage address. If stage 2 throws at the third
        // parameter, the first two are destroyed and the third and later ones, not constructed
        // yet, are left alone.
        ~built_values() {
            for (unsigned i = 0; i < n; ++i)
                if (void (*destroy)(void *) = p[i].destroy) {
                    auto *block = reinterpret_cast<value_block *>(storage + p[i].offset);
                    if (block->stage1.result == block->storage())
                        destroy(block->storage());
                }
        }
    } guard{m_parameters, storage, arity()};
    finish(argv, storage, values);
    return m_invoke(m_callable, argv, values);
}

// Finds out why a call was refused by repeating stage 1, without stage 2, the precall or the
// function. Reusing one scratch block for each parameter is fine because nobody reads the values.
int table_caller::rejected_argument(PyObject *const *argv, std::size_t nargs) {
    if (nargs != arity())
        return -2;
    // Stage 1 alone: the values it builds are trivial and fit two blocks, dropped at once.
    value_block block[2];
    bool pending = false;
    for (unsigned i = 0; i < arity(); ++i)
        if (!stage1(m_parameters[i], argv[i], block, pending))
            return static_cast<int>(i);
    return -1;
}

void report_argument_no_longer_converts(PyObject *argument) {
    PyErr_Format(PyExc_TypeError,
                 "Quorl.Python - an argument of type %s no longer converts to its parameter",
                 Py_TYPE(argument)->tp_name);
    throw_error_already_set();
}

py_function_impl_base *new_table_caller(table_caller::description const &d, void const *callable,
                                        std::size_t size) {
    return new table_caller(d, callable, size);
}

PyObject *full_py_function_impl::operator()(PyObject *args, PyObject *keywords) {
    return m_function(args, keywords);
}
unsigned full_py_function_impl::min_arity() const {
    return m_min_arity;
}
unsigned full_py_function_impl::max_arity() const {
    return m_max_arity;
}
signature_info full_py_function_impl::signature() const {
    return {m_signature, m_signature};
}

PyObject *signature_py_function_impl::operator()(PyObject *args, PyObject *keywords) {
    return m_function(args, keywords);
}
unsigned signature_py_function_impl::min_arity() const {
    // Counts the entries up to the terminating null name and takes off the return type: {void,
    // int, str, null} counts 3 and gives arity 2. The array must hold at least the return type, or
    // the subtraction would wrap around.
    unsigned n = 0;
    while (m_signature[n].type_name)
        ++n;
    return n - 1;
}
signature_info signature_py_function_impl::signature() const {
    return {m_signature, m_signature};
}

// ---------------------------------------------------------------------------------------------
// The arguments of one call as dispatch sees them: either a tuple and a dictionary (the call
// slot) or an argument array with a tuple of keyword names (the vectorcall entry).

class call_arguments {
public:
    // Points straight into the tuple, so the caller has to keep `args` alive for as long as this
    // object is used. `keywords` may be null, which counts as no keywords.
    call_arguments(PyObject *args, PyObject *keywords)
        : m_positional(&PyTuple_GET_ITEM(args, 0)),
          m_n_positional(static_cast<std::size_t>(PyTuple_GET_SIZE(args))),
          m_n_keywords(keywords ? static_cast<std::size_t>(PyDict_Size(keywords)) : 0),
          m_args(args), m_keywords(keywords) {}

    // In this form the keyword values follow the positional ones in argv: the value of the name at
    // index i of kwnames is argv[nargs + i]. All pointers are borrowed from the caller.
    call_arguments(PyObject *const *argv, std::size_t nargs, PyObject *kwnames)
        : m_positional(argv), m_n_positional(nargs),
          m_n_keywords(kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0),
          m_kwnames(kwnames) {}

    PyObject *const *positional() const noexcept { return m_positional; }
    std::size_t n_positional() const noexcept { return m_n_positional; }
    std::size_t n_keywords() const noexcept { return m_n_keywords; }

    // The keyword argument called `name` (borrowed, an interned str), or null; `hint` is where
    // the caller expects it among the keywords (names passed in parameter order are found at
    // once). Lookup errors count as not found.
    PyObject *lookup(PyObject *name, std::size_t hint) const {
        if (m_keywords) {
            PyObject *value = PyDict_GetItemWithError(m_keywords, name);
            if (!value && PyErr_Occurred())
                PyErr_Clear();
            return value;
        }
        PyObject *const *values = m_positional + m_n_positional;
        std::size_t const n = m_n_keywords;
        // Starts at the hint and goes round once: with hint 1 and three keywords it visits 1, 2,
        // 0. A hint beyond the end starts at 0.
        for (std::size_t k = 0, i = hint < n ? hint : 0; k < n; ++k, i = i + 1 < n ? i + 1 : 0)
            if (PyTuple_GET_ITEM(m_kwnames, i) == name)
                return values[i];
        // Two interned strings are equal only when they are the same object: only names that are
        // not interned exact strings need comparing.
        for (std::size_t i = 0; i < m_n_keywords; ++i) {
            PyObject *given = PyTuple_GET_ITEM(m_kwnames, i);
            if (compat::is_interned_text(given))
                continue;
            int equal = PyObject_RichCompareBool(given, name, Py_EQ);
            if (equal > 0)
                return values[i];
            // A comparison that raises counts as "not equal". The error has to be cleared, or
            // dispatch would take it for the result of the call.
            if (equal < 0)
                PyErr_Clear();
        }
        return nullptr;
    }

    // Calls fn(name, value) for every keyword argument, in order, while it returns true; false
    // when fn stopped the walk.
    template <class Fn> bool each_keyword(Fn fn) const {
        if (m_keywords) {
            Py_ssize_t pos = 0;
            PyObject *name, *value;
            // PyDict_Next does not allow the dictionary to change size during the walk, so `fn`
            // must not add keywords to it or remove any.
            while (PyDict_Next(m_keywords, &pos, &name, &value))
                if (!fn(name, value))
                    return false;
            return true;
        }
        PyObject *const *values = m_positional + m_n_positional;
        for (std::size_t i = 0; i < m_n_keywords; ++i)
            if (!fn(PyTuple_GET_ITEM(m_kwnames, i), values[i]))
                return false;
        return true;
    }

    // The positional arguments as a tuple and the keywords as a dictionary (null when there are
    // none), built once when a vector call reaches a caller that needs them.
    PyObject *args_tuple() {
        // The tuple is kept, so several overloads tried for the same call share it. The result is
        // borrowed from this object.
        if (!m_args) {
            m_owned_args = handle<>(PyTuple_New(static_cast<Py_ssize_t>(m_n_positional)));
            for (std::size_t i = 0; i < m_n_positional; ++i)
                PyTuple_SET_ITEM(m_owned_args.get(), static_cast<Py_ssize_t>(i),
                                 Py_NewRef(m_positional[i]));
            m_args = m_owned_args.get();
        }
        return m_args;
    }
    PyObject *keywords_dict() {
        if (!m_keywords && m_n_keywords > 0) {
            m_owned_keywords = handle<>(PyDict_New());
            PyObject *const *values = m_positional + m_n_positional;
            for (std::size_t i = 0; i < m_n_keywords; ++i)
                if (PyDict_SetItem(m_owned_keywords.get(), PyTuple_GET_ITEM(m_kwnames, i),
                                   values[i]) < 0)
                    throw_error_already_set();
            // From now on lookup() and each_keyword() use the dictionary instead of the name
            // tuple. Both hold the same pairs, so overloads tried later see no difference.
            m_keywords = m_owned_keywords.get();
        }
        return m_keywords;
    }

private:
    PyObject *const *m_positional;
    std::size_t m_n_positional;
    std::size_t m_n_keywords;
    PyObject *m_args = nullptr;
    PyObject *m_keywords = nullptr;
    PyObject *m_kwnames = nullptr;
    handle<> m_owned_args;
    handle<> m_owned_keywords;
};

namespace {

// Storage for arguments laid out by name: borrowed pointers kept alive for the attempt.
class laid_out_arguments {
public:
    explicit laid_out_arguments(unsigned n) : m_n(n) {
        // Up to 12 arguments live inside the object; a longer list gets an array on the heap.
        // m_items points at whichever is in use.
        if (n > sizeof(m_local) / sizeof(m_local[0])) {
            m_heap.reset(new PyObject *[n]);
            m_items = m_heap.get();
        }
    }
    // Releases as many references as were pushed, not m_n, because a layout may be given up
    // halfway with the rest of the array still unset.
    ~laid_out_arguments() {
        for (unsigned i = 0; i < m_filled; ++i)
            Py_DECREF(m_items[i]);
    }
    // Not copyable: m_items may point into the object itself, and a copy would release the same
    // references again.
    laid_out_arguments(laid_out_arguments const &) = delete;
    laid_out_arguments &operator=(laid_out_arguments const &) = delete;

    // There is no bounds check; callers push at most the n given to the constructor.
    void push(PyObject *value) noexcept { m_items[m_filled++] = Py_NewRef(value); }
    PyObject *const *items() const noexcept { return m_items; }
    unsigned size() const noexcept { return m_n; }
    // Reads all m_n items, so it may be called only after each of them has been pushed.
    handle<> as_tuple() const {
        handle<> t(PyTuple_New(static_cast<Py_ssize_t>(m_n)));
        for (unsigned i = 0; i < m_n; ++i)
            PyTuple_SET_ITEM(t.get(), i, Py_NewRef(m_items[i]));
        return t;
    }

private:
    PyObject *m_local[12];
    PyObject **m_items = m_local;
    std::unique_ptr<PyObject *[]> m_heap;
    unsigned m_n;
    unsigned m_filled = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The caller of a function with parameter kinds or star parameters: dispatch hands it the
// arguments as received, and it lays them out by the function's rules for the typed caller it
// owns.

class kinds_caller final : public py_function_impl_base {
public:
    kinds_caller(function const *owner, py_function_impl_base *inner) noexcept
        : m_owner(owner), m_inner(inner) {}

    // The path of such a call: function::dispatch passes the arguments as received to this caller,
    // which returns to its function for call_with_kinds(), and that calls `m_inner` with one value
    // per C++ parameter. A null without an error goes back the same way and means "try the next
    // overload".
    PyObject *operator()(PyObject *args, PyObject *keywords) override {
        call_arguments a(args, keywords);
        return m_owner->call_with_kinds(a, *m_inner);
    }
    unsigned min_arity() const override { return m_inner->min_arity(); }
    unsigned max_arity() const override { return m_inner->max_arity(); }
    signature_info signature() const override { return m_inner->signature(); }
    // Expects arguments that are already laid out, one for each parameter, star parameters
    // included; rejection() does that first.
    int rejected_argument(PyObject *const *argv, std::size_t nargs) override {
        return m_inner->rejected_argument(argv, nargs);
    }

private:
    // A plain pointer, since an owning one would form a cycle. The caller lives inside the
    // function it points to, so the pointer is valid whenever it is used.
    function const *m_owner; // owns this caller
    std::unique_ptr<py_function_impl_base> m_inner;
};

// ---------------------------------------------------------------------------------------------
// The Python type.

struct function_type_slots {
    static void dealloc(PyObject *self) {
        // Taken from the collector first, so that no collection started by the destructor visits
        // an object that is half gone.
        PyObject_GC_UnTrack(self);
        delete function::from_object(self);
    }

    static int traverse(PyObject *self, visitproc visit, void *arg) {
        function *f = function::from_object(self);
        Py_VISIT(f->m_next_overload.get());
        Py_VISIT(f->m_name.ptr());
        Py_VISIT(f->m_namespace.ptr());
        Py_VISIT(f->m_doc.ptr());
        Py_VISIT(f->m_keyword_table.ptr());
        // For functions without parameter kinds this is the same tuple as m_keyword_table. Each
        // member holds its own reference, and the collector's count comes out right only if each
        // reference is visited.
        Py_VISIT(f->m_names.ptr());
        return 0;
    }

    // Breaks cycles through the object's references. A cleared function still dispatches safely:
    // without a keyword table it accepts positional calls only.
    static int clear(PyObject *self) {
        function *f = function::from_object(self);
        f->m_next_overload.reset();
        f->m_keyword_table = api::object();
        f->m_names = api::object();
        f->m_doc = api::object();
        f->m_namespace = api::object();
        f->m_name = api::object();
        return 0;
    }

    // The call runs directly inside a try block (free when nothing is thrown); whatever escapes is
    // rethrown inside handle_exception_impl, so the handler chain translates it exactly as if the
    // whole call had run there.
    static PyObject *translate_current_exception() noexcept {
        // Must be called from within a catch block, where there is a current exception to capture.
        std::exception_ptr escaped = std::current_exception();
        auto rethrow = [&] { std::rethrow_exception(escaped); };
        handle_exception(rethrow);
        return nullptr;
    }

    // A Python error needs no translation when no translator could take it: reported at once,
    // it is thrown only the once.
    static PyObject *python_error_at_boundary() noexcept {
        if (!detail::chain_passes_python_errors())
            return translate_current_exception();
        detail::report_python_error();
        return nullptr;
    }

    static PyObject *call(PyObject *self, PyObject *args, PyObject *keywords) {
        try {
            return function::from_object(self)->call(args, keywords);
        } catch (error_already_set const &) {
            return python_error_at_boundary();
        } catch (...) {
            return translate_current_exception();
        }
    }

    static PyObject *vectorcall(PyObject *self, PyObject *const *argv, std::size_t nargsf,
                                PyObject *kwnames) {
        if (compat::check_vector_keywords(kwnames) < 0)
            return nullptr;
        try {
            return function::from_object(self)->call_vector(argv, PyVectorcall_NARGS(nargsf),
                                                            kwnames);
        } catch (error_already_set const &) {
            return python_error_at_boundary();
        } catch (...) {
            return translate_current_exception();
        }
    }

    static PyObject *descr_get(PyObject *self, PyObject *obj, PyObject *type) {
        return compat::bind_function(self, obj, type);
    }

    static PyObject *get_name(PyObject *self, void *) {
        function *f = function::from_object(self);
        if (!f->m_name.is_none())
            return Py_NewRef(f->m_name.ptr());
        static detail::lifetime_name unnamed("<unnamed Quorl.Python function>");
        return Py_XNewRef(unnamed.get());
    }

    // A method's is its class's name, a dot and its own; a module function's is its name.
    static PyObject *get_qualname(PyObject *self, void *) {
        function *f = function::from_object(self);
        PyObject *name = get_name(self, nullptr);
        if (!name || !f->m_method || !compat::text_check(f->m_namespace.ptr()))
            return name;
        PyObject *qualname = compat::text_format("%U.%U", f->m_namespace.ptr(), name);
        Py_DECREF(name);
        return qualname;
    }

    static PyObject *get_module(PyObject *self, void *) {
        function *f = function::from_object(self);
        if (f->m_namespace.is_none()) {
            // Raised as AttributeError so that hasattr() and getattr() with a default treat the
            // module as absent.
            PyErr_SetString(PyExc_AttributeError, "Quorl.Python function __module__ unknown.");
            return nullptr;
        }
        return Py_NewRef(f->m_namespace.ptr());
    }

    // Module functions pass for built-in functions; methods show their own type, a method
    // descriptor to inspect and pydoc (help() lists them as methods).
    static PyObject *get_class(PyObject *self, void *) {
        if (function::from_object(self)->m_method)
            return Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(self)));
        return Py_NewRef(reinterpret_cast<PyObject *>(&PyCFunction_Type));
    }

    static PyObject *get_signature(PyObject *self, void *) {
        // Stays null if the body throws; handle_exception then sets the Python error that a null
        // result requires. The same pattern is used for the other getters that build objects.
        PyObject *result = nullptr;
        auto body = [&] {
            result = Py_NewRef(function::from_object(self)->python_signature().ptr());
        };
        handle_exception(body);
        return result;
    }

    static PyObject *get_signatures(PyObject *self, void *) {
        PyObject *result = nullptr;
        auto body = [&] {
            result = Py_NewRef(function::from_object(self)->python_signatures().ptr());
        };
        handle_exception(body);
        return result;
    }

    static PyObject *get_doc(PyObject *self, void *) {
        PyObject *result = nullptr;
        auto body = [&] {
            result =
                Py_NewRef(doc_signature_builder::function_doc(function::from_object(self)).ptr());
        };
        handle_exception(body);
        return result;
    }

    static int set_doc(PyObject *self, PyObject *value, void *) {
        function *f = function::from_object(self);
        // Python passes null for `del f.__doc__`, which resets the text to None.
        f->m_doc = value ? api::object(borrowed(value)) : api::object();
        return 0;
    }
};

namespace {

PyGetSetDef function_getset[] = {
    {"__name__", &function_type_slots::get_name, nullptr, nullptr, nullptr},
    {"func_name", &function_type_slots::get_name, nullptr, nullptr, nullptr},
    {"__qualname__", &function_type_slots::get_qualname, nullptr, nullptr, nullptr},
    {"__module__", &function_type_slots::get_module, nullptr, nullptr, nullptr},
    {"func_module", &function_type_slots::get_module, nullptr, nullptr, nullptr},
    {"__class__", &function_type_slots::get_class, nullptr, nullptr, nullptr},
    {"__signature__", &function_type_slots::get_signature, nullptr, nullptr, nullptr},
    {"__signatures__", &function_type_slots::get_signatures, nullptr, nullptr, nullptr},
    {"__doc__", &function_type_slots::get_doc, &function_type_slots::set_doc, nullptr, nullptr},
    {"func_doc", &function_type_slots::get_doc, &function_type_slots::set_doc, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject make_function_type() {
    PyTypeObject t = detail::static_type("Quorl.Python.function");
    // The C++ object is itself the Python object, its header among its members, so the basic size
    // is that of the whole class. operator new checks that the two agree.
    t.tp_basicsize = sizeof(function);
    t.tp_itemsize = 0;
    // Tracked by the cycle collector: defaults and docstrings can refer back to the function.
    // Calls without an argument tuple, and method calls without a bound-method object.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC
#if QUORL_PYTHON_FUNCTION_VECTORCALL
                 | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR
#endif
        ;
    t.tp_dealloc = &function_type_slots::dealloc;
    t.tp_traverse = &function_type_slots::traverse;
    t.tp_clear = &function_type_slots::clear;
    t.tp_call = &function_type_slots::call;
    t.tp_descr_get = &function_type_slots::descr_get;
    t.tp_getset = function_getset;
#if QUORL_PYTHON_FUNCTION_VECTORCALL
    t.tp_vectorcall_offset = function::vectorcall_offset();
#endif
    return t;
}

PyTypeObject function_type = make_function_type();

} // namespace

PyObject *function_vectorcall(PyObject *self, PyObject *const *argv, std::size_t nargsf,
                              PyObject *kwnames) {
    return function_type_slots::vectorcall(self, argv, nargsf, kwnames);
}

PyTypeObject &function_type_object() {
    // Gives the type without readying it. Code that is about to create an object has to go through
    // ready_function_type().
    return function_type;
}

PyTypeObject &ready_function_type() {
    // operator new comes through here, so the type is ready before the first function object
    // exists.
    if (!detail::ready_static_type(function_type, &PyType_Type, nullptr))
        throw_error_already_set();
    return function_type;
}

// ---------------------------------------------------------------------------------------------
// Construction.

void *function::operator new(std::size_t size) {
    PyTypeObject &type = ready_function_type();
    QUORL_PYTHON_ASSERT(size == static_cast<std::size_t>(type.tp_basicsize),
                        "size == sizeof(function)");
    (void)size;
    PyObject *p = PyObject_GC_New(PyObject, &type);
    if (!p)
        throw_error_already_set();
    detail::live_objects::created(detail::live_objects::kind::function);
    return p;
}

void function::operator delete(void *p) noexcept {
    PyObject_GC_Del(p);
    detail::live_objects::destroyed(detail::live_objects::kind::function);
}

function::function(py_function const &caller, detail::keyword const *names, unsigned count)
    : m_caller(caller), m_default_count(0), m_min_arity(m_caller.min_arity()),
      m_max_arity(m_caller.max_arity()), m_max_count(m_max_arity),
      m_positional_only(m_caller.positional_only()), m_kinds(false), m_signature_kinds(false),
      m_method(false), m_star(0), m_first_keyword(0), m_first_keyword_only(0),
      m_vectorcall(nullptr) {
    // The header is set here, not only by operator new: the storage is the object's own from
    // the constructor on.
    Py_SET_REFCNT(&m_header, 1);
    Py_SET_TYPE(&m_header, &function_type);
#if QUORL_PYTHON_FUNCTION_VECTORCALL
    m_vectorcall = &function_type_slots::vectorcall;
#endif

    unsigned const max_arity = m_max_arity;
    if (max_arity != raw_arity)
        m_star = static_cast<unsigned char>(m_caller.star());
    unsigned const n_star =
        (m_star & star_positional ? 1u : 0u) + (m_star & star_keywords ? 1u : 0u);
    unsigned const regular = max_arity == raw_arity ? max_arity : max_arity - n_star;
    m_first_keyword = regular;
    m_first_keyword_only = regular;
    if (names) {
        if (count > max_arity) {
            PyErr_Format(PyExc_TypeError,
                         "Quorl.Python - %u keyword names given for a function that takes at most "
                         "%u arguments",
                         count, max_arity);
            throw_error_already_set();
        }
        // Names cover the last parameters; with star parameters, the last named ones when the
        // names do not reach the stars.
        unsigned const named_end = m_star && count <= regular ? regular : max_arity;
        unsigned const first_named = named_end > count ? named_end - count : 0;
        m_first_keyword = first_named;
        m_keyword_table =
            detail::take(PyTuple_New(count > 0 ? static_cast<Py_ssize_t>(max_arity) : 0));
        PyObject *table = m_keyword_table.ptr();
        if (count > 0)
            for (unsigned i = 0; i < max_arity; ++i)
                if (i < first_named || i >= first_named + count)
                    PyTuple_SET_ITEM(table, i, Py_NewRef(Py_None));
        for (unsigned i = 0; i < count; ++i) {
            unsigned const index = first_named + i;
            // Interned: vector calls find the name by identity, dictionaries by the cached hash.
            api::object name = detail::take(compat::text_intern(names[i].name));
            PyObject *entry;
            if (names[i].default_error && m_default_error.is_none()) {
                m_default_error = detail::take(compat::text_format(
                    "the default value of keyword argument '%s' cannot be converted to Python: %S",
                    names[i].name, names[i].default_error.get()));
            }
            if (names[i].default_value && index < regular) {
                entry = PyTuple_Pack(2, name.ptr(), names[i].default_value.get());
                ++m_default_count;
            } else {
                entry = PyTuple_Pack(1, name.ptr());
            }
            if (!entry)
                throw_error_already_set();
            PyTuple_SET_ITEM(table, index, entry);
            unsigned char const options =
                names[i].flags & (python::detail::converts_exactly | python::detail::refuses_none);
            if (options) {
                if (m_argument_options.is_none()) {
                    m_argument_options = detail::take(
                        PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(max_arity)));
                    std::memset(PyBytes_AS_STRING(m_argument_options.ptr()), 0, max_arity);
                }
                PyBytes_AS_STRING(m_argument_options.ptr())[index] = static_cast<char>(options);
            }
            if (names[i].flags & python::detail::ends_positional_only) {
                m_first_keyword = index + 1;
                m_kinds = true;
            }
            if ((names[i].flags & python::detail::starts_keyword_only) &&
                m_first_keyword_only == regular) {
                m_first_keyword_only = index;
                m_kinds = true;
            }
        }
        if (m_first_keyword > regular || m_first_keyword > m_first_keyword_only) {
            PyErr_SetString(PyExc_TypeError,
                            "Quorl.Python - pos_only() must come before kw_only() and name "
                            "positional parameters");
            throw_error_already_set();
        }
        if ((m_star & star_positional) && m_first_keyword_only < regular) {
            PyErr_SetString(PyExc_TypeError,
                            "Quorl.Python - kw_only() cannot be combined with star_args: the "
                            "parameters before *args are positional");
            throw_error_already_set();
        }
    }
    m_names = m_keyword_table;
    if (m_star) {
        m_kinds = true;
        m_max_count = raw_arity;
    }
    // Options are checked where kinds_caller lays the arguments out; the signature stays plain.
    m_signature_kinds = m_kinds;
    if (!m_argument_options.is_none())
        m_kinds = true;
    if (m_kinds) {
        // Dispatch hands every call to kinds_caller untouched, as to a raw function: no arity
        // below which it is skipped, no keyword table of its own, never the direct path.
        m_caller = py_function(new kinds_caller(this, m_caller.release()));
        m_min_arity = 0;
        m_default_count = 0;
        m_positional_only = false;
        m_keyword_table = detail::take(PyTuple_New(0));
    }
    m_table = m_kinds ? nullptr : dynamic_cast<table_caller *>(m_caller.get());
    if (m_table) {
        m_fast_invoke = m_table->fast_invoke();
        m_fast_callable = m_table->fast_callable();
    }
    PyObject_GC_Track(&m_header);
}

function::~function() = default;

Py_ssize_t function::vectorcall_offset() noexcept {
    return static_cast<Py_ssize_t>(offsetof(function, m_vectorcall));
}

// ---------------------------------------------------------------------------------------------
// Dispatch.

PyObject *function::call(PyObject *args, PyObject *keywords) const {
    call_arguments a(args, keywords);
    return dispatch(a, this);
}

PyObject *function::call_vector(PyObject *const *argv, std::size_t nargs,
                                PyObject *kwnames) const {
    // The common case first, in a function small enough to need no spills: a positional call
    // that the first overload accepts.
    bool const positional = !kwnames || PyTuple_GET_SIZE(kwnames) == 0;
    // Results are object addresses; null, refused() and undecided() are below 3.
    auto const is_result = [](PyObject *p) { return reinterpret_cast<std::uintptr_t>(p) > 2; };
    // The shortest path, for a table caller with direct invocation. Being called with a null
    // values array, it may answer undecided(), and the table then repeats the attempt with full
    // conversions.
    if (m_fast_invoke && positional && nargs == m_min_arity) {
        // A table caller takes exactly its arity, positionally.
        PyObject *result = m_fast_invoke(m_fast_callable, argv, nullptr);
        if (is_result(result))
            return result;
        if (result == table_caller::undecided()) {
            result = m_table->attempt_by_table(argv);
            if (is_result(result))
                return result;
        }
        // Null with an error means that the function was reached and failed, or a conversion
        // raised, so the error goes to Python. Otherwise the arguments did not match, and the
        // search goes on after this overload, which need not be tried twice.
        if (!result && PyErr_Occurred())
            return nullptr;
        return call_positional_from(next_overload(), argv, nargs);
    }
    if (positional && m_positional_only && nargs >= m_min_arity && nargs <= m_max_arity) {
        // The arity checks above hold exactly one count for a table caller.
        PyObject *result =
            m_table ? m_table->attempt_exact(argv) : m_caller.call_vector(argv, nargs);
        if (is_result(result))
            return result;
        if (!result && PyErr_Occurred())
            return nullptr;
        return call_positional_from(next_overload(), argv, nargs);
    }
    // No quick path applied, so the search starts at this overload itself.
    return positional ? call_positional_from(this, argv, nargs)
                      : call_vector_from(this, argv, nargs, kwnames);
}

QUORL_PYTHON_NOINLINE PyObject *
function::call_positional_from(function const *f, PyObject *const *argv, std::size_t nargs) const {
    // Overloads that read only positional arguments take the array as it is; the first overload
    // that needs more (defaults, a tuple) continues in dispatch.
    for (; f; f = f->next_overload()) {
        if (nargs > f->m_max_count)
            continue;
        if (nargs < f->m_min_arity) {
            if (nargs + f->m_default_count < f->m_min_arity)
                continue;
            break;
        }
        if (!f->m_positional_only)
            break;
        PyObject *result = f->attempt(argv, nargs);
        if (result != table_caller::refused() && (result || PyErr_Occurred()))
            return result;
    }
    if (!f)
        return call_vector_from(nullptr, argv, nargs, nullptr); // refused: dispatch decides
    return call_vector_from(f, argv, nargs, nullptr);
}

// Kept out of line so that the positional path above stays a small function.
QUORL_PYTHON_NOINLINE PyObject *function::call_vector_from(function const *first,
                                                           PyObject *const *argv,
                                                           std::size_t nargs,
                                                           PyObject *kwnames) const {
    // The search resumes at `first`, with the overloads before it already refused, but it runs on
    // `this`: if it fails too, the error still lists the overloads from the head of the chain.
    call_arguments a(argv, nargs, kwnames);
    return dispatch(a, first);
}

namespace {

// Fills `out` with the arguments of `f` by position, taking the missing ones from the keywords
// or the defaults. False when they do not fit: a parameter without a keyword name is missing, a
// required one has no value, or a keyword named nothing beyond the positional arguments.
bool lay_out(PyObject *table, call_arguments const &a, laid_out_arguments &out) {
    // Requires that the positional arguments fit into `out` and that the table has as many entries
    // as `out` has places; dispatch() has checked the count, and the constructor made the table
    // that size.
    std::size_t const n_positional = a.n_positional();
    std::size_t const n_keywords = a.n_keywords();
    for (std::size_t i = 0; i < n_positional; ++i)
        out.push(a.positional()[i]);
    // Counts the arguments that found a place, to compare with the number given at the end.
    std::size_t matched = n_positional;
    for (std::size_t j = n_positional; j < out.size(); ++j) {
        PyObject *entry = PyTuple_GET_ITEM(table, static_cast<Py_ssize_t>(j));
        if (entry == Py_None)
            return false;
        PyObject *value = nullptr;
        if (n_keywords > 0) {
            // The hint assumes keywords in parameter order, directly after the positional
            // arguments: with two positional arguments, parameter 3 is expected at keyword index
            // 1.
            value = a.lookup(PyTuple_GET_ITEM(entry, 0), j - n_positional);
            if (value)
                ++matched;
        }
        if (!value && PyTuple_GET_SIZE(entry) == 2)
            value = PyTuple_GET_ITEM(entry, 1);
        if (!value) {
            PyErr_Clear();
            return false;
        }
        out.push(value);
    }
    // Detects unknown and doubled keywords without looking at each. For f(a, b=2) called as f(1,
    // a=5), b takes its default and only the positional argument is matched, so 1 < 2 and the call
    // does not fit.
    return matched >= n_positional + n_keywords;
}

} // namespace

PyObject *function::dispatch(call_arguments &a, function const *first) const {
    std::size_t const n_keywords = a.n_keywords();
    std::size_t const n_actual = a.n_positional() + n_keywords;
    for (function const *f = first; f; f = f->next_overload()) {
        unsigned const min_arity = f->m_min_arity;
        unsigned const max_arity = f->m_max_arity;
        if (n_actual + f->m_default_count < min_arity || n_actual > f->m_max_count)
            continue;

        PyObject *result;
        PyObject *table = f->m_keyword_table.ptr();
        bool const by_name = n_keywords > 0 || n_actual < min_arity;
        // Without a keyword table an overload takes neither keywords nor omitted arguments.
        if (by_name && table == Py_None)
            continue;
        if (by_name && PyTuple_GET_SIZE(table) != 0) {
            QUORL_PYTHON_ASSERT(max_arity <= static_cast<std::size_t>(PY_SSIZE_T_MAX),
                                "max_arity <= static_cast<std::size_t>(ssize_t_max)");
            laid_out_arguments inner(max_arity);
            if (!lay_out(table, a, inner))
                continue;
            if (f->m_positional_only) {
                result = f->call_caller(inner.items(), inner.size());
            } else {
                handle<> inner_tuple = inner.as_tuple();
                result = f->m_caller(inner_tuple.get(), a.keywords_dict());
            }
        } else if (f->m_positional_only && n_keywords == 0) {
            result = f->call_caller(a.positional(), a.n_positional());
        } else {
            // The arguments as received; a raw function's keywords reach it untouched.
            result = f->m_caller(a.args_tuple(), a.keywords_dict());
        }
        if (result || PyErr_Occurred())
            return result;
    }
    // An error a refusing converter left pending (an array on another device) is the answer.
    if (PyErr_Occurred())
        return nullptr;
    // Converting array parameters take copies only once every overload refused the arguments
    // as they are: a second pass over all overloads, with conversions on.
    if (!detail::array_conversion_pass::active() && detail::array_conversions_declared() &&
        has_converting_array_parameter()) {
        detail::array_conversion_pass converting;
        return dispatch(a, this);
    }
    argument_error(a);
}

// ---------------------------------------------------------------------------------------------
// The argument error and signature lines.

namespace {
// Created on first use in each interpreter lifetime, kept until the interpreter is finalised.
detail::lifetime_object argument_error_class;

// The index of the parameter among [0, end) whose keyword name is `name`, or -1.
long find_parameter(PyObject *table, unsigned end, PyObject *name) {
    if (table == Py_None || PyTuple_GET_SIZE(table) == 0)
        return -1;
    // Identity first, as names in the table are interned and keyword names usually are. The second
    // loop compares by value, for names that were built at run time.
    for (unsigned j = 0; j < end; ++j) {
        PyObject *entry = PyTuple_GET_ITEM(table, j);
        if (entry != Py_None && PyTuple_GET_ITEM(entry, 0) == name)
            return static_cast<long>(j);
    }
    for (unsigned j = 0; j < end; ++j) {
        PyObject *entry = PyTuple_GET_ITEM(table, j);
        if (entry == Py_None)
            continue;
        int equal = PyObject_RichCompareBool(PyTuple_GET_ITEM(entry, 0), name, Py_EQ);
        if (equal > 0)
            return static_cast<long>(j);
        if (equal < 0)
            PyErr_Clear();
    }
    return -1;
}

// The keyword name of parameter j (borrowed), or null.
PyObject *parameter_name(PyObject *table, unsigned j) {
    if (table == Py_None || static_cast<Py_ssize_t>(j) >= PyTuple_GET_SIZE(table))
        return nullptr;
    PyObject *entry = PyTuple_GET_ITEM(table, j);
    return entry == Py_None ? nullptr : PyTuple_GET_ITEM(entry, 0);
}

api::object why_missing(PyObject *table, unsigned j) {
    if (PyObject *name = parameter_name(table, j))
        return format("missing argument '%s'", detail::take(PyTuple_Pack(1, name)));
    // Counted from 1 in messages, while `j` counts from 0.
    return format(
        "missing argument %d",
        detail::take(PyTuple_Pack(1, detail::take(PyLong_FromUnsignedLong(j + 1)).ptr())));
}

} // namespace

bool function::lay_out_kinds(call_arguments const &a, PyObject **slots, handle<> &extra_args,
                             handle<> &extra_keywords, api::object *why) const {
    unsigned const regular =
        m_max_arity - (m_star & star_positional ? 1 : 0) - (m_star & star_keywords ? 1 : 0);
    std::size_t const n_positional = a.n_positional();
    unsigned const max_positional = m_first_keyword_only;
    if (n_positional > max_positional && !(m_star & star_positional)) {
        if (why)
            *why = format("too many positional arguments (takes at most %d, %d given)",
                          detail::take(Py_BuildValue("(In)", max_positional,
                                                     static_cast<Py_ssize_t>(n_positional))));
        return false;
    }
    std::size_t const n_direct = n_positional < max_positional ? n_positional : max_positional;
    for (unsigned j = 0; j < regular; ++j)
        slots[j] = j < n_direct ? a.positional()[j] : nullptr;
    if (m_star & star_positional) {
        std::size_t const n_extra = n_positional - n_direct;
        extra_args = handle<>(PyTuple_New(static_cast<Py_ssize_t>(n_extra)));
        for (std::size_t i = 0; i < n_extra; ++i)
            PyTuple_SET_ITEM(extra_args.get(), static_cast<Py_ssize_t>(i),
                             Py_NewRef(a.positional()[n_direct + i]));
    }
    if (m_star & star_keywords)
        extra_keywords = handle<>(PyDict_New());
    PyObject *const table = m_names.ptr();
    bool fits = a.each_keyword([&](PyObject *name, PyObject *value) {
        long const j = find_parameter(table, regular, name);
        if (j >= static_cast<long>(m_first_keyword)) {
            if (slots[j]) {
                if (why)
                    *why = format("multiple values for argument '%s'",
                                  detail::take(PyTuple_Pack(1, name)));
                return false;
            }
            slots[j] = value;
            return true;
        }
        if (extra_keywords) {
            if (PyDict_SetItem(extra_keywords.get(), name, value) < 0)
                throw_error_already_set();
            return true;
        }
        if (why)
            *why = format(j >= 0 ? "positional-only argument '%s' given by keyword"
                                 : "unexpected keyword argument '%s'",
                          detail::take(PyTuple_Pack(1, name)));
        return false;
    });
    if (!fits)
        return false;
    // The options apply to the arguments given, not to the defaults filled in below.
    if (!m_argument_options.is_none() && !options_allow(slots, regular, why))
        return false;
    for (unsigned j = 0; j < regular; ++j) {
        if (slots[j])
            continue;
        PyObject *entry = table == Py_None ? Py_None : PyTuple_GET_ITEM(table, j);
        if (entry != Py_None && PyTuple_GET_SIZE(entry) == 2) {
            slots[j] = PyTuple_GET_ITEM(entry, 1);
        } else {
            if (why)
                *why = why_missing(table, j);
            return false;
        }
    }
    return true;
}

PyObject *function::call_with_kinds(call_arguments const &a, py_function_impl_base &inner) const {
    unsigned const n = m_max_arity;
    laid_out_arguments laid_out(n);
    // Separate from `laid_out` because keywords fill the slots out of order, while push() appends.
    // The extra element keeps the array from being empty.
    std::unique_ptr<PyObject *[]> slots(new PyObject *[n + 1]);
    handle<> extra_args, extra_keywords;
    if (!lay_out_kinds(a, slots.get(), extra_args, extra_keywords, nullptr))
        return nullptr;
    // A set handle tells that the function has that star parameter, so the regular ones are what
    // remains of n. The star objects follow in the order of the C++ parameters, *args first.
    unsigned const regular = n - (extra_args ? 1 : 0) - (extra_keywords ? 1 : 0);
    for (unsigned j = 0; j < regular; ++j)
        laid_out.push(slots[j]);
    if (extra_args)
        laid_out.push(extra_args.get());
    if (extra_keywords)
        laid_out.push(extra_keywords.get());
    // The inner caller still does its own conversions and may return null without an error, which
    // makes dispatch go on to the next overload.
    if (inner.positional_only())
        return inner.call_vector(laid_out.items(), n);
    handle<> args = laid_out.as_tuple();
    return inner(args.get(), nullptr);
}

api::object function::rejection(call_arguments const &a) const {
    api::object const line = signature(false);
    auto note = [&](api::object const &why) {
        return format("%s: %s", detail::take(PyTuple_Pack(2, line.ptr(), why.ptr())));
    };
    if (m_max_arity == raw_arity)
        return note(text("did not accept the arguments"));
    PyObject *const table = m_names.ptr();
    std::size_t const n_positional = a.n_positional();
    std::size_t const n_keywords = a.n_keywords();
    unsigned const n = m_max_arity;
    laid_out_arguments inner(n);
    if (m_kinds) {
        std::unique_ptr<PyObject *[]> slots(new PyObject *[n + 1]);
        handle<> extra_args, extra_keywords;
        api::object why;
        if (!lay_out_kinds(a, slots.get(), extra_args, extra_keywords, &why))
            return note(why);
        unsigned const regular = n - (extra_args ? 1 : 0) - (extra_keywords ? 1 : 0);
        for (unsigned j = 0; j < regular; ++j)
            inner.push(slots[j]);
        if (extra_args)
            inner.push(extra_args.get());
        if (extra_keywords)
            inner.push(extra_keywords.get());
    } else {
        if (n_positional + n_keywords > n)
            return note(
                format("too many arguments (takes at most %d, %d given)",
                       detail::take(Py_BuildValue(
                           "(In)", n, static_cast<Py_ssize_t>(n_positional + n_keywords)))));
        bool const named = table != Py_None && PyTuple_GET_SIZE(table) != 0;
        if (n_keywords > 0 && !named)
            return note(text("takes no keyword arguments"));
        std::unique_ptr<PyObject *[]> slots(new PyObject *[n + 1]);
        for (unsigned j = 0; j < n; ++j)
            slots[j] = j < n_positional ? a.positional()[j] : nullptr;
        api::object why;
        a.each_keyword([&](PyObject *name, PyObject *value) {
            long const j = find_parameter(table, n, name);
            if (j < 0)
                why = format("unexpected keyword argument '%s'",
                             detail::take(PyTuple_Pack(1, name)));
            else if (slots[j])
                why = format("multiple values for argument '%s'",
                             detail::take(PyTuple_Pack(1, name)));
            else
                slots[j] = value;
            return why.is_none();
        });
        if (!why.is_none())
            return note(why);
        for (unsigned j = 0; j < n; ++j) {
            if (slots[j])
                continue;
            PyObject *entry = named ? PyTuple_GET_ITEM(table, j) : Py_None;
            if (entry != Py_None && PyTuple_GET_SIZE(entry) == 2)
                slots[j] = PyTuple_GET_ITEM(entry, 1);
            else
                return note(why_missing(table, j));
        }
        for (unsigned j = 0; j < n; ++j)
            inner.push(slots[j]);
    }
    int const rejected = m_caller.rejected_argument(inner.items(), n);
    PyErr_Clear();
    if (rejected >= 0) {
        unsigned const index = static_cast<unsigned>(rejected);
        api::object number = detail::take(PyLong_FromUnsignedLong(index + 1));
        std::string type_name = Py_TYPE(inner.items()[index])->tp_name;
        char const *cpp_type = m_caller.signature()[index + 1].type_name;
        if (char const *header = converter::missing_conversion_header(cpp_type, true))
            type_name = type_name + " (" + cpp_type + " converts with " + header + " included)";
        api::object type = text(type_name.c_str());
        api::object line;
        if (PyObject *name = parameter_name(table, index))
            line = format("argument %d (%s) of type %s did not convert",
                          detail::take(PyTuple_Pack(3, number.ptr(), name, type.ptr())));
        else
            line = format("argument %d of type %s did not convert",
                          detail::take(PyTuple_Pack(2, number.ptr(), type.ptr())));
        // The reason its conversion gave, kept for the argument error's message too; a reason
        // about another object (an argument that converted after all) is dropped.
        if (PyObject *why = converter::stl::take_refusal(inner.items()[index], true))
            line = format("%s: %s",
                          detail::take(PyTuple_Pack(2, line.ptr(), detail::take(why).ptr())));
        else
            converter::stl::forget_refusal();
        return note(line);
    }
    converter::stl::forget_refusal();
    if (rejected == -1)
        return note(text("the arguments convert, but the call policies refused the call"));
    return note(text("the arguments did not convert"));
}

void function::argument_error(PyObject *const *args, std::size_t n_args) const {
    argument_error(call_arguments(args, n_args, nullptr));
}

void function::argument_error(call_arguments const &a) const {
    PyObject *const *args = a.positional();
    std::size_t const n_args = a.n_positional();
    PyObject *argument_error_type = argument_error_class.get();
    if (!argument_error_type) {
        argument_error_type =
            compat::new_exception("Quorl.Python.ArgumentError", PyExc_TypeError, nullptr);
        if (!argument_error_type)
            throw_error_already_set();
        argument_error_class.keep(argument_error_type);
    }
    api::object pieces = detail::take(PyList_New(0));
    auto append = [&](api::object const &piece) {
        if (PyList_Append(pieces.ptr(), piece.ptr()) < 0)
            throw_error_already_set();
    };
    append(format("Python argument types in\n    %s.%s(",
                  detail::take(PyTuple_Pack(2, m_namespace.ptr(), m_name.ptr()))));
    // When an overload takes an array, buffer arguments also show their format and shape.
    bool const describe_buffers = takes_arrays();
    api::object type_names = detail::take(PyList_New(0));
    for (std::size_t i = 0; i < n_args; ++i) {
        std::string name = Py_TYPE(args[i])->tp_name;
        if (describe_buffers)
            name += python::detail::describe_buffer(args[i]);
        if (PyList_Append(type_names.ptr(), text(name.c_str()).ptr()) < 0)
            throw_error_already_set();
    }
    append(join(", ", type_names));
    append(text(")\ndid not match C++ signature:\n    "));
    append(join("\n    ", signatures(false)));
    // One note per overload: why it refused, found by its stage 1 again. The reasons containers
    // give are recorded into a scope of this error alone; the latest one about each positional
    // argument is also shown in the message. A failure to explain loses the notes, never the
    // error.
    api::object notes;
    std::vector<api::object> reasons(n_args);
    try {
        converter::stl::refusal_scope scope;
        notes = detail::take(PyList_New(0));
        for (function const *f = this; f; f = f->next_overload()) {
            if (PyList_Append(notes.ptr(), f->rejection(a).ptr()) < 0)
                throw_error_already_set();
            for (std::size_t i = 0; i < n_args; ++i)
                if (PyObject *why = converter::stl::take_refusal(args[i]))
                    reasons[i] = detail::take(why);
        }
    } catch (error_already_set const &) {
        PyErr_Clear();
        notes = api::object();
    }
    for (std::size_t i = 0; i < n_args; ++i)
        if (!reasons[i].is_none())
            append(format("\nargument %d: %s", detail::take(PyTuple_Pack(
                                                   2, detail::take(PyLong_FromSize_t(i + 1)).ptr(),
                                                   reasons[i].ptr()))));
    api::object message = join("", pieces);
    api::object error =
        detail::take(PyObject_CallFunctionObjArgs(argument_error_type, message.ptr(), nullptr));
    if (!notes.is_none() && PyObject_SetAttrString(error.ptr(), "__notes__", notes.ptr()) < 0)
        PyErr_Clear();
    PyErr_SetObject(argument_error_type, error.ptr());
    throw_error_already_set();
}

bool function::takes_arrays() const {
    // Array parameters are recognised by the address of their type query function: a signature
    // entry that holds this same pointer describes one.
    PyTypeObject const *(*const marker)() = &python::detail::array_parameter::get_pytype;
    for (function const *f = this; f; f = f->next_overload()) {
        if (f->m_max_arity == raw_arity)
            continue;
        signature_entry const *entries = f->m_caller.signature();
        // Starts at 1 to leave out the return type, and also stops at a null name, since a
        // signature can be shorter than the largest arity.
        for (unsigned n = 1; n <= f->m_max_arity && entries[n].type_name; ++n)
            if (entries[n].pytype_query == marker)
                return true;
    }
    return false;
}

api::object function::signature(bool show_return_type) const {
    signature_entry const *entries = m_caller.signature();
    api::object parts = detail::take(PyList_New(0));
    auto append = [&](api::object const &s) {
        if (PyList_Append(parts.ptr(), s.ptr()) < 0)
            throw_error_already_set();
    };
    unsigned const max_arity = m_max_arity;
    if (max_arity == 0)
        append(text("void"));
    bool const has_table = PyObject_IsTrue(m_names.ptr()) > 0;
    unsigned const regular = m_signature_kinds ? max_arity - (m_star & star_positional ? 1 : 0) -
                                                     (m_star & star_keywords ? 1 : 0)
                                               : max_arity;
    for (unsigned n = 0; n < max_arity; ++n) {
        signature_entry const &e = entries[n + 1];
        if (!e.type_name) {
            append(text("..."));
            break;
        }
        if (m_signature_kinds && n >= regular) {
            bool const positional = n == regular && (m_star & star_positional);
            PyObject *name = parameter_name(m_names.ptr(), n);
            append(format(positional ? "*%s" : "**%s",
                          detail::take(PyTuple_Pack(
                              1, name ? name : text(positional ? "args" : "kwargs").ptr()))));
            continue;
        }
        if (m_signature_kinds && n == m_first_keyword_only && n < regular)
            append(text("*"));
        api::object s = text(e.type_name);
        if (e.lvalue)
            s = detail::take(compat::text_concat(s.ptr(), text(" {lvalue}").ptr()));
        if (has_table) {
            PyObject *kv = PyTuple_GET_ITEM(m_names.ptr(), n);
            if (kv != Py_None) {
                api::object extra =
                    format(PyTuple_GET_SIZE(kv) < 2 ? " %s" : " %s=%r", api::object(borrowed(kv)));
                s = detail::take(compat::text_concat(s.ptr(), extra.ptr()));
            }
        }
        append(s);
        if (m_signature_kinds && n + 1 == m_first_keyword)
            append(text("/"));
    }
    api::object joined = join(", ", parts);
    if (show_return_type)
        return format("%s(%s) -> %s",
                      detail::take(PyTuple_Pack(3, m_name.ptr(), joined.ptr(),
                                                text(entries[0].type_name).ptr())));
    return format("%s(%s)", detail::take(PyTuple_Pack(2, m_name.ptr(), joined.ptr())));
}

api::object function::signatures(bool show_return_type) const {
    api::object result = detail::take(PyList_New(0));
    for (function const *f = this; f; f = f->next_overload())
        if (PyList_Append(result.ptr(), f->signature(show_return_type).ptr()) < 0)
            throw_error_already_set();
    return result;
}

} // namespace quorl::python::objects

// ---------------------------------------------------------------------------------------------
// Keyword descriptors.

namespace quorl::python::detail {
keyword::keyword(keyword const &other) noexcept
    : name(other.name), default_value(other.default_value), default_error(other.default_error),
      flags(other.flags) {}
keyword &keyword::operator=(keyword const &other) noexcept {
    name = other.name;
    default_value = other.default_value;
    default_error = other.default_error;
    flags = other.flags;
    return *this;
}
keyword::~keyword() = default;

// Takes over a new reference, or a null that comes with an error set. A TypeError is kept as text
// in default_error instead of being thrown; any other error is thrown by expect_non_null. On a
// normal return one of default_value and default_error is set and the other empty.
void set_default(keyword &k, PyObject *new_reference) {
    if (!new_reference && PyErr_ExceptionMatches(PyExc_TypeError)) {
        // Reported when the function is bound, where its name is known.
        PyObject *type, *value, *traceback;
        // Takes the error out of the interpreter, so that execution can go on as if it had not
        // happened. The three references belong to this function from here and are released below.
        PyErr_Fetch(&type, &value, &traceback);
        // A fetched value may still be a bare argument or null; normalising makes it an exception
        // instance, whose str() is the message.
        PyErr_NormalizeException(&type, &value, &traceback);
        PyObject *text = value ? PyObject_Str(value) : nullptr;
        // allow_null keeps the handle from throwing when str() failed. The three references are
        // released first, and the failure is thrown after that.
        handle<> reason(python::allow_null(text));
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        if (!reason)
            throw_error_already_set();
        k.default_value = handle<>();
        k.default_error = reason;
        return;
    }
    k.default_value = handle<>(expect_non_null(new_reference));
    k.default_error = handle<>();
}
} // namespace quorl::python::detail

namespace quorl::python::compat {

// Beside the calling path that reads every floating-point argument through it, so that a call
// taking doubles runs no code of another file for them.
double float_value(PyObject *checked_float) noexcept {
    return PyFloat_AS_DOUBLE(checked_float);
}

} // namespace quorl::python::compat

namespace quorl::python::objects {

// On the refusal path only: whether a second, converting, pass can accept what the first
// refused. Any other function would run its argument conversions (and the Python code they
// call) a second time for nothing.
bool function::has_converting_array_parameter() const {
    for (function const *f = this; f; f = f->next_overload()) {
        signature_entry const *e = f->m_caller.signature();
        for (++e; e->type_name; ++e) // the result first, then the parameters
            if (detail::is_converting_array_parameter(e->type_name))
                return true;
    }
    return false;
}

} // namespace quorl::python::objects
