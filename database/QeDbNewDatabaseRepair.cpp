// the header audit.

#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/render/QeDbVisualStyle.h"
#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDefaultContent.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeDbStandardIdsSlots.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/render/QeDbVisualStyle.h"

namespace {

// Checks the objects a database needs to be usable and, when fixing, creates or reorders what is
// wrong: linetypes, standard styles, the active viewport, the root dictionary, registered
// applications, visual styles and materials. repairDefaultObjects runs the steps in order, and a
// Repairer carries the database, the audit information and the fix flag to the helpers. The order
// matters: the text style settled in step 2 goes into a new dimension style in step 3, and steps 7
// to 9 need the root dictionary of step 6. Tables and dictionaries are opened through openChecked,
// which throws if the open fails or the object has another class.
template <class T>
QeSmartPtr<T> openChecked(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeSmartPtr<T> result;
  result = object;  // eQeNotThatKindOfClass for another class
  return result;
}

// One problem: counted and reported with audit information, repaired when
// fixing.
struct Repairer {
  QeDbDatabase* db;
  // May be null. Nothing is counted or printed then, but repairs are still made when fix is set.
  QeAuditInfo* info;
  bool fix;

  QeString msg(int code) const { return qedbFormatMessage(db, code); }

  // For problems with no table to blame, such as a missing table or dictionary; tableReport names
  // the table instead. Both count the error and print it together, so the total matches the
  // messages.
  void databaseReport(const QeString& value, const QeString& defaultText) const {
    if (!info) return;
    info->addErrorsFound(1);
    info->printError(msg(451), value, QeString(), defaultText);
  }
  void tableReport(const QeDbObject* table, const QeString& value, const QeString& validation,
                   const QeString& defaultText) const {
    if (!info) return;
    info->addErrorsFound(1);
    info->printErrorForObject(table, value, validation, defaultText);
  }
  // Call this once the repair is done. It counts nothing in a checking run or without audit
  // information.
  void fixed() const {
    if (info && fix) info->addErrorsFixed(1);
  }
};

// Called once the record is known to be missing. In a checking run it only reports and returns a
// null id; when fixing it returns the id of the new record, and the table must already be open for
// write.
QeDbObjectId ensureLinetypeRecord(const Repairer& r, QeDbSymbolTable* table, const QeString& name,
                                  const QeString& description) {
  if (r.info) {
    r.info->addErrorsFound(1);
    r.info->printErrorForObject(table, qedbFormatMessage(r.db, 459, name.c_str()), QeString(), r.msg(515));
    if (!r.fix) return QeDbObjectId();
    r.info->addErrorsFixed(1);
  }
  if (!r.fix) return QeDbObjectId();
  QeSmartPtr<QeDbLinetypeTableRecord> record = qedbCreateObject<QeDbLinetypeTableRecord>();
  record->setName(name);
  if (auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(record.get())) linetype->setDescription(description);
  return table->add(record.get());
}

// The position of the id among the table's ordinary records, -1 when absent.
int itemIndex(QeDbSymbolTable* table, const QeDbObjectId& id) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) return -1;
  const auto& items = impl->items();
  auto it = std::find(items.begin(), items.end(), id);
  // Position 0 is the front, so callers test for an index above 0: that leaves out both a record
  // already in front and one that is absent (-1).
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The first record not erased in item order.
QeDbObjectId firstLiveItem(QeDbSymbolTable* table, const std::function<bool(QeDbObject*)>& accept = nullptr) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) return QeDbObjectId();
  for (const QeDbObjectId& id : impl->items()) {
    if (id.isErasedOrNull()) continue;
    // Without a filter only the erased state is looked at and the record is not opened. With one,
    // records that fail to open are passed over like those the filter rejects.
    if (accept) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) != 0 || !object || !accept(object.get())) continue;
    }
    return id;
  }
  return QeDbObjectId();
}

// Exchanges two records and leaves the rest in place: A, B, Continuous with positions 0 and 2
// becomes Continuous, B, A. Both positions must lie inside the item list, and the table must be
// open for write.
void swapItems(QeDbSymbolTable* table, int a, int b) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  table->checkOpenForWrite(true, true);
  std::swap(impl->items()[a], impl->items()[b]);
  // The name index holds item positions.
  impl->setSorted(false);
  impl->sortIndex();
}

}  // namespace

