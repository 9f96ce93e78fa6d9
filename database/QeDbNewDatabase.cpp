// The objects every drawing has: tables, dictionaries, standard records,
// space blocks and their layouts, and the header values that point at them.

#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/layouts/QeDbLayoutUpdater.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbFontTable.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"

namespace {

// Opens the object of the id for writing and hands it back as T. An id that cannot be opened
// raises instead of giving null, and the callers here use the result without testing it.
template <class T>
QeSmartPtr<T> openAsWrite(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<T> result;
  result = object;  // checked cast
  return result;
}

// A table kept in a fixed slot: the one there when it opens, else a new one.
template <class T>
QeDbObjectId ensureTable(QeDbDatabase* db, QeDbDatabase::FixedId slot) {
  // Only the id is tested, no table is opened. An erased table counts as missing, so its slot is
  // overwritten with the id of the new one.
  const QeDbObjectId existing = db->fixedId(slot);
  if (!existing.isErasedOrNull()) return existing;
  QeSmartPtr<T> table = qedbCreateObject<T>();
  const QeDbObjectId id = db->addObject(table.get(), QeDbObjectId(), QeDbHandle());
  db->setFixedId(slot, id);
  return id;
}

// The record of the name in the table, added when missing.
template <class Record>
QeDbObjectId ensureRecord(const QeDbObjectId& tableId, const QeString& name,
                          const std::function<void(Record*)>& fill = nullptr) {
  // The table is opened for writing even when the record turns out to exist. An existing record is
  // returned untouched: fill runs for a new record only, so settings of a loaded drawing survive a
  // second pass.
  QeSmartPtr<QeDbSymbolTable> table = openAsWrite<QeDbSymbolTable>(tableId);
  const QeDbObjectId found = table->getIdAt(name);
  if (!found.isErasedOrNull()) return found;
  QeSmartPtr<Record> record = qedbCreateObject<Record>();
  // Name and contents are set before the record joins the table, so the table receives it complete
  // and under the name the next getIdAt will ask for.
  record->setName(name);
  if (fill) fill(record.get());
  return table->add(record.get());
}

// Like ensureRecord, for a dictionary the caller already holds open for writing. The make function
// is called only when the key is missing or its object is erased, so no spare object is built.
QeDbObjectId ensureEntry(QeDbDictionary* dictionary, const QeString& key,
                         const std::function<QeDbObjectPtr()>& make) {
  const QeDbObjectId found = dictionary->getIdAt(key);
  if (!found.isErasedOrNull()) return found;
  QeDbObjectPtr object = make();
  return dictionary->putByName(key, object.get());
}

// Raises when the block cannot be opened. A null or erased result means the block still needs a
// layout, which is how initializeNew decides whether to create one.
QeDbObjectId blockLayoutId(const QeDbObjectId& blockId) {
  QeDbObjectPtr object = blockId.openObjectOrThrow();
  QeSmartPtr<QeDbBlockTableRecord> block;
  block = object;
  return qedbblock::layoutId(block.get());
}

}  // namespace

// Header variables by name for the layouts.
bool qedbLayoutHeaderPoint(QeDbDatabase* db, const char16_t* name, QeGePoint3d& value) {
  // The name gives a descriptor, whose index locates the field in the header and whose kind tells
  // how the untyped pointer may be read. On false, value keeps what the caller had in it.
  const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
  if (!db || !info) return false;
  void* field = qedbHeaderField(QeDbDatabaseImpl::getImpl(db)->m_header, info->index);
  switch (info->kind) {
    case QeDbHeaderKind::Point2d: {
      // A 2D variable gets a zero z, so a stored (3, 4) is returned as (3, 4, 0).
      const auto* p = static_cast<const QeGePoint2d*>(field);
      value = QeGePoint3d(p->x, p->y, 0.0);
      return true;
    }
    case QeDbHeaderKind::Point3d:
      value = *static_cast<const QeGePoint3d*>(field);
      return true;
    default:
      return false;
  }
}

// The reverse of qedbLayoutHeaderPoint. A null database, an unknown name or a variable that is no
// point is ignored without a report. A 2D variable drops z: (3, 4, 5) is kept as (3, 4) and reads
// back as (3, 4, 0).
void qedbSetLayoutHeaderPoint(QeDbDatabase* db, const char16_t* name, const QeGePoint3d& value) {
  const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
  if (!db || !info) return;
  void* field = qedbHeaderField(QeDbDatabaseImpl::getImpl(db)->m_header, info->index);
  if (info->kind == QeDbHeaderKind::Point2d)
    *static_cast<QeGePoint2d*>(field) = QeGePoint2d(value.x, value.y);
  else if (info->kind == QeDbHeaderKind::Point3d)
    *static_cast<QeGePoint3d*>(field) = value;
}

