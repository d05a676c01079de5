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
  // Steps from `from` to `to` and back again at `speed` V/s with steps of
  // `step` V; the current of each step is its first sample.
  Trace Sweep(double from, double to, double step, double speed, double rangeFor) {
    Station& s = st();
    s.sampl.PrepareInput();
    s.sampl.SelectInput(2, 2.0);
    s.vout.SelectRangeFor(1.1 * std::max(std::fabs(from), std::fabs(to)));
    s.posta.SelectCurrentRangeFor(rangeFor);
    s.vout.SetOutput(from);
    s.posta.CellOff();
    s.posta.CellPrepare();
    s.posta.CellOn();
    const double tau = step / speed;
    const int n = int(std::lround(std::fabs(to - from) / step));
    const double dir = to > from ? 1.0 : -1.0;
    Trace t;
    for (int k = 0; k <= 2 * n; ++k) {
      double e = k <= n ? from + dir * k * step : to - dir * (k - n) * step;
      s.vout.SetOutput(e);
      s.sampl.StartConversion();  // 10 us of the step
      double i = s.sampl.RawToVolts(s.sampl.ReadRaw()) * s.posta.AmperesPerVolt();
      s.clokk.Wait(tau * 1e3 - 0.01);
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

}  // namespace
}  // namespace kavro::test
