// A class exposed by classes_shared_a and used by classes_shared_b, built separately.
#pragma once

#include <memory>
#include <string>

namespace shared_test {

struct widget {
    explicit widget(int s) : size(s) {}
    virtual ~widget() = default;
    virtual std::string kind() const { return "widget"; }
    int size;
};

struct gadget : widget {
    using widget::widget;
    std::string kind() const override { return "gadget"; }
};

// Held by value; only classes_shared_b uses std::shared_ptr<plain>.
struct plain {
    explicit plain(int s) : size(s) {}
    int size;
};

// Exposed, and never used through std::shared_ptr by any module.
struct unshared {
    int size = 0;
};

} // namespace shared_test
