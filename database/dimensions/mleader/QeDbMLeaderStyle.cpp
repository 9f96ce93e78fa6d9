/*
 * Gives multileader styles their defaults, audit, naming, property access and DWG/DXF filing. The
 * values live in the impl object, and the property methods check the open mode before they touch
 * it. The name is not among those values: it is the key of the owner dictionary and is looked up
 * by object id. Filing rests on one field table, from which both the DWG and the DXF step lists
 * come; the four read and write methods let the base class go first and then walk their list. The
 * version marker links closing and reading, since it tells a reader whether two later fields are
 * present.
 */
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderFiling.h"
#include "database/text/QeDbMText.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {

// Creates the style together with its QeDbMLeaderStyleImpl. styleImpl() casts to that type without
// a check, so a style must not be built on another impl.
QeRxObjectPtr makeStyle() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbMLeaderStyle, QeDbMLeaderStyleImpl>::createInstance());
}

// Inclusive bound used by audit: 5000 passes, 5001 is reported.
constexpr std::int32_t kMaxSegmentPoints = 5000;

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbMLeaderStyle, QeDbObject, u"AcDbMLeaderStyle", makeStyle)

QeDbMLeaderStyleImpl::QeDbMLeaderStyleImpl() { resetToDefaults(false); }
QeDbMLeaderStyleImpl::~QeDbMLeaderStyleImpl() = default;

// Leaves alone the object ids, the description, the default text contents and styleVersion;
// setDatabaseDefaults sets the ids itself for that reason. The constructor calls this with false,
// so these imperial values override the member initializers of the header, and a default changed
// in one place has to be changed in the other.
void QeDbMLeaderStyleImpl::resetToDefaults(bool metric) {
  mleaderDrawOrder = 1;
  leaderDrawOrder = 0;
  contentType = 2;
  textLeftAttachment = 1;
  textRightAttachment = 6;
  textAngleType = 1;
  textAlignment = 0;
  blockConnectionType = 0;
  firstSegmentAngleConstraint = 0.0;
  secondSegmentAngleConstraint = 0.0;
  maxLeaderSegmentPoints = 2;
  bitFlags = 0;
  leaderLineType = 1;
  leaderLineColor = QeCmColor(QeCm::kByBlock);
  leaderLineWeight = -2;
  enableDogleg = true;
  // The metric lengths are values of their own, not the imperial ones times 25.4: 0.09 would
  // convert to 2.286, but the metric gap is 2.0.
  landingGap = metric ? 2.0 : 0.09;
  enableLanding = true;
  doglegLength = metric ? 8.0 : 0.36;
  arrowheadSize = metric ? 4.0 : 0.18;
  textAlignAlwaysLeft = false;
  textColor = QeCmColor(QeCm::kByBlock);
  textHeight = metric ? 4.0 : 0.18;
  enableFrameText = false;
  alignSpace = metric ? 4.0 : 0.18;
  blockColor = QeCmColor(QeCm::kByBlock);
  blockScale = QeGeVector3d(1.0, 1.0, 1.0);
  enableBlockScale = true;
  blockRotation = 0.0;
  enableBlockRotation = true;
  scale = 1.0;
  overwritePropertyValue = false;
  annotative = false;
  breakGapSize = metric ? 3.75 : 0.125;
  textAttachmentDirection = 0;
  textTopAttachment = 9;
  textBottomAttachment = 9;
  extendLeaderToText = false;
}

