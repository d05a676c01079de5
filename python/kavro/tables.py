# SPDX-License-Identifier: GPL-3.0-or-later
"""The points as numpy and pandas tables, decoded a column at a time."""
from __future__ import annotations

from fractions import Fraction
from typing import TYPE_CHECKING, Any, Dict, Optional, Tuple

from kavro import quantities, reader
from kavro.crystal import CrystalArgument, crystal_settings, mass_per_area
from kavro.reader import PathArgument, RawParameters

if TYPE_CHECKING:
    import numpy
    import pandas

FIELDS = ("cycle", "potential_V", "current_A", "frequency_Hz")
# Offsets of the three reals inside a point item.
REAL_OFFSETS = (("potential_V", 3), ("current_A", 9), ("frequency_Hz", 15))


def _numpy() -> Any:
    try:
        import numpy
    except ImportError as e:
        raise ImportError("kavro.read_kvr_arrays needs numpy (Debian: python3-numpy)") from e
    return numpy


def _real48_column(np: Any, items: Any, offset: int) -> Any:
    """The 6-byte reals at `offset` of every item row, as float64 (exact:
    the 40-bit mantissa fits a double's 53 bits)."""
    b = items[:, offset:offset + 6]
    exponent = b[:, 0].astype(np.int64)
    mantissa = np.zeros(len(items), dtype=np.uint64)
    for k in range(5):
        mantissa |= b[:, 1 + k].astype(np.uint64) << np.uint64(8 * k)
    negative = (mantissa >> np.uint64(reader.FRACTION_BITS)) != 0
    # The fraction with its hidden leading one: 1.f times 2^39.
    significand = (mantissa & np.uint64((1 << reader.FRACTION_BITS) - 1)) | np.uint64(1 << reader.FRACTION_BITS)
    value = np.ldexp(significand.astype(np.float64), exponent - 129 - reader.FRACTION_BITS)
    value[negative] = -value[negative]
    value[exponent == 0] = 0.0
    return value


def _points(path: PathArgument) -> Tuple[Any, RawParameters]:
    """The structured array and the parameter dict of the file at `path`."""
    np = _numpy()
    data = reader.read_file(path)
    n = reader.layout(data)
    items = np.frombuffer(data, dtype=np.uint8, count=reader.POINT_SIZE * n,
                          offset=reader.HEADER_SIZE).reshape(n, reader.POINT_SIZE)
    types = items[:, 0].astype(np.uint16) | (items[:, 1].astype(np.uint16) << np.uint16(8))
    wrong = np.flatnonzero(types != reader.POINT_TYPE)
    if wrong.size:
        raise reader.bad_point(reader.HEADER_SIZE + reader.POINT_SIZE * int(wrong[0]))
    out = np.empty(n, dtype=[("cycle", np.uint8), ("potential_V", np.float64),
                             ("current_A", np.float64), ("frequency_Hz", np.float64)])
    out["cycle"] = items[:, 2]
    for name, offset in REAL_OFFSETS:
        out[name] = _real48_column(np, items, offset)
    return out, reader.parameters(reader.method_block(data, n))


def read_kvr_arrays(path: PathArgument) -> "numpy.ndarray":
    """The points of the measurement file at `path` as a numpy structured
    array with the fields cycle (uint8), potential_V, current_A and
    frequency_Hz (float64)."""
    return _points(path)[0]


def _long_double(np: Any, value: Fraction) -> Any:
    """A number the parser rounded to the long double's precision, exactly."""
    return np.longdouble(value.numerator) / np.longdouble(value.denominator)


def _round_to_real48(np: Any, value: Any) -> Any:
    """The long double `value` as it reads back from a 6-byte real: 39
    fraction bits, halfway cases away from zero, too small a value 0."""
    if value == 0:
        return np.longdouble(0)
    m, e = np.frexp(abs(value))
    exponent = int(e) - 1 + 129
    fraction = np.floor((m * 2 - 1) * np.longdouble(2 ** 39) + np.longdouble(0.5))
    if fraction >= 2 ** 39:  # rounded up to the next power of two
        fraction = np.longdouble(0)
        exponent += 1
    if exponent <= 0:
        return np.longdouble(0)
    if exponent > 255:
        exponent, fraction = 255, np.longdouble(2 ** 39 - 1)
    v = np.ldexp(fraction + np.longdouble(2 ** 39), exponent - 129 - 39)
    return -v if value < 0 else v


