"""Non-const references to value-converted types bind to a temporary for the call."""
import pytest

import reference_parameters as m


@pytest.mark.parametrize("call, argument, result", [
    (m.append_text, "hi", "hi!"),
    (m.push, [1, 2], 3),
    (m.push, (), 1),
    (m.count_keys, {"a": 1}, 2),
    (m.call_twice, lambda x: x + 41, 42),
    (m.increment, 4, 5),
    (m.scale, 1.25, 2.5),
])
def test_temporaries_are_not_written_back(call, argument, result):
    before = repr(argument)
    assert call(argument) == result
    assert repr(argument) == before  # the argument itself is unchanged


def test_shared_ptr_reference():
    w = m.widget()
    w.id = 9
    assert m.use_count(w) == 9
    assert m.use_count(None) == -1


def test_a_bound_container_is_the_object_itself():
    v = m.DoubleVector([0.5])
    assert m.push_double(v) == 2
    assert list(v) == [0.5, 1.5]  # changed in place: it is the C++ object


@pytest.mark.parametrize("call, argument", [
    (m.append_text, 5),
    (m.push, ["x"]),
    (m.push, "text"),
    (m.increment, "4"),
    (m.use_count, 3),
    (m.call_twice, 3),
])
def test_arguments_that_do_not_convert_are_refused(call, argument):
    with pytest.raises(TypeError, match="did not match"):
        call(argument)


def test_signatures_name_the_python_types():
    assert "(str)arg1" in m.append_text.__doc__
    assert "(list[int])arg1" in m.push.__doc__
