// The global interpreter lock around C++ code.
//
//   {
//       gil_scoped_release unlocked; // other Python threads run meanwhile
//       long_computation();
//       {
//           gil_scoped_acquire locked; // back in Python, from any thread
//           callback();
//       }
//   }
//   def("solve", &solve, release_gil()); // converts with the GIL, calls solve without it
//
// Both guards nest. gil_scoped_acquire works on any thread, also one that never had a thread
// state (a thread started by C++); gil_scoped_release does nothing on a thread that does not hold
// the GIL.
#pragma once

#include <quorl/python/def.hpp>
#include <quorl/python/detail/compat.hpp>

namespace quorl::python {

namespace detail {
// Whether the calling thread holds the GIL (false on a thread without a thread state).
QUORL_PYTHON_DECL bool thread_holds_gil() noexcept;
} // namespace detail

// Takes the GIL for the guard's lifetime (PyGILState_Ensure / PyGILState_Release).
class gil_scoped_acquire {
public:
    gil_scoped_acquire() noexcept : m_state(PyGILState_Ensure()) {}
    ~gil_scoped_acquire() { PyGILState_Release(m_state); }
    gil_scoped_acquire(gil_scoped_acquire const &) = delete;
    gil_scoped_acquire &operator=(gil_scoped_acquire const &) = delete;

private:
    PyGILState_STATE m_state;
};

// Lets other threads run Python code for the guard's lifetime, and takes the GIL back on
// destruction (also when an exception leaves the scope).
class gil_scoped_release {
public:
    gil_scoped_release() noexcept
        : m_saved(detail::thread_holds_gil() ? PyEval_SaveThread() : nullptr) {}
    ~gil_scoped_release() {
        if (m_saved)
            PyEval_RestoreThread(m_saved);
    }
    gil_scoped_release(gil_scoped_release const &) = delete;
    gil_scoped_release &operator=(gil_scoped_release const &) = delete;

private:
    PyThreadState *m_saved;
};

namespace detail {
template <> struct releases_gil<gil_scoped_release> : std::true_type {};
} // namespace detail

// The extra of def/.def: arguments are converted with the GIL held, the C++ callable runs
// without it, and the result is converted after the GIL is taken back. The callable must not
// touch Python objects unless it takes the GIL with gil_scoped_acquire.
inline detail::release_gil_t release_gil() noexcept {
    return {};
}

} // namespace quorl::python
