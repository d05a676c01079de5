# SPDX-License-Identifier: GPL-3.0-or-later
"""The package's own build backend: the wheel (and the source archive) made
with the standard library alone, so that `pip install ./python` needs
nothing from a package index, in any virtual environment.

It reads the [project] table of pyproject.toml (with tomllib, Python 3.11
and later; older interpreters ask for tomli), takes the version from
kavro/__init__.py and packs every file of kavro/. Also run as a script by
the Debian package's build:

    python3 backend/kavro_build.py wheel DIRECTORY    the wheel into DIRECTORY
    python3 backend/kavro_build.py tree DIRECTORY     the installed tree (the
                                                     module and its dist-info)
"""
from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import sys
import tarfile
import time
import zipfile
from typing import Any, Dict, List, Optional, Tuple

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "kavro"


def _toml() -> Any:
    try:
        import tomllib
    except ImportError:
        import tomli as tomllib  # type: ignore[no-redef]
    return tomllib


def _project() -> Dict[str, Any]:
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        return _toml().load(f)["project"]


def _version() -> str:
    with open(os.path.join(ROOT, PACKAGE, "__init__.py"), encoding="utf-8") as f:
        found = re.search(r'^__version__ = "([^"]+)"', f.read(), re.M)
    if not found:
        raise RuntimeError("no __version__ in %s/__init__.py" % PACKAGE)
    return found.group(1)


def _name_version() -> Tuple[str, str]:
    return _project()["name"], _version()


def _metadata() -> str:
    p = _project()
    lines = ["Metadata-Version: 2.1", "Name: " + p["name"], "Version: " + _version(),
             "Summary: " + p["description"]]
    if "license" in p:
        lines.append("License: " + p["license"]["text"])
    if "requires-python" in p:
        lines.append("Requires-Python: " + p["requires-python"])
    lines += ["Classifier: " + c for c in p.get("classifiers", [])]
    lines += ["Requires-Dist: " + d for d in p.get("dependencies", [])]
    for extra, needs in p.get("optional-dependencies", {}).items():
        lines.append("Provides-Extra: " + extra)
        lines += ['Requires-Dist: %s; extra == "%s"' % (d, extra) for d in needs]
    with open(os.path.join(ROOT, p["readme"]), encoding="utf-8") as f:
        readme = f.read()
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme


def _entry_points() -> str:
    scripts = _project().get("scripts", {})
    return "[console_scripts]\n" + "".join("%s = %s\n" % item for item in scripts.items())


def _sources() -> List[str]:
    """The package's files relative to ROOT, in a fixed order."""
    out = []
    for directory, subdirectories, files in os.walk(os.path.join(ROOT, PACKAGE)):
        subdirectories[:] = sorted(d for d in subdirectories if d != "__pycache__")
        for name in sorted(files):
            if not name.endswith((".pyc", ".pyo")):
                out.append(os.path.relpath(os.path.join(directory, name), ROOT))
    return out


def _dist_info(editable_path: Optional[str] = None) -> List[Tuple[str, bytes]]:
    """(path in the wheel, content) of every file the wheel holds but RECORD."""
    name, version = _name_version()
    info = "%s-%s.dist-info" % (name, version)
    files: List[Tuple[str, bytes]] = []
    if editable_path is None:
        for source in _sources():
            with open(os.path.join(ROOT, source), "rb") as f:
                files.append((source.replace(os.sep, "/"), f.read()))
    else:
        # An editable install: the sources stay where they are, on the path.
        files.append(("%s.pth" % name, (editable_path + "\n").encode()))
    wheel = "Wheel-Version: 1.0\nGenerator: kavro_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    files += [(info + "/METADATA", _metadata().encode()), (info + "/WHEEL", wheel.encode()),
              (info + "/entry_points.txt", _entry_points().encode())]
    return files


def _record(files: List[Tuple[str, bytes]], info: str) -> bytes:
    lines = []
    for path, content in files:
        digest = base64.urlsafe_b64encode(hashlib.sha256(content).digest()).rstrip(b"=").decode()
        lines.append("%s,sha256=%s,%d" % (path, digest, len(content)))
    lines.append(info + "/RECORD,,")
    return ("\n".join(lines) + "\n").encode()


def _write_wheel(directory: str, editable_path: Optional[str] = None) -> str:
    name, version = _name_version()
    info = "%s-%s.dist-info" % (name, version)
    files = _dist_info(editable_path)
    files.append((info + "/RECORD", _record(files, info)))
    wheel_name = "%s-%s-py3-none-any.whl" % (name, version)
    # Fixed times: the same sources make the same wheel.
    stamp = (1980, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(os.path.join(directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as z:
        for path, content in files:
            entry = zipfile.ZipInfo(path, stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, content)
    return wheel_name


def write_tree(directory: str) -> None:
    """The installed form of the wheel under `directory` (a site-packages),
    as an installer leaves it; the scripts are the packager's."""
    name, version = _name_version()
    info = "%s-%s.dist-info" % (name, version)
    files = _dist_info() + [(info + "/INSTALLER", b"dpkg\n")]
    files.append((info + "/RECORD", _record(files, info)))
    for path, content in files:
        target = os.path.join(directory, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(content)


# The hooks pip calls.

def get_requires_for_build_wheel(config_settings: Any = None) -> List[str]:
    try:
        import tomllib  # noqa: F401
    except ImportError:
        return ["tomli"]
    return []


get_requires_for_build_sdist = get_requires_for_build_wheel
get_requires_for_build_editable = get_requires_for_build_wheel


def build_wheel(wheel_directory: str, config_settings: Any = None,
                metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory)


def build_editable(wheel_directory: str, config_settings: Any = None,
                   metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory, editable_path=ROOT)


def build_sdist(sdist_directory: str, config_settings: Any = None) -> str:
    name, version = _name_version()
    base = "%s-%s" % (name, version)
    members = ["pyproject.toml", _project()["readme"], os.path.join("backend", "kavro_build.py")] + _sources()
    archive = base + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, archive), "w:gz", format=tarfile.PAX_FORMAT) as t:
        for member in members:
            t.add(os.path.join(ROOT, member), arcname=base + "/" + member.replace(os.sep, "/"))
        info = tarfile.TarInfo(base + "/PKG-INFO")
        content = _metadata().encode()
        info.size, info.mtime, info.mode = len(content), int(time.time()), 0o644
        t.addfile(info, io.BytesIO(content))
    return archive


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("wheel", "tree"):
        print("usage: kavro_build.py wheel|tree DIRECTORY", file=sys.stderr)
        sys.exit(2)
    os.makedirs(sys.argv[2], exist_ok=True)
    if sys.argv[1] == "wheel":
        print(os.path.join(sys.argv[2], _write_wheel(sys.argv[2])))
    else:
        write_tree(sys.argv[2])
