// Rendering of "__doc__": Python and C++ signatures in place of the markers stored at binding.
#include "python_compat.hpp"

#include "capi.hpp"
#include "object/function_internal.hpp"

#include <cstring>
#include <vector>

namespace quorl::python::objects {

namespace {

// Builds the argument tuple for format() and for Python calls. The items are borrowed, so callers
// may pass the ptr() of temporaries: those live until the end of the full expression, and by then
// the tuple holds its own references.
api::object pack(std::initializer_list<PyObject *> items) {
    api::object t = detail::take(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    // PyTuple_SET_ITEM steals a reference, hence the Py_NewRef for each borrowed item; without it
    // the caller's object would be released twice.
    for (PyObject *item : items)
        PyTuple_SET_ITEM(t.ptr(), i++, Py_NewRef(item));
    return t;
}

api::object concat(api::object const &a, api::object const &b) {
    return detail::take(compat::text_concat(a.ptr(), b.ptr()));
}

// PyList_Append takes its own reference, so a temporary may be passed as the item.
void append(api::object const &list, api::object const &item) {
    if (PyList_Append(list.ptr(), item.ptr()) < 0)
        throw_error_already_set();
}

// Python truth, with a failing __bool__ or __len__ turned into a C++ exception. None and an empty
// tuple are both false, which is how the code below detects a missing keyword table or an unnamed
// entry.
bool truth(PyObject *p) {
    int r = PyObject_IsTrue(p);
    if (r < 0)
        throw_error_already_set();
    return r > 0;
}

// PyObject_RichCompareBool treats an object as equal to itself without calling its __eq__; a
// comparison that raises leaves here as a C++ exception.
bool compare(PyObject *a, PyObject *b, int op) {
    int r = PyObject_RichCompareBool(a, b, op);
    if (r < 0)
        throw_error_already_set();
    return r > 0;
}

// Item i of a keyword table (borrowed); the table is a tuple whenever it is true.
PyObject *table_entry(api::object const &table, unsigned i) {
    // PyTuple_GET_ITEM checks neither type nor bounds, so the caller must have found the table
    // true and must keep i below the function's arity. Index 0 is the first parameter, not the
    // return value.
    return PyTuple_GET_ITEM(table.ptr(), i);
}

// A default's repr on one line: line breaks and the indentation around them fold into single
// spaces (a NumPy array's repr spans lines), so that every signature stays one line.
api::object one_line_repr(PyObject *value) {
    api::object r = detail::take(PyObject_Repr(value));
    api::object lines = detail::take(PyObject_CallMethod(r.ptr(), "splitlines", nullptr));
    Py_ssize_t const n = PyList_GET_SIZE(lines.ptr());
    // An empty repr gives no lines and an ordinary one gives a single line; both are returned
    // untouched, with their own spaces kept.
    if (n <= 1)
        return r;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *stripped =
            PyObject_CallMethod(PyList_GET_ITEM(lines.ptr(), i), "strip", nullptr);
        // PyList_SetItem takes over the reference to the stripped line even when it fails, so
        // nothing is released here. As an example, "array([1,\n       2])" becomes "array([1,
        // 2])".
        if (!stripped || PyList_SetItem(lines.ptr(), i, stripped) < 0)
            throw_error_already_set();
    }
    return detail::take(compat::text_join(text(" ").ptr(), lines.ptr()));
}

} // namespace

// The steps behind function_doc: rendered_entries collects the overloads of one name, folds runs
// that differ by one trailing parameter, and calls entry for the last of each run. entry takes the
// markers off the stored docstring and puts signature_text in their place.
struct doc_signature_builder::detail_access {
    // Tries the most specific source first: the entry's own python_name, then the tp_name of the
    // queried type, then "object". The type name must not be null, so the terminating entry of a
    // signature may not be passed.
    static api::object python_type_text(signature_entry const &e) {
        if (std::strcmp(e.type_name, "void") == 0)
            return text("None");
        if (e.python_name) {
            if (PyObject *name = e.python_name())
                return detail::take(name);
            // A null name without a pending exception only means that no name is available, and
            // the search goes on; with one pending, continuing would run Python calls on top of an
            // error.
            if (PyErr_Occurred())
                throw_error_already_set();
        }
        if (e.pytype_query) {
            if (PyTypeObject const *t = e.pytype_query())
                return text(t->tp_name);
        }
        return text("object");
    }

