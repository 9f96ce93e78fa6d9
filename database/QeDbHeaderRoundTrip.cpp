/*
 * Carries header variables that an older file format cannot hold through that format, by storing
 * them as records and text entries under the named-objects dictionary and reading them back on
 * load. convertDatabaseVersion drives both directions: downgrading writes the records, upgrading
 * restores the values and erases the header record. The readers and writers share key names, group
 * codes and default values, so a change on one side needs the same change on the other. The order
 * of calls matters, since some steps erase or replace records that other steps read or extend.
 */
#include "database/QeDbHeaderRoundTrip.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "database/layouts/QeDbViewportEntityTable.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbRecordNames.h"
#include "database/tables/QeDbTableIndexHelpers.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QeRxObjectPtr qedbCollectionScaleByName(QeDbDatabase* db, const QeString& name);

namespace {
// The writers below file their data under the first two keys and the readers look for the same
// ones, so a changed key would leave the records of files already written unread.
const QeString kHeaderRecord(u"ACDBHEADERROUNDTRIPXREC");
const QeString kVariableDictionary(u"AcDbVariableDictionary");
const QeString k2007Record(u"ACAD_2007HEADERVARS_RT");

// A null id, a missing object and a failed open all come back as a null pointer, so callers need a
// single test. Code that must tell a failure apart uses openObjectOrThrow instead.
QeDbObjectPtr openId(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, mode) != 0) return QeDbObjectPtr();
  return object;
}

// False as well when the class name is not registered or the object has no descriptor, so a
// reference to a class this program does not know is turned down.
bool isOfClass(const QeDbObject* object, const char16_t* className) {
  if (!object) return false;
  const QeRxClass* wanted = qedbClassByName(QeString(className));
  const QeRxClass* own = object->classDescriptor();
  return wanted && own && (own == wanted || own->inheritsFrom(wanted));
}

// The id must not be null. The load functions test that first and return quietly; the savers rely
// on the drawing having the dictionary, and otherwise the open throws.
QeDbDictionaryPtr openNamedObjects(QeDbDatabase* database, int mode) {
  QeDbDictionaryPtr named;
  named = database->namedObjectsDictionaryId().openObjectOrThrow(mode);  // eQeNotThatKindOfClass for another class
  return named;
}

// An entry of the named-objects dictionary that must be a dictionary: null
// when it is missing; one of another class is reported and passed over.
QeDbDictionaryPtr openContainer(QeDbDatabase* database, QeDbDictionary* named, const QeString& name) {
  // Opened for write because callers take entries out of the container or erase it after reading.
  QeDbObjectPtr object = openId(named->getIdAt(name), QeDb::kForWrite);
  if (!object) return QeDbDictionaryPtr();
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  if (!dictionary) qedbReportRoundTripEntry(database, name, nullptr);
  return dictionary;
}

// Erases a consumed record with whatever it still holds, so that nothing
// stays behind without an owner that lists it.
void eraseWithEntries(QeDbDictionary* named, const QeString& name, QeDbDictionary* record) {
  if (!record) return;
  // The ids are copied first, since erasing the objects while the iterator stands on the
  // dictionary would change what it walks.
  std::vector<QeDbObjectId> entries;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(record, 1); !it->done(); it->next())
    entries.push_back(it->objectId());
  for (const QeDbObjectId& id : entries) qedbEraseObject(id);
  if (!named->isWriteEnabled()) named->upgradeToWrite();
  // The entry goes only if it still leads to this record, so another object filed under the same
  // name in the meantime keeps its place.
  if (named->getIdAt(name) == record->objectId()) named->remove(name);
  if (!record->isErased()) record->setErased(true);
}

// ---------------------------------------------------------------------------
// Dimension variables of a round-trip item

std::optional<int64_t> integerOf(const QeResBuf* item) {
  // Each integer width has its own accessor, chosen by the type that the item's group code
  // implies. No value means the item is not an integer at all, which callers treat as a wrong
  // form.
  switch (groupCodeValueType(item->restype())) {
    case DxfValueType::Bool: return item->getBoolByte();
    case DxfValueType::Int8: return item->getInt8();
    case DxfValueType::Int16: return item->getInt16();
    case DxfValueType::Int32: return item->getInt32();
    case DxfValueType::Int64: return item->getInt64();
    default: return std::nullopt;
  }
}

bool isTextItem(const QeResBuf* item) {
  const DxfValueType type = groupCodeValueType(item->restype());
  return type == DxfValueType::String || type == DxfValueType::Name || type == DxfValueType::LayerName;
}

// Stores an item into the dimension variable of that row: through the
// setter, or straight into the block (no check, notification or undo);
// an item of another form raises eQeInvalidResBuf.
void storeDimVar(QeDbDatabase* database, const QeDimVar::Info& row, const QeResBuf* item, bool straight) {
  // The value is rebuilt under the variable's own group code. The item may come in under a general
  // code such as 40, 70 or 340, which says what sort of value it is but not which variable it
  // belongs to.
  QeResBufPtr value = QeResBuf::newWithRestype(row.groupCode);
  switch (row.kind) {
    case QeDimVar::Kind::Id: {
      const int code = item->restype();
      // Codes that carry a reference to another object. The 340 that handleItem writes passes; a
      // 70 or a 320 raises eQeInvalidResBuf.
      const bool reference = (code >= 330 && code <= 369) || (code >= 390 && code <= 399) || code == 1005;
      if (!reference) throw QeError_InvalidResBuf();
      value->setObjectId(item->getObjectId(database));
      break;
    }
    case QeDimVar::Kind::Real: {
      const DxfValueType type = groupCodeValueType(item->restype());
      if (type != DxfValueType::Double && type != DxfValueType::Angle) throw QeError_InvalidResBuf();
      value = QeResBuf::newDouble(row.groupCode, item->getDouble());
      break;
    }
    case QeDimVar::Kind::Text:
      if (!isTextItem(item)) throw QeError_InvalidResBuf();
      value = QeResBuf::newString(row.groupCode, item->getString());
      break;
    default: {
      // Integers, flags and colours end up here. Any integer width is accepted from the item, and
      // the switch below then picks the width the variable itself uses.
      const std::optional<int64_t> number = integerOf(item);
      if (!number) throw QeError_InvalidResBuf();
      // The variable's own group code says how wide the value travels.
      switch (groupCodeValueType(row.groupCode)) {
        case DxfValueType::Bool:
          // A boolean item goes on as its byte, for the setter to refuse
          // anything but 0 and 1; an integer item is a flag when not 0.
          if (groupCodeValueType(item->restype()) == DxfValueType::Bool)
            value->setBoolByte(static_cast<uint8_t>(*number));
          else
            value->setBool(*number != 0);
          break;
        case DxfValueType::Int8: value->setInt8(int8_t(*number)); break;
        case DxfValueType::Int32: value->setInt32(int32_t(*number)); break;
        case DxfValueType::Int64: value->setInt64(*number); break;
        default: value->setInt16(int16_t(*number)); break;
      }
      break;
    }
  }
  if (straight)
    database->dbImpl()->setByGroupCode(row.groupCode, value.get(), database);
  else
    database->setDimensionVariable(row.groupCode, value.get());
}

// The "DIMSTYLEDATA" chain: "DSTYLE", "{", pairs of (1070 group code, value),
// "}". A value the variable cannot take is reported (eQeInvalidDimStyleResBuf)
// and skipped; a chain that is not of this form raises eQeInvalidDrawing after
// the pairs before the fault.
void applyDimStyleData(QeDbDatabase* database, const QeResBufPtr& chain) {
  // For example 1000 "DSTYLE", 1002 "{", 1070 with 40, 40 with 2.5, 1002 "}" stores 2.5 in the
  // variable whose group code is 40. A leading 280 item is stepped over, so a chain with or
  // without it reads the same.
  QeResBufPtr item = chain;
  if (item && item->restype() == 280) item = item->next();
  if (!item || item->getString() != QeString(u"DSTYLE")) throw QeError(eQeInvalidDrawing);
  item = item->next();
  if (!item || item->restype() != 1002 || item->getString() != QeString(u"{")) throw QeError(eQeInvalidDrawing);
  for (item = item->next(); item; item = item->next()) {
    if (item->restype() == 1002) {
      if (item->getString() == QeString(u"}")) return;
      throw QeError(eQeInvalidDrawing);
    }
    if (item->restype() != 1070) throw QeError(eQeInvalidDrawing);
    // The code travels in a signed 16-bit item, so it goes through uint16_t to keep a code above
    // 32767 from turning negative.
    const int code = uint16_t(item->getInt16());
    item = item->next();
    if (!item) break;
    const QeDimVar::Info* row = QeDimVar::byGroupCode(code);
    // The item already stands on the value, so an unknown code skips the whole pair and the loop
    // goes on at the next 1070.
    if (!row) continue;
    try {
      storeDimVar(database, *row, item.get(), true);
    } catch (const QeError& error) {
      // Only a value of the wrong form is forgiven. Any other error leaves the function and is
      // handled per entry by restoreHeaderVarsFromRoundTripXrec.
      if (error.code() != eQeInvalidResBuf) throw;
      if (QeDbHostAppServices* host = database->appServices()) host->warningCodeOnly(eQeInvalidDimStyleResBuf);
    }
  }
  throw QeError(eQeInvalidDrawing);  // no closing "}"
}

// ---------------------------------------------------------------------------
// The pre-2000 header record

using ValueApply = void (*)(QeDbDatabase*, const QeResBuf*);

// Null when the handle leads to no object or to one of another class. Callers then leave the
// variable alone, so a stale handle does not replace a good id.
QeDbObjectId idOfItem(QeDbDatabase* database, const QeResBuf* item, const char16_t* className) {
  const QeDbObjectId id = database->objectIdOfHandle(item->getHandle(), false);
  QeDbObjectPtr object = openId(id, QeDb::kForRead);
  return isOfClass(object.get(), className) ? id : QeDbObjectId();
}

// One entry of the header record: its key, the group code its value must have, and the function
// that stores it. A null function marks an entry that needs its whole chain and not just one
// value.
struct HeaderEntry {
  const char16_t* name;
  int code;
  ValueApply apply;
};