void QeDbDatabaseImpl::repairDefaultObjects(QeAuditInfo* info, bool fix) {
  QeDbDatabase* db = static_cast<QeDbDatabase*>(database());
  // With audit information its own fixing mode decides and the argument is ignored; the argument
  // counts only when info is null.
  if (info) fix = info->isFixing();
  const Repairer r{db, info, fix};
  const bool metric = db->getMEASUREMENT() != 0;
  // A checking run opens the tables for read only, so it does not need write access to them.
  const int writeMode = fix ? QeDb::kForWrite : QeDb::kForRead;

  // 1. Linetypes.
  {
    QeSmartPtr<QeDbLinetypeTable> table = openChecked<QeDbLinetypeTable>(db->linetypeTableId(), writeMode);
    if (db->byBlockLinetypeId().isNull()) ensureLinetypeRecord(r, table.get(), QeString(u"ByBlock"), QeString());
    if (db->byLayerLinetypeId().isNull()) ensureLinetypeRecord(r, table.get(), QeString(u"ByLayer"), QeString());
    // The cached ids are taken again from the table, which also picks up records just added. An
    // erased or null id does not replace what is cached.
    if (!table->byBlockId().isErasedOrNull()) m_byBlockLinetypeId = table->byBlockId();
    if (!table->byLayerId().isErasedOrNull()) m_byLayerLinetypeId = table->byLayerId();

    QeDbObjectId continuous;
    const QeDbObjectId first = firstLiveItem(table.get());
    // Three cases: Continuous is already the first live record, whatever its letter case; it
    // exists further back and is swapped to the front; or it is absent and gets created. At
    // position 2, for example, it changes places with the record at 0.
    if (!first.isNull() && QeEqualNoCase(qedbSymbolTableRecordName(first).c_str(), u"Continuous")) {
      continuous = first;
    } else {
      continuous = table->getIdAt(QeString(u"Continuous"));
      if (!continuous.isNull()) {
        const int index = itemIndex(table.get(), continuous);
        r.tableReport(table.get(), qedbFormatMessage(db, 460, index), qedbFormatMessage(db, 487, 0),
                      qedbFormatMessage(db, 503, 0));
        if (fix && index > 0) {
          swapItems(table.get(), 0, index);
          r.fixed();
        }
      } else {
        continuous = ensureLinetypeRecord(r, table.get(), QeString(u"Continuous"), QeString(u"Solid line"));
      }
    }
    if (fix && continuous != m_continuousLinetypeId) m_continuousLinetypeId = continuous;
  }

  // 2. Text style "Standard".
  QeDbObjectId standardStyle;
  {
    QeSmartPtr<QeDbSymbolTable> table = openChecked<QeDbSymbolTable>(db->textStyleTableId(), writeMode);
    standardStyle = table->getIdAt(QeString(u"Standard"));
    // Outside a DXF load, the first live style that is not a shape file can stand in for a missing
    // "Standard", and nothing is reported. During a DXF load there is no such substitute, so the
    // style is reported and, when fixing, created.
    if (standardStyle.isNull() && !m_dxfLoading) {
      standardStyle = firstLiveItem(table.get(), [](QeDbObject* object) {
        auto* style = dynamic_cast<QeDbTextStyleRecord*>(object);
        return style && !style->isShapeFile();
      });
    }
    if (standardStyle.isNull()) {
      r.databaseReport(r.msg(464), r.msg(515));
      if (fix) {
        // The helper receives the database and not the open table, so the write access held here
        // is given up first.
        table.release();
        standardStyle = qedbAddStandardTextStyle(db, metric);
        r.fixed();
      }
    }
    if (fix && !standardStyle.isNull()) {
      // The header audit repairs TEXTSTYLE and DIMTXSTY to this id: a DWG's
      // standard style need not be named "Standard".
      QeDbServiceSlots::of(db, true)->standardTextStyleId = standardStyle;
      // Only a null or erased header value is replaced; a live choice of text style is kept.
      if (m_header.m_TEXTSTYLE.isErasedOrNull()) m_header.m_TEXTSTYLE = standardStyle;
      // Through the setter: a reactor of the database hears the dimension
      // variable change (its check opens the table itself).
      table.release();
      if (m_DIMTXSTY.isErasedOrNull()) db->setDIMTXSTY(standardStyle);
    }
  }

  // 3. Dimension style.
  {
    QeSmartPtr<QeDbSymbolTable> table = openChecked<QeDbSymbolTable>(db->dimStyleTableId(), writeMode);
    const QeString name(metric ? u"ISO-25" : u"Standard");
    QeDbObjectId style = table->getIdAt(name);
    // Any live style is accepted before a new one is made. A metric drawing that has only
    // "Standard" and no "ISO-25" keeps it, and no error is reported.
    if (style.isNull()) style = firstLiveItem(table.get());
    if (style.isNull()) {
      r.tableReport(table.get(), r.msg(465), QeString(), r.msg(515));
      if (fix) {
        QeSmartPtr<QeDbDimStyleTableRecord> record = qedbCreateObject<QeDbDimStyleTableRecord>();
        record->setName(name);
        if (QeDbDimStyleRecord* values = qedbDimStyle(record.get())) {
          values->dimStyleImpl()->setDefaults(metric ? 1 : 0);
          // Set after the defaults are filled in, so that the defaults cannot overwrite the text
          // style found in step 2.
          values->dimStyleImpl()->m_DIMTXSTY = standardStyle;
        }
        style = table->add(record.get());
        r.fixed();
      }
    }
    if (fix && !style.isNull()) {
      QeDbServiceSlots::of(db, true)->standardDimStyleId = style;
      if (m_header.m_DIMSTYLE.isErasedOrNull()) m_header.m_DIMSTYLE = style;
    }
  }

  // 4. Viewport "*Active".
  {
    QeSmartPtr<QeDbSymbolTable> table = openChecked<QeDbSymbolTable>(db->viewportTableId(), writeMode);
    if (table->getIdAt(QeString(u"*Active")).isNull()) {
      r.tableReport(table.get(), r.msg(467), QeString(), r.msg(515));
      if (fix) {
        // Released for the same reason as in step 2: the helper works from the database.
        table.release();
        qedbAddActiveViewport(db, metric);
        r.fixed();
      }
    }
  }

  // 5. Layer "0": only the cached id.
  if (fix && m_layerZeroId.isNull()) db->layerZeroId();

  // 6. Named-objects dictionary.
  {
    QeDbObjectPtr root;
    const QeDbObjectId rootId = db->namedObjectsDictionaryId();
    // The tests run from left to right, so the cast is reached only after the open has filled
    // root.
    const bool valid = !rootId.isErasedOrNull() && rootId.openObject(root, QeDb::kForRead) == 0 &&
                       QeDbDictionary::cast(root.get()) != nullptr;
    root.release();
    if (!valid) {
      r.databaseReport(r.msg(472), r.msg(515));
      if (fix) {
        QeDbDictionaryPtr dictionary = qedbCreateObject<QeDbDictionary>();
        db->setFixedId(QeDbDatabase::kNamedObjectsDictionary,
                       db->addObject(dictionary.get(), QeDbObjectId(), QeDbHandle()));
        // The entries of the old root are gone with it.
        m_groupDictionaryId = m_mlineStyleDictionaryId = m_layoutDictionaryId = QeDbObjectId();
        m_plotSettingsDictionaryId = m_plotStyleNameDictionaryId = QeDbObjectId();
        r.fixed();
      }
    }
  }
  if (db->namedObjectsDictionaryId().isErasedOrNull()) return;

  // 7. "ACAD_GROUP", made silently when missing.
  db->groupDictionaryId(true);

  // 8. "ACAD_MLINESTYLE" must be a dictionary.
  QeDbObjectId mlineStyles = db->mlineStyleDictionaryId(true);
  {
    QeDbObjectPtr object;
    const bool isDictionary = mlineStyles.openObject(object, QeDb::kForRead) == 0 &&
                              QeDbDictionary::cast(object.get()) != nullptr;
    object.release();
    if (!isDictionary) {
      r.databaseReport(qedbFormatMessage(db, 473, u"ACAD_MLINESTYLE"), r.msg(515));
      if (fix) {
        QeDbDictionaryPtr root = openChecked<QeDbDictionary>(db->namedObjectsDictionaryId(), QeDb::kForWrite);
        // An entry of the wrong kind is removed first, so that the name is free for the new
        // dictionary.
        if (!root->getIdAt(QeString(u"ACAD_MLINESTYLE")).isNull()) root->remove(QeString(u"ACAD_MLINESTYLE"));
        QeDbDictionaryPtr fresh = qedbCreateObject<QeDbDictionary>();
        mlineStyles = root->putByName(QeString(u"ACAD_MLINESTYLE"), fresh.get());
        m_mlineStyleDictionaryId = mlineStyles;
        r.fixed();
      } else {
        // With a null id step 9 is skipped, since there is no dictionary to search for "Standard".
        mlineStyles = QeDbObjectId();
      }
    }
  }

  // 9. Multiline style "Standard".
  if (!mlineStyles.isNull()) {
    // Opened for read first, and again for write only when the style has to be added. The read
    // access is released in between, so the two do not overlap.
    QeDbDictionaryPtr dictionary = openChecked<QeDbDictionary>(mlineStyles, QeDb::kForRead);
    if (dictionary->getIdAt(QeString(u"Standard")).isNull()) {
      r.databaseReport(r.msg(466), r.msg(515));
      if (fix) {
        dictionary.release();
        dictionary = openChecked<QeDbDictionary>(mlineStyles, QeDb::kForWrite);
        qedbAddStandardMlineStyle(db, dictionary.get());
        r.fixed();
      }
    }
  }

  // 10. Registered applications and "ACAD" first among them.
  if (db->regAppTableId().isNull()) {
    r.databaseReport(r.msg(461), r.msg(515));
    if (fix) {
      QeSmartPtr<QeDbRegAppTable> table = qedbCreateObject<QeDbRegAppTable>();
      db->setFixedId(QeDbDatabase::kRegAppTable, db->addObject(table.get(), QeDbObjectId(), QeDbHandle()));
      // The table is let go before the name is added through the database. "ACAD" is the first
      // entry of a new table and needs no move.
      table.release();
      db->addRegAppName(QeString(u"ACAD"));
      r.fixed();
    }
  } else {
    QeSmartPtr<QeDbSymbolTable> table = openChecked<QeDbSymbolTable>(db->regAppTableId(), writeMode);
    const QeDbObjectId acad = table->getIdAt(QeString(u"ACAD"));
    if (acad.isNull()) {
      r.tableReport(table.get(), r.msg(462), r.msg(497), r.msg(515));
      if (fix) {
        table.release();
        db->addRegAppName(QeString(u"ACAD"));
        table = openChecked<QeDbSymbolTable>(db->regAppTableId(), QeDb::kForWrite);
        // The new name need not land in front. If three names were there and "ACAD" was appended
        // at position 3, it is swapped with the one at 0.
        const int index = itemIndex(table.get(), table->getIdAt(QeString(u"ACAD")));
        if (index > 0) swapItems(table.get(), 0, index);
        r.fixed();
      }
    } else {
      const int index = itemIndex(table.get(), acad);
      if (index > 0) {
        r.tableReport(table.get(), qedbFormatMessage(db, 463, index), qedbFormatMessage(db, 487, 0),
                      qedbFormatMessage(db, 503, 0));
        if (fix) {
          swapItems(table.get(), 0, index);
          r.fixed();
        }
      }
    }
  }

  // 11. The standard visual styles. Every load runs this: a failure is
  // reported and the drawing stays loaded.
  if (fix) {
    // Only QeError is caught, and the steps have separate handlers, so a failure here does not
    // keep the materials from being made. Without host services the warning is dropped.
    try {
      qedbEnsureStandardVisualStyles(db);
    } catch (const QeError& error) {
      if (QeDbHostAppServices* host = db->appServices())
        qedbLoadWarning(host, QeString(u"ACAD_VISUALSTYLE: ") + error.description(), QeDbWarningLoss::kNothingLost);
    }
  }

  // 12. The default materials, likewise.
  if (fix) {
    try {
      qedbEnsureDefaultMaterials(db);
    } catch (const QeError& error) {
      if (QeDbHostAppServices* host = db->appServices())
        qedbLoadWarning(host, QeString(u"ACAD_MATERIAL: ") + error.description(), QeDbWarningLoss::kNothingLost);
    }
  }
}

void QeDbDatabase::repairDefaultObjects(QeAuditInfo* info, bool fix) { m_pDbImpl->repairDefaultObjects(info, fix); }
