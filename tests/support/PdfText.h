// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a PDF as pdftotext reads it back, for the tests that look for
// the report's lines in a printed file. The fonts a machine has decide how
// the page is set: many set "fi" or "fl" as one ligature glyph, which
// pdftotext returns as U+FB01 or U+FB02. The text is given in Unicode
// compatibility form (NFKC), so a ligature reads as its letters and the
// same lines are found whatever fonts the machine brings.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace kavro::test {

inline QString PdfText(const QString& path) {
  QProcess p;
  p.start("pdftotext", {"-layout", path, "-"});
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "pdftotext did not end";
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

}  // namespace kavro::test
