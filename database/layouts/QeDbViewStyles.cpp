/*
 * Gives the detail and section view styles their names, defaults by units, and DWG and DXF form. A
 * style's name lives as a key in the owner dictionary, so renaming and lookup go through that
 * dictionary, while the other properties sit in the implementation object. One table of fields per
 * class yields both a DWG and a DXF list, and the base class's read and write methods pick the
 * list through virtual calls. DWG reading, DWG writing and DXF writing are left to the shared
 * field functions; DXF reading uses a strict reader here that turns misplaced groups into
 * eQeMakeMeProxy. The classes must be registered before use, base first, and unregistered in
 * reverse.
 */
#include "database/layouts/QeDbViewStyles.h"
#include "database/core/QeDbStandardIds.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/QeDbMTextSupport.h"
#include "kernel/QeRxClass.h"

namespace {

// Pairs the style with its own implementation class. The unchecked casts in detailImpl() and in
// the field table rely on this pairing, so a style must not be built over another implementation.
QeRxObjectPtr makeDetail() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbDetailViewStyle, QeDbDetailViewStyleImpl>::createInstance());
}
QeRxObjectPtr makeSection() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbSectionViewStyle, QeDbSectionViewStyleImpl>::createInstance());
}

// The same default that StyleColour restores when a DXF file carries no colour group, so fresh
// defaults and absent groups agree.
QeCmColor byLayer() { return QeCmColor(QeCm::kByLayer); }

}  // namespace

// The base has pure virtual members and so no constructor function; the two concrete classes pass
// theirs, which lets them be created from the class description.
QEDB_DEFINE_MEMBERS(QeDbModelDocViewStyle, QeDbObject, u"AcDbModelDocViewStyle", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDetailViewStyle, QeDbModelDocViewStyle, u"AcDbDetailViewStyle", makeDetail)
QEDB_DEFINE_MEMBERS(QeDbSectionViewStyle, QeDbModelDocViewStyle, u"AcDbSectionViewStyle", makeSection)

QeDbModelDocViewStyle::QeDbModelDocViewStyle(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbDetailViewStyle::QeDbDetailViewStyle(QeDbObjectImpl* impl) : QeDbModelDocViewStyle(impl) {}
QeDbSectionViewStyle::QeDbSectionViewStyle(QeDbObjectImpl* impl) : QeDbModelDocViewStyle(impl) {}
QeSmartPtr<QeDbDetailViewStyle> QeDbDetailViewStyle::createObject() { return qedbCreateObject<QeDbDetailViewStyle>(); }
QeSmartPtr<QeDbSectionViewStyle> QeDbSectionViewStyle::createObject() {
  return qedbCreateObject<QeDbSectionViewStyle>();
}

// Only the background starts as "none", which is also the default its field entry restores. The
// hatch angles start empty and get values from setDatabaseDefaults or from reading a file.
QeDbSectionViewStyleImpl::QeDbSectionViewStyleImpl() : hatchBackground(QeCm::kNone) {}

// ---------------------------------------------------------------------------
// Base

namespace {

// Shared by getName and setName, so both raise the same owner errors. The mode is that of the
// dictionary, not of the style: reading a name needs kForRead, renaming needs kForWrite.
QeDbDictionaryPtr ownerDictionary(const QeDbObject* style, int mode) {
  const QeDbObjectId owner = style->ownerId();
  if (owner.isNull()) throw QeError(eQeOwnerNotSet);
  QeDbObjectPtr opened = owner.openObjectOrThrow(mode);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(opened.get());
  if (!dictionary) throw QeError(eQeInvalidOwnerObject);
  return dictionary;
}

}  // namespace

// Searches the dictionary by object id, since the style keeps no copy of its name; a rename made
// through the dictionary therefore shows here at once.
QeString QeDbModelDocViewStyle::getName() const {
  checkOpenForRead();
  return ownerDictionary(this, QeDb::kForRead)->nameAt(objectId());
}

void QeDbModelDocViewStyle::setName(const QeString& name) {
  // Checked as object names are, which refuse a leading "*" as well.
  if (name.length() > 254 || qedbValidateName(name, false) != 0) throw QeError(eQeInvalidInput);
  // Read access to the style is enough, because a rename alters the dictionary's entry and not the
  // style's own data. The dictionary is opened for write on the next step, after the name has
  // passed its checks.
  checkOpenForRead();
  QeDbDictionaryPtr dictionary = ownerDictionary(this, QeDb::kForWrite);
  // A name taken, its own included, is refused.
  const QeDbObjectId holder = dictionary->getIdAt(name);
  // An empty result is taken to mean that the owner has no entry for this style, so there is
  // nothing to rename.
  const QeString current = dictionary->nameAt(objectId());
  // The tests run left to right, so the rename is attempted only for a free name and a style that
  // has an entry. A refusal by the rename itself ends in the same eQeInvalidInput.
  if (!holder.isNull() || current.isEmpty() || !qedbDictionarySetName(dictionary.get(), current, name))
    throw QeError(eQeInvalidInput);
}

QeString QeDbModelDocViewStyle::description() const {
  checkOpenForRead();
  return styleImpl()->description;
}

void QeDbModelDocViewStyle::setDescription(const QeString& text) {
  // The longest text accepted has 255 characters. The test comes before the style is opened for
  // write, so a refused text changes nothing.
  if (text.length() >= 256) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  styleImpl()->description = text;
}

// Finds the database and checks write access, then hands over to the implementation's virtual
// method, which is where detail and section styles differ.
void QeDbModelDocViewStyle::setDatabaseDefaults(QeDbDatabase* db) {
  if (!db) db = database();
  if (!db) throw QeError(eQeNoDatabase);
  checkOpenForWrite();
  styleImpl()->setDatabaseDefaults(this, db);
}

// The overrides call this before they assign anything of their own. An exception raised here
// therefore leaves their fields untouched, and they must keep that order.
void QeDbModelDocViewStyleImpl::setDatabaseDefaults(QeDbObject* object, QeDbDatabase* db) {
  auto* style = dynamic_cast<QeDbModelDocViewStyle*>(object);
  if (!style) throw QeError(eQeNotApplicable);
  // The name goes first: a style outside a dictionary (eQeOwnerNotSet) or one
  // whose name is taken (5) keeps everything it had.
  style->setName(QeString(db->getMEASUREMENT() == 1 ? u"Metric50" : u"Imperial24"));
  isModified = false;
}

// Acts only when saveArg is not 0 and the target is kAC1014 or older. With round trip on, a save
// to kAC1014 tries to put a proxy in the style's place; a save to kAC1009, or one where the proxy
// could not be made, erases the style instead.
void QeDbModelDocViewStyleImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  if (version > QeDbVersion::kAC1014 || saveArg == 0) return;
  // The conditions are ordered so that the replacement, which has an effect, is tried only when
  // the setting and the version both allow it.
  if (qedbSaveRoundTrip(database()) && version > QeDbVersion::kAC1009 && qedbReplaceWithProxyForSave(object, saveArg, version)) return;
  object->erase(true);
}