    // Text of one position in a signature: n is 0 for the return value and 1 or more for
    // parameters, so parameter n has its keyword entry at n - 1. Python parameter texts begin with
    // a space, which lets callers join them with a bare comma.
    static api::object parameter_text(py_function const &caller, unsigned n,
                                      api::object const &keyword_table, bool cpp_types) {
        signature_entry const *entries = caller.signature();
        bool const has_table = truth(keyword_table.ptr());
        api::object result;
        if (cpp_types) {
            signature_entry const &e = n == 0 ? caller.get_return_type() : entries[n];
            // A null type name is the end mark of the signature array, shown as an ellipsis.
            if (!e.type_name)
                return text("...");
            result = text(e.type_name);
            if (e.lvalue)
                result = concat(result, text(" {lvalue}"));
        } else if (n == 0) {
            result = python_type_text(caller.get_return_type());
        } else {
            PyObject *kv = has_table ? table_entry(keyword_table, n - 1) : nullptr;
            // A named parameter renders as " (int)x". One whose entry is None, or that has no
            // table, gets its position counted from 1, so the second becomes " (int)arg2".
            if (kv && truth(kv))
                result =
                    format(" (%s)%s",
                           pack({python_type_text(entries[n]).ptr(), PyTuple_GET_ITEM(kv, 0)}));
            else
                result = format(" (%s)%s%d",
                                pack({python_type_text(entries[n]).ptr(), text("arg").ptr(),
                                      detail::take(PyLong_FromUnsignedLong(n)).ptr()}));
        }
        if (n >= 1 && has_table) {
            PyObject *kv = table_entry(keyword_table, n - 1);
            // A keyword entry holds the name alone or the name and a default. Only the pair adds a
            // value: " (int)x=5" in the Python form, "int=5" in the C++ form.
            if (truth(kv) && PyTuple_GET_SIZE(kv) == 2)
                result = format(
                    "%s=%s", pack({result.ptr(), one_line_repr(PyTuple_GET_ITEM(kv, 1)).ptr()}));
        }
        return result;
    }

    // A raw function has no parameter list to walk, so this fixed form serves both the Python and
    // the C++ signature.
    static api::object raw_signature_text(function const *f) {
        return format("%s %s(%s)", pack({text("object").ptr(), f->m_name.ptr(),
                                         text("tuple args, dict kwds").ptr()}));
    }

    // A signature with parameter kinds or star parameters, as Python writes one: `/` after the
    // positional-only parameters, `*` before the keyword-only ones, then `*args`, `**kwargs`.
    static api::object kinds_signature_text(function const *f, bool cpp_types) {
        unsigned const max_arity = f->m_max_arity;
        unsigned const star = f->m_star;
        // The star parameters occupy the last positions, *args before **kwargs. With a max_arity
        // of 4 and both present, regular is 2, position 2 is *args and position 3 is **kwargs.
        unsigned const regular =
            max_arity - (star & star_positional ? 1 : 0) - (star & star_keywords ? 1 : 0);
        // Python pieces carry their own leading space and are joined with ","; C++ pieces have
        // none and are joined with ", ". Both separators must change together.
        char const *const space = cpp_types ? "" : " ";
        api::object params = detail::take(PyList_New(0));
        PyObject *const table = f->m_names.ptr();
        for (unsigned i = 0; i < max_arity; ++i) {
            if (i >= regular) {
                // Without *args, the position at regular already belongs to **kwargs, so the index
                // alone does not decide; the flag is needed too.
                bool const positional = i == regular && (star & star_positional);
                PyObject *entry = truth(table) ? table_entry(f->m_names, i) : Py_None;
                api::object name = entry != Py_None
                                       ? api::object(borrowed(PyTuple_GET_ITEM(entry, 0)))
                                       : text(positional ? "args" : "kwargs");
                append(params, format(positional ? "%s*%s" : "%s**%s",
                                      pack({text(space).ptr(), name.ptr()})));
                continue;
            }
            if (i == f->m_first_keyword_only)
                append(params, format("%s*", pack({text(space).ptr()})));
            append(params, parameter_text(f->m_caller, i + 1, f->m_names, cpp_types));
            // m_first_keyword is the index of the first parameter that may be given by keyword. A
            // value of 2 puts "/" after the second parameter, and 0 never matches, so no "/" is
            // written.
            if (i + 1 == f->m_first_keyword)
                append(params, format("%s/", pack({text(space).ptr()})));
        }
        api::object joined = join(cpp_types ? ", " : ",", params);
        api::object ret = parameter_text(f->m_caller, 0, f->m_names, cpp_types);
        if (cpp_types)
            return format("%s %s(%s)", pack({ret.ptr(), f->m_name.ptr(), joined.ptr()}));
        return format("%s(%s) -> %s", pack({f->m_name.ptr(), joined.ptr(), ret.ptr()}));
    }

