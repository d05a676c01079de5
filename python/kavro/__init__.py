# SPDX-License-Identifier: GPL-3.0-or-later
"""Read Kavro measurement files (*.kvr).

read_kvr(path) -> (points, parameters): standard library only; each point a
tuple (cycle, potential_V, current_A, frequency_Hz).
read_kvr_arrays(path): the points as a numpy structured array with the fields
cycle, potential_V, current_A, frequency_Hz (needs numpy).
read_kvr_dataframe(path): the points as a pandas DataFrame with those columns,
the method parameters in its attrs["parameters"] (needs numpy and pandas).

A file that is not a well-formed measurement raises ValueError, the same
message from each of the three.
"""

__version__ = "0.1.0"

from kavro.reader import read_kvr, parameters_of  # noqa: E402
from kavro.tables import read_kvr_arrays, read_kvr_dataframe  # noqa: E402

__all__ = ["read_kvr", "read_kvr_arrays", "read_kvr_dataframe", "parameters_of", "__version__"]