// Common body of the two addToDatabase methods, which differ only in the database accessor they
// pass as a member pointer. The style must not yet have an id for anything to be stored.
QeDbObjectId QeDbModelDocViewStyle::addToDictionary(QeDbDatabase* db, const QeString& name,
                                                    QeDbObjectId (QeDbDatabase::*dictionary)(bool)) {
  if (name.isEmpty()) throw QeError(eQeInvalidInput);
  // Comes before the database is looked at, so a style that already has an id returns it even with
  // a null database, and the name given is then ignored.
  if (!objectId().isNull()) return objectId();
  if (!db) throw QeError(eQeNoDatabase);
  // The argument true asks for the dictionary to be created when it is missing.
  const QeDbObjectId dictionaryId = (db->*dictionary)(true);
  QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
  auto* styles = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!styles) throw QeError(eQeNotThatKindOfClass);
  return styles->putByName(name, this);
}

QeDbObjectId QeDbDetailViewStyle::addToDatabase(QeDbDatabase* db, const QeString& name) {
  return addToDictionary(db, name, &QeDbDatabase::detailViewStyleDictionaryId);
}

QeDbObjectId QeDbSectionViewStyle::addToDatabase(QeDbDatabase* db, const QeString& name) {
  return addToDictionary(db, name, &QeDbDatabase::sectionViewStyleDictionaryId);
}

// ---------------------------------------------------------------------------
// Defaults by units

