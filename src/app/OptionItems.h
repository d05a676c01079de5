// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Options menu's items of the frequency source and of the analysis,
// each with the display settings' value it chooses. An item and its value
// share a number (the settings store the item's number), but the pairs are
// written out here rather than derived from it.

#include <cstddef>
#include <optional>

#include "data/DisplayModes.h"
#include "resources/Command.h"

namespace kavro {

template <typename Value>
struct OptionItem {
  Command item;
  Value value;
};

inline constexpr OptionItem<FrequencySource> kFrequencySourceItems[] = {
    {Command::MicrobalanceFrequency, FrequencySource::Microbalance},
    {Command::ReferenceFrequency, FrequencySource::Reference},
    {Command::DifferenceFrequency, FrequencySource::Difference},
};

inline constexpr OptionItem<AnalysisMode> kAnalysisModeItems[] = {
    {Command::TotalChargeAnalysis, AnalysisMode::TotalCharge},
    {Command::PeakChargeAnalysis, AnalysisMode::PeakCharge},
    {Command::ResistanceAnalysis, AnalysisMode::Resistance},
    {Command::MassPerElectronAnalysis, AnalysisMode::MassPerElectron},
};

// The value `item` chooses among `group`; none for an item of another group.
template <typename Value, std::size_t N>
constexpr std::optional<Value> ChosenBy(const OptionItem<Value> (&group)[N], Command item) {
  for (const OptionItem<Value>& option : group)
    if (option.item == item) return option.value;
  return std::nullopt;
}

// The item of `group` that carries `value`'s check mark; none for a
// number no enumerator names.
template <typename Value, std::size_t N>
constexpr std::optional<Command> ItemOf(const OptionItem<Value> (&group)[N], Value value) {
  for (const OptionItem<Value>& option : group)
    if (option.value == value) return option.item;
  return std::nullopt;
}

constexpr std::optional<Command> MenuItemOf(FrequencySource source) { return ItemOf(kFrequencySourceItems, source); }
constexpr std::optional<Command> MenuItemOf(AnalysisMode mode) { return ItemOf(kAnalysisModeItems, mode); }

}  // namespace kavro
