# SPDX-License-Identifier: GPL-3.0-or-later
"""The points as numpy and pandas tables, decoded a column at a time."""
from kavro import reader

FIELDS = ("cycle", "potential_V", "current_A", "frequency_Hz")
# Offsets of the three reals inside a point item.
REAL_OFFSETS = (("potential_V", 3), ("current_A", 9), ("frequency_Hz", 15))


def _numpy():
    try:
        import numpy
    except ImportError as e:
        raise ImportError("kavro.read_kvr_arrays needs numpy (Debian: python3-numpy)") from e
    return numpy


def _real48_column(np, items, offset):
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


def _points(path):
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


def read_kvr_arrays(path):
    """The points of the measurement file at `path` as a numpy structured
    array with the fields cycle (uint8), potential_V, current_A and
    frequency_Hz (float64)."""
    return _points(path)[0]


def read_kvr_dataframe(path):
    """The points as a pandas DataFrame with the columns cycle,
    potential_V, current_A, frequency_Hz; the method parameters (as
    read_kvr gives them) in attrs["parameters"]."""
    try:
        import pandas
    except ImportError as e:
        raise ImportError("kavro.read_kvr_dataframe needs pandas (Debian: python3-pandas)") from e
    points, params = _points(path)
    frame = pandas.DataFrame({name: points[name] for name in FIELDS})
    frame.attrs["parameters"] = params
    return frame
