// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PAGE_SETUP: frame size and margins of the printed report in centimetres,
// the report font and the colour of the printed current curve. Works on
// its own copy of the page setup; the caller takes pageSetup() after OK.

#include <QDialog>
#include <array>
#include <string>

#include "data/DisplaySettings.h"

namespace kavro {

class Desk;

// The OK rules: every text read as a real number (at most its first 20
// characters; a text that is not a number reads as 0); width and height
// are taken only when at least 1.0, margins whatever they are.
void ApplyPageSetupTexts(PageSetup& page, const std::array<std::string, 4>& texts);

class PageSetupDialog : public QDialog {
 public:
  PageSetupDialog(Desk& desk, const PageSetup& page, QWidget* parent = nullptr);

  const PageSetup& pageSetup() const { return page_; }

  void accept() override;

 private:
  void SelectFont();
  void SelectLineColour();

  Desk& desk_;
  PageSetup page_;
};

}  // namespace kavro
