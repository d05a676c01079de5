// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated cell against textbook results, driven as the program
// drives it: a potential staircase on the virtual clock, the current read
// through the analog input and the current range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "DriverTestSupport.h"

namespace kavro::test {
namespace {

constexpr double kF = 96485.33212, kR = 8.314462618, kT = 298.15;

struct Trace {
  std::vector<double> e, i;
  double charge = 0.0;  // C, integral of the step currents
};

class SimCell : public SimStationFixture {
 protected:
  // Steps from `from` to `to` (and back again unless `oneWay`) at `speed`
  // V/s with steps of `step` V. The current of a step is its first sample,
  // or with `averaged` the mean of samples taken until the step's end, as
  // the program's run takes them. The cell is switched off at the end.
  Trace Sweep(double from, double to, double step, double speed, double rangeFor,
              bool oneWay = false, bool averaged = false) {
    Station& s = st();
    s.sampl.PrepareInput();
    s.sampl.SelectInput(2, 2.0);
    s.vout.SelectRangeFor(1.1 * std::max(std::fabs(from), std::fabs(to)));
    s.posta.SelectCurrentRangeFor(rangeFor);
    s.vout.SetOutput(from);
    s.posta.CellOff();
    s.posta.CellPrepare();
    s.posta.CellOn();
    s.clokk.ResetChannel(1);
    s.clokk.StartChannel(1);
    const double tau = step / speed;
    const int n = int(std::lround(std::fabs(to - from) / step));
    const double dir = to > from ? 1.0 : -1.0;
    Trace t;
    for (int k = 0; k <= (oneWay ? n : 2 * n); ++k) {
      double e = k <= n ? from + dir * k * step : to - dir * (k - n) * step;
      s.vout.SetOutput(e);
      double i = 0.0;
      if (averaged) {
        const double end = tau * (k + 1);
        double sum = 0.0;
        long count = 0;
        do {
          s.sampl.StartConversion();
          sum += s.sampl.ReadRaw();
          ++count;
        } while (s.clokk.Elapsed(1) < end);
        i = s.sampl.RawToVolts(sum / double(count)) * s.posta.AmperesPerVolt();
      } else {
        s.sampl.StartConversion();  // 10 us of the step
        i = s.sampl.RawToVolts(s.sampl.ReadRaw()) * s.posta.AmperesPerVolt();
        s.clokk.Wait(tau * 1e3 - 0.01);
      }
      t.e.push_back(e);
      t.i.push_back(i);
      t.charge += i * tau;
    }
    s.posta.CellOff();
    return t;
  }

  std::string Couple(const std::string& extra) {
    return R"({"clock": "virtual", "rangeErrors": false, "cell": {"model": "redox", "Cdl": 0, "Ru": 0, "area": 1e-5,
              "couple": {"E0": 0, "n": 1, "D": 1e-9, "concentration": 1)" +
           extra + "}}}";
  }
};

// The peak of a trace (the extreme of sign `sign`), its potential refined
// by a parabola through the three points about it.
struct Peak {
  double e, i;
};
// The peak of a trace (the extreme of sign `sign`); its potential from a
// least-squares parabola through the points within `halfWidth` steps of
// the extreme, since near a broad peak neighbours differ by less than
// the converter resolves.
Peak PeakOf(const Trace& t, double sign, size_t halfWidth) {
  size_t k = 0;
  for (size_t j = 0; j < t.i.size(); ++j)
    if (sign * t.i[j] > sign * t.i[k]) k = j;
  if (k < halfWidth || k + halfWidth >= t.i.size()) return {t.e[k], t.i[k]};
  // Fit i = a + b u + c u^2 with u the step offset from k.
  double s[5] = {}, r[3] = {};
  for (long u = -long(halfWidth); u <= long(halfWidth); ++u) {
    double y = t.i[size_t(long(k) + u)], p = 1;
    for (int m = 0; m < 5; ++m, p *= double(u)) {
      s[m] += p;
      if (m < 3) r[m] += p * y;
    }
  }
  // Symmetric window: odd sums vanish, b = r1/s2, c from the even pair.
  double b = r[1] / s[2];
  double c = (s[0] * r[2] - s[2] * r[0]) / (s[0] * s[4] - s[2] * s[2]);
  double shift = c == 0 ? 0 : -b / (2 * c);
  double step = t.e[k + 1] - t.e[k];
  return {t.e[k] + shift * step, t.i[k]};
}

TEST_F(SimCell, ReversibleCoupleMeetsRandlesSevcik) {
  for (double v : {0.01, 0.1, 1.0}) {
    ASSERT_TRUE(Settings(Couple(R"(, "k0": 1)"))) << error;  // a fresh solution each time
    double expected = 0.4463 * kF * 1e-5 * 1.0 * std::sqrt(kF * v * 1e-9 / (kR * kT));
    Trace t = Sweep(0.3, -0.3, 0.0005, v, expected * 1.1);
    auto cathodic = std::min_element(t.i.begin(), t.i.begin() + long(t.i.size() / 2));
    auto anodic = std::max_element(t.i.begin() + long(t.i.size() / 2), t.i.end());
    EXPECT_NEAR(-*cathodic / expected, 1.0, 0.005) << "v=" << v;
    double separation = t.e[size_t(anodic - t.i.begin())] - t.e[size_t(cathodic - t.i.begin())];
    EXPECT_NEAR(separation, 0.057, 0.001) << "v=" << v;
  }
}

TEST_F(SimCell, IrreversibleCoupleMeetsItsPeakCurrentAndShift) {
  const double alpha = 0.5;
  double previous = 0.0;
  for (double v : {0.01, 0.1, 1.0}) {
    ASSERT_TRUE(Settings(Couple(R"(, "k0": 1e-7, "alpha": 0.5)"))) << error;
    double expected = 0.4958 * kF * 1e-5 * 1.0 * std::sqrt(alpha * kF * v * 1e-9 / (kR * kT));
    Trace t = Sweep(0.2, -0.8, 0.0005, v, expected * 1.1, true);
    Peak p = PeakOf(t, -1.0, 40);  // +-20 mV about the peak
    EXPECT_NEAR(-p.i / expected, 1.0, 0.01) << "v=" << v;
    if (previous != 0.0) {
      EXPECT_NEAR(previous - p.e, 0.0296 / alpha, 0.001) << "shift per decade at v=" << v;
    }
    previous = p.e;
  }
}

TEST_F(SimCell, DoubleLayerAloneDrawsTheChargingCurrent) {
  // No couple: Cdl 0.2 F/m^2 on 1e-5 m^2 through 100 ohm.
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "rangeErrors": false,
      "cell": {"model": "redox", "Cdl": 0.2, "Ru": 100, "area": 1e-5, "couple": {"concentration": 0}}})"))
      << error;
  for (double v : {0.01, 0.1}) {
    Trace t = Sweep(-0.2, 0.2, 0.001, v, 2e-6 * v * 1.2);
    size_t quarter = t.i.size() / 4;
    EXPECT_NEAR(t.i[quarter] / (0.2 * 1e-5 * v), 1.0, 0.01) << "v=" << v;
    EXPECT_NEAR(t.i[3 * quarter] / (0.2 * 1e-5 * v), -1.0, 0.01) << "v=" << v;
  }
}

