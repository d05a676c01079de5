# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python package kavro on measurement files the program writes: the
three calls (standard library, numpy, pandas) give the same points, refuse
the same faults with the same message, and `pip install ./python` makes
the package importable from anywhere.

Run by CTest with KAVRO (the program) and KAVRO_SOURCE_DIR in the
environment and python/ on PYTHONPATH."""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import kavro

try:
    import numpy
except ImportError:
    numpy = None
try:
    import pandas
except ImportError:
    pandas = None

KAVRO = os.environ["KAVRO"]
SOURCES = os.environ["KAVRO_SOURCE_DIR"]
FIELDS = ["cycle", "potential_V", "current_A", "frequency_Hz"]


def same_real(a, b):
    """Equal to the bit, -0.0 apart from 0.0."""
    return a == b and math.copysign(1, a) == math.copysign(1, b)


class ProgramFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kavro-python-")
        with open(os.path.join(cls.dir, "kavro-station.json"), "w") as f:
            f.write('{"clock": "virtual"}')
        env = dict(os.environ, KAVRO_STATION_STATE=os.path.join(cls.dir, "station.state"))
        for name in ("KAVRO_STATION_CONFIG", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        cls.env = env
        # Two cycles through 0 V to negative potentials: zeros, both signs,
        # two cycle numbers.
        cls.run_kavro("run", "--cycles", "2", "--step", "10", "--out", "two.kvr")
        cls.path = os.path.join(cls.dir, "two.kvr")
        with open(cls.path, "rb") as f:
            cls.bytes = f.read()
        info = cls.run_kavro("info", "two.kvr")
        cls.count = int(next(line.split(":")[1] for line in info.splitlines() if "Points:" in line))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    @classmethod
    def run_kavro(cls, *args):
        done = subprocess.run([KAVRO, *args], cwd=cls.dir, env=cls.env, capture_output=True, text=True,
                              timeout=120)
        if done.returncode != 0:
            raise AssertionError("kavro %s: %s" % (" ".join(args), done.stderr[-500:]))
        return done.stdout

    def variant(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_standard_library_reader(self):
        points, parameters = kavro.read_kvr(self.path)
        self.assertEqual(len(points), self.count)
        self.assertEqual({p[0] for p in points}, {1, 2})
        self.assertTrue(any(p[1] == 0.0 for p in points))
        self.assertTrue(any(p[1] < 0 for p in points) and any(p[1] > 0 for p in points))
        self.assertEqual(parameters["cycles"], 2)
        self.assertEqual(parameters["sweepSpeedText"], "10 mV/s")
        self.assertAlmostEqual(parameters["potentialStep"], 0.010, places=12)

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_arrays_are_the_points_to_the_bit(self):
        points, _ = kavro.read_kvr(self.path)
        array = kavro.read_kvr_arrays(self.path)
        self.assertIsInstance(array, numpy.ndarray)
        self.assertEqual(list(array.dtype.names), FIELDS)
        self.assertEqual(array.dtype["cycle"], numpy.uint8)
        for name in FIELDS[1:]:
            self.assertEqual(array.dtype[name], numpy.float64)
        self.assertEqual(len(array), len(points))
        for i, (row, point) in enumerate(zip(array.tolist(), points)):
            self.assertEqual(row[0], point[0], i)
            for a, b in zip(row[1:], point[1:]):
                self.assertTrue(same_real(a, b), (i, a, b))

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_dataframe_is_the_array_with_the_parameters(self):
        array = kavro.read_kvr_arrays(self.path)
        frame = kavro.read_kvr_dataframe(self.path)
        self.assertIsInstance(frame, pandas.DataFrame)
        self.assertEqual(list(frame.columns), FIELDS)
        self.assertEqual(len(frame), len(array))
        for name in FIELDS:
            self.assertTrue(numpy.array_equal(frame[name].to_numpy(), array[name]), name)
        self.assertEqual(frame.attrs["parameters"], kavro.read_kvr(self.path)[1])

    def calls(self):
        result = [("read_kvr", lambda p: [tuple(x) for x in kavro.read_kvr(p)[0]])]
        if numpy is not None:
            result.append(("read_kvr_arrays", lambda p: [tuple(x) for x in kavro.read_kvr_arrays(p).tolist()]))
        if pandas is not None:
            result.append(("read_kvr_dataframe",
                           lambda p: [tuple(x) for x in kavro.read_kvr_dataframe(p).itertuples(index=False)]))
        return result

    def test_faults_and_variants_alike_in_every_call(self):
        data = self.bytes
        n = self.count
        method = data[8 + 21 * n:]
        refused = {
            "truncated-header.kvr": data[:5],
            "truncated-points.kvr": data[:8 + 21 * 3],
            "not-a-collection.kvr": b"\x33\x00" + data[2:],
            # The third point's type number made the parameter item's.
            "bad-point.kvr": data[:8 + 21 * 2] + b"\x77\x02" + data[8 + 21 * 2 + 2:],
            "bad-method.kvr": data[:8 + 21 * n] + b"\x76\x02" + method[2:],
        }
        for name, bytes_ in refused.items():
            path = self.variant(name, bytes_)
            messages = set()
            for call, read in self.calls():
                with self.assertRaises(ValueError, msg="%s %s" % (call, name)) as caught:
                    read(path)
                messages.add(str(caught.exception))
            self.assertEqual(len(messages), 1, (name, messages))

        points = kavro.read_kvr(self.path)[0]
        accepted = {
            # Padding after the parameter item, as old archive copies have it.
            "padded.kvr": (data + bytes(512), points),
            # No points: the header's count 1 and the parameter item.
            "empty.kvr": (b"\x32\x00\x01\x00\xe4\x3e\x00\x00" + method, []),
        }
        for name, (bytes_, expected) in accepted.items():
            path = self.variant(name, bytes_)
            for call, read in self.calls():
                self.assertEqual(read(path), [tuple(p) for p in expected], "%s %s" % (call, name))
        if pandas is not None:
            empty = kavro.read_kvr_dataframe(os.path.join(self.dir, "empty.kvr"))
            self.assertEqual(list(empty.columns), FIELDS)

    def test_pip_install_makes_it_importable(self):
        venv = os.path.join(self.dir, "venv")
        # With the system's packages: offline, the system's setuptools and
        # wheel build the package.
        made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv],
                              capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("no venv: " + made.stderr[-200:])
        pip = os.path.join(venv, "bin", "pip")
        # From a copy: the build leaves its files beside the sources.
        copy = os.path.join(self.dir, "python")
        shutil.copytree(os.path.join(SOURCES, "python"), copy,
                        ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
        installed = subprocess.run([pip, "install", "--no-index", "--no-build-isolation", "--quiet", copy],
                                   capture_output=True, text=True, cwd=self.dir, timeout=300)
        self.assertEqual(installed.returncode, 0, installed.stderr[-1000:])
        env = dict(os.environ)
        env.pop("PYTHONPATH", None)
        probe = subprocess.run([os.path.join(venv, "bin", "python"), "-c",
                                "import kavro, sys; p, _ = kavro.read_kvr(sys.argv[1]); "
                                "print(kavro.__version__, len(p), kavro.__file__)", self.path],
                               capture_output=True, text=True, cwd=self.dir, env=env)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        version, count, where = probe.stdout.split()
        self.assertEqual(version, self.run_kavro("--version").split()[1])
        self.assertEqual(int(count), self.count)
        self.assertTrue(where.startswith(venv), where)
        script = subprocess.run([os.path.join(venv, "bin", "kvr-read"), self.path], capture_output=True,
                                text=True, env=env)
        self.assertEqual(len(script.stdout.splitlines()), self.count)


if __name__ == "__main__":
    unittest.main()
