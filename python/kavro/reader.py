# SPDX-License-Identifier: GPL-3.0-or-later
"""The measurement file with the standard library alone.

Layout, little-endian: a header of four 16-bit numbers (the collection type
50, the item count N = points + 1, capacity, growth step), N - 1 point items
of 21 bytes (type 630, the cycle byte, then potential in V, current in A and
frequency in Hz as 6-byte reals), and the parameter item (type 631, or 632
in earlier files, then the 1240-byte method parameters). Bytes after the
parameter item are ignored.
"""
from __future__ import annotations

import os
import struct
from typing import Dict, List, Tuple, Union

PathArgument = Union[str, os.PathLike]
# The stored fields of the parameter block: the texts under their stored
# names, electrodes and cycles as int, potentialStep (V) as float.
RawParameters = Dict[str, Union[str, int, float]]
# (cycle, potential_V, current_A, frequency_Hz)
Point = Tuple[int, float, float, float]

COLLECTION_TYPE, POINT_TYPE, METHOD_TYPES = 50, 630, (631, 632)
HEADER_SIZE, POINT_SIZE, METHOD_SIZE = 8, 21, 1240
FRACTION_BITS = 39


def real48(b: bytes) -> float:
    """The 6-byte real: exponent byte biased by 129 (0: the value 0), then
    the 39-bit fraction and the sign in the top bit, little-endian."""
    if b[0] == 0:
        return 0.0
    mantissa = int.from_bytes(b[1:6], "little")
    fraction = mantissa & ((1 << FRACTION_BITS) - 1)
    value = (1.0 + fraction / 2.0 ** FRACTION_BITS) * 2.0 ** (b[0] - 129)
    return -value if mantissa >> FRACTION_BITS else value


def text(b: bytes) -> str:
    """A zero-terminated 8-bit text in a fixed field."""
    return b.split(b"\0", 1)[0].decode("latin-1")


# (name, offset, size) of the text fields of the 1240-byte parameter block.
TEXT_FIELDS = [
    ("currentMinText", 1, 21), ("currentMaxText", 22, 21), ("beginPotentialText", 43, 21),
    ("minPotentialText", 64, 21), ("maxPotentialText", 85, 21), ("endPotentialText", 106, 21),
    ("potentialUnitText", 127, 21), ("frequencyMinText", 148, 21), ("frequencyMaxText", 169, 21),
    ("sweepSpeedText", 190, 21), ("baseFrequencyText", 218, 21), ("description", 239, 1001),
]


def parameters(block: bytes) -> RawParameters:
    p: RawParameters = {name: text(block[at:at + size]) for name, at, size in TEXT_FIELDS}
    p["electrodes"] = block[0]
    p["cycles"] = block[211]
    p["potentialStep"] = real48(block[212:218])
    return p


def layout(data: bytes) -> int:
    """The number of points of the file's bytes `data`, with its header and
    parameter item checked (the point items' types are the caller's)."""
    if len(data) < HEADER_SIZE:
        raise ValueError("truncated header")
    kind, count, _capacity, _growth = struct.unpack_from("<Hhhh", data, 0)
    if kind != COLLECTION_TYPE or count < 1:
        raise ValueError("not a Kavro measurement file")
    points = count - 1
    at = HEADER_SIZE + POINT_SIZE * points
    if at + 2 + METHOD_SIZE > len(data):
        raise ValueError("truncated: %d points need %d bytes, the file has %d"
                         % (points, at + 2 + METHOD_SIZE, len(data)))
    if struct.unpack_from("<H", data, at)[0] not in METHOD_TYPES:
        raise ValueError("bad method record at offset %d" % at)
    return points


def bad_point(at: int) -> ValueError:
    return ValueError("bad point item at offset %d" % at)


def method_block(data: bytes, points: int) -> bytes:
    at = HEADER_SIZE + POINT_SIZE * points + 2
    return data[at:at + METHOD_SIZE]


def read_file(path: PathArgument) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def read_kvr(path: PathArgument) -> Tuple[List[Point], RawParameters]:
    """(points, parameters) of the measurement file at `path`."""
    data = read_file(path)
    n = layout(data)
    result: List[Point] = []
    for i in range(n):
        at = HEADER_SIZE + POINT_SIZE * i
        if struct.unpack_from("<H", data, at)[0] != POINT_TYPE:
            raise bad_point(at)
        result.append((data[at + 2], real48(data[at + 3:at + 9]), real48(data[at + 9:at + 15]),
                       real48(data[at + 15:at + 21])))
    return result, parameters(method_block(data, n))


def parameters_of(path: PathArgument) -> RawParameters:
    """The stored parameter fields of the file at `path`."""
    return read_kvr(path)[1]
