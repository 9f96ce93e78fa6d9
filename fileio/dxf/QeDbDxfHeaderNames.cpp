// After the whole file is read: header variables that name records become
// ids, the "*Active" viewport is made from the header's view settings when
// the file has none, and release-12 files get their standard records.

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "kernel/QeError.h"

namespace {

// A null id, a failed open and an object that is not a symbol table all come back as a null
// pointer, so callers have one result to test. lookUp and firstRecord accept that null pointer as
// well.
QeDbObjectPtr openTable(const QeDbObjectId& id, int mode) {
  if (id.isNull()) return QeDbObjectPtr();
  QeDbObjectPtr table;
  if (id.openObject(table, mode) != 0) return QeDbObjectPtr();
  return dynamic_cast<QeDbSymbolTable*>(table.get()) ? table : QeDbObjectPtr();
}

// A missing table or an empty name gives the null id, so a header name the file never set can be
// passed in without a check.
QeDbObjectId lookUp(const QeDbObjectPtr& table, const QeString& name) {
  auto* symbols = dynamic_cast<QeDbSymbolTable*>(table.get());
  if (!symbols || name.isEmpty()) return QeDbObjectId();
  return symbols->getIdAt(name);
}

// The fallback when a named record cannot be found. It gives the null id for a missing table or
// when the iterator has nothing to stand on, so callers still have to test the result.
QeDbObjectId firstRecord(const QeDbObjectPtr& table) {
  auto* symbols = dynamic_cast<QeDbSymbolTable*>(table.get());
  if (!symbols) return QeDbObjectId();
  QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(symbols, true, true);
  return it && !it->done() ? it->getRecordId() : QeDbObjectId();
}

}  // namespace

// Sets an id variable of the master list through its setter; a refusal is
// reported and the variable keeps its value.
static void reportRefusedId(QeDbDxfLoader* loader, const QeString& name, const QeError& error) {
  QeDbDatabase* db = loader->database();
  // The warning is put together as message 452, a colon, message 477 filled in with the variable's
  // name, a dash and the error's own description.
  QeString text = qedbFormatMessage(db, 452);
  text += u": ";
  text += qedbFormatMessage(db, 477, name.c_str());
  text += u" - ";
  text += error.description();
  // The variable keeps its value: no object is touched.
  loader->reportWarning(text, QeDbWarningLoss::kNothingLost);
}

static void setIdVariable(QeDbDxfLoader* loader, const char16_t* name, const QeDbObjectId& id) {
  const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
  // A name that is not in the variable list, or is there with another kind, is skipped without a
  // warning. The kind check keeps the address of an object id from reaching the setter of a
  // variable that holds something else.
  if (!info || info->kind != QeDbHeaderKind::Id) return;
  // Caught per variable, so that one refused value does not stop resolveDxfHeaderNames from
  // setting the rest.
  try {
    qedbSetHeaderByIndex(loader->database(), info->index, &id);
  } catch (const QeError& error) {
    reportRefusedId(loader, QeString(name), error);
  }
}

// The same for an id of the dimension variables.
static void setDimIdVariable(QeDbDxfLoader* loader, int index, const QeDbObjectId& id) {
  try {
    qedbSetDimVarId(loader->database(), index, id);
  } catch (const QeError& error) {
    // Dimension variables are addressed by index here, so the name for the warning is taken from
    // the table at the same index.
    reportRefusedId(loader, QeString(QeDimVar::table()[index].name), error);
  }
}