bool qedbLayoutHeaderInt(QeDbDatabase* db, const char16_t* name, int& value) {
  const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
  if (!db || !info) return false;
  void* field = qedbHeaderField(QeDbDatabaseImpl::getImpl(db)->m_header, info->index);
  // Each kind must be read through its own width, since the pointer carries no type. A Bool comes
  // back as 0 or 1, but a BoolByte comes back as its raw byte, so a stored 2 reads as 2. Other
  // kinds give false and leave value alone.
  switch (info->kind) {
    case QeDbHeaderKind::Bool: value = *static_cast<const bool*>(field) ? 1 : 0; return true;
    case QeDbHeaderKind::BoolByte: value = *static_cast<const std::uint8_t*>(field); return true;
    case QeDbHeaderKind::Int8: value = *static_cast<const std::int8_t*>(field); return true;
    case QeDbHeaderKind::Int16: value = *static_cast<const std::int16_t*>(field); return true;
    default: return false;
  }
}

void qedbSetLayoutHeaderInt(QeDbDatabase* db, const char16_t* name, int value) {
  const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
  if (!db || !info) return;
  void* field = qedbHeaderField(QeDbDatabaseImpl::getImpl(db)->m_header, info->index);
  // The value is cast to the width of the field, so callers must pass one that fits: 300 written
  // to an Int8 variable is stored as 44, and 256 written to a BoolByte becomes 0, while a Bool
  // takes any nonzero value as true.
  switch (info->kind) {
    case QeDbHeaderKind::Bool: *static_cast<bool*>(field) = value != 0; break;
    case QeDbHeaderKind::BoolByte: *static_cast<std::uint8_t*>(field) = static_cast<std::uint8_t>(value); break;
    case QeDbHeaderKind::Int8: *static_cast<std::int8_t*>(field) = static_cast<std::int8_t>(value); break;
    case QeDbHeaderKind::Int16: *static_cast<std::int16_t*>(field) = static_cast<std::int16_t>(value); break;
    default: break;
  }
}

// Puts the style in without looking for an existing one; the caller checks for "Standard" first.
// The dictionary must be open for writing.
QeDbObjectId qedbAddStandardMlineStyle(QeDbDatabase* db, QeDbDictionary* dictionary) {
  QeSmartPtr<QeDbMlineStyle> style = qedbCreateObject<QeDbMlineStyle>();
  const QeDbObjectId id = dictionary->putByName(QeString(u"Standard"), style.get());
  style->setName(QeString(u"Standard"));
  // Both elements refer to this linetype, so ByLayer has to be in the linetype table before this
  // runs; initializeNew adds it earlier.
  const QeDbObjectId byLayer = db->byLayerLinetypeId();
  // Two parallel lines at offsets 0.5 and -0.5, one unit apart, taking colour and linetype from
  // the layer.
  style->addElement(0.5, QeCmColor(QeCm::kByLayer), byLayer);
  style->addElement(-0.5, QeCmColor(QeCm::kByLayer), byLayer);
  return id;
}

QeDbObjectId qedbAddStandardTextStyle(QeDbDatabase* db, bool metric) {
  return ensureRecord<QeDbTextStyleTableRecord>(
      db->textStyleTableId(), QeString(u"Standard"), [&](QeDbTextStyleTableRecord* record) {
        // An object of another class is still added to the table, with its name but without these
        // settings.
        auto* style = dynamic_cast<QeDbTextStyleRecord*>(record);
        if (!style) return;
        // Zero means the style fixes no height, so each text brings its own; the prior size below
        // is only the last height used, 2.5 for metric and 0.2 otherwise.
        style->setTextSize(0.0);
        style->setObliquingAngle(0.0);
        style->setXScale(1.0);
        style->setBackward(false);
        style->setUpsideDown(false);
        style->setPriorSize(metric ? 2.5 : 0.2);
        style->setFileName(QeString(u"txt"));
      });
}

QeDbObjectId qedbAddActiveViewport(QeDbDatabase* db, bool metric) {
  return ensureRecord<QeDbViewportTableRecord>(db->viewportTableId(), QeString(u"*Active"),
                                               [&](QeDbViewportTableRecord* record) {
                                                 // The measurement matters only when the viewport is
                                                 // created; an existing "*Active" record keeps its
                                                 // values.
                                                 if (auto* vport = dynamic_cast<QeDbViewportRecord*>(record))
                                                   vport->setDefaults(metric);
                                               });
}