// Unpacks what lwetcUnion packs, so the two must change together. For 541, which is 512 + 29, the
// lineweight index is 29, end caps and join style are 0, bit 9 turns LWDISPLAY off, and XEDIT
// stays on because bit 10 is clear.
void applyLwetcUnion(QeDbDatabase* db, const QeResBuf* item) {
  const int32_t k = item->getInt32();
  db->setCELWEIGHT(indexToLineweight(int8_t(k & 31)));
  db->setENDCAPS((k >> 5) & 3);
  db->setJOINSTYLE((k >> 7) & 3);
  // Bits 9 and 10 mean "off" when set, unlike the bits after them, so a word of 0 gives LWDISPLAY
  // and XEDIT on.
  db->setLWDISPLAY((k & (1 << 9)) == 0);
  db->setXEDIT((k & (1 << 10)) == 0);
  db->setEXTNAMES((k & (1 << 11)) != 0);
  // This one goes straight into the header field, the same field lwetcUnion reads, and not through
  // a setter.
  db->dbImpl()->m_header.m_PSTYLEMODE = (k & (1 << 13)) != 0;
  db->setOLESTARTUP((k & (1 << 14)) != 0);
}

// The field is given as a pointer to member so the three dictionary rows can share this. The id
// held before stays when the handle does not lead to a dictionary.
void applyCachedDictionary(QeDbDatabase* db, const QeResBuf* item, QeDbObjectId QeDbDatabaseImpl::*field) {
  const QeDbObjectId id = idOfItem(db, item, u"AcDbDictionary");
  if (!id.isNull()) db->dbImpl()->*field = id;
}

// Makes a row's function for an object reference. A handle that does not lead to an object of the
// class leaves the variable untouched, which is also how a null handle written by handleItem reads
// back.
#define QE_RT_ID(NAME, CLASS) \
  [](QeDbDatabase* db, const QeResBuf* v) { \
    const QeDbObjectId id = idOfItem(db, v, CLASS); \
    if (!id.isNull()) db->set##NAME(id); \
  }
#define QE_RT_POINT(NAME) [](QeDbDatabase* db, const QeResBuf* v) { db->set##NAME(v->getPoint3d()); }

// Rows are applied from top to bottom, each from an entry of its own, and a missing entry is
// skipped. The stack values travel as unsigned 16-bit numbers inside 32 bits: -1 is written as
// 65535, and the cast to int16_t here makes it -1 again.
const HeaderEntry kHeaderEntries[] = {
    {u"TSTACKALIGN", 90, [](QeDbDatabase* db, const QeResBuf* v) { db->setTSTACKALIGN(int16_t(v->getInt32())); }},
    {u"TSTACKSIZE", 90, [](QeDbDatabase* db, const QeResBuf* v) { db->setTSTACKSIZE(int16_t(v->getInt32())); }},
    {u"HYPERLINKBASE", 1, [](QeDbDatabase* db, const QeResBuf* v) { db->setHYPERLINKBASE(v->getString()); }},
    {u"STYLESHEET", 1, [](QeDbDatabase* db, const QeResBuf* v) { db->setSTYLESHEET(v->getString()); }},
    {u"LAYOUTDICT", 340,
     [](QeDbDatabase* db, const QeResBuf* v) { applyCachedDictionary(db, v, &QeDbDatabaseImpl::m_layoutDictionaryId); }},
    {u"PLOTSETDICT", 340,
     [](QeDbDatabase* db, const QeResBuf* v) {
       applyCachedDictionary(db, v, &QeDbDatabaseImpl::m_plotSettingsDictionaryId);
     }},
    {u"PLOTSTYLNAMDICT", 340,
     [](QeDbDatabase* db, const QeResBuf* v) {
       applyCachedDictionary(db, v, &QeDbDatabaseImpl::m_plotStyleNameDictionaryId);
     }},
    {u"LWETCUNION", 90, applyLwetcUnion},
    {u"INSUNITS", 90, [](QeDbDatabase* db, const QeResBuf* v) { db->setINSUNITS(v->getInt32()); }},
    {u"CEPSNTYPE", 90, [](QeDbDatabase* db, const QeResBuf* v) { db->setCEPSNTYPE(v->getInt32()); }},
    {u"CEPSNID", 340, QE_RT_ID(CEPSNID, u"AcDbPlaceHolder")},
    {u"FINGERPRINTGUID", 1, [](QeDbDatabase* db, const QeResBuf* v) { db->setFINGERPRINTGUID(v->getString()); }},
    {u"VERSIONGUID", 1, [](QeDbDatabase* db, const QeResBuf* v) { db->setVERSIONGUID(v->getString()); }},
    {u"PSVPSCALE", 40, [](QeDbDatabase* db, const QeResBuf* v) { db->setPSVPSCALE(v->getDouble()); }},
    {u"PUCSORTHOVIEW", 70, [](QeDbDatabase* db, const QeResBuf* v) { db->setPUCSORTHOVIEW(v->getInt16()); }},
    {u"PUCSORTHOREF", 340,
     [](QeDbDatabase* db, const QeResBuf* v) {
       const QeDbObjectId id = idOfItem(db, v, u"AcDbUCSTableRecord");
       // The orthographic reference ids are stored in the header fields themselves, which is also
       // where saveHeaderVarsToRoundTripXrec reads them.
       if (!id.isNull()) db->dbImpl()->m_header.m_curPUcsOrthoRefId = id;
     }},
    {u"PUCSBASE", 340, QE_RT_ID(PUCSBASE, u"AcDbUCSTableRecord")},
    {u"UCSORTHOREF", 340,
     [](QeDbDatabase* db, const QeResBuf* v) {
       const QeDbObjectId id = idOfItem(db, v, u"AcDbUCSTableRecord");
       if (!id.isNull()) db->dbImpl()->m_header.m_curUcsOrthoRefId = id;
     }},
    {u"UCSBASE", 340, QE_RT_ID(UCSBASE, u"AcDbUCSTableRecord")},
    {u"PUCSORGTOP", 10, QE_RT_POINT(PUCSORGTOP)},
    {u"PUCSORGBOTTOM", 10, QE_RT_POINT(PUCSORGBOTTOM)},
    {u"PUCSORGLEFT", 10, QE_RT_POINT(PUCSORGLEFT)},
    {u"PUCSORGRIGHT", 10, QE_RT_POINT(PUCSORGRIGHT)},
    {u"PUCSORGFRONT", 10, QE_RT_POINT(PUCSORGFRONT)},
    {u"PUCSORGBACK", 10, QE_RT_POINT(PUCSORGBACK)},
    {u"UCSORGTOP", 10, QE_RT_POINT(UCSORGTOP)},
    {u"UCSORGBOTTOM", 10, QE_RT_POINT(UCSORGBOTTOM)},
    {u"UCSORGLEFT", 10, QE_RT_POINT(UCSORGLEFT)},
    {u"UCSORGRIGHT", 10, QE_RT_POINT(UCSORGRIGHT)},
    {u"UCSORGFRONT", 10, QE_RT_POINT(UCSORGFRONT)},
    {u"UCSORTHOVIEW", 70, [](QeDbDatabase* db, const QeResBuf* v) { db->setUCSORTHOVIEW(v->getInt16()); }},
    {u"UCSORGBACK", 10, QE_RT_POINT(UCSORGBACK)},
    {u"DIMSTYLEDATA", 1000, nullptr},
};
#undef QE_RT_ID
#undef QE_RT_POINT

// ---------------------------------------------------------------------------
// The variable dictionary

enum class VarKind : uint8_t { Int, Bool, Double, Point, Text, TableStyle, MLeaderStyle, DetailStyle, SectionStyle,
                               Scale, Transparency };

// Carries one parsed value from readVariable to applyVariable. Only the member that fits the row's
// kind is filled; the others keep the defaults given here.
struct VarValue {
  int32_t i = 0;
  bool b = false;
  double d = 0.0;
  QeGePoint2d p;
  QeString s;
};

struct VarRow {
  const char16_t* name;
  VarKind kind;
  bool oldFilesOnly;  // restored from AC1015 and older files only
  // Null for the style, scale and transparency kinds, which applyVariable handles in cases of
  // their own. A row of any other kind must have a function, since applyVariable calls it without
  // a test.
  void (*set)(QeDbDatabase*, const VarValue&);
};

