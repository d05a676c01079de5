// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/PrintRequest.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QPrinter>

namespace kavro {

namespace {

const char kName[] = "printRequest";

class PrintRequest : public QObject {
 public:
  explicit PrintRequest(QObject* owner) : QObject(owner), printer(QPrinter::HighResolution) {
    setObjectName(QLatin1String(kName));
  }
  QPrinter printer;
};

}  // namespace

QPrinter& PrintRequestOf(QObject* owner) {
  if (!owner) {
    static QPointer<PrintRequest> loose;
    if (!loose) loose = new PrintRequest(QCoreApplication::instance());
    return loose->printer;
  }
  for (QObject* child : owner->children())
    if (auto* request = dynamic_cast<PrintRequest*>(child)) return request->printer;
  return (new PrintRequest(owner))->printer;
}

}  // namespace kavro