namespace {

bool isMetric(QeDbDatabase* db) { return db->getMEASUREMENT() != 0; }

// Turns a failed lookup into a null id, so that a database without this linetype still gets the
// rest of its defaults.
QeDbObjectId continuous(QeDbDatabase* db) {
  try {
    return db->continuousLinetypeId();
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

// The linetype named exactly (case counts), else the continuous one.
QeDbObjectId linetypeNamedExactly(QeDbDatabase* db, const char16_t* name) {
  // Opened without throwing: if the table cannot be opened or is of another class, the search is
  // skipped and the continuous linetype is the answer.
  QeDbObjectPtr opened = qedbTablesOpen(db->linetypeTableId(), QeDb::kForRead, false);
  if (auto* table = dynamic_cast<QeDbSymbolTable*>(opened.get())) {
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
      QeDbObjectPtr record = qedbTablesOpen(it->getRecordId(), QeDb::kForRead, false);
      // A record that cannot be opened is passed over, whereas one that opens as something other
      // than a linetype ends the search with an error.
      if (!record) continue;
      auto* linetype = dynamic_cast<QeDbLinetypeTableRecord*>(record.get());
      if (!linetype) throw QeError(eQeNotThatKindOfClass);
      // Compares the strings directly instead of asking the table by name. For the name PHANTOM2,
      // a record called "Phantom2" does not match and the style gets the continuous linetype.
      if (linetype->getName() == QeString(name)) return it->getRecordId();
    }
  }
  return continuous(db);
}

}  // namespace

void QeDbDetailViewStyleImpl::setDatabaseDefaults(QeDbObject* object, QeDbDatabase* db) {
  // Must stay first: it renames the style and may throw, and until it returns no field below has
  // been changed.
  QeDbModelDocViewStyleImpl::setDatabaseDefaults(object, db);
  const bool metric = isMetric(db);
  styleFlags = 3;
  idTextStyle = labelTextStyle = db ? db->firstTextStyleId() : QeDbObjectId();
  idColor = arrowColor = boundaryColor = labelColor = connectionColor = borderColor = byLayer();
  arrowBlock = QeDbObjectId();
  idExcludedLetters = QeString();
  idOffset = 0.36;
  boundaryLinetype = connectionLinetype = borderLinetype = continuous(db);
  boundaryLineweight = connectionLineweight = borderLineweight = 25;
  labelAlignment = 1;
  modelEdgeType = 0;
  // From here the values depend on the units. The imperial side repeats the member initialisers in
  // the header (placement 3, heights 0.24, label attachment 1, label offset 0.75), so a change on
  // one side needs the same change on the other.
  idPlacement = metric ? 1 : 3;
  idTextHeight = arrowSize = labelTextHeight = metric ? 5.0 : 0.24;
  labelAttachment = metric ? 0 : 1;
  labelOffset = metric ? 15.0 : 0.75;
  labelTemplate =
      QeString(metric ? u"%<\\AcVar ViewDetailId>% (%<\\AcVar ViewScale \\f \"%sn\">%)"
                      : u"%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewDetailId>%\\PSCALE %<\\AcVar ViewScale "
                        u"\\f \"%sn\">%)");
}

void QeDbSectionViewStyleImpl::setDatabaseDefaults(QeDbObject* object, QeDbDatabase* db) {
  // Comes first for the same reason as in the detail style: a refused name must leave all section
  // fields as they were.
  QeDbModelDocViewStyleImpl::setDatabaseDefaults(object, db);
  const bool metric = isMetric(db);
  idTextStyle = labelTextStyle = db ? db->firstTextStyleId() : QeDbObjectId();
  idColor = arrowColor = planeColor = bendColor = labelColor = hatchColor = byLayer();
  idExcludedLetters = QeString(u"I, O, Q, S, X, Z");
  arrowStartBlock = arrowEndBlock = QeDbObjectId();
  bendLineweight = 50;
  planeLineweight = 25;
  bendLinetype = continuous(db);
  labelAlignment = 1;
  hatchPattern = QeString(u"ANSI31");
  hatchBackground = QeCmColor(QeCm::kNone);
  hatchScale = 1.0;
  hatchTransparency = 0;
  // As the program has them, not exact multiples of pi.
  hatchAngles = {0.0, 1.570796, 0.261799, 1.308997, -0.261799, 1.832596};
  hatchFlag1 = hatchFlag2 = false;
  // Five lengths share one value, 5.0 or 0.24. As in the detail style, the imperial values below
  // match the initialisers in the header.
  idTextHeight = arrowSize = bendLength = endLength = labelTextHeight = metric ? 5.0 : 0.24;
  styleFlags = metric ? 102 : 76;
  arrowExtension = metric ? 10.0 : 0.48;
  // Only the imperial style searches the linetype table; the metric one takes the continuous
  // linetype directly.
  planeLinetype = metric ? continuous(db) : linetypeNamedExactly(db, u"PHANTOM2");
  labelOffset = metric ? 15.0 : 0.75;
  labelAttachment = metric ? 0 : 1;
  labelTemplate = QeString(
      metric ? u"%<\\AcVar ViewSectionStartId>%-%<\\AcVar ViewSectionEndId>% (%<\\AcVar ViewScale \\f \"%sn\">%)"
             : u"%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewSectionStartId>%-%<\\AcVar "
               u"ViewSectionEndId>%\\PSCALE %<\\AcVar ViewScale \\f \"%sn\">%)");
  idOffset = metric ? 2.5 : 0.18;
  idPosition = metric ? 0 : 3;
  arrowPlacement = metric ? 0 : 1;
  endOvershoot = metric ? 2.5 : 0.0;
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// The class version: 0, anything else is data of a newer release.
using ClassVersion = qefwkind::ClassVersion<QeDwgKind::kBS, 0, true>;

// Filers other than drawing files carry a closing 0.
const QeDbFieldHook kTrailer{[](QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) {
                               // The number read is dropped, but it has to be consumed so that the
                               // filer stands at the end of the style's data. Reader and writer
                               // test the same condition; were they to differ, all that follows in
                               // the stream would shift.
                               if (f->filerType() != QeDbFilerType::kFile) f->rdInt16();
                             },
                             [](const QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) {
                               if (f->filerType() != QeDbFilerType::kFile) f->wrInt16(0);
                             }};

// DXF markers with a fixed value: 70 0, then the sections 71 0..4.
template <int Code, int Value>
void writeMarker(const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
  f->wrInt16(Code, static_cast<std::int16_t>(Value));
}
template <int Code, int Value>
void checkMarker(QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  // The exception does not leave the strict reader: readStrict catches this code and reports the
  // style as unreadable, which readDxfFields returns as eQeMakeMeProxy.
  if (f->rdInt16() != Value) throw QeError(eQeMakeMeProxy);
}
// The two empty slots are the DWG reader and writer, so a marker exists in DXF only and takes no
// room in the DWG data.
template <int Code, int Value>
constexpr QeDbFieldHook kMarker{nullptr, nullptr, &checkMarker<Code, Value>, &writeMarker<Code, Value>};

// The label is built from the arguments, so QEVS_MARKER(71, 2) is named "marker 71 2". The section
// table uses that text to place other fields, so the wording here and there must agree.
#define QEVS_MARKER(code, value) qefw::hook("marker " #code " " #value, kMarker<code, value>, code)

// A colour: DWG form always; DXF groups only after release 2000. A reader
// that meets no 62 where one may stand gives the colour its default, so a
// style read again from an older file does not keep the colours it had.
template <QeCm::ColorMethod Method>
struct StyleColour : qefwkind::ColorAfterAC1015 {
  static bool atDefault(const QeCmColor& c, const QeDbFieldStep&) { return c == QeCmColor(Method); }
  // Called by readStrict when the group met is not the 62 expected; the method given as template
  // argument decides which colour an absent group stands for.
  static void setDefault(QeCmColor& c, const QeDbFieldStep&) { c = QeCmColor(Method); }
};

// The cast is unchecked, so Impl must be the implementation class of the style whose table holds
// the entry. The index is ignored because a colour is a single value.
#define QEVS_COLOUR_OF(Impl, member, method)                                               \
  qefw::value<StyleColour<method>>(#member, 62, qefw::ref([](const QeDbObject* o, int) { \
                                     return &static_cast<Impl*>(o->impl())->member;      \
                                   }))
