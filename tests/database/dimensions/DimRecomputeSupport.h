#pragma once
// A new drawing with the recompute module started, and what the tests of
// rebuilt dimension blocks measure in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeRxClass.h"

namespace dimtest {

class DimRecomputeBlocks : public ::testing::Test {
protected:
  void SetUp() override {
    coreTestRegisterClasses();
    qedbServicesInitClasses();  // the xrecords that keep round-trip data
    qedbTablesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
    qedbMTextInitClasses();
    qedbDimensionsInitClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(0);
    for (const char16_t* app :
         {u"ACAD_DSTYLE_DIMJAG_POSITION", u"ACAD_DSTYLE_DIMINSPECT", u"ACAD_DSTYLE_DIMANGULAR_EXTENSION",
          u"ACAD_DSTYLE_DIMRADIAL_EXTENSION"})
      db->addRegAppName(QeString(app));
    module = QeRecomputeDimBlockModuleEntry(QeString(kQeRecomputeDimBlockModuleName));
    module->startModule();
  }
  void TearDown() override {
    held.clear();
    db = nullptr;
    module->stopModule();
    module->destroyModule();
    qedbDimensionsUninitClasses();
    qedbTablesInstallCreationFunctions();
  }

  template <class T>
  T* add(QeSmartPtr<T> object) {
    db->addObject(object.get(), db->modelSpaceId());
    held.push_back(QeDbObjectPtr(object.get()));
    return object.get();
  }

  // 10 units along X at the origin, the dimension line 3 above.
  QeDbRotatedDimension* rotated(const QeGePoint3d& second = QeGePoint3d(10.0, 0.0, 0.0)) {
    QeDbRotatedDimension* d = add(QeDbRotatedDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setXLine1Point(QeGePoint3d(0.0, 0.0, 0.0));
    d->setXLine2Point(second);
    d->setDimLinePoint(QeGePoint3d(0.0, 3.0, 0.0));
    return d;
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeRxModule* module = nullptr;
  std::vector<QeDbObjectPtr> held;
};

// The block's entities, open for read.
inline std::vector<QeDbObjectPtr> blockEntities(const QeDbObjectId& blockId) {
  std::vector<QeDbObjectPtr> out;
  QeDbObjectPtr object = blockId.openObjectOrThrow(QeDb::kForRead);
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(static_cast<QeDbBlockTableRecord*>(object.get()));
       !it->done(); it->step())
    out.push_back(it->entity());
  return out;
}

inline double distanceToLine(const QeGePoint3d& p, const QeGePoint3d& on, const QeGeVector3d& along) {
  const QeGeVector3d u = along.normal();
  const QeGeVector3d d = p - on;
  return std::fabs(d.x * u.y - d.y * u.x);
}

// How far a segment keeps from a text's box (0 when it crosses it).
// A block's text is open for read: it is measured through a copy.
inline QeGeExtents3d extentsOf(const QeDbMText* text) {
  QeSmartPtr<QeDbMText> copy = QeDbMText::createObject();
  copy->assignFrom(text);
  return qedimTextExtents(copy.get());
}

inline double segmentToText(const QeGePoint3d& a, const QeGePoint3d& b, QeDbMText* text) {
  const QeGeExtents3d box = extentsOf(text);
  EXPECT_GT(box.maxPoint().x - box.minPoint().x, 0.1);
  const QeGePoint3d c = text->location();
  const QeGeVector3d x = text->direction().normal();
  const QeGeVector3d y(-x.y, x.x, 0.0);
  auto local = [&](const QeGePoint3d& p) {
    const QeGeVector3d d = p - c;
    return QeGePoint3d(c.x + d.dotProduct(x), c.y + d.dotProduct(y), 0.0);
  };
  const QeGePoint3d p = local(a), q = local(b);
  const QeGePoint3d lo = box.minPoint(), hi = box.maxPoint();
  auto pointToBox = [&](const QeGePoint3d& r) {
    const double dx = std::max({lo.x - r.x, 0.0, r.x - hi.x}), dy = std::max({lo.y - r.y, 0.0, r.y - hi.y});
    return std::hypot(dx, dy);
  };
  auto pointToSegment = [&](const QeGePoint3d& r) {
    const QeGeVector3d s = q - p;
    const double t = s.lengthSqrd() > 0.0 ? std::clamp((r - p).dotProduct(s) / s.lengthSqrd(), 0.0, 1.0) : 0.0;
    return r.distanceTo(p + s * t);
  };
  // Sampling along the segment finds a crossing; the ends and corners the rest.
  double best = std::min(pointToBox(p), pointToBox(q));
  for (int i = 1; i < 200; ++i) best = std::min(best, pointToBox(p + (q - p) * (i / 200.0)));
  for (const QeGePoint3d& corner : {lo, hi, QeGePoint3d(lo.x, hi.y, 0.0), QeGePoint3d(hi.x, lo.y, 0.0)})
    best = std::min(best, pointToSegment(QeGePoint3d(corner.x, corner.y, 0.0)));
  return best;
}

inline std::string kinds(const std::vector<QeDbObjectPtr>& entities) {
  std::string text;
  for (const QeDbObjectPtr& e : entities) text += e->classDescriptor()->className().toUtf8() + " ";
  return text;
}

// Extended data of one application, chained in the order given.
inline void setXdata(QeDbDimension* d, std::vector<QeResBufPtr> items) {
  for (std::size_t i = 0; i + 1 < items.size(); ++i) items[i]->setNext(items[i + 1].get());
  d->setExtendedData(items[0].get());
}

// An inspection dimension with the label "A", the rate "100%" and round
// ends.
inline void setInspection(QeDbDimension* d) {
  setXdata(d, {QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMINSPECT")), QeResBuf::newInt16(1070, 393),
               QeResBuf::newInt16(1070, 1), QeResBuf::newInt16(1070, 394), QeResBuf::newInt16(1070, 0x31),
               QeResBuf::newInt16(1070, 395), QeResBuf::newString(1000, QeString(u"A")),
               QeResBuf::newInt16(1070, 396), QeResBuf::newString(1000, QeString(u"100%"))});
}

}  // namespace dimtest
