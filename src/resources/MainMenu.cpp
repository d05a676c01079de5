#include "resources/MainMenu.h"

#include <Qt>

namespace kavro {

namespace {

// Texts exactly as the resource has them, blanks before the key names
// included.
constexpr MenuEntry kMenu[] = {
    {kPopup, "&File"},
    {101, "&New"},
    {102, "&Open            F2"},
    {103, "&Save            F3"},
    {104, "Sa&ve as..."},
    {kSeparator, ""},
    {105, "Page set&up"},
    {106, "&Print             F5"},
    {kSeparator, ""},
    {107, "&Config write"},
    {kSeparator, ""},
    {108, "E&xit"},
    {kPopup, "&Work"},
    {201, "&Run"},
    {kSeparator, ""},
    {202, "&Measurement"},
    {203, "&Description"},
    {kSeparator, ""},
    {204, "&Set base frequency  F12"},
    {205, "P&eaks..."},
    {kPopup, "&Range"},
    {301, "&Potential"},
    {302, "&Current"},
    {303, "&Frequency"},
    {kSeparator, ""},
    {304, "&Sweep speed"},
    {305, "&Number of cycles"},
    {306, "Po&tential step"},
    {307, "&Base frequency"},
    {308, "Frequency &damping"},
    {kPopup, "&Options"},
    {401, "&2 electrodes"},
    {402, "&3 electrodes"},
    {403, "&4 electrodes"},
    {kSeparator, ""},
    {404, "&Microbalance frequency"},
    {405, "&Reference frequency"},
    {406, "&Difference frequency"},
    {kSeparator, ""},
    {407, "&Total charge analysis"},
    {408, "&Peak charge analysis"},
    {409, "Re&sistance analysis"},
    {410, "M&ass per electron analysis"},
    {kPopup, "&Methods"},
    {501, "&Insert method"},
    {502, "&Delete method"},
    {kSeparator, ""},
    {519, "Item"},
    {kPopup, "&Setup"},
    {601, "&SAMPL module"},
    {602, "&HERZA module"},
    {603, "&Graph setup"},
    {kSeparator, ""},
    {604, "&Potential calibration"},
    {605, "&Current calibration"},
    {kSeparator, ""},
    {607, "Cr&ystal..."},
    {kPopup, "&Help"},
    {701, "&Help index      F1"},
    {702, "&Module info"},
    {703, "&About..."},
};

constexpr Accelerator kAccel[] = {
    {Qt::Key_R, 201}, {Qt::Key_M, 202},   {Qt::Key_D, 203}, {Qt::Key_F12, 204},
    {Qt::Key_X, 301}, {Qt::Key_P, 301},   {Qt::Key_Y, 302}, {Qt::Key_C, 302},
    {Qt::Key_S, 303}, {Qt::Key_N, 304},   {Qt::Key_T, 305}, {Qt::Key_F1, 701},
    {Qt::Key_F2, 102}, {Qt::Key_F3, 103}, {Qt::Key_F5, 106},
};

constexpr ToolbarButton kToolbar[] = {
    {201, "&Run", 0},  {202, "&Measur", 80}, {203, "&Descr", 160},
    {102, "Open", 240}, {103, "Save", 320},   {106, "Print", 400},
};

constexpr StripRect kFrames[] = {
    {-1, -1, 92, 24},  {90, -1, 81, 24},  {170, -1, 81, 24}, {250, -1, 81, 24},
    {330, -1, 121, 24}, {450, -1, 41, 24}, {490, -1, 61, 24}, {550, -1, 660, 24},
};

constexpr StripRect kFields[] = {
    {10, 3, 75, 18},  {100, 3, 70, 18}, {180, 4, 70, 18}, {260, 4, 70, 18},
    {340, 4, 105, 18}, {460, 4, 30, 18}, {500, 4, 40, 18}, {560, 4, 300, 18},
};

}  // namespace

std::span<const MenuEntry> MainMenu() { return kMenu; }
std::span<const Accelerator> MainAccelerators() { return kAccel; }
std::span<const ToolbarButton> Toolbar() { return kToolbar; }
std::span<const StripRect> StatusFrames() { return kFrames; }
std::span<const StripRect> StatusFields() { return kFields; }

}  // namespace kavro
