// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sample of the graph look shown in the graph setup dialog, drawn in
// the dialog's client pixels: a frame (136, 38)-(234, 128) in the
// background colour, three grid lines each way in the mark style and a
// sine wave of 30 pixels amplitude in the trace colour.

#include <QRect>

#include "data/DisplaySettings.h"

class QPainter;

namespace kavro {

// The client rectangle the preview covers.
inline QRect GraphPreviewRect() { return QRect(136, 38, 98, 90); }
void DrawGraphPreview(QPainter& p, const GraphSettings& g);

}  // namespace kavro
