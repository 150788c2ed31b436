// The inheritance graph from C++: searches, the cast cache, downcasts through dynamic identity,
// and holders answering for base classes.
#include "test_support.hpp"

#include <quorl/python.hpp>
#include <quorl/python/object/inheritance.hpp>
#include <quorl/python/object/make_instance.hpp>

#include <memory>

namespace py = quorl::python;
namespace objects = quorl::python::objects;
using py::type_id;

namespace {

// Casts that count how often the search applies them.
template <class Tag> int calls = 0;
template <class S, class T> void *counted_upcast(void *p) {
    ++calls<std::pair<S, T>>;
    return objects::upcast<S, T>(p);
}
template <class S, class T> void *counted_downcast(void *p) {
    ++calls<std::pair<S, T>>;
    return objects::downcast<S, T>(p);
}
template <class S, class T> int count() {
    return calls<std::pair<S, T>>;
}

// Each test uses its own types: the graph and the cache are process-wide.
namespace chain {
struct A {
    int a = 1;
};
struct B : A {
    int b = 2;
};
struct D : B {
    int d = 3;
};
} // namespace chain

TEST(Inheritance, ChainOfUpcastsAndTheCache) {
    using namespace chain;
    objects::add_cast(type_id<D>(), type_id<B>(), &counted_upcast<D, B>, false);
    objects::add_cast(type_id<B>(), type_id<A>(), &counted_upcast<B, A>, false);
    D first, second;
    EXPECT_EQ(objects::find_static_type(&first, type_id<D>(), type_id<A>()),
              static_cast<A *>(&first));
    EXPECT_EQ((count<D, B>()), 1);
    EXPECT_EQ((count<B, A>()), 1);
    // Another object of the same type: one cache lookup, no cast applied.
    EXPECT_EQ(objects::find_static_type(&second, type_id<D>(), type_id<A>()),
              static_cast<A *>(&second));
    EXPECT_EQ((count<D, B>()), 1);
    EXPECT_EQ((count<B, A>()), 1);
    // A registration empties the quick memo in front of the cache; the cache still answers.
    objects::register_dynamic_id<chain::A>();
    EXPECT_EQ(objects::find_static_type(&second, type_id<D>(), type_id<A>()),
              static_cast<A *>(&second));
    EXPECT_EQ((count<D, B>()), 1);
    EXPECT_EQ((count<B, A>()), 1);
    // Source equal to target: the pointer itself.
    EXPECT_EQ(objects::find_static_type(&first, type_id<B>(), type_id<B>()), &first);
    // Upward only: no path from the base to the derived class.
    B b;
    EXPECT_EQ(objects::find_static_type(&b, type_id<B>(), type_id<D>()), nullptr);
}

namespace unknown {
struct X {};
struct Y {};
} // namespace unknown

TEST(Inheritance, UnknownTypesAndIsolatedTypes) {
    unknown::X x;
    EXPECT_EQ(objects::find_static_type(&x, type_id<unknown::X>(), type_id<unknown::X>()),
              nullptr);
    objects::register_dynamic_id<unknown::X>();
    objects::register_dynamic_id<unknown::Y>();
    // Known now: itself is found, nothing else is.
    EXPECT_EQ(objects::find_static_type(&x, type_id<unknown::X>(), type_id<unknown::X>()), &x);
    EXPECT_EQ(objects::find_static_type(&x, type_id<unknown::X>(), type_id<unknown::Y>()),
              nullptr);
    EXPECT_EQ(objects::find_dynamic_type(&x, type_id<unknown::X>(), type_id<unknown::Y>()),
              nullptr);
}

namespace multiple {
struct L {
    virtual ~L() = default;
    int l = 10;
};
struct R {
    virtual ~R() = default;
    int r = 20;
};
struct M : L, R {
    int m = 30;
};
} // namespace multiple

TEST(Inheritance, MultipleInheritanceOffsets) {
    using namespace multiple;
    objects::register_base_casts<M, L>();
    objects::register_base_casts<M, R>();
    M object;
    void *as_m = &object;
    auto *as_r = static_cast<R *>(&object);
    ASSERT_NE(static_cast<void *>(as_r), as_m);
    EXPECT_EQ(objects::find_static_type(as_m, type_id<M>(), type_id<R>()), as_r);
    EXPECT_EQ(objects::find_static_type(as_m, type_id<M>(), type_id<L>()),
              static_cast<L *>(&object));
    // Seen through its second base: down to M, then across to L.
    EXPECT_EQ(objects::find_dynamic_type(as_r, type_id<R>(), type_id<M>()), as_m);
    EXPECT_EQ(objects::find_dynamic_type(as_r, type_id<R>(), type_id<L>()),
              static_cast<L *>(&object));
    EXPECT_EQ(static_cast<L *>(objects::find_dynamic_type(as_r, type_id<R>(), type_id<L>()))->l,
              10);
    // Statically, an R is only an R.
    EXPECT_EQ(objects::find_static_type(as_r, type_id<R>(), type_id<L>()), nullptr);
    // A plain R (not part of an M) cannot be cast to M or L.
    R alone;
    EXPECT_EQ(objects::find_dynamic_type(&alone, type_id<R>(), type_id<M>()), nullptr);
    EXPECT_EQ(objects::find_dynamic_type(&alone, type_id<R>(), type_id<L>()), nullptr);
    // ... and that failure is cached under R's own layout only: the M is still found.
    EXPECT_EQ(objects::find_dynamic_type(as_r, type_id<R>(), type_id<L>()),
              static_cast<L *>(&object));
}

namespace poly {
struct Base {
    virtual ~Base() = default;
};
struct D1 : Base {
    int one = 1;
};
struct D2 : Base {
    int two = 2;
};
} // namespace poly

TEST(Inheritance, DowncastsThroughDynamicIdentity) {
    using namespace poly;
    objects::register_dynamic_id<Base>();
    objects::register_dynamic_id<D1>();
    objects::register_dynamic_id<D2>();
    objects::add_cast(type_id<D1>(), type_id<Base>(), &objects::upcast<D1, Base>, false);
    objects::add_cast(type_id<Base>(), type_id<D1>(), &counted_downcast<Base, D1>, true);
    objects::add_cast(type_id<D2>(), type_id<Base>(), &objects::upcast<D2, Base>, false);
    objects::add_cast(type_id<Base>(), type_id<D2>(), &objects::downcast<Base, D2>, true);

    D1 d1;
    D2 d2;
    Base *b1 = &d1;
    Base *b2 = &d2;
    EXPECT_EQ(objects::find_dynamic_type(b1, type_id<Base>(), type_id<D1>()), &d1);
    EXPECT_EQ(objects::find_dynamic_type(b2, type_id<Base>(), type_id<D2>()), &d2);
    // The downcast rejects the other derived type; the path is dropped.
    int const before = (count<Base, D1>());
    EXPECT_EQ(objects::find_dynamic_type(b2, type_id<Base>(), type_id<D1>()), nullptr);
    EXPECT_EQ((count<Base, D1>()), before + 1);
    // Cached for D2's layout: asking again applies nothing; a D1 is still found.
    EXPECT_EQ(objects::find_dynamic_type(b2, type_id<Base>(), type_id<D1>()), nullptr);
    EXPECT_EQ((count<Base, D1>()), before + 1);
    D1 another;
    EXPECT_EQ(
        objects::find_dynamic_type(static_cast<Base *>(&another), type_id<Base>(), type_id<D1>()),
        &another);
    // The static lookup never downcasts.
    EXPECT_EQ(objects::find_static_type(b1, type_id<Base>(), type_id<D1>()), nullptr);
    // An object whose most-derived type is the source uses upcasts only.
    Base plain;
    int const plain_before = (count<Base, D1>());
    EXPECT_EQ(objects::find_dynamic_type(&plain, type_id<Base>(), type_id<D1>()), nullptr);
    EXPECT_EQ((count<Base, D1>()), plain_before);
}

namespace late {
struct P {
    int p = 1;
};
struct Q : P {
    int q = 2;
};
struct S : Q {
    int s = 3;
};
struct T {
    int t = 4;
};
struct U : T {
    int u = 5;
};
} // namespace late

TEST(Inheritance, FailureIsRetriedAfterAddCast) {
    using namespace late;
    // Both types known before the edge exists: the vertex count does not change when it comes.
    objects::register_dynamic_id<P>();
    objects::register_dynamic_id<Q>();
    Q q;
    EXPECT_EQ(objects::find_static_type(&q, type_id<Q>(), type_id<P>()), nullptr);
    objects::add_cast(type_id<Q>(), type_id<P>(), &counted_upcast<Q, P>, false);
    EXPECT_EQ(objects::find_static_type(&q, type_id<Q>(), type_id<P>()), static_cast<P *>(&q));
    EXPECT_EQ((count<Q, P>()), 1);

    // Through a longer path whose last edge comes late.
    objects::add_cast(type_id<S>(), type_id<Q>(), &objects::upcast<S, Q>, false);
    objects::register_dynamic_id<T>();
    objects::register_dynamic_id<U>();
    U u;
    EXPECT_EQ(objects::find_static_type(&u, type_id<U>(), type_id<T>()), nullptr);
    EXPECT_EQ(objects::find_static_type(&u, type_id<U>(), type_id<T>()), nullptr); // cached
    objects::add_cast(type_id<U>(), type_id<T>(), &objects::upcast<U, T>, false);
    EXPECT_EQ(objects::find_static_type(&u, type_id<U>(), type_id<T>()), static_cast<T *>(&u));
    // Successful entries survive the purge.
    S s;
    EXPECT_EQ(objects::find_static_type(&s, type_id<S>(), type_id<P>()), static_cast<P *>(&s));
    int const applied = (count<Q, P>());
    objects::add_cast(
        type_id<T>(), type_id<U>(), +[](void *) -> void * { return nullptr; }, true);
    EXPECT_EQ(objects::find_static_type(&s, type_id<S>(), type_id<P>()), static_cast<P *>(&s));
    EXPECT_EQ((count<Q, P>()), applied);
}

namespace nodyn {
struct Base {
    virtual ~Base() = default;
    int b = 1;
};
struct Derived : Base {
    int d = 2;
};
} // namespace nodyn

TEST(Inheritance, DynamicLookupWithoutDynamicIdentityIsStatic) {
    using namespace nodyn;
    objects::add_cast(type_id<Derived>(), type_id<Base>(), &objects::upcast<Derived, Base>, false);
    objects::add_cast(type_id<Base>(), type_id<Derived>(), &objects::downcast<Base, Derived>,
                      true);
    Derived d;
    EXPECT_EQ(objects::find_dynamic_type(&d, type_id<Derived>(), type_id<Base>()),
              static_cast<Base *>(&d));
    EXPECT_EQ(
        objects::find_dynamic_type(static_cast<Base *>(&d), type_id<Base>(), type_id<Derived>()),
        nullptr);
}

namespace held {
struct First {
    virtual ~First() = default;
    int f = 1;
};
struct Second {
    virtual ~Second() = default;
    int s = 2;
};
struct Both : First, Second {
    int both = 3;
};
} // namespace held

TEST(Inheritance, HoldersAnswerForBaseClasses) {
    using namespace held;
    objects::register_base_casts<Both, First>();
    objects::register_base_casts<Both, Second>();
    py::handle<PyTypeObject> base = objects::class_type();
    ASSERT_TRUE(base);
    py::object cls = py::object(py::handle<>(
        PyObject_CallFunction(reinterpret_cast<PyObject *>(objects::class_metatype().get()),
                              "s(O){}", "Held", base.get())));
    PyObject *c = cls.ptr();

    py::object by_value(py::handle<>(PyObject_CallNoArgs(c)));
    auto *vh = objects::install_holder<objects::value_holder<Both>>(by_value.ptr());
    Both &b = vh->held();
    EXPECT_EQ(objects::find_instance_impl(by_value.ptr(), type_id<Both>()), &b);
    EXPECT_EQ(objects::find_instance_impl(by_value.ptr(), type_id<Second>()),
              static_cast<Second *>(&b));
    EXPECT_EQ(objects::find_instance_impl(by_value.ptr(), type_id<First>()),
              static_cast<First *>(&b));

    // A pointer holder seen as Second finds the whole object through the dynamic identity.
    py::object by_pointer(py::handle<>(PyObject_CallNoArgs(c)));
    auto owned = std::make_unique<Both>();
    Both *raw = owned.get();
    objects::install_holder<objects::pointer_holder<std::unique_ptr<Second>>>(
        by_pointer.ptr(), std::unique_ptr<Second>(std::move(owned)));
    EXPECT_EQ(objects::find_instance_impl(by_pointer.ptr(), type_id<Both>()), raw);
    EXPECT_EQ(objects::find_instance_impl(by_pointer.ptr(), type_id<First>()),
              static_cast<First *>(raw));
    EXPECT_EQ(objects::find_instance_impl(by_pointer.ptr(), type_id<int>()), nullptr);
    EXPECT_FALSE(PyErr_Occurred());
}

struct overridable : py::detail::wrapper_base {
    int value = 5;
};

py::object new_wrapped_object() {
    py::handle<PyTypeObject> base = objects::class_type();
    py::object cls(py::handle<>(
        PyObject_CallFunction(reinterpret_cast<PyObject *>(objects::class_metatype().get()),
                              "s(O){}", "W", base.get())));
    return py::object(py::handle<>(PyObject_CallNoArgs(cls.ptr())));
}

TEST(Instances, HoldersAttachTheirOwnerToWrappers) {
    py::object by_value = new_wrapped_object();
    auto *vh = objects::install_holder<objects::value_holder<overridable>>(by_value.ptr());
    EXPECT_EQ(py::detail::wrapper_owner(&vh->held()), by_value.ptr());

    // A shared object outlives its Python object: the owner is detached when the holder goes.
    auto shared = std::make_shared<overridable>();
    {
        py::object by_pointer = new_wrapped_object();
        objects::install_holder<objects::pointer_holder<std::shared_ptr<overridable>>>(
            by_pointer.ptr(), shared);
        EXPECT_EQ(py::detail::wrapper_owner(shared.get()), by_pointer.ptr());
        // A second Python object for the same C++ object does not steal the owner.
        py::object second = new_wrapped_object();
        objects::install_holder<objects::pointer_holder<std::shared_ptr<overridable>>>(
            second.ptr(), shared);
        EXPECT_EQ(py::detail::wrapper_owner(shared.get()), by_pointer.ptr());
        second = py::object();
        EXPECT_EQ(py::detail::wrapper_owner(shared.get()), by_pointer.ptr());
    }
    EXPECT_EQ(py::detail::wrapper_owner(shared.get()), nullptr);
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(Instances, AllocateRefusesImpossibleRequests) {
    py::object o = new_wrapped_object();
    Py_ssize_t const record = Py_SIZE(o.ptr());
    // Offsets and sizes whose sum wraps around never land inside the object.
    void *p = py::instance_holder::allocate(o.ptr(), std::size_t(-1) - 8, 16);
    EXPECT_EQ(Py_SIZE(o.ptr()), record);
    py::instance_holder::deallocate(o.ptr(), p);
    EXPECT_THROW(py::instance_holder::allocate(o.ptr(), objects::storage_offset,
                                               std::size_t(PY_SSIZE_T_MAX) + 1),
                 std::bad_alloc);
}

struct alignas(16) wide {
    long double value = 1.5L;
};

TEST(Instances, AlignedHolderFitsTheSizeItsClassReserves) {
    constexpr std::size_t room = objects::additional_instance_size<objects::value_holder<wide>>();
    py::handle<PyTypeObject> base = objects::class_type();
    py::object cls(py::handle<>(PyObject_CallFunction(
        reinterpret_cast<PyObject *>(objects::class_metatype().get()), "s(O){s:n}", "Wide",
        base.get(), "__instance_size__", static_cast<Py_ssize_t>(room))));
    py::object o(py::handle<>(PyObject_CallNoArgs(cls.ptr())));
    auto *h = objects::install_holder<objects::value_holder<wide>>(o.ptr());
    char *const start = reinterpret_cast<char *>(o.ptr());
    EXPECT_EQ(reinterpret_cast<char *>(h),
              start + objects::storage_offset); // inside, at the start
    EXPECT_EQ(Py_SIZE(o.ptr()), static_cast<Py_ssize_t>(objects::storage_offset));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&h->held()) % alignof(wide), 0u);
    EXPECT_EQ(h->held().value, 1.5L);
}

TEST(Instances, TypeObjectsAreReadyAndShared) {
    py::handle<PyTypeObject> meta = objects::class_metatype();
    py::handle<PyTypeObject> inst = objects::class_type();
    ASSERT_TRUE(meta && inst && objects::static_data());
    EXPECT_EQ(Py_TYPE(inst.get()), meta.get());
    EXPECT_EQ(inst->tp_basicsize, static_cast<Py_ssize_t>(objects::storage_offset));
    EXPECT_TRUE(PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(objects::static_data()),
                                 &PyProperty_Type));
    // The static instance type is not a collectable object; classes made at run time are.
    EXPECT_FALSE(PyObject_IS_GC(reinterpret_cast<PyObject *>(inst.get())));
    EXPECT_EQ(objects::find_instance_impl(Py_None, type_id<int>()), nullptr);
}

} // namespace