// The macros build the dictionary key and the setter's name from one token, so the two cannot
// drift apart. TYPE narrows the parsed number to what the setter takes.
#define QE_VAR_I(NAME, TYPE, OLD) \
  {u"" #NAME, VarKind::Int, OLD, [](QeDbDatabase* db, const VarValue& v) { db->set##NAME(TYPE(v.i)); }}
#define QE_VAR_B(NAME, OLD) {u"" #NAME, VarKind::Bool, OLD, [](QeDbDatabase* db, const VarValue& v) { db->set##NAME(v.b); }}
#define QE_VAR_D(NAME, OLD) {u"" #NAME, VarKind::Double, OLD, [](QeDbDatabase* db, const VarValue& v) { db->set##NAME(v.d); }}
#define QE_VAR_STYLE(NAME, KIND) {u"" #NAME, VarKind::KIND, false, nullptr}

// A row marked true is read only through restoreHeaderVarsFromVarDict. When
// readVariableDictionaryRoundTrip runs, such an entry is ignored and the value already in the
// database stands.
const VarRow kVarRows[] = {
    QE_VAR_STYLE(CTABLESTYLE, TableStyle),
    QE_VAR_STYLE(CMLEADERSTYLE, MLeaderStyle),
    {u"CANNOSCALE", VarKind::Scale, false, nullptr},
    QE_VAR_B(ANNOALLVISIBLE, false),
    QE_VAR_I(ANNOTATIVEDWG, int8_t, false),
    QE_VAR_B(MSLTSCALE, false),
    QE_VAR_I(LAYEREVAL, int16_t, false),
    QE_VAR_I(LAYERNOTIFY, int16_t, false),
    QE_VAR_I(LIGHTINGUNITS, int16_t, false),
    QE_VAR_I(LIGHTSINBLOCKS, int16_t, false),
    QE_VAR_I(DBCSTATE, int16_t, true),
    QE_VAR_I(INTERSECTIONCOLOR, int16_t, true),
    QE_VAR_B(INTERSECTIONDISPLAY, true),
    QE_VAR_I(HALOGAP, int16_t, true),
    QE_VAR_I(OBSCUREDCOLOR, int16_t, true),
    QE_VAR_I(OBSCUREDLTYPE, int16_t, true),
    QE_VAR_I(INDEXCTL, int16_t, true),
    {u"PROJECTNAME", VarKind::Text, true, [](QeDbDatabase* db, const VarValue& v) { db->setPROJECTNAME(v.s); }},
    QE_VAR_I(SORTENTS, int16_t, true),
    QE_VAR_I(DIMASSOC, int16_t, true),
    QE_VAR_B(HIDETEXT, true),
    QE_VAR_I(DRAWORDERCTL, int8_t, false),
    QE_VAR_B(HPINHERIT, false),
    {u"HPORIGIN", VarKind::Point, false, [](QeDbDatabase* db, const VarValue& v) { db->setHPORIGIN(v.p); }},
    QE_VAR_I(FIELDEVAL, int16_t, false),
    QE_VAR_D(MSOLESCALE, false),
    QE_VAR_I(UPDATETHUMBNAIL, int16_t, false),
    QE_VAR_D(PSOLWIDTH, true),
    QE_VAR_D(PSOLHEIGHT, true),
    QE_VAR_I(DWFFRAME, int8_t, false),
    QE_VAR_I(DXEVAL, int16_t, false),
    QE_VAR_I(GEOLATLONGFORMAT, int16_t, false),
    QE_VAR_I(GEOMARKERVISIBILITY, int16_t, false),
    QE_VAR_I(PREVIEWTYPE, int16_t, false),
    QE_VAR_I(EXPORTMODELSPACE, int16_t, false),
    QE_VAR_I(EXPORTPAPERSPACE, int16_t, false),
    QE_VAR_I(EXPORTPAGESETUP, int16_t, false),
    QE_VAR_I(FRAME, int16_t, false),
    QE_VAR_I(PDFFRAME, int16_t, false),
    QE_VAR_I(XCLIPFRAME, int16_t, false),
    QE_VAR_I(MESHTYPE, int16_t, false),
    QE_VAR_I(SKYSTATUS, int16_t, false),
    {u"CETRANSPARENCY", VarKind::Transparency, false, nullptr},
    QE_VAR_STYLE(CVIEWDETAILSTYLE, DetailStyle),
    QE_VAR_STYLE(CVIEWSECTIONSTYLE, SectionStyle),
    QE_VAR_I(WIPEOUTFRAME, int16_t, false),
    QE_VAR_I(POINTCLOUDCLIPFRAME, int16_t, false),
};
#undef QE_VAR_I
#undef QE_VAR_B
#undef QE_VAR_D
#undef QE_VAR_STYLE

// The name under which older files keep a variable.
const char16_t* shortNameOf(const QeString& name) {
  // Null tells callers that the variable has just one name.
  if (name == QeString(u"OBSCUREDCOLOR")) return u"OBSCOLOR";
  if (name == QeString(u"OBSCUREDLTYPE")) return u"OBSLTYPE";
  return nullptr;
}

// Gives the entries of OBSCUREDCOLOR and OBSCUREDLTYPE their short names,
// or their full ones; a name already taken leaves the entry as it is.
void nameObscuredEntries(QeDbDictionary* vars, bool shortNames) {
  // With shortNames true OBSCUREDCOLOR becomes OBSCOLOR, with false it goes the other way. The
  // values are not touched, so a writer can switch to the full names, store, and switch back.
  for (const char16_t* name : {u"OBSCUREDCOLOR", u"OBSCUREDLTYPE"}) {
    const QeString full(name), brief(shortNameOf(full));
    qedbDictionarySetName(vars, shortNames ? full : brief, shortNames ? brief : full);
  }
}

struct StyleKind {
  QeDbObjectId (QeDbDatabase::*dictionary)(bool);
  const char16_t* className;
};

StyleKind styleKindOf(VarKind kind) {
  switch (kind) {
    case VarKind::TableStyle: return {&QeDbDatabase::tableStyleDictionaryId, u"AcDbTableStyle"};
    case VarKind::MLeaderStyle: return {&QeDbDatabase::mleaderStyleDictionaryId, u"AcDbMLeaderStyle"};
    case VarKind::DetailStyle: return {&QeDbDatabase::detailViewStyleDictionaryId, u"AcDbDetailViewStyle"};
    default: return {&QeDbDatabase::sectionViewStyleDictionaryId, u"AcDbSectionViewStyle"};
  }
}

// The view styles' default depends on the drawing's measurement: "Metric50" when it is 1,
// "Imperial24" otherwise. Table and multileader styles use one name for both.
QeString defaultStyleName(QeDbDatabase* database, VarKind kind) {
  if (kind == VarKind::TableStyle || kind == VarKind::MLeaderStyle) return QeString(u"Standard");
  return QeString(database->getMEASUREMENT() == 1 ? u"Metric50" : u"Imperial24");
}

// A view style's defaults rename it in its dictionary: it is filed under a
// key no name can be ("*" first), then takes its defaults and its name.
QeDbObjectId filedWithDefaults(QeDbModelDocViewStyle* style, QeDbDatabase* database, const QeString& name) {
  QeString provisional(u"*");
  provisional += name;
  // Unlike the table and multileader styles, a view style joins the database before it takes its
  // defaults, since the defaults work on its dictionary entry. The name is set again only if the
  // defaults left another one.
  const QeDbObjectId id = style->addToDatabase(database, provisional);
  style->setDatabaseDefaults(database);
  if (style->getName() != name) style->setName(name);
  return id;
}

// The default style of a style dictionary, made as a new drawing makes it:
// given the drawing's defaults and added under its name (a style's name is
// its key in the dictionary).
QeDbObjectId makeDefaultStyle(QeDbDatabase* database, VarKind kind, const QeString& name) {
  switch (kind) {
    case VarKind::TableStyle: {
      // A class without a descriptor is not registered and no style of it can be made. The error
      // reaches restoreVariables, which reports the entry and goes on with the next row.
      if (!QeDbTableStyle::desc()) throw QeError(eQeNotInitializedYet);
      QeSmartPtr<QeDbTableStyle> style = QeDbTableStyle::createObject();
      style->setDatabaseDefaults(database);
      return style->addToDatabase(database, name);
    }
    case VarKind::MLeaderStyle: {
      if (!QeDbMLeaderStyle::desc()) throw QeError(eQeNotInitializedYet);
      QeSmartPtr<QeDbMLeaderStyle> style = QeDbMLeaderStyle::createObject();
      style->setDatabaseDefaults(database);
      return style->postMLeaderStyleToDb(database, name);
    }
    case VarKind::DetailStyle: {
      if (!QeDbDetailViewStyle::desc()) throw QeError(eQeNotInitializedYet);
      return filedWithDefaults(QeDbDetailViewStyle::createObject().get(), database, name);
    }
    default: {
      if (!QeDbSectionViewStyle::desc()) throw QeError(eQeNotInitializedYet);
      return filedWithDefaults(QeDbSectionViewStyle::createObject().get(), database, name);
    }
  }
}

// The style of a name, the default style for the empty name. The default
// style is made whenever its dictionary lacks it, also when the name asked
// for then turns out to be missing (eQeInvalidInput).
QeDbObjectId styleIdOfName(QeDbDatabase* database, VarKind kind, const QeString& text) {
  // Two examples: the empty name in a dictionary without the default makes the default and returns
  // it, while an unknown name in the same dictionary makes the default as well and then raises
  // eQeInvalidInput, so the variable is not set.
  const StyleKind style = styleKindOf(kind);
  const QeString defaultName = defaultStyleName(database, kind);
  QeDbObjectId defaultId;
  {
    // The inner block closes the dictionary, open for read here, before makeDefaultStyle adds a
    // style to it.
    QeDbObjectPtr object = openId((database->*style.dictionary)(true), QeDb::kForRead);
    QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
    if (!dictionary && object) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbDictionary::desc());
    // One that cannot be had at all holds no style of the name either.
    if (!dictionary) throw QeError(eQeInvalidInput);
    defaultId = dictionary->getIdAt(defaultName);
    if (!text.isEmpty()) {
      const QeDbObjectId id = dictionary->getIdAt(text);
      // A style found by its name is returned at once, so in that case a missing default is not
      // made.
      if (!id.isNull()) return id;
    }
  }
  if (defaultId.isNull()) defaultId = makeDefaultStyle(database, kind, defaultName);
  if (!text.isEmpty()) throw QeError(eQeInvalidInput);
  return defaultId;
}

// Reads an entry as its row says; false when the text gives no value.
bool readVariable(const QeDbDictionaryVar* entry, VarKind kind, VarValue& value) {
  // An empty text is no value for a number or a flag, and the entry is then skipped without a
  // report. For the style and scale kinds empty is a meaning of its own: the default style, or no
  // scale.
  const QeString text = entry->value();
  switch (kind) {
    case VarKind::Int:
      if (text.isEmpty()) return false;
      value.i = qedbParseDecimalInt(text);
      return true;
    case VarKind::Bool:
      if (text.isEmpty()) return false;
      value.b = qedbParseDecimalInt(text) != 0;
      return true;
    case VarKind::Double:
      if (text.isEmpty()) return false;
      value.d = text.toDouble();
      return true;
    case VarKind::Point: return entry->valueAsPoint2d(value.p);
    default: value.s = text; return true;
  }
}

// Turns names into objects where the kind needs it. Lookups and setters may throw; the only caller
// catches that for each entry.
void applyVariable(QeDbDatabase* database, const VarRow& row, const VarValue& value) {
  switch (row.kind) {
    case VarKind::TableStyle: database->setCTABLESTYLE(styleIdOfName(database, row.kind, value.s)); return;
    case VarKind::MLeaderStyle: database->setCMLEADERSTYLE(styleIdOfName(database, row.kind, value.s)); return;
    case VarKind::DetailStyle: database->setCVIEWDETAILSTYLE(styleIdOfName(database, row.kind, value.s)); return;
    case VarKind::SectionStyle: database->setCVIEWSECTIONSTYLE(styleIdOfName(database, row.kind, value.s)); return;
    case VarKind::Transparency: database->setCETRANSPARENCY(qedbTransparencyFromText(value.s)); return;
    case VarKind::Scale: {
      // An empty or unknown name gives no scale, which the setter takes.
      QeRxObjectPtr scale = value.s.isEmpty() ? QeRxObjectPtr() : qedbCollectionScaleByName(database, value.s);
      database->setCANNOSCALE(scale.get());
      return;
    }
    // Reached only by the kinds whose rows carry a function.
    default: row.set(database, value); return;
  }
}