def _cumulative_charge(np: Any, current: Any, dt: Any) -> Any:
    """Coulombs from the first point: trapezoids of the currents, in the
    program's long double, the running sum kept as a 6-byte real as the
    program's analyses keep it."""
    c = current.astype(np.longdouble)
    half = np.longdouble(0.5)
    q = np.zeros(len(c), dtype=np.longdouble)
    total = np.longdouble(0)
    for k in range(1, len(c)):
        total = _round_to_real48(np, total + half * (c[k - 1] + c[k]) * dt)
        q[k] = total
    return q.astype(np.float64)


def _frequency_reference(base: Optional[Fraction], frequency: Any, np: Any) -> Any:
    """The frequency the change is counted from: the base frequency when it
    is set (its text reads) and not 0, else the first point's."""
    if base is not None and base != 0:
        return _long_double(np, base)
    return np.longdouble(frequency[0]) if len(frequency) else np.longdouble(0)


def derived_columns(np: Any, points: Any, exact: Dict[str, Optional[Fraction]],
                    crystal: Optional[CrystalArgument] = None) -> Dict[str, Any]:
    """time_s, delta_frequency_Hz, delta_mass_kg_per_m2 (with crystal
    settings only) and charge_C of the structured array `points`, computed
    as the program's comma-separated export computes them. Without a
    readable sweep speed the time and the charge are NaN."""
    n = len(points)
    speed = exact["sweep_speed_V_per_s"]
    out: Dict[str, Any] = {}
    if speed is None:
        dt = None
        out["time_s"] = np.full(n, np.nan)
    else:
        # Seconds a point: the potential step over the sweep speed.
        dt = _long_double(np, exact["step_V"]) / _long_double(np, speed)  # type: ignore[arg-type]
        out["time_s"] = (np.arange(1, n + 1).astype(np.longdouble) * dt).astype(np.float64)
    frequency = points["frequency_Hz"]
    reference = _frequency_reference(exact["base_frequency_Hz"], frequency, np)
    change = (frequency.astype(np.longdouble) - reference).astype(np.float64)
    out["delta_frequency_Hz"] = change
    if crystal is not None:
        out["delta_mass_kg_per_m2"] = mass_per_area(change, crystal_settings(crystal))
    out["charge_C"] = np.full(n, np.nan) if dt is None else _cumulative_charge(np, points["current_A"], dt)
    return out


def read_kvr_dataframe(path: PathArgument, crystal: Optional[CrystalArgument] = None) -> "pandas.DataFrame":
    """The points as a pandas DataFrame with the columns cycle, time_s,
    potential_V, current_A, frequency_Hz, delta_frequency_Hz,
    delta_mass_kg_per_m2 (only when `crystal` is given: a mapping with f0,
    area, sensitivity, or the path of a kavro-crystal.json) and charge_C.
    attrs["parameters"] holds the method in SI units (kavro.Parameters),
    with the stored texts in its "texts"."""
    try:
        import pandas
    except ImportError as e:
        raise ImportError("kavro.read_kvr_dataframe needs pandas (Debian: python3-pandas)") from e
    np = _numpy()
    points, raw = _points(path)
    exact = quantities.exact_values(raw)
    derived = derived_columns(np, points, exact, crystal)
    columns: Dict[str, Any] = {"cycle": points["cycle"], "time_s": derived.pop("time_s")}
    for name in FIELDS[1:]:
        columns[name] = points[name]
    columns.update(derived)
    frame = pandas.DataFrame(columns)
    frame.attrs["parameters"] = quantities.parameters_in_si(raw)
    return frame