#define QEVS_COLOUR(Impl, member) QEVS_COLOUR_OF(Impl, member, QeCm::kByLayer)

// DXF opens with a marker 70 0, DWG with the class version.
const QeDbDescribedFields& baseFields() {
  // Built once and then shared. readStrict recognises the base part by the address of this
  // object's DXF list, so both style tables must include this very object and not a copy.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbModelDocViewStyle"),
      qefw::constant<ClassVersion>("class version"),
      QEVS_MARKER(70, 0),
      qefw::value("description", QeDbFieldType::kString, QeDwgKind::kTV, 3,
                  QEFW_MEMBER(QeDbModelDocViewStyle, styleImpl, description)),
      qefw::value("isModified", QeDbFieldType::kBool, QeDwgKind::kB, 290,
                  QEFW_MEMBER(QeDbModelDocViewStyle, styleImpl, isModified)),
  };
  static const QeDbDescribedFields fields({"AcDbModelDocViewStyle", "AcDbModelDocViewStyle", entries});
  return fields;
}

// Files of the newest form end the base part with a name (300) and a
// number (90), kept by no field here; the two come together or not at all.
bool skipNewerBaseGroups(QeDbDxfFiler* filer) {
  // Having nothing to skip counts as success. No confusion with a style's own group 300 is
  // possible, because the base part is followed by the derived class's 100 marker.
  if (filer->dwgVersion() < QeDbVersion::kAC1027 || filer->atEOF()) return true;
  // A group that is not the name goes back to the filer, so the next step of the list meets it as
  // if it had not been looked at.
  if (filer->nextItem() != 300) {
    filer->pushBackItem();
    return true;
  }
  QeString name;
  filer->rdString(name);
  // From here the name has been consumed, so a missing 90 is a failure and no longer an absent
  // pair.
  if (filer->atEOF()) return false;
  if (filer->nextItem() != 90) {
    filer->pushBackItem();
    return false;
  }
  filer->rdInt32();
  return true;
}

