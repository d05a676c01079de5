// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The graph of the main window's client area, drawn on a backing image.
//
// Every drawing is made on `image`, in client-area pixels (on a scaled
// screen the image holds its device pixels, see SetDevicePixelRatio): frame, grid,
// labels and the invert-mode cursor and marker figures with QPainter, the
// trace segments with the raster line of RasterCanvas (Drawing.h); the
// widget (GraphView) only shows the image. Coordinates follow the drawing
// rules of PlotGeometry.h: rectangles leave out their right column and
// bottom row, lines their end pixel, clipping to plotRect keeps columns
// left..right-1 and rows top..bottom-1.
//
// The toolbar strip (480, 22)-(1300, 47) is drawn into the image at its
// client coordinates like everything else. The toolbar buttons and the
// status fields are real child widgets standing over the image, so the
// strip shows to the right of the six buttons, where it fills the rest of
// the toolbar row; under the buttons it is hidden. An image made to be
// saved (SetToolbarStrip(false)) leaves the strip out: it holds the plot
// alone.
//
// The view: the wheel, a drag or Fit put axes of their own in place of the
// method's (Zoomed()); ResetView returns to the method's axes and so to
// the picture as it was. The view changes only what is drawn, never the
// method, its axis texts or the file.
//
// Threading: every member is used on the GUI thread only. During a run the
// sweep thread appends to the point collection; the graph reads only the
// points below the published count (see PointCollection.h).

#include <QFont>
#include <QImage>
#include <QPen>
#include <QStaticText>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/CrystalSettings.h"
#include "data/DerivedQuantities.h"
#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"
#include "data/Overlay.h"
#include "data/PointCollection.h"
#include "data/ViewSettings.h"
#include "analysis/AnalysisStretch.h"
#include "graph/Drawing.h"
#include "graph/PlotGeometry.h"

class QPainter;

namespace kavro {

// The colours of cycles (and of compared files): Okabe and Ito's palette,
// told apart also by the common colour-vision deficiencies, darkest first
// for lines on a white plot. Series k (from 0) takes colour k mod 8.
QRgb SeriesColour(int k);

// How an image of the graph is written: PNG at the screen's resolution
// (the shown image's pixels) or at 300 dots per inch, or SVG.
enum class ImageKind { Png, Png300, Svg };
// The kind a file name asks for: .svg SVG, .png `png` (Png or Png300);
// none for another extension.
std::optional<ImageKind> ImageKindOf(const std::string& path, ImageKind png);

// A number at a grid line or an end of an axis, as drawn.
enum class TickAxis { Potential, Current, RightHand };
struct TickLabel {
  TickAxis axis;
  int position;  // column (potential) or row
  QString text;
  QRect cell;    // the client pixels the number covers
};

// A line of the legend: its text, colour and whether its sample holds the
// dashed frequency line beside the solid current line.
struct LegendEntry {
  QString text;
  QRgb colour;
  bool bothLines = true;
  bool operator==(const LegendEntry&) const = default;
};

// What the graph reads and the two registers it writes, owned by the main
// window. All pointers must stay valid for the life of the graph.
struct GraphSources {
  const PointCollection* points = nullptr;
  const DerivedQuantities* derived = nullptr;  // axes, axis texts, base frequency, sweep speed
  const MethodParameters* parameters = nullptr;  // label texts, potential step
  const DisplaySettings* displaySettings = nullptr;  // graph look, analysis mode, frequency source
  long double* latestFrequency = nullptr;  // hertz; a cursor click writes the point's frequency
  long double* timePerPoint = nullptr;     // seconds; the charge analyses write it
  // The crystal, for mass instead of frequency change (showMass) and the
  // mass-per-electron analysis; none: frequency as always, no such analysis.
  const CrystalSettings* crystal = nullptr;
  // How the graph is looked at (numbers at the grid lines, legend, cycle
  // colours, following a run); none: the picture as it always was.
  const ViewSettings* view = nullptr;
  // Files overlaid for comparison, each in its own colour, and the
  // measurement's file name for the legend beside theirs.
  const std::vector<Overlay>* overlays = nullptr;
  const std::string* measurementName = nullptr;
  // The method the points were measured with: the analyses take its step,
  // sweep speed and cycles. None (or empty): parameters, as for a run.
  const std::optional<MethodParameters>* measuredWith = nullptr;
  // The background stretch a Shift+Ctrl-click picks, kept with the
  // measurement: its mean current and frequency drift are taken off the
  // total charge and the mass per electron. None: no such stretch.
  std::optional<Background>* background = nullptr;
};

// The window the graph lives in: status fields and commands.
class GraphHost {
 public:
  virtual ~GraphHost() = default;
  virtual void SetStatus(int field, const QString& text) = 0;
  // Performs a command as if it had been chosen from the menu.
  virtual void PerformCommand(Command command) = 0;
};

// Cursor and marker state; positions are -1 after every frame drawing.
struct CursorState {
  int16_t cursorIndex = 0;
  int16_t markerIndex = 0;
  int16_t cursorX = -1;
  int16_t cursorCurrentY = -1;
  int16_t cursorFrequencyY = -1;
  bool cursorShown = false;
  int16_t markerX = -1;
  int16_t markerY = -1;
  bool markerShown = false;
  // The marker figure on the screen has the baseline (it was drawn by the
  // peak-charge analysis). It is removed in the form it was drawn in, also
  // after the analysis mode has changed.
  bool markerBaseline = false;
  // The fitted line of the mass-per-electron analysis over the frequency
  // trace, drawn with the marker's cross while fitShown.
  int16_t fitX1 = -1, fitY1 = -1, fitX2 = -1, fitY2 = -1;
  bool fitShown = false;
};

class Graph {
 public:
  Graph(GraphSources sources, GraphHost& host);

