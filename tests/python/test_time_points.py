"""System-clock time points and datetime: UTC for naive datetimes, offsets of aware ones, ranges."""
# Not run on 2.7 yet: its aware datetimes use Python 3's datetime.timezone.
# needs: python3
import datetime

import pytest

import time_points as m

EPOCH = datetime.datetime(1970, 1, 1)
UTC = datetime.timezone.utc


@pytest.mark.parametrize("convert, value, expected", [
    (m.seconds_point, datetime.datetime(2024, 2, 29, 12, 30, 15), datetime.datetime(2024, 2, 29, 12, 30, 15)),
    (m.seconds_point, datetime.datetime(1969, 12, 31, 23, 59, 59), datetime.datetime(1969, 12, 31, 23, 59, 59)),
    (m.micro_point, datetime.datetime(1, 1, 1), datetime.datetime(1, 1, 1)),
    (m.micro_point, datetime.datetime.max, datetime.datetime.max),
    (m.micro_point, datetime.datetime(1600, 3, 1, 0, 0, 0, 1), datetime.datetime(1600, 3, 1, 0, 0, 0, 1)),
    (m.nano_point, datetime.datetime(2262, 4, 11), datetime.datetime(2262, 4, 11)),
    (m.nano_point, datetime.datetime(1677, 9, 22), datetime.datetime(1677, 9, 22)),
    (m.day_point, datetime.date(2000, 3, 1), datetime.datetime(2000, 3, 1)),
    (m.seconds_point, datetime.datetime(2000, 1, 1, 0, 0, 0, 500000), datetime.datetime(2000, 1, 1)),
    (m.seconds_point, datetime.datetime(2000, 1, 1, 0, 0, 1, 500000), datetime.datetime(2000, 1, 1, 0, 0, 2)),
    (m.unsigned_point, datetime.datetime(2100, 1, 1), datetime.datetime(2100, 1, 1)),
])
def test_round_trips(convert, value, expected):
    result = convert(value)
    assert type(result) is datetime.datetime
    assert result.tzinfo is None
    assert result == expected


def test_counts_since_the_unix_epoch_in_utc():
    assert m.seconds_since_epoch(EPOCH) == 0
    assert m.seconds_since_epoch(datetime.datetime(1970, 1, 2)) == 86400
    assert m.seconds_since_epoch(datetime.datetime(1969, 12, 31, 23, 59)) == -60
    assert m.micro_since_epoch(datetime.datetime(2001, 9, 9, 1, 46, 40, 7)) == 10 ** 15 + 7
    assert m.nano_since_epoch(datetime.date(1970, 1, 2)) == 86400 * 10 ** 9
    assert m.seconds_at(10 ** 9) == datetime.datetime(2001, 9, 9, 1, 46, 40)
    assert m.seconds_at(-1) == datetime.datetime(1969, 12, 31, 23, 59, 59)
    assert m.nano_at(499) == EPOCH
    assert m.nano_at(2500) == datetime.datetime(1970, 1, 1, 0, 0, 0, 2)
    assert m.nano_at(1500) == datetime.datetime(1970, 1, 1, 0, 0, 0, 2)  # nearest, ties to even
    assert m.nano_at(-1) == EPOCH
    assert m.nano_at(-501) == datetime.datetime(1969, 12, 31, 23, 59, 59, 999999)


def test_aware_datetimes_convert_through_their_offset():
    plus_two = datetime.timezone(datetime.timedelta(hours=2))
    assert m.seconds_since_epoch(datetime.datetime(1970, 1, 1, 2, tzinfo=plus_two)) == 0
    assert m.seconds_since_epoch(datetime.datetime(1970, 1, 1, tzinfo=UTC)) == 0
    minus = datetime.timezone(-datetime.timedelta(hours=5, minutes=30))
    assert m.seconds_point(datetime.datetime(2020, 1, 1, tzinfo=minus)) == datetime.datetime(2020, 1, 1, 5, 30)


def test_now_is_close_to_python_utc_now():
    now = datetime.datetime.now(UTC).replace(tzinfo=None)
    assert abs(m.system_now() - now) < datetime.timedelta(seconds=5)


class _BrokenZone(datetime.tzinfo):
    def utcoffset(self, dt):
        raise LookupError("no offset here")


class _NotADeltaZone(datetime.tzinfo):
    def utcoffset(self, dt):
        return 7


@pytest.mark.parametrize("call, error, match", [
    (lambda: m.nano_point(datetime.datetime(2263, 1, 1)), OverflowError, "out of range of the C\\+\\+"),
    (lambda: m.nano_point(datetime.datetime(1677, 9, 21)), OverflowError, "out of range of the C\\+\\+"),
    (lambda: m.small_point(datetime.datetime(1970, 1, 2)), OverflowError, "out of range"),
    (lambda: m.unsigned_point(datetime.datetime(1969, 12, 31)), OverflowError, "out of range of the C\\+\\+"),
    (lambda: m.seconds_at(2 ** 62), OverflowError, "out of datetime's range"),
    (lambda: m.seconds_at(-62135596801), OverflowError, "out of datetime's range"),
    (lambda: m.seconds_at(253402300800), OverflowError, "out of datetime's range"),
    (lambda: m.day_point(datetime.datetime(1970, 1, 1, tzinfo=_BrokenZone())), LookupError, "no offset"),
    (lambda: m.day_point(datetime.datetime(1970, 1, 1, tzinfo=_NotADeltaZone())), TypeError, "utcoffset"),
    (lambda: m.seconds_point(0), TypeError, "did not match"),
    (lambda: m.seconds_point(datetime.time(1)), TypeError, "did not match"),
    (lambda: m.seconds_point(datetime.timedelta(1)), TypeError, "did not match"),
])
def test_refusals(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_edges_of_datetime_range_from_cpp():
    assert m.seconds_at(-62135596800) == datetime.datetime(1, 1, 1)
    assert m.seconds_at(253402300799) == datetime.datetime(9999, 12, 31, 23, 59, 59)


def test_time_of_day_is_a_duration_since_midnight():
    assert m.since_midnight_us(datetime.time(1, 2, 3, 4)) == 3723000004
    assert m.since_midnight_minutes(datetime.time(23, 59, 30)) == 1440  # nearest minute
    assert m.since_midnight_minutes(datetime.time(0, 0, 30)) == 0  # ties to even
    assert m.since_midnight_float(datetime.time(0, 0, 1, 500000)) == 1.5
    with pytest.raises(ValueError, match="tzinfo"):
        m.since_midnight_us(datetime.time(1, tzinfo=UTC))


def test_signatures_name_datetime():
    assert "datetime.datetime" in m.seconds_point.__doc__
