#pragma once
// Pictures for the drawing code. The loader knows no image format: it asks
// a loader extension on its own class, then one on the requesting context's
// class, and last the "RxRasterServices" module. Nothing found: null.

#include <cstdint>

#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeGiContext;
class QeRxClass;

class QeGiRasterImageLoaderPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiRasterImageLoaderPE)
public:
  // `database` is the requesting context's drawing (null without one): an
  // extension of the database side finds the file through its host.
  virtual QeGiRasterImagePtr loadRasterImage(const QeString& fileName, QeDbDatabase* database,
                                             std::int32_t value) = 0;
};

class QeGiRasterImageLoader : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiRasterImageLoader)
public:
  // A module named "RxRasterServices" of another class raises
  // eQeNotThatKindOfClass; errors of the module come through.
  // The value is the file-search hint an extension of the database side
  // passes to its host (10 for texture maps).
  virtual QeGiRasterImagePtr loadRasterImage(const QeString& fileName, const QeGiContext* requester = nullptr,
                                             std::int32_t value = 0);
};

// The picture of a file through a loader of its own.
QeGiRasterImagePtr qegiLoadRasterImage(const QeString& fileName, const QeGiContext* requester = nullptr,
                                       std::int32_t value = 0);

// The run-time class whose extensions serve a drawing context (contexts are
// no run-time objects): the database side installs the answer for its own
// contexts; the default knows none.
using QeGiContextClassOf = const QeRxClass* (*)(const QeGiContext* context);
void qegiSetContextClassOf(QeGiContextClassOf classOf);
const QeRxClass* qegiContextClassOf(const QeGiContext* context);

// The picture of a file through the module "RxRasterServices", loaded
// silently: null without the module; a module of another class raises
// eQeNotThatKindOfClass.
QeGiRasterImagePtr qegiLoadThroughRasterServices(const QeString& path);

// Registration of the two classes (eQeExtendedError twice, eQeNotInitializedYet when absent).
void qegiRasterLoaderInitClasses();
void qegiRasterLoaderUninitClasses();