// The base audit runs even when auditInfo is null; only the checks of the style itself need it.
void QeDbMLeaderStyleImpl::audit(QeAuditInfo* auditInfo) {
  QeDbObjectImpl::audit(auditInfo);
  if (!auditInfo) return;
  const QeDbDatabase* db = database();
  const QeString name(u"AcDbMLeaderStyle");
  // An index colour beyond 256 is reported as an entity's would be, then
  // once more for the style.
  const auto report = [&](const QeString& value, const QeString& validation, const QeString& fix) {
    auditInfo->printError(name, value, validation, fix);
  };
  // The loop goes over pointers to the members, so that a repair writes to the style and not to a
  // copy.
  for (QeCmColor* color : {&textColor, &leaderLineColor, &blockColor}) {
    if (!qedbAuditColorIndexFault(color->color(), auditInfo, db, report)) continue;
    report(qedbFormatMessage(db, 530), QeString(), QeString());
    // A repaired colour becomes ByLayer, which differs from the ByBlock that resetToDefaults
    // gives.
    if (auditInfo->isFixing()) *color = QeCmColor(QeCm::kByLayer);
  }
  // A valid count leaves the method here, so a further check has to go above this line or it would
  // run only for styles with a bad count. Zero is accepted.
  if (maxLeaderSegmentPoints >= 0 && maxLeaderSegmentPoints <= kMaxSegmentPoints) return;
  QeString value;
  QeString validation;
  QeString fix;
  // For a count of 6000 the three texts read "Segments amount 6000", "Not 0..5000" and "Set to 2".
  value.format(u"Segments amount %d", maxLeaderSegmentPoints);
  validation.format(u"Not %d..%d", 0, kMaxSegmentPoints);
  fix.format(u"Set to %d", 2);
  auditInfo->printError(QeString(u"AcDbMLeaderStyle"), value, validation, fix);
  // The error is counted as found in either mode, but the count is changed and counted as fixed
  // only when the audit is fixing.
  auditInfo->addErrorsFound(1);
  if (auditInfo->isFixing()) {
    maxLeaderSegmentPoints = 2;
    auditInfo->addErrorsFixed(1);
  }
}

QeDbMLeaderStyle::QeDbMLeaderStyle(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbMLeaderStyle::~QeDbMLeaderStyle() = default;

QeSmartPtr<QeDbMLeaderStyle> QeDbMLeaderStyle::createObject() { return qedbCreateObject<QeDbMLeaderStyle>(); }

namespace {
// Opens the owner in the given mode and returns it as a dictionary. The returned pointer is
// borrowed from holder, so the caller keeps holder alive for as long as it uses the dictionary.
QeDbDictionary* ownerDictionary(const QeDbMLeaderStyle* style, QeDbObjectPtr& holder, int mode) {
  const QeDbObjectId owner = style->ownerId();
  if (owner.isNull()) throw QeError(eQeOwnerNotSet);
  // Every failure to open ends as eQeInvalidOwnerObject, whatever status openObject gave, the same
  // error as for an owner of another class.
  if (owner.openObject(holder, mode) != 0 || !holder) throw QeError(eQeInvalidOwnerObject);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(holder.get());
  if (!dictionary) throw QeError(eQeInvalidOwnerObject);
  return dictionary;
}
}  // namespace

// The style stores no copy of its name, so a change of the key in the dictionary shows here at the
// next call.
QeString QeDbMLeaderStyle::getName() const {
  checkOpenForRead();
  QeDbObjectPtr holder;
  return ownerDictionary(this, holder, QeDb::kForRead)->nameAt(objectId());
}

// Style names follow the rule of table style names.
bool QeDbMLeaderStyleImpl::isValidName(const QeString& name) const { return isValidTableStyleName(name, database()); }

// The style's own name counts as held: renaming to it is refused like any
// name the dictionary holds.
void QeDbMLeaderStyle::setName(const QeString& name) {
  // The name is tested before the open mode: a bad name raises eQeInvalidInput even on a style
  // that is not open for write.
  if (name.isEmpty() || !styleImpl()->isValidName(name)) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbObjectPtr holder;
  QeDbDictionary* dictionary = ownerDictionary(this, holder, QeDb::kForWrite);
  // The rename needs the present key, and only the dictionary can tell it, by the style's id.
  const QeString key = dictionary->nameAt(objectId());
  // The test for a taken name comes first, so the rename is not even tried on a clash. A rename
  // the dictionary refuses raises the same error.
  if (dictionary->has(name) || !qedbDictionarySetName(dictionary, key, name)) throw QeError(eQeInvalidInput);
}

QeDbObjectId QeDbMLeaderStyle::postMLeaderStyleToDb(QeDbDatabase* db, const QeString& name) {
  if (name.isEmpty()) throw QeError(eQeInvalidInput);
  // A style that has an id returns before db is looked at, so db may be null and the name has no
  // effect. The name must still not be empty, as that test comes earlier.
  if (!objectId().isNull()) return objectId();
  if (!db) throw QeError(eQeNoDatabase);
  // The smart pointer keeps the dictionary open for write until the method ends, past the
  // putByName call that uses the raw pointer.
  QeDbObjectPtr opened = db->mleaderStyleDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) QeThrowNotThatKindOfClass(opened->classDescriptor(), QeDbDictionary::desc());
  return dictionary->putByName(name, this);
}

