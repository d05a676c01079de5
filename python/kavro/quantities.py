# SPDX-License-Identifier: GPL-3.0-or-later
"""The method's typed texts ("10 mV/s", "1 uA", "-200") as numbers in SI
units, read as the program reads them.

The program converts a text to its C long double (on x86 the 80-bit
extended format, 64 significant bits) and multiplies by the unit's factor
in that format. The same steps are carried out here on exact fractions,
each result rounded to the long double's precision, so that the numbers
(and everything computed from them, such as the comma-separated export's
columns) agree with the program's to the last bit.
"""
from __future__ import annotations

import ctypes
import platform
import re
import sys
from fractions import Fraction
from typing import Dict, List, Optional, Sequence, Tuple, Union

if sys.version_info >= (3, 8):
    from typing import TypedDict
else:  # pragma: no cover - the package needs 3.8
    TypedDict = dict


def _long_double_bits() -> int:
    """Significant bits of the C long double the program computes in."""
    try:
        import numpy
    except ImportError:
        numpy = None
    if numpy is not None:
        return int(numpy.finfo(numpy.longdouble).nmant) + 1
    if ctypes.sizeof(ctypes.c_longdouble) == ctypes.sizeof(ctypes.c_double):
        return 53
    if platform.machine().lower() in ("x86_64", "amd64", "i386", "i486", "i586", "i686", "x86"):
        return 64
    return 113


LONG_DOUBLE_BITS = _long_double_bits()

# The largest magnitude a 6-byte real holds: (2 - 2^-39) * 2^126.
REAL48_MAX = Fraction(2 ** 40 - 1, 2 ** 39) * 2 ** 126


def rounded(value: Fraction, bits: int = LONG_DOUBLE_BITS) -> Fraction:
    """`value` rounded to `bits` significant bits, halfway cases to even (the
    rounding of every operation in binary floating point)."""
    if value == 0:
        return Fraction(0)
    negative = value < 0
    magnitude = -value if negative else value
    # 2^e <= magnitude < 2^(e+1)
    e = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    if Fraction(2) ** e > magnitude:
        e -= 1
    scale = Fraction(2) ** (bits - 1 - e)
    scaled = magnitude * scale
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    result = whole / scale
    return -result if negative else result


def _table(*entries: Tuple[str, str]) -> List[Tuple[str, Fraction]]:
    # The factors as the long double constants the program writes (1E-3L).
    return [(name, rounded(Fraction(factor))) for name, factor in entries]


POTENTIAL_UNITS = _table(("V", "1"), ("mV", "0.001"), ("uV", "0.000001"), ("kV", "1000"))
CURRENT_UNITS = _table(("A", "1"), ("mA", "1E-3"), ("uA", "1E-6"), ("nA", "1E-9"), ("pA", "1E-12"))
FREQUENCY_UNITS = _table(("Hz", "1"), ("mHz", "1E-3"), ("kHz", "1E3"), ("MHz", "1E6"), ("GHz", "1E9"))
# The time factors are the instrument's rounded decimals (1/3600 as 2.77778E-4).
SWEEP_SPEED_UNITS = _table(("V/s", "1"), ("V/h", "2.77778E-4"), ("V/ms", "1000"), ("V/us", "1E6"),
                           ("V/min", "1.66667E-2"), ("mV/s", "1E-3"), ("mV/h", "2.77778E-7"),
                           ("mV/ms", "1"), ("mV/us", "1000"), ("mV/min", "1.66667E-5"))

_NUMBER = re.compile(r" *([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?")


def convert_number(text: str) -> Optional[Fraction]:
    """The decimal number of `text` (leading blanks, optional sign, digits
    with an optional point, optional exponent, nothing after) as the long
    double nearest to it; None when the text is not such a number."""
    m = _NUMBER.fullmatch(text)
    if m is None:
        return None
    sign, whole, decimals, exponent = m.group(1), m.group(2), m.group(3) or "", m.group(4)
    if not whole and not decimals:
        return None
    digits = int((whole or "0") + decimals)
    power = int(exponent or 0) - len(decimals)
    # Beyond the long double's range either way: no number, as the
    # program's conversion refuses it (no 6-byte real comes near).
    if digits and not -4950 < power + len(str(digits)) < 4933:
        return None
    value = rounded(digits * Fraction(10) ** power)
    return -value if sign == "-" else value


Units = Sequence[Tuple[str, Fraction]]


def _number_and_factor(text: str, table: Units) -> Optional[Tuple[Fraction, Fraction]]:
    """The number of `text` (blanks removed) without its unit, and the
    unit's factor. The unit is the last of `table` found in the text, and
    its first occurrence is the one removed."""
    s = text.replace(" ", "")
    for name, factor in reversed(table):
        at = s.find(name)
        if at >= 0:
            number = convert_number(s[:at] + s[at + len(name):])
            return None if number is None else (number, factor)
    return None


def _fits(value: Fraction) -> bool:
    return -REAL48_MAX <= value <= REAL48_MAX


def _with_unit(text: str, table: Units) -> Optional[Fraction]:
    found = _number_and_factor(text, table)
    return None if found is None else rounded(found[0] * found[1])


