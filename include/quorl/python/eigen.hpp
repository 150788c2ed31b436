// Eigen matrices and vectors as NumPy arrays: dense matrices by value both ways, Eigen::Ref and
// Eigen::Map parameters viewing the caller's array, and Eigen::SparseMatrix to and from
// scipy.sparse. Opt-in: include it (and have Eigen 3.3 or later) where the bindings need it.
//
//   def("solve", [](Eigen::Ref<Eigen::MatrixXd const> a, Eigen::VectorXd b) -> Eigen::VectorXd {
//       return a.lu().solve(b); });
#pragma once

#include <quorl/python/array.hpp>
#include <quorl/python/buffer.hpp>
#include <quorl/python/extract.hpp>
#include <quorl/python/import.hpp>
#include <quorl/python/tuple.hpp>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quorl::python::detail::eigen {

// What an Eigen parameter of dense type M needs: its element format, fixed extents and order.
template <class M> struct dense_traits {
    using scalar = typename M::Scalar;
    // Eigen sets this when either extent is fixed at 1, so both Matrix<S, Dynamic, 1> and
    // Matrix<S, 1, Dynamic> count; row_major then tells a row from a column.
    static constexpr bool vector = M::IsVectorAtCompileTime;
    static constexpr bool row_major = M::IsRowMajor;
    // Eigen::Dynamic becomes `any`, the value that the extent check in acquire_dense skips and
    // describe() prints as a word.
    static constexpr Py_ssize_t rows =
        M::RowsAtCompileTime == Eigen::Dynamic ? any : M::RowsAtCompileTime;
    static constexpr Py_ssize_t cols =
        M::ColsAtCompileTime == Eigen::Dynamic ? any : M::ColsAtCompileTime;

    // "[format 'd', shape (3, any)]" and what the parameter asks beyond that.
    static std::string describe(char const *how) {
        auto extent = [](Py_ssize_t e) {
            return e == any ? std::string("any") : std::to_string(e);
        };
        // For Matrix<double, 3, Dynamic> and "copied" the result is "[format 'd', shape (3, any),
        // copied]"; a fixed vector of three gives "shape (3,)" instead, and an empty `how` adds no
        // trailing comma.
        std::string text = std::string("[format '") + format_descriptor<scalar>::value + "', ";
        if (vector)
            text +=
                "shape (" +
                extent(M::SizeAtCompileTime == Eigen::Dynamic ? any
                                                              : Py_ssize_t(M::SizeAtCompileTime)) +
                ",)";
        else
            text += "shape (" + extent(rows) + ", " + extent(cols) + ")";
        return text + (*how ? std::string(", ") + how : std::string()) + "]";
    }
};

// A buffer held for an Eigen parameter, read as rows x cols with strides in elements.
struct dense_view {
    // Uninitialized until an acquisition succeeds; read it only while `held` is true.
    Py_buffer view;
    // The one record of whether `view` must be released. Whoever releases the buffer early has to
    // clear it, or the destructor releases it a second time.
    bool held = false;
    Py_ssize_t rows = 0, cols = 0, row_stride = 0, col_stride = 0;

    dense_view() = default;
    // A copy would carry the same Py_buffer and release it twice.
    dense_view(dense_view const &) = delete;
    dense_view &operator=(dense_view const &) = delete;
    ~dense_view() {
        if (held)
            PyBuffer_Release(&view);
    }
};

