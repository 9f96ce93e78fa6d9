#include "database/core/QeDbHeaderVars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <type_traits>

#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDatabaseReactor.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarConverters.h"
#include "database/core/QeSysVarInfo.h"
#include "geometry/QeGeTol.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include <random>

// ---------------------------------------------------------------------------
// The master list as data

namespace {

enum HeaderIndex : int {
#define QEHV_INDEX(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) kHv_##NAME,
  QE_DB_HEADER_VARIABLES(QEHV_INDEX)
#undef QEHV_INDEX
      kHeaderCount
};

// The accessors are declared from the names-and-kinds list and defined from
// this one: the two must name the same variables, of the same kinds, in the
// same order.
enum HeaderKindsIndex : int {
#define QEHV_KINDS_INDEX(NAME, KIND) kHk_##NAME,
  QE_DB_HEADER_VARIABLE_KINDS(QEHV_KINDS_INDEX)
#undef QEHV_KINDS_INDEX
      kHeaderKindsCount
};
static_assert(int(kHeaderKindsCount) == int(kHeaderCount), "QeDbHeaderVarNames.h and the master list differ in length");
#define QEHV_SAME_ROW(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  static_assert(int(kHk_##NAME) == int(kHv_##NAME), "QeDbHeaderVarNames.h lists " #NAME " elsewhere");
QE_DB_HEADER_VARIABLES(QEHV_SAME_ROW)
#undef QEHV_SAME_ROW

const QeDbHeaderVariableInfo g_table[] = {
#define QEHV_INFO(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  {u"" #NAME, QeDbHeaderKind::KIND, RULE, static_cast<std::int16_t>(UNDO), kHv_##NAME, QEHV_IS_SETTERLESS(NAME) == 0},
    QE_DB_HEADER_VARIABLES(QEHV_INFO)
#undef QEHV_INFO
};

QeString upperName(const QeString& name) {
  QeString upper = name;
  upper.toUpperInPlace();
  return upper;
}

const std::map<QeString, int>& nameIndex() {
  static const std::map<QeString, int> index = [] {
    std::map<QeString, int> m;
    for (int i = 0; i < kHeaderCount; ++i) m.emplace(QeString(g_table[i].name), i);
    return m;
  }();
  return index;
}

}  // namespace

const QeDbHeaderVariableInfo* qedbHeaderVariableTable() { return g_table; }
int qedbHeaderVariableCount() { return kHeaderCount; }

const QeDbHeaderVariableInfo* qedbFindHeaderVariable(const QeString& name) {
  const auto& index = nameIndex();
  auto it = index.find(upperName(name));
  return it == index.end() ? nullptr : &g_table[it->second];
}

const QeDbHeaderVariableInfo* qedbHeaderVariableByUndoOpcode(int opcode) {
  if (opcode < 14 || opcode > 209) return nullptr;
  static const std::map<int, int> byOpcode = [] {
    std::map<int, int> m;
    for (int i = 0; i < kHeaderCount; ++i)
      if (g_table[i].undoOpcode >= 14) m.emplace(g_table[i].undoOpcode, i);
    return m;
  }();
  auto it = byOpcode.find(opcode);
  return it == byOpcode.end() ? nullptr : &g_table[it->second];
}

// ---------------------------------------------------------------------------
// Defaults

void QeDbDatabaseImpl::setDefaults(int measurement) {
  QeDimensionInfo::setDefaults(measurement);
  QeDbHeaderVariables& h = m_header;
  if (measurement != 0) {
#define QEHV_METRIC(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  h.m_##NAME = static_cast<std::remove_reference_t<decltype(h.m_##NAME)>>(METRIC);
    QE_DB_HEADER_VARIABLES(QEHV_METRIC)
#undef QEHV_METRIC
  } else {
#define QEHV_IMPERIAL(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  h.m_##NAME = static_cast<std::remove_reference_t<decltype(h.m_##NAME)>>(IMPERIAL);
    QE_DB_HEADER_VARIABLES(QEHV_IMPERIAL)
#undef QEHV_IMPERIAL
  }
  // Every drawing gets a fingerprint of its own.
  h.m_FINGERPRINTGUID = qedbNewGuidText();
}

QeString qedbNewGuidText() {
  if (QeRxSystemServices* services = QeCurrentSystemServices()) return services->newGuidText();
  static std::mt19937_64 engine{std::random_device{}()};
  static const char digits[] = "0123456789ABCDEF";
  std::u16string text = u"{";
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) text += u'-';
    text += static_cast<char16_t>(digits[engine() & 15]);
  }
  text += u'}';
  return QeString(text.c_str());
}

// ---------------------------------------------------------------------------
// Checks of the setters

namespace {

// The dictionary or table an id variable's object must belong to.
QeDbObjectId ownerForRule(QeDbDatabase* db, QeDbHeaderRule::IdClass cls) {
  switch (cls) {
    case QeDbHeaderRule::kLayer: return db->layerTableId();
    case QeDbHeaderRule::kLinetype: return db->linetypeTableId();
    case QeDbHeaderRule::kTextStyle: return db->textStyleTableId();
    case QeDbHeaderRule::kDimStyle: return db->dimStyleTableId();
    case QeDbHeaderRule::kUcs: return db->ucsTableId();
    case QeDbHeaderRule::kMlineStyle: return db->mlineStyleDictionaryId(false);
    case QeDbHeaderRule::kMaterial: return db->materialDictionaryId(false);
    case QeDbHeaderRule::kTableStyle: return db->tableStyleDictionaryId(false);
    case QeDbHeaderRule::kMleaderStyle: return db->mleaderStyleDictionaryId(false);
    case QeDbHeaderRule::kDetailViewStyle: return db->detailViewStyleDictionaryId(false);
    case QeDbHeaderRule::kSectionViewStyle: return db->sectionViewStyleDictionaryId(false);
    case QeDbHeaderRule::kVisualStyle: return db->visualStyleDictionaryId(false);
    default: return QeDbObjectId();
  }
}

}  // namespace