// Builds a new text at each call. Edits to it do not reach the style until it is handed to
// setDefaultMText.
QeSmartPtr<QeDbMText> QeDbMLeaderStyle::defaultMText() const {
  checkOpenForRead();
  const QeDbMLeaderStyleImpl* s = styleImpl();
  QeSmartPtr<QeDbMText> text = QeDbMText::createObject();
  // The field is stored unchecked and may hold any 16-bit value. One outside 1 to 9, such as 0 or
  // 10, is not passed on, and the text keeps the attachment it was created with.
  if (s->textLeftAttachment >= 1 && s->textLeftAttachment <= 9) text->setAttachment(s->textLeftAttachment);
  if (!s->textStyleId.isNull()) text->setTextStyle(s->textStyleId);
  text->setColor(s->textColor, true);
  // A height of zero or less is skipped in the same way, leaving the new text's own height.
  if (s->textHeight > 0.0) text->setTextHeight(s->textHeight);
  text->setContents(s->defaultMTextContents);
  return text;
}

// Takes over five values: attachment, text style, colour, height and contents. Anything else set
// on the text is ignored. The attachment goes to the left side only, so textAttachmentType(1)
// changes with it while the right side stays.
void QeDbMLeaderStyle::setDefaultMText(const QeDbMText* text) {
  checkOpenForWrite();
  if (!text) throw QeError(eQeNullObjectPointer);
  QeDbMLeaderStyleImpl* s = styleImpl();
  s->textLeftAttachment = static_cast<std::int16_t>(text->attachment());
  s->textStyleId = text->textStyle();
  s->textColor = text->color();
  s->textHeight = text->textHeight();
  s->defaultMTextContents = text->contents();
}

void QeDbMLeaderStyle::onClose() {
  QeDbObject::onClose();
  QeDbDatabase* db = database();
  // A style that arrives while its database is being loaded is not stamped, so it keeps the marker
  // state of its file. A new style without a database is stamped. carriesVersionMarker looks for
  // this marker when a style is read.
  if (isNewObject() && !(db && db->isBeingLoaded())) qedbSetMLeaderVersionXData(this);
}

QeString QeDbMLeaderStyle::description() const {
  checkOpenForRead();
  return styleImpl()->description;
}
void QeDbMLeaderStyle::setDescription(const QeString& description) {
  checkOpenForWrite();
  styleImpl()->description = description;
}
// The field table below has no entry for these flags, so the DWG and DXF field methods neither
// read nor write them.
std::int32_t QeDbMLeaderStyle::bitFlags() const {
  checkOpenForRead();
  return styleImpl()->bitFlags;
}
void QeDbMLeaderStyle::setBitFlags(std::int32_t flags) {
  checkOpenForWrite();
  styleImpl()->bitFlags = flags;
}
// Defines one getter and setter pair. Type is what callers see and Field what is stored, and the
// two can differ: an int property over a 16-bit field is narrowed by the cast, so 65537 would be
// stored as 1. Callers keep such values within 16 bits.
#define QEDB_MLEADERSTYLE_PROPERTY(Type, Field, get, set)                   \
  Type QeDbMLeaderStyle::get() const {                                       \
    checkOpenForRead();                                                      \
    return static_cast<Type>(styleImpl()->Field);                           \
  }                                                                          \
  void QeDbMLeaderStyle::set(Type value) {                                   \
    checkOpenForWrite();                                                     \
    styleImpl()->Field = static_cast<decltype(styleImpl()->Field)>(value); \
  }
