// SPDX-License-Identifier: GPL-3.0-or-later
#include "Cell.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavro::sim {
namespace {

constexpr double kFaraday = 96485.33212;   // C/mol
constexpr double kGas = 8.314462618;       // J/(mol K)
constexpr double kStandardConcentration = 1000.0;  // mol/m^3 (1 mol/L), activity 1 of the metal
constexpr double kMonolayer = 2e-5;        // mol/m^2 of metal below which it has not full activity

// A reference resistor in place of the cell (current calibration).
class ResistorCell : public Cell {
 public:
  explicit ResistorCell(double ohms) : ohms_(ohms) {}
  double Preview(double volts, double, bool connected) override {
    return connected ? volts / ohms_ : 0.0;
  }
  void Commit() override {}

 private:
  double ohms_;
};

// Nothing connected to the leads.
class OpenCell : public Cell {
 public:
  double Preview(double, double, bool) override { return 0.0; }
  void Commit() override {}
};

// A planar working electrode in a quiet solution: the oxidised species O
// diffuses from the bulk (semi-infinite) and reacts at the surface with
// Butler-Volmer kinetics, O + n e <=> R. The double layer (Cdl times the
// area) sits in parallel with the reaction and both are fed through the
// uncompensated resistance Ru.
//
// Redox: R is dissolved, with the same diffusion coefficient as O, so
// that c_O + c_R is the bulk concentration everywhere and only c_O is
// solved for. Deposition: R is the metal on the electrode (the crystal),
// of activity 1 while at least a monolayer covers it and proportionally
// less below; stripping stops when the deposit is gone. The coverage is
// taken at the end of each sub-step, solved together with the flux that
// makes it (backward Euler, as the diffusion): with the coverage of the
// sub-step's start, a bare electrode deposits a layer in one sub-step and
// strips it whole in the next, and the current jumps.
//
// Diffusion is solved with implicit (backward Euler) finite volumes on an
// exponentially expanding grid, a fixed number of sub-steps per potential
// step. Within a sub-step the surface concentration is linear in the
// surface flux j (mol/m^2/s, positive for reduction): c = a + j b, where a
// is the solution without flux and b the response to a unit flux. So the
// kinetics need no iteration over the grid: for a given double-layer
// potential j follows in closed form, and the double-layer potential is
// the root of one monotonic equation.
class ElectrodeCell : public Cell {
 public:
  ElectrodeCell(const CellSettings& s, bool deposition)
      : deposition_(deposition),
        area_(s.area),
        capacitance_(s.Cdl * s.area),
        ru_(s.Ru),
        bulk_(s.couple.concentration),
        e0_(s.couple.E0),
        k0_(s.couple.k0),
        alpha_(s.couple.alpha),
        d_(s.couple.D),
        nf_(s.couple.n * kFaraday),
        f_(s.couple.n * kFaraday / (kGas * s.temperature)),
        molarMass_(s.couple.molarMass) {
    // First spacing small against the diffusion length of a 100 us step;
    // the grid reaches six diffusion lengths of an hour.
    const double h0 = 0.02 * std::sqrt(d_ * 1e-4);
    const double reach = 6.0 * std::sqrt(d_ * 3600.0);
    const double growth = 1.15;
    x_.push_back(0.0);
    double h = h0;
    while (x_.back() < reach) {
      x_.push_back(x_.back() + h);
      h *= growth;
    }
    // Nodes 0..n-1 are solved for; node n stays at the bulk value.
    n_ = x_.size() - 1;
    volume_.resize(n_);
    for (size_t i = 0; i < n_; ++i) {
      double left = i == 0 ? 0.0 : x_[i] - x_[i - 1];
      double right = x_[i + 1] - x_[i];
      volume_[i] = 0.5 * (left + right);
    }
    lower_.resize(n_);
    outer_.resize(n_);
    for (size_t i = 0; i < n_; ++i) {
      lower_[i] = i == 0 ? 0.0 : d_ / (x_[i] - x_[i - 1]);
      outer_[i] = d_ / (x_[i + 1] - x_[i]);
    }
    // The solution is uniform and the double layer uncharged at the start.
    committed_.c.assign(n_, bulk_);
    committed_.edl = 0.0;
    committed_.deposit = 0.0;
    scratch_ = committed_;
    a_.resize(n_);
    b_.resize(n_);
    upper_.resize(n_);
    inverseDenominator_.resize(n_);
    volumePerTime_.resize(n_);
  }