// The restore engine of both file generations. Entries that older files
// keep under a short name are found under it too.
void restoreVariables(QeDbDatabase* database, QeDbDictionary* vars, bool oldFile) {
  // Walks the rows and not the dictionary, so entries no row knows stay as they are. Each row
  // stands alone: one that fails is reported and the rest are still restored.
  for (const VarRow& row : kVarRows) {
    if (row.oldFilesOnly && !oldFile) continue;
    QeString name(row.name);
    QeDbObjectId id = vars->getIdAt(name);
    // The full name wins; the short one is tried only for an old file that lacks it.
    if (id.isNull() && oldFile)
      if (const char16_t* shortName = shortNameOf(name)) id = vars->getIdAt(QeString(shortName));
    QeDbObjectPtr object = openId(id, QeDb::kForWrite);
    if (!object) continue;
    QeDbDictionaryVarPtr entry = QeDbDictionaryVarPtr::cast(object.get());
    // An object under the right key that is not a dictionary variable is reported and left in
    // place.
    if (!entry) {
      qedbReportRoundTripEntry(database, name, nullptr);
      continue;
    }
    try {
      VarValue value;
      if (!readVariable(entry.get(), row.kind, value)) continue;
      if (oldFile && name == QeString(u"INDEXCTL")) {
        // Only the two low bits mean anything; the text says so afterwards.
        value.i &= 3;
        // The entry's text is rewritten before the setter runs. A stored 7 becomes 3 both in the
        // dictionary and in the header.
        entry->setValue(static_cast<int>(value.i));
      }
      applyVariable(database, row, value);
    } catch (const QeError&) {
      qedbReportRoundTripEntry(database, name, entry.get());
    }
  }
}

QeDbDictionaryPtr openVariableDictionary(QeDbDatabase* database, QeDbDictionary* named) {
  return openContainer(database, named, kVariableDictionary);
}

// TEXTSIZE follows the last height used of the current text style.
void textSizeFromStyle(QeDbDatabase* database, bool direct) {
  QeDbObjectPtr style = openId(database->getTEXTSTYLE(), QeDb::kForRead);
  // With no usable text style TEXTSIZE keeps its value.
  if (!style || qedbcore::textStyleKind(style.get()) < 0) return;
  const double size = qedbcore::textStylePriorSize(style.get());
  // Closed before the size is stored, so the style is not still open while the setter runs.
  style.release();
  if (direct)
    database->dbImpl()->m_header.m_TEXTSIZE = size;
  else
    database->setTEXTSIZE(size);
}

// "COLORDICT" / "MATERIALDICT": the dictionary comes back empty under the
// handle recorded, only when that handle's stub is free; an empty record
// gives nothing.
void recreateDictionary(QeDbDatabase* database, QeDbDictionary* named, QeDbDictionary* record,
                        const char16_t* recordName, const char16_t* entryName) {
  // A dictionary the drawing already has under this name wins over the recorded handle.
  if (named->has(QeString(entryName))) return;
  QeDbObjectPtr object = openId(record->getIdAt(QeString(recordName)), QeDb::kForWrite);
  QeDbXrecordPtr xrecord = QeDbXrecordPtr::cast(object.get());
  if (!xrecord) return;
  const QeResBufPtr value = qedbRoundTripValue(xrecord->rbChain());
  if (!value) return;
  QeDbHandle handle;
  try {
    handle = value->getHandle();
  } catch (const QeError&) {
    qedbReportRoundTripEntry(database, QeString(recordName), nullptr);
    return;
  }
  // Without a handle there is nothing to restore, and a new dictionary under some other handle
  // would not be the one that references in the file point at.
  if (handle.isNull()) return;
  // A handle some object already has is not taken away from it.
  if (!database->objectIdOfHandle(handle, false).isNull()) return;
  QeDbDictionaryPtr dictionary = QeDbDictionary::createObject();
  if (!named->isWriteEnabled()) named->upgradeToWrite();
  // The dictionary joins the database under the recorded handle first and is filed after that, so
  // it keeps the handle by which the rest of the file refers to it.
  database->addObject(dictionary.get(), named->objectId(), handle);
  named->putByName(QeString(entryName), dictionary.get());
}
}  // namespace

// ---------------------------------------------------------------------------

void restoreHeaderVarsFromRoundTripXrec(QeDbDatabase* database) {
  // A drawing without a named-objects dictionary has no records to read, and this is no error. The
  // other load functions in this group begin with the same test.
  if (!database || database->namedObjectsDictionaryId().isNull()) return;
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
  QeDbDictionaryPtr record = openContainer(database, named.get(), kHeaderRecord);
  if (!record) return;
  // An entry that fails is reported and the reading goes on: what comes
  // after it would otherwise be lost with the record, which the load erases.
  constexpr int kInvalidRoundTripR14Data = 70;
  for (const HeaderEntry& entry : kHeaderEntries) {
    // The try covers a single entry, so a bad one costs only its own value.
    const QeString name(entry.name);
    try {
      QeResBufPtr chain;
      // False means there is no entry to use under this name and code, and the variable keeps what
      // the file itself gave it.
      if (!qedbTakeRoundTripXrecord(record.get(), chain, name, entry.code)) continue;
      if (entry.apply)
        entry.apply(database, qedbRoundTripValue(chain).get());
      else
        applyDimStyleData(database, chain);
    } catch (const QeError&) {
      if (QeDbHostAppServices* host = database->appServices()) host->warningCodeOnly(kInvalidRoundTripR14Data);
    }
  }
}

void restoreHeaderVarsFromVarDict(QeDbDatabase* database) {
  // Restores the variable dictionary first, then brings back the two dictionaries recorded by
  // handle, then erases the header record. Anything else in that record must have been read by
  // then, which is why restoreHeaderVarsFromRoundTripXrec is called earlier.
  if (!database || database->namedObjectsDictionaryId().isNull()) return;
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
  if (QeDbDictionaryPtr vars = openVariableDictionary(database, named.get())) {
    // Passing true opens the rows kept for old files as well as the short names.
    restoreVariables(database, vars.get(), true);
    // The writer keeps these under their short names: a full name left
    // standing would travel beside it.
    nameObscuredEntries(vars.get(), true);
    // Consumed here: their values live in the header from now on. Taken
    // out, not erased.
    for (const char16_t* name : {u"PSOLHEIGHT", u"PSOLWIDTH", u"CANNOSCALE"})
      if (vars->has(QeString(name))) vars->remove(QeString(name));
  }
  if (QeDbDictionaryPtr record = openContainer(database, named.get(), kHeaderRecord)) {
    recreateDictionary(database, named.get(), record.get(), u"COLORDICT", u"ACAD_COLOR");
    recreateDictionary(database, named.get(), record.get(), u"MATERIALDICT", u"ACAD_MATERIAL");
    // For an AC1015 file only the two handles above are taken from the record; its other entries
    // go here unread, because the full reading is done for AC1014 and older.
    eraseWithEntries(named.get(), kHeaderRecord, record.get());
  }
  // Runs whether or not the drawing had either dictionary.
  readDwgPropsXrecord(database);
}

void readVariableDictionaryRoundTrip(QeDbDatabase* database) {
  if (!database || database->namedObjectsDictionaryId().isNull()) return;
  {
    // The block closes both dictionaries before the text style is opened below.
    QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
    if (QeDbDictionaryPtr vars = openVariableDictionary(database, named.get()))
      restoreVariables(database, vars.get(), false);
  }
  textSizeFromStyle(database, false);
}

namespace {
// DIMTFILLCLR: the colour value is the third little-endian word of the
// chunk.
QeCmColor colorOfChunk(const QeResBuf* item) {
  // The chunk must hold at least 12 bytes and bytes 8 to 11 are used: 05 00 00 C3 gives
  // 0xC3000005. Each byte is widened to uint32_t before the shift, because a byte of 0x80 or more
  // shifted by 24 would not fit a signed int.
  const QeBinaryData& bytes = item->getBinaryChunk();
  if (bytes.size() < 12) throw QeError(eQeEndOfFile);
  const uint8_t* b = bytes.data() + 8;
  const uint32_t value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  QeCmColor color;
  color.setColor(value);
  return color;
}

// Here the item's code must match exactly, unlike storeDimVar, which accepts any item of a fitting
// form.
struct Rows2007 {
  const char16_t* name;
  int code;
  void (*apply)(QeDbDatabase*, const QeResBuf*);
};

const Rows2007 k2007Rows[] = {
    {u"DIMFXL", 40, [](QeDbDatabase* db, const QeResBuf* v) { db->setDIMFXL(v->getDouble()); }},
    {u"DIMFXLON", 290,
     [](QeDbDatabase* db, const QeResBuf* v) {
       // The byte as stored: anything but 0 and 1 is refused, not rounded.
       const std::optional<int64_t> flag = integerOf(v);
       if (!flag || (*flag != 0 && *flag != 1)) throw QeError_InvalidSysvarValue(QeString(u"DIMFXLON"), 0, 1);
       db->setDIMFXLON(*flag == 1);
     }},
    {u"DIMARCSYM", 70, [](QeDbDatabase* db, const QeResBuf* v) { db->setDIMARCSYM(v->getInt16()); }},
    {u"DIMJOGANG", 40, [](QeDbDatabase* db, const QeResBuf* v) { db->setDIMJOGANG(v->getDouble()); }},
    {u"DIMTFILL", 70, [](QeDbDatabase* db, const QeResBuf* v) { db->setDIMTFILL(v->getInt16()); }},
    {u"DIMTFILLCLR", 1004, [](QeDbDatabase* db, const QeResBuf* v) { db->setDIMTFILLCLR(colorOfChunk(v)); }},
};
}  // namespace

