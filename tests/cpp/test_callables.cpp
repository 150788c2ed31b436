// The small callables the header layer uses instead of <functional>: handler_function (owning,
// copyable) and detail::invoke (functions, function objects, pointers to members).
#include <quorl/python.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace py = quorl::python;
using py::detail::exception_body;
using py::detail::exception_handler;
using py::detail::handler_function;

namespace {

struct counted_handler {
    std::shared_ptr<int> calls;
    bool operator()(exception_handler const &, exception_body const &body) {
        ++*calls; // non-const call operator: stored callables are called as lvalues
        body();
        return false;
    }
};

struct node_free_body {
    bool operator()(exception_handler const &, exception_body const &) const { return true; }
};

bool plain_handler(exception_handler const &, exception_body const &) {
    return true;
}

// A node of the chain to hand to handlers that ignore it; registers a pass-through one if the
// chain is still empty.
exception_handler const &any_node() {
    if (!exception_handler::chain)
        py::detail::register_exception_handler(
            [](exception_handler const &next, exception_body const &body) { return next(body); });
    return *exception_handler::chain;
}

struct point {
    int x = 4;
    int twice() const { return 2 * x; }
    int add(int y) { return x + y; }
};

} // namespace

TEST(HandlerFunction, OwnsACopyAndSharesNothingWithItsCopies) {
    auto calls = std::make_shared<int>(0);
    std::weak_ptr<int> watch = calls;
    exception_handler const *node = &any_node();
    {
        handler_function h = counted_handler{calls};
        calls.reset(); // the handler's copy keeps the counter alive
        ASSERT_FALSE(watch.expired());
        handler_function copy = h;
        handler_function moved = std::move(copy);
        EXPECT_FALSE(static_cast<bool>(copy));
        bool ran = false;
        auto body = [&] { ran = true; };
        EXPECT_FALSE(moved(*node, exception_body(body)));
        EXPECT_TRUE(ran);
        EXPECT_EQ(*watch.lock(), 1);
        h = moved; // copy assignment keeps both usable
        EXPECT_FALSE(h(*node, exception_body(body)));
        EXPECT_EQ(*watch.lock(), 2);
    }
    EXPECT_TRUE(watch.expired()); // every copy released the counter
}

TEST(HandlerFunction, EmptyOnesSayEmptyAndThrowWhenCalled) {
    exception_handler const *node = &any_node();
    auto body = [] {};
    handler_function empty;
    EXPECT_FALSE(static_cast<bool>(empty));
    bool (*null_fn)(exception_handler const &, exception_body const &) = nullptr;
    handler_function from_null = null_fn;
    EXPECT_FALSE(static_cast<bool>(from_null));
    EXPECT_THROW(from_null(*node, exception_body(body)), std::exception);
    handler_function from_fn = &plain_handler;
    EXPECT_TRUE(from_fn(*node, exception_body(body)));
    handler_function from_object = node_free_body{};
    EXPECT_TRUE(from_object(*node, exception_body(body)));
}

TEST(Invoke, CallsFunctionsObjectsAndMembersThroughObjectsReferencesAndPointers) {
    point p;
    auto up = std::make_unique<point>();
    up->x = 10;
    EXPECT_EQ(py::detail::invoke(&point::twice, p), 8);
    EXPECT_EQ(py::detail::invoke(&point::twice, &p), 8);
    EXPECT_EQ(py::detail::invoke(&point::twice, up), 20);
    EXPECT_EQ(py::detail::invoke(&point::add, p, 3), 7);
    py::detail::invoke(&point::x, p) = 6; // data members give references
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(py::detail::invoke(&point::x, &p), 6);
    EXPECT_EQ(py::detail::invoke([](int a, int b) { return a * b; }, 6, 7), 42);
    auto body = [] {};
    EXPECT_TRUE(py::detail::invoke(&plain_handler, any_node(), exception_body(body)));
}
