#include "Cell.h"

namespace kavro::sim {
namespace {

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

}  // namespace

std::unique_ptr<Cell> MakeCell(const CellSettings& s) {
  switch (s.model) {
    case CellModel::Open: return std::make_unique<OpenCell>();
    case CellModel::Resistor:
    case CellModel::Redox:
    case CellModel::Deposition: break;
  }
  return std::make_unique<ResistorCell>(s.resistance);
}

}  // namespace kavro::sim