void read2007HeaderVarsRoundTrip(QeDbDatabase* database) {
  if (!database || database->namedObjectsDictionaryId().isNull()) return;
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
  QeDbDictionaryPtr record = openContainer(database, named.get(), k2007Record);
  if (!record) return;
  // The names are gathered first, so no iterator stands on the record while the setters change the
  // drawing.
  std::vector<QeString> names;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(record.get(), 1); !it->done(); it->next())
    names.push_back(it->name());
  for (const QeString& name : names) {
    QeDbObjectPtr object = openId(record->getIdAt(name), QeDb::kForRead);
    QeDbXrecordPtr xrecord = QeDbXrecordPtr::cast(object.get());
    if (!xrecord) continue;
    const QeResBufPtr value = qedbRoundTripValue(xrecord->rbChain());
    if (!value) continue;
    // Names match without regard to case. A name in this table is handled by its row alone; others
    // are looked up among the dimension variables, and a name unknown to both is dropped.
    const Rows2007* known = nullptr;
    for (const Rows2007& row : k2007Rows)
      if (name.compareIgnoringCase(QeString(row.name)) == 0) known = &row;
    try {
      if (known) {
        // A known name with another group code is skipped without a report, and its value goes
        // when the record is erased.
        if (value->restype() != known->code) continue;
        known->apply(database, value.get());
      } else if (const QeDimVar::Info* row = QeDimVar::byName(name)) {
        // Newer dimension variables (the extension linetypes among them)
        // travel the same way.
        storeDimVar(database, *row, value.get(), false);
      }
    } catch (const QeError&) {
      // A refused value is reported and the next name is read, so one bad entry does not cost the
      // others.
      qedbReportRoundTripEntry(database, name, nullptr);
    }
  }
  // The record is erased whatever could be read from it, so its values are not applied again at a
  // later load.
  eraseWithEntries(named.get(), k2007Record, record.get());
}

// ---------------------------------------------------------------------------
// Writers

namespace {
// Replaces an entry: the old record is taken out and erased before the new one is filed, so it
// does not stay in the database without an owner. The chain is set once the new record is in the
// dictionary.
void putRecord(QeDbDictionary* record, const QeString& name, const QeResBufPtr& chain) {
  const QeDbObjectId old = record->getIdAt(name);
  if (!old.isNull()) {
    record->remove(name);
    qedbEraseObject(old);
  }
  QeDbXrecordPtr xrecord = QeDbXrecord::createObject();
  record->putByName(name, xrecord.get());
  xrecord->setFromRbChain(chain.get());
}

QeResBufPtr handleItem(int code, const QeDbObjectId& id) {
  QeResBufPtr item = QeResBuf::newWithRestype(code);
  // A null id is written as a null handle, so the entry exists but gives the reader nothing to
  // set.
  item->setHandle(id.isNull() ? QeDbHandle() : id.handle());
  return item;
}

QeResBufPtr pointItem(const QeGePoint3d& point) {
  QeResBufPtr item = QeResBuf::newWithRestype(10);
  item->setPoint3d(point);
  return item;
}

int32_t lwetcUnion(QeDbDatabase* db) {
  // Packs the values applyLwetcUnion takes apart. Lineweight index 5, end caps 1, join style 2,
  // LWDISPLAY on, XEDIT off and EXTNAMES on, with the rest off, give 5 + 32 + 256 + 1024 + 2048 =
  // 3365.
  int32_t k = lineweightToIndex(db->getCELWEIGHT()) & 31;
  k |= (db->getENDCAPS() & 3) << 5;
  k |= (db->getJOINSTYLE() & 3) << 7;
  if (!db->getLWDISPLAY()) k |= 1 << 9;
  if (!db->getXEDIT()) k |= 1 << 10;
  if (db->getEXTNAMES()) k |= 1 << 11;
  if (db->dbImpl()->m_header.m_PSTYLEMODE) k |= 1 << 13;
  if (db->getOLESTARTUP()) k |= 1 << 14;
  return k;
}

// The value item of a dimension variable that differs from its default,
// or null.
QeResBufPtr dimVarItem(QeDbDatabase* db, const QeDimVar::Info& row, bool metric) {
  const QeDimensionInfo& info = *db->dbImpl();
  // A variable equal to this default is left out of the chain, so it comes back right only if the
  // reader starts from the same measurement's defaults.
  const double fallback = metric ? row.metricDefault : row.imperialDefault;
  // The index comes from the row's position in memory, so the row must be a reference into
  // QeDimVar::table() itself; a copy would give a meaningless index.
  const int index = int(&row - QeDimVar::table());
  switch (row.kind) {
    case QeDimVar::Kind::Real: {
      const double value = info.numberAt(index);
      // An exact comparison: the smallest difference from the default is written.
      return value == fallback ? QeResBufPtr() : QeResBuf::newDouble(40, value);
    }
    case QeDimVar::Kind::Text: {
      // For texts and ids "nothing set" is the value left out, and the row's numeric default plays
      // no part.
      const QeString value = info.textAt(index);
      return value.isEmpty() ? QeResBufPtr() : QeResBuf::newString(1, value);
    }
    case QeDimVar::Kind::Id: {
      const QeDbObjectId value = info.idAt(index);
      return value.isNull() ? QeResBufPtr() : handleItem(340, value);
    }
    case QeDimVar::Kind::Color: {
      QeCmColor byBlock;
      byBlock.setColorMethod(QeCm::kByBlock);
      const QeCmColor value = info.colorAt(index);
      // By-block counts as the default here. For other colours only the colour index travels.
      return value == byBlock ? QeResBufPtr() : QeResBuf::newInt16(70, int16_t(value.colorIndex()));
    }
    default: {
      const double value = info.numberAt(index);
      if (row.kind == QeDimVar::Kind::Flag) {
        // A flag is set or not, whatever byte it holds.
        const bool set = value != 0;
        // A flag holding 2 with a default of 1 counts as unchanged, because both mean set.
        return set == (fallback != 0) ? QeResBufPtr() : QeResBuf::newInt16(70, set ? 1 : 0);
      }
      return value == fallback ? QeResBufPtr() : QeResBuf::newInt16(70, int16_t(int32_t(value)));
    }
  }
}
}  // namespace

void saveHeaderVarsToRoundTripXrec(QeDbDatabase* database) {
  // Saving without a database is an error of the caller and throws, whereas the load functions
  // return quietly.
  if (!database) throw QeError(eQeNullObjectPointer);
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
  // Nothing of an earlier record outlives this one: its entries would speak
  // of dictionaries and values the drawing no longer has.
  if (QeDbObjectPtr existing = openId(named->getIdAt(kHeaderRecord), QeDb::kForWrite)) {
    QeDbDictionaryPtr earlier;
    earlier = existing;  // eQeNotThatKindOfClass for another class
    eraseWithEntries(named.get(), kHeaderRecord, earlier.get());
  }
  QeDbDictionaryPtr record = QeDbDictionary::createObject();
  named->putByName(kHeaderRecord, record.get());
  QeDbDatabase* db = database;
  // Entries go through putRecord, so a name put twice keeps the later chain and the earlier record
  // is erased.
  auto put = [&](const char16_t* name, const QeResBufPtr& item) { putRecord(record.get(), QeString(name), item); };
  // Cast to uint16_t so that a negative value fills just the low 16 bits; the reader casts back to
  // int16_t.
  put(u"TSTACKALIGN", QeResBuf::newInt32(90, uint16_t(db->getTSTACKALIGN())));
  put(u"TSTACKSIZE", QeResBuf::newInt32(90, uint16_t(db->getTSTACKSIZE())));
  put(u"HYPERLINKBASE", QeResBuf::newString(1, db->getHYPERLINKBASE()));
  put(u"STYLESHEET", QeResBuf::newString(1, db->getSTYLESHEET()));
  const struct {
    const char16_t* name;
    QeDbObjectId id;
  } dictionaries[] = {{u"LAYOUTDICT", db->layoutDictionaryId(false)},
                      {u"PLOTSETDICT", db->plotSettingsDictionaryId(false)},
                      {u"PLOTSTYLNAMDICT", db->plotStyleNameDictionaryId(false)}};
  // Only a dictionary that really opens is recorded. For a missing one no entry is written, and
  // the reader keeps the id it has.
  for (const auto& d : dictionaries)
    if (openId(d.id, QeDb::kForRead)) put(d.name, handleItem(340, d.id));
  put(u"LWETCUNION", QeResBuf::newInt32(90, lwetcUnion(db)));
  put(u"INSUNITS", QeResBuf::newInt32(90, db->getINSUNITS()));
  put(u"CEPSNTYPE", QeResBuf::newInt32(90, db->getCEPSNTYPE()));
  put(u"CEPSNID", handleItem(340, db->getCEPSNID()));
  put(u"FINGERPRINTGUID", QeResBuf::newString(1, db->getFINGERPRINTGUID()));
  put(u"VERSIONGUID", QeResBuf::newString(1, db->getVERSIONGUID()));
  put(u"PSVPSCALE", QeResBuf::newDouble(40, db->getPSVPSCALE()));
  // Read from the header directly, matching the way the reader stores them.
  const QeDbHeaderVariables& header = db->dbImpl()->m_header;
  put(u"PUCSORTHOREF", handleItem(340, header.m_curPUcsOrthoRefId));
  put(u"PUCSORTHOVIEW", QeResBuf::newInt16(70, db->getPUCSORTHOVIEW()));
  put(u"PUCSBASE", handleItem(340, db->getPUCSBASE()));
  put(u"PUCSORGTOP", pointItem(db->getPUCSORGTOP()));
  put(u"PUCSORGBOTTOM", pointItem(db->getPUCSORGBOTTOM()));
  put(u"PUCSORGLEFT", pointItem(db->getPUCSORGLEFT()));
  put(u"PUCSORGRIGHT", pointItem(db->getPUCSORGRIGHT()));
  put(u"PUCSORGFRONT", pointItem(db->getPUCSORGFRONT()));
  put(u"PUCSORGBACK", pointItem(db->getPUCSORGBACK()));
  put(u"UCSORTHOREF", handleItem(340, header.m_curUcsOrthoRefId));
  put(u"UCSORTHOVIEW", QeResBuf::newInt16(70, db->getUCSORTHOVIEW()));
  put(u"UCSBASE", handleItem(340, db->getUCSBASE()));
  put(u"UCSORGTOP", pointItem(db->getUCSORGTOP()));
  put(u"UCSORGBOTTOM", pointItem(db->getUCSORGBOTTOM()));
  put(u"UCSORGLEFT", pointItem(db->getUCSORGLEFT()));
  put(u"UCSORGRIGHT", pointItem(db->getUCSORGRIGHT()));
  put(u"UCSORGFRONT", pointItem(db->getUCSORGFRONT()));
  put(u"UCSORGBACK", pointItem(db->getUCSORGBACK()));

  const bool metric = db->getMEASUREMENT() != 0;
  // Builds the form applyDimStyleData expects. The head keeps the start of the chain while tail
  // moves to the last item, so each pair is hung on at the end: a 1070 with the variable's code,
  // then its value.
  QeResBufPtr head = QeResBuf::newString(1000, QeString(u"DSTYLE"));
  QeResBufPtr tail = QeResBuf::newString(1002, QeString(u"{"));
  head->setNext(tail.get());
  bool any = false;
  const QeDimVar::Info* rows = QeDimVar::table();
  for (int i = 0; i < QeDimVar::kCount; ++i) {
    QeResBufPtr value = dimVarItem(db, rows[i], metric);
    if (!value) continue;
    QeResBufPtr code = QeResBuf::newInt16(1070, int16_t(rows[i].groupCode));
    tail->setNext(code.get());
    code->setNext(value.get());
    tail = value;
    any = true;
  }
  const QeDbObjectId oldData = record->getIdAt(QeString(u"DIMSTYLEDATA"));
  // With all variables at their defaults no chain is written, and the reader finds no DIMSTYLEDATA
  // entry.
  if (!any) {
    if (!oldData.isNull()) {
      record->remove(QeString(u"DIMSTYLEDATA"));
      qedbEraseObject(oldData);
    }
    return;
  }
  QeResBufPtr close = QeResBuf::newString(1002, QeString(u"}"));
  // The closing brace is required: without it the reader stores the pairs and then raises
  // eQeInvalidDrawing.
  tail->setNext(close.get());
  put(u"DIMSTYLEDATA", head);
}