bool qedbHeaderRuleAllowsNull(QeDbHeaderRule::IdClass cls) {
  switch (cls) {
    case QeDbHeaderRule::kLayer:
    case QeDbHeaderRule::kLinetype:
    case QeDbHeaderRule::kTextStyle:
    case QeDbHeaderRule::kDimStyle:
    case QeDbHeaderRule::kMlineStyle:
      return false;
    default:
      return true;
  }
}

int qedbCheckHeaderId(QeDbDatabase* db, QeDbHeaderRule::IdClass cls, const QeDbObjectId& id, QeString* openError) {
  if (id.isNull()) return qedbHeaderRuleAllowsNull(cls) ? 0 : eQeInvalid;
  auto failedOpen = [openError](const QeError& error) {
    if (openError) *openError = error.fullMessage();
    return eQeInvalid;
  };
  QeDbObjectPtr object;
  try {
    const int opened = id.openObject(object, QeDb::kForRead, true);
    if (opened != 0) return failedOpen(QeError(static_cast<QeResult>(opened)));
    if (!object) return failedOpen(QeError(eQeNullObjectPointer));
  } catch (const QeError& error) {
    return failedOpen(error);
  }
  if (object->isErased()) return failedOpen(QeError(eQeWasErased));
  const QeDbObjectId owner = ownerForRule(db, cls);
  if (cls == QeDbHeaderRule::kTextStyle) {
    const int styleKind = qedbcore::textStyleKind(object.get());
    if (styleKind < 0) return eQeInvalid;
    if (styleKind > 0) return eQeIsShapeFile;
    if (owner.isNull() || object->ownerId() != owner) return eQeIsNotInTable;
    return 0;
  }
  if (owner.isNull() || object->ownerId() != owner) return eQeInvalid;
  return 0;
}

