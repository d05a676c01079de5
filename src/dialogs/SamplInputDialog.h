// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SAMPL_INPUT: picks the analog input that carries the potentiostat's
// current signal. The caption is the analog-input module's identification;
// the list holds the module's input names in input order.

#include <QDialog>
#include <cstdint>

namespace kavro {

class Sampl;

class SamplInputDialog : public QDialog {
 public:
  // Opens on the entry of `currentInput`; without a selection when the
  // module has no such input.
  SamplInputDialog(Sampl& sampl, uint8_t currentInput, QWidget* parent = nullptr);

  // The chosen input after OK; `currentInput` after Cancel, and after OK
  // without any entry selected.
  uint8_t input() const { return input_; }

  void accept() override;

 private:
  uint8_t firstInput_ = 0;
  uint8_t input_ = 0;
};

}  // namespace kavro