namespace {
// The style dictionary is made when missing, also for no style: a reader of
// the older file finds every style dictionary (empty ones but the multileader
// styles' are dropped again below).
QeString styleNameOf(QeDbDatabase* database, QeDbObjectId (QeDbDatabase::*dictionaryOf)(bool), const QeDbObjectId& id) {
  const QeDbObjectId dictionaryId = (database->*dictionaryOf)(true);
  if (id.isNull()) return QeString();
  QeDbObjectPtr object = openId(dictionaryId, QeDb::kForRead);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  // An id the dictionary does not list, or a dictionary that does not open, must not stop the
  // save; without a dictionary the style is written as the empty name.
  return dictionary ? dictionary->nameAt(id) : QeString();
}

// An empty style dictionary goes, and the entry that names its style.
void dropEmptyStyleDictionary(QeDbDatabase* db, QeDbDictionary* named, QeDbDictionaryPtr& vars, const char16_t* entry,
                              const char16_t* variable) {
  QeDbObjectPtr object = openId(named->getIdAt(QeString(entry)), QeDb::kForWrite);
  if (!object) return;
  QeDbDictionaryPtr dictionary;
  dictionary = object;  // eQeNotThatKindOfClass for another class
  // Only an empty dictionary is dropped. The variable that names its style goes first, so no name
  // is left pointing into a dictionary the file does not have.
  if (dictionary->entryCount() != 0) return;
  if (vars && vars->has(QeString(variable))) {
    if (!vars->isWriteEnabled()) vars->upgradeToWrite();
    vars->remove(QeString(variable));
  }
  if (!named->isWriteEnabled()) named->upgradeToWrite();
  named->remove(QeString(entry));
  (void)db;
}
}  // namespace

void writeVariableDictionaryRoundTrip(QeDbDatabase* database) {
  // Works in two parts: the variable dictionary inside the block, then the handles of the colour
  // and material dictionaries in the header record.
  if (!database) throw QeError(eQeNullObjectPointer);
  QeDbDatabase* db = database;
  // Opened for read and raised to write only where an entry is added or removed, so a drawing that
  // needs neither leaves this dictionary unmodified.
  QeDbDictionaryPtr named = openNamedObjects(db, QeDb::kForRead);
  QeDbDictionaryPtr vars;
  {
    // Undo is off just for this block, which covers the variable dictionary and its entries. The
    // work on the header record comes after it and is recorded as usual.
    QeDbUndoSuppressionGuard undoOff(db);
    if (QeDbObjectPtr object = openId(named->getIdAt(kVariableDictionary), QeDb::kForWrite)) {
      vars = object;  // eQeNotThatKindOfClass for another class
    } else {
      vars = QeDbDictionary::createObject();
      named->upgradeToWrite();
      named->putByName(kVariableDictionary, vars.get());
    }
    // The last argument is the value that a missing entry stands for. It has to agree with what a
    // reader assumes when the entry is not there, or a value left out would come back changed.
    auto storeInt = [&](const char16_t* name, int32_t value, int32_t absent) {
      storeDictionaryVariableInt(db, vars, QeString(name), value, absent);
    };
    auto storeBool = [&](const char16_t* name, bool value, bool absent) {
      storeDictionaryVariableBool(db, vars, QeString(name), value, absent);
    };
    auto storeDouble = [&](const char16_t* name, double value, double absent) {
      storeDictionaryVariableDouble(db, vars, QeString(name), value, absent);
    };
    auto storeText = [&](const char16_t* name, const QeString& value) {
      storeDictionaryVariableString(db, vars, QeString(name), value, QeString());
    };
    storeText(u"CTABLESTYLE", styleNameOf(db, &QeDbDatabase::tableStyleDictionaryId, db->getCTABLESTYLE()));
    storeText(u"CMLEADERSTYLE", styleNameOf(db, &QeDbDatabase::mleaderStyleDictionaryId, db->getCMLEADERSTYLE()));
    storeBool(u"ANNOALLVISIBLE", db->getANNOALLVISIBLE(), true);
    storeInt(u"ANNOTATIVEDWG", db->getANNOTATIVEDWG(), 0);
    storeBool(u"MSLTSCALE", db->getMSLTSCALE(), true);
    storeInt(u"LAYEREVAL", db->getLAYEREVAL(), 1);
    storeInt(u"LAYERNOTIFY", db->getLAYERNOTIFY(), 15);
    storeInt(u"LIGHTINGUNITS", db->getLIGHTINGUNITS(), 2);
    storeInt(u"LIGHTSINBLOCKS", db->getLIGHTSINBLOCKS(), 1);
    storeInt(u"DBCSTATE", db->getDBCSTATE(), 0);
    storeInt(u"INTERSECTIONCOLOR", db->getINTERSECTIONCOLOR(), 257);
    storeBool(u"INTERSECTIONDISPLAY", db->getINTERSECTIONDISPLAY(), false);
    storeInt(u"HALOGAP", db->getHALOGAP(), 0);
    // Entries left by an earlier save carry the short names. They get their full names back so the
    // two stores below meet them, and are shortened again afterwards; otherwise both names could
    // stand side by side.
    nameObscuredEntries(vars.get(), false);
    storeInt(u"OBSCUREDCOLOR", db->getOBSCUREDCOLOR(), 257);
    storeInt(u"OBSCUREDLTYPE", db->getOBSCUREDLTYPE(), 0);
    nameObscuredEntries(vars.get(), true);
    storeInt(u"INDEXCTL", db->getINDEXCTL(), 0);
    storeText(u"PROJECTNAME", db->getPROJECTNAME());
    storeInt(u"SORTENTS", db->getSORTENTS(), 127);
    storeInt(u"DIMASSOC", db->getDIMASSOC(), 2);
    storeBool(u"HIDETEXT", db->getHIDETEXT(), true);
    storeInt(u"DRAWORDERCTL", db->getDRAWORDERCTL(), 3);
    storeBool(u"HPINHERIT", db->getHPINHERIT(), false);
    storeDictionaryVariablePoint2d(db, vars, QeString(u"HPORIGIN"), db->getHPORIGIN(), QeGePoint2d(0.0, 0.0));
    storeInt(u"FIELDEVAL", db->getFIELDEVAL(), 31);
    storeDouble(u"MSOLESCALE", db->getMSOLESCALE(), 1.0);
    storeInt(u"UPDATETHUMBNAIL", db->getUPDATETHUMBNAIL(), 15);
    // Absent, a reader keeps the default of the drawing's measurement.
    const bool metric = db->getMEASUREMENT() != 0;
    // With a metric drawing 5.0 and 80.0 are the values a missing entry stands for, with an
    // imperial one 0.25 and 4.0.
    storeDouble(u"PSOLWIDTH", db->getPSOLWIDTH(), metric ? 5.0 : 0.25);
    storeDouble(u"PSOLHEIGHT", db->getPSOLHEIGHT(), metric ? 80.0 : 4.0);
    storeInt(u"DWFFRAME", db->getDWFFRAME(), 2);
    storeInt(u"DXEVAL", db->getDXEVAL(), 12);
    storeInt(u"GEOLATLONGFORMAT", db->getGEOLATLONGFORMAT(), 1);
    storeInt(u"GEOMARKERVISIBILITY", db->getGEOMARKERVISIBILITY(), 1);
    storeInt(u"PREVIEWTYPE", db->getPREVIEWTYPE(), 0);
    storeInt(u"EXPORTMODELSPACE", db->getEXPORTMODELSPACE(), 0);
    storeInt(u"EXPORTPAPERSPACE", db->getEXPORTPAPERSPACE(), 0);
    storeInt(u"EXPORTPAGESETUP", db->getEXPORTPAGESETUP(), 0);
    storeInt(u"FRAME", db->getFRAME(), 3);
    storeInt(u"PDFFRAME", db->getPDFFRAME(), 1);
    storeInt(u"XCLIPFRAME", db->getXCLIPFRAME(), 2);
    storeInt(u"MESHTYPE", db->getMESHTYPE(), 1);
    storeInt(u"SKYSTATUS", db->getSKYSTATUS(), 0);
    storeDictionaryVariableString(db, vars, QeString(u"CETRANSPARENCY"),
                                  qedbTransparencyToText(db->getCETRANSPARENCY()), QeString(u"0"));
    storeText(u"CVIEWDETAILSTYLE",
              styleNameOf(db, &QeDbDatabase::detailViewStyleDictionaryId, db->getCVIEWDETAILSTYLE()));
    storeText(u"CVIEWSECTIONSTYLE",
              styleNameOf(db, &QeDbDatabase::sectionViewStyleDictionaryId, db->getCVIEWSECTIONSTYLE()));
    storeInt(u"WIPEOUTFRAME", db->getWIPEOUTFRAME(), 1);
    storeInt(u"POINTCLOUDCLIPFRAME", db->getPOINTCLOUDCLIPFRAME(), 2);

    // Must come after the stores above, because styleNameOf makes a missing style dictionary when
    // asked for a name, and one made just for that is still empty here.
    dropEmptyStyleDictionary(db, named.get(), vars, u"ACAD_TABLESTYLE", u"CTABLESTYLE");
    // Always there, so a reader of the file finds them.
    if (!qedbVariableDictionaryEntry(db, vars, QeString(u"DIMASSOC"), QeDb::kForRead))
      qedbVariableDictionaryEntry(db, vars, QeString(u"DIMASSOC"), QeDb::kForWrite)->setValue(int(db->getDIMASSOC()));
    // True is the value a missing HIDETEXT stands for, so the store above may have left no entry;
    // one is made here all the same.
    if (!qedbVariableDictionaryEntry(db, vars, QeString(u"HIDETEXT"), QeDb::kForRead))
      qedbVariableDictionaryEntry(db, vars, QeString(u"HIDETEXT"), QeDb::kForWrite)->setValue(bool(db->getHIDETEXT()));
    dropEmptyStyleDictionary(db, named.get(), vars, u"ACAD_DETAILVIEWSTYLE", u"CVIEWDETAILSTYLE");
    dropEmptyStyleDictionary(db, named.get(), vars, u"ACAD_SECTIONVIEWSTYLE", u"CVIEWSECTIONSTYLE");
  }

  QeDbDictionaryPtr record;
  // The record may be one that saveHeaderVarsToRoundTripXrec has just made, in which case the
  // handles below join its entries.
  if (QeDbObjectPtr object = openId(named->getIdAt(kHeaderRecord), QeDb::kForWrite)) {
    record = object;  // eQeNotThatKindOfClass for another class
    // Taken out, not erased.
    for (const char16_t* name : {u"COLORDICT", u"MATERIALDICT"})
      if (record->has(QeString(name))) record->remove(QeString(name));
  }
  const QeDbObjectId colors = db->colorDictionaryId(false);
  const QeDbObjectId materials = db->materialDictionaryId(false);
  const bool wantColors = static_cast<bool>(openId(colors, QeDb::kForRead));
  const bool wantMaterials = static_cast<bool>(openId(materials, QeDb::kForRead));
  // The old handles are already out of the record at this point, so a drawing without either
  // dictionary leaves no stale handle, and no empty record is made for it.
  if (!wantColors && !wantMaterials) return;
  if (!record) {
    record = QeDbDictionary::createObject();
    if (!named->isWriteEnabled()) named->upgradeToWrite();
    named->putByName(kHeaderRecord, record.get());
  }
  if (wantColors) putRecord(record.get(), QeString(u"COLORDICT"), handleItem(340, colors));
  if (wantMaterials) putRecord(record.get(), QeString(u"MATERIALDICT"), handleItem(340, materials));
}

