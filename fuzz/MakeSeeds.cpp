// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of the fuzz targets with the program's own
// writers: fuzz_make_seeds DIR fills DIR/<target>/ with valid inputs.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "data/CalibrationFile.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"
#include "data/SettingsFile.h"

namespace {

using namespace kavro;

void Put(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
void PutText(const std::filesystem::path& file, const std::string& text) {
  Put(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// A short voltammogram: n points over one cycle.
PointCollection Points(std::size_t n) {
  PointCollection points;
  for (std::size_t i = 0; i < n; ++i) {
    long double e = -0.2L + 0.4L * (long double)i / (long double)(n ? n : 1);
    points.Append(MeasurePoint{uint8_t(1 + i * 2 / (n ? n : 1)), e, 1e-6L * std::sin(double(e) * 10),
                               5e6L - (long double)i * 0.25L});
  }
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  std::string reason;

  MethodParameters described = MethodParameters::Defaults();
  described.description.set("Cu deposition\r\n0.1 M CuSO4");
  for (std::size_t n : {0u, 1u, 7u, 40u}) {
    std::vector<uint8_t> image;
    if (!EncodeMeasurement(Points(n), n == 7 ? described : MethodParameters::Defaults(), image, reason)) return 1;
    Put(root / "kvr" / ("points-" + std::to_string(n) + ".kvr"), image);
  }

  SettingsRecord record = SettingsRecord::Defaults();
  Put(root / "ini" / "defaults.ini", record.Encode());
  record.lastMethodIndex = 3;
  record.currentMethod = 2;
  record.methods[2] = described;
  Put(root / "ini" / "four-methods.ini", record.Encode());

  CalibrationTables tables = CalibrationTables::Neutral();
  std::vector<uint8_t> cal(CalibrationTables::kSize);
  tables.Encode(cal.data());
  Put(root / "cal" / "neutral.cal", cal);
  tables.potentialOffset(1) = 0.0012L;
  tables.potentialGain(1) = 0.9987L;
  tables.currentOffset(3) = -1.5e-4L;
  tables.currentGain(3) = 1.0021L;
  tables.Encode(cal.data());
  Put(root / "cal" / "calibrated.cal", cal);

  for (std::size_t n : {0u, 3u, 25u}) {
    PointCollection points = Points(n);
    std::vector<uint8_t> journal(kJournalHeaderSize + n * kJournalRecordSize + (n == 3 ? 11 : 0), 0xA5);
    EncodeJournalHeader(1715072703, 4242, n == 3 ? described : MethodParameters::Defaults(), journal.data());
    for (std::size_t i = 0; i < n; ++i)
      EncodeJournalRecord(points[i], journal.data() + kJournalHeaderSize + i * kJournalRecordSize);
    Put(root / "journal" / ("points-" + std::to_string(n) + ".journal"), journal);
  }
  {
    // Four whole records, the second holding a value no measurement file
    // can: recovery leaves it out and names it.
    PointCollection points = Points(4);
    std::vector<uint8_t> journal(kJournalHeaderSize + 4 * kJournalRecordSize);
    EncodeJournalHeader(1715072703, 4242, MethodParameters::Defaults(), journal.data());
    for (std::size_t i = 0; i < 4; ++i)
      EncodeJournalRecord(points[i], journal.data() + kJournalHeaderSize + i * kJournalRecordSize);
    uint8_t* second = journal.data() + kJournalHeaderSize + kJournalRecordSize;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(second + 2, &nan, sizeof nan);
    const uint32_t crc = Crc32(second, kJournalRecordSize - 4);
    for (int i = 0; i < 4; ++i) second[kJournalRecordSize - 4 + i] = uint8_t(crc >> (8 * i));
    Put(root / "journal" / "damaged-value.journal", journal);
  }
  {
    // A stale journal: its points, then the file they were saved in.
    PointCollection points = Points(3);
    std::vector<uint8_t> journal(kJournalHeaderSize + 3 * kJournalRecordSize);
    EncodeJournalHeader(1715072703, 4242, MethodParameters::Defaults(), journal.data());
    for (std::size_t i = 0; i < 3; ++i)
      EncodeJournalRecord(points[i], journal.data() + kJournalHeaderSize + i * kJournalRecordSize);
    const std::vector<uint8_t> saved = EncodeJournalSaved("/home/ann/data/kavro-20240507-111503.kvr");
    journal.insert(journal.end(), saved.begin(), saved.end());
    Put(root / "journal" / "saved.journal", journal);
  }

  const char* quantities[] = {"-200\n200 mV", "-1 uA\n1 uA", "10 mV/s", "5000 Hz", "470 kOhm",
                              " +1.5e-3\n2.5e-1 V", "0\n0.4 V", "-100\n100 Hz", "100 mV/s", "12"};
  int q = 0;
  for (const char* text : quantities) PutText(root / "quantity" / ("text-" + std::to_string(q++)), text);

  PutText(root / "station" / "empty.json", "{}");
  PutText(root / "station" / "redox.json",
          "{\n  \"clock\": \"virtual\",\n  \"seed\": 7,\n  \"cell\": {\"model\": \"redox\", \"Ru\": 50,\n"
          "    \"couple\": {\"E0\": 0.05, \"n\": 1, \"k0\": 0.01}},\n  \"qcm\": {\"noise\": 0.1}\n}\n");
  PutText(root / "station" / "deposition.json",
          "{\"cell\": {\"model\": \"deposition\", \"area\": 2e-5, \"couple\": {\"n\": 2}},"
          " \"electrodes\": [2, 3], \"notReady\": [\"HERZA\"], \"rangeErrors\": false}");
  std::printf("seeds written to %s\n", root.c_str());
  return 0;
}
