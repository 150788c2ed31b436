"""Standard-library types bound where quorl/python/stl.hpp is not included: the argument error,
the missing to-Python conversion and a failed extract name the header; other types do not."""
# Python 3 only: its tests read __notes__ as Python 3.11 sets them.
# needs: python3
# It checks what happens without the standard-library conversions, which another module
# loaded in the same process registers.
# needs: own-process
import pytest

import missing_conversions as m

HEADER = "<quorl/python/stl.hpp>"


def notes_of(error):
    return getattr(error, "__notes__", [])


def test_an_argument_error_names_the_header():
    with pytest.raises(TypeError) as info:
        m.take_vector([1, 2])
    assert type(info.value).__name__ == "ArgumentError"
    assert any("std::vector<int> converts with " + HEADER + " included" in note
               for note in notes_of(info.value))


@pytest.mark.parametrize(
    "call, message, cpp",
    [
        (m.give_map, "No to_python (by-value) converter found for C++ type: std::map<std::string, int>",
         "std::map<std::string, int> has no conversion to Python here"),
        (lambda: m.extract_vector([1]), "No registered converter was able to produce a C++ rvalue of type "
         "std::vector<int> from this Python object of type list", "std::vector<int> has no conversion from Python here"),
    ],
)
def test_conversion_errors_keep_their_message_and_name_the_header_in_a_note(call, message, cpp):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert notes_of(info.value) == [cpp + ": include " + HEADER + " in every source file that converts it"]


def test_types_the_header_does_not_convert_get_no_note():
    with pytest.raises(TypeError, match="No to_python") as info:
        m.give_plain()
    assert notes_of(info.value) == []