// This list has to match the one in the header, with the field name added as second argument.
// Values without a pair here, such as alignSpace and breakGapSize, are reached through
// styleImpl().
QEDB_MLEADERSTYLE_PROPERTY(int, contentType, contentType, setContentType)
QEDB_MLEADERSTYLE_PROPERTY(int, leaderLineType, leaderLineType, setLeaderLineType)
QEDB_MLEADERSTYLE_PROPERTY(QeCmColor, leaderLineColor, leaderLineColor, setLeaderLineColor)
QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, leaderLinetypeId, leaderLinetypeId, setLeaderLinetypeId)
QEDB_MLEADERSTYLE_PROPERTY(int, leaderLineWeight, leaderLineWeight, setLeaderLineWeight)
QEDB_MLEADERSTYLE_PROPERTY(bool, enableLanding, enableLanding, setEnableLanding)
QEDB_MLEADERSTYLE_PROPERTY(double, landingGap, landingGap, setLandingGap)
QEDB_MLEADERSTYLE_PROPERTY(bool, enableDogleg, enableDogleg, setEnableDogleg)
QEDB_MLEADERSTYLE_PROPERTY(double, doglegLength, doglegLength, setDoglegLength)
QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, arrowheadId, arrowheadId, setArrowheadId)
QEDB_MLEADERSTYLE_PROPERTY(double, arrowheadSize, arrowheadSize, setArrowheadSize)
QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, textStyleId, textStyleId, setTextStyleId)
QEDB_MLEADERSTYLE_PROPERTY(int, textAngleType, textAngleType, setTextAngleType)
QEDB_MLEADERSTYLE_PROPERTY(int, textAlignment, textAlignment, setTextAlignment)
QEDB_MLEADERSTYLE_PROPERTY(QeCmColor, textColor, textColor, setTextColor)
QEDB_MLEADERSTYLE_PROPERTY(double, textHeight, textHeight, setTextHeight)
QEDB_MLEADERSTYLE_PROPERTY(bool, enableFrameText, enableFrameText, setEnableFrameText)
QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, blockContentId, blockContentId, setBlockContentId)
QEDB_MLEADERSTYLE_PROPERTY(QeCmColor, blockColor, blockColor, setBlockColor)
QEDB_MLEADERSTYLE_PROPERTY(QeGeVector3d, blockScale, blockScale, setBlockScale)
QEDB_MLEADERSTYLE_PROPERTY(double, blockRotation, blockRotation, setBlockRotation)
QEDB_MLEADERSTYLE_PROPERTY(int, blockConnectionType, blockConnectionType, setBlockConnectionType)
QEDB_MLEADERSTYLE_PROPERTY(double, scale, scale, setScale)
QEDB_MLEADERSTYLE_PROPERTY(bool, annotative, annotative, setAnnotative)
QEDB_MLEADERSTYLE_PROPERTY(int, textAttachmentDirection, textAttachmentDirection, setTextAttachmentDirection)
QEDB_MLEADERSTYLE_PROPERTY(bool, extendLeaderToText, extendLeaderToText, setExtendLeaderToText)
#undef QEDB_MLEADERSTYLE_PROPERTY

namespace {
// Returns a reference, so that the getter and the setter share one mapping from side to field.
std::int16_t& attachmentOf(QeDbMLeaderStyleImpl* s, int side) {
  switch (side) {
    case 1: return s->textLeftAttachment;
    case 2: return s->textRightAttachment;
    case 3: return s->textTopAttachment;
    case 4: return s->textBottomAttachment;
    default: throw QeError(eQeInvalidInput);
  }
}
}  // namespace

int QeDbMLeaderStyle::textAttachmentType(int side) const {
  checkOpenForRead();
  return attachmentOf(styleImpl(), side);
}

// For an unknown side attachmentOf throws before anything is stored, so the style stays unchanged.
// The value itself is not checked, only narrowed to 16 bits.
void QeDbMLeaderStyle::setTextAttachmentType(int value, int side) {
  checkOpenForWrite();
  attachmentOf(styleImpl(), side) = static_cast<std::int16_t>(value);
}

