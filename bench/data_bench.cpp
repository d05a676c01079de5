// Saving and loading a full measurement (16100 points) and its text export,
// each against plain buffered stdio moving the same bytes, in one run.
// Goals: save and load at most 2x their stdio baseline, export at most 4x.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/DerivedQuantities.h"
#include "data/MeasurementFile.h"
#include "data/SafeFile.h"
#include "data/TextExport.h"

namespace kavro {
namespace {

struct Fixture {
  Fixture() {
    std::string pattern = "/tmp/kavro-bench-XXXXXX";
    dir = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 16100; ++i)
      points.Append(MeasurePoint{static_cast<uint8_t>(1 + i / 4000), 0.2 * u(rng), 1e-6 * u(rng), 5e6 + 100 * u(rng)});
    parameters = MethodParameters::Defaults();
    DeriveAll(parameters, derived);
    std::string reason;
    EncodeMeasurement(points, parameters, image, reason);
    text = FormatTextExport({parameters, 404, points, derived});
  }
  ~Fixture() {
    std::error_code ec;
    if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
  }
  std::string Path(const char* name) const { return JoinPath(dir, name); }
  std::string dir;
  PointCollection points;
  MethodParameters parameters;
  DerivedQuantities derived;
  std::vector<uint8_t> image;
  std::string text;
};

Fixture& F() {
  static Fixture f;
  return f;
}

// Plain buffered stdio; with `sync` the file is also flushed to disk before
// the close, the part of a durable save that the plain baseline leaves out.
void StdioWrite(const std::string& path, const void* data, std::size_t size, bool sync = false) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  if (sync) {
    std::fflush(f);
    ::fsync(::fileno(f));
  }
  std::fclose(f);
}

void BM_SaveMeasurement(benchmark::State& state) {
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(SaveMeasurementFile(F().Path("m.kvr"), F().points, F().parameters, error));
}
BENCHMARK(BM_SaveMeasurement)->Unit(benchmark::kMicrosecond);

void BM_StdioWriteMeasurementBytes(benchmark::State& state) {
  for (auto _ : state) StdioWrite(F().Path("raw.kvr"), F().image.data(), F().image.size());
}
BENCHMARK(BM_StdioWriteMeasurementBytes)->Unit(benchmark::kMicrosecond);

void BM_StdioWriteMeasurementBytesFsync(benchmark::State& state) {
  for (auto _ : state) StdioWrite(F().Path("raw.kvr"), F().image.data(), F().image.size(), true);
}
BENCHMARK(BM_StdioWriteMeasurementBytesFsync)->Unit(benchmark::kMicrosecond);

void BM_LoadMeasurement(benchmark::State& state) {
  std::string error;
  SaveMeasurementFile(F().Path("m.kvr"), F().points, F().parameters, error);
  PointCollection points;
  MethodParameters parameters;
  for (auto _ : state) benchmark::DoNotOptimize(LoadMeasurementFile(F().Path("m.kvr"), points, parameters, error));
}
BENCHMARK(BM_LoadMeasurement)->Unit(benchmark::kMicrosecond);

void BM_StdioReadMeasurementBytes(benchmark::State& state) {
  StdioWrite(F().Path("raw.kvr"), F().image.data(), F().image.size());
  std::vector<uint8_t> buffer(F().image.size());
  for (auto _ : state) {
    FILE* f = std::fopen(F().Path("raw.kvr").c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
  }
}
BENCHMARK(BM_StdioReadMeasurementBytes)->Unit(benchmark::kMicrosecond);

void BM_TextExport(benchmark::State& state) {
  std::string error;
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteTextExport(F().Path("m.txt"), {F().parameters, 404, F().points, F().derived}, error));
}
BENCHMARK(BM_TextExport)->Unit(benchmark::kMicrosecond);

// The export's text alone: written to /dev/null, which the export writes
// in place and which costs nothing to flush; the text's share of the export.
void BM_TextExportToNull(benchmark::State& state) {
  std::string error;
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteTextExport("/dev/null", {F().parameters, 404, F().points, F().derived}, error));
}
BENCHMARK(BM_TextExportToNull)->Unit(benchmark::kMicrosecond);

void BM_StdioWriteTextBytes(benchmark::State& state) {
  for (auto _ : state) StdioWrite(F().Path("raw.txt"), F().text.data(), F().text.size());
}
BENCHMARK(BM_StdioWriteTextBytes)->Unit(benchmark::kMicrosecond);

void BM_StdioWriteTextBytesFsync(benchmark::State& state) {
  for (auto _ : state) StdioWrite(F().Path("raw.txt"), F().text.data(), F().text.size(), true);
}
BENCHMARK(BM_StdioWriteTextBytesFsync)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavro

BENCHMARK_MAIN();