  // The client area changed size: the image follows it and plotRect gets
  // the size-change rule. SetUp applies the window set-up rule instead.
  void SetUp(int clientWidth, int clientHeight);
  void OnSize(int clientWidth, int clientHeight);
  // Device pixels per client pixel of the screen the graph is shown on
  // (1 unless the screen is scaled). The image is made anew at that ratio,
  // with the same client size, and shows the window colour until the next
  // Paint; every geometry, transform and picking rule stays in client
  // pixels. Returns true when the ratio changed.
  bool SetDevicePixelRatio(qreal ratio);
  qreal devicePixelRatio() const { return ratio_; }

  // Scales, frame, grid, labels; resets cursor and marker and empties the
  // read-outs 903..907.
  void DrawGraphFrame();
  // One step of both traces from the previous point, drawn on `dc` with
  // whatever clipping the caller gave it.
  void PlotPoint(long double e, long double i, long double fdiff, RasterCanvas& dc);
  // Frame and every point of the collection.
  void Paint();

  // Live drawing of a run: BeginLiveTrace draws the frame; DrawNewPoints
  // plots the points published since the last call and returns the client
  // rectangle that changed (empty when nothing was drawn).
  void BeginLiveTrace();
  QRect DrawNewPoints();
  std::size_t LivePointsDrawn() const { return livePlotted_; }
  // The whole graph drawn anew during a run (after the view changed), the
  // live trace going on from the points drawn.
  void RedrawLiveTrace();
  const GraphSources& sources() const { return src_; }

  // Mouse, in client coordinates. `ctrlDown` and `shiftDown` are the keys'
  // states at the moment of the click. Both return the client rectangle
  // that changed. A Ctrl-click's point is taken on the trace clicked, on
  // the cursor's branch where that branch is the one under the click
  // (MarkerPoint). With Shift too, the stretch from the cursor to that
  // point becomes the background (a stretch of one point takes it away).
  QRect OnLeftButtonDown(int x, int y, bool ctrlDown, bool shiftDown = false);
  // Performs the commands of the double-click table; 0 repaints.
  void OnLeftButtonDoubleClick(int x, int y);

  void AnalyseTotalCharge(int first, int second);
  void AnalysePeakCharge(int first, int second);
  void AnalyseResistance(int first, int second);
  // Mass against charge over the stretch; the fitted line is drawn over the
  // frequency trace.
  void AnalyseMassPerElectron(int first, int second);
  // Crosses on the current trace at the points `indices`, in invert mode:
  // the same call again takes them away.
  void TogglePointCrosses(const std::vector<int>& indices);
  // The background stretch from `first` to `second`: fitted, kept, shown
  // on the trace and in the analysis field; first == second: none.
  void SetBackground(int first, int second);
  // The background stretch when one is kept and lies within the points.
  const Background* CurrentBackground() const;
  // The background the analysis of first..second takes (BackgroundAlong).
  std::optional<Background> BackgroundFor(int first, int second) const;

  // Re-creates the trace pen in the current traceColour.
  void CreateTracePen();

