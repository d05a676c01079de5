// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ranges of the numbers kept in kavro.ini and posta.cal. The files are
// read as they are; a field outside its range is not used: its default
// takes its place in memory (the file is left as it is), and the field is
// named for the user's message.
//
// kavro.ini, for every method in use: electrodes 2 to 4, cycles 1 to 100,
// potentialStep above 0; the display settings: markStyle 0, 1, 2 or 5,
// partitionCount 2 to 255, frameWidth and frameHeight at least 1 cm,
// currentInput one of the analog inputs, the three oscillator inputs among
// the frequency meter's inputs, frequencyMeterRange among its ranges,
// analysisMode 407 to 410, frequencySource 404 to 406, dampingPercent 0 to
// 100. posta.cal: every potential and current gain above 0 (a gain of 0
// makes every current 0, a negative one turns the curves over).

#include <cstdint>
#include <string>
#include <vector>

#include "data/CalibrationTables.h"
#include "data/SettingsRecord.h"

namespace kavro {

// The input and range numbers the station's modules report.
struct ModuleNumbering {
  uint8_t firstAnalogInput = 0, lastAnalogInput = 255;  // SAMPL
  uint8_t firstMeterInput = 0, lastMeterInput = 255;    // HERZA
  uint8_t firstMeterRange = 0, lastMeterRange = 255;    // HERZA
};

// Sets each field out of its range to its default; one line per field
// names it, its value and its range ("dampingPercent is -32768, not 0 to
// 100; 0 is used").
std::vector<std::string> DefaultOutOfRange(SettingsRecord& record, const ModuleNumbering& modules);
// The calibration constants: the gains of the output ranges 0..3 and of
// the current ranges within 0.5..2, the offsets within their range's full
// scale (the output range's volts, the current signal's +-2 V).
std::vector<std::string> DefaultOutOfRange(CalibrationTables& tables);

// The message for `lines` found in the file at `path`.
std::string OutOfRangeMessage(const std::string& path, const std::vector<std::string>& lines);

}  // namespace kavro