// ---------------------------------------------------------------------------
// Version conversion

namespace {
// Pointers to the table getters, so that loops can visit all nine tables. downgradeToOlderVersion
// picks them by index, so a change of order here also changes the order in which it saves.
QeDbObjectId (QeDbDatabase::*const kTables[9])() const = {
    &QeDbDatabase::blockTableId, &QeDbDatabase::layerTableId,    &QeDbDatabase::textStyleTableId,
    &QeDbDatabase::linetypeTableId, &QeDbDatabase::viewTableId, &QeDbDatabase::ucsTableId,
    &QeDbDatabase::viewportTableId, &QeDbDatabase::regAppTableId, &QeDbDatabase::dimStyleTableId};

// Answers false when the dictionary is missing or cannot be opened, where openNamedObjects would
// throw.
bool hasNamedEntry(QeDbDatabase* database, const QeString& name) {
  QeDbObjectPtr object = openId(database->namedObjectsDictionaryId(), QeDb::kForRead);
  QeDbDictionaryPtr named = QeDbDictionaryPtr::cast(object.get());
  return named && !named->getIdAt(name).isNull();
}

void eraseDictionary(QeDbDatabase* database, QeDbObjectId (QeDbDatabase::*dictionaryOf)(bool)) {
  qedbEraseObject((database->*dictionaryOf)(false));
}

// Layouts other than the two spaces go with their blocks; the entries of
// the layout dictionary go (the layouts themselves stay).
void reduceLayouts(QeDbDatabase* database) {
  QeDbObjectPtr object = openId(database->layoutDictionaryId(false), QeDb::kForWrite);
  QeDbDictionaryPtr layouts = QeDbDictionaryPtr::cast(object.get());
  if (!layouts) return;
  // Collected before anything is removed, since the second loop takes entries out of the
  // dictionary being walked.
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> entries;  // layout, its block
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(layouts.get(), 1); !it->done(); it->next()) {
    QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
    QeSmartPtr<QeDbLayout> layout = QeSmartPtr<QeDbLayout>::cast(object.get());
    // An entry that is not a layout stops the conversion; convertDatabaseVersion then rolls the
    // drawing back.
    if (!layout) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbLayout::desc());
    entries.emplace_back(it->objectId(), layout->blockTableRecordId());
  }
  const QeDbObjectId model = database->modelSpaceId();
  const QeDbObjectId paper = database->paperSpaceId();
  for (const auto& [layout, block] : entries) {
    // The model space block and the current paper space block are kept. Another layout's block is
    // erased, while the entry is removed for all of them.
    if (!block.isNull() && block != model && block != paper) block.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
    layouts->remove(layout);
  }
}
}  // namespace

void upgradeHeaderFromOlderVersion(QeDbDatabase* database, int sourceVersion) {
  if (!database) throw QeError(eQeNullObjectPointer);
  // What older releases lack, stored as the file's own values are: no check,
  // no notification, no undo. A file that carries the header record was
  // written from a newer drawing: its dimension variables are in the record
  // (a default one left out), so the old release's text movement would
  // overwrite what the drawing had.
  QeDbDatabaseImpl* impl = database->dbImpl();
  // Files older than AC1012 give no separate precision here, so both dimension precisions follow
  // LUPREC.
  if (sourceVersion < QeDbVersion::kAC1012) {
    const std::int16_t precision = database->getLUPREC();
    impl->m_DIMDEC = precision;
    impl->m_DIMTDEC = precision;
  }
  // The record must be looked for before the two calls below, because the second one erases it.
  if (sourceVersion < QeDbVersion::kAC1015 && !hasNamedEntry(database, kHeaderRecord)) impl->m_DIMTMOVE = 2;
  // An AC1014 file goes through both calls, an AC1015 file through the second alone, a newer one
  // through neither. The order is fixed: the first reads the record that the second erases.
  if (sourceVersion <= QeDbVersion::kAC1014) restoreHeaderVarsFromRoundTripXrec(database);
  if (sourceVersion <= QeDbVersion::kAC1015) restoreHeaderVarsFromVarDict(database);
  // Tells upgradeFromOlderVersion that the header part has been done and must not run again.
  impl->m_oldHeaderUpgraded = true;
}

void upgradeFromOlderVersion(QeDbDatabase* database, int fileFormat, int sourceVersion) {
  if (!database) throw QeError(eQeNullObjectPointer);
  // Taken once: the header record is gone after the first run, and the old
  // release's values would then overwrite the ones it held.
  QeDbDatabaseImpl* impl = database->dbImpl();
  // The header step may have been run earlier by a separate call. The flag is then used up and
  // cleared, so a later upgrade of the same database starts afresh.
  if (!impl->m_oldHeaderUpgraded) upgradeHeaderFromOlderVersion(database, sourceVersion);
  impl->m_oldHeaderUpgraded = false;
  // Done before the test for a running load, so the text size is set even when the objects cannot
  // be visited yet.
  textSizeFromStyle(database, true);
  if (qedbCurrentController(database)) return;  // objects still to come from the file
  if (database->namedObjectsDictionaryId().isNull()) return;
  // The named-objects dictionary is restored before the tables and released before they are
  // opened. The error for a wrong class is raised before anything is restored.
  QeDbObjectPtr named = database->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  if (!QeDbDictionaryPtr::cast(named.get())) throw QeError_NotThatKindOfClass(named->classDescriptor(), QeDbDictionary::desc());
  named->restoreAfterLoad(fileFormat, sourceVersion);
  named.release();
  for (auto table : kTables) {
    QeDbObjectPtr object = openId((database->*table)(), QeDb::kForWrite);
    if (!object) {
      // Every drawing has its nine tables; one missing is said, not followed.
      if (QeDbHostAppServices* host = database->appServices()) host->warningCodeOnly(eQeNullObjectId);
      continue;
    }
    object->restoreAfterLoad(fileFormat, sourceVersion);
  }
  // A threaded load's block records leave their entities to this walk.
  if (database->multiThreadMode() != 2) return;
  QeDbObjectPtr blocks;
  if (database->blockTableId().openObject(blocks, QeDb::kForRead) != 0) return;
  QeSmartPtr<QeDbBlockTable> table = QeDbBlockTable::cast(blocks.get());
  if (!table) throw QeError_NotThatKindOfClass(blocks->classDescriptor(), QeDbBlockTable::desc());
  for (QeDbSymbolTableIteratorPtr it = qedbblocktable::makeIterator(table.get(), true, true); !it->done();
       it->step(true, true)) {
    QeDbObjectPtr opened = it->getRecordId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(opened.get());
    if (!record) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbBlockTableRecord::desc());
    // Each block record is open for write while its entities are restored, and is closed at the
    // end of its turn of the loop.
    qedbblock::restoreEntitiesAfterLoad(record.get(), fileFormat, sourceVersion);
  }
}