    // n_optional is the number of trailing parameters that shorter overloads, folded into this
    // one, leave out. Trailing parameters with defaults are added to it, and the sum is shown in
    // nested brackets.
    static api::object signature_text(function const *f, unsigned n_optional, bool cpp_types) {
        unsigned const max_arity = f->m_max_arity;
        // Must come before any loop over max_arity, since raw_arity is a marker and not a number
        // of parameters.
        if (max_arity == raw_arity)
            return raw_signature_text(f);
        if (f->m_signature_kinds)
            return kinds_signature_text(f, cpp_types);
        api::object params = detail::take(PyList_New(0));
        bool const has_table = truth(f->m_names.ptr());
        // Length of the unbroken run of defaults that ends just before the n_optional parameters.
        // A parameter without a default resets it: for (a=1, b, c=2) it goes 1, 0, 1, so only c is
        // optional.
        unsigned extra = 0;
        for (unsigned n = 0; n <= max_arity; ++n) {
            append(params, parameter_text(f->m_caller, n, f->m_names, cpp_types));
            if (n > 0 && has_table) {
                PyObject *kv = table_entry(f->m_names, n - 1);
                if (truth(kv) && PyTuple_GET_SIZE(kv) == 2) {
                    if (n <= max_arity - n_optional)
                        ++extra;
                } else if (n <= max_arity - n_optional) {
                    extra = 0;
                }
            }
        }
        n_optional += extra;
        // The loop began at n = 0, so the first item is the return type. It is taken out here so
        // that list indexes match parameter positions in the slices below.
        api::object ret = detail::take(PySequence_GetItem(params.ptr(), 0));
        if (PySequence_DelItem(params.ptr(), 0) < 0)
            throw_error_already_set();
        // With no required parameter there is nothing to separate, so the first bracket carries no
        // comma. The zero test comes first so that a function without parameters gets no bracket.
        char const *opening = n_optional == 0 ? "" : n_optional == max_arity ? "[ " : " [,";
        // One closing bracket for each optional parameter. For (a, b=1, c=2) with int types the
        // result is "f( (int)a [, (int)b=1 [, (int)c=2]])" followed by the return type.
        std::string closing(n_optional, ']');
        api::object optional = join(
            " [,", detail::take(PyList_GetSlice(params.ptr(), max_arity - n_optional, max_arity)));
        api::object required =
            join(",", detail::take(PyList_GetSlice(params.ptr(), 0, max_arity - n_optional)));
        api::object opening_text = text(opening);
        api::object closing_text = text(closing.c_str());
        if (cpp_types)
            return format("%s %s(%s%s%s%s)",
                          pack({ret.ptr(), f->m_name.ptr(), required.ptr(), opening_text.ptr(),
                                optional.ptr(), closing_text.ptr()}));
        return format("%s(%s%s%s%s) -> %s",
                      pack({f->m_name.ptr(), required.ptr(), opening_text.ptr(), optional.ptr(),
                            closing_text.ptr(), ret.ptr()}));
    }

