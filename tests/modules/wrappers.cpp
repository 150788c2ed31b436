// Test module for the built-in type wrappers and code execution: one entry point, run(op, *args),
// runs the C++ body named `op` on the arguments, each adopted into the wrapper the body names
// without a type check (so wrong referents reach the members), under exception translation.
#include "operation_table.hpp"

#include <string>

namespace py = quorl::python;

namespace {

using operation_table::args_t;
using operation_table::none;
using operation_table::result;

// The pointer is passed as borrowed because x keeps its own reference. Constructing T from the
// object itself, as list.new does, would convert it, and the operation would then work on a new
// object instead of the one passed in.
template <class T> T adopt_as(py::object const &x) {
    return T(py::borrowed(x.ptr()));
}
// This and the next two return a wrapper by value, but it refers to the caller's object, so
// as_list(x).append(y) changes the list the test holds.
py::str as_str(py::object const &x) {
    return adopt_as<py::str>(x);
}
py::list as_list(py::object const &x) {
    return adopt_as<py::list>(x);
}
py::dict as_dict(py::object const &x) {
    return adopt_as<py::dict>(x);
}

// A C++ integer argument of a test body.
long c_long(py::object const &x) {
    // Raises TypeError for an object that is no integer and OverflowError for one that does not
    // fit a long.
    long n = PyLong_AsLong(x.ptr());
    // -1 is both the error mark and a valid value, so only a pending exception tells them apart.
    // An argument of -1 passes through.
    if (n == -1 && PyErr_Occurred())
        py::throw_error_already_set();
    return n;
}

// Declared to return py::object though it never returns: the lambdas below deduce their result
// type, so `return wrong_arity();` must have the same type as their other returns.
[[noreturn]] py::object wrong_arity() {
    PyErr_SetString(PyExc_TypeError, "wrong number of arguments for this operation");
    py::throw_error_already_set();
}

// Converts like a wrapped function's parameter of type T: stage 1, then the manager, or TypeError.
template <class T> py::object as_parameter(py::object const &x) {
    // c must stay alive until the return below has copied its result, as c() may refer to
    // something c holds.
    py::converter::arg_from_python<T const &> c(x.ptr());
    // A refusal here does not end the conversion: the object manager for T gets the same pointer
    // and has the last word.
    if (!c.convertible())
        return py::converter::object_manager_traits<T>::borrow(x.ptr());
    // The result is copied into a plain object, so every param entry returns one type whatever T
    // is.
    return c();
}

// Namespace arguments: None means "use the default".
py::object ns(args_t const &a, std::size_t i) {
    // A missing argument and an explicit None give the same value, so eval with only its source
    // text gets the default for both namespaces.
    return i < a.size() ? a[i] : py::object();
}

// The table is built on the first call and shared by run and operation_names afterwards. Keys are
// the operation names tests pass. In the bodies a[i] is used only where a test of the size has
// covered i; elsewhere arguments are read with a.at(i).
operation_table::table_t const &operations() {
    static operation_table::table_t const table = {
    // list
    {"list.new", [](args_t const& a) { return a.empty() ? result(py::list()) : result(py::list(a.at(0))); }},
    {"list.append", [](args_t const& a) { as_list(a.at(0)).append(a.at(1)); return none(); }},
    {"list.append_int", [](args_t const& a) { as_list(a.at(0)).append(7); return none(); }},
    {"list.extend", [](args_t const& a) { as_list(a.at(0)).extend(a.at(1)); return none(); }},
    {"list.index", [](args_t const& a) { return result(as_list(a.at(0)).index(a.at(1))); }},
    {"list.insert_int", [](args_t const& a) {
        // The index goes in as a C++ long, while list.insert below passes it as a Python object,
        // so the two reach different overloads. c_long may throw, and then nothing is inserted.
        as_list(a.at(0)).insert(c_long(a.at(1)), a.at(2));
        return none();
    }},
    {"list.insert", [](args_t const& a) { as_list(a.at(0)).insert(a.at(1), a.at(2)); return none(); }},
    {"list.pop", [](args_t const& a) {
        py::list l = as_list(a.at(0));
        // With the list alone the last item is popped; otherwise the second argument is the index,
        // as a Python object. list.pop_int covers the C++ integer index.
        return a.size() == 1 ? l.pop() : l.pop(a.at(1));
    }},
    {"list.pop_int", [](args_t const& a) { return as_list(a.at(0)).pop(Py_ssize_t(0)); }},
    {"list.remove", [](args_t const& a) { as_list(a.at(0)).remove(a.at(1)); return none(); }},
    {"list.reverse", [](args_t const& a) { as_list(a.at(0)).reverse(); return none(); }},
    {"list.sort", [](args_t const& a) {
        // The wrapper is named because both branches use it; it still refers to the caller's list,
        // which is sorted in place.
        py::list l = as_list(a.at(0));
        // Pass either the list alone or all three arguments: a tuple to unpack as positional
        // arguments and a dict to unpack as keywords, such as (), {"reverse": True}. For keywords
        // alone there is list.sort_kw.
        if (a.size() == 1)
            l.sort();
        else
            l.sort(*a.at(1), **a.at(2));
        return none();
    }},
    {"list.sort_kw", [](args_t const& a) { as_list(a.at(0)).sort(**a.at(1)); return none(); }},
    {"list.count", [](args_t const& a) { return result(as_list(a.at(0)).count(a.at(1))); }},
    // dict
    {"dict.new", [](args_t const& a) { return a.empty() ? result(py::dict()) : result(py::dict(a.at(0))); }},
    {"dict.clear", [](args_t const& a) { as_dict(a.at(0)).clear(); return none(); }},
    {"dict.copy", [](args_t const& a) { return result(as_dict(a.at(0)).copy()); }},
    {"dict.get", [](args_t const& a) {
        py::dict d = as_dict(a.at(0));
        // Two arguments are the dict and the key, leaving the default to the member; otherwise the
        // third argument is the default.
        return a.size() == 2 ? d.get(a.at(1)) : d.get(a.at(1), a.at(2));
    }},
    {"dict.has_key", [](args_t const& a) { return result(as_dict(a.at(0)).has_key(a.at(1))); }},
    {"dict.items", [](args_t const& a) { return result(as_dict(a.at(0)).items()); }},
    {"dict.keys", [](args_t const& a) { return result(as_dict(a.at(0)).keys()); }},
    {"dict.values", [](args_t const& a) { return result(as_dict(a.at(0)).values()); }},
    {"dict.iteritems", [](args_t const& a) { return as_dict(a.at(0)).iteritems(); }},
    {"dict.iterkeys", [](args_t const& a) { return as_dict(a.at(0)).iterkeys(); }},
    {"dict.itervalues", [](args_t const& a) { return as_dict(a.at(0)).itervalues(); }},
    {"dict.popitem", [](args_t const& a) { return result(as_dict(a.at(0)).popitem()); }},
    {"dict.setdefault", [](args_t const& a) {
        py::dict d = as_dict(a.at(0));
        // Chosen by count as in dict.get, but a missing key is also stored in the caller's dict.
        return a.size() == 2 ? d.setdefault(a.at(1)) : d.setdefault(a.at(1), a.at(2));
    }},
    {"dict.update", [](args_t const& a) { as_dict(a.at(0)).update(a.at(1)); return none(); }},
    // tuple, long_, slice, str construction
    {"tuple.new", [](args_t const& a) { return a.empty() ? result(py::tuple()) : result(py::tuple(a.at(0))); }},
    {"make_tuple", [](args_t const& a) { return result(py::make_tuple(1, "two", 3.5, a.at(0))); }},
    {"long.new", [](args_t const& a) {
        // The count includes no object to act on, unlike the member entries: none, a value, or a
        // value with its base. "ff" and 16 give 255, the same number long.from_cpp makes from C++
        // arguments.
        if (a.empty()) return result(py::long_());
        if (a.size() == 1) return result(py::long_(a[0]));
        return result(py::long_(a[0], a[1]));
    }},
    {"long.from_cpp", [](args_t const&) { return result(py::long_(std::string("ff"), 16)); }},
    {"slice.new", [](args_t const& a) {
        // None stands for an absent part here.
        auto part = [&](std::size_t i) { return a.at(i).is_none() ? nullptr : a.at(i).ptr(); };
        (void)part;
        // All three parts must be passed, with None for an absent one: None, 5, None gives
        // slice(None, 5, None). slice.stop_only covers the form that marks the absent start with
        // py::_.
        py::slice s(a.at(0).is_none() ? py::object() : a.at(0), a.at(1).is_none() ? py::object() : a.at(1),
                    a.at(2).is_none() ? py::object() : a.at(2));
        return result(s);
    }},
    {"slice.stop_only", [](args_t const& a) { return result(py::slice(py::_, a.at(0))); }},
    {"slice.parts", [](args_t const& a) {
        py::slice s = adopt_as<py::slice>(a.at(0));
        // One tuple carries all three parts back, so a single call checks every accessor.
        return result(py::make_tuple(s.start(), s.stop(), s.step()));
    }},
    {"str.new", [](args_t const& a) { return a.empty() ? result(py::str()) : result(py::str(a.at(0))); }},
    {"str.from_range", [](args_t const& a) {
        static char const text[] = "hello, world";
        // Offsets into the text, the end excluded: 7 and 12 give "world", and two equal offsets
        // give an empty string.
        long from = c_long(a.at(0)), to = c_long(a.at(1));
        return result(py::str(text + from, text + to));
    }},
    {"str.from_length", [](args_t const& a) {
        // The null in the middle shows that the length, not a terminator, ends the text: 5 gives
        // "hello" and 11 gives all of it, null included.
        static char const text[] = "hello\0world";
        return result(py::str(text, c_long(a.at(0))));
    }},
    {"str.from_huge_length", [](args_t const&) {
        // One more than the longest length Python can express. The cast comes before the addition
        // because adding 1 to the signed maximum would overflow.
        return result(py::str("x", static_cast<std::size_t>(PY_SSIZE_T_MAX) + 1));
    }},
    {"str.from_null", [](args_t const&) { return result(py::str(static_cast<char const*>(nullptr))); }},
    {"str.from_cpp", [](args_t const&) { return result(py::str(std::string("cpp"))); }},
    // parameters and results of wrapper types
    {"param.object", [](args_t const& a) { return as_parameter<py::object>(a.at(0)); }},
    {"param.str", [](args_t const& a) { return as_parameter<py::str>(a.at(0)); }},
    {"param.list", [](args_t const& a) { return as_parameter<py::list>(a.at(0)); }},
    {"param.dict", [](args_t const& a) { return as_parameter<py::dict>(a.at(0)); }},
    {"param.tuple", [](args_t const& a) { return as_parameter<py::tuple>(a.at(0)); }},
    {"param.long", [](args_t const& a) { return as_parameter<py::long_>(a.at(0)); }},
    {"param.slice", [](args_t const& a) { return as_parameter<py::slice>(a.at(0)); }},
    // code execution; None namespaces are the defaults
    {"import", [](args_t const& a) { return py::import(as_str(a.at(0))); }},
    {"eval", [](args_t const& a) { return py::eval(as_str(a.at(0)), ns(a, 1), ns(a, 2)); }},
    {"exec", [](args_t const& a) { return py::exec(as_str(a.at(0)), ns(a, 1), ns(a, 2)); }},
    {"exec_statement", [](args_t const& a) { return py::exec_statement(as_str(a.at(0)), ns(a, 1), ns(a, 2)); }},
    {"exec_file", [](args_t const& a) { return py::exec_file(as_str(a.at(0)), ns(a, 1), ns(a, 2)); }},
    // str members, every arity
    {"str.capitalize",
        [](args_t const& a) {
            // In this and the following str entries a[0] is the string itself, so a size of 1
            // means the member is called without arguments. The size picks the overload, and a
            // count with no overload raises TypeError.
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.capitalize());
            return wrong_arity();
        }},
    {"str.center",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            // The only argument is the width; the entries for center, ljust and rjust pass no fill
            // character.
            if (a.size() == 2) return result(s.center(a[1]));
            return wrong_arity();
        }},
    {"str.expandtabs",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.expandtabs());
            if (a.size() == 2) return result(s.expandtabs(a[1]));
            return wrong_arity();
        }},
    {"str.join",
        [](args_t const& a) {
            // The adopted string is the separator and a[1] the items: "," with ["a", "b"] gives
            // "a,b".
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.join(a[1]));
            return wrong_arity();
        }},
    {"str.ljust",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.ljust(a[1]));
            return wrong_arity();
        }},
    {"str.lower",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.lower());
            return wrong_arity();
        }},
    {"str.lstrip",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.lstrip());
            return wrong_arity();
        }},
    {"str.replace",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 3) return result(s.replace(a[1], a[2]));
            // The extra argument limits how many occurrences are replaced, counted from the left.
            if (a.size() == 4) return result(s.replace(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.rjust",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.rjust(a[1]));
            return wrong_arity();
        }},
    {"str.rstrip",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.rstrip());
            return wrong_arity();
        }},
    {"str.strip",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.strip());
            return wrong_arity();
        }},
    {"str.swapcase",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.swapcase());
            return wrong_arity();
        }},
    {"str.title",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.title());
            return wrong_arity();
        }},
    {"str.translate",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.translate(a[1]));
            // The second argument is the set of characters to delete in Python 2's str.translate;
            // Python 3's takes the table alone.
            if (a.size() == 3) return result(s.translate(a[1], a[2]));
            return wrong_arity();
        }},
    {"str.upper",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.upper());
            return wrong_arity();
        }},
    {"str.count",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            // The optional arguments bound the search like a slice. For "a" in "banana" the count
            // is 3, from index 2 it is 2, and from 2 up to 5 it is 1.
            if (a.size() == 2) return result(s.count(a[1]));
            if (a.size() == 3) return result(s.count(a[1], a[2]));
            if (a.size() == 4) return result(s.count(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.encode",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.encode());
            // The arguments are the encoding name, then the error handling, such as "ascii" and
            // "ignore".
            if (a.size() == 2) return result(s.encode(a[1]));
            if (a.size() == 3) return result(s.encode(a[1], a[2]));
            return wrong_arity();
        }},
    {"str.endswith",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.endswith(a[1]));
            // The bounds select a part first, and the suffix must end that part: "banana" ends
            // with "nan" when the bounds are 0 and 5.
            if (a.size() == 3) return result(s.endswith(a[1], a[2]));
            if (a.size() == 4) return result(s.endswith(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.find",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            // Text that is not found gives -1 here, where str.index raises ValueError.
            if (a.size() == 2) return result(s.find(a[1]));
            if (a.size() == 3) return result(s.find(a[1], a[2]));
            if (a.size() == 4) return result(s.find(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.index",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.index(a[1]));
            if (a.size() == 3) return result(s.index(a[1], a[2]));
            if (a.size() == 4) return result(s.index(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.rfind",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            // Finds the last occurrence but still counts its position from the start: "a" in
            // "banana" is at 5, and at 3 when the bounds are 0 and 5.
            if (a.size() == 2) return result(s.rfind(a[1]));
            if (a.size() == 3) return result(s.rfind(a[1], a[2]));
            if (a.size() == 4) return result(s.rfind(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.rindex",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.rindex(a[1]));
            if (a.size() == 3) return result(s.rindex(a[1], a[2]));
            if (a.size() == 4) return result(s.rindex(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.split",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            // Without a separator runs of whitespace split the text; with one, each occurrence
            // does. "a b" written with two spaces gives two items the first way and three for a
            // separator of " ", the middle one empty.
            if (a.size() == 1) return result(s.split());
            if (a.size() == 2) return result(s.split(a[1]));
            if (a.size() == 3) return result(s.split(a[1], a[2]));
            return wrong_arity();
        }},
    {"str.splitlines",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.splitlines());
            // The argument says whether each line keeps its line ending.
            if (a.size() == 2) return result(s.splitlines(a[1]));
            return wrong_arity();
        }},
    {"str.startswith",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 2) return result(s.startswith(a[1]));
            if (a.size() == 3) return result(s.startswith(a[1], a[2]));
            if (a.size() == 4) return result(s.startswith(a[1], a[2], a[3]));
            return wrong_arity();
        }},
    {"str.isalnum",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            // The tests from here to str.isupper are all False for an empty string.
            if (a.size() == 1) return result(s.isalnum());
            return wrong_arity();
        }},
    {"str.isalpha",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.isalpha());
            return wrong_arity();
        }},
    {"str.isdigit",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.isdigit());
            return wrong_arity();
        }},
    {"str.islower",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            // Characters without case do not count against it: "a1" is lower case, "1" alone is
            // not.
            if (a.size() == 1) return result(s.islower());
            return wrong_arity();
        }},
    {"str.isspace",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.isspace());
            return wrong_arity();
        }},
    {"str.istitle",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.istitle());
            return wrong_arity();
        }},
    {"str.isupper",
        [](args_t const& a) {
            py::str s = as_str(a.at(0));
            if (a.size() == 1) return result(s.isupper());
            return wrong_arity();
        }},
    };
    return table;
}