TEST_F(SimCell, DepositFollowsSauerbreyAndFaraday) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "rangeErrors": false,
      "cell": {"model": "deposition", "Cdl": 0, "Ru": 0, "area": 1e-5,
               "couple": {"E0": 0, "n": 2, "k0": 1e-4, "D": 1e-9, "concentration": 10,
                          "molarMass": 0.063546}},
      "qcm": {"f0": 5e6, "noise": 0, "drift": 0}})"))
      << error;
  auto frequency = [&] {
    Herza& h = st().herza;
    h.SelectInput(4);
    h.SelectRange(7);
    h.StartMeasurement();
    st().clokk.Wait(10);
    EXPECT_EQ(h.IsDone(), 1);
    return h.Frequency();
  };
  const double before = frequency();
  Trace t = Sweep(0.1, -0.3, 0.001, 0.05, 3e-4, true, true);
  ASSERT_LT(t.charge, 0.0);  // reduction: metal deposited
  const double sensitivity = 2 * 5e6 * 5e6 / (1e-5 * std::sqrt(2648.0 * 2.947e10));  // Hz per kg
  const double mass = -t.charge * 0.063546 / (2 * kF);
  const double deposited = frequency();
  EXPECT_NEAR((before - deposited) / (sensitivity * mass), 1.0, 0.005);
  EXPECT_GT(before - deposited, 100.0);  // Hz, plainly visible
  // On the way back the deposit is stripped again.
  // The stripping peak is sharp: a range of 10 mA holds it.
  Trace back = Sweep(-0.3, 0.4, 0.001, 0.05, 1e-2, true, true);
  EXPECT_GT(back.charge, 0.0);
  const double stripped = frequency();
  EXPECT_NEAR((stripped - deposited) / (sensitivity * back.charge * 0.063546 / (2 * kF)), 1.0, 0.005);
  EXPECT_NEAR(stripped, before, 0.01 * (before - deposited));
}

// Copper from 0.07 mM at 10 mV/s, 1 mV steps averaged as the program's run
// averages them, without double layer: the deposit starts as one smooth
// wave (no step moves the current by more than a twentieth of the peak),
// and once the stripping peak is past the current falls to nothing
// without turning cathodic.
TEST_F(SimCell, DepositionStartsAsOneSmoothWaveAndStrippingEndsWithoutASpike) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "rangeErrors": false,
      "cell": {"model": "deposition", "Cdl": 0, "Ru": 0}})"))
      << error;
  Trace t = Sweep(0.1, -0.4, 0.001, 0.01, 1e-6, false, true);
  const std::size_t vertex = t.i.size() / 2;
  const double lsb = 2.0 / 32768 * 1e-6;  // one converter code on the 1 uA range
  auto extreme = [&](std::size_t from, std::size_t to, double sign) {
    std::size_t k = from;
    for (std::size_t j = from; j < to; ++j)
      if (sign * t.i[j] > sign * t.i[k]) k = j;
    return k;
  };
  const std::size_t cathodic = extreme(0, vertex + 1, -1);
  EXPECT_LT(t.i[cathodic], -0.3e-6);
  // The diffusion peak well below the onset, not a jump at it.
  EXPECT_LT(t.e[cathodic], -0.3);
  for (std::size_t k = 1; k <= vertex; ++k)
    ASSERT_LT(std::fabs(t.i[k] - t.i[k - 1]), 0.05 * -t.i[cathodic]) << "at " << t.e[k] << " V";
  const std::size_t anodic = extreme(vertex + 1, t.i.size(), 1);
  EXPECT_GT(t.i[anodic], 0.5e-6);
  for (std::size_t k = anodic + 1; k < t.i.size(); ++k) {
    ASSERT_GT(t.i[k], -lsb) << "at " << t.e[k] << " V";
    ASSERT_LT(t.i[k], t.i[k - 1] + lsb) << "at " << t.e[k] << " V";
  }
  EXPECT_LT(t.i.back(), 0.01e-6);
}

}  // namespace
}  // namespace kavro::test