// Reads the groups of a list in their exact order; false at the first
// group out of place (what was read stays).
bool readStrict(const QeDbFieldStepList& list, QeDbObject* object, QeDbDxfFiler* filer) {
  QeDbFieldWalk walk;
  walk.object = object;
  for (const QeDbFieldStep& step : list.steps) {
    // Steps that do not apply to this filer, for instance because of its version, are passed over
    // without consuming a group.
    if (!step.band->holds(filer)) continue;
    if (step.op == QeDbFieldOp::kList) {
      // The base part is a list within the list and is read by the same rules; a failure inside it
      // ends the outer list too.
      if (!readStrict(*step.list, object, filer)) return false;
      // The extra groups of newer files stand at the end of the base part, so they are skipped
      // right after it and before the derived class's marker is expected.
      if (step.list == &baseFields().dxf() && !skipNewerBaseGroups(filer)) return false;
      continue;
    }
    // A step without a group number has no DXF form, so nothing is read for it.
    if (step.dxf < 0) continue;
    if (filer->atEOF()) return false;
    const int code = filer->nextItem();
    if (step.op == QeDbFieldOp::kSubclass) {
      // The string is read only when the group is 100; any other group, or another class name,
      // ends the reading.
      if (code != 100 || filer->rdStringValue() != QeString(step.marker)) return false;
      continue;
    }
    if (code != step.dxf) {
      // A colour may be absent (files of release 2000 have none).
      filer->pushBackItem();
      // Group 62 is the only one that may be missing. Example: after the identifier's text style
      // (340) the file goes straight to 40. The 40 is put back, idColor becomes ByLayer, and the
      // next step reads the 40 as the text height.
      if (step.dxf != 62) return false;
      if (step.kind) step.kind->setDefault(step.ref(object, 0), step);
      continue;
    }
    try {
      if (step.op == QeDbFieldOp::kHook) {
        step.hook->dxfIn(object, filer, code, walk);
        continue;
      }
      if (step.op == QeDbFieldOp::kCount) {
        // The count comes from the file, so it is checked against the bytes left before the list
        // is resized; otherwise a damaged number could ask for a huge allocation.
        const int n = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), step.minElementBytes);
        step.resize(object, n);
        for (int i = 0; i < n; ++i) {
          // One step describes all elements and the index picks the element. A count of 6 must be
          // followed by exactly six groups 40; a shorter run fails, with the list already resized.
          // Elements are stored as doubles, so a list of another type would need its own branch.
          const QeDbFieldStep& element = step.list->steps.front();
          if (filer->atEOF() || filer->nextItem() != element.dxf) return false;
          *static_cast<double*>(element.ref(object, i)) = filer->rdDouble();
        }
        continue;
      }
      void* member = step.ref(object, 0);
      // A field with a kind of its own, such as a colour, reads itself; the switch below serves
      // the plain types.
      if (step.kind) {
        step.kind->dxfIn(member, step, filer, code, walk);
        continue;
      }
      switch (step.type) {
        case QeDbFieldType::kBool: *static_cast<bool*>(member) = filer->rdBool(); break;
        case QeDbFieldType::kUInt8: *static_cast<std::uint8_t*>(member) = static_cast<std::uint8_t>(filer->rdInt8()); break;
        case QeDbFieldType::kInt16: *static_cast<std::int16_t*>(member) = filer->rdInt16(); break;
        case QeDbFieldType::kInt32: *static_cast<std::int32_t*>(member) = filer->rdInt32(); break;
        case QeDbFieldType::kDouble: *static_cast<double*>(member) = filer->rdDouble(); break;
        case QeDbFieldType::kString: filer->rdString(*static_cast<QeString*>(member)); break;
        case QeDbFieldType::kId: *static_cast<QeDbObjectId*>(member) = filer->rdObjectId(); break;
        // A type without a case makes the whole style unreadable from DXF, so a new field type in
        // the tables needs a case here as well.
        default: return false;
      }
    } catch (const QeError& error) {
      // Only the "make a proxy" error becomes a plain failure; other errors, such as those of the
      // filer, pass on to the caller.
      if (error.code() == eQeMakeMeProxy) return false;
      throw;
    }
  }
  return true;
}

}  // namespace