// Acquires a buffer of `source` fitting the dense type M (1-D for vectors, 2-D for matrices,
// fixed extents checked); with `convert`, a NumPy copy in the second pass of overload dispatch.
template <class M>
bool acquire_dense(PyObject *source, bool writable, bool convert, dense_view &out) noexcept {
    using traits = dense_traits<M>;
    using scalar = typename traits::scalar;
    // Rank and extents are checked after the acquisition, further down, where a vector type may
    // accept either one or two dimensions.
    array_requirements const r = {format_descriptor<scalar>::value,
                                  sizeof(scalar),
                                  alignof(scalar),
                                  -1,
                                  nullptr,
                                  0,
                                  writable,
                                  convert};
    out.held = acquire_array(source, r, out.view);
    // The converting attempt runs only when the direct one failed without a Python error, so a
    // pending error is not buried under a second try.
    if (!out.held && convert && !PyErr_Occurred())
        out.held = acquire_converted_array(source, r, out.view);
    if (!out.held)
        return false;
    // Buffer strides are in bytes and Eigen's are in elements: a C-ordered 3x4 array of doubles
    // has strides (32, 8), stored here as row_stride 4 and col_stride 1.
    Py_ssize_t const item = sizeof(scalar);
    Py_buffer const &v = out.view;
    bool fits = true;
    if (v.ndim == 2) {
        out.rows = v.shape[0];
        out.cols = v.shape[1];
        out.row_stride = v.strides[0] / item;
        out.col_stride = v.strides[1] / item;
        // A vector type takes a one-column (or one-row) matrix.
        if (traits::vector && (traits::row_major ? out.rows != 1 : out.cols != 1))
            fits = false;
    } else if (v.ndim == 1 && traits::vector) {
        // A 1-D array becomes a single row or column. The stride across it is never stepped, but n
        // * s keeps it consistent: 5 contiguous doubles for a column vector give rows 5, cols 1,
        // row_stride 1, col_stride 5, which is the outer stride that map_argument expects of
        // packed memory.
        Py_ssize_t const n = v.shape[0], s = v.strides[0] / item;
        if (traits::row_major) {
            out.rows = 1, out.cols = n, out.col_stride = s, out.row_stride = n * s;
        } else {
            out.rows = n, out.cols = 1, out.row_stride = s, out.col_stride = n * s;
        }
    } else {
        // Reached by a 1-D array offered to a matrix type, and by zero or more than two
        // dimensions.
        fits = false;
    }
    // Compares fixed extents only, so a 4x3 array is refused for Matrix<double, 3, Dynamic> while
    // a 3x4 one passes.
    if (fits && ((traits::rows != any && out.rows != traits::rows) ||
                 (traits::cols != any && out.cols != traits::cols)))
        fits = false;
    // A buffer of the wrong shape is given back at once, so a false result always means that
    // nothing is held and the destructor has nothing to do.
    if (!fits) {
        PyBuffer_Release(&out.view);
        out.held = false;
    }
    return fits;
}

// The strides of M's storage order: inner (between neighbours in a column of a column-major
// matrix) and outer.
inline Py_ssize_t inner_stride(dense_view const &v, bool row_major) {
    // With row_stride 4 and col_stride 1 (a C-ordered 3x4 array) a row-major M sees inner 1 and
    // outer 4, a column-major M inner 4 and outer 1. The argument classes below decide between
    // viewing, copying and refusing on these two numbers.
    return row_major ? v.col_stride : v.row_stride;
}
inline Py_ssize_t outer_stride(dense_view const &v, bool row_major) {
    return row_major ? v.row_stride : v.col_stride;
}

// Both strides are run-time values, so this map can describe an array of either order, or a slice
// with gaps. It serves as the source of copies.
template <class M>
using strided_map = Eigen::Map<M, 0, Eigen::Stride<Eigen::Dynamic, Eigen::Dynamic>>;

// Requires a held view. The map only points into the buffer and must not be used after its
// release.
template <class M, class S = typename M::Scalar> strided_map<M> map_strided(dense_view const &v) {
    bool const rm = dense_traits<std::remove_const_t<M>>::row_major;
    // Eigen::Stride takes the outer stride first, then the inner one; swapped, the elements would
    // be read transposed or out of bounds.
    return strided_map<M>(
        static_cast<S *>(v.view.buf), v.rows, v.cols,
        Eigen::Stride<Eigen::Dynamic, Eigen::Dynamic>(outer_stride(v, rm), inner_stride(v, rm)));
}

// Names a parameter type in signatures and argument errors, once.
template <class A>
inline bool const named = [] {
    // The initializer runs once for each argument class. The constructors mention `named<...>` in
    // a discarded expression because a variable template is instantiated only when something uses
    // it.
    name_type(typeid(typename A::parameter), std::string("Eigen ") + A::description());
    // Classes that never copy are not declared as converting; `converts` must therefore agree with
    // the `convert` flag that the class passes to acquire_dense.
    if (A::converts)
        declare_array_conversion(typeid(typename A::parameter));
    return true;
}();