QeDbObjectId qedbAddLinetype(QeDbDatabase* db, const QeString& name, const QeString& description) {
  // An empty description, as passed for ByBlock and ByLayer, leaves the new record as constructed.
  // An existing linetype keeps its own description.
  return ensureRecord<QeDbLinetypeTableRecord>(db->linetypeTableId(), name, [&](QeDbLinetypeTableRecord* record) {
    if (!description.isEmpty())
      if (auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(record)) linetype->setDescription(description);
  });
}

// Brings a database to the state every drawing needs, both for a new drawing and before a file's
// contents are read. Most steps look for the object first and create only what is missing. The
// order matters: tables come before their records, the root dictionary before its entries,
// linetypes before the multiline style, and blocks before their layouts.
void QeDbDatabase::initializeNew(int measurement) {
  QeDbDatabaseImpl* impl = m_pDbImpl;
  const bool loading = isBeingLoaded();
  // True for a new drawing and for a DXF load, false for any other load. In that last case layer
  // 0, the text style, "ACAD" and Continuous are not created here.
  const bool wanted = !loading || isDxfLoading();
  const bool metric = measurement != 0;

  // The version decides the names of the space blocks.
  int version = 31;
  if (loading) {
    version = loadedFileVersion();
    impl->m_header.m_INSUNITS = 0;
  } else {
    setLoadedFileVersion(31, 8);
    impl->setDefaults(measurement);
    qedimLoadRecomputeModule(this);
  }

  {
    // The value 30 stands when there are no system services or their id lies outside the known
    // range; an id of -1, for instance, leaves 30 in the header.
    int codePage = 30;
    if (QeRxSystemServices* services = QeCurrentSystemServices()) {
      const int id = services->ansiCodePageId();
      // Our process code page is UTF-8, which no drawing code page names.
      if (id >= 0 && id < kQeCodePageCount) codePage = id;
    }
    impl->m_header.m_DWGCODEPAGE = codePage;
  }

  ensureTable<QeDbBlockTable>(this, kBlockTable);
  ensureTable<QeDbLayerTable>(this, kLayerTable);
  ensureTable<QeDbTextStyleTable>(this, kTextStyleTable);
  {
    // Must be read before fontTable() is called, because that call can create the table and set
    // the id.
    const bool made = impl->m_fontTableId.isNull();
    QeSmartPtr<QeDbFontTable> fonts = fontTable();
    // Every drawing names the host's alternate font, once.
    if (made) qedbAddAlternateFontRecord(fonts.get());
  }
  ensureTable<QeDbLinetypeTable>(this, kLinetypeTable);
  ensureTable<QeDbViewTable>(this, kViewTable);
  ensureTable<QeDbUCSTable>(this, kUCSTable);
  ensureTable<QeDbViewportTable>(this, kViewportTable);
  ensureTable<QeDbRegAppTable>(this, kRegAppTable);
  ensureTable<QeDbDimStyleTable>(this, kDimStyleTable);
  ensureTable<QeDbVXTable>(this, kVXTable);

  if (namedObjectsDictionaryId().isErasedOrNull()) {
    QeDbDictionaryPtr root = qedbCreateObject<QeDbDictionary>();
    setFixedId(kNamedObjectsDictionary, addObject(root.get(), QeDbObjectId(), QeDbHandle()));
  }
  groupDictionaryId(true);

  QeDbObjectId normalId;
  {
    QeDbDictionaryPtr root = openAsWrite<QeDbDictionary>(namedObjectsDictionaryId());
    const QeDbObjectId styles = ensureEntry(root.get(), QeString(u"ACAD_PLOTSTYLENAME"), [] {
      return QeDbObjectPtr(qedbCreateObject<QeDbDictionaryWithDefault>().get());
    });
    // The root is closed before its entry is opened; only the id is needed from here on.
    root.release();
    QeSmartPtr<QeDbDictionaryWithDefault> plotStyles = openAsWrite<QeDbDictionaryWithDefault>(styles);
    normalId = ensureEntry(plotStyles.get(), QeString(u"Normal"),
                           [] { return QeDbObjectPtr(qedbCreateObject<QeDbPlaceHolder>().get()); });
    // A default already chosen by the dictionary is kept. The "Normal" id is also the plot style
    // given to a new layer 0.
    if (plotStyles->defaultId().isNull()) plotStyles->setDefaultId(normalId);
  }

  // Both stay null when wanted is false, so the header is given them only under the same condition
  // further down.
  QeDbObjectId layerZero, standardStyle;
  if (wanted) {
    layerZero = ensureRecord<QeDbLayerTableRecord>(layerTableId(), QeString(u"0"), [&](QeDbLayerTableRecord* r) {
      if (auto* layer = dynamic_cast<QeDbLayerRecord*>(r)) layer->setPlotStyleNameId(normalId);
    });
    standardStyle = qedbAddStandardTextStyle(this, metric);
    addRegAppName(QeString(u"ACAD"));
    // Handle 0x13 is never given out.
    if (handseed() == QeDbHandle(0x13)) setStoredHandseed(QeDbHandle(0x14));
  }

  qedbAddLinetype(this, QeString(u"ByBlock"), QeString());
  qedbAddLinetype(this, QeString(u"ByLayer"), QeString());
  if (wanted) impl->m_continuousLinetypeId = qedbAddLinetype(this, QeString(u"Continuous"), QeString(u"Solid line"));

  {
    // The multiline-style dictionary is filled with "Standard" when made.
    const QeDbObjectId styles = mlineStyleDictionaryId(true);
    QeDbDictionaryPtr dictionary = openAsWrite<QeDbDictionary>(styles);
    QeDbObjectId standard = dictionary->getIdAt(QeString(u"Standard"));
    // Covers a dictionary that was there already but lacks the entry.
    if (standard.isErasedOrNull()) standard = qedbAddStandardMlineStyle(this, dictionary.get());
    dictionary.release();
    setCMLSTYLE(standard);
  }

  plotSettingsDictionaryId(true);
  layoutDictionaryId(true);

  const bool oldNames = version <= QeDbVersion::kAC1009;
  QeDbObjectId paperSpace = ensureRecord<QeDbBlockTableRecord>(blockTableId(), QeString(u"*Paper_Space"));
  // The block is looked up or made under its newer name and then renamed, since drawings up to
  // this version use the dollar-sign names.
  if (oldNames) openAsWrite<QeDbBlockTableRecord>(paperSpace)->setName(QeString(u"$PAPER_SPACE"));
  if (blockLayoutId(paperSpace).isErasedOrNull()) qedblayout::createDefaultPaperLayout(this, paperSpace, 1);

  QeDbObjectId modelSpace = ensureRecord<QeDbBlockTableRecord>(blockTableId(), QeString(u"*Model_Space"));
  if (oldNames) openAsWrite<QeDbBlockTableRecord>(modelSpace)->setName(QeString(u"$MODEL_SPACE"));
  if (blockLayoutId(modelSpace).isErasedOrNull()) qedblayout::createModelLayout(this, modelSpace);
  impl->m_modelSpaceId = modelSpace;

  QeDbObjectId dimStyle;
  if (!loading) {
    {
      QeSmartPtr<QeDbBlockTable> blocks = openAsWrite<QeDbBlockTable>(blockTableId());
      // Added directly, because ensureRecord would find the first "*Paper_Space" and return that
      // block instead of making a second one.
      QeSmartPtr<QeDbBlockTableRecord> second = qedbCreateObject<QeDbBlockTableRecord>();
      second->setName(QeString(u"*Paper_Space"));
      const QeDbObjectId secondId = blocks->add(second.get());
      blocks.release();
      second.release();
      qedblayout::createDefaultPaperLayout(this, secondId, 2);
    }
    dimStyle = ensureRecord<QeDbDimStyleTableRecord>(dimStyleTableId(), QeString(metric ? u"ISO-25" : u"Standard"));
  }

  if (!loading) {
    qedbAddActiveViewport(this, metric);
    visualStyleDictionaryId(true);
    materialDictionaryId(true);
    qedbCreateDefaultScaleList(this);
  }

  // Without this test a load other than DXF would have its current layer and text styles set to
  // null ids.
  if (wanted) {
    setCLAYER(layerZero);
    setTEXTSTYLE(standardStyle);
    setDIMTXSTY(standardStyle);
  }
  setCELTYPE(byLayerLinetypeId());
  // The id is null for any loaded drawing, as the dimension style is made only for a new one.
  setDIMSTYLE(dimStyle);
  if (!loading && !dimStyle.isNull()) {
    // A new drawing's style holds the header's variables.
    QeSmartPtr<QeDbDimStyleTableRecord> record = openAsWrite<QeDbDimStyleTableRecord>(dimStyle);
    if (qedbDimStyle(record.get())) qedbCopyDimensionVariablesTo(this, record.get());
  }

  QeTimeStamp created(QeTimeStamp::kInitUniversalTime);
  impl->m_header.m_TDUCREATE = created;
  QeTimeStamp oneMillisecond;
  oneMillisecond.setRaw(0, 1);
  // Derived from the creation time instead of reading the clock again, so the update time is
  // exactly one millisecond later. The two elapsed-time counters below also start at one
  // millisecond.
  const QeTimeStamp updated = created + oneMillisecond;
  impl->m_header.m_TDUUPDATE = updated;
  impl->m_header.m_TDINDWG.setRaw(0, 1);
  impl->m_header.m_TDUSRTIMER.setRaw(0, 1);
  // A loaded drawing gets it once the file is read.
  if (!loading) qedbRegisterLayoutUpdater(this);
}
