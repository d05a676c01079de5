// SPDX-License-Identifier: GPL-3.0-or-later
// What a user waits for in the files, against budgets, in one run:
//   save of 16100 points        <= 1.5 x the same bytes written with stdio
//                                  and the same durability steps (temporary
//                                  file, fsync, rename, directory fsync)
//   load of 32766 points        <= 1 ms
//   text export of 32766 points <= 1.1 x the same text written with
//                                  fprintf and the same durability steps
//   text export of 32766 points <= 50 ms including its durable write, and
//                                  no kind of values slower per point than
//                                  the others by more than 1.5 x (printed
//                                  a byte of text, too, since values beyond
//                                  the axes make longer texts)
// Every sample is timed on its own; the medians and the verdicts are
// printed at the end. Runs are short and interleaved at random, so a drift
// of the machine favours neither side of a ratio.

#include <benchmark/benchmark.h>

#include "bench_interleaved.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/DerivedQuantities.h"
#include "data/MeasurementFile.h"
#include "data/SafeFile.h"
#include "data/Readouts.h"
#include "data/TextExport.h"

namespace kavro {
namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

// The size of each export's text, by the name of its samples.
std::map<std::string, std::size_t>& Bytes() {
  static std::map<std::string, std::size_t> bytes;
  return bytes;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Times each iteration of `work` into the samples of `name` (milliseconds).
template <typename Work>
void Timed(benchmark::State& state, const std::string& name, Work&& work) {
  for (auto _ : state) {
    const auto t0 = Clock::now();
    work();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    Samples()[name].push_back(s * 1e3);
  }
}

// The kinds of values an export may meet. Each kind fills every point.
enum class Values {
  Ordinary,    // a voltammogram's values of every size on its axes
  NearHalves,  // a hair from a half of the columns' last digit
  Tiny,        // far below the last digit: texts of zeros, signs kept
  Huge,        // a million times beyond the axes, wider than the fields
  FarFromBase  // frequencies far from the base frequency
};
const char* NameOf(Values v) {
  switch (v) {
    case Values::Ordinary: return "ordinary";
    case Values::NearHalves: return "near halves";
    case Values::Tiny: return "tiny";
    case Values::Huge: return "huge";
    case Values::FarFromBase: return "far from base";
  }
  return "";
}
constexpr Values kAllValues[] = {Values::Ordinary, Values::NearHalves, Values::Tiny, Values::Huge,
                                 Values::FarFromBase};

PointCollection MakePoints(std::size_t n, Values kind) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1, 1);
  PointCollection points;
  points.Reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t cycle = static_cast<uint8_t>(1 + i / 4000);
    long double e = 0.2L * u(rng), c = 1e-6L * u(rng), f = 5e6L + 100 * u(rng);
    switch (kind) {
      case Values::Ordinary: break;
      case Values::NearHalves:
        // Whole millivolts and nanoamperes plus a half, a hair off it.
        e = (std::round(e * 1e3L) + 0.5L) * 1e-3L * (1 + 1e-12L);
        c = (std::round(c * 1e9L) + 0.5L) * 1e-9L * (1 - 1e-12L);
        f = 5e6L + std::round(f - 5e6L) + 0.5L + 1e-9L;
        break;
      case Values::Tiny:
        e *= 1e-12L;
        c *= 1e-12L;
        f = 5e6L + (f - 5e6L) * 1e-12L;
        break;
      case Values::Huge:
        e *= 1e6L;
        c *= 1e6L;
        f *= 1e6L;
        break;
      case Values::FarFromBase: f = 1e5L + 1e8L * std::fabs(u(rng)); break;
    }
    points.Append(MeasurePoint{cycle, e, c, f});
  }
  return points;
}

struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavro-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data()) ? pattern : std::filesystem::temp_directory_path().string();
    saved = MakePoints(16100, Values::Ordinary);
    full = MakePoints(PointCollection::kMaxPoints, Values::Ordinary);
    for (Values v : kAllValues) exported.emplace(v, MakePoints(PointCollection::kMaxPoints, v));
    parameters = MethodParameters::Defaults();
    DeriveAll(parameters, derived);
    std::string reason;
    EncodeMeasurement(saved, parameters, image, reason);
    std::string error;
    SaveMeasurementFile(Path("full.kvr"), full, parameters, error);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Path(const char* name) const { return JoinPath(dir, name); }
  std::string dir;
  PointCollection saved, full;
  std::map<Values, PointCollection> exported;
  MethodParameters parameters;
  DerivedQuantities derived;
  std::vector<uint8_t> image;
};

Fixture& F() {
  static Fixture f;
  return f;
}

// The baseline of a save: the same bytes through stdio into a temporary
// file of the same directory, flushed, synced, renamed over the target,
// and the directory synced, as a careful program would write them.
template <typename Write>
void StdioDurably(const std::string& dir, const std::string& path, Write&& write) {
  std::string temporary = JoinPath(dir, ".raw.XXXXXX");
  const int fd = ::mkstemp(temporary.data());
  FILE* f = ::fdopen(fd, "wb");
  write(f);
  std::fflush(f);
  ::fsync(::fileno(f));
  std::fclose(f);
  std::rename(temporary.c_str(), path.c_str());
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(d);
  ::close(d);
}

void StdioDurableWrite(const std::string& dir, const std::string& path, const void* data, std::size_t size) {
  StdioDurably(dir, path, [&](FILE* f) { std::fwrite(data, 1, size, f); });
}

void BM_Save16100(benchmark::State& state) {
  std::string error;
  Timed(state, "save", [&] { SaveMeasurementFile(F().Path("m.kvr"), F().saved, F().parameters, error); });
}
void BM_StdioDurableWrite16100(benchmark::State& state) {
  Timed(state, "stdio", [&] { StdioDurableWrite(F().dir, F().Path("raw.kvr"), F().image.data(), F().image.size()); });
}
void BM_Load32766(benchmark::State& state) {
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  Timed(state, "load", [&] { LoadMeasurementFile(F().Path("full.kvr"), points, parameters, error); });
}
void BM_Export32766(benchmark::State& state) {
  const Values kind = kAllValues[state.range(0)];
  const FrequencySource source = state.range(1) ? FrequencySource::Difference : FrequencySource::Microbalance;
  std::string name =
      std::string("export ") + NameOf(kind) + (source == FrequencySource::Difference ? ", difference" : "");
  std::string error;
  const ExportSource exported{F().parameters, source, F().exported.at(kind), F().derived};
  Bytes()[name] = FormatTextExport(exported).size();
  Timed(state, name, [&] {
    WriteTextExport(F().Path("m.txt"), exported, error);
  });
}

// The baseline of an export: the same text of ordinary values, each line
// one fprintf of the same extended-precision quotients, into a temporary
// file flushed, synced and renamed over the target, the directory synced.
void FprintfDurableExport(const std::string& dir, const std::string& path, const std::string& header,
                          const PointCollection& points, const DerivedQuantities& d) {
  const int fdec = FrequencyReadoutDecimals(d.frequencyAxis, FrequencySource::Microbalance);
  StdioDurably(dir, path, [&](FILE* f) {
    std::fputs(header.c_str(), f);
    for (const MeasurePoint& p : points)
      std::fprintf(f, "\r\n%2u\t%6.*Lf\t%6.*Lf\t%8.*Lf", unsigned(p.cycle), int(d.potentialAxis.decimals),
                   p.potential / d.potentialAxis.divisor, int(d.currentAxis.decimals),
                   p.current / d.currentAxis.divisor, fdec, (p.frequency - d.baseFrequency) / d.frequencyAxis.divisor);
    std::fputs("\r\n", f);
  });
}

