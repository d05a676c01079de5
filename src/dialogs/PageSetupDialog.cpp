// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PageSetupDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "data/QuantityParser.h"
#include "dialogs/DialogResources.h"
#include "dialogs/TextFields.h"
#include "report/ReportFont.h"
#include "ui/ControlIds.h"
#include "ui/Desk.h"
#include "ui_PageSetupDialog.h"

namespace kavro {

namespace {

// The four length edits in the order of ApplyPageSetupTexts' texts.
constexpr PageSetupControl kLengthEdits[] = {PageSetupControl::FrameWidth, PageSetupControl::FrameHeight,
                                             PageSetupControl::LeftMargin, PageSetupControl::TopMargin};

long double ReadLength(const std::string& text) {
  long double value = 0;
  if (!ConvertNumber(std::string_view(text).substr(0, 20), value)) value = 0;
  return value;
}

}  // namespace

void ApplyPageSetupTexts(PageSetup& page, const std::array<std::string, 4>& texts) {
  const long double width = ReadLength(texts[0]);
  const long double height = ReadLength(texts[1]);
  if (width >= 1.0L) page.frameWidth = width;
  if (height >= 1.0L) page.frameHeight = height;
  page.leftMargin = ReadLength(texts[2]);
  page.topMargin = ReadLength(texts[3]);
}

PageSetupDialog::PageSetupDialog(Desk& desk, const PageSetup& page, QWidget* parent)
    : QDialog(parent), desk_(desk), page_(page) {
  SetUpForm<Ui::PageSetupDialog>(*this);
  setObjectName(QStringLiteral("PAGE_SETUP"));
  // One decimal, no leading blanks: 16 shows as 16.0.
  const long double lengths[] = {page_.frameWidth, page_.frameHeight, page_.leftMargin,
                                 page_.topMargin};
  for (int i = 0; i < 4; ++i)
    Control<QLineEdit>(*this, kLengthEdits[i])->setText(QString::fromStdString(FormatFixed(lengths[i], 1)));
  SelectFirstField(*this);
  connect(Control<QPushButton>(*this, PageSetupControl::SelectFont), &QPushButton::clicked, this,
          [this] { SelectFont(); });
  connect(Control<QPushButton>(*this, PageSetupControl::LineColour), &QPushButton::clicked, this,
          [this] { SelectLineColour(); });
  connect(Control<QPushButton>(*this, DialogButton::Ok), &QPushButton::clicked, this, &QDialog::accept);
  connect(Control<QPushButton>(*this, DialogButton::Cancel), &QPushButton::clicked, this, &QDialog::reject);
}

void PageSetupDialog::SelectFont() {
  std::optional<FontChoice> choice =
      desk_.ChooseFont(this, FontOfLogFont(page_.reportFont), QColorOfRgb(page_.textColour));
  if (!choice) return;
  page_.reportFont = LogFontOfFont(choice->font, page_.reportFont);
  page_.textColour = RgbOfQColor(choice->colour);
}

void PageSetupDialog::SelectLineColour() {
  // The custom colours start white every time; what the chooser keeps in
  // them is not remembered.
  std::array<Rgb, 16> custom;
  custom.fill(Rgb{255, 255, 255, 0});
  std::optional<QColor> colour = desk_.ChooseColour(this, QColorOfRgb(page_.lineColour), custom);
  if (colour) page_.lineColour = RgbOfQColor(*colour);
}

void PageSetupDialog::accept() {
  std::array<std::string, 4> texts;
  for (int i = 0; i < 4; ++i) texts[i] = Control<QLineEdit>(*this, kLengthEdits[i])->text().toStdString();
  ApplyPageSetupTexts(page_, texts);
  QDialog::accept();
}

}  // namespace kavro