  // The view. Each returns whether the view changed; the caller repaints.
  // Zoom by `potentialFactor` and `currentFactor` (below 1: in) about the
  // values under client pixel (x, y); the frequency axis follows the
  // current axis's factor.
  bool ZoomAbout(int x, int y, long double potentialFactor, long double currentFactor);
  // The axes of the client rectangle `r`: its left and right columns, its
  // bottom and top rows become the axes' ends.
  bool ZoomTo(const QRect& r);
  // Moves the picture `dx`, `dy` client pixels (the values follow the mouse).
  bool Pan(int dx, int dy);
  // Potential, current and frequency axes fitted to the points with a 5 %
  // margin and readable ends; the frequency axis shows the change from
  // the frequency reference (FrequencyReference). `potentialToo` false:
  // the current and frequency axes only (following a run).
  bool FitToData(bool potentialToo = true);
  bool ResetView();
  bool Zoomed() const { return zoom_.has_value(); }
  // The axes drawn: the view's, else the method's; the frequency axis's
  // ends (fmin at the bottom, fmax at the top) swapped while mass is shown
  // with a gain upward, so a falling frequency rises.
  AxisLimits ShownAxes() const;
  // What the frequency axis's values are shown from, in hertz above the
  // base frequency (0 but after a fit on a measurement without one).
  long double ShownFrequencyOffset() const { return zoom_ ? frequencyOffset_ : 0; }
  void SetToolbarStrip(bool drawn) { toolbarStrip_ = drawn; }

  // The graph as it is shown (view, overlays, legend), without the
  // toolbar row, written to `path` as `kind`; the status strip and the
  // shown image are left alone. False with `reason` when it cannot be
  // written.
  bool ExportImage(const std::string& path, ImageKind kind, std::string& reason) const;
  // The same picture made anew: at `ratio` device pixels per client pixel,
  // or drawn with lines and texts on `device` (an SVG generator).
  QImage ExportedImage(qreal ratio) const;
  void ExportVector(QPaintDevice& device) const;

  // The backing image: client size times the device pixel ratio, that
  // ratio set on it, so painters and image() pixels below use client
  // coordinates only at ratio 1.
  const QImage& image() const { return image_; }
  QRect ClientArea() const { return QRect(QPoint(0, 0), clientSize_); }
  const PlotRect& plotRect() const { return plotRect_; }
  const PlotScales& scales() const { return scales_; }
  const CursorState& cursor() const { return cursor_; }
  // With numbers at the grid lines: the numbers, the three axis titles
  // (potential, current, right-hand) and the legend as last drawn; empty
  // when not drawn.
  const std::vector<TickLabel>& TickLabels() const { return ticks_; }
  const std::array<QString, 3>& AxisTitles() const { return titles_; }
  const std::vector<LegendEntry>& Legend() const { return legend_; }
  // Each cycle in its own colour, current solid and frequency dashed
  // (the view asks for it and the measurement has more than one cycle).
  bool CycleColoured() const;
  // The parameters the measurement was measured with, and its time between
  // points (s) from their step and sweep speed.
  const MethodParameters& Measured() const;
  long double MeasuredTimePerPoint() const;
  // The text of axis label `slot` as last drawn, padding blanks included:
  // 0, 1 potential low and high, 2, 3 current, 4, 5 right-hand axis top and
  // bottom.
  QString AxisLabel(int slot) const { return labels_[slot].text; }
  PlotTransform Transform() const;
  // The area of the image that changed since the last call (for the widget).
  QRect TakeDirty();

