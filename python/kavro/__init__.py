# SPDX-License-Identifier: GPL-3.0-or-later
"""Read Kavro measurement files (*.kvr).

read_kvr(path) -> (points, parameters): standard library only; each point a
tuple (cycle, potential_V, current_A, frequency_Hz), the parameters the
stored fields (texts as typed, electrodes, cycles, potentialStep in V).
read_kvr_parameters(path): the method in SI units (a kavro.Parameters
mapping), with the stored fields in its "texts"; standard library only.
read_kvr_arrays(path): the points as a numpy structured array with the fields
cycle, potential_V, current_A, frequency_Hz (needs numpy).
read_kvr_dataframe(path, crystal=None): a pandas DataFrame with those
columns and time_s, delta_frequency_Hz, charge_C, and delta_mass_kg_per_m2
when crystal settings are given; the method in attrs["parameters"] (needs
numpy and pandas).
plot(frame, ax=None): current and frequency change against potential
(needs matplotlib).

A file that is not a well-formed measurement raises ValueError, the same
message from each of the calls.
"""
from __future__ import annotations

__version__ = "0.1.0"

from kavro.plot import plot  # noqa: E402
from kavro.quantities import Parameters, parameters_in_si  # noqa: E402
from kavro.reader import PathArgument, parameters_of, read_kvr  # noqa: E402
from kavro.tables import read_kvr_arrays, read_kvr_dataframe  # noqa: E402


def read_kvr_parameters(path: PathArgument) -> Parameters:
    """The method of the measurement file at `path` in SI units."""
    return parameters_in_si(parameters_of(path))


__all__ = ["read_kvr", "read_kvr_arrays", "read_kvr_dataframe", "read_kvr_parameters",
           "parameters_of", "parameters_in_si", "Parameters", "plot", "__version__"]