  double Preview(double volts, double seconds, bool connected) override {
    scratch_ = committed_;
    const double h = seconds / kSubSteps;
    Factor(h);
    double charge = 0.0;
    for (int k = 0; k < kSubSteps; ++k) charge += SubStep(volts, h, connected);
    return charge / seconds;
  }

  void Commit() override { committed_ = scratch_; }

  double DepositedMass() const override {
    return deposition_ ? committed_.deposit * area_ * molarMass_ : 0.0;
  }

 private:
  static constexpr int kSubSteps = 8;

  struct State {
    std::vector<double> c;  // mol/m^3 of O at the nodes
    double edl = 0.0;       // V, across the double layer
    double deposit = 0.0;   // mol/m^2 of metal on the electrode
  };

  // Forward elimination of the tridiagonal matrix for sub-steps of h
  // seconds, and b, the response to a unit surface flux; both depend on h
  // only and are kept while h does not change.
  void Factor(double h) {
    if (h == factoredFor_) return;
    factoredFor_ = h;
    // Row i: -lower c[i-1] + (V/h + lower + outer) c[i] - outer c[i+1] = V/h c_old.
    for (size_t i = 0; i < n_; ++i) {
      volumePerTime_[i] = volume_[i] / h;
      double diag = volumePerTime_[i] + lower_[i] + outer_[i];
      double prevUpper = i == 0 ? 0.0 : upper_[i - 1];
      inverseDenominator_[i] = 1.0 / (diag + lower_[i] * prevUpper);
      upper_[i] = -outer_[i] * inverseDenominator_[i];
    }
    // b: no old concentration, a unit flux taken out at the surface.
    double prev = 0.0;
    for (size_t i = 0; i < n_; ++i) {
      prev = ((i == 0 ? -1.0 : 0.0) + lower_[i] * prev) * inverseDenominator_[i];
      b_[i] = prev;
    }
    BackSubstitute(b_);
  }

  // a: the concentrations after a sub-step without surface flux, from the
  // old ones `c` and the bulk at the fixed outer node.
  void SolveWithoutFlux(const std::vector<double>& c) {
    double prev = 0.0;
    for (size_t i = 0; i + 1 < n_; ++i) {
      prev = (volumePerTime_[i] * c[i] + lower_[i] * prev) * inverseDenominator_[i];
      a_[i] = prev;
    }
    size_t last = n_ - 1;
    a_[last] = (volumePerTime_[last] * c[last] + outer_[last] * bulk_ + lower_[last] * prev) *
               inverseDenominator_[last];
    BackSubstitute(a_);
  }

  void BackSubstitute(std::vector<double>& x) const {
    for (size_t i = n_ - 1; i-- > 0;) x[i] -= upper_[i] * x[i + 1];
  }

  // Surface flux for a double-layer potential, with its derivative, in a
  // sub-step of h seconds that starts with `deposit` on the electrode.
  struct Flux {
    double j, dj;
  };
  Flux SurfaceFlux(double edl, double a0, double b0, double deposit, double h) const {
    double eta = std::clamp(f_ * (edl - e0_), -300.0, 300.0);
    double kf = k0_ * std::exp(-alpha_ * eta);
    double kb = k0_ * std::exp((1.0 - alpha_) * eta);
    double dkf = -alpha_ * f_ * kf, dkb = (1.0 - alpha_) * f_ * kb;
    // j = k_f c0 - k_b c_R with c0 = a0 + j b0 at the sub-step's end.
    double num, den, dnum, dden;
    if (!deposition_) {
      // Redox: c_R = bulk - c0.
      num = (kf + kb) * a0 - kb * bulk_;
      den = 1.0 - (kf + kb) * b0;
      dnum = (dkf + dkb) * a0 - dkb * bulk_;
      dden = -(dkf + dkb) * b0;
    } else {
      // Deposition: c_R = c_std theta, theta = min(1, (deposit + j h) / monolayer)
      // at the sub-step's end. The flux falls as the coverage it makes
      // rises, so the one root lies on one of two linear pieces: a full
      // monolayer when the flux of that piece leaves one...
      const double g = kStandardConcentration;
      num = kf * a0 - kb * g;
      den = 1.0 - kf * b0;
      dnum = dkf * a0 - dkb * g;
      dden = -dkf * b0;
      if (deposit + num / den * h < kMonolayer) {
        // ... else less, theta linear in j. This j never strips more than
        // the deposit: at j = -deposit / h (theta 0) the flux is positive.
        const double q = g / kMonolayer;
        num = kf * a0 - kb * q * deposit;
        den = 1.0 - kf * b0 + kb * q * h;
        dnum = dkf * a0 - dkb * q * deposit;
        dden = -dkf * b0 + dkb * q * h;
      }
    }
    return {num / den, (dnum * den - num * dden) / (den * den)};
  }

