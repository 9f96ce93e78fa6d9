#pragma once
// Annotative dimensions in a test drawing: a dimension made annotative at
// 1:1 (current and default) and at further scales of the drawing's list,
// and its data at one scale.
#include <gtest/gtest.h>

#include <initializer_list>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"

namespace dimscale {

inline QeDbObjectContextCollection* scales(QeDbDatabase* db) {
  return db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales)).get();
}

inline QeDbObjectContext* scale(QeDbDatabase* db, const char16_t* name) {
  return scales(db)->contextByName(QeString(name)).get();
}

inline void makeAnnotative(QeDbDatabase* db, QeDbEntity* d, std::initializer_list<const char16_t*> more) {
  db->setCannoscaleObject(scale(db, u"1:1"));
  QeRxObjectPtr found(d->queryProtocol(QeDbAnnotativeObjectPE::desc()), kQeAdoptRef);
  auto* pe = dynamic_cast<QeDbAnnotativeObjectPE*>(found.get());
  ASSERT_TRUE(pe);
  ASSERT_EQ(pe->setAnnotative(d, true), 0);
  for (const char16_t* name : more) ASSERT_EQ(qedbObjectContextPE(d)->addContext(d, scale(db, name)), 0);
}

inline QeDbDimensionObjectContextData* dataAt(QeDbDatabase* db, QeDbDimension* d, const char16_t* name) {
  QeSmartPtr<QeDbObjectContextData> data = qedbObjectContextPE(d)->contextData(d, scale(db, name));
  return dynamic_cast<QeDbDimensionObjectContextData*>(data.get());
}

}  // namespace dimscale
