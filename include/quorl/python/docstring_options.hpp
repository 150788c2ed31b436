// docstring_options: which parts of a generated docstring later bindings store.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python {

namespace objects {
class function;
}

// The flags are process-wide and act at binding time only. An object saves them when it is
// constructed and writes the saved values back when it is destroyed; its member functions change
// the process-wide flags, not the object.
class QUORL_PYTHON_DECL docstring_options {
public:
    explicit docstring_options(bool show_all = true) {
        save();
        set(show_all, show_all, show_all);
    }
    docstring_options(bool show_user_defined, bool show_signatures) {
        save();
        set(show_user_defined, show_signatures, show_signatures);
    }
    // Note the order: Python signatures before C++ signatures.
    docstring_options(bool show_user_defined, bool show_py_signatures, bool show_cpp_signatures) {
        save();
        set(show_user_defined, show_py_signatures, show_cpp_signatures);
    }
    ~docstring_options() {
        show_user_defined_ = m_saved_show_user_defined;
        show_cpp_signatures_ = m_saved_show_cpp_signatures;
        show_py_signatures_ = m_saved_show_py_signatures;
    }
    docstring_options(docstring_options const &) = delete;
    docstring_options &operator=(docstring_options const &) = delete;

    void enable_user_defined() { show_user_defined_ = true; }
    void disable_user_defined() { show_user_defined_ = false; }
    void enable_py_signatures() { show_py_signatures_ = true; }
    void disable_py_signatures() { show_py_signatures_ = false; }
    void enable_cpp_signatures() { show_cpp_signatures_ = true; }
    void disable_cpp_signatures() { show_cpp_signatures_ = false; }
    void enable_signatures() { show_py_signatures_ = show_cpp_signatures_ = true; }
    void disable_signatures() { show_py_signatures_ = show_cpp_signatures_ = false; }
    void enable_all() { show_user_defined_ = show_py_signatures_ = show_cpp_signatures_ = true; }
    void disable_all() { show_user_defined_ = show_py_signatures_ = show_cpp_signatures_ = false; }

    // The docstring a class, enumeration or property binding stores: `doc` while user docstrings
    // are shown, none otherwise (functions compose theirs with the signatures).
    static char const *user_doc(char const *doc) noexcept {
        return show_user_defined_ ? doc : nullptr;
    }

private:
    void save() {
        m_saved_show_user_defined = show_user_defined_;
        m_saved_show_cpp_signatures = show_cpp_signatures_;
        m_saved_show_py_signatures = show_py_signatures_;
    }
    void set(bool user_defined, bool py_signatures, bool cpp_signatures) {
        show_user_defined_ = user_defined;
        show_py_signatures_ = py_signatures;
        show_cpp_signatures_ = cpp_signatures;
    }

    friend class objects::function;

    static volatile bool show_user_defined_;
    static volatile bool show_cpp_signatures_;
    static volatile bool show_py_signatures_;
    bool m_saved_show_user_defined;
    bool m_saved_show_cpp_signatures;
    bool m_saved_show_py_signatures;
};

} // namespace quorl::python