    // True when f2 is f1 with one more trailing parameter.
    static bool continues_sequence(function const *f1, function const *f2, bool check_docs) {
        unsigned const a1 = f1->m_max_arity;
        // The subtraction is unsigned: when f2 is shorter the difference wraps to a huge value,
        // which is not 1 either. Functions with parameter kinds are left out because their
        // signatures are not drawn with brackets.
        if (f2->m_max_arity - a1 != 1 || f1->m_signature_kinds || f2->m_signature_kinds)
            return false;
        // Only f2 is rendered after a merge, so a docstring of f1 that differs would be lost. An
        // f1 without a docstring may still be merged.
        if (check_docs && compare(f2->m_doc.ptr(), f1->m_doc.ptr(), Py_NE) &&
            truth(f1->m_doc.ptr()))
            return false;
        signature_entry const *s1 = f1->m_caller.signature();
        signature_entry const *s2 = f2->m_caller.signature();
        bool const h1 = truth(f1->m_names.ptr());
        bool const h2 = truth(f2->m_names.ptr());
        for (unsigned i = 0; i <= a1; ++i) {
            // Compares the pointers, not the characters, so equal spellings stored at different
            // addresses count as different and the overloads are listed apart. Index 0 is the
            // return type, which must match as well.
            if (s1[i].type_name != s2[i].type_name)
                return false;
            if (i == 0)
                continue;
            if (h1 && h2) {
                // Whole entries are compared, so both the names and any defaults must agree.
                if (compare(table_entry(f2->m_names, i - 1), table_entry(f1->m_names, i - 1),
                            Py_NE))
                    return false;
            } else if (h1 && !h2) {
                // f1 has names that f2 could not show, so merging would drop them from the
                // docstring.
                return false;
            } else if (!h1 && h2) {
                // f2 may name only its additional last parameter; a name in a shared position
                // would claim a keyword that f1 does not accept.
                if (table_entry(f2->m_names, i - 1) != Py_None)
                    return false;
            }
        }
        return true;
    }

    // The chain of a binary operator ends in a shared fallback without a name; comparing names
    // keeps it out of a named function's docstring. Chain order is kept, with the newest binding
    // first.
    static std::vector<function const *> collect_same_name(function const *f) {
        std::vector<function const *> result;
        for (function const *p = f; p; p = p->next_overload())
            if (compare(p->m_name.ptr(), f->m_name.ptr(), Py_EQ))
                result.push_back(p);
        return result;
    }

    // Returns the last function of each run, in the order of funcs. Overloads with 1, 2 and 3
    // matching parameters, in that order, yield only the one with 3.
    static std::vector<function const *>
    group_sequential(std::vector<function const *> const &funcs, bool check_docs) {
        std::vector<function const *> result;
        if (funcs.empty())
            return result;
        function const *last = funcs.front();
        for (std::size_t i = 1; i < funcs.size(); ++i) {
            // A break in the sequence means last was the longest of its run, so it stands for that
            // run.
            if (!continues_sequence(last, funcs[i], check_docs))
                result.push_back(last);
            last = funcs[i];
        }
        result.push_back(last);
        return result;
    }

    // Renders one overload from the docstring stored at binding, where an optional Python marker
    // comes first and an optional C++ marker last. What remains between them is the user's text.
    static api::object entry(function const *x, unsigned n_optional) {
        api::object doc = detail::take(PyObject_Str(x->m_doc.ptr()));
        Py_ssize_t const py_len = static_cast<Py_ssize_t>(std::strlen(py_signature_marker));
        Py_ssize_t const cpp_len = static_cast<Py_ssize_t>(std::strlen(cpp_signature_marker));
        Py_ssize_t len = compat::text_length(doc.ptr());
        // The length is tested first so that a docstring shorter than the marker is never cut.
        bool const show_py =
            len >= py_len &&
            compare(detail::take(compat::text_substring(doc.ptr(), 0, py_len)).ptr(),
                    text(py_signature_marker).ptr(), Py_EQ);
        if (show_py) {
            doc = detail::take(compat::text_substring(doc.ptr(), py_len, len));
            len = compat::text_length(doc.ptr());
        }
        // len was refreshed after the Python marker came off, so this looks at the end of the
        // remaining text.
        bool const show_cpp =
            len >= cpp_len &&
            compare(detail::take(compat::text_substring(doc.ptr(), len - cpp_len, len)).ptr(),
                    text(cpp_signature_marker).ptr(), Py_EQ);
        if (show_cpp) {
            doc = detail::take(compat::text_substring(doc.ptr(), 0, len - cpp_len));
            len = compat::text_length(doc.ptr());
        }
        api::object result = text("\n");
        // Used as the line break between lines of the entry. Under a Python signature it gains
        // four spaces, so the text below is indented beneath it.
        api::object pad = text("\n");
        if (show_py) {
            result = concat(result, signature_text(x, n_optional, false));
            // The colon is written only when a docstring or a C++ signature follows.
            if (len > 0 || show_cpp)
                result = concat(result, text(" :"));
            pad = concat(pad, text("    "));
        }
        if (len > 0) {
            if (show_py)
                result = concat(result, pad);
            // Joining with pad indents each line of a docstring: "A\nB" under a Python signature
            // becomes "\n    A\n    B".
            api::object lines = detail::take(compat::text_split(doc.ptr(), text("\n").ptr()));
            result = concat(result, detail::take(compat::text_join(pad.ptr(), lines.ptr())));
        }
        if (show_cpp) {
            // result starts as a single newline, so a length above 1 means something was already
            // written and a blank line is put before the C++ part.
            if (compat::text_length(result.ptr()) > 1)
                result = concat(result, concat(text("\n"), pad));
            result = concat(result, text(cpp_signature_marker));
            // The C++ signature goes one level deeper than its heading: eight spaces under a
            // Python signature, four otherwise.
            result = concat(result, concat(pad, text("    ")));
            result = concat(result, signature_text(x, n_optional, true));
        }
        return result;
    }

