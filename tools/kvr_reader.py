#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Read a Kavro measurement file (*.kvr) with the standard library only.

    python3 kvr_reader.py FILE.kvr          tab-separated points
    python3 kvr_reader.py --csv FILE        comma-separated, with a header
    python3 kvr_reader.py --parameters FILE the method parameters

The reader is the Python package kavro in python/ of the sources
(`pip install ./python`, or PYTHONPATH=python); this script runs it from
the sources without installing. As a module: read_kvr(path) -> (points,
parameters), each point a tuple (cycle, potential_V, current_A,
frequency_Hz).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))

from kavro.__main__ import main  # noqa: E402
from kavro.reader import parameters_of, read_kvr  # noqa: E402,F401

if __name__ == "__main__":
    sys.exit(main())