// A null db falls back to the style's own database. That is settled before the open mode is
// checked, so a style in no database raises eQeNoDatabase first. The description and the default
// text contents survive the call.
void QeDbMLeaderStyle::setDatabaseDefaults(QeDbDatabase* db) {
  if (!db) db = database();
  if (!db) throw QeError(eQeNoDatabase);
  checkOpenForWrite();
  QeDbMLeaderStyleImpl* s = styleImpl();
  s->textStyleId = db->getTEXTSTYLE();
  s->leaderLinetypeId = db->getCELTYPE();
  // Null ids clear an arrowhead or block set earlier, which resetToDefaults would leave in place.
  s->arrowheadId = QeDbObjectId();
  s->blockContentId = QeDbObjectId();
  // A measurement of 0 selects the imperial values, for instance an arrowhead of 0.18; any other
  // selects the metric ones, here 4.0.
  s->resetToDefaults(db->getMEASUREMENT() != 0);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// Names a field reached through styleImpl. The argument may be a path into a member, as with
// blockScale.x.
#define QEMS_MEMBER(member) QEFW_MEMBER(QeDbMLeaderStyle, styleImpl, member)

// A reader that finds no record for an application names it "_APP" and
// the handle in hex (the record went with damage the recover removed).
bool isNameMadeForALostApplication(const QeString& name) {
  const std::u16string_view text = name.view();
  // At least one digit must follow the prefix, so a bare "_APP" is refused.
  if (text.size() <= 4 || text.substr(0, 4) != u"_APP") return false;
  // "_APP1F" passes and "_APPX" does not. A real name such as "_APPFACE" would pass too, which is
  // why the caller also tests the data under the name.
  for (const char16_t c : text.substr(4))
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))) return false;
  return true;
}

// The version marker; where its application's record was lost to damage,
// the data under the name made for it tell the marker (a 16-bit 1 or 2 and
// nothing else), or the fields after it would be read out of step.
bool carriesVersionMarker(const QeDbObject* o) {
  // Under the proper name the presence of data is enough; its value is not looked at.
  if (!o->xdataFor(QeString(u"ACAD_MLEADERVER")).isNull()) return true;
  QeResBufPtr all;
  try {
    all = o->xdataFor();
  } catch (const QeError&) {
    return false;  // data that do not decode are no marker
  }
  // Walks the data of all applications as one chain, in which code 1001 opens the section of each
  // application.
  for (QeResBufPtr rb = all; rb; rb = rb->next()) {
    if (rb->restype() != 1001 || !isNameMadeForALostApplication(rb->getString())) continue;
    const QeResBufPtr value = rb->next();
    // The section must consist of that single value, so the chain has to end after it or go on
    // with another 1001. "_APP2A" followed by 1070 with 2 and then a 1001 counts as a marker; with
    // any other item in between it does not.
    if (value && value->restype() == 1070 && (value->getInt16() == 1 || value->getInt16() == 2) &&
        (!value->next() || value->next()->restype() == 1001))
      return true;
  }
  return false;
}

// Two fields came in a maintenance release of the 2007 format: files of
// that format read them only when newer than release 21 or when the style
// carries the version marker.
bool readsNewerFields(const QeDbObject* o, const QeDbFiler* f) {
  // The marker decides for the 2007 format up to release 21, and for older formats as well:
  // release 22 returns true by its number, release 21 only with the marker. The marker is sought
  // in the object's extended data, which therefore has to be on the object before the field walk
  // reaches these fields.
  int maintenance = 0;
  const int version = f->dwgVersion(&maintenance);
  if (version > QeDbVersion::kAC1021) return true;
  if (version == QeDbVersion::kAC1021 && maintenance > 21) return true;
  return carriesVersionMarker(o);
}