PyObject *run(PyObject *, PyObject *args) {
    // The first argument tuple reaches the table code whole, operation name included, and the
    // module argument is not used.
    return operation_table::run(operations(), args);
}

PyObject *operation_names(PyObject *, PyObject *) {
    PyObject *out = PyList_New(0);
    for (auto const &entry : operations()) {
        // Reads the same table as run, so a test can compare the names it covers with those that
        // exist.
        PyObject *name = PyUnicode_FromString(entry.first.c_str());
        PyList_Append(out, name);
        // PyList_Append takes a reference of its own, so the one from creating the name is
        // released here.
        Py_DECREF(name);
    }
    return out;
}

} // namespace

QUORL_PYTHON_MODULE(wrappers) {
    // Static because a Python function object keeps a pointer to its PyMethodDef and no copy; the
    // array must outlive every function made from it.
    static PyMethodDef methods[] = {{"run", run, METH_VARARGS, nullptr},
                                    {"operation_names", operation_names, METH_NOARGS, nullptr},
                                    {nullptr, nullptr, 0, nullptr}};
    // Default-constructed, this is the current scope, the module being initialised, so the
    // attributes set below land there.
    py::scope here;
    // The entry with a null name ends the loop. PyCFunction_NewEx returns a new reference, which
    // the handle takes over.
    for (PyMethodDef *m = methods; m->ml_name; ++m) // the C API's own functions, as in any module
        here.attr(m->ml_name) = py::object(py::handle<>(PyCFunction_NewEx(m, nullptr, nullptr)));
}
