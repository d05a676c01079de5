#pragma once
// The graph's frame: an RGB32 image the size of the client area (some 3 MB
// for a full-screen window). Its first fill touches every page once; in
// 4 KiB pages that is close to a thousand page faults, a few milliseconds
// of the window's start on a virtual machine. A frame of 2 MiB or more is
// therefore placed in memory aligned for, and advised to use, transparent
// huge pages, where the system offers them. Otherwise it is an ordinary
// QImage; either way it behaves as one (copies detach on write).

#include <QImage>
#include <QSize>

namespace kavro {

// A new, unfilled RGB32 image of `size`: the same format, size and row
// length as QImage(size, QImage::Format_RGB32). A null image when the
// memory is not there, as QImage gives it.
QImage NewFrameImage(QSize size);

}  // namespace kavro