// A scalar of that release: read where the file has it, else left as it
// stands; written always.
template <class Scalar>
struct IfNewer {
  using Member = std::conditional_t<Scalar::kStored == QeDbFieldType::kBool, bool, std::int16_t>;
  static constexpr const char* kName = "newer scalar";
  // Returning early takes nothing from the stream, so the next field starts at the right place and
  // the member keeps its earlier value.
  static void dwgIn(Member& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    if (!readsNewerFields(w.object, f)) return;
    if constexpr (std::is_same_v<Member, bool>)
      v = f->rdBool();
    else
      v = f->rdInt16();
  }
  static void dwgOut(const Member& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    if constexpr (std::is_same_v<Member, bool>)
      f->wrBool(v);
    else
      f->wrInt16(v);
  }
  // No version test is needed here: DXF values carry group codes, so a field the file lacks does
  // not shift the ones after it.
  static void dxfIn(Member& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    if constexpr (std::is_same_v<Member, bool>)
      v = f->rdBool();
    else
      v = f->rdInt16();
  }
  // The group code comes from the step, which lets one template serve both fields, 175 and 297.
  static void dxfOut(const Member& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if constexpr (std::is_same_v<Member, bool>)
      f->wrBool(s.dxf, v);
    else
      f->wrInt16(s.dxf, v);
  }
};


