"""release_gil() and the GIL guards (gil): other Python threads run during a long C++ call, and
C++ threads call back into Python."""
# Python 3 only: its module, gil, is not built for 2.7.
# needs: python3
import threading

import pytest

import gil as m

TIMEOUT_MS = 5000


def flag_setter(delay):
    def run():
        threading.Event().wait(delay)
        m.set_flag()

    t = threading.Thread(target=run)
    t.start()
    return t


def test_second_thread_runs_during_released_call():
    m.clear_flag()
    t = flag_setter(0.01)
    try:
        # The setter needs the GIL to call set_flag(); it gets it only while the wait runs without.
        assert m.wait_for_flag(TIMEOUT_MS) is True
    finally:
        t.join(TIMEOUT_MS / 1000)
    assert not t.is_alive()


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: m.holds_gil(), False),
        (lambda: m.holds_gil_locked(), True),
        (lambda: m.repeat("ab"), "abab"),
        (lambda: m.repeat(n=3, s="é"), "ééé"),
        (lambda: m.unlocked_lambda(6, 7), 42),
        (lambda: m.Worker().slow_add(5), 15),
        (lambda: m.call_back_unlocked(lambda: 41), 41),
    ],
)
def test_released_calls(call, expected):
    assert call() == expected


def test_exception_from_released_call_takes_the_gil_back():
    with pytest.raises(ValueError, match="refused without the GIL"):
        m.fail_unlocked(1)
    assert m.holds_gil_locked() is True


def test_refused_arguments_never_release():
    with pytest.raises(TypeError) as info:
        m.repeat(1)
    assert type(info.value).__name__ == "ArgumentError"


def test_docstring_shows_the_signature():
    assert m.repeat.__doc__.startswith("\nrepeat( (str)s [, (int)n=2]) -> str :\n    Repeats s n times.")


def test_cpp_threads_call_back():
    seen = []

    def callback(i):
        seen.append(i)
        if i == 3:
            raise KeyError(i)
        return i * i

    assert m.call_from_threads(callback, 8) == [0, 1, 4, "error", 16, 25, 36, 49]
    assert sorted(seen) == list(range(8))


def test_python_threads_call_released_functions_together():
    results = []

    def run():
        results.append(sum(m.Worker().slow_add(i) for i in range(20)))

    threads = [threading.Thread(target=run) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(TIMEOUT_MS / 1000)
    assert results == [390] * 4


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: m.repeat("x", 3), None),
        (lambda: m.fail_unlocked(1), ValueError),
        (lambda: m.call_back_unlocked(lambda: 3), None),
    ],
)
def test_no_drift(no_drift, call, error):
    no_drift(call, m, expect=error)
