#pragma once
// Fixture of the multiline text tests: the records fixture (text styles,
// TEXTSIZE 3.5) with the entity, xrecord and multiline text classes, and
// filers over memory.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "database/core/QeDbXrecord.h"
#include "database/entities/QeDbAttributeMText.h"
#include "database/entities/QeDbEntity.h"
#include "database/text/QeDbMText.h"
#include "tests/database/tables/RecordsTestSupport.h"

// A DWG filer over memory whose filer type the test chooses (0 = file).
class MTextDwgFiler : public MemoryDwgFiler {
public:
  int type = 1;
  QeDbFilerController* owner = nullptr;
  int filerType() const override { return type; }
  QeDbFilerController* controller() const override { return owner; }
};

// The multiline text record alone, without the entity part and without
// open checks, as the objects that carry one (multi-line attributes) file it.
inline void mtextRecordReadDwg(QeDbMText* mtext, QeDbDwgFiler* filer) {
  mtext->mtextImpl()->m_fragmentCache.clear();
  mtext->mtextImpl()->readMTextDwg(mtext, filer);
}
inline void mtextRecordWriteDwg(const QeDbMText* mtext, QeDbDwgFiler* filer) {
  mtext->mtextImpl()->writeMTextDwg(mtext, filer);
}
// The groups after the "AcDbMText" marker, up to the end of the subclass.
inline int mtextRecordReadDxf(QeDbMText* mtext, QeDbDxfFiler* filer) {
  return mtext->mtextImpl()->readMTextDxf(mtext, filer);
}
inline void mtextRecordWriteDxf(const QeDbMText* mtext, QeDbDxfFiler* filer) {
  mtext->mtextImpl()->writeMTextDxf(mtext, filer);
}

// The records fixture plus the classes of multiline text.
class MTextTest : public RecordsTest {
protected:
  void SetUp() override {
    RecordsTest::SetUp();
    qedbServicesInitClasses();
    qedbEntityInitClasses();
    qedbMTextInitClasses();
    addRecord<QeDbRegAppTableRecord>(regapps.get(), u"ACAD");
    standard = addStyle(u"Standard")->objectId();
    notes = addStyle(u"Notes")->objectId();
  }

  void TearDown() override { RecordsTest::TearDown(); }

  // A new multiline text in the database (open for write).
  QeDbMTextPtr addMText(const char16_t* contents = u"") {
    QeDbMTextPtr mtext = QeDbMText::createObject();
    mtext->setContents(QeString(contents));
    db->addObject(mtext.get());
    return mtext;
  }

  // The error code of a call; 0 when it does not raise.
  static int errorOf(const std::function<void()>& call) { return tablesErrorCode(call); }

  QeDbObjectId standard, notes;
};
