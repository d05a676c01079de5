# SPDX-License-Identifier: GPL-3.0-or-later
"""python3 -m kavro FILE.kvr            tab-separated points
python3 -m kavro --parameters FILE.kvr   the method parameters"""
import sys

from kavro.reader import read_kvr


def main(argv):
    if len(argv) == 3 and argv[1] == "--parameters":
        for key, value in read_kvr(argv[2])[1].items():
            print("%s\t%r" % (key, value))
        return 0
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    points, _ = read_kvr(argv[1])
    for cycle, potential, current, frequency in points:
        print("%d\t%r\t%r\t%r" % (cycle, potential, current, frequency))
    return 0


def run():
    try:
        sys.exit(main(sys.argv))
    except (OSError, ValueError) as e:
        print("kavro: %s" % e, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    run()