// M, M const&: a copy of any array of the right dtype and shape (converted if needed).
template <class M> class value_argument {
public:
    using parameter = M;
    static constexpr bool converts = true;
    // Only acquires the buffer; failure shows as convertible() being false. Building the matrix
    // may allocate and throw, so it waits for operator(), outside this noexcept constructor.
    explicit value_argument(PyObject *source) noexcept {
        (void)named<value_argument>;
        acquire_dense<M>(source, false, true, m_view);
    }
    bool convertible() const noexcept { return m_view.held; }
    // Call only after convertible() returned true, since it reads the held view. The returned
    // reference points to m_value and lasts as long as this argument object.
    M const &operator()() {
        leave_array_conversion_pass();
        // Eigen copies element by element through the strided map, so any source layout ends up
        // packed in M's own order.
        m_value.emplace(map_strided<M const>(m_view));
        return *m_value;
    }
    static std::string description() { return dense_traits<M>::describe("copied"); }

private:
    dense_view m_view;
    std::optional<M> m_value;
};

// Eigen::Ref<M const>: the caller's memory when its layout fits Ref's strides, a copy otherwise.
template <class M> class const_ref_argument {
    using ref = Eigen::Ref<M const>;

public:
    using parameter = ref;
    static constexpr bool converts = true;
    explicit const_ref_argument(PyObject *source) noexcept {
        (void)named<const_ref_argument>;
        // Asks for a read-only buffer, so arrays that are not writable are accepted as well.
        acquire_dense<M>(source, false, true, m_view);
    }
    bool convertible() const noexcept { return m_view.held; }
    // Eigen chooses between viewing and copying from the map's type, not from run-time strides.
    // This test therefore picks the type: a unit inner stride gives a map that Ref can point
    // through, anything else the fully strided map that makes it copy. For a column-major M, a
    // Fortran-ordered 3x4 array (inner 1, outer 3) is viewed and a C-ordered one (inner 4) is
    // copied. With at most one element no stride is ever stepped, so its value does not matter.
    ref const &operator()() {
        leave_array_conversion_pass();
        bool const rm = dense_traits<M>::row_major;
        if (inner_stride(m_view, rm) == 1 || m_view.rows * m_view.cols <= 1)
            m_ref.emplace(unit_map<M const>(m_view));
        else
            m_ref.emplace(map_strided<M const>(m_view)); // Ref copies what it cannot view
        return *m_ref;
    }
    static std::string description() {
        return dense_traits<M>::describe("viewed when contiguous along the inner axis, copied "
                                         "otherwise");
    }

    // Public because mutable_ref_argument uses it too. N is M or M const and decides whether the
    // map allows writing. The caller must have checked that the inner stride is 1 or that there is
    // at most one element.
    template <class N> static auto unit_map(dense_view const &v) {
        // Ref's default strides: unit inner stride, any outer stride for matrices.
        using stride = std::conditional_t<dense_traits<M>::vector, Eigen::InnerStride<1>,
                                          Eigen::OuterStride<>>;
        auto *data = static_cast<typename M::Scalar *>(v.view.buf);
        // InnerStride<1> is fixed by its type and needs no value, while the outer stride is passed
        // at run time. The first 3 rows of a Fortran-ordered 10x4 array have inner stride 1 and
        // outer stride 10, so a column-major Ref can view them in place.
        if constexpr (dense_traits<M>::vector)
            return Eigen::Map<N, 0, stride>(data, v.rows, v.cols);
        else
            return Eigen::Map<N, 0, stride>(data, v.rows, v.cols,
                                            stride(outer_stride(v, dense_traits<M>::row_major)));
    }

private:
    dense_view m_view; // released after the Ref that reads it
    // Optional because the Ref can be built only once the buffer is known to fit. When Eigen had
    // to copy, the copy lives inside this Ref.
    std::optional<ref> m_ref;
};

// Eigen::Ref<M>: the caller's writable memory, never a copy (refused when the layout does not
// fit).
template <class M> class mutable_ref_argument {
    using ref = Eigen::Ref<M>;

public:
    using parameter = ref;
    static constexpr bool converts = false; // a copy would lose the writes
    explicit mutable_ref_argument(PyObject *source) noexcept {
        (void)named<mutable_ref_argument>;
        // Asks for a writable buffer without conversion. If the inner stride is not 1, the buffer
        // is released again and the argument reports itself as not convertible, so a function
        // never writes into a temporary. Arrays of at most one element pass whatever their stride.
        if (acquire_dense<M>(source, true, false, m_view) &&
            inner_stride(m_view, dense_traits<M>::row_major) != 1 &&
            m_view.rows * m_view.cols > 1) {
            PyBuffer_Release(&m_view.view);
            m_view.held = false;
        }
    }
    bool convertible() const noexcept { return m_view.held; }
    ref &operator()() {
        // Instantiated with M rather than M const, which makes the map writable and lets a
        // non-const Ref bind to it. Writes go straight to the buffer of the caller's array.
        m_ref.emplace(const_ref_argument<M>::template unit_map<M>(m_view));
        return *m_ref;
    }
    static std::string description() {
        return dense_traits<M>::describe(
            "writable, contiguous along the inner axis: never copied");
    }

private:
    dense_view m_view;
    std::optional<ref> m_ref;
};