 private:
  void Resize(int clientWidth, int clientHeight);
  // PlotPoint's drawing from the pixels of its point.
  void PlotPixel(const PixelPoint& p, RasterCanvas& dc);
  void PlotPoints(std::size_t first, std::size_t last, RasterCanvas& dc);
  // The points [first, last) of one file, its frequency drawn at F - shift.
  void PlotSeries(const PointCollection& points, std::size_t first, std::size_t last,
                  long double shift, bool byCycle, RasterCanvas& dc);
  void PlotOverlays(RasterCanvas& dc);
  bool HasOverlays() const { return src_.overlays && !src_.overlays->empty(); }
  // The frequency an overlay is drawn from: its change from its own
  // reference lies where the measurement's change from the measurement's
  // reference does.
  long double OverlayShift(const Overlay& o) const;
  // A click near an overlay's point (and nearer than to the
  // measurement's): its values with the file's name in the analysis field.
  bool PickOverlayPoint(int x, int y);
  void ShowReadOuts(int index);
  void DrawCursorFigure(QPainter& p) const;
  void DrawMarkerFigure(QPainter& p, bool withBaseline) const;
  // The background stretch as a broad translucent band over its current
  // trace.
  void DrawBackgroundStretch(QPainter& p, const PlotTransform& t) const;
  // Opens an invert-mode painter clipped to plotRect.
  void BeginInvert(QPainter& p);
  void PlaceMarker(QPainter& p, int second, bool withBaseline);
  void MarkAndShow(int second, bool withBaseline);
  // The two charge analyses; the peak charge draws the baseline too.
  void AnalyseCharge(int first, int second, bool aboveBaseline);
  // The right-hand axis label at the row where the trace draws `fdiff`
  // (F - F0, Hz): the mass there when mass is shown (empty without a
  // reference to take it from), else `frequencyText` as given.
  QString FrequencyLabel(long double fdiff, const QString& frequencyText) const;
  // Hz to add to F - F0 for the change from the frequency reference
  // (ReferenceFrequency), F - reference, that masses are taken from; none
  // while there is no reference (no base frequency and no point yet).
  std::optional<long double> MassOffset() const;
  // The six end labels' texts, padding included: the method's texts, or
  // the view's ends while zoomed.
  std::array<QString, 6> EndLabels() const;
  bool ShowsMass() const { return src_.crystal && src_.crystal->showMass; }
  // The trace is drawn at F - F0: with no base frequency and no fit's
  // offset the right-hand axis numbers the frequency itself, not a change.
  bool FrequencyItself() const {
    return !ShowsMass() && src_.derived->baseFrequency == 0 && ShownFrequencyOffset() == 0;
  }
  bool MassUpward() const { return ShowsMass() && src_.crystal->massUpward; }
  // `a` with the frequency ends swapped when MassUpward: from the view as
  // kept (frequency rising upward) to as drawn, and back.
  AxisLimits Oriented(AxisLimits a) const;
  void DrawLabel(QPainter& p, int slot, const QRect& box, const QString& text, bool alignRight);
  bool Numbers() const { return src_.view && src_.view->numbersAtGridLines; }
  // The labels' font and pen on `p`; the numbers, titles and legend of
  // the last drawing forgotten.
  void BeginLabels(QPainter& p);
  // The numbers at the grid lines and the ends of the three axes.
  void DrawTickLabels(QPainter& p, const PlotTransform& t);
  // Titles and legend, over the traces.
  void DrawAnnotations();
  void DrawAnnotations(QPainter& p);
  // The whole picture with QPainter lines and texts (for vector output).
  void PaintVector(QPainter& p);
  // This graph's size, plot, view and pens on `copy`, which then draws the
  // same picture without the toolbar row.
  void CopyLookTo(Graph& copy) const;
  std::vector<LegendEntry> LegendEntries() const;
  void MarkDirty(const QRect& r);
  bool Valid(int index) const;

  GraphSources src_;
  GraphHost& host_;
  QImage image_;
  QSize clientSize_{1, 1};
  qreal ratio_ = 1;
  QFont labelFont_;
  PlotRect plotRect_;
  PlotScales scales_;
  bool firstPoint_ = true;
  // Pixel position of the previously plotted point.
  int32_t prevX_ = 0, prevCurrentY_ = 0, prevFrequencyY_ = 0;
  // The two trace pens: solid, one pixel wide.
  QRgb tracePen_ = 0;
  QRgb frequencyPen_ = qRgb(0, 0, 255);
  // The pens of the segment drawn next; the frequency one dashed when
  // cycles have colours, its dash going on from dashPhase_.
  QRgb drawCurrent_ = 0, drawFrequency_ = qRgb(0, 0, 255);
  bool dashFrequency_ = false;
  int dashPhase_ = 0;
  std::vector<TickLabel> ticks_;
  std::array<QString, 3> titles_;
  std::vector<LegendEntry> legend_;
  CursorState cursor_;
  std::size_t livePlotted_ = 0;
  QRect dirty_;
  struct LabelText {
    QString text;
    QFont font;
    QStaticText layout;
    int width = 0, height = 0;
  };
  LabelText labels_[6];  // the six axis labels as last laid out
  std::optional<AxisLimits> zoom_;
  long double frequencyOffset_ = 0;  // Hz the shown change lies above F - F0's
  bool toolbarStrip_ = true;
};

// The colour of file k when files are compared: the measurement (k = 0)
// black, the overlays the palette's other colours, the eighth grey.
QRgb FileColour(std::size_t k);

// QPainter pen of a stored mark style: 0 solid, 1 dashed, 2 dotted,
// 3 dash-dot, 4 dash-dot-dot, 5 invisible; any other value draws solid.
Qt::PenStyle PenStyleOf(int16_t markStyle);
QColor ColourOf(const Rgb& c);
Rgb RgbOf(const QColor& c);

}  // namespace kavro