void QeDbDxfLoader::resolveDxfHeaderNames() {
  QeDbDatabase* db = database();
  QeDbHeaderVariables& hdr = QeDbDatabase::getImpl(db)->m_header;
  const QeString* names = m_header.names;
  using H = QeDbDxfHeaderState;

  {
    QeDbObjectPtr linetypes = openTable(db->linetypeTableId(), QeDb::kForRead);
    QeDbObjectPtr layers = openTable(db->layerTableId(), QeDb::kForRead);
    // A current layer that is unnamed or not in the table falls back to the first record. With
    // CLAYER "WALLS" and a table holding only "0", layer "0" becomes current. If there is no
    // record at all, the variable is left alone. CELTYPE below follows the same steps.
    QeDbObjectId layer = lookUp(layers, names[H::kCLAYER]);
    if (layer.isNull()) layer = firstRecord(layers);
    if (!layer.isNull()) setIdVariable(this, u"CLAYER", layer);
    QeDbObjectId linetype = lookUp(linetypes, names[H::kCELTYPE]);
    if (linetype.isNull()) linetype = firstRecord(linetypes);
    if (!linetype.isNull()) setIdVariable(this, u"CELTYPE", linetype);

    // The dimension linetypes.
    const QeDbObjectId dimLinetype = lookUp(linetypes, names[H::kDIMLTYPE]);
    // Unlike CELTYPE, the three dimension linetypes have no first-record fallback: an empty name
    // passes the null id on to the setter. All the lookups have to stay above the release of the
    // table pointer.
    const QeDbObjectId dimExtension1 = lookUp(linetypes, names[H::kDIMLTEX1]);
    const QeDbObjectId dimExtension2 = lookUp(linetypes, names[H::kDIMLTEX2]);
    linetypes.release();
    setDimIdVariable(this, QeDimVar::kDIMLTYPE, dimLinetype);
    setDimIdVariable(this, QeDimVar::kDIMLTEX1, dimExtension1);
    setDimIdVariable(this, QeDimVar::kDIMLTEX2, dimExtension2);
  }

  {
    // Arrowheads by name ("" and "." are the default arrowhead).
    auto arrowhead = [&](H::Name which) -> QeDbObjectId {
      // A name that raises an error costs one warning and yields the null id, which still goes to
      // the setter, and the remaining arrowheads are resolved as usual.
      try {
        return arrowheadBlockIdByName(db, names[which]);
      } catch (const QeError& error) {
        reportWarning(error.description(), QeDbWarningLoss::kNothingLost);
        return QeDbObjectId();
      }
    };
    setDimIdVariable(this, QeDimVar::kDIMBLK, arrowhead(H::kDIMBLK));
    setDimIdVariable(this, QeDimVar::kDIMBLK1, arrowhead(H::kDIMBLK1));
    setDimIdVariable(this, QeDimVar::kDIMBLK2, arrowhead(H::kDIMBLK2));
    setDimIdVariable(this, QeDimVar::kDIMLDRBLK, arrowhead(H::kDIMLDRBLK));
  }

  // Multiline styles are kept in a dictionary, not a symbol table, so openTable and lookUp do not
  // serve here. An empty name, a dictionary that does not open or a null style id leaves the
  // variable as it was.
  if (!names[H::kCMLSTYLE].isEmpty()) {
    try {
      const QeDbObjectId dictionaryId = db->mlineStyleDictionaryId(true);
      QeDbObjectPtr dictionaryObject;
      if (!dictionaryId.isNull() && dictionaryId.openObject(dictionaryObject, QeDb::kForRead) == 0) {
        if (auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get())) {
          const QeDbObjectId style = dictionary->getIdAt(names[H::kCMLSTYLE]);
          dictionaryObject.release();
          if (!style.isNull()) setIdVariable(this, u"CMLSTYLE", style);
        }
      }
    } catch (const QeError& error) {
      reportWarning(error.description(), QeDbWarningLoss::kNothingLost);
    }
  }

  if (!names[H::kDIMSTYLE].isEmpty()) {
    QeDbObjectPtr styles = openTable(db->dimStyleTableId(), QeDb::kForRead);
    const QeDbObjectId style = lookUp(styles, names[H::kDIMSTYLE]);
    // Written straight to the header field, not through setIdVariable, so no setter check runs and
    // no refusal is reported. When the lookup gives null, the earlier value stays.
    if (!style.isNull()) hdr.m_DIMSTYLE = style;
  }

  {
    QeDbObjectPtr styles = openTable(db->textStyleTableId(), QeDb::kForRead);
    // Unnamed (release 12 files have no such variable): the standard style,
    // as a new drawing and the release 12 DWG reader have it.
    const QeString& dimTextName = names[H::kDIMTXSTY];
    QeDbObjectId dimTextStyle = lookUp(styles, dimTextName.isEmpty() ? QeString(u"Standard") : dimTextName);
    // Only a name that was given but not found takes the first record: "ROMANS" missing from a
    // table that starts with "NOTES" gives "NOTES". An unnamed style with no "Standard" record
    // gets no such substitute.
    if (!dimTextName.isEmpty() && !dimTextStyle.isValid()) dimTextStyle = firstRecord(styles);
    QeDbObjectId style;
    // In contrast to the dimension text style, an empty TEXTSTYLE leaves the id null, and the
    // setter below is then skipped, so the variable keeps its value.
    if (!names[H::kTEXTSTYLE].isEmpty()) {
      style = lookUp(styles, names[H::kTEXTSTYLE]);
      if (!style.isValid()) style = firstRecord(styles);
    }
    // The setters' checks open the table themselves.
    styles.release();
    setDimIdVariable(this, QeDimVar::kDIMTXSTY, dimTextStyle);
    if (!style.isNull()) setIdVariable(this, u"TEXTSTYLE", style);
  }

  {
    QeDbObjectPtr ucs = openTable(db->ucsTableId(), QeDb::kForRead);
    const QeDbObjectId ucsName = lookUp(ucs, names[H::kUCSNAME]);
    const QeDbObjectId ucsBase = lookUp(ucs, names[H::kUCSBASE]);
    const QeDbObjectId pucsBase = lookUp(ucs, names[H::kPUCSBASE]);
    const QeDbObjectId pucsName = lookUp(ucs, names[H::kPUCSNAME]);
    // The two orthographic references go directly into the header fields, null included, while the
    // ids gathered above wait for their setters until the table is released.
    hdr.m_curUcsOrthoRefId = lookUp(ucs, names[H::kUCSORTHOREF]);
    hdr.m_curPUcsOrthoRefId = lookUp(ucs, names[H::kPUCSORTHOREF]);
    ucs.release();
    setIdVariable(this, u"UCSNAME", ucsName);
    setIdVariable(this, u"UCSBASE", ucsBase);
    setIdVariable(this, u"PUCSBASE", pucsBase);
    // The paper-space UCS name is applied like its model-space partner.
    if (!pucsName.isNull()) setIdVariable(this, u"PUCSNAME", pucsName);
  }

  // The active viewport.
  QeDbObjectPtr viewports = openTable(db->viewportTableId(), QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(viewports.get());
  if (!table) return;
  // An active viewport read from the file wins over the header's view settings. This return, like
  // the one before it, ends the method, so a step needed for every drawing belongs above this
  // part.
  if (!qedbViewportTableFindActiveRecordId(table).isNull()) return;
  QeSmartPtr<QeDbViewportTableRecord> record;
  try {
    record = QeDbViewportTableRecord::createObject();
  } catch (const QeError&) {
    return;
  }
  // Failing to make the record, by error or by null, only leaves out the viewport; the header
  // names have been handled by this point.
  if (!record) return;
  record->setName(QeString(u"*Active"));
  auto* impl = dynamic_cast<QeDbViewportRecordImpl*>(record->impl());
  // Without the expected implementation object the record is still added below, with its name and
  // its default view.
  if (impl) {
    impl->view.viewCenter = m_header.viewCenter;
    // A missing or degenerate height keeps the record's default height.
    if (m_header.viewHeight > 1e-10) {
      // The aspect has to be taken before the height is overwritten, so that the record keeps its
      // proportions: a default 2 wide and 1 high gives 2.0, and a header height of 10 then gives a
      // width of 20. A default height of zero would divide by zero, so 1.0 is used instead.
      const double aspect = impl->view.viewHeight > 0.0 ? impl->viewWidth / impl->view.viewHeight : 1.0;
      impl->view.viewHeight = m_header.viewHeight;
      impl->viewWidth = m_header.viewHeight * aspect;
    }
    // A zero-length vector gives no direction to look along, so the record's own is kept.
    if (!m_header.viewDirection.isZeroLength()) impl->view.viewDirection = m_header.viewDirection;
    impl->snapOn = m_header.snapMode != 0;
    impl->snapSpacing = m_header.snapUnit;
    impl->snapBase = m_header.snapBase;
    impl->snapAngle = m_header.snapAngle;
    impl->snapIsometric = m_header.snapStyle != 0;
    impl->snapIsoPair = m_header.snapIsoPair;
    impl->gridOn = m_header.gridMode != 0;
    impl->gridSpacing = m_header.gridUnit;
    impl->fastZoom = m_header.fastZoom != 0;
  }
  table->add(record.get());
}

