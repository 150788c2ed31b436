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

} // namespace shared_test