// The table is built at the first call and shared from then on, so the references that the two
// list methods return stay valid.
const QeDbDescribedFields& mleaderStyleFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using qefwband::kAfterAC1021;
  using qefwband::kAfterAC1024;
  // The order of the entries is the order in DWG, where values carry no tags: an entry moved,
  // added or dropped shifts everything after it. dxfBefore changes the place in DXF only, so DWG
  // has annotative before overwrite while DXF has 295 before 296, and likewise 272 before 273.
  // Entries wrapped in a version band belong only to formats of that band.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbMLeaderStyle"),
      qefw::in(kAfterAC1021, qefw::value("version", T::kInt16, K::kBS, 179, QEMS_MEMBER(styleVersion))),
      qefw::value("content type", T::kInt16, K::kBS, 170, QEMS_MEMBER(contentType)),
      qefw::value("draw order", T::kInt16, K::kBS, 171, QEMS_MEMBER(mleaderDrawOrder)),
      qefw::value("leader draw order", T::kInt16, K::kBS, 172, QEMS_MEMBER(leaderDrawOrder)),
      qefw::value("segment points", T::kInt32, K::kBL, 90, QEMS_MEMBER(maxLeaderSegmentPoints)),
      qefw::value("first segment angle", T::kDouble, K::kBD, 40, QEMS_MEMBER(firstSegmentAngleConstraint)),
      qefw::value("second segment angle", T::kDouble, K::kBD, 41, QEMS_MEMBER(secondSegmentAngleConstraint)),
      qefw::value("leader line type", T::kInt16, K::kBS, 173, QEMS_MEMBER(leaderLineType)),
      qefw::value<qemleader::ColorKind>("leader line colour", 91, QEMS_MEMBER(leaderLineColor)),
      qefw::value("leader linetype", T::kId, K::kHardPointer, 340, QEMS_MEMBER(leaderLinetypeId)),
      qefw::value("leader lineweight", T::kInt32, K::kBL, 92, QEMS_MEMBER(leaderLineWeight)),
      qefw::value("landing", T::kBool, K::kB, 290, QEMS_MEMBER(enableLanding)),
      qefw::value("landing gap", T::kDouble, K::kBD, 42, QEMS_MEMBER(landingGap)),
      qefw::value("dog-leg", T::kBool, K::kB, 291, QEMS_MEMBER(enableDogleg)),
      qefw::value("dog-leg length", T::kDouble, K::kBD, 43, QEMS_MEMBER(doglegLength)),
      qefw::value("description", T::kString, K::kTV, 3, QEMS_MEMBER(description)),
      qefw::value("arrowhead", T::kId, K::kHardPointer, 341, QEMS_MEMBER(arrowheadId)),
      qefw::value("arrowhead size", T::kDouble, K::kBD, 44, QEMS_MEMBER(arrowheadSize)),
      qefw::value("default text", T::kString, K::kTV, 300, QEMS_MEMBER(defaultMTextContents)),
      qefw::value("text style", T::kId, K::kHardPointer, 342, QEMS_MEMBER(textStyleId)),
      qefw::value("left attachment", T::kInt16, K::kBS, 174, QEMS_MEMBER(textLeftAttachment)),
      qefw::value("right attachment", T::kInt16, K::kBS, 178, QEMS_MEMBER(textRightAttachment)),
      qefw::value<IfNewer<qefwkind::Bs>>("text angle type", 175, QEMS_MEMBER(textAngleType)),
      qefw::value("text alignment", T::kInt16, K::kBS, 176, QEMS_MEMBER(textAlignment)),
      qefw::value<qemleader::ColorKind>("text colour", 93, QEMS_MEMBER(textColor)),
      qefw::value("text height", T::kDouble, K::kBD, 45, QEMS_MEMBER(textHeight)),
      qefw::value("text frame", T::kBool, K::kB, 292, QEMS_MEMBER(enableFrameText)),
      qefw::value<IfNewer<qefwkind::B>>("text always left", 297, QEMS_MEMBER(textAlignAlwaysLeft)),
      qefw::value("align space", T::kDouble, K::kBD, 46, QEMS_MEMBER(alignSpace)),
      qefw::value("block", T::kId, K::kHardPointer, 343, QEMS_MEMBER(blockContentId)),
      qefw::value<qemleader::ColorKind>("block colour", 94, QEMS_MEMBER(blockColor)),
      qefw::value("block scale x", T::kDouble, K::kBD, 47, QEMS_MEMBER(blockScale.x)),
      qefw::value("block scale y", T::kDouble, K::kBD, 49, QEMS_MEMBER(blockScale.y)),
      qefw::value("block scale z", T::kDouble, K::kBD, 140, QEMS_MEMBER(blockScale.z)),
      qefw::value("block scale on", T::kBool, K::kB, 293, QEMS_MEMBER(enableBlockScale)),
      qefw::value("block rotation", T::kDouble, K::kBD, 141, QEMS_MEMBER(blockRotation)),
      qefw::value("block rotation on", T::kBool, K::kB, 294, QEMS_MEMBER(enableBlockRotation)),
      qefw::value("block connection", T::kInt16, K::kBS, 177, QEMS_MEMBER(blockConnectionType)),
      qefw::value("scale", T::kDouble, K::kBD, 142, QEMS_MEMBER(scale)),
      // The drawings hold the annotative bit before the overwrite bit.
      qefw::value("annotative", T::kBool, K::kB, 296, QEMS_MEMBER(annotative)),
      qefw::dxfBefore("annotative", qefw::value("overwrite values", T::kBool, K::kB, 295, QEMS_MEMBER(overwritePropertyValue))),
      qefw::value("break gap", T::kDouble, K::kBD, 143, QEMS_MEMBER(breakGapSize)),
      qefw::in(kAfterAC1021, qefw::value("attachment direction", T::kInt16, K::kBS, 271,
                                    QEMS_MEMBER(textAttachmentDirection))),
      qefw::in(kAfterAC1021, qefw::value("top attachment", T::kInt16, K::kBS, 273, QEMS_MEMBER(textTopAttachment))),
      qefw::dxfBefore("top attachment", qefw::in(kAfterAC1021, qefw::value("bottom attachment", T::kInt16, K::kBS, 272, QEMS_MEMBER(textBottomAttachment)))),
      qefw::in(kAfterAC1024, qefw::value("extend to text", T::kBool, K::kB, 298, QEMS_MEMBER(extendLeaderToText))),
  };
  static const QeDbDescribedFields fields({"AcDbMLeaderStyle", "MLEADERSTYLE", entries});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbMLeaderStyle::dwgFieldList() { return mleaderStyleFields().dwg(); }
const QeDbFieldStepList& QeDbMLeaderStyle::dxfFieldList() { return mleaderStyleFields().dxf(); }

void QeDbMLeaderStyle::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The base class data come first in the stream, and the style's own fields can be read only from
  // where the base stops.
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbMLeaderStyle::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  // Keeps the order that readDwgFields expects.
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbMLeaderStyle::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A non-zero code from the base ends the reading at once, with the style's own fields untouched;
  // 0 means success.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbMLeaderStyle::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // The base part comes first here too, ahead of the style's own subclass section.
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// Registers the class with the runtime; the function after it takes the registration back, so the
// two are called as a pair.
void qedbMLeaderStyleInitClasses() { QeDbMLeaderStyle::rxInit(); }
void qedbMLeaderStyleUninitClasses() { QeDbMLeaderStyle::rxUninit(); }