namespace {

// Setters refuse the null id where a current style or record must exist.
bool setterAllowsNull(QeDbHeaderRule::IdClass cls) {
  switch (cls) {
    case QeDbHeaderRule::kTableStyle:
    case QeDbHeaderRule::kMleaderStyle:
    case QeDbHeaderRule::kDetailViewStyle:
    case QeDbHeaderRule::kSectionViewStyle:
      return false;
    default:
      return qedbHeaderRuleAllowsNull(cls);
  }
}

// A drawing that lacks the dictionary an id is checked against gets it, with
// its default entries, before the check; it stays when the value is refused.
void makeCheckedDictionary(QeDbDatabase* db, QeDbHeaderRule::IdClass cls, bool nullId) {
  switch (cls) {
    case QeDbHeaderRule::kMlineStyle: db->mlineStyleDictionaryId(true); break;
    case QeDbHeaderRule::kTableStyle: db->tableStyleDictionaryId(true); break;
    case QeDbHeaderRule::kMleaderStyle: db->mleaderStyleDictionaryId(true); break;
    case QeDbHeaderRule::kDetailViewStyle: db->detailViewStyleDictionaryId(true); break;
    case QeDbHeaderRule::kSectionViewStyle: db->sectionViewStyleDictionaryId(true); break;
    case QeDbHeaderRule::kMaterial:
      if (!nullId) db->materialDictionaryId(true);
      break;
    case QeDbHeaderRule::kVisualStyle:
      if (!nullId) db->visualStyleDictionaryId(true);
      break;
    default: break;
  }
}

template <class T>
void checkValue(QeDbDatabase* db, const QeDbHeaderVariableInfo& info, const T& value) {
  const QeDbHeaderRule& r = info.rule;
  const QeString name(info.name);
  if constexpr (std::is_arithmetic_v<T>) {
    const double v = static_cast<double>(value);
    switch (r.kind) {
      case QeDbHeaderRule::kBool:
        if (v != 0 && v != 1) throw QeError_InvalidSysvarValue(name, 0, 1);
        break;
      case QeDbHeaderRule::kIntRange:
        if (v < r.lo || v > r.hi)
          throw QeError_InvalidSysvarValue(name, static_cast<int>(r.lo), static_cast<int>(r.hi));
        break;
      case QeDbHeaderRule::kRealRange:
        // A NaN compares with nothing and passes.
        if (v < r.lo || v > r.hi) throw QeError_InvalidSysvarValue(name, r.lo, r.hi);
        break;
      case QeDbHeaderRule::kPositive:
        if (v <= 0) throw QeError_InvalidSysvarValue(name);
        break;
      case QeDbHeaderRule::kNonNegative:
        if (v < 0) throw QeError_InvalidSysvarValue(name);
        break;
      case QeDbHeaderRule::kPointMode:
        if (!qedbIsValidPointMode(static_cast<int>(value))) throw QeError_InvalidSysvarValue(name);
        break;
      case QeDbHeaderRule::kLineweight:
        qedbCheckLineweight(name, static_cast<int>(value));
        break;
      default:
        break;
    }
  } else if constexpr (std::is_same_v<T, QeDbObjectId>) {
    // A file being read may name records it has not read yet.
    if (db->isBeingLoaded()) return;
    if (info.index == kHv_CEPSNID) {
      if (value.isNull()) return;
      const QeDbObjectId dictionaryId = db->plotStyleNameDictionaryId(true);
      if (dictionaryId.isNull()) throw QeError_InvalidSysvarValue(name);
      qedbCheckDictionaryEntryId(name, db, value, dictionaryId);
      return;
    }
    if (r.kind != QeDbHeaderRule::kId) return;
    switch (r.idClass) {
      case QeDbHeaderRule::kLayer: qedbCheckLayerId(name, db, value); return;
      case QeDbHeaderRule::kLinetype:
        qedbCheckSymbolTableRecordId(name, db, value, db->linetypeTableId(), false);
        return;
      case QeDbHeaderRule::kDimStyle: qedbCheckDimStyleId(name, db, value); return;
      default: break;
    }
    makeCheckedDictionary(db, r.idClass, value.isNull());
    if (value.isNull() && !setterAllowsNull(r.idClass)) throw QeError_InvalidSysvarValue(name);
    // The current table and multileader styles are the dictionary's to
    // answer for: it holds the id or the value is refused.
    if (r.idClass == QeDbHeaderRule::kTableStyle || r.idClass == QeDbHeaderRule::kMleaderStyle) {
      qedbCheckDictionaryEntryId(name, db, value, ownerForRule(db, r.idClass));
      return;
    }
    if (qedbCheckHeaderId(db, r.idClass, value) != 0) throw QeError_InvalidSysvarValue(name);
  }
}

template <class T>
bool sameValue(const T& stored, const T& value) {
  if constexpr (std::is_same_v<T, QeGePoint2d> || std::is_same_v<T, QeGePoint3d> ||
                std::is_same_v<T, QeGeVector3d>)
    return stored.isEqualTo(value);
  else
    return stored == value;
}

void fireWillChange(QeDbDatabase* db, const QeString& name, QeDbDatabaseReactorOp own) {
  qedbFireHeaderSysVarWillChange(db, name);
  qedbFireVariableNotification(db, own);
  QeRxObjectPtr holder;
  if (QeRxEventImpl* events = qedbEventServiceImpl(holder)) events->fireSysVarWillChange(db, name);
}

void fireChanged(QeDbDatabase* db, const QeString& name, QeDbDatabaseReactorOp own) {
  qedbFireHeaderSysVarChanged(db, name);
  qedbFireVariableNotification(db, own);
  QeRxObjectPtr holder;
  if (QeRxEventImpl* events = qedbEventServiceImpl(holder)) events->fireSysVarChanged(db, name);
}

// A text style record opened for TEXTSIZE and TEXTSTYLE, before anything
// changes: a style that cannot be opened refuses the change before it is
// made.
QeDbObjectPtr openTextStyle(const QeDbObjectId& styleId, int mode) {
  QeDbObjectPtr style = styleId.openObjectOrThrow(mode);
  if (qedbcore::textStyleKind(style.get()) < 0)
    throw QeError_NotThatKindOfClass(style->classDescriptor(), QeDbSymbolTableRecord::desc());
  return style;
}

// The setter protocol: check (not while undone), unchanged test, will-change
// notifications, write check, undo record, store, changed notifications.
template <class T>
void setHeaderValue(QeDbDatabase* db, int index, T& field, const T& value) {
  const QeDbHeaderVariableInfo& info = g_table[index];
  const bool loading = db->isBeingLoaded();
  if (index != kHv_TEXTSIZE && !db->isBeingUndone()) checkValue(db, info, value);
  if constexpr (std::is_same_v<T, double>) {
    if (index == kHv_TEXTSIZE) {
      // Sizes closer than 1e-10 are the same size; a NaN is never taken.
      const double difference = field - value;
      if (!(difference < -1e-10 || difference > 1e-10)) return;
    } else if (sameValue(field, value)) {
      return;
    }
  } else if constexpr (!std::is_same_v<T, QeRxObjectPtr>) {
    // Every CANNOSCALE set goes through: the scale list takes the scale.
    if (sameValue(field, value)) return;
  }
  const QeString name(info.name);
  if (!info.hasSetter) {
    // Stored as one unit with others (dates, UCS axes, ...): named, but no
    // notification of its own and no undo record.
    qedbFireHeaderSysVarWillChange(db, name);
    field = value;
    qedbFireHeaderSysVarChanged(db, name);
    return;
  }

  // The text style involved is resolved before anything changes.
  QeDbObjectPtr style;
  double newTextSize = 0.0;
  if constexpr (std::is_same_v<T, double>) {
    // An undo restores the style's size through the style's own record.
    if (index == kHv_TEXTSIZE && !loading && !db->isBeingUndone() && !db->getTEXTSTYLE().isNull())
      style = openTextStyle(db->getTEXTSTYLE(), QeDb::kForWrite);
  }
  if constexpr (std::is_same_v<T, QeDbObjectId>) {
    // The file's own TEXTSIZE holds while a drawing loads.
    if (index == kHv_TEXTSTYLE && !loading && !value.isNull())
      style = openTextStyle(value, QeDb::kForRead);
    if (style) {
      newTextSize = qedbcore::textStylePriorSize(style.get());
      style.release();
    }
  }

  // Listeners hear of the change before the write check and the undo record:
  // one that refuses it leaves neither a record nor a modified mark.
  fireWillChange(db, name, qedbHeaderWillChangeOp(index));
  db->checkOpenForWrite(false, true);
  if (info.undoOpcode >= 8) {
    if (QeDbUndoFiler* filer = db->undoFiler()) {
      filer->wrClass(QeDbDatabase::desc());
      filer->wrInt16(info.undoOpcode);
      qedbWriteHeaderUndoOperand(filer, info, &field);
    }
  }
  field = value;
  if constexpr (std::is_same_v<T, QeDbObjectId>) {
    if (index == kHv_TEXTSTYLE && !loading && !value.isNull())
      QeDbDatabaseImpl::getImpl(db)->m_header.m_TEXTSIZE = newTextSize;
  }
  fireChanged(db, name, qedbHeaderChangedOp(index));
  if constexpr (std::is_same_v<T, double>) {
    if (style) qedbcore::setTextStylePriorSize(style.get(), value);
  }
}

}  // namespace

