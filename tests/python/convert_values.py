"""Values shared by the conversion tests: integer bounds, number subclasses, hostile objects."""
import sys

PY2 = sys.version_info[0] == 2

POS = "bad numeric conversion: positive overflow"
NEG = "bad numeric conversion: negative overflow"
PYTHON_OWN = object()  # Python's own OverflowError, whatever its text

INTEGERS = {
    # name: (minimum, maximum, error below the minimum, error above the maximum)
    "signed_char": (-128, 127, NEG, POS),
    "unsigned_char": (0, 255, PYTHON_OWN, POS),
    "short": (-(2**15), 2**15 - 1, NEG, POS),
    "unsigned_short": (0, 2**16 - 1, PYTHON_OWN, POS),
    # long is 64 bits here: int and unsigned int are range-checked after reading a long.
    "int": (-(2**31), 2**31 - 1, NEG, POS),
    "unsigned_int": (0, 2**32 - 1, PYTHON_OWN, POS),
    "long": (-(2**63), 2**63 - 1, PYTHON_OWN, PYTHON_OWN),
    "unsigned_long": (0, 2**64 - 1, PYTHON_OWN, PYTHON_OWN),
    "long_long": (-(2**63), 2**63 - 1, PYTHON_OWN, PYTHON_OWN),
    # 2.7 reads an int object for it as a C long, then the range check refuses a negative one.
    "unsigned_long_long": (0, 2**64 - 1, NEG if PY2 else PYTHON_OWN, PYTHON_OWN),
}

class Int(int):
    pass

class Float(float):
    def __float__(self):
        return 42.0

class RaisingFloat(float):
    def __float__(self):
        raise ZeroDivisionError("float refused")

class IntWithFloat(int):
    def __float__(self):
        return 0.5

class Complex(complex):
    pass

class Hostile(object):
    """Every conversion hook raises."""

    def _refuse(self, *args):
        raise ArithmeticError("hostile")

    __index__ = __int__ = __float__ = __complex__ = __str__ = __bytes__ = __bool__ = __len__ = _refuse

class HostileInt(int):
    __index__ = __int__ = __float__ = __bool__ = Hostile._refuse

class HostileStr(str):
    __str__ = __len__ = __bytes__ = Hostile._refuse

class HostileFloat(float):
    __float__ = __index__ = Hostile._refuse

WRONG_OBJECTS = [
    None, object(), Hostile(), HostileInt(3), HostileStr("s"), HostileFloat(2.0), 10**100,
    -(10**100), 2**64, -(2**63) - 1, float("nan"), float("-inf"), 1e308, b"\xff\xfe", u"\ud800", "x" * 1000,
    bytearray(b"ab"), (1, 2), [1], {"a": 1}, 3 + 4j, Complex(1, 1), type, len,
]