namespace {

// The xref blocks whose dependent records have names too long for the
// target: marked on their stubs while the records convert, and unmarked
// however the conversion ends.
class LongNameXrefMarks {
public:
  // Takes the flags off again, also when an exception leaves downgradeToOlderVersion halfway. A
  // null id has no stub to clear and is skipped.
  ~LongNameXrefMarks() {
    for (const QeDbObjectId& id : m_blocks)
      if (!id.isNull()) id.stub()->clearFlags(QeDbStubFlags::kLongNameXref);
  }
  void collect(QeDbDatabase* db) {
    for (auto table : kTables) {
      QeDbObjectPtr object = (db->*table)().openObjectOrThrow(QeDb::kForRead);
      auto* symbols = dynamic_cast<QeDbSymbolTable*>(object.get());
      if (!symbols) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbSymbolTable::desc());
      // The blocks found in the nine tables are added to one list. If a later table throws, those
      // already in the list are still unmarked by the destructor.
      qedbCollectLongNameXrefBlocks(symbols, m_blocks);
    }
  }

private:
  std::vector<QeDbObjectId> m_blocks;
};

}  // namespace

void downgradeToOlderVersion(QeDbDatabase* database, int fileFormat, int target) {
  if (!database) throw QeError(eQeNullObjectPointer);
  QeDbDatabase* db = database;
  // Declared before the version guard, so it is destroyed after it: the flags are taken off once
  // the conversion version has been put back.
  LongNameXrefMarks marks;
  // Sets the database's conversion version for the length of the downgrade and puts the former
  // value back on the way out, by return or by exception. It refers to the slot directly, so the
  // database must outlive it.
  struct ConversionVersion {
    int& slot;
    int before;
    ConversionVersion(int& s, int target) : slot(s), before(s) { slot = target; }
    ~ConversionVersion() { slot = before; }
  } converting(db->dbImpl()->m_conversionVersion, target);
  // Cleared before anything converts, so the data written by the last call of this function stems
  // from this conversion only.
  qedbClearRecomposeIds(db);
  if (target <= 25 && !qedbSaveRoundTrip(db)) eraseDictionary(db, &QeDbDatabase::visualStyleDictionaryId);
  if (target <= 23 && fileFormat == 0) qedbRebuildVXTable(db);
  // Without round-trip data these dictionaries could not be brought back by a later load, and they
  // are erased. With it they stay, and writeVariableDictionaryRoundTrip notes the handles of the
  // first two.
  if (target <= 23 && !qedbSaveRoundTrip(db)) {
    eraseDictionary(db, &QeDbDatabase::colorDictionaryId);
    eraseDictionary(db, &QeDbDatabase::materialDictionaryId);
    eraseDictionary(db, &QeDbDatabase::tableStyleDictionaryId);
    eraseDictionary(db, &QeDbDatabase::mleaderStyleDictionaryId);
  }
  if (target >= 17 && target <= 21) {
    if (!qedbSaveRoundTrip(db)) {
      eraseDictionary(db, &QeDbDatabase::layoutDictionaryId);
      eraseDictionary(db, &QeDbDatabase::plotSettingsDictionaryId);
      eraseDictionary(db, &QeDbDatabase::plotStyleNameDictionaryId);
    } else {
      // A non-zero file format loses its extra layouts and the plot style names even when
      // round-trip data is kept.
      if (fileFormat != 0) {
        reduceLayouts(db);
        eraseDictionary(db, &QeDbDatabase::plotStyleNameDictionaryId);
      }
      // Must run before writeVariableDictionaryRoundTrip: this call erases the earlier header
      // record and starts a new one, and would take the colour and material handles with it. With
      // file format 1 only the targets 20 and 21 get the record.
      if (fileFormat == 0 || (fileFormat == 1 && target > 19)) saveHeaderVarsToRoundTripXrec(db);
    }
    if (fileFormat != 0) eraseDictionary(db, &QeDbDatabase::tableStyleDictionaryId);
  }
  // The blocks have to be marked before the table records are saved below, since the marks are
  // meant for that step.
  if (target <= 21) marks.collect(db);
  if (target < 25) {
    if (qedbSaveRoundTrip(db))
      writeVariableDictionaryRoundTrip(db);
    else
      qedbRemoveRoundTripVariables(db);
  }
  if (target >= 17 && target <= 23) writeDwgPropsXrecord(db);
  // Not the order of kTables: the dimension styles come before the registered applications, which
  // go last, so anything the other tables add to that table while they are saved is already in it.
  for (auto table : {kTables[0], kTables[1], kTables[2], kTables[3], kTables[4], kTables[5], kTables[6], kTables[8],
                     kTables[7]}) {
    QeDbObjectPtr object = (db->*table)().openObjectOrThrow(QeDb::kForWrite);
    object->impl()->saveRoundTripData(object.get(), fileFormat, target);
    object->downgradeFromWrite();
  }
  {
    // The dictionary is saved after the tables, and its own saveRoundTripData runs after the
    // variables below are stored, so it sees the final entries.
    QeDbObjectPtr named = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    if (!QeDbDictionaryPtr::cast(named.get()))
      throw QeError_NotThatKindOfClass(named->classDescriptor(), QeDbDictionary::desc());
    {
      QeDbUndoSuppressionGuard undoOff(db);
      QeDbDictionaryPtr vars;
      if (QeDbObjectPtr object = openId(QeDbDictionaryPtr::cast(named.get())->getIdAt(kVariableDictionary),
                                        QeDb::kForWrite))
        vars = object;  // eQeNotThatKindOfClass for another class
      const QeRxObjectPtr scale = db->dbImpl()->m_header.m_CANNOSCALE;
      // The scale is written when the drawing has one and either the target is at least 25 or
      // round-trip data is kept.
      if (scale && (target >= 25 || qedbSaveRoundTrip(db)))
        storeDictionaryVariableString(db, vars, QeString(u"CANNOSCALE"), qedbAnnotationScaleName(scale.get()),
                                      QeString());
      if (target < 27 && qedbSaveRoundTrip(db))
        storeDictionaryVariableBool(db, vars, QeString(u"MSLTSCALE"), bool(db->getMSLTSCALE()), false);
    }
    named->impl()->saveRoundTripData(named.get(), fileFormat, target);
  }
  qedbWriteRecomposeData(db);
}

void convertDatabaseVersion(QeDbDatabase* database, int targetVersion, int fileFormat, bool upward) {
  if (!database) throw QeError(eQeNullObjectPointer);
  // Lives until the function returns, so it covers the conversion, the class list and the version
  // stamp.
  QeDbConversionTask task(database);
  if (upward) {
    // The version the reader stamped the drawing with.
    upgradeFromOlderVersion(database, fileFormat, database->originalFileVersion());
  } else {
    // A failure leaves the drawing as it was: the header is kept aside and
    // the objects' changes are undone with the transaction.
    QeDbDatabaseImpl* impl = database->dbImpl();
    // Plain copies of the header and of the dimension part of the database. These are members and
    // not objects, and aborting the transaction does not bring them back, as the lines in the
    // handler show.
    const QeDbHeaderVariables header = impl->m_header;
    const QeDimensionInfo dimensions = *impl;
    database->startTransaction();
    try {
      downgradeToOlderVersion(database, fileFormat, targetVersion);
    } catch (...) {
      database->abortTransaction();
      // Put back after the abort, so whatever the abort itself does to the header is overwritten
      // by the saved values.
      impl->m_header = header;
      // The cast limits the assignment to the dimension variables; the rest of the implementation
      // object is not touched.
      static_cast<QeDimensionInfo&>(*impl) = dimensions;
      // Thrown on, so after a failure neither the class list nor the version stamp below is
      // reached.
      throw;
    }
    database->endTransaction();
  }
  if (targetVersion > QeDbVersion::kAC1009) {
    auto add = [&](const char16_t* name) {
      // A class that is not registered in this program is left out without an error.
      if (QeRxClass* cls = qedbClassByName(QeString(name))) database->addClassToClassDictionary(cls);
    };
    if (targetVersion == QeDbVersion::kAC1012 || targetVersion == QeDbVersion::kAC1014) {
      add(u"AcDbXrecord");
      if (targetVersion == QeDbVersion::kAC1014) {
        add(u"AcDbPolyline");
        add(u"AcDbHatch");
      }
      // AC1014 lists the polyline and the hatch in any case, AC1012 only when round-trip data is
      // kept. The placeholder and the layout are added for both under that same condition.
      if (qedbSaveRoundTrip(database)) {
        if (targetVersion == QeDbVersion::kAC1012) {
          add(u"AcDbPolyline");
          add(u"AcDbHatch");
        }
        add(u"AcDbPlaceHolder");
        add(u"AcDbLayout");
      }
    } else if (targetVersion == QeDbVersion::kAC1015) {
      add(u"AcDbPlaceHolder");
      add(u"AcDbLayout");
    }
    QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForRead);
    // The project class is listed only when the drawing has an entry for it, whatever the target
    // above AC1009.
    if (!named->getIdAt(QeString(u"ACAD_VBA")).isNull()) add(u"AcDbVbaProject");
  }
  // Targets without a case below are stamped with maintenance 0.
  int maintenance = 0;
  switch (targetVersion) {
    case QeDbVersion::kAC1014: maintenance = 9; break;
    case QeDbVersion::kAC1015: maintenance = 6; break;
    case QeDbVersion::kAC1021: maintenance = 25; break;
    case QeDbVersion::kAC1024: maintenance = 6; break;
    case QeDbVersion::kAC1027: maintenance = QeDbVersion::kCurrentMaintenance; break;
    default: break;
  }
  // Comes last, because an upgrade reads the former version stamp to know what to restore.
  database->setOriginalFileVersion(targetVersion, maintenance);
}