// Eigen::Map<M> and Eigen::Map<M const>: memory contiguous in M's storage order, never copied.
template <class N> class map_argument {
    using M = std::remove_const_t<N>;

public:
    using parameter = Eigen::Map<N>;
    static constexpr bool converts = false;
    // A writable buffer is requested only when N is not const, so Map<M const> also takes
    // read-only arrays.
    explicit map_argument(PyObject *source) noexcept {
        (void)named<map_argument>;
        bool const rm = dense_traits<M>::row_major;
        // A plain Map has no strides of its own, so the elements must be packed: inner stride 1
        // and an outer stride equal to the inner length. For a column-major 3x4 map the outer
        // stride must be 3; three rows cut from a 10-row Fortran array have 10 and are refused,
        // although Ref would view them. With a single column (or row, for row-major) the outer
        // stride is never used and is not compared.
        if (acquire_dense<M>(source, !std::is_const_v<N>, false, m_view) &&
            m_view.rows * m_view.cols > 1 &&
            (inner_stride(m_view, rm) != 1 ||
             (outer_stride(m_view, rm) != (rm ? m_view.cols : m_view.rows) &&
              (rm ? m_view.rows : m_view.cols) > 1))) {
            PyBuffer_Release(&m_view.view);
            m_view.held = false;
        }
    }
    bool convertible() const noexcept { return m_view.held; }
    // The map is returned by value but points into the buffer held by this object, so it is valid
    // only while the argument object lives.
    Eigen::Map<N> operator()() {
        return Eigen::Map<N>(static_cast<typename M::Scalar *>(m_view.view.buf), m_view.rows,
                             m_view.cols);
    }
    static std::string description() {
        return dense_traits<M>::describe(std::is_const_v<N> ? "contiguous in its order"
                                                            : "writable, contiguous in its order");
    }

private:
    // Holding the buffer for the object's whole life keeps the memory behind the returned map
    // valid.
    dense_view m_view;
};

// A dense result: the matrix moved to the heap, viewed by a NumPy array (vectors as 1-D ones).
template <class M> PyObject *dense_to_python(M &&value) {
    using traits = dense_traits<std::decay_t<M>>;
    using plain = typename std::decay_t<M>::PlainObject;
    // The array created below reads this object's storage after the function has returned, hence
    // the heap. An rvalue is moved and an lvalue copied. PlainObject is the type that owns its
    // elements, even if M is an expression.
    auto *moved = new plain(std::forward<M>(value));
    Py_ssize_t const item = sizeof(typename plain::Scalar);
    Py_ssize_t shape[2] = {moved->rows(), moved->cols()};
    // In bytes, as NumPy counts them: a 3x4 matrix of doubles gives (8, 24) in column-major order
    // and (32, 8) in row-major order.
    Py_ssize_t strides[2] = {traits::row_major ? moved->cols() * item : item,
                             traits::row_major ? item : moved->rows() * item};
    // Row and column vectors alike become 1-D with size() elements; the second entries of both
    // arrays are then ignored because the dimension count passed below is 1.
    if (traits::vector) {
        shape[0] = moved->size();
        strides[0] = item;
    }
    // The data pointer comes from the heap object, not from `value`: a fixed-size matrix stores
    // its elements inside itself, so moving it changes their address. The callback at the end
    // deletes the matrix through its real type.
    handle<> memory(array_memory_new(moved->data(), item,
                                     format_descriptor<typename plain::Scalar>::value,
                                     traits::vector ? 1 : 2, shape, strides, false, nullptr, moved,
                                     [](void *p) { delete static_cast<plain *>(p); }));
    // The handle keeps its reference during this call and drops it on return.
    return array_to_python(memory.get());
}

// NumPy's one-character type code of an element type (its dtype name for astype).
template <class S> char const *numpy_code() {
    // The buffer protocol writes complex formats as "Zd" and "Zf", which NumPy does not accept as
    // dtype names, so astype gets "D" or "F".
    if constexpr (std::is_same_v<S, std::complex<double>>)
        return "D";
    else if constexpr (std::is_same_v<S, std::complex<float>>)
        return "F";
    else
        return format_descriptor<S>::value;
}

