#pragma once
// Pictures for the drawing code. The loader knows no image format: it asks
// a loader extension on its own class, then one on the requesting object's
// class, and last the "RxRasterServices" module. Nothing found: null.

#include <cstdint>

#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeGiRasterImageLoaderPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiRasterImageLoaderPE)
public:
  virtual QeGiRasterImagePtr loadRasterImage(const QeString& fileName, std::int32_t value) = 0;
};

class QeGiRasterImageLoader : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiRasterImageLoader)
public:
  // A module named "RxRasterServices" of another class raises
  // eQeNotThatKindOfClass; errors of the module come through.
  virtual QeGiRasterImagePtr loadRasterImage(const QeString& fileName, const QeRxObject* requester = nullptr,
                                             std::int32_t value = 0);
};

// The picture of a file through a loader of its own.
QeGiRasterImagePtr qegiLoadRasterImage(const QeString& fileName, const QeRxObject* requester = nullptr);

// Registration of the two classes (312 twice, 254 when absent).
void qegiRasterLoaderInitClasses();
void qegiRasterLoaderUninitClasses();