// Adds the layer only when the lookup finds none, so calling this again adds no second one. It
// does nothing when the layer table cannot be opened.
void QeDbDxfLoader::ensureLayerZero() {
  QeDbDatabase* db = database();
  if (QeDbObjectPtr layers = openTable(db->layerTableId(), QeDb::kForWrite)) {
    auto* table = dynamic_cast<QeDbSymbolTable*>(layers.get());
    if (lookUp(layers, QeString(u"0")).isNull()) {
      QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
      layer->setName(QeString(u"0"));
      table->add(layer.get());
    }
  }
}

// Looks up the layer, text style, linetype and dimension style before making them, so records from
// the file are kept. The text style must be settled before the dimension style, because a newly
// made dimension style refers to it.
void QeDbDxfLoader::ensureDxfStandardRecords() {
  QeDbDatabase* db = database();
  QeDbHeaderVariables& hdr = QeDbDatabase::getImpl(db)->m_header;

  ensureLayerZero();

  // Stays null if the text style table does not open, and a dimension style made below then gets a
  // null text style.
  QeDbObjectId standardText;
  if (QeDbObjectPtr styles = openTable(db->textStyleTableId(), QeDb::kForWrite)) {
    auto* table = dynamic_cast<QeDbSymbolTable*>(styles.get());
    standardText = lookUp(styles, QeString(u"Standard"));
    if (standardText.isNull()) {
      QeSmartPtr<QeDbTextStyleTableRecord> style = QeDbTextStyleTableRecord::createObject();
      style->setName(QeString(u"Standard"));
      qedbSetDefaultTextStyleValues(style.get(), false);
      standardText = table->add(style.get());
      if (auto* concrete = dynamic_cast<QeDbTextStyleRecord*>(style.get())) concrete->setFileName(QeString(u"txt"));
    }
  }

  db->addRegAppName(QeString(u"ACAD"));

  if (QeDbObjectPtr linetypes = openTable(db->linetypeTableId(), QeDb::kForWrite)) {
    auto* table = dynamic_cast<QeDbSymbolTable*>(linetypes.get());
    QeDbObjectId continuous = lookUp(linetypes, QeString(u"Continuous"));
    if (continuous.isNull()) {
      QeSmartPtr<QeDbLinetypeTableRecord> linetype = QeDbLinetypeTableRecord::createObject();
      linetype->setName(QeString(u"Continuous"));
      if (auto* concrete = dynamic_cast<QeDbLinetypeRecord*>(linetype.get()))
        concrete->setDescription(QeString(u"Solid line"));
      continuous = table->add(linetype.get());
    }
    // Stored whether the linetype was found or has just been made, so a file that brings its own
    // "Continuous" gets the cached id too.
    QeDbDatabase::getImpl(db)->m_continuousLinetypeId = continuous;
  }

  if (QeDbObjectPtr dimStyles = openTable(db->dimStyleTableId(), QeDb::kForWrite)) {
    auto* table = dynamic_cast<QeDbSymbolTable*>(dimStyles.get());
    QeDbObjectId style = lookUp(dimStyles, QeString(u"Standard"));
    // An existing dimension style is preferred to a new one: a table holding only "ISO-25" makes
    // that style current, and no "Standard" is added.
    if (style.isNull()) style = firstRecord(dimStyles);
    if (style.isNull()) {
      // The dimension style class may not be available in this build.
      try {
        QeSmartPtr<QeDbDimStyleTableRecord> record = QeDbDimStyleTableRecord::createObject();
        if (record) {
          record->setName(QeString(u"Standard"));
          // As the DWG reader makes it: texts in the standard style.
          if (QeDbDimStyleRecord* dimStyle = qedbDimStyle(record.get()))
            dimStyle->dimStyleImpl()->m_DIMTXSTY = standardText;
          style = table->add(record.get());
        }
      } catch (const QeError&) {
      }
    }
    // resolveDxfHeaderNames writes this same field, so when both find a style, the later call
    // decides which one is current.
    if (!style.isNull()) hdr.m_DIMSTYLE = style;
  }
}
