#!/usr/bin/env python3
"""Read a Kavro measurement file (*.kvr) with the standard library only.

    python3 kvr_reader.py FILE.kvr          tab-separated points
    python3 kvr_reader.py --parameters FILE the method parameters

As a module: read_kvr(path) -> (points, parameters), each point a tuple
(cycle, potential_V, current_A, frequency_Hz). The layout is described in
docs/file-formats.md.
"""
import struct
import sys

POINT_TYPE, METHOD_TYPES, COLLECTION_TYPE = 630, (631, 632), 50
METHOD_SIZE = 1240


def real48(b):
    """The 6-byte real: exponent byte biased by 129, 39-bit fraction, sign bit."""
    if b[0] == 0:
        return 0.0
    mantissa = int.from_bytes(b[1:6], "little")
    fraction = mantissa & ((1 << 39) - 1)
    value = (1.0 + fraction / 2.0 ** 39) * 2.0 ** (b[0] - 129)
    return -value if mantissa >> 39 else value


def text(b):
    """A zero-terminated 8-bit text in a fixed field."""
    return b.split(b"\0", 1)[0].decode("latin-1")


# (name, offset, size) of the text fields of the 1240-byte parameter block.
TEXT_FIELDS = [
    ("currentMinText", 1, 21), ("currentMaxText", 22, 21), ("beginPotentialText", 43, 21),
    ("minPotentialText", 64, 21), ("maxPotentialText", 85, 21), ("endPotentialText", 106, 21),
    ("potentialUnitText", 127, 21), ("frequencyMinText", 148, 21), ("frequencyMaxText", 169, 21),
    ("sweepSpeedText", 190, 21), ("baseFrequencyText", 218, 21), ("description", 239, 1001),
]


def parameters(block):
    p = {name: text(block[at:at + size]) for name, at, size in TEXT_FIELDS}
    p["electrodes"] = block[0]
    p["cycles"] = block[211]
    p["potentialStep"] = real48(block[212:218])
    return p


def read_kvr(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 8:
        raise ValueError("truncated header")
    kind, count, _capacity, _growth = struct.unpack_from("<Hhhh", data, 0)
    if kind != COLLECTION_TYPE or count < 1:
        raise ValueError("not a Kavro measurement file")
    at, points = 8, []
    for _ in range(count - 1):
        if at + 21 > len(data) or struct.unpack_from("<H", data, at)[0] != POINT_TYPE:
            raise ValueError("bad point item at offset %d" % at)
        points.append((data[at + 2], real48(data[at + 3:at + 9]), real48(data[at + 9:at + 15]),
                       real48(data[at + 15:at + 21])))
        at += 21
    if at + 2 + METHOD_SIZE != len(data) or struct.unpack_from("<H", data, at)[0] not in METHOD_TYPES:
        raise ValueError("bad method record at offset %d" % at)
    return points, parameters(data[at + 2:])


def main(argv):
    if len(argv) == 3 and argv[1] == "--parameters":
        for key, value in parameters_of(argv[2]).items():
            print("%s\t%r" % (key, value))
        return 0
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    points, _ = read_kvr(argv[1])
    for cycle, potential, current, frequency in points:
        print("%d\t%r\t%r\t%r" % (cycle, potential, current, frequency))
    return 0


def parameters_of(path):
    return read_kvr(path)[1]


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, ValueError) as e:
        print("kvr_reader: %s" % e, file=sys.stderr)
        sys.exit(1)