bool qedbIsValidPointMode(int mode) { return mode >= 0 && (mode & ~(32 | 64)) <= 4; }

// The operand of a header-variable record, of the variable's own kind.
void qedbWriteHeaderUndoOperand(QeDbDwgFiler* filer, const QeDbHeaderVariableInfo& info, const void* field) {
  const QeString name(info.name);
  switch (info.kind) {
    case QeDbHeaderKind::Bool: filer->wrBool(*static_cast<const bool*>(field)); break;
    case QeDbHeaderKind::BoolByte: filer->wrBoolByte(*static_cast<const std::uint8_t*>(field)); break;
    case QeDbHeaderKind::Int8: filer->wrInt8(*static_cast<const std::int8_t*>(field)); break;
    case QeDbHeaderKind::Int16: filer->wrInt16(*static_cast<const std::int16_t*>(field)); break;
    case QeDbHeaderKind::Int32: {
      // MEASUREMENT lives in 16 bits.
      const std::int32_t v = info.index == kHv_MEASUREMENT ? *static_cast<const std::int16_t*>(field)
                                                           : *static_cast<const std::int32_t*>(field);
      // Whole: lineweights, plot-style types and time zones do not fit a byte.
      filer->wrInt32(v);
      break;
    }
    case QeDbHeaderKind::Int64: filer->wrInt64(*static_cast<const std::int64_t*>(field)); break;
    case QeDbHeaderKind::Double: filer->wrDouble(*static_cast<const double*>(field)); break;
    case QeDbHeaderKind::Point2d: filer->wrPoint2d(*static_cast<const QeGePoint2d*>(field)); break;
    case QeDbHeaderKind::Point3d: filer->wrPoint3d(*static_cast<const QeGePoint3d*>(field)); break;
    case QeDbHeaderKind::Vector3d: filer->wrVector3d(*static_cast<const QeGeVector3d*>(field)); break;
    case QeDbHeaderKind::Id: filer->wrHardPointerId(*static_cast<const QeDbObjectId*>(field)); break;
    case QeDbHeaderKind::Color: static_cast<const QeCmColor*>(field)->dwgOut(filer); break;
    case QeDbHeaderKind::String: filer->wrString(*static_cast<const QeString*>(field)); break;
    case QeDbHeaderKind::Time: {
      const auto* t = static_cast<const QeTimeStamp*>(field);
      filer->wrInt32(static_cast<std::int32_t>(t->julianDay()));
      filer->wrInt32(static_cast<std::int32_t>(t->msecsPastMidnight()));
      break;
    }
    case QeDbHeaderKind::Transparency: static_cast<const QeCmTransparency*>(field)->dwgOut(filer); break;
    case QeDbHeaderKind::AnnoScale:
      filer->wrString(qedbAnnotationScaleName(static_cast<const QeRxObjectPtr*>(field)->get()));
      break;
  }
}

// ---------------------------------------------------------------------------
// Typed accessors

QeDbHeaderUnits& QeDbDatabase::headerUnits() { return m_pDbImpl->m_header; }
const QeDbHeaderUnits& QeDbDatabase::headerUnits() const { return m_pDbImpl->m_header; }

void qedbCannoscaleChanged(QeDbDatabase* db);
QeRxObjectPtr qedbCollectionScaleByName(QeDbDatabase* db, const QeString& name);
QeString qedbContextName(const QeRxObject* scale);

namespace {
template <class Field>
Field getThrough(const QeDbDatabase* db, const Field& field) {
  if constexpr (std::is_same_v<Field, QeRxObjectPtr>) {
    // CANNOSCALE: paper space answers with its current viewport's scale.
    if (!db->getTILEMODE())
      if (QeRxObjectPtr scale = qedbcore::currentViewportAnnotationScale(const_cast<QeDbDatabase*>(db)))
        return scale;
    // A drawing without a current scale takes one when first asked.
    if (!field) return qedbcore::takeDefaultCannoscale(const_cast<QeDbDatabase*>(db));
  }
  return field;
}

template <class Field, class Arg>
void setThrough(QeDbDatabase* db, int index, Field& field, const Arg& value) {
  if constexpr (std::is_same_v<Field, QeRxObjectPtr>) {
    // CANNOSCALE: in paper space the current viewport takes the scale;
    // the database keeps it in model space, while loading, or when no
    // viewport takes it.
    if (!db->getTILEMODE() && !db->isBeingLoaded() && qedbcore::setCurrentViewportAnnotationScale(db, value))
      return;
    setHeaderValue(db, index, field, QeRxObjectPtr(value));
    if (index == kHv_CANNOSCALE) qedbCannoscaleChanged(db);
  } else {
    // TILEMODE follows the current layout: the layout switch sets it.
    if constexpr (std::is_same_v<Field, bool>)
      if (index == kHv_TILEMODE && !db->isBeingLoaded() && field != static_cast<bool>(value) &&
          qedbcore::switchTilemode(db, static_cast<bool>(value)))
        return;
    setHeaderValue(db, index, field, static_cast<Field>(value));
  }
}
}  // namespace