// Eigen::SparseMatrix from anything with scipy.sparse's tocsc()/tocsr(): copied.
template <class M> class sparse_argument {
    using scalar = typename M::Scalar;
    using index = typename M::StorageIndex;

public:
    // Stores a borrowed pointer; the source must stay alive until operator() has run.
    explicit sparse_argument(PyObject *source) noexcept : m_source(source) {
        // Tests for attributes instead of a type, so SciPy need not be imported here. The costly
        // conversion is left to operator().
        m_ok = PyObject_HasAttrString(source, "tocsc") && PyObject_HasAttrString(source, "shape");
    }
    bool convertible() const noexcept { return m_ok; }
    M operator()() {
        api::object o(python::borrowed(m_source));
        // The compression follows M's storage order, so that the three arrays can be mapped
        // directly as M's own.
        api::object compressed = o.attr(M::IsRowMajor ? "tocsr" : "tocsc")();
        compressed = compressed.attr("astype")(numpy_code<scalar>());
        python::array values(compressed.attr("data"));
        // SciPy stores indices as 32-bit or 64-bit integers, depending on the matrix; the map
        // below reads them through a raw StorageIndex pointer and needs exactly that type.
        python::array inner(
            compressed.attr("indices").attr("astype")(format_descriptor<index>::value));
        python::array outer(
            compressed.attr("indptr").attr("astype")(format_descriptor<index>::value));
        api::object shape = compressed.attr("shape");
        Py_ssize_t const rows = extract<Py_ssize_t>(api::object(shape[0])),
                         cols = extract<Py_ssize_t>(api::object(shape[1]));
        // The map below trusts raw pointers and counts, so the lengths are compared first. A 3x4
        // matrix with 5 stored values needs 5 values, 5 inner indices and, in column-major order,
        // 4 + 1 = 5 outer offsets; in row-major order 3 + 1 = 4.
        if (!values.item_type_is_equivalent_to<scalar>() || values.ndim() != 1 ||
            inner.ndim() != 1 || outer.ndim() != 1 || values.size() != inner.size() ||
            outer.size() != (M::IsRowMajor ? rows : cols) + 1) {
            PyErr_SetString(PyExc_ValueError, "Eigen::SparseMatrix: the sparse matrix's data, "
                                              "indices and indptr do not agree");
            throw_error_already_set();
        }
        // Eigen expects the outer offsets before the inner indices, the reverse of SciPy's (data,
        // indices, indptr).
        Eigen::Map<M const> map(rows, cols, static_cast<index>(values.size()),
                                static_cast<index const *>(outer.data()),
                                static_cast<index const *>(inner.data()),
                                static_cast<scalar const *>(values.data()));
        // A deep copy: the map points into NumPy arrays that are released when this function
        // returns.
        return M(map);
    }

private:
    PyObject *m_source;
    bool m_ok = false;
};

template <class M> PyObject *sparse_to_python(M const &value) {
    using scalar = typename M::Scalar;
    using index = typename M::StorageIndex;
    // makeCompressed() modifies the matrix and `value` is const. An uncompressed matrix may have
    // unused room between its columns or rows, and the pointer ranges below are valid only once
    // that is gone.
    M copy = value;
    copy.makeCompressed();
    Py_ssize_t const outer_size = copy.outerSize(), nnz = copy.nonZeros();
    // Each array gets a vector of its own, which is moved into an ndarray below, so the Python
    // result does not depend on `copy`.
    std::vector<scalar> values(copy.valuePtr(), copy.valuePtr() + nnz);
    std::vector<index> inner(copy.innerIndexPtr(), copy.innerIndexPtr() + nnz);
    // One offset more than there are columns (or rows); the last one equals nnz.
    std::vector<index> outer(copy.outerIndexPtr(), copy.outerIndexPtr() + outer_size + 1);
    // SciPy is needed only when a sparse result is actually converted.
    api::object sparse = python::import("scipy.sparse");
    api::object data =
        make_tuple(ndarray<scalar>(std::move(values)), ndarray<index>(std::move(inner)),
                   ndarray<index>(std::move(outer)));
    // The shape is given explicitly because SciPy would otherwise infer it from the indices and
    // could lose trailing empty rows or columns.
    api::object result = sparse.attr(M::IsRowMajor ? "csr_matrix" : "csc_matrix")(
        data, make_tuple(copy.rows(), copy.cols()));
    // `result` drops its reference at the end of the function, so the caller is given one of its
    // own.
    return compat::new_ref(result.ptr());
}

} // namespace quorl::python::detail::eigen

