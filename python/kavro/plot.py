# SPDX-License-Identifier: GPL-3.0-or-later
"""The voltammogram of a frame as the program draws it: the current against
the potential on the left axis, the frequency change on the right."""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Optional, Tuple

if TYPE_CHECKING:
    import pandas
    from matplotlib.axes import Axes


def plot(frame: "pandas.DataFrame", ax: Optional["Axes"] = None) -> Tuple["Axes", "Axes"]:
    """Draws the current (A) and the frequency change (Hz; the absolute
    frequency in a frame without the change) of `frame` (read_kvr_dataframe)
    against the potential (V) on `ax`, or on a new figure's axes, and
    returns (current axes, frequency axes). Needs matplotlib."""
    try:
        import matplotlib
        if ax is None:
            import matplotlib.pyplot as pyplot
    except ImportError as e:
        raise ImportError("kavro.plot needs matplotlib (Debian: python3-matplotlib)") from e
    del matplotlib
    if ax is None:
        _figure, ax = pyplot.subplots()
    potential = frame["potential_V"]
    ax.plot(potential, frame["current_A"], color="tab:blue", label="current")
    ax.set_xlabel("potential / V")
    ax.set_ylabel("current / A", color="tab:blue")
    right = ax.twinx()
    if "delta_frequency_Hz" in frame:
        right.plot(potential, frame["delta_frequency_Hz"], color="tab:red", label="frequency change")
        right.set_ylabel("frequency change / Hz", color="tab:red")
    else:
        right.plot(potential, frame["frequency_Hz"], color="tab:red", label="frequency")
        right.set_ylabel("frequency / Hz", color="tab:red")
    return ax, right