    static api::object rendered_entries(function const *f) {
        std::vector<function const *> const funcs = collect_same_name(f);
        std::vector<function const *> const groups = group_sequential(funcs, true);
        api::object result = detail::take(PyList_New(0));
        std::size_t g = 0;
        unsigned n_optional = 0;
        for (function const *x : funcs) {
            // groups is a subsequence of funcs in the same order, so one index follows it. An x
            // that is not the current representative was folded into a later one and counts as one
            // more optional parameter; for overloads of 1, 2 and 3 parameters the count is 2 at
            // the third.
            if (g >= groups.size() || x != groups[g]) {
                ++n_optional;
                continue;
            }
            // A representative without a docstring adds no entry, yet g and n_optional must still
            // move on or the following groups would be matched and counted wrongly.
            if (truth(x->m_doc.ptr()))
                append(result, entry(x, n_optional));
            ++g;
            n_optional = 0;
        }
        return result;
    }
};

namespace {

// An annotation from the Python type text the docstrings show: the type object itself when the
// text is its name (so inspect prints `int`, not `'int'`), the text otherwise, nothing for a type
// that is not known.
api::object annotation_of(api::object const &name_text, signature_entry const &e,
                          api::object const &empty) {
    char const *name = compat::text_as_utf8(name_text.ptr(), nullptr);
    if (!name)
        throw_error_already_set();
    // python_type_text falls back to "object" for an unknown type, so that text becomes
    // Parameter.empty, not an annotation.
    if (std::strcmp(name, "object") == 0)
        return empty;
    // A default-constructed api::object is None, the annotation Python uses for a function that
    // returns nothing.
    if (std::strcmp(name, "None") == 0)
        return api::object();
    // python_name may have supplied a text that differs from the queried type's name. The type
    // object is used only when both agree; otherwise the more specific text is kept.
    if (e.pytype_query)
        if (PyTypeObject const *t = e.pytype_query())
            if (std::strcmp(t->tp_name, name) == 0)
                return api::object(
                    borrowed(reinterpret_cast<PyObject *>(const_cast<PyTypeObject *>(t))));
    return name_text;
}

api::object attribute(api::object const &o, char const *name) {
    return detail::take(PyObject_GetAttrString(o.ptr(), name));
}

} // namespace

// Builds an inspect.Signature for f alone. With alone set, another named overload in the chain is
// refused with ValueError, the exception inspect.signature uses when it has no signature to give;
// the unnamed operator fallback does not count.
api::object doc_signature_builder::python_signature(function const *f, bool alone) {
    if (alone)
        for (function const *p = f->next_overload(); p; p = p->next_overload())
            if (!p->m_name.is_none()) {
                compat::raise_format(
                    PyExc_ValueError,
                    "no signature found for %U: it has overloads (see __signatures__)",
                    f->m_name.ptr());
                throw_error_already_set();
            }
    api::object inspect = detail::take(PyImport_ImportModule("inspect"));
    api::object parameter = attribute(inspect, "Parameter");
    api::object empty = attribute(parameter, "empty");
    api::object params = detail::take(PyList_New(0));
    // A null default_value leaves the keyword out, so the parameter is required. Py_None is a real
    // default and is passed on, so the two must not be mixed up.
    auto add = [&](api::object const &name, char const *kind, PyObject *default_value,
                   api::object const &annotation) {
        api::object args = pack({name.ptr(), attribute(parameter, kind).ptr()});
        api::object keywords = detail::take(PyDict_New());
        if (default_value && PyDict_SetItemString(keywords.ptr(), "default", default_value) < 0)
            throw_error_already_set();
        if (PyDict_SetItemString(keywords.ptr(), "annotation", annotation.ptr()) < 0)
            throw_error_already_set();
        append(params, detail::take(PyObject_Call(parameter.ptr(), args.ptr(), keywords.ptr())));
    };
    unsigned const max_arity = f->m_max_arity;
    api::object return_annotation = empty;
    if (max_arity == raw_arity) {
        // A raw function takes anything, so it is described as (*args, **kwargs) with no
        // annotations, and its return annotation stays empty.
        add(text("args"), "VAR_POSITIONAL", nullptr, empty);
        add(text("kwargs"), "VAR_KEYWORD", nullptr, empty);
    } else {
        signature_entry const *entries = f->m_caller.signature();
        unsigned const star = f->m_star;
        unsigned const regular =
            max_arity - (star & star_positional ? 1 : 0) - (star & star_keywords ? 1 : 0);
        bool const has_table = truth(f->m_names.ptr());
        for (unsigned i = 0; i < max_arity; ++i) {
            // Without a table each position counts as unnamed, the same as a None entry.
            PyObject *entry = has_table ? table_entry(f->m_names, i) : Py_None;
            api::object name = entry != Py_None ? api::object(borrowed(PyTuple_GET_ITEM(entry, 0)))
                                                : api::object();
            if (i >= regular) {
                bool const positional = i == regular && (star & star_positional);
                add(name.is_none() ? text(positional ? "args" : "kwargs") : name,
                    positional ? "VAR_POSITIONAL" : "VAR_KEYWORD", nullptr, empty);
                continue;
            }
            // The first parameter of a method is called self unless the keyword table names it,
            // and it gets no annotation in either case.
            bool const self = f->m_method && i == 0;
            // Numbered from 1 like the names in the docstrings, so index 1 is arg2 in both.
            if (name.is_none())
                name = self ? text("self")
                            : format("arg%d",
                                     pack({detail::take(PyLong_FromUnsignedLong(i + 1)).ptr()}));
            // With m_first_keyword 1 and m_first_keyword_only 3, parameter 0 is positional only, 1
            // and 2 accept either form, and 3 is keyword only. inspect.Signature rejects kinds out
            // of order, so parameters must be added in position order.
            char const *kind = i < f->m_first_keyword         ? "POSITIONAL_ONLY"
                               : i >= f->m_first_keyword_only ? "KEYWORD_ONLY"
                                                              : "POSITIONAL_OR_KEYWORD";
            PyObject *default_value = entry != Py_None && PyTuple_GET_SIZE(entry) == 2
                                          ? PyTuple_GET_ITEM(entry, 1)
                                          : nullptr;
            add(name, kind, default_value,
                self ? empty
                     : annotation_of(detail_access::python_type_text(entries[i + 1]),
                                     entries[i + 1], empty));
        }
        signature_entry const &r = f->m_caller.get_return_type();
        return_annotation = annotation_of(detail_access::python_type_text(r), r, empty);
    }
    api::object signature_type = attribute(inspect, "Signature");
    api::object keywords = detail::take(PyDict_New());
    if (PyDict_SetItemString(keywords.ptr(), "return_annotation", return_annotation.ptr()) < 0)
        throw_error_already_set();
    // The list is wrapped in a one-item tuple because Signature takes the parameters as a single
    // sequence argument.
    return detail::take(
        PyObject_Call(signature_type.ptr(), pack({params.ptr()}).ptr(), keywords.ptr()));
}

api::object function::python_signature() const {
    return doc_signature_builder::python_signature(this, true);
}

// One signature for each named overload, newest binding first. The function itself is included
// even when it has no name yet, so the tuple is never empty; unnamed functions further down the
// chain are skipped.
api::object function::python_signatures() const {
    api::object result = detail::take(PyList_New(0));
    for (function const *p = this; p; p = p->next_overload())
        if (!p->m_name.is_none() || p == this)
            append(result, doc_signature_builder::python_signature(p, false));
    return detail::take(PyList_AsTuple(result.ptr()));
}

api::object doc_signature_builder::function_doc(function const *f) {
    api::object entries = detail_access::rendered_entries(f);
    // With no entry to show, __doc__ is None and not an empty string.
    if (PyList_GET_SIZE(entries.ptr()) == 0)
        return api::object();
    // A new overload is put in front of the older ones, so the chain runs from newest to oldest;
    // reversing lists them in binding order. Each entry starts with a newline, so joining with
    // another leaves a blank line between them.
    if (PyList_Reverse(entries.ptr()) < 0)
        throw_error_already_set();
    return join("\n", entries);
}

} // namespace quorl::python::objects