#define QEVD_MEMBER(member) QEFW_MEMBER(QeDbDetailViewStyle, detailImpl, member)
#define QEVX_MEMBER(member) QEFW_MEMBER(QeDbSectionViewStyle, sectionImpl, member)

namespace {

// DWG order; DXF has its section markers (71 0..4) and writes the arrow
// before the identifier's other fields.
const QeDbDescribedFields& detailFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using I = QeDbDetailViewStyleImpl;
  // Must equal the label of the excluded letters entry below, since the three arrow entries name
  // it as the place they go before in DXF.
  constexpr const char* kExcluded = "excluded letters";
  // The order here is the file layout, so moving, adding or removing an entry changes what is read
  // and written. In DWG the arrow follows the identifier's placement; in DXF its block, colour and
  // size come before the excluded letters. Many fields share a group number, 340, 40 or 90, and
  // are told apart by position alone.
  static const QeDbFieldEntry entries[] = {
      qefw::part(baseFields()),
      qefw::subclass(u"AcDbDetailViewStyle"),
      QEVS_MARKER(70, 0),
      QEVS_MARKER(71, 0),
      qefw::constant<ClassVersion>("class version"),
      qefw::value("flags", T::kInt32, K::kBL, 90, QEVD_MEMBER(styleFlags)),
      QEVS_MARKER(71, 1),
      qefw::value("id text style", T::kId, K::kHardPointer, 340, QEVD_MEMBER(idTextStyle)),
      QEVS_COLOUR(I, idColor),
      qefw::value("id text height", T::kDouble, K::kBD, 40, QEVD_MEMBER(idTextHeight)),
      qefw::value("excluded letters", T::kString, K::kTV, 300, QEVD_MEMBER(idExcludedLetters)),
      qefw::value("id offset", T::kDouble, K::kBD, 40, QEVD_MEMBER(idOffset)),
      qefw::value("id placement", T::kUInt8, K::kRC, 280, QEVD_MEMBER(idPlacement)),
      qefw::dxfBefore(kExcluded, qefw::value("arrow block", T::kId, K::kHardPointer, 340, QEVD_MEMBER(arrowBlock))),
      qefw::dxfBefore(kExcluded, QEVS_COLOUR(I, arrowColor)),
      qefw::dxfBefore(kExcluded, qefw::value("arrow size", T::kDouble, K::kBD, 40, QEVD_MEMBER(arrowSize))),
      QEVS_MARKER(71, 2),
      qefw::value("boundary linetype", T::kId, K::kHardPointer, 340, QEVD_MEMBER(boundaryLinetype)),
      qefw::value("boundary lineweight", T::kInt32, K::kBL, 90, QEVD_MEMBER(boundaryLineweight)),
      QEVS_COLOUR(I, boundaryColor),
      QEVS_MARKER(71, 3),
      qefw::value("label text style", T::kId, K::kHardPointer, 340, QEVD_MEMBER(labelTextStyle)),
      QEVS_COLOUR(I, labelColor),
      qefw::value("label text height", T::kDouble, K::kBD, 40, QEVD_MEMBER(labelTextHeight)),
      qefw::value("label attachment", T::kInt32, K::kBL, 90, QEVD_MEMBER(labelAttachment)),
      qefw::value("label offset", T::kDouble, K::kBD, 40, QEVD_MEMBER(labelOffset)),
      qefw::value("label alignment", T::kInt32, K::kBL, 90, QEVD_MEMBER(labelAlignment)),
      qefw::value("label template", T::kString, K::kTV, 300, QEVD_MEMBER(labelTemplate)),
      QEVS_MARKER(71, 4),
      qefw::value("connection linetype", T::kId, K::kHardPointer, 340, QEVD_MEMBER(connectionLinetype)),
      qefw::value("connection lineweight", T::kInt32, K::kBL, 90, QEVD_MEMBER(connectionLineweight)),
      QEVS_COLOUR(I, connectionColor),
      qefw::value("border linetype", T::kId, K::kHardPointer, 340, QEVD_MEMBER(borderLinetype)),
      qefw::value("border lineweight", T::kInt32, K::kBL, 90, QEVD_MEMBER(borderLineweight)),
      QEVS_COLOUR(I, borderColor),
      qefw::value("model edge", T::kUInt8, K::kRC, 280, QEVD_MEMBER(modelEdgeType)),
      qefw::hook("trailer", kTrailer),
  };
  static const QeDbDescribedFields fields({"AcDbDetailViewStyle", "ACDBDETAILVIEWSTYLE", entries});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbDetailViewStyle::dwgFieldList() { return detailFields().dwg(); }
const QeDbFieldStepList& QeDbDetailViewStyle::dxfFieldList() { return detailFields().dxf(); }

namespace {
// Used with resizeAngles and angleAt by the count entry of the section table: this one gives the
// number to write, resizeAngles makes room before reading, and angleAt gives the address of each
// value. All three cast without a check and fit section styles only.
int angleCount(const QeDbObject* o) {
  return static_cast<int>(static_cast<const QeDbSectionViewStyle*>(o)->sectionImpl()->hatchAngles.size());
}
void resizeAngles(QeDbObject* o, int n) {
  static_cast<QeDbSectionViewStyle*>(o)->sectionImpl()->hatchAngles.resize(static_cast<std::size_t>(n));
}
// Yields a writable address even from a const style, because sectionImpl() does so; the one
// accessor thus serves reading and writing. The index is not checked, and the address holds only
// until the list is resized.
double* angleAt(const QeDbObject* o, int i) {
  return &static_cast<const QeDbSectionViewStyle*>(o)->sectionImpl()->hatchAngles[static_cast<std::size_t>(i)];
}
// Holds a single step that stands for every angle; readStrict takes the first step and repeats it
// with a growing index.
const QeDbFieldStepList& angleList() {
  static const QeDbFieldStep steps[] = {
      qefw::value("hatch angle", QeDbFieldType::kDouble, QeDwgKind::kBD, 40,
                  qefw::ref([](const QeDbObject* o, int i) { return angleAt(o, i); })),
  };
  static const QeDbFieldStepList list{"hatch angles", steps};
  return list;
}
}  // namespace

namespace {

// DWG order; DXF has its section markers (71 0..4) and writes the
// identifier's position and offset and the arrow placement with the
// identifier, the end overshoot before the end length.
const QeDbDescribedFields& sectionFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using I = QeDbSectionViewStyleImpl;
  // The label that QEVS_MARKER(71, 2) produces. Entries placed before it end up in the DXF section
  // opened by 71 1, with the identifier and arrows, though in DWG they come after the hatch flags.
  constexpr const char* kPlaneSection = "marker 71 2";
  // In DWG the identifier's position and offset, the arrow placement and the end overshoot stand
  // near the end, just before the hatch angles. The two hatch colours stand side by side, so if a
  // DXF file has a single 62 there, it goes to hatchColor and the background falls back to "none".
  static const QeDbFieldEntry entries[] = {
      qefw::part(baseFields()),
      qefw::subclass(u"AcDbSectionViewStyle"),
      QEVS_MARKER(70, 0),
      QEVS_MARKER(71, 0),
      qefw::constant<ClassVersion>("class version"),
      qefw::value("flags", T::kInt32, K::kBL, 90, QEVX_MEMBER(styleFlags)),
      QEVS_MARKER(71, 1),
      qefw::value("id text style", T::kId, K::kHardPointer, 340, QEVX_MEMBER(idTextStyle)),
      QEVS_COLOUR(I, idColor),
      qefw::value("id text height", T::kDouble, K::kBD, 40, QEVX_MEMBER(idTextHeight)),
      qefw::value("arrow start block", T::kId, K::kHardPointer, 340, QEVX_MEMBER(arrowStartBlock)),
      qefw::value("arrow end block", T::kId, K::kHardPointer, 340, QEVX_MEMBER(arrowEndBlock)),
      QEVS_COLOUR(I, arrowColor),
      qefw::value("arrow size", T::kDouble, K::kBD, 40, QEVX_MEMBER(arrowSize)),
      qefw::value("excluded letters", T::kString, K::kTV, 300, QEVX_MEMBER(idExcludedLetters)),
      qefw::value("arrow extension", T::kDouble, K::kBD, 40, QEVX_MEMBER(arrowExtension)),
      QEVS_MARKER(71, 2),
      qefw::value("plane linetype", T::kId, K::kHardPointer, 340, QEVX_MEMBER(planeLinetype)),
      qefw::value("plane lineweight", T::kInt32, K::kBL, 90, QEVX_MEMBER(planeLineweight)),
      QEVS_COLOUR(I, planeColor),
      qefw::value("bend linetype", T::kId, K::kHardPointer, 340, QEVX_MEMBER(bendLinetype)),
      qefw::value("bend lineweight", T::kInt32, K::kBL, 90, QEVX_MEMBER(bendLineweight)),
      QEVS_COLOUR(I, bendColor),
      qefw::value("bend length", T::kDouble, K::kBD, 40, QEVX_MEMBER(bendLength)),
      qefw::value("end length", T::kDouble, K::kBD, 40, QEVX_MEMBER(endLength)),
      QEVS_MARKER(71, 3),
      qefw::value("label text style", T::kId, K::kHardPointer, 340, QEVX_MEMBER(labelTextStyle)),
      QEVS_COLOUR(I, labelColor),
      qefw::value("label text height", T::kDouble, K::kBD, 40, QEVX_MEMBER(labelTextHeight)),
      qefw::value("label attachment", T::kInt32, K::kBL, 90, QEVX_MEMBER(labelAttachment)),
      qefw::value("label offset", T::kDouble, K::kBD, 40, QEVX_MEMBER(labelOffset)),
      qefw::value("label alignment", T::kInt32, K::kBL, 90, QEVX_MEMBER(labelAlignment)),
      qefw::value("label template", T::kString, K::kTV, 300, QEVX_MEMBER(labelTemplate)),
      QEVS_MARKER(71, 4),
      QEVS_COLOUR(I, hatchColor),
      QEVS_COLOUR_OF(I, hatchBackground, QeCm::kNone),
      qefw::value("hatch pattern", T::kString, K::kTV, 300, QEVX_MEMBER(hatchPattern)),
      qefw::value("hatch scale", T::kDouble, K::kBD, 40, QEVX_MEMBER(hatchScale)),
      qefw::value("hatch transparency", T::kInt32, K::kBL, 90, QEVX_MEMBER(hatchTransparency)),
      qefw::value("hatch flag 1", T::kBool, K::kB, 290, QEVX_MEMBER(hatchFlag1)),
      qefw::value("hatch flag 2", T::kBool, K::kB, 290, QEVX_MEMBER(hatchFlag2)),
      qefw::dxfBefore(kPlaneSection, qefw::value("id position", T::kInt32, K::kBL, 90, QEVX_MEMBER(idPosition))),
      qefw::dxfBefore(kPlaneSection, qefw::value("id offset", T::kDouble, K::kBD, 40, QEVX_MEMBER(idOffset))),
      qefw::dxfBefore(kPlaneSection,
                      qefw::value("arrow placement", T::kInt32, K::kBL, 90, QEVX_MEMBER(arrowPlacement))),
      qefw::dxfBefore("end length", qefw::value("end overshoot", T::kDouble, K::kBD, 40, QEVX_MEMBER(endOvershoot))),
      qefw::count("hatch angles", K::kBL, 90, &angleCount, &resizeAngles, angleList(), 1),
      qefw::hook("trailer", kTrailer),
  };
  static const QeDbDescribedFields fields({"AcDbSectionViewStyle", "ACDBSECTIONVIEWSTYLE", entries});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbSectionViewStyle::dwgFieldList() { return sectionFields().dwg(); }
const QeDbFieldStepList& QeDbSectionViewStyle::dxfFieldList() { return sectionFields().dxf(); }

#undef QEVD_MEMBER
#undef QEVX_MEMBER

// The base object's data comes first in the stream, then the style's list, and writeDwgFields
// keeps the same order. dwgList() is virtual, so this one method serves both styles.
void QeDbModelDocViewStyle::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgList(), this, filer);
}

void QeDbModelDocViewStyle::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgList(), this, filer);
}

int QeDbModelDocViewStyle::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A nonzero code from the base object ends the reading at once, before any style field is
  // touched.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  // On a failure the fields read so far keep their new values, so the caller must heed the code
  // and not use the style as read.
  return readStrict(dxfList(), this, filer) ? 0 : eQeMakeMeProxy;
}

void QeDbModelDocViewStyle::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfList(), this, filer);
}

// The base class's description stands for all three, so a repeated call does nothing. The base is
// registered first because the other two name it as their parent.
void qedbViewStylesInitClasses() {
  if (QeDbModelDocViewStyle::desc()) return;
  QeDbModelDocViewStyle::rxInit();
  QeDbDetailViewStyle::rxInit();
  QeDbSectionViewStyle::rxInit();
}

// Derived classes go first, so that none is left whose parent is already gone. Without a prior
// registration the call does nothing.
void qedbViewStylesUninitClasses() {
  if (!QeDbModelDocViewStyle::desc()) return;
  QeDbSectionViewStyle::rxUninit();
  QeDbDetailViewStyle::rxUninit();
  QeDbModelDocViewStyle::rxUninit();
}
