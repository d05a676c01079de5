#include "graph/FrameImage.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kavro {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void FreeFrame(void* data) { std::free(data); }

}  // namespace

QImage NewFrameImage(QSize size) {
  if (size.isEmpty()) return QImage(size, QImage::Format_RGB32);
  // RGB32 rows are 4 bytes a pixel, already 32-bit aligned: the row
  // length QImage itself would choose.
  const std::size_t width = static_cast<std::size_t>(size.width());
  const std::size_t height = static_cast<std::size_t>(size.height());
  if (width > static_cast<std::size_t>(INT32_MAX) / 4) return QImage(size, QImage::Format_RGB32);
  const std::size_t bytesPerLine = width * 4;
  if (height > SIZE_MAX / bytesPerLine || bytesPerLine * height < kHugePage)
    return QImage(size, QImage::Format_RGB32);
  const std::size_t bytes = (bytesPerLine * height + kHugePage - 1) / kHugePage * kHugePage;
  void* data = std::aligned_alloc(kHugePage, bytes);
  if (!data) return QImage(size, QImage::Format_RGB32);
  // Only advice: refused or unsupported, the pages are ordinary ones.
  madvise(data, bytes, MADV_HUGEPAGE);
  QImage image(static_cast<uchar*>(data), size.width(), size.height(),
               static_cast<qsizetype>(bytesPerLine), QImage::Format_RGB32, FreeFrame, data);
  if (image.isNull()) {
    std::free(data);
    return QImage(size, QImage::Format_RGB32);
  }
  return image;
}

}  // namespace kavro
