# SPDX-License-Identifier: GPL-3.0-or-later
"""The points or the parameters of a measurement file on standard output."""
from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional, Sequence

from kavro import __version__
from kavro.quantities import parameters_in_si
from kavro.reader import read_kvr


def _program() -> str:
    name = os.path.basename(sys.argv[0]) if sys.argv and sys.argv[0] else "kvr-read"
    return "python3 -m kavro" if name == "__main__.py" else name


def _arguments(argv: Sequence[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog=_program(),
        description="Print the points of a Kavro measurement file (*.kvr): cycle, potential (V), "
                    "current (A) and frequency (Hz), one point a line, tab-separated.")
    parser.add_argument("--version", action="version", version="%(prog)s " + __version__)
    parser.add_argument("file", metavar="FILE.kvr", help="the measurement file")
    what = parser.add_mutually_exclusive_group()
    what.add_argument("--csv", action="store_true",
                      help="comma-separated values with a header row instead")
    what.add_argument("--parameters", action="store_true",
                      help="the method parameters instead: in SI units, then the stored texts")
    return parser.parse_args(list(argv))


def _lines(args: argparse.Namespace) -> List[str]:
    points, raw = read_kvr(args.file)
    if args.parameters:
        si = parameters_in_si(raw)
        texts = si.pop("texts")
        return (["%s\t%r" % item for item in si.items()] +
                ["%s\t%r" % item for item in texts.items()])  # type: ignore[union-attr]
    if args.csv:
        # repr: the fewest digits that read back as the same float.
        return ["cycle,potential_V,current_A,frequency_Hz"] + [
            "%d,%r,%r,%r" % p for p in points]
    return ["%d\t%r\t%r\t%r" % p for p in points]


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = _arguments(sys.argv[1:] if argv is None else argv)
    try:
        lines = _lines(args)
    except (OSError, ValueError) as e:
        reason = e.strerror if isinstance(e, OSError) and e.strerror else str(e)
        print("%s: %s: %s" % (_program(), args.file, reason), file=sys.stderr)
        return 1
    try:
        for line in lines:
            sys.stdout.write(line + "\n")
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader stopped reading (| head): end quietly, and keep the
        # interpreter's last flush from saying so again.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return 0


def run() -> None:
    sys.exit(main())


if __name__ == "__main__":
    run()