namespace quorl::python::converter {
namespace detail {
namespace eig = python::detail::eigen;

template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Matrix<S, R, C, O, MR, MC>> {
    using type = eig::value_argument<Eigen::Matrix<S, R, C, O, MR, MC>>;
};
template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Matrix<S, R, C, O, MR, MC> const &> {
    using type = eig::value_argument<Eigen::Matrix<S, R, C, O, MR, MC>>;
};
template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Matrix<S, R, C, O, MR, MC> &> {
    // The condition depends on S, so it fails only when a binding really uses such a parameter,
    // not whenever the header is included.
    static_assert(sizeof(S) == 0,
                  "an Eigen matrix parameter taken by non-const reference would be a copy whose "
                  "changes are lost: take Eigen::Ref<M> to write into the caller's array");
};
// Matches Ref with its default options and stride only, the layout that unit_map produces.
template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Ref<Eigen::Matrix<S, R, C, O, MR, MC> const>> {
    using type = eig::const_ref_argument<Eigen::Matrix<S, R, C, O, MR, MC>>;
};
template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Ref<Eigen::Matrix<S, R, C, O, MR, MC> const> const &> {
    using type = eig::const_ref_argument<Eigen::Matrix<S, R, C, O, MR, MC>>;
};
template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Ref<Eigen::Matrix<S, R, C, O, MR, MC>>> {
    using type = eig::mutable_ref_argument<Eigen::Matrix<S, R, C, O, MR, MC>>;
};
template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Map<Eigen::Matrix<S, R, C, O, MR, MC>>> {
    using type = eig::map_argument<Eigen::Matrix<S, R, C, O, MR, MC>>;
};
// The const is passed on to map_argument, where it selects a read-only buffer request.
template <class S, int R, int C, int O, int MR, int MC>
struct select_arg_from_python<Eigen::Map<Eigen::Matrix<S, R, C, O, MR, MC> const>> {
    using type = eig::map_argument<Eigen::Matrix<S, R, C, O, MR, MC> const>;
};
template <class S, int O, class I> struct select_arg_from_python<Eigen::SparseMatrix<S, O, I>> {
    using type = eig::sparse_argument<Eigen::SparseMatrix<S, O, I>>;
};
// sparse_argument returns its matrix by value, so a const reference parameter binds to that
// temporary.
template <class S, int O, class I>
struct select_arg_from_python<Eigen::SparseMatrix<S, O, I> const &> {
    using type = eig::sparse_argument<Eigen::SparseMatrix<S, O, I>>;
};

template <class S, int R, int C, int O, int MR, int MC>
struct value_to_python<Eigen::Matrix<S, R, C, O, MR, MC>> {
    static PyObject *convert(Eigen::Matrix<S, R, C, O, MR, MC> const &m) {
        // `m` is a const lvalue, so the matrix is copied and the array shares no memory with the
        // C++ original.
        return eig::dense_to_python(m);
    }
    static PyTypeObject const *pytype() { return nullptr; }
};
template <class S, int O, class I> struct value_to_python<Eigen::SparseMatrix<S, O, I>> {
    static PyObject *convert(Eigen::SparseMatrix<S, O, I> const &m) {
        return eig::sparse_to_python(m);
    }
    static PyTypeObject const *pytype() { return nullptr; }
};
} // namespace detail

template <class S, int R, int C, int O, int MR, int MC>
struct expected_pytype_for_arg<Eigen::Matrix<S, R, C, O, MR, MC>>
    : python::detail::array_parameter {};
template <class S, int R, int C, int O, int MR, int MC>
struct expected_pytype_for_arg<Eigen::Matrix<S, R, C, O, MR, MC> const &>
    : python::detail::array_parameter {};
// Leaves options and stride open, so it covers more Ref types than the argument selection above,
// which takes the defaults only.
template <class M, int O, class St>
struct expected_pytype_for_arg<Eigen::Ref<M, O, St>> : python::detail::array_parameter {};
template <class M, int O, class St>
struct expected_pytype_for_arg<Eigen::Ref<M, O, St> const &> : python::detail::array_parameter {};
template <class M, int O, class St>
struct expected_pytype_for_arg<Eigen::Map<M, O, St>> : python::detail::array_parameter {};
} // namespace quorl::python::converter