#define QEHV_DEFINE_ACCESSORS(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO)            \
  QeDbHvType_##KIND QeDbDatabase::get##NAME() const {                                   \
    return getThrough(this, static_cast<QeDbHvType_##KIND>(m_pDbImpl->m_header.m_##NAME)); \
  }                                                                                     \
  void QeDbDatabase::set##NAME(QeDbHvArg_##KIND value) {                                \
    setThrough(this, kHv_##NAME, m_pDbImpl->m_header.m_##NAME, value);                  \
  }
QE_DB_HEADER_VARIABLES(QEHV_DEFINE_ACCESSORS)
#undef QEHV_DEFINE_ACCESSORS

// ---------------------------------------------------------------------------
// UCS as one unit

namespace {
struct UcsFields {
  QeGePoint3d& origin;
  QeGeVector3d& xAxis;
  QeGeVector3d& yAxis;
  QeDbObjectId& ucsId;
  std::int16_t& orthoView;
};

bool setUcsFields(QeDbDatabase* db, UcsFields f, const char16_t* name, std::int16_t opcode,
                  const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis,
                  const QeDbObjectId& ucsId, std::int16_t orthoView) {
  if (f.origin.isEqualTo(origin) && f.xAxis.isEqualTo(xAxis) && f.yAxis.isEqualTo(yAxis) && f.ucsId == ucsId &&
      f.orthoView == orthoView)
    return false;
  const QeString text(name);
  qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->headerSysVarWillChange(db, text); });
  db->checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = db->undoFiler()) {
    filer->wrClass(QeDbDatabase::desc());
    filer->wrInt16(opcode);
    filer->wrPoint3d(f.origin);
    filer->wrVector3d(f.xAxis);
    filer->wrVector3d(f.yAxis);
    filer->wrHardPointerId(f.ucsId);
    filer->wrInt16(f.orthoView);
  }
  f.origin = origin;
  f.xAxis = xAxis;
  f.yAxis = yAxis;
  f.ucsId = ucsId;
  f.orthoView = orthoView;
  qedbFireDatabaseEvent(db, [&](QeDbDatabaseReactor* r) { r->headerSysVarChanged(db, text); });
  return true;
}
}  // namespace

bool QeDbDatabase::setUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis,
                          const QeDbObjectId& ucsId, std::int16_t orthoView) {
  QeDbHeaderVariables& h = m_pDbImpl->m_header;
  return setUcsFields(this, {h.m_UCSORG, h.m_UCSXDIR, h.m_UCSYDIR, h.m_UCSNAME, h.m_UCSORTHOVIEW}, u"UCS", 6,
                      origin, xAxis, yAxis, ucsId, orthoView);
}

bool QeDbDatabase::setPaperUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis,
                               const QeDbObjectId& ucsId, std::int16_t orthoView) {
  QeDbHeaderVariables& h = m_pDbImpl->m_header;
  return setUcsFields(this, {h.m_PUCSORG, h.m_PUCSXDIR, h.m_PUCSYDIR, h.m_PUCSNAME, h.m_PUCSORTHOVIEW}, u"PUCS",
                      7, origin, xAxis, yAxis, ucsId, orthoView);
}

bool QeDbDatabase::isDxfLoading() const { return m_pDbImpl->m_dxfLoading; }
void QeDbDatabase::setDxfLoading(bool dxf) { m_pDbImpl->m_dxfLoading = dxf; }

// ---------------------------------------------------------------------------
// Annotation scale names

QeString qedbAnnotationScaleName(const QeRxObject* scale) {
  if (!scale) return QeString();
  return qedbContextName(scale);
}

QeRxObjectPtr qedbAnnotationScaleByName(QeDbDatabase* db, const QeString& name) {
  if (name.isEmpty()) return QeRxObjectPtr();
  return qedbCollectionScaleByName(db, name);
}

// Field address and index of each variable, for the generic walks.
void* qedbHeaderField(QeDbHeaderVariables& h, int index) {
  switch (index) {
#define QEHV_ADDRESS(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  case kHv_##NAME:                                                    \
    return &h.m_##NAME;
    QE_DB_HEADER_VARIABLES(QEHV_ADDRESS)
#undef QEHV_ADDRESS
    default:
      return nullptr;
  }
}

int qedbHeaderIndexOf(const char* name) {
  const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
  return info ? info->index : -1;
}

namespace {
template <class Stored, class Fn>
void passStored(const Stored& v, Fn fn) {
  if constexpr (std::is_same_v<Stored, QeRxObjectPtr>)
    fn(v.get());
  else
    fn(v);
}
}  // namespace

