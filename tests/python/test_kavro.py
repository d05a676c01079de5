# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python package kavro on measurement files the program writes: the
three calls (standard library, numpy, pandas) give the same points, refuse
the same faults with the same message, the frame's computed columns are
the program's comma-separated export to the bit, and `pip install ./python`
makes the package importable from anywhere, offline.

Run by CTest with KAVRO (the program) and KAVRO_SOURCE_DIR in the
environment and python/ on PYTHONPATH."""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import kavro

try:
    import numpy
except ImportError:
    numpy = None
try:
    import pandas
except ImportError:
    pandas = None
try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot
except ImportError:
    matplotlib = None

KAVRO = os.environ["KAVRO"]
SOURCES = os.environ["KAVRO_SOURCE_DIR"]
FIELDS = ["cycle", "potential_V", "current_A", "frequency_Hz"]
# The method's keys in kavro info --json: (name, end of an axis or None).
INFO_KEYS = {
    "begin_V": ("beginPotential", None), "max_V": ("maxPotential", None),
    "min_V": ("minPotential", None), "end_V": ("endPotential", None),
    "sweep_speed_V_per_s": ("sweepSpeed", None), "step_V": ("potentialStep", None),
    "cycles": ("cycles", None), "electrodes": ("electrodes", None),
    "current_min_A": ("currentAxis", "min"), "current_max_A": ("currentAxis", "max"),
    "frequency_min_Hz": ("frequencyAxis", "min"), "frequency_max_Hz": ("frequencyAxis", "max"),
    "base_frequency_Hz": ("baseFrequency", None), "description": ("description", None),
}
FRAME = ["cycle", "time_s", "potential_V", "current_A", "frequency_Hz", "delta_frequency_Hz", "charge_C"]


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
        # A base frequency below the crystal's, a speed in a unit whose
        # factor is a rounded decimal, 1 mV steps: some 1600 points.
        cls.run_kavro("run", "--cycles", "2", "--step", "1", "--sweep-speed", "3 V/min",
                      "--base-frequency", "4.99 MHz", "--out", "based.kvr")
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
        self.assertEqual(list(frame.columns), FRAME)
        self.assertEqual(len(frame), len(array))
        for name in FIELDS:
            self.assertTrue(numpy.array_equal(frame[name].to_numpy(), array[name]), name)
        parameters = frame.attrs["parameters"]
        self.assertEqual(parameters, kavro.read_kvr_parameters(self.path))
        self.assertEqual(parameters["texts"], kavro.read_kvr(self.path)[1])
        # The default method, -200..200 mV at 10 mV/s, current axis -1..1 uA.
        expected = {"begin_V": 0.0, "min_V": -0.2, "max_V": 0.2, "end_V": 0.0,
                    "sweep_speed_V_per_s": 0.01, "cycles": 2, "electrodes": parameters["texts"]["electrodes"],
                    "current_min_A": -1e-6, "current_max_A": 1e-6, "frequency_min_Hz": 0.0,
                    "frequency_max_Hz": 10e6, "base_frequency_Hz": 0.0}
        for key, value in expected.items():
            self.assertAlmostEqual(parameters[key], value, delta=abs(value) * 1e-15, msg=key)
        self.assertAlmostEqual(parameters["step_V"], 0.010, places=12)

    def program_csv(self, name, crystal):
        """The program's comma-separated export of `name` with the crystal
        settings `crystal` (a mapping) in the file the program reads."""
        settings = os.path.join(self.dir, "crystal-%s.json" % name)
        with open(settings, "w") as f:
            json.dump(crystal, f)
        self.run_kavro("export", "--csv", "--crystal-config", settings, "-o", name + ".csv", name + ".kvr")
        # round_trip: the shortest texts read back to the very doubles.
        return pandas.read_csv(os.path.join(self.dir, name + ".csv"), float_precision="round_trip"), settings

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_frame_columns_are_the_programs_csv_to_the_bit(self):
        cases = [
            ("two", {"f0": 5e6, "area": 1e-5}),
            ("based", {"f0": 6e6, "sensitivity": 7.1e6, "showMass": True}),
        ]
        for name, crystal in cases:
            csv, settings = self.program_csv(name, crystal)
            path = os.path.join(self.dir, name + ".kvr")
            self.assertEqual(list(kavro.read_kvr_dataframe(path).columns), FRAME)
            for given in (settings, crystal):
                frame = kavro.read_kvr_dataframe(path, crystal=given)
                self.assertEqual(len(frame), len(csv))
                compared = [c for c in csv.columns if c != "point"]
                self.assertTrue(set(compared) >= {"delta_frequency_Hz", "delta_mass_kg_per_m2", "charge_C"})
                for column in compared:
                    ours, theirs = frame[column].to_numpy(), csv[column].to_numpy()
                    wrong = numpy.flatnonzero(ours != theirs)
                    self.assertEqual(wrong.size, 0, "%s %s: row %s: %r, the program %r" % (
                        name, column, wrong[:1], ours[wrong[:1]].tolist(), theirs[wrong[:1]].tolist()))
            # Seconds from the step and the speed (3 V/min, 1 mV: 20 ms a point).
            self.assertAlmostEqual(frame["time_s"].iloc[-1] / len(frame),
                                   frame.attrs["parameters"]["step_V"]
                                   / frame.attrs["parameters"]["sweep_speed_V_per_s"], places=9)
        based = kavro.read_kvr_dataframe(os.path.join(self.dir, "based.kvr"))
        self.assertEqual(based.attrs["parameters"]["base_frequency_Hz"], 4.99e6)
        self.assertAlmostEqual(based.attrs["parameters"]["sweep_speed_V_per_s"], 3 * 1.66667e-2, places=15)

    def test_crystal_settings_refused_with_the_key(self):
        refused = [
            ({"f0": 10.0}, "f0"),
            ({"area": 0}, "area"),
            ({"sensitivity": "high"}, "sensitivity"),
            ({"showMass": 1}, "showMass"),
            ({"massUpward": "up"}, "massUpward"),
            ({"referenceElectrode": 1}, "referenceElectrode"),
            ({"thickness": 1e-6}, "thickness"),
        ]
        for crystal, key in refused:
            with self.assertRaisesRegex(ValueError, '"%s"' % key):
                kavro.crystal.crystal_settings(crystal)
        twice = self.variant("twice.json", b'{"f0": 5e6, "f0": 6e6}')
        with self.assertRaisesRegex(ValueError, 'twice.json.*"f0" is given twice'):
            kavro.crystal.crystal_settings(twice)
        # The file as the window writes it, with its own choices, is read.
        written = self.variant("written.json", b'{\n  "f0": 6e6,\n  "area": 1e-05,\n  "showMass": true,\n'
                               b'  "massUpward": false,\n  "referenceElectrode": "Ag/AgCl"\n}\n')
        self.assertEqual(kavro.crystal.crystal_settings(written)["f0"], 6e6)
        # Sauerbrey's constant of a 5 MHz AT-cut crystal: 56.6 Hz cm^2/ug.
        self.assertAlmostEqual(kavro.crystal.crystal_settings({})["sensitivity"] / 1e5, 56.6, places=1)

    def test_parameter_texts_in_si_units(self):
        raw = dict(kavro.read_kvr(self.path)[1])
        cases = [
            # (changed stored fields, expected numbers; None: not readable)
            ({"potentialUnitText": "V", "beginPotentialText": " 0.5", "minPotentialText": "-1",
              "maxPotentialText": "1.5e0", "endPotentialText": "+0"},
             {"begin_V": 0.5, "min_V": -1.0, "max_V": 1.5, "end_V": 0.0}),
            ({"potentialUnitText": "uV"}, {"begin_V": None, "min_V": None, "max_V": None, "end_V": None}),
            ({"maxPotentialText": "2OO"}, {"max_V": None, "begin_V": None}),
            ({"sweepSpeedText": "2 V/h"}, {"sweep_speed_V_per_s": 2 * 2.77778e-4}),
            ({"sweepSpeedText": "7.3 mV/min"}, {"sweep_speed_V_per_s": 7.3 * 1.66667e-5}),
            ({"sweepSpeedText": "0.3 V/us"}, {"sweep_speed_V_per_s": 3e5}),
            ({"sweepSpeedText": "0 mV/s"}, {"sweep_speed_V_per_s": None}),
            ({"sweepSpeedText": "10"}, {"sweep_speed_V_per_s": None}),
            ({"currentMinText": "-50 nA", "currentMaxText": "2 mA"},
             {"current_min_A": -50e-9, "current_max_A": 2e-3}),
            ({"currentMinText": "1", "currentMaxText": "1 uA"}, {"current_min_A": None, "current_max_A": None}),
            ({"frequencyMinText": "-2", "frequencyMaxText": "2 kHz"},
             {"frequency_min_Hz": -2e3, "frequency_max_Hz": 2e3}),
            ({"baseFrequencyText": "4 999 850 Hz"}, {"base_frequency_Hz": 4999850.0}),
            ({"baseFrequencyText": "4.9998512 MHz"}, {"base_frequency_Hz": 4999851.2}),
            ({"baseFrequencyText": "-1 Hz"}, {"base_frequency_Hz": None}),
            ({"baseFrequencyText": "1e39 Hz"}, {"base_frequency_Hz": None}),
        ]
        names = []
        for i, (changes, expected) in enumerate(cases):
            si = kavro.parameters_in_si(dict(raw, **changes))
            for key, value in expected.items():
                if value is None:
                    self.assertIsNone(si[key], (changes, key))
                else:
                    self.assertAlmostEqual(si[key], value, delta=abs(value) * 1e-15, msg=(changes, key))
            names.append(self.variant("texts-%d.kvr" % i, self.with_texts(changes)))
        # The program reads the same texts to the same numbers, to the bit.
        programs = [json.loads(line) for line in self.run_kavro("info", "--json", *names).splitlines()]
        self.assertEqual(len(programs), len(cases))
        for (changes, _), path, program in zip(cases, names, programs):
            ours = kavro.read_kvr_parameters(path)
            theirs = program["parameters"]
            for key, (name, end) in INFO_KEYS.items():
                value = theirs[name] if end is None else (theirs[name] or {}).get(end)
                self.assertEqual(ours[key], value, (changes, key))

    def with_texts(self, changes):
        """The file's bytes with the stored texts `changes` in its method."""
        data = bytearray(self.bytes)
        block = 8 + 21 * self.count + 2
        for name, at, size in kavro.reader.TEXT_FIELDS:
            if name in changes:
                text = changes[name].encode("latin-1")
                data[block + at:block + at + size] = text + bytes(size - len(text))
        return bytes(data)

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_plot_draws_current_and_frequency_change_against_potential(self):
        frame = kavro.read_kvr_dataframe(self.path)
        if matplotlib is not None:
            current, frequency = kavro.plot(frame)
            (line,) = current.get_lines()
            self.assertTrue(numpy.array_equal(line.get_xdata(), frame["potential_V"].to_numpy()))
            self.assertTrue(numpy.array_equal(line.get_ydata(), frame["current_A"].to_numpy()))
            (change,) = frequency.get_lines()
            self.assertTrue(numpy.array_equal(change.get_ydata(), frame["delta_frequency_Hz"].to_numpy()))
            self.assertIs(frequency.get_shared_x_axes().joined(current, frequency), True)
            matplotlib.pyplot.close(current.figure)
        with mock.patch.dict(sys.modules, {"matplotlib": None, "matplotlib.pyplot": None}):
            with self.assertRaisesRegex(ImportError, "python3-matplotlib"):
                kavro.plot(frame)

    @unittest.skipIf(matplotlib is None, "matplotlib is not installed")
    def test_type_hints_of_every_public_call_resolve(self):
        import typing
        import matplotlib.axes
        # The names the modules import only for type checkers.
        checking = {"numpy": numpy, "pandas": pandas, "Axes": matplotlib.axes.Axes}
        for name in kavro.__all__:
            value = getattr(kavro, name)
            if not callable(value):
                continue
            namespace = dict(vars(sys.modules[value.__module__]), **checking)
            hints = typing.get_type_hints(value, globalns=namespace)
            self.assertTrue(hints, name)

    def test_command_line(self):
        command = [sys.executable, "-m", "kavro"]
        help_ = subprocess.run(command + ["--help"], capture_output=True, text=True)
        self.assertEqual(help_.returncode, 0, help_.stderr)
        self.assertIn("--csv", help_.stdout)
        self.assertTrue(all(len(line) <= 80 for line in help_.stdout.splitlines()), help_.stdout)
        csv = subprocess.run(command + ["--csv", self.path], capture_output=True, text=True)
        lines = csv.stdout.splitlines()
        self.assertEqual(lines[0], "cycle,potential_V,current_A,frequency_Hz")
        self.assertEqual([tuple(float(v) for v in line.split(",")) for line in lines[1:]],
                         [tuple(float(v) for v in p) for p in kavro.read_kvr(self.path)[0]])
        missing = subprocess.run(command + ["missing.kvr"], capture_output=True, text=True, cwd=self.dir)
        self.assertEqual((missing.returncode, missing.stdout), (1, ""))
        self.assertIn("missing.kvr: No such file or directory", missing.stderr)
        # A reader that stops after one line (| head -1) on a file far larger
        # than a pipe holds: a quiet end.
        n = self.count
        many = 16000
        data = self.bytes
        big = self.variant("big.kvr", data[:2] + (many + 1).to_bytes(2, "little") + data[4:8]
                           + data[8:8 + 21] * many + data[8 + 21 * n:])
        reader = subprocess.Popen(command + [big], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        reader.stdout.readline()
        reader.stdout.close()
        status = reader.wait(timeout=60)
        self.assertEqual(reader.stderr.read(), b"")
        reader.stderr.close()
        self.assertEqual(status, 1)

    def calls(self):
        result = [("read_kvr", lambda p: [tuple(x) for x in kavro.read_kvr(p)[0]])]
        if numpy is not None:
            result.append(("read_kvr_arrays", lambda p: [tuple(x) for x in kavro.read_kvr_arrays(p).tolist()]))
        if pandas is not None:
            result.append(("read_kvr_dataframe",
                           lambda p: [tuple(x) for x in kavro.read_kvr_dataframe(p)[FIELDS].itertuples(index=False)]))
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
            self.assertEqual(list(empty.columns), FRAME)

    def test_pip_install_makes_it_importable(self):
        venv = os.path.join(self.dir, "venv")
        # A plain environment, without the system's packages, and no index
        # to reach: the package's own backend builds it.
        made = subprocess.run([sys.executable, "-m", "venv", venv], capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("no venv: " + made.stderr[-200:])
        pip = os.path.join(venv, "bin", "pip")
        # From a copy: the build leaves its files beside the sources.
        copy = os.path.join(self.dir, "python")
        shutil.copytree(os.path.join(SOURCES, "python"), copy,
                        ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
        offline = dict(os.environ, PIP_INDEX_URL="http://127.0.0.1:9/", PIP_RETRIES="0", PIP_TIMEOUT="2")
        offline.pop("PYTHONPATH", None)
        installed = subprocess.run([pip, "install", "--quiet", copy], capture_output=True, text=True,
                                   cwd=self.dir, env=offline, timeout=300)
        self.assertEqual(installed.returncode, 0, installed.stderr[-1000:])
        probe = subprocess.run([os.path.join(venv, "bin", "python"), "-c",
                                "import kavro, sys, importlib.resources as r; p, _ = kavro.read_kvr(sys.argv[1]); "
                                "print(kavro.__version__, len(p), kavro.__file__, "
                                "r.files('kavro').joinpath('py.typed').is_file())", self.path],
                               capture_output=True, text=True, cwd=self.dir, env=offline)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        version, count, where, typed = probe.stdout.split()
        self.assertEqual(version, self.run_kavro("--version").split()[1])
        self.assertEqual(int(count), self.count)
        self.assertTrue(where.startswith(venv), where)
        self.assertEqual(typed, "True")
        script = subprocess.run([os.path.join(venv, "bin", "kvr-read"), self.path], capture_output=True,
                                text=True, env=offline)
        self.assertEqual(len(script.stdout.splitlines()), self.count)
        # What pip knows of it: the version, and uninstalled it is gone.
        shown = subprocess.run([pip, "show", "kavro"], capture_output=True, text=True, env=offline)
        self.assertIn("Version: " + version, shown.stdout)
        removed = subprocess.run([pip, "uninstall", "--yes", "kavro"], capture_output=True, text=True,
                                 env=offline)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(os.path.exists(os.path.dirname(where)), where)
        self.assertFalse(os.path.exists(os.path.join(venv, "bin", "kvr-read")))

if __name__ == "__main__":
    unittest.main()