def parse_range(low: str, high: str, table: Units) -> Optional[Tuple[Fraction, Fraction]]:
    """An axis: the low text may go without a unit (the high one's is
    meant), the high text carries one; the two ends must differ."""
    high_found = _number_and_factor(high, table)
    bare = convert_number(low.replace(" ", ""))
    low_found = (bare, None) if bare is not None else _number_and_factor(low, table)
    if high_found is None or low_found is None:
        return None
    low_value = rounded(low_found[0] * (low_found[1] or high_found[1]))
    high_value = rounded(high_found[0] * high_found[1])
    if not _fits(low_value) or not _fits(high_value) or low_value == high_value:
        return None
    return low_value, high_value


def parse_sweep_speed(text: str) -> Optional[Fraction]:
    """V/s; a speed must be above 0."""
    value = _with_unit(text, SWEEP_SPEED_UNITS)
    return value if value is not None and value > 0 and _fits(value) else None


def parse_frequency(text: str) -> Optional[Fraction]:
    """Hz, at least 0."""
    value = _with_unit(text, FREQUENCY_UNITS)
    return value if value is not None and value >= 0 and _fits(value) else None


def derive_potentials(begin: str, low: str, high: str, end: str, unit: str
                      ) -> Optional[Tuple[Fraction, Fraction, Fraction, Fraction]]:
    """(begin, min, max, end) in volts: four bare numbers in the unit "mV"
    or "V", the potential axis they span valid. None when any is not."""
    numbers = [convert_number(t) for t in (begin, low, high, end)]
    if any(n is None for n in numbers) or unit not in ("mV", "V"):
        return None
    b, v1, v2, e = numbers
    # The axis from the furthest texts, as the graph draws it: it must parse.
    first, second = low, high
    if v1 <= v2:
        if v2 < b:
            second = begin
        if v1 > b:
            first = begin
        if e > v2 and e > b:
            second = end
        if e < v1 and e < b:
            first = end
    else:
        if v2 > b:
            second = begin
        if v1 < b:
            first = begin
        if e < v2 and e < b:
            second = end
        if e > v1 and e > b:
            first = end
    if parse_range(first, second + " " + unit, POTENTIAL_UNITS) is None:
        return None
    factor = dict(POTENTIAL_UNITS)[unit]
    return tuple(rounded(n * factor) for n in numbers)  # type: ignore[return-value]


Number = Optional[float]


class Parameters(TypedDict):
    """The method of a measurement in SI units. A text that does not read
    as the program reads it gives None in its numbers."""
    begin_V: Number
    max_V: Number
    min_V: Number
    end_V: Number
    sweep_speed_V_per_s: Number
    step_V: float
    cycles: int
    electrodes: int
    current_min_A: Number
    current_max_A: Number
    frequency_min_Hz: Number
    frequency_max_Hz: Number
    base_frequency_Hz: Number
    description: str
    # The stored fields as they are in the file (read_kvr's parameters).
    texts: Dict[str, Union[str, int, float]]


def exact_values(raw: Dict[str, Union[str, int, float]]) -> Dict[str, Optional[Fraction]]:
    """The numbers of the stored fields `raw` at the program's precision."""
    potentials = derive_potentials(str(raw["beginPotentialText"]), str(raw["minPotentialText"]),
                                   str(raw["maxPotentialText"]), str(raw["endPotentialText"]),
                                   str(raw["potentialUnitText"]))
    current = parse_range(str(raw["currentMinText"]), str(raw["currentMaxText"]), CURRENT_UNITS)
    frequency = parse_range(str(raw["frequencyMinText"]), str(raw["frequencyMaxText"]), FREQUENCY_UNITS)
    out: Dict[str, Optional[Fraction]] = {}
    for i, key in enumerate(("begin_V", "min_V", "max_V", "end_V")):
        out[key] = potentials[i] if potentials else None
    out["sweep_speed_V_per_s"] = parse_sweep_speed(str(raw["sweepSpeedText"]))
    out["step_V"] = Fraction(float(raw["potentialStep"]))
    out["current_min_A"], out["current_max_A"] = current if current else (None, None)
    out["frequency_min_Hz"], out["frequency_max_Hz"] = frequency if frequency else (None, None)
    out["base_frequency_Hz"] = parse_frequency(str(raw["baseFrequencyText"]))
    return out


def parameters_in_si(raw: Dict[str, Union[str, int, float]]) -> Parameters:
    """The typed mapping of the stored fields `raw` (as read_kvr gives them)."""
    exact = exact_values(raw)
    numbers = {key: None if value is None else float(value) for key, value in exact.items()}
    return Parameters(
        begin_V=numbers["begin_V"], max_V=numbers["max_V"], min_V=numbers["min_V"],
        end_V=numbers["end_V"], sweep_speed_V_per_s=numbers["sweep_speed_V_per_s"],
        step_V=float(raw["potentialStep"]), cycles=int(raw["cycles"]),
        electrodes=int(raw["electrodes"]), current_min_A=numbers["current_min_A"],
        current_max_A=numbers["current_max_A"], frequency_min_Hz=numbers["frequency_min_Hz"],
        frequency_max_Hz=numbers["frequency_max_Hz"],
        base_frequency_Hz=numbers["base_frequency_Hz"], description=str(raw["description"]),
        texts=dict(raw))