void BM_FprintfExport32766(benchmark::State& state) {
  const PointCollection& points = F().exported.at(Values::Ordinary);
  PointCollection none;
  std::string header = FormatTextExport({F().parameters, FrequencySource::Microbalance, none, F().derived});
  header.resize(header.size() - 2);  // the CR LF comes with each line
  Timed(state, "fprintf", [&] { FprintfDurableExport(F().dir, F().Path("f.txt"), header, points, F().derived); });
}

// The text alone, of ordinary values: the export's share beside its write.
void BM_ExportText32766(benchmark::State& state) {
  Timed(state, "text", [&] {
    benchmark::DoNotOptimize(FormatTextExport(
        {F().parameters, FrequencySource::Microbalance, F().exported.at(Values::Ordinary), F().derived}));
  });
}

BENCHMARK(BM_Save16100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);
BENCHMARK(BM_StdioDurableWrite16100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);
BENCHMARK(BM_Load32766)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);
BENCHMARK(BM_FprintfExport32766)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(3);
BENCHMARK(BM_ExportText32766)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(3);
BENCHMARK(BM_Export32766)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"values", "difference"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3);

const char* Verdict(bool ok) { return ok ? "within" : "OVER"; }

}  // namespace
}  // namespace kavro

int main(int argc, char** argv) {
  using namespace kavro;
  RunInterleaved(argc, argv);
  auto median = [](const char* name) { return Median(Samples()[name]); };
  const double save = median("save"), stdio = median("stdio"), load = median("load");
  std::printf("\nmedians, milliseconds:\n");
  std::printf("  save, 16100 points             %8.3f\n", save);
  std::printf("  stdio, same bytes, same steps  %8.3f\n", stdio);
  std::printf("  save / stdio                   %8.2f    budget <= 1.50: %s\n", stdio > 0 ? save / stdio : 0.0,
              Verdict(stdio > 0 && save <= 1.5 * stdio));
  std::printf("  load, 32766 points             %8.3f    budget <= 1 ms: %s\n", load, Verdict(load <= 1.0));
  double slowest = 0, fastest = 1e300, slowestByte = 0, fastestByte = 1e300;
  for (const auto& [name, samples] : Samples()) {
    if (name.rfind("export ", 0) != 0) continue;
    const double ms = Median(samples);
    slowest = std::max(slowest, ms);
    fastest = std::min(fastest, ms);
    const std::size_t bytes = Bytes()[name];
    if (bytes) {
      slowestByte = std::max(slowestByte, ms / bytes);
      fastestByte = std::min(fastestByte, ms / bytes);
    }
    std::printf("  %-30s %8.3f    %.3f us a point, %7zu bytes, %.1f ns a byte\n", name.c_str(), ms,
                ms * 1e3 / PointCollection::kMaxPoints, bytes, bytes ? ms * 1e6 / bytes : 0.0);
  }
  std::printf("  export text alone, ordinary     %8.3f\n", median("text"));
  const double ordinary = median("export ordinary"), fprintfBaseline = median("fprintf");
  std::printf("  fprintf, same text, same steps %8.3f\n", fprintfBaseline);
  std::printf("  export ordinary / fprintf      %8.2f    budget <= 1.10: %s\n",
              fprintfBaseline > 0 ? ordinary / fprintfBaseline : 0.0,
              Verdict(fprintfBaseline > 0 && ordinary <= 1.1 * fprintfBaseline));
  std::printf("  export, slowest kind           %8.3f    budget <= 50 ms: %s\n", slowest, Verdict(slowest <= 50));
  std::printf("  export, slowest / fastest kind %8.2f    budget <= 1.50: %s\n", fastest > 0 ? slowest / fastest : 0.0,
              Verdict(fastest > 0 && slowest <= 1.5 * fastest));
  // Values beyond the axes make longer texts; a byte of text should not cost
  // more for some values than for others.
  std::printf("  export, slowest / fastest a byte %6.2f\n", fastestByte > 0 ? slowestByte / fastestByte : 0.0);
  return 0;
}
