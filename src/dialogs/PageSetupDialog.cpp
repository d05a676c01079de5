// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PageSetupDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "data/QuantityParser.h"
#include "dialogs/TextFields.h"
#include "print/ReportFont.h"
#include "ui/Desk.h"
#include "ui_PageSetupDialog.h"

namespace kavro {

namespace {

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
    : QDialog(parent), desk_(desk), page_(page), ui_(std::make_unique<Ui::PageSetupDialog>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("PAGE_SETUP"));
  // One decimal, no leading blanks: 16 shows as 16.0.
  const long double lengths[] = {page_.frameWidth, page_.frameHeight, page_.leftMargin,
                                 page_.topMargin};
  QLineEdit* edits[] = {ui_->id101, ui_->id102, ui_->id103, ui_->id104};
  for (int i = 0; i < 4; ++i)
    edits[i]->setText(QString::fromStdString(FormatFixed(lengths[i], 1)));
  SelectFirstField(*this);
  connect(ui_->id105, &QPushButton::clicked, this, [this] { SelectFont(); });
  connect(ui_->id106, &QPushButton::clicked, this, [this] { SelectLineColour(); });
  connect(ui_->id1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->id2, &QPushButton::clicked, this, &QDialog::reject);
}

PageSetupDialog::~PageSetupDialog() = default;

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
  ApplyPageSetupTexts(page_, {ui_->id101->text().toStdString(), ui_->id102->text().toStdString(),
                              ui_->id103->text().toStdString(), ui_->id104->text().toStdString()});
  QDialog::accept();
}

}  // namespace kavro