  // One sub-step of h seconds at `volts`; returns the charge passed.
  double SubStep(double volts, double h, bool connected) {
    State& s = scratch_;
    SolveWithoutFlux(s.c);
    const double a0 = a_[0], b0 = b_[0];
    double j = 0.0, edl = s.edl;
    if (connected) {
      // The sign of the current: anodic (oxidation, j < 0) positive.
      auto faradaic = [&](double e) {
        Flux fl = SurfaceFlux(e, a0, b0, s.deposit, h);
        return Flux{-nf_ * area_ * fl.j, -nf_ * area_ * fl.dj};
      };
      if (ru_ <= 0.0) {
        edl = volts;
      } else {
        // (E - Edl)/Ru = C (Edl - Edl_prev)/h + i_f(Edl), decreasing in Edl.
        const double g = 1.0 / ru_, c = capacitance_ / h, prev = s.edl;
        auto residual = [&](double e, double* slope) {
          Flux fl = faradaic(e);
          *slope = -g - c - fl.dj;
          return g * (volts - e) - c * (e - prev) - fl.j;
        };
        // Newton from the last potential, kept inside the bracket that
        // the residuals seen so far give (g > 0 below the root, < 0 above).
        double lo = -HUGE_VAL, hi = HUGE_VAL, e = prev, slope = 0.0;
        for (int it = 0; it < 100; ++it) {
          double r = residual(e, &slope);
          if (r > 0.0) lo = e; else hi = e;
          double next = e - r / slope;
          if (!(next > lo && next < hi)) {
            if (std::isfinite(lo) && std::isfinite(hi))
              next = 0.5 * (lo + hi);
            else
              next = std::isfinite(lo) ? e + 0.5 : e - 0.5;
          }
          next = std::clamp(next, e - 0.5, e + 0.5);
          bool done = std::fabs(next - e) < 1e-10;
          e = next;
          if (done) break;
        }
        edl = e;
      }
      j = SurfaceFlux(edl, a0, b0, s.deposit, h).j;
      // Rounding alone could strip more than there is.
      if (deposition_ && -j * h > s.deposit) j = -s.deposit / h;
    }
    for (size_t i = 0; i < n_; ++i) s.c[i] = std::max(0.0, a_[i] + j * b_[i]);
    if (deposition_) s.deposit = std::max(0.0, s.deposit + j * h);
    double charge = -nf_ * area_ * j * h + capacitance_ * (edl - s.edl);
    s.edl = edl;
    return charge;
  }

  bool deposition_;
  double area_, capacitance_, ru_, bulk_, e0_, k0_, alpha_, d_, nf_, f_, molarMass_;
  std::vector<double> x_;       // m, node positions from the electrode
  size_t n_ = 0;
  std::vector<double> volume_;  // m, control-volume widths
  std::vector<double> lower_, outer_;  // m/s, D over the spacing to the inner and outer node
  std::vector<double> upper_, inverseDenominator_, volumePerTime_;
  double factoredFor_ = -1.0;
  std::vector<double> a_, b_;
  State committed_, scratch_;
};

}  // namespace

std::unique_ptr<Cell> MakeCell(const CellSettings& s) {
  switch (s.model) {
    case CellModel::Open: return std::make_unique<OpenCell>();
    case CellModel::Resistor: return std::make_unique<ResistorCell>(s.resistance);
    case CellModel::Redox: return std::make_unique<ElectrodeCell>(s, false);
    case CellModel::Deposition: return std::make_unique<ElectrodeCell>(s, true);
  }
  return std::make_unique<OpenCell>();
}

}  // namespace kavro::sim
