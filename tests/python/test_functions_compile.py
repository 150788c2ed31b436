"""Bindings the header layer refuses at compile time, with a sentence that says why."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import os
import shutil
import subprocess
import sysconfig

import pytest

INCLUDE = os.path.join(os.path.dirname(__file__), "..", "..", "include")
COMPILER = shutil.which("c++") or shutil.which("g++")
# The compiler runs without the sanitizer runtime the test suite may preload into Python.
ENVIRONMENT = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS")}

PRELUDE = """
#include <quorl/python.hpp>
using namespace quorl::python;
struct thing { int x; };
thing* make_thing();
thing& some_thing();
int two(int, int);
struct pinned { pinned() = default; pinned(pinned const&) = delete; };
pinned const& some_pinned();
struct stuck { stuck() = default; stuck(stuck&&) = delete; };
stuck make_stuck();
void body() {
"""


@pytest.mark.skipif(COMPILER is None, reason="needs a C++ compiler")
@pytest.mark.parametrize(
    "statement, message",
    [
        ('def("f", &make_thing);', "a function returning a pointer needs a return value policy"),
        ('def("f", &some_thing);', "a function returning a modifiable reference needs a return value policy"),
        ('def("f", &two, (arg("a"), arg("b"), arg("c")));', "more keyword names than the function has parameters"),
        ('def("f", [](auto x) { return x; });', "cannot deduce the signature of this callable"),
        ('def("f", &two, "one", "two");', "at most one docstring"),
        ('def("f", &some_thing, return_value_policy<copy_const_reference>());',
         "copy_const_reference applies to functions returning T const&"),
        ('def("f", [] { return std::unique_ptr<thing, void (*)(thing*)>(nullptr, nullptr); });',
         "a std::unique_ptr with a custom deleter cannot be handed to Python"),
        ('def("f", [](std::unique_ptr<thing, void (*)(thing*)>) {});',
         "a std::unique_ptr parameter with a custom deleter cannot take over"),
        ('def("f", [](std::unique_ptr<thing> const&) {});',
         "a std::unique_ptr parameter is taken by value"),
        ('class_<thing, std::unique_ptr<thing>>("T", init([] { return std::make_shared<thing>(); }));',
         "a std::shared_ptr result cannot become the sole owner"),
        ('class_<thing>("T", init([] { return 1; }));',
         "init(factory): the factory must return T, T*"),
        ('class_<thing>("thing").def(self += other<int>());',
         "an in-place operator expression needs the operator on T"),
        ('native_enum<thing>("thing");', "native_enum<E> exposes enumerations"),
        ('def("f", [](object o) { return 1; }, release_gil());',
         "release_gil(): a function that runs without the GIL cannot take or return Python objects by value"),
        ('def("f", [](int) { return object(); }, release_gil());',
         "release_gil(): a function that runs without the GIL cannot take or return Python objects by value"),
        ('def("f", [](object o) { return 1; }, call_guard<gil_scoped_release>());',
         "release_gil(): a function that runs without the GIL cannot take or return Python objects by value"),
        ('def("f", &two, call_guard<thing&>());', "every guard type must be default-constructible"),
        ('def("f", &two, call_guard<>());', "name at least one guard type"),
        ('def("f", &two, call_guard<thing>(), call_guard<thing>());', "at most one call_guard"),
        ('struct p { explicit p(int) {} }; class_<p>("p", init<double, double>());',
         "the class has no constructor taking these arguments"),
        ('def("f", [](int, star_args, int) { return 1; });',
         "star_args and star_kwargs must be the last parameters, in that order"),
        ('def("f", [](star_kwargs, star_args) { return 1; });',
         "star_args and star_kwargs must be the last parameters, in that order"),
        ("implicitly_convertible<int*, bool>();",
         "implicitly_convertible<S*, T>: S must be a class exposed with class_<S>"),
        ("implicitly_convertible<thing, thing*>();",
         "implicitly_convertible<S, T*>: a pointer target would point into a temporary"),
        ('def("f", [](std::u16string_view) {});',
         "a wide string view parameter would view code units that no Python object keeps"),
        ('def("f", [](std::wstring_view const&) {});',
         "a wide string view parameter would view code units that no Python object keeps"),
        ('def("f", &some_pinned);',
         "a reference to an object that cannot be copied is converted by reference"),
        ('def("f", &make_stuck);', "a result by value must be movable or copyable"),
    ],
)
def test_refused_bindings(statement, message, tmp_path):
    source = tmp_path / "refused.cpp"
    source.write_text(PRELUDE + statement + "\n}\n")
    result = subprocess.run(
        [COMPILER, "-std=c++17", "-fsyntax-only", "-I" + INCLUDE, "-I" + sysconfig.get_paths()["include"], str(source)],
        capture_output=True, text=True, env=ENVIRONMENT)
    assert result.returncode != 0
    assert message in result.stderr


@pytest.mark.skipif(COMPILER is None, reason="needs a C++ compiler")
def test_the_prelude_compiles(tmp_path):
    source = tmp_path / "accepted.cpp"
    source.write_text(PRELUDE + 'def("f", &two, (arg("a"), arg("b") = 1), "doc");\n'
                      'def("g", &make_thing, return_value_policy<manage_new_object>());\n}\n')
    result = subprocess.run(
        [COMPILER, "-std=c++17", "-fsyntax-only", "-I" + INCLUDE, "-I" + sysconfig.get_paths()["include"], str(source)],
        capture_output=True, text=True, env=ENVIRONMENT)
    assert result.returncode == 0, result.stderr


ARRAY_PRELUDE = """
#include <quorl/python.hpp>
#include <quorl/python/buffer.hpp>
#include <quorl/python/eigen.hpp>
using namespace quorl::python;
struct grid { buffer_info view() &&; };
void body() {
"""


@pytest.mark.skipif(COMPILER is None or not os.path.isdir("/usr/include/eigen3"),
                    reason="needs a C++ compiler and Eigen's headers")
@pytest.mark.parametrize(
    "statement, message",
    [
        ('def("f", [](ndarray<double, convert>) {});',
         "ndarray<T, convert>: a converted copy cannot be written back"),
        ('(void)sizeof(ndarray<double, as_memoryview, as_dlpack>);',
         "ndarray: as_memoryview and as_dlpack both given; choose one kind of result"),
        ('class_<grid>("grid").def_buffer(&grid::view);',
         "def_buffer(f): f is callable only on an rvalue"),
        ('def("f", [](Eigen::MatrixXd&) {});',
         "an Eigen matrix parameter taken by non-const reference would be a copy whose changes are lost"),
    ],
)
def test_refused_array_bindings(statement, message, tmp_path):
    source = tmp_path / "refused.cpp"
    source.write_text(ARRAY_PRELUDE + statement + "\n}\n")
    result = subprocess.run(
        [COMPILER, "-std=c++17", "-fsyntax-only", "-I" + INCLUDE, "-I/usr/include/eigen3",
         "-I" + sysconfig.get_paths()["include"], str(source)],
        capture_output=True, text=True, env=ENVIRONMENT)
    assert result.returncode != 0
    assert message in result.stderr
