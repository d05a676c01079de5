# SPDX-License-Identifier: GPL-3.0-or-later
"""The quartz crystal behind the microbalance, for the mass change per area
(Sauerbrey), given as the program's kavro-crystal.json gives it:

    {"f0": 5e6, "area": 1e-5, "sensitivity": 5.66e6}

f0 in Hz, area in m^2, sensitivity (a calibrated constant that overrides
the one computed from f0) in Hz m^2/kg; every key optional; "showMass",
"massUpward" and "referenceElectrode" (the window's choices) allowed and
unused here.
"""
from __future__ import annotations

import json
import math
import os
from typing import Any, Dict, List, Mapping, Tuple, Union

QUARTZ_DENSITY = 2648.0         # kg/m^3
QUARTZ_SHEAR_MODULUS = 2.947e10  # Pa

# key: (low, high, unit) of the allowed values.
RANGES = {"f0": (1e3, 1e9, "Hz"), "area": (1e-10, 1.0, "m^2"), "sensitivity": (1.0, 1e12, "Hz m^2/kg")}
DEFAULTS = {"f0": 5e6, "area": 1e-5}

CrystalArgument = Union[Mapping[str, Any], str, os.PathLike]


def sauerbrey_sensitivity(f0: float) -> float:
    """Cf = 2 f0^2 / sqrt(rho_q mu_q) in Hz m^2/kg (5.66e6 at 5 MHz)."""
    return 2.0 * f0 * f0 / math.sqrt(QUARTZ_DENSITY * QUARTZ_SHEAR_MODULUS)


def _number(value: Any, name: str, key: str) -> float:
    low, high, unit = RANGES[key]
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        v = float(value)
        if math.isfinite(v) and low <= v <= high:
            return v
    raise ValueError('%s: "%s" must be a number from %r to %r %s' % (name, key, low, high, unit))


def _checked(settings: Mapping[str, Any], name: str) -> Dict[str, float]:
    out = dict(DEFAULTS)
    for key, value in settings.items():
        if key in ("f0", "area"):
            out[key] = _number(value, name, key)
        elif key == "sensitivity":
            if value is not None:
                out[key] = _number(value, name, key)
        elif key in ("showMass", "massUpward"):
            if not isinstance(value, bool):
                raise ValueError('%s: "%s" must be true or false' % (name, key))
        elif key == "referenceElectrode":
            if not isinstance(value, str):
                raise ValueError('%s: "referenceElectrode" must be a text' % name)
        else:
            raise ValueError('%s: unknown key "%s"' % (name, key))
    return out


def _refuse_repeats(pairs: List[Tuple[str, Any]]) -> Dict[str, Any]:
    keys = [key for key, _ in pairs]
    for key in keys:
        if keys.count(key) > 1:
            raise ValueError('"%s" is given twice' % key)
    return dict(pairs)


def crystal_settings(crystal: CrystalArgument) -> Dict[str, float]:
    """f0, area and sensitivity (computed from f0 when not given) of a
    mapping or of a kavro-crystal.json at a path. A value out of range, an
    unknown key or a key given twice raises ValueError naming it."""
    if isinstance(crystal, Mapping):
        settings = _checked(crystal, "crystal")
    else:
        name = os.fspath(crystal)
        with open(name, encoding="utf-8") as f:
            try:
                doc = json.load(f, object_pairs_hook=_refuse_repeats)
            except ValueError as e:
                raise ValueError("%s: %s" % (name, e)) from None
        if not isinstance(doc, dict):
            raise ValueError("%s: the crystal settings must be one JSON object" % name)
        settings = _checked(doc, name)
    settings.setdefault("sensitivity", sauerbrey_sensitivity(settings["f0"]))
    return settings


def mass_per_area(frequency_change: Any, settings: Mapping[str, float]) -> Any:
    """kg/m^2 for a frequency change in Hz (a float or an array): a film
    that grows lowers the frequency, dm = -df / Cf."""
    return -frequency_change / settings["sensitivity"]


__all__ = ["crystal_settings", "mass_per_area", "sauerbrey_sensitivity", "CrystalArgument"]