// Sets one variable through its setter (by index), the value given as the
// address of a value of the variable's stored type.
void qedbSetHeaderByIndex(QeDbDatabase* db, int index, const void* value) {
  switch (index) {
#define QEHV_SETTER(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO)                          \
  case kHv_##NAME: {                                                                          \
    using Stored = std::remove_reference_t<decltype(QeDbDatabaseImpl::getImpl(db)->m_header.m_##NAME)>; \
    const Stored& v = *static_cast<const Stored*>(value);                                     \
    passStored(v, [&](const auto& x) { db->set##NAME(x); });                                  \
    break;                                                                                    \
  }
    QE_DB_HEADER_VARIABLES(QEHV_SETTER)
#undef QEHV_SETTER
    default:
      break;
  }
}

// The metric or imperial default of one variable, written to the address of
// a value of its stored type.
void qedbHeaderDefault(int index, bool metric, void* out) {
  switch (index) {
#define QEHV_DEFAULT(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO)                           \
  case kHv_##NAME: {                                                                            \
    using Stored = std::remove_reference_t<decltype(std::declval<QeDbHeaderVariables&>().m_##NAME)>; \
    *static_cast<Stored*>(out) = metric ? static_cast<Stored>(METRIC) : static_cast<Stored>(IMPERIAL); \
    break;                                                                                      \
  }
    QE_DB_HEADER_VARIABLES(QEHV_DEFAULT)
#undef QEHV_DEFAULT
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// By-name access

namespace {

// An integer variable reads 8-bit and 16-bit items; a wider code is a value
// of another kind.
std::int64_t byNameIntegerOf(const QeResBuf* rb) {
  switch (groupCodeValueType(rb->restype())) {
    case DxfValueType::Int8:
    case DxfValueType::Int16: return rb->getInt16();
    default: throw QeError_InvalidResBuf();
  }
}

template <class T>
T fromResBuf(QeDbDatabase* db, const QeDbHeaderVariableInfo& info, const QeResBuf* rb) {
  const QeString name(info.name);
  if constexpr (std::is_same_v<T, bool>) {
    // A boolean item is taken as its byte, which must be 0 or 1 unless the
    // variable checks nothing; a 16-bit item is true when not 0.
    if (groupCodeValueType(rb->restype()) == DxfValueType::Int16) return rb->getInt16() != 0;
    if (groupCodeValueType(rb->restype()) != DxfValueType::Bool) throw QeError_InvalidResBuf();
    const std::uint8_t byte = rb->getBoolByte();
    if (byte > 1 && info.rule.kind != QeDbHeaderRule::kNone) throw QeError_InvalidSysvarValue(name, 0, 1);
    return byte != 0;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    // Kept as given: any byte of a boolean item.
    if (groupCodeValueType(rb->restype()) == DxfValueType::Int16) return rb->getInt16() != 0 ? 1 : 0;
    if (groupCodeValueType(rb->restype()) != DxfValueType::Bool) throw QeError_InvalidResBuf();
    return rb->getBoolByte();
  } else if constexpr (std::is_integral_v<T>) {
    // A value the variable cannot hold is refused, not cut to its low bits.
    const std::int64_t v = byNameIntegerOf(rb);
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      throw QeError_InvalidSysvarValue(name);
    return static_cast<T>(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return rb->getDouble();
  } else if constexpr (std::is_same_v<T, QeGePoint2d>) {
    return rb->getPoint2d();
  } else if constexpr (std::is_same_v<T, QeGePoint3d>) {
    return rb->getPoint3d();
  } else if constexpr (std::is_same_v<T, QeGeVector3d>) {
    return rb->getVector3d();
  } else if constexpr (std::is_same_v<T, QeDbObjectId>) {
    // Names are the conversion's (they become ids before this); a text read
    // as a handle would set a name that is no hexadecimal number to null.
    const DxfValueType type = groupCodeValueType(rb->restype());
    if (type == DxfValueType::String || type == DxfValueType::Name) throw QeError_InvalidResBuf();
    return rb->getObjectId(db);
  } else if constexpr (std::is_same_v<T, QeCmColor>) {
    return qedbColorFromResBuf(rb);
  } else if constexpr (std::is_same_v<T, QeString>) {
    return rb->getString();
  } else if constexpr (std::is_same_v<T, QeTimeStamp>) {
    QeTimeStamp t;
    t.setFromDouble(rb->getDouble());
    return t;
  } else if constexpr (std::is_same_v<T, QeCmTransparency>) {
    return qedbTransparencyFromResBuf(rb);
  } else if constexpr (std::is_same_v<T, QeRxObjectPtr>) {
    // A scale of the drawing's list, by name; the list is made when missing.
    const QeString text = rb->getString();
    (void)db->scaleListDictionaryId(true);
    QeRxObjectPtr scale = qedbAnnotationScaleByName(db, text);
    if (!scale) throw QeError_InvalidSysvarValue(name);
    return scale;
  }
}

// The stored form of each kind (the code of the value's kind, ids by
// handle); the entry's conversion gives the form shown to users.
enum class StoredForm : std::uint8_t { kPlain, kBoolByte, kAngle };

constexpr std::u16string_view kBoolBytes[] = {u"DIMSHO", u"LWDISPLAY", u"INTERSECTIONDISPLAY", u"HIDETEXT",
                                              u"REALWORLDSCALE"};
constexpr std::u16string_view kAngles[] = {u"ANGBASE",  u"CHAMFERD",  u"LOFTANG1",      u"LOFTANG2",
                                           u"LATITUDE", u"LONGITUDE", u"NORTHDIRECTION"};
// Kept by the database itself (dates, the timers, the plot-style mode, the
// code page, the versions a drawing needs): read by name, never set by it.
constexpr std::u16string_view kReadOnly[] = {u"TDUCREATE",  u"TDUUPDATE",   u"TDINDWG",         u"TDUSRTIMER",
                                             u"PSTYLEMODE", u"DWGCODEPAGE", u"REQUIREDVERSIONS"};

// Header variables that have no entry by name: the paper-space copies that
// EXTMIN, INSBASE, LIMMIN, UCSORG ... answer in a layout, the origins of the
// orthographic UCSs, and values only files carry (end caps, join style,
// style sheet, menu name, GUIDs, plot-style name of new entities, the user
// timer). Each stays a header variable with its getter and setter.
constexpr std::u16string_view kNotByName[] = {
    u"CEPSNID",       u"CEPSNTYPE",     u"ENDCAPS",        u"FINGERPRINTGUID", u"JOINSTYLE",     u"MENUNAME",
    u"PELEVATION",    u"PEXTMAX",       u"PEXTMIN",        u"PINSBASE",        u"PLIMCHECK",     u"PLIMMAX",
    u"PLIMMIN",       u"PUCSNAME",      u"PUCSORG",        u"PUCSORGBACK",     u"PUCSORGBOTTOM", u"PUCSORGFRONT",
    u"PUCSORGLEFT",   u"PUCSORGRIGHT",  u"PUCSORGTOP",     u"PUCSORTHOVIEW",   u"PUCSXDIR",      u"PUCSYDIR",
    u"STYLESHEET",    u"UCSORGBACK",    u"UCSORGBOTTOM",   u"UCSORGFRONT",     u"UCSORGLEFT",    u"UCSORGRIGHT",
    u"UCSORGTOP",     u"UCSORTHOVIEW",  u"USRTIMER",       u"VERSIONGUID"};

template <std::size_t N>
constexpr bool listed(std::u16string_view name, const std::u16string_view (&list)[N]) {
  for (std::u16string_view entry : list)
    if (entry == name) return true;
  return false;
}

constexpr StoredForm storedForm(std::u16string_view name) {
  return listed(name, kBoolBytes) ? StoredForm::kBoolByte
         : listed(name, kAngles)  ? StoredForm::kAngle
                                  : StoredForm::kPlain;
}

// Per row, decided by the compiler: whether the variable is registered by
// name, and the stored form of its value (start-up compared every name with
// these lists). The names are capitals, as the variables dictionary files
// them.
struct RowForm {
  bool byName = false;
  StoredForm form = StoredForm::kPlain;
};
constexpr std::array<RowForm, kHeaderCount> kRowForms = [] {
  constexpr std::u16string_view names[] = {
#define QEHV_NAME(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) u"" #NAME,
      QE_DB_HEADER_VARIABLES(QEHV_NAME)
#undef QEHV_NAME
  };
  for (std::u16string_view name : names)
    for (char16_t c : name)
      if (c >= u'a' && c <= u'z') throw "a header variable's name in small letters";
  std::array<RowForm, kHeaderCount> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = RowForm{!listed(names[i], kNotByName), storedForm(names[i])};
  return rows;
}();

QeResBufPtr toResBuf(StoredForm form, bool v) {
  if (form == StoredForm::kBoolByte) return QeResBuf::newBool(290, v);
  return QeResBuf::newInt16(QeResBufCode::kInt16, v ? 1 : 0);
}
QeResBufPtr toResBuf(StoredForm, std::uint8_t v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(290);
  rb->setBoolByte(v);
  return rb;
}
QeResBufPtr toResBuf(StoredForm, std::int8_t v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(280);
  rb->setInt8(v);
  return rb;
}
QeResBufPtr toResBuf(StoredForm, std::int16_t v) { return QeResBuf::newInt16(QeResBufCode::kInt16, v); }
// Small enumerations (lineweights, units, code page ...): the low 16 bits.
QeResBufPtr toResBuf(StoredForm, std::int32_t v) {
  return QeResBuf::newInt16(QeResBufCode::kInt16, static_cast<std::int16_t>(v));
}
QeResBufPtr toResBuf(StoredForm, std::int64_t v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(160);
  rb->setInt64(v);
  return rb;
}
QeResBufPtr toResBuf(StoredForm form, double v) {
  return QeResBuf::newDouble(form == StoredForm::kAngle ? QeResBufCode::kOrientation : QeResBufCode::kDouble, v);
}
QeResBufPtr toResBuf(StoredForm, const QeGePoint2d& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kPoint2d);
  rb->setPoint3d(QeGePoint3d(v.x, v.y, 0.0));
  return rb;
}
QeResBufPtr toResBuf(StoredForm, const QeGePoint3d& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kPoint3d);
  rb->setPoint3d(v);
  return rb;
}
QeResBufPtr toResBuf(StoredForm, const QeGeVector3d& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kPoint3d);
  rb->setVector3d(v);
  return rb;
}
QeResBufPtr toResBuf(StoredForm, const QeDbObjectId& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(330);
  rb->setObjectId(v);
  return rb;
}
QeResBufPtr toResBuf(StoredForm, const QeCmColor& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kColor);
  rb->setColor(v);
  return rb;
}
QeResBufPtr toResBuf(StoredForm, const QeString& v) { return QeResBuf::newString(QeResBufCode::kString, v); }
QeResBufPtr toResBuf(StoredForm, const QeTimeStamp& v) {
  return QeResBuf::newDouble(QeResBufCode::kDouble, v.toDouble());
}
QeResBufPtr toResBuf(StoredForm, const QeCmTransparency& v) {
  return QeResBuf::newString(QeResBufCode::kString, qedbTransparencyText(v));
}
QeResBufPtr toResBuf(StoredForm, const QeRxObjectPtr& v) {
  return QeResBuf::newString(QeResBufCode::kString, qedbAnnotationScaleName(v.get()));
}

// The conversion of a variable's entry, by its kind and rule.
QeSysVarInfo::ConvertFn conversionOf(const QeDbHeaderVariableInfo& info, StoredForm form) {
  const std::u16string_view name(info.name);
  switch (info.kind) {
    case QeDbHeaderKind::Bool:
      if (form == StoredForm::kBoolByte) return &qedbConvertBool;
      return nullptr;
    case QeDbHeaderKind::BoolByte: return &qedbConvertBool;
    case QeDbHeaderKind::Int8: return &qedbConvertInt8;
    case QeDbHeaderKind::Color: return &qedbConvertColor;
    case QeDbHeaderKind::Transparency: return &qedbConvertNothing;
    case QeDbHeaderKind::Int32:
      if (name == u"DWGCODEPAGE") return &qedbConvertCodePage;
      return nullptr;
    case QeDbHeaderKind::Id:
      if (info.rule.kind != QeDbHeaderRule::kId) return nullptr;
      switch (info.rule.idClass) {
        case QeDbHeaderRule::kLayer: return &qedbConvertLayerName;
        case QeDbHeaderRule::kLinetype: return &qedbConvertLinetypeName;
        case QeDbHeaderRule::kTextStyle: return &qedbConvertTextStyleName;
        case QeDbHeaderRule::kDimStyle: return &qedbConvertDimStyleName;
        case QeDbHeaderRule::kUcs: return &qedbConvertUcsName;
        case QeDbHeaderRule::kMlineStyle: return &qedbConvertMlineStyleName;
        case QeDbHeaderRule::kMaterial: return &qedbConvertMaterialName;
        case QeDbHeaderRule::kTableStyle: return &qedbConvertTableStyleName;
        case QeDbHeaderRule::kMleaderStyle: return &qedbConvertMleaderStyleName;
        case QeDbHeaderRule::kDetailViewStyle: return &qedbConvertDetailViewStyleName;
        case QeDbHeaderRule::kSectionViewStyle: return &qedbConvertSectionViewStyleName;
        case QeDbHeaderRule::kVisualStyle: return &qedbConvertVisualStyleName;
        default: return nullptr;
      }
    default: return nullptr;
  }
}

// One get and one set function per variable, for the by-name entries.
template <int Index>
const QeDbHeaderVariableInfo& headerInfoAt() {
  return qedbHeaderVariableTable()[Index];
}

#define QEHV_BYNAME_FNS(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO)                 \
  QeResBufPtr sysVarGet_##NAME(const QeDbDatabase* db) {                                \
    if (!db) return QeResBufPtr();                                                       \
    return toResBuf(storedForm(u"" #NAME), db->get##NAME());                             \
  }                                                                                      \
  void sysVarSet_##NAME(QeDbDatabase* db, const QeResBuf* value) {                      \
    if (!db) return;                                                                     \
    if (!value) throw QeError_InvalidResBuf();                                           \
    const QeDbHvType_##KIND v = fromResBuf<QeDbHvType_##KIND>(db, headerInfoAt<kHv_##NAME>(), value); \
    passStored(v, [&](const auto& x) { db->set##NAME(x); });                             \
  }
QE_DB_HEADER_VARIABLES(QEHV_BYNAME_FNS)
#undef QEHV_BYNAME_FNS

struct ByNameFns {
  QeSysVarInfo::GetFn get;
  QeSysVarInfo::SetFn set;
};
constexpr ByNameFns kByNameFns[] = {
#define QEHV_BYNAME_ROW(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  {&sysVarGet_##NAME, listed(u"" #NAME, kReadOnly) ? nullptr : &sysVarSet_##NAME},
    QE_DB_HEADER_VARIABLES(QEHV_BYNAME_ROW)
#undef QEHV_BYNAME_ROW
};

}  // namespace

// The entries live as long as the program: the dictionary's references cost
// nothing and start-up makes no object per variable.
void qedbRegisterHeaderSysVars() {
  static QeStaticRxObject<QeSysVarInfo> entries[kHeaderCount];
  const QeDbHeaderVariableInfo* table = qedbHeaderVariableTable();
  QeRxDictionary* variables = qedbSysVarDictionary();
  if (!variables) throw QeError(eQeNotInitializedYet);
  for (int i = 0; i < kHeaderCount; ++i) {
    if (!kRowForms[i].byName) continue;
    QeSysVarInfo& entry = entries[i];
    entry.getFn = kByNameFns[i].get;
    entry.setFn = kByNameFns[i].set;
    entry.convertFn = conversionOf(table[i], kRowForms[i].form);
    variables->storeByStaticKey(table[i].name, &entry);
  }
  qedbRegisterHostAppSysVars();
  qedbRegisterDatabaseAppSysVars();
  qedbRegisterComputedSysVars();
}

QeResBufPtr QeDbDatabase::getSysVar(const QeString& name) const {
  QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
  if (!info || !info->getFn) throw QeError_UnknownSysvar(name);
  return info->getFn(this);
}

void QeDbDatabase::setSysVar(const QeString& name, const QeResBuf* value) {
  QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
  if (!info) throw QeError_UnknownSysvar(name);
  if (!info->setFn) throw QeError_InvalidSysvarValue(name);
  if (!value) throw QeError(eQeInvalidInput);
  // The shown form is converted; a value already in the stored form (an
  // id, a colour, a boolean byte) is of a kind the conversion refuses with
  // eQeInvalidResBuf and goes to the set function as it is.
  QeResBufPtr stored;
  if (info->convertFn) {
    stored = QeResBuf::newWithRestype(value->restype());
    stored->assignFrom(value);
    try {
      info->convertFn(this, stored.get(), 1);
      value = stored.get();
    } catch (const QeError_InvalidResBuf&) {
    }
  }
  info->setFn(this, value);
}
