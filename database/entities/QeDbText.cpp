/*
 * Implements single-line text: its placement, its values at different annotation scales,
 * transforms, audit and filing. Points are kept in the plane of the text's normal with one shared
 * elevation, and seldom-used values sit in a separate rare part that is dropped when it holds
 * defaults. For modes other than left baseline the alignment point is the anchor and align works
 * out the rest from a measure of the string; this may be put off until the position is first
 * needed. Getters and setters go through the current annotation scale's data where the text is
 * annotative. Tables of fields drive DWG, DXF and release 12 DXF.
 */
#include "database/entities/QeDbText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"
#include "database/text/fields/QeDbField.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbHostAppServices.h"
#include "kernel/QeCodePage.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMaxOblique = 1.4835298641951802;  // 85 degrees

bool isZero(double v, double tol = 1e-10) { return v <= tol && v >= -tol; }

// The angle of a vector from the x axis, from 0 up to but not including a full turn: (0, -1) gives
// 3/2 pi rather than -1/2 pi. Adding a full turn to a tiny negative angle can round to exactly a
// full turn, which the second test brings back to 0.
double angleInPlane(const QeGeVector3d& v) {
  double a = std::atan2(v.y, v.x);
  if (a < 0.0) a += kTwoPi;
  if (a >= kTwoPi) a -= kTwoPi;
  return a;
}

QeRxObjectPtr makeText() { return QeRxObjectPtr(QeObjectWithImpl<QeDbText, QeDbTextImpl>::createInstance()); }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbText, QeDbEntity, u"AcDbText", makeText)

// ---------------------------------------------------------------------------
// Shared helpers

bool qedbNormalizeAngle(double& angle) {
  // Past 1e15 neighbouring doubles lie about 0.1 apart, so such a number no longer says much about
  // a direction. The false result tells the caller that the angle was replaced.
  if (!std::isfinite(angle) || std::fabs(angle) > 1e15) {
    angle = 0.0;
    return false;
  }
  // An angle of 7 becomes about 0.717 and -1 about 5.283. An angle of exactly one full turn stays
  // as it is.
  if (angle > kTwoPi)
    angle = std::fmod(angle, kTwoPi);
  else if (angle < 0.0) {
    angle = std::fmod(angle, kTwoPi) + kTwoPi;
    // A tiny negative angle plus a full turn can round up to the full turn itself.
    if (angle >= kTwoPi) angle = 0.0;
  }
  return true;
}

bool qedbNormalizeInPlace(QeGeVector3d& normal, QeAuditInfo* audit, const QeDbObject* object) {
  // Non-finite parts are caught first; length then stands at 0 and the vector falls through to the
  // default normal.
  const bool finite = std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z);
  const double length = finite ? normal.length() : 0.0;
  if (finite && length > 1e-8) {
    // A length within 2e-8 of 1 is left alone, so a normal that is already a unit vector keeps its
    // exact digits when read and written again. A vector of length 2 is multiplied by 0.5.
    if (std::fabs(length - 1.0) > 2e-8) normal = normal * (1.0 / length);
    return true;
  }
  if (audit) {
    // Found and fixed are counted together because the normal is replaced below whatever mode the
    // audit runs in. Callers without an audit pass null and get the repair in silence.
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    if (object) audit->printErrorForObject(object, QeString(u"Normal"), QeString(u"Invalid"), QeString(u"Set to (0 0 1)"));
  }
  normal = QeGeVector3d(0.0, 0.0, 1.0);
  return false;
}

// Without a database the answer is 0.2. The helpers below do the same with a null style, an
// ATTMODE of 1 and a MIRRTEXT of false, so their callers need no check of their own.
double qedbTextSize(const QeDbDatabase* db) {
  if (const QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db)) return impl->m_header.m_TEXTSIZE;
  return 0.2;
}

QeDbObjectId qedbCurrentTextStyle(QeDbDatabase* db) {
  if (QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db)) return impl->m_header.m_TEXTSTYLE;
  return QeDbObjectId();
}

int qedbAttMode(const QeDbDatabase* db) {
  if (const QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db)) return impl->m_header.m_ATTMODE;
  return 1;
}

bool qedbMirrText(const QeDbDatabase* db) {
  if (const QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db)) return impl->m_header.m_MIRRTEXT;
  return false;
}

// ---------------------------------------------------------------------------
// Implementation

QeDbTextImpl* QeDbTextImpl::getImpl(const QeDbText* text) { return text ? text->textImpl() : nullptr; }

// Compared with a freshly made part, which keeps the defaults in one place. A member added to the
// rare part has to be compared here as well, or a part that differs in that member alone would be
// dropped as default and its value lost.
bool QeDbTextRareData::isDefault() const {
  const QeDbTextRareData d;
  return qedbRareSame(normal, d.normal) && qedbRareSame(thickness, d.thickness) &&
         qedbRareSame(widthFactor, d.widthFactor) && qedbRareSame(oblique, d.oblique) &&
         qedbRareSame(elevation, d.elevation) && qedbRareSame(alignment, d.alignment);
}

// The stored point is two-dimensional and the elevation supplies its z. With the default normal
// the plane's axes are the world's, so no matrix is built.
QeGePoint3d QeDbTextImpl::toWorld(const QeGePoint2d& p) const {
  QeGePoint3d w(p.x, p.y, rare().elevation);
  if (!hasDefaultNormal()) w.transformBy(QeGeMatrix3d::planeToWorld(rare().normal));
  return w;
}

// The reverse of toWorld. The z of the result is the elevation, which the point setters store
// separately.
QeGePoint3d QeDbTextImpl::toPlane(const QeGePoint3d& world) const {
  QeGePoint3d p = world;
  if (!hasDefaultNormal()) p.transformBy(QeGeMatrix3d::worldToPlane(rare().normal));
  return p;
}

// A null style stands for the first one in the database's table. The answer is stored, so a call
// made for reading can change the member; without a database it stays null.
QeDbObjectId QeDbTextImpl::resolvedTextStyle() {
  if (!m_textStyle.isNull()) return m_textStyle;
  if (QeDbDatabase* db = database()) m_textStyle = db->firstTextStyleId();
  return m_textStyle;
}

namespace {
// Every scale of the source gives the text new data of the text's own kind
// with the same placement; scales the text already has keep theirs.
void copyScaleData(QeDbEntity* self, const QeDbText* source) {
  // Scale ids belong to one drawing; a copy made across drawings (a clone
  // checked out or in) gets its scales through the clone's own mapping.
  if (!self->database() || self->database() != source->database()) return;
  // The source's set is looked up without being made, while the target's below is made if missing.
  // A source without scales thus leaves both texts as they were.
  const QeDbContextDataSet* from = qedbContextDataSetOf(source, QeString(kQeDbAnnotationScales), false);
  if (!from || from->count() == 0) return;
  QeDbContextDataSet* to = qedbContextDataSetOf(self, QeString(kQeDbAnnotationScales), true);
  if (!to) return;
  // Attributes and attribute definitions hold data of a class with a multiline part. Only the
  // members of the text part are copied below, also for them.
  const bool attribute = QeDbAttribute::cast(self) || QeDbAttributeDefinition::cast(self);
  QeRxClass* kind = attribute ? QeDbMTextAttributeObjectContextData::desc() : QeDbTextObjectContextData::desc();
  if (!kind) return;
  for (int i = 0; i < from->count(); ++i) {
    const auto* data = dynamic_cast<const QeDbTextObjectContextData*>(from->entryAt(i).data.get());
    // Data of another kind is passed over, and a scale the target already has is not overwritten.
    if (!data || to->findIndex(data->dataImpl()->m_scaleId) >= 0) continue;
    QeSmartPtr<QeDbTextObjectContextData> copy = QeSmartPtr<QeDbTextObjectContextData>::cast(kind->newInstance().get());
    if (!copy) continue;
    const QeDbTextObjectContextDataImpl* s = data->textImpl();
    QeDbTextObjectContextDataImpl* d = copy->textImpl();
    d->m_version = s->m_version;
    d->m_isDefault = s->m_isDefault;
    d->m_scaleId = s->m_scaleId;
    d->m_horizontalMode = s->m_horizontalMode;
    d->m_rotation = s->m_rotation;
    d->m_alignmentPoint = s->m_alignmentPoint;
    d->m_position = s->m_position;
    to->appendEntry(QeDbObjectId(), QeSmartPtr<QeDbObjectContextData>(copy.get()));
  }
}
}  // namespace

void QeDbTextImpl::copyTextData(QeDbEntity* self, const QeDbText* source) {
  // The source's position may still wait to be worked out from its alignment point. It is settled
  // before the members are read, so the copy does not take a stale position.
  source->textImpl()->settleAlignment(source);
  const QeDbTextImpl* s = source->textImpl();
  self->setPropertiesFrom(source, true);
  m_horizontalMode = s->m_horizontalMode;
  m_verticalMode = s->m_verticalMode;
  m_height = s->m_height;
  m_rotation = s->m_rotation;
  m_textString = s->m_textString;
  m_generation = s->m_generation;
  m_position = s->m_position;
  m_rare.copyFrom(s->m_rare);
  m_textStyle = s->m_textStyle;
  // The scale data comes last and gets its own copies, so later changes to one text's scales do
  // not reach the other.
  copyScaleData(self, source);
}

void QeDbText::audit(QeAuditInfo* auditInfo) {
  QeDbEntity::audit(auditInfo);
  if (!auditInfo) return;
  QeDbTextImpl* t = textImpl();
  QeDbDatabase* db = t->database();
  const bool fixing = auditInfo->isFixing();
  // The text is opened for write only when repairs are wanted; a plain check leaves it unmodified.
  if (fixing) checkOpenForWrite();
  int found = 0;
  const QeDbObject* object = this;
  double& m_height = t->m_height;
  // Rare values are taken as copies and put back through setRare, while the height and the style
  // are references into the implementation and are assigned directly.
  const double widthFactor = t->rare().widthFactor;
  const double obliqueRead = t->rare().oblique;
  QeDbObjectId& m_textStyle = t->m_textStyle;
  auto report = [&](const QeString& value, const QeString& validation, const QeString& def) {
    ++found;
    if (object) auditInfo->printErrorForObject(object, value, validation, def);
  };
  // Written as a negated comparison so that a NaN height is caught along with zero and negative
  // ones.
  if (!(m_height > 1e-10)) {
    const double size = qedbTextSize(db);
    report(qedbBlkFormat(u"Height (%g)", m_height), QeString(u"Not >0"), qedbBlkFormat(u"Set to %g", size));
    if (fixing) m_height = size;
  }
  if (!(widthFactor > 1e-10)) {
    report(qedbBlkFormat(u"WidthFactor (%g)", widthFactor), QeString(u"Not >0"), qedbBlkFormat(u"Set to %g", 1.0));
    if (fixing) t->setRare(&QeDbTextRareData::widthFactor, 1.0);
  }
  double oblique = std::fmod(obliqueRead, kTwoPi);
  if (oblique < 0.0) oblique += kTwoPi;
  // The distance from upright, measured the shorter way round. An oblique of 350 degrees lies 10
  // away and passes; one of 100 degrees lies 100 away, over the limit of 85, and is set to 0.
  const double distance = oblique > std::numbers::pi ? kTwoPi - oblique : oblique;
  if (distance > kMaxOblique) {
    report(qedbBlkFormat(u"ObliqueAngle (%g)", obliqueRead * 180.0 / std::numbers::pi),
           qedbBlkFormat(u"Not %f..%f degrees", -85.0, 85.0), qedbBlkFormat(u"Set to %f degrees", 0.0));
    if (fixing) t->setRare(&QeDbTextRareData::oblique, 0.0);
  }
  // A style that is gone, or holds shapes rather than a font, cannot show text.
  bool badStyle = false;
  // A null style is valid: it resolves to the table's first style when asked for.
  if (!m_textStyle.isNull()) {
    QeDbObjectPtr style;
    if (m_textStyle.isErased() || m_textStyle.openObject(style) != 0 || !style) {
      badStyle = true;
    } else {
      const QeDbTextStyleRecord* record = qedbTextStyle(style.get());
      badStyle = !record || record->isShapeFile();
    }
  }
  if (badStyle) {
    report(qedbBlkFormat(u"TextStyle (%ls)", auditIdText(m_textStyle).c_str()), QeString(u"Invalid"),
           QeString(u"Set to Default"));
    // The replacement is the drawing's TEXTSTYLE, which need not be the first style of the table.
    if (fixing) m_textStyle = qedbCurrentTextStyle(db);
  }
  // What was found is reported in both modes, what was fixed only when the repairs above were
  // made.
  auditInfo->addErrorsFound(found);
  if (fixing) auditInfo->addErrorsFixed(found);
}

// Strike-through codes of newer releases do not exist in files up to R2010:
// the stripped string is filed and the full one kept aside.
void QeDbTextImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // A text outside a database, or one saved to a later version, keeps its codes as they are.
  if (!stub() || version > QeDbVersion::kAC1024) return;
  const QeString& s = m_textString;
  if (s.find(u"%%K") < 0 && s.find(u"%%k") < 0) return;
  std::u16string c(s.c_str(), static_cast<size_t>(s.length()));
  auto replaceAll = [](std::u16string& text, const std::u16string& from, const std::u16string& to) {
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::u16string::npos; pos += to.size())
      text.replace(pos, from.size(), to);
  };
  replaceAll(c, u"%%%", u"\uFFFE\uEFFE\uEFFE");
  replaceAll(c, u"%%K", u"");
  replaceAll(c, u"%%k", u"");
  replaceAll(c, u"\uFFFE\uEFFE\uEFFE", u"%%%");
  const QeString stripped{std::u16string_view(c)};
  // True for a text such as "%%%K", which passed the quick search above but holds no
  // strike-through code.
  if (stripped == s) return;
  QeDbXrecordPtr xrec = openXrecordAtKey(object, QeString(u"ACAD_XREC_ROUNDTRIP"), true, 1);
  if (!xrec) return;
  // The chain holds a name, the checksum of the stripped text and then the full text. On load the
  // checksum tells whether the text still is the one that was saved.
  QeResBufPtr head = QeResBuf::newString(102, QeString(u"ACAD_STRIKETHROUGH_RT"));
  // Files up to R2004 hold 8-bit text: the sum is the one its reader takes.
  const double checksum = version > QeDbVersion::kAC701a
                              ? WeightedCharSum(stripped)
                              : WeightedCharSum(QeAnsiString(stripped, qedbMTextCodePage(database())));
  QeResBufPtr sum = QeResBuf::newDouble(40, checksum);
  QeResBufPtr full = QeResBuf::newString(1, s);
  head->setNext(sum.get());
  sum->setNext(full.get());
  xrec->setFromRbChain(head.get());
  // The text itself is stripped last, once the record holds the full string. If no record could be
  // opened, the codes stay in the text.
  m_textString = stripped;
}

namespace {

// The strike-through codes an older file could not hold come back from the
// record the save left, unless the text was changed since: its checksum is
// taken in the form the file held the text in (8-bit text up to R2004).
void restoreStrikeThroughText(QeDbTextImpl& text, QeDbObject* object, int version) {
  // The record hangs on the extension dictionary, so a text without one is finished here, before
  // anything is opened.
  if (text.extensionDictionary().isNull()) return;
  QeDbXrecordPtr xrec;
  try {
    xrec = openXrecordAtKey(object, QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1);
  } catch (const QeError&) {
    return;
  }
  if (!xrec) return;
  QeDbDatabase* db = object->database();
  const QeDbObjectId xrecId = xrec->objectId();
  const bool eightBit = version <= QeDbVersion::kAC701a;
  const int drawingPage = qedbMTextCodePage(db);
  bool any = false;
  double checksum = 0.0;
  QeString unstripped;
  // Up to R2004 the full string is the 8-bit text the file held, its own
  // bytes where the record kept them, so that a big font decodes it again
  // as it does the text.
  std::string unstrippedBytes;
  bool haveUnstripped = false;
  std::vector<QeDbObjectId> dropped;
  try {
    for (QeDbXrecordIteratorPtr it = xrec->makeIterator(); !it->done(); it->next()) {
      any = true;
      const int code = it->curRestype();
      // Several groups of code 1 are joined in their order. Codes other than 40, 1 and 340 are
      // passed over.
      if (code == 40) checksum = it->currentResBuf()->getDouble();
      if (code == 1) {
        const QeString piece = it->impl()->getStringAsRead();
        if (eightBit) {
          unstrippedBytes.append(qedbTextAsReadIn(piece, drawingPage).view());
        } else {
          unstripped += piece;
        }
        haveUnstripped = true;
      }
      if (code == 340) dropped.push_back(it->currentResBuf()->getObjectId(db));
    }
  } catch (const QeError&) {
    haveUnstripped = false;  // a malformed record restores nothing
  }
  // The record is let go before other objects are opened for write below.
  xrec = QeDbXrecordPtr();
  // A record without entries leaves the text as it is and stays where it is.
  if (!any) return;
  if (haveUnstripped) {
    const double sum = eightBit ? WeightedCharSum(qedbTextAsRead(text.m_textString, drawingPage))
                                : WeightedCharSum(text.m_textString);
    // Equal sums mean the text was not changed since the save, so the full string may replace it.
    // If they differ the present text wins and the kept string is dropped.
    if (std::fabs(checksum - sum) <= 1e-10) {
      text.m_textString =
          eightBit ? QeString(QeAnsiString(unstrippedBytes.data(), static_cast<int>(unstrippedBytes.size()), drawingPage))
                   : unstripped;
    }
  }
  // Only what the record itself holds goes: a damaged file naming other
  // objects of the drawing erases none of them.
  const QeDbObjectId own[] = {xrecId, text.extensionDictionary(), object->objectId()};
  for (const QeDbObjectId& id : dropped) {
    QeDbObjectPtr target;
    // The record, its dictionary and the text may be named in the list too; they must not be
    // erased as their own contents.
    if (id.isErasedOrNull() || std::find(std::begin(own), std::end(own), id) != std::end(own)) continue;
    if (id.openObject(target, QeDb::kForWrite) != 0 || !target) continue;
    if (std::find(std::begin(own), std::end(own), target->ownerId()) != std::end(own)) target->erase(true);
  }
  qedbWriteRoundTrip(object, nullptr);
  // A text with fields keeps its extension dictionary.
  if (!object->hasFields()) object->releaseEmptyExtensionDictionary();
}

}  // namespace

void QeDbTextImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  // This runs before the big font step below, because the checksum was taken over the bytes in the
  // drawing's code page. Text decoded in another page first would no longer match it.
  restoreStrikeThroughText(*this, object, version);
  QeDbDatabase* db = database();
  // Up to R2004 a style's big font held its text in the font's code page,
  // though the file was read in the drawing's. Text in 7-bit codes reads
  // the same in every page: no style is looked at for it.
  if (version <= QeDbVersion::kAC1018 && qedbTextAsReadMayHave8Bit(m_textString)) {
    const int drawingPage = qedbMTextCodePage(db);
    const QeAnsiString bytes = qedbTextAsRead(m_textString, drawingPage);
    // Bytes kept from the file were looked at already; a text written in
    // the page may have come out all "\U+XXXX".
    const std::string_view view = bytes.view();
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // miss the comparison.
    if (qedbTextSourceBytes(m_textString) ||
        std::any_of(view.begin(), view.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      const QeDbObjectId style = m_textStyle.isNull() && db ? db->firstTextStyleId() : m_textStyle;
      // A page of 0 means that there is no big font page to apply, and the text stays as it was
      // read.
      if (const int bigPage = qedbBigFontCodePage(qedbMTextBigFontFile(style), drawingPage))
        m_textString = QeString(bytes.c_str(), bytes.length(), bigPage);
    }
  }
  // Aligning comes last because it measures the final string. It is skipped for left baseline
  // text, which has nothing to work out, and where neither a database nor a style is at hand to
  // measure with.
  if (loadArg != 0 && (m_horizontalMode != 0 || m_verticalMode != 0) && db && db->appServices() &&
      db->appServices()->getDxfTextAdjustAlignment() != 0 && !resolvedTextStyle().isNull())
    static_cast<QeDbText*>(object)->adjustAlignment(db);
}

QeString qedbTextFiledString(const QeDbTextImpl* text, const QeString& string, const QeDbFiler* filer) {
  // In-memory filers and files of later versions get the string as it is, with no look at the
  // style.
  if (filer->filerType() != QeDbFilerType::kFile || filer->dwgVersion() > QeDbVersion::kAC701a || string.isEmpty())
    return string;
  const std::u16string_view units = string.view();
  if (std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 0x80; })) return string;
  // A text not yet in a database is written with the filer's, both for the code page and for the
  // first style that a null style stands for.
  QeDbDatabase* db = text->database() ? text->database() : filer->database();
  const int drawingPage = qedbMTextCodePage(db);
  const QeDbObjectId style = text->m_textStyle.isNull() && db ? db->firstTextStyleId() : text->m_textStyle;
  const int bigPage = qedbBigFontCodePage(qedbMTextBigFontFile(style), drawingPage);
  if (!bigPage) return string;
  // The big font's bytes, handed on as the drawing's 8-bit text.
  std::string bytes;
  mtextConvertToCodePage(string.view(), bigPage, bytes);
  // The bytes are in the font's page but are labelled with the drawing's, so that writing the
  // string in the drawing's page gives those same bytes again. restoreRoundTripData reverses this
  // when the file is read.
  return QeString(QeAnsiString(bytes.data(), static_cast<int>(bytes.size()), drawingPage));
}

// ---------------------------------------------------------------------------
// Data transform (also attributes and definitions)

namespace {
// Each scale's placement follows the transform: a copy of the text takes
// that scale's values, is transformed as the text is, and gives them back.
// The copy holds no per-scale data of its own, so it stops there.
void transformScaleData(QeDbText* text, const QeGeMatrix3d& m, bool mirrorText, bool flipVertical) {
  QeDbContextDataSet* set = qedbContextDataSetOf(text, QeString(kQeDbAnnotationScales), false);
  if (!set || set->count() == 0) return;
  // The default scale's data is handed to applyToEntity along with the copy for each scale below.
  const QeSmartPtr<QeDbObjectContextData> held = text->defaultContextData();
  for (int i = 0; i < set->count(); ++i) {
    auto* data = dynamic_cast<QeDbTextObjectContextData*>(set->entryAt(i).data.get());
    if (!data) continue;
    QeSmartPtr<QeDbText> copy;
    copy = text->classDescriptor()->newInstance();
    if (!copy) return;
    // A new copy is made for each scale, so that one scale's transform does not build on
    // another's.
    copy->assignFrom(text);
    copy->textImpl()->resetContextData();
    // Measured with the text's own style, for the mirror step.
    copy->textImpl()->setDatabase(text->textImpl()->database());
    // The text part alone: an attribute's multiline part has its own step.
    data->QeDbTextObjectContextData::applyToEntity(copy.get(), held.get());
    // The call names its class, so an attribute's own version is not run. A scale whose transform
    // fails keeps its former values.
    if (copy->textImpl()->QeDbTextImpl::transformData(copy.get(), m, mirrorText, flipVertical) != 0) continue;
    data->QeDbTextObjectContextData::copyFromEntity(copy.get());
  }
}
}  // namespace

int QeDbTextImpl::transformData(QeDbText* text, const QeGeMatrix3d& m, bool mirrorText, bool flipVertical) {
  // The per-scale copies are made from the text, so they must be taken before its own values
  // change below.
  transformScaleData(text, m, mirrorText, flipVertical);
  // Position and alignment are both transformed, so a position still waiting to be worked out has
  // to be in place first.
  settleAlignment(text);
  const QeGeVector3d oldNormal = rare().normal;
  QeGeVector3d n = oldNormal;
  n.transformBy(m);
  const double nl = n.length();
  // The length of the transformed unit normal is the scale along it: under a uniform scale of 2 a
  // thickness of 1 becomes 2.
  setRare(&QeDbTextRareData::thickness, rare().thickness * nl);
  // A matrix that flattens the normal gives no new direction, and the old one is kept.
  if (!isZero(nl)) n = n * (1.0 / nl);
  else n = oldNormal;
  setRare(&QeDbTextRareData::normal, n);
  // Read from right to left: from the old plane to the world, through the transform, then into the
  // new plane. The points and direction vectors below can thus stay in plane coordinates.
  const QeGeMatrix3d t = QeGeMatrix3d::worldToPlane(n) * m * QeGeMatrix3d::planeToWorld(oldNormal);
  const double det = t.det();
  QeGePoint3d pos(m_position.x, m_position.y, rare().elevation);
  QeGePoint3d align(rare().alignment.x, rare().alignment.y, rare().elevation);
  pos.transformBy(t);
  align.transformBy(t);
  m_position = QeGePoint2d(pos.x, pos.y);
  setRare(&QeDbTextRareData::alignment, QeGePoint2d(align.x, align.y));
  // Both points went in with the shared elevation, and the alignment point's new z is kept as the
  // elevation for both.
  setRare(&QeDbTextRareData::elevation, align.z);

  if (std::fabs(m_rotation) > 1e16) m_rotation = 0.0;
  // The text is stood in for by two vectors: x along the baseline and y up the letters.
  // Transforming them and measuring the result gives the new rotation, height, width factor and
  // oblique together.
  QeGeVector3d x(1.0, 0.0, 0.0);
  QeGeVector3d y(0.0, m_height, 0.0);
  const QeGeVector3d zAxis(0.0, 0.0, 1.0);
  x.rotateBy(m_rotation, zAxis);
  y.rotateBy(m_rotation, zAxis);
  // x carries the height times the width factor, so that the factor can be recovered by division
  // at the end. A width factor of zero counts as 1 here.
  if (m_height > 0.0) x = x * (isZero(rare().widthFactor) ? m_height : m_height * rare().widthFactor);
  if (std::fabs(rare().oblique) > 1e-10) {
    y.rotateBy(-rare().oblique, zAxis);
    // A leaning stroke is longer than the text is high. At height 2 and oblique 60 degrees y
    // becomes 2 / 0.5 = 4 long, and its part across the baseline is still 2.
    const double c = std::cos(rare().oblique);
    if (!isZero(c)) y = y * (1.0 / c);
  }
  // The baseline before the transform, kept to see below whether a mirror turned it round.
  const QeGeVector3d x0(x.x, x.y, 0.0);
  x.transformBy(t);
  y.transformBy(t);
  m_rotation = angleInPlane(x);
  // Aligned and fit text runs from one point to the other; with both at one spot there is no
  // direction, and the rotation is 0.
  if ((m_horizontalMode == QeDbTextMode::kAligned || m_horizontalMode == QeDbTextMode::kFit) &&
      m_position.distanceTo(rare().alignment) <= 1e-10)
    m_rotation = 0.0;

  bool mirrored = false;
  // A negative determinant means that the transform holds a reflection.
  if (det < 0.0) {
    mirrored = true;
    if (mirrorText) {
      // A mirrored text can be shown in two ways: upside down at the reflected angle, or backward
      // with the baseline turned half round. Reflected in the vertical axis, text at rotation 0
      // has its baseline at 180 degrees; the second way takes the opposite direction and keeps
      // rotation 0.
      if (flipVertical) {
        m_generation ^= QeDbTextGeneration::kUpsideDown;
      } else {
        m_generation ^= QeDbTextGeneration::kBackward;
        m_rotation = angleInPlane(-x);
      }
    } else {
      // Keep the text readable: measure it at scale 1.
      QeDbTextExtents ext;
      double w = 0.0, h = 0.0, e = 0.0;
      QeGePoint2d mn, mx;
      if (qedbMeasureText(text, textStringRef(text), std::fabs(m_height), std::fabs(rare().widthFactor), ext)) {
        mn = ext.min;
        mx = ext.max;
        w = mx.x - mn.x;
        h = mx.y - mn.y;
        e = ext.depthRatio * std::fabs(m_height);
        // A backward text extends to the other side of its start, so its width counts as negative
        // in the shift below.
        if (m_generation & QeDbTextGeneration::kBackward) w = -w;
        if (m_generation & QeDbTextGeneration::kUpsideDown) h = -h;
      }
      (void)h;
      const QeGeVector3d x1(x.x, x.y, 0.0);
      // Tells whether the mirror turned the reading direction round. Reflecting horizontal text in
      // the vertical axis sends (1, 0) to (-1, 0) and does; reflecting it in the horizontal axis
      // leaves (1, 0) and does not, so the text has to be moved up or down instead.
      const bool reversed = (x0.x > 1e-10 && x1.x < -1e-10) ||
                            (x0.x < -1e-10 && (x1.x > 1e-10 || (isZero(x1.x) && x1.y > 1e-10))) ||
                            (isZero(x0.x) && x0.y > 1e-10 && x1.x < -1e-10) ||
                            (isZero(x1.x) && isZero(x0.x) && isZero(x0.y + x1.y));
      if (reversed) {
        double r = m_rotation + std::numbers::pi;
        r -= std::floor(r / kTwoPi) * kTwoPi;
        m_rotation = r;
        QeGeVector3d u(1.0, 0.0, 0.0);
        u.rotateBy(r, zAxis);
        u = u * w;
        // The start goes to the other end of the mirrored stretch. Text 4 wide at x 10 has its
        // start reflected to -10; turned back to rotation 0 it begins at -10 - 4 = -14 and covers
        // -14 to -10, the mirror of 10 to 14.
        m_position = QeGePoint2d(m_position.x - u.x, m_position.y - u.y);
        // The alignment point moves according to where it sits. At the left it goes with the
        // start. At the right it goes the other way: in the example 14 is reflected to -14 and
        // becomes -10, the new right end. For centre and middle it stays where the mirror put it.
        if (m_horizontalMode == QeDbTextMode::kLeft)
          setRare(&QeDbTextRareData::alignment, QeGePoint2d(rare().alignment.x - u.x, rare().alignment.y - u.y));
        else if (m_horizontalMode != QeDbTextMode::kCenter && m_horizontalMode != QeDbTextMode::kMiddle)
          setRare(&QeDbTextRareData::alignment, QeGePoint2d(rare().alignment.x + u.x, rare().alignment.y + u.y));
      } else {
        QeGeVector3d v(0.0, 1.0, 0.0);
        v.rotateBy(m_rotation, zAxis);
        // Middle text is centred on its height whatever its vertical mode says, so it takes the
        // case of mode 2.
        const int mode = m_horizontalMode == QeDbTextMode::kMiddle ? 2 : m_verticalMode;
        QeGeVector3d o;
        switch (mode) {
          // For baseline text spanning -1 to 3, the mirror of that span is -3 to 1. Moving the
          // baseline down by -1 + 3 = 2 puts the readable text on exactly that span.
          case 0: o = v * (mn.y + mx.y); break;
          case 1:
            o = -(v * (mx.y - mn.y));
            if (std::fabs(std::fabs(mn.y) - e) > 1e-10) o = o - v * (2.0 * e);
            break;
          case 2:
            if (std::fabs(std::fabs(mn.y) - e) <= 1e-10 && m_horizontalMode != QeDbTextMode::kMiddle) o = v * e;
            break;
          case 3: o = v * (mx.y - mn.y); break;
          default: break;
        }
        // Upside-down text lies on the other side of its line, so the shift changes direction.
        if (m_generation & QeDbTextGeneration::kUpsideDown) o = -o;
        m_position = QeGePoint2d(m_position.x - o.x, m_position.y - o.y);
        if (mode == 0 && !(m_horizontalMode == QeDbTextMode::kRight && isZero(o.y)))
          setRare(&QeDbTextRareData::alignment, QeGePoint2d(rare().alignment.x - o.x, rare().alignment.y - o.y));
        else
          setRare(&QeDbTextRareData::alignment, QeGePoint2d(rare().alignment.x + o.x, rare().alignment.y + o.y));
      }
    }
  }
  if (m_height > 0.0) {
    QeGeVector3d v = y;
    if (!x.isZeroLength()) {
      const QeGeVector3d xn = x.normal();
      // Takes away the part of y that runs along the baseline. What remains stands square to it,
      // and its length is the new height.
      v = y - xn * y.dotProduct(xn);
    }
    const double newHeight = v.length();
    // When the letters collapse onto the baseline, the height, width factor and oblique keep their
    // old values.
    if (newHeight > 0.0) {
      // Upright letters get an exact 0 rather than the small remainder of an angle computation.
      if (y.isPerpendicularTo(x))
        setRare(&QeDbTextRareData::oblique, 0.0);
      else if (!mirrored)
        setRare(&QeDbTextRareData::oblique, y.angleTo(v, zAxis));
      else
        setRare(&QeDbTextRareData::oblique, y.angleTo(v));
      // Under a uniform scale of 2, a text of height 2 and width factor 0.5 has x grow from 1 to 2
      // and the height from 2 to 4: 2 / 4 gives 0.5 again. The division uses the new height, which
      // is stored just after.
      setRare(&QeDbTextRareData::widthFactor, x.length() / newHeight);
      m_height = newHeight;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Public class

QeDbText::QeDbText(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbText::~QeDbText() = default;

QeSmartPtr<QeDbText> QeDbText::createObject() { return qedbCreateObject<QeDbText>(); }

namespace {
// The current annotation scale's data of an annotative text. Plain texts
// hold no per-scale data and stop before the database is asked anything;
// data held without the annotative mark is not the text's to show.
QeSmartPtr<QeDbTextObjectContextData> currentTextData(const QeDbText* text) {
  QeSmartPtr<QeDbTextObjectContextData> out;
  // The quick test for held data comes first, so plain text pays nothing for the annotation check.
  if (!text->textImpl()->contextData() || !qedbEntityIsAnnotative(text)) return out;
  const QeSmartPtr<QeDbObjectContextData> data = text->currentContextData();
  if (auto* d = dynamic_cast<QeDbTextObjectContextData*>(data.get())) out = d;
  return out;
}

// Getters read a scale's own values; the default scale's are the text's.
const QeDbTextObjectContextDataImpl* scaledValues(const QeDbTextObjectContextData* data) {
  return data && !data->dataImpl()->m_isDefault ? data->textImpl() : nullptr;
}

}  // namespace

double qedbTextScaleRatio(const QeDbText* text, const QeDbObjectContextData* scaleData) {
  // Without data for the scale, or with the default scale's own, the stored height holds as it is
  // and the ratio is 1. A factor that cannot be read or is close to zero below gives 1 as well.
  const auto* chosen = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(scaleData);
  if (!chosen || chosen->dataImpl()->m_isDefault) return 1.0;
  const QeSmartPtr<QeDbObjectContextData> standard = text->defaultContextData();
  const auto* base = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(standard.get());
  double factor = 0.0, baseFactor = 1.0;
  try {
    if (chosen->scaleFactor(factor) != 0) return 1.0;
    if (base && base->scaleFactor(baseFactor) != 0) baseFactor = 1.0;
  } catch (const QeError&) {
    return 1.0;
  }
  if (std::fabs(factor) <= 1e-10 || std::fabs(baseFactor) <= 1e-10) return 1.0;
  // With a default factor of 1 and a current factor of 2 the ratio is 0.5, so a stored height of
  // 10 shows as 5.
  return baseFactor / factor;
}

namespace {
// Stores as the setters do, without their open check (a deferred alignment
// settles inside a read). The current scale's data takes the value; the
// text's own fields only at the default scale, whose data mirrors them.
void storePosition(QeDbTextImpl* t, QeDbTextObjectContextData* data, const QeGePoint2d& p) {
  if (data) data->textImpl()->m_position = p;
  if (!scaledValues(data)) t->setPositionImpl(p);
}

void storeAlignment(QeDbTextImpl* t, QeDbTextObjectContextData* data, const QeGePoint2d& p) {
  if (data) data->textImpl()->m_alignmentPoint = p;
  if (!scaledValues(data)) t->setRare(&QeDbTextRareData::alignment, p);
}

void storeRotation(QeDbTextImpl* t, QeDbTextObjectContextData* data, double r) {
  if (data) data->textImpl()->m_rotation = r;
  if (!scaledValues(data)) t->m_rotation = r;
}
}  // namespace

QeGePoint3d QeDbText::position() const {
  checkOpenForRead();
  // The position may still be waiting for its alignment, so this getter can store a new one
  // although the text is open for read.
  textImpl()->settleAlignment(this);
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(this);
  const QeDbTextObjectContextDataImpl* scaled = scaledValues(data.get());
  return textImpl()->toWorld(scaled ? scaled->m_position : textImpl()->m_position);
}

// The point is taken apart in the plane of the present normal. For a text with an alignment mode
// the stored position lasts until the next align works it out again from the alignment point.
void QeDbText::setPosition(const QeGePoint3d& point) {
  checkOpenForWrite();
  const QeGePoint3d p = textImpl()->toPlane(point);
  const QeGePoint2d inPlane(p.x, p.y);
  storePosition(textImpl(), currentTextData(this).get(), inPlane);
  // Position and alignment point share one elevation, so the z of whichever was set last holds for
  // both.
  textImpl()->setRare(&QeDbTextRareData::elevation, p.z);
}

QeGePoint3d QeDbText::alignmentPoint() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(this);
  const QeDbTextObjectContextDataImpl* scaled = scaledValues(data.get());
  return textImpl()->toWorld(scaled ? scaled->m_alignmentPoint : textImpl()->rare().alignment);
}

void QeDbText::setAlignmentPoint(const QeGePoint3d& point) {
  checkOpenForWrite();
  const QeGePoint3d p = textImpl()->toPlane(point);
  const QeGePoint2d inPlane(p.x, p.y);
  storeAlignment(textImpl(), currentTextData(this).get(), inPlane);
  textImpl()->setRare(&QeDbTextRareData::elevation, p.z);
}

QeGeVector3d QeDbText::normal() const {
  checkOpenForRead();
  return textImpl()->rare().normal;
}

void QeDbText::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  // Refuses zero, NaN and infinite lengths before anything is stored.
  if (!(length > 1e-10) || !std::isfinite(length)) throw QeError(eQeInvalidInput);
  // The plane coordinates of the points are not converted, so the text's place in the world moves
  // with the normal. A caller that sets both sets the normal first and the points after it.
  textImpl()->setRare(&QeDbTextRareData::normal, normal * (1.0 / length));
}

double QeDbText::thickness() const {
  checkOpenForRead();
  return textImpl()->rare().thickness;
}

void QeDbText::setThickness(double thickness) {
  checkOpenForWrite();
  textImpl()->setRare(&QeDbTextRareData::thickness, thickness);
}

double QeDbText::elevation() const {
  checkOpenForRead();
  return textImpl()->rare().elevation;
}

double QeDbText::oblique() const {
  checkOpenForRead();
  return textImpl()->rare().oblique;
}

void QeDbText::setOblique(double angle) {
  checkOpenForWrite();
  if (!std::isfinite(angle)) throw QeError(eQeInvalidInput);
  // Brings the angle to between minus and plus half a turn before the limit is tested: 350 degrees
  // is stored as -10, while 100 degrees is refused.
  double a = angle - std::floor(angle / kTwoPi) * kTwoPi;
  if (a >= std::numbers::pi) a -= kTwoPi;
  if (std::fabs(a) > kMaxOblique) throw QeError(eQeInvalidInput);
  textImpl()->setRare(&QeDbTextRareData::oblique, a);
}

double QeDbText::rotation() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(this);
  const QeDbTextObjectContextDataImpl* scaled = scaledValues(data.get());
  return scaled ? scaled->m_rotation : textImpl()->m_rotation;
}

void QeDbText::setRotation(double angle) {
  checkOpenForWrite();
  const double r = (angle > 1e16 || !std::isfinite(angle)) ? 0.0 : angle;
  storeRotation(textImpl(), currentTextData(this).get(), r);
}

// An annotative text's stored height is the default scale's: other scales
// show it in proportion to their factors.
double QeDbText::height() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(this);
  return textImpl()->m_height * qedbTextScaleRatio(this, data.get());
}

void QeDbText::setHeight(double height) {
  checkOpenForWrite();
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(this);
  // The reverse of height(): at a ratio of 0.5 a height of 5 is stored as 10, and height() then
  // answers 5 again. Texts at the default scale have a ratio of 1.
  textImpl()->m_height = height / qedbTextScaleRatio(this, data.get());
}

double QeDbText::widthFactor() const {
  checkOpenForRead();
  return textImpl()->rare().widthFactor;
}

void QeDbText::setWidthFactor(double factor) {
  checkOpenForWrite();
  textImpl()->setRare(&QeDbTextRareData::widthFactor, factor);
}

bool QeDbText::isMirroredInX() const {
  checkOpenForRead();
  return (textImpl()->m_generation & QeDbTextGeneration::kBackward) != 0;
}

void QeDbText::mirrorInX(bool on) {
  checkOpenForWrite();
  // Changes its own bit and leaves the upside-down one alone.
  std::uint8_t& g = textImpl()->m_generation;
  g = on ? (g | QeDbTextGeneration::kBackward) : (g & ~QeDbTextGeneration::kBackward);
}

bool QeDbText::isMirroredInY() const {
  checkOpenForRead();
  return (textImpl()->m_generation & QeDbTextGeneration::kUpsideDown) != 0;
}

void QeDbText::mirrorInY(bool on) {
  checkOpenForWrite();
  std::uint8_t& g = textImpl()->m_generation;
  g = on ? (g | QeDbTextGeneration::kUpsideDown) : (g & ~QeDbTextGeneration::kUpsideDown);
}

std::uint8_t QeDbText::generationFlags() const {
  checkOpenForRead();
  return textImpl()->m_generation;
}

int QeDbText::horizontalMode() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(this);
  const QeDbTextObjectContextDataImpl* scaled = scaledValues(data.get());
  return scaled ? scaled->m_horizontalMode : textImpl()->m_horizontalMode;
}

void QeDbText::setHorizontalMode(int mode) {
  checkOpenForWrite();
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(this);
  if (data) data->textImpl()->m_horizontalMode = static_cast<std::int16_t>(mode);
  // The text's own mode follows only at the default scale. The value is stored without a range
  // check; align returns early on a mode above 5.
  if (!scaledValues(data.get())) textImpl()->m_horizontalMode = static_cast<std::uint8_t>(mode);
}

int QeDbText::verticalMode() const {
  checkOpenForRead();
  return textImpl()->m_verticalMode;
}

void QeDbText::setVerticalMode(int mode) {
  checkOpenForWrite();
  // The vertical mode is a single value of the text: scales keep a horizontal mode of their own
  // but share this one.
  textImpl()->m_verticalMode = static_cast<std::uint8_t>(mode);
}

QeDbObjectId QeDbText::textStyle() const {
  checkOpenForRead();
  // A null style is replaced by the table's first one on the way, and stays so.
  return textImpl()->resolvedTextStyle();
}

void QeDbText::setTextStyle(const QeDbObjectId& id) {
  checkOpenForWrite();
  textImpl()->m_textStyle = id;
  textImpl()->adoptDatabaseOf(id);
}

QeString QeDbText::textString() const {
  checkOpenForRead();
  return textImpl()->m_textString;
}

void QeDbText::setTextString(const QeString& text) {
  checkOpenForWrite();
  // The field has to go before the new string is stored. Removing it puts its last value into the
  // text, which would overwrite the string; leaving it in place would let onClose do the same
  // later.
  if (hasFields() && !getFieldId(QeString(u"TEXT")).isNull()) removeFieldByName(QeString(u"TEXT"));
  textImpl()->setTextStringImpl(text);
}

QeString qedbFieldDisplayText(const QeDbObject* object, bool marked) {
  const auto* field = dynamic_cast<const QeDbField*>(object);
  if (!field) return QeString();
  // A caller that passes marked gets the wrap flag added to the value text. An object that is not
  // a field gave an empty string above.
  int flags = FieldCodeFlags::kFcValueText;
  if (marked) flags |= FieldCodeFlags::kFcWrap;
  return field->getFieldCode(flags);
}

namespace {
// A field whose code stands for the text (not one kept for its text alone).
bool givesText(const QeDbObject* object) {
  const auto* field = dynamic_cast<const QeDbField*>(object);
  if (!field) return false;
  const QeDbFieldImpl* f = field->fieldImpl();
  return f->fieldCode.length() > 0 && !f->findData(QeString(u"_text"));
}
}  // namespace

QeDbObjectId QeDbText::setField(const QeString& name, QeDbObject* field) {
  const QeDbObjectId id = QeDbEntity::setField(name, field);
  // The text shows the field's value from the moment it is attached.
  if (givesText(field)) textImpl()->setTextStringImpl(qedbFieldDisplayText(field));
  return id;
}

int QeDbText::removeField(const QeDbObjectId& fieldId) {
  checkOpenForWrite();
  QeDbObjectPtr field;
  // The field's last value is kept as plain text, so that the text does not change its look when
  // the field goes.
  if (!fieldId.isNull() && fieldId.openObject(field, QeDb::kForRead) == 0 && givesText(field.get()))
    textImpl()->setTextStringImpl(qedbFieldDisplayText(field.get()));
  // Ends the open for read before the base class removes the field.
  field = QeDbObjectPtr();
  return QeDbEntity::removeField(fieldId);
}

int QeDbText::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  // The origin is the position at the current annotation scale, settled first if it was waiting.
  origin = position();
  normal = textImpl()->rare().normal;
  return 0;
}

void QeDbText::subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) {
  if (!db) db = textImpl()->database();
  if (!db) return;
  const QeDbObjectId style = qedbCurrentTextStyle(db);
  // A database without a current style leaves the text's style alone.
  if (!style.isNull()) setTextStyle(style);
  setHeight(qedbTextSize(db));
}

void QeDbText::onClose() {
  QeDbEntity::onClose();
  QeDbTextImpl* t = textImpl();
  // Nothing is worked out again when the graphics did not change. During an undo the restored
  // values must stand as they are, not be replaced by newly computed ones.
  if (!t->isFlagSet(QeDbObjectFlags::kGraphicsModified) || t->isFlagSet(QeDbObjectFlags::kBeingUndone)) return;
  QeDbDatabase* db = t->database();
  // While a drawing is loading, the styles that a measure needs may not be there yet.
  if (!db || db->isBeingLoaded() || isErased()) return;
  try {
    adjustAlignment(db);
  } catch (const QeError&) {
    // A text that cannot be measured keeps its stored position.
  }
  // A text showing a field shows its value as it stands now.
  if (!hasFields()) return;
  QeDbObjectPtr field = getField(QeString(u"TEXT"));
  if (field) t->setTextStringImpl(qedbFieldDisplayText(field.get()));
}

// ---------------------------------------------------------------------------
// Alignment

void QeDbText::adjustAlignment(QeDbDatabase* database) {
  checkOpenForWrite();
  textImpl()->align(this, database);
}

void QeDbTextImpl::settleNow(const QeDbText* text) {
  try {
    // The const is cast away because the settling happens inside reads. With a null database align
    // takes the text's own, and where there is none its error is caught here as well.
    align(const_cast<QeDbText*>(text), nullptr);
  } catch (const QeError&) {
    // A text that cannot be measured keeps its stored position, as it would
    // have on load.
  }
}

void QeDbTextImpl::align(QeDbText* text, QeDbDatabase* database) {
  // Cleared before the work starts, so that a request for the position made while measuring does
  // not begin it again. A failed alignment is not retried either.
  m_alignPending = false;
  QeDbTextImpl* t = this;
  // An annotative text is aligned at the current scale, by that scale's
  // values; a plain text has no data and reads its own fields.
  const QeSmartPtr<QeDbTextObjectContextData> data = currentTextData(text);
  const QeDbTextObjectContextDataImpl* scaled = scaledValues(data.get());
  const int v = t->m_verticalMode;
  const int h = scaled ? scaled->m_horizontalMode : t->m_horizontalMode;
  // The scale's mode is filed signed: a negative one is out of range too.
  if (v > 3 || h < 0 || h > 5) return;
  if (!database) database = t->database();
  if (!database) throw QeError(eQeNoDatabase);
  const QeString s = t->textStringRef(text);
  const int n = s.length();
  const QeGePoint3d a3 = t->toPlane(t->toWorld(scaled ? scaled->m_alignmentPoint : t->rare().alignment));
  const QeGePoint2d a(a3.x, a3.y);
  const double ratio = data ? qedbTextScaleRatio(text, data.get()) : 1.0;
  // Measured at the size shown at the current scale. Wherever a height is stored below it is
  // divided by the ratio, to give the default scale's height again.
  const double height = t->m_height * ratio;
  const double rotationNow = scaled ? scaled->m_rotation : t->m_rotation;

  // Left baseline text is placed by its position alone; the alignment point is unused and set to
  // zero.
  if (h == 0 && v == 0) {
    storeAlignment(t, data.get(), QeGePoint2d(0.0, 0.0));
    return;
  }
  QeDbTextExtents ext;
  auto measure = [&](double size, double xScale) { return qedbMeasureText(text, s, size, xScale, ext); };
  bool measured = measure(height, t->rare().widthFactor);
  // The style can turn a text backward or upside down as well as the text's own flags can; either
  // is enough.
  const bool backward = (t->m_generation & QeDbTextGeneration::kBackward) || (measured && ext.styleBackward);
  const bool upsideDown = (t->m_generation & QeDbTextGeneration::kUpsideDown) || (measured && ext.styleUpsideDown);
  // For these fonts the width is taken up to the drawn edge, max.x, instead of the pen's end,
  // end.x. A last blank draws nothing, so with one the pen's end is used and the blank keeps its
  // room.
  const bool shapeFont = measured && ext.hasFont && !ext.trueType;
  const bool lastBlank = n > 0 && s[n - 1] == u' ';

  const bool vertical = measured && ext.vertical;
  if (!vertical && (h == QeDbTextMode::kAligned || h == QeDbTextMode::kFit)) {
    const QeGePoint2d p = scaled ? scaled->m_position : t->m_position;
    // The two points give no direction and no length to fill, so the text goes back to rotation 0
    // and normal width.
    if (a.distanceTo(p) <= 1e-10) {
      storeRotation(t, data.get(), 0.0);
      t->setRare(&QeDbTextRareData::widthFactor, 1.0);
      return;
    }
    // Aligned text is measured at height 1 because its height is the unknown; fit text keeps its
    // height and looks for the width factor. Both are measured with a width factor of 1.
    measured = measure(h == QeDbTextMode::kAligned ? 1.0 : height, 1.0);
    if (!measured) return;
    const QeGeVector3d d(a.x - p.x, a.y - p.y, 0.0);
    double w = ext.end.x;
    if (shapeFont && (n == 0 || !lastBlank)) w = ext.max.x;
    double rotation = angleInPlane(d);
    // Backward text runs against its rotation, so half a turn makes it fill the stretch between
    // the points.
    if (backward) {
      rotation += std::numbers::pi;
      if (rotation > kTwoPi) rotation -= kTwoPi;
    }
    storeRotation(t, data.get(), rotation);
    if (h == QeDbTextMode::kAligned) {
      t->setRare(&QeDbTextRareData::widthFactor, 1.0);
      // With the points 20 apart and the string 5 wide at height 1, the height becomes 20 / 5 = 4.
      // A string without width keeps its height.
      if (!isZero(w)) t->m_height = d.length() / w / ratio;
    } else {
      // With the points 20 apart and the string 25 wide at its own height, the width factor
      // becomes 0.8.
      t->setRare(&QeDbTextRareData::widthFactor, isZero(w) ? 1.0 : d.length() / w);
    }
    return;
  }

  double dx = 0.0, dy = 0.0;
  if (vertical) {
    // Vertical text of horizontal mode 0 starts at the alignment point itself, whatever its
    // vertical mode.
    if (h == 0) {
      storePosition(t, data.get(), a);
      return;
    }
    if (h == QeDbTextMode::kAligned) {
      // The column runs from the alignment point to the position; with the
      // two at one spot the alignment point moves to the column's far end.
      const QeGePoint2d p = scaled ? scaled->m_position : t->m_position;
      if (p.distanceTo(a) <= 1e-10) {
        storeRotation(t, data.get(), 0.0);
        storeAlignment(t, data.get(), QeGePoint2d(a.x, a.y + ext.min.y + ext.max.y));
        return;
      }
      if (!measure(1.0, t->rare().widthFactor)) return;
      // The direction is taken from the alignment point to the position, the opposite of the
      // horizontal case above.
      const QeGeVector3d d(p.x - a.x, p.y - a.y, 0.0);
      double rotation = angleInPlane(d);
      if (backward) {
        rotation += std::numbers::pi;
        if (rotation > kTwoPi) rotation -= kTwoPi;
      }
      storeRotation(t, data.get(), rotation);
      t->setRare(&QeDbTextRareData::widthFactor, 1.0);
      const double column = ext.max.y - ext.min.y;
      if (!isZero(column)) t->m_height = d.length() / column / ratio;
      return;
    }
    // For a column reaching from 1 down to -9 the sum is -8: centred text moves up by 4, half of
    // it, and right-aligned text by the full 8.
    if (h == QeDbTextMode::kCenter || h == QeDbTextMode::kMiddle) dy = -(ext.min.y + ext.max.y) / 2.0;
    else if (h == QeDbTextMode::kRight) dy = -(ext.min.y + ext.max.y);
  } else {
    // Left text at middle or top height needs its height alone, so it can be placed even when the
    // string could not be measured.
    if (h == 0 && v == 2) {
      dy = -0.5 * height;
    } else if (h == 0 && v == 3) {
      dy = -height;
    } else {
      if (h == QeDbTextMode::kCenter || h == QeDbTextMode::kMiddle || h == QeDbTextMode::kRight) {
        if (!measured) return;  // nothing can be placed without a measure
        if (h == QeDbTextMode::kRight) {
          dx = -ext.end.x;
          if (shapeFont && (n == 0 || !lastBlank)) dx = -ext.max.x;
        } else {
          double w;
          // Half of w is the middle of the text. TrueType text reaching from -0.5 to 10 gives 9.5
          // and a shift of -4.75, the middle of that stretch. For other fonts a drawn part from
          // 0.5 to 9.5 gives 10 and a shift of -5.
          if (!ext.hasFont || ext.trueType || n == 0) {
            w = ext.end.x;
            if (ext.min.x < 0.0) w += ext.min.x;
          } else if (lastBlank) {
            w = ext.end.x;
          } else {
            w = ext.max.x;
            if (ext.min.x > 0.0) w += ext.min.x;
          }
          dx = -0.5 * w;
        }
      }
      // Middle is centred in height regardless of the vertical mode.
      const int vv = h == QeDbTextMode::kMiddle ? 2 : v;
      switch (vv) {
        // Bottom alignment lifts the baseline by the depth of the descending letters: at height 3
        // and a depth ratio of one third, by 1.
        case 1: dy = measured ? ext.depthRatio * height : 0.0; break;
        // Middle text is centred on the box of its own letters; vertical mode 2 with another
        // horizontal mode uses half the text height, whatever the letters are.
        case 2: dy = h == QeDbTextMode::kMiddle && measured ? -(ext.min.y + ext.max.y) / 2.0 : -height / 2.0; break;
        case 3: dy = -height; break;
        default: break;
      }
    }
  }
  // The shifts were worked out for upright text; a flipped one extends the other way from its
  // position.
  if (backward) dx = -dx;
  if (upsideDown) dy = -dy;
  const double c = std::cos(rotationNow), sn = std::sin(rotationNow);
  // The shift was measured along the text, so it is turned by the rotation before it is added. A
  // shift of (-4, 0) at 90 degrees puts the position 4 below the alignment point.
  const QeGePoint2d np(a.x + dx * c - dy * sn, a.y + dx * sn + dy * c);
  storePosition(t, data.get(), np);
}

// ---------------------------------------------------------------------------
// Transform

int QeDbText::transformByImpl(const QeGeMatrix3d& matrix) {
  // Refused before the text is opened for write, since one height and one width factor cannot
  // follow a scale that differs by direction.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  // MIRRTEXT decides whether a mirrored text is shown mirrored or kept readable. The extended data
  // follows once the text itself was transformed.
  const int rc = textImpl()->transformData(this, matrix, qedbMirrText(textImpl()->database()), false);
  if (rc == 0) transformXData(matrix);
  return rc;
}

int QeDbText::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  QeRxObjectPtr made = classDescriptor()->newInstance();
  QeSmartPtr<QeDbText> clone;
  clone = made;
  if (!clone) return eQeNotApplicable;
  clone->assignFrom(this);
  // The clone takes the transform as it comes, without the uniform scale test of transformByImpl.
  // MIRRTEXT is not asked: a mirrored clone looks mirrored, by way of the upside-down flag.
  const int rc = clone->textImpl()->transformData(clone.get(), matrix, true, true);
  if (rc != 0) return rc;
  clone->transformXData(matrix);
  // Handed out once everything went well; after a failure the caller's pointer is as it was.
  copy = clone;
  return 0;
}

// ---------------------------------------------------------------------------
// The field lists

namespace {

// The cast is unchecked, so the field tables below can be walked only with a text or a class
// derived from it.
QeDbTextImpl* txt(const QeDbObject* o) { return static_cast<const QeDbText*>(o)->textImpl(); }

// The text data with its position in place, for writing.
QeDbTextImpl* settled(const QeDbObject* o) {
  // Writers go through here, so a text loaded and not yet looked at is filed with its proper
  // position. It may change the text during a write.
  QeDbTextImpl* t = txt(o);
  t->settleAlignment(static_cast<const QeDbText*>(o));
  return t;
}

using qefwkind::saneRotation;

// The second point of the compact form: two default doubles whose defaults
// are the first point (a flag bit stands for the origin).
struct CompactAlignment {
  using Member = QeGePoint2d;
  static constexpr const char* kName = "compact alignment";
  static void dwgIn(QeGePoint2d& a, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // The position supplies the defaults, so its entry has to stand before this one in the table.
    const QeGePoint2d& position = txt(w.object)->m_position;
    // x is read in a statement of its own because C++ does not fix the order in which two
    // arguments are evaluated, and the bits must be taken x first.
    const double x = f->rdDefaultDouble(position.x);
    a = QeGePoint2d(x, f->rdDefaultDouble(position.y));
  }
  static void dwgOut(const QeGePoint2d& a, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeGePoint2d& position = settled(w.object)->m_position;
    f->wrDefaultDouble(a.x, position.x);
    f->wrDefaultDouble(a.y, position.y);
  }
  // The bit stands for the point (0, 0), not for a point equal to the position; that case is
  // covered by the two default doubles.
  static bool atDefault(const QeGePoint2d& a, const QeDbFieldStep&) { return isZero(a.x) && isZero(a.y); }
};

// The normal in the walker's extrusion form, made a unit vector as it is
// read (a damaged one is not told: DWG reads have no audit here).
struct UnitExtrusion {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "unit extrusion";
  static void dwgIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    n = qefwkind::readExtrusion(f);
    qedbNormalizeInPlace(n, nullptr, nullptr);
  }
  static void dwgOut(const QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    qefwkind::writeExtrusion(f, n);
  }
};

// The points are read as kinds that leave their z in the walk (the
// elevation is made of them when the record ends) and written with the
// elevation as their z: the position always, as settled; the alignment
// where a mode puts the text by it.
struct PositionGroups : qefwkind::PlanarPoint<0> {
  static void dxfOut(const QeGePoint2d&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbTextImpl* t = settled(w.object);
    f->wrPoint3d(s.dxf, QeGePoint3d(t->m_position.x, t->m_position.y, t->rare().elevation));
  }
};
struct AlignmentGroups : qefwkind::PlanarPoint<1> {
  static void dxfOut(const QeGePoint2d& a, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbTextImpl* t = txt(w.object);
    // A bag takes the point whatever the modes are, while a file omits it for left baseline text,
    // whose alignment point is unused.
    if (f->filerType() == QeDbFilerType::kBag || t->m_horizontalMode || t->m_verticalMode)
      f->wrPoint3d(s.dxf, QeGePoint3d(a.x, a.y, t->rare().elevation));
  }
};

// The string read as it stands; written for files up to R2004 as the
// 8-bit text of the style's big font where it names one (see
// qedbTextFiledString).
struct FiledTextString {
  using Member = QeString;
  static constexpr const char* kName = "filed text string";
  static void dwgIn(QeString& text, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { text = f->rdString(); }
  static void dwgOut(const QeString& text, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrString(qedbTextFiledString(txt(w.object), text, f));
  }
  static void dxfIn(QeString& text, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    // Reads the string with the bytes it had in the file, which restoreRoundTripData needs to
    // decode it again in a big font's page.
    text = f->rdStringAsRead();
  }
  static void dxfOut(const QeString& text, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrString(s.dxf, qedbTextFiledString(txt(w.object), text, f));
  }
};

// Release 12 writes the string as stored; read, it keeps its bytes as the
// later forms do.
struct R12TextString {
  using Member = QeString;
  static constexpr const char* kName = "release 12 text string";
  static void dxfIn(QeString& text, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    text = f->rdStringAsRead();
  }
  static void dxfOut(const QeString& text, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrString(s.dxf, text);
  }
};

bool firstStyleOfTable(QeDbTextImpl* t, const QeDbObjectId& style) {
  QeDbDatabase* db = t->database();
  const QeDbObjectId first = db ? db->firstTextStyleId() : QeDbObjectId();
  // Without a first style there is nothing to compare with, and the style counts as the first, so
  // that its name is left out.
  return first.isNull() || first == style;
}

// The text style: read by name (the text checks it), written as the text
// resolves it; DXF leaves out the table's first style unless asked for
// every value.
struct TextStyles {
  static void byName(QeDbObjectId&, QeDbObject* o, QeDbDxfFiler* f, const QeString& name) {
    static_cast<QeDbText*>(o)->setTextStyleByName(f, name);
  }
  static QeString nameOf(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }
  // A null style is written as the one it resolves to, not as null.
  static QeDbObjectId filed(const QeDbObjectId&, const QeDbObject* o) { return txt(o)->resolvedTextStyle(); }
  static bool dxfNamed(const QeDbObjectId& style, const QeDbObject* o, QeDbDxfFiler* f) {
    return f->filerType() == QeDbFilerType::kBag || f->includesDefaultValues() || !firstStyleOfTable(txt(o), style);
  }
  static void dwgRead(QeDbObjectId& style, QeDbObject* o, QeDbDwgFiler* f) {
    QeDbTextImpl* t = txt(o);
    // A text read outside a database takes the one its style belongs to.
    if (!t->database() && !style.isNull()) t->adoptDatabaseOf(style);
    if (f->filerType() == QeDbFilerType::kWblockClone) t->m_styleRevision = 0xFFFF;
  }
};

// Release 12 leaves out the table's first style too, but has no bag form.
struct R12TextStyles : TextStyles {
  static bool dxfNamed(const QeDbObjectId& style, const QeDbObject* o, QeDbDxfFiler*) {
    return !style.isNull() && !firstStyleOfTable(txt(o), style);
  }
};

// Made a unit vector on reading (a bad one told to the audit); written
// where not along z.
struct NormalGroup {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "text normal";
  static void dxfIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeGeVector3d read = f->rdVector3d();
    // A normal that cannot be used is replaced by (0, 0, 1) and reported against the object being
    // read.
    qedbNormalizeInPlace(read, f->auditInfo(), qefwkind::readObject(w));
    n = read;
  }
  static void dxfOut(const QeGeVector3d& n, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    if (f->filerType() == QeDbFilerType::kBag || f->includesDefaultValues() || !txt(w.object)->hasDefaultNormal())
      f->wrVector3d(s.dxf, n, 16);
  }
};

void settleHeight(QeDbObject* o, QeDbDxfFiler* f) {
  QeDbTextImpl* t = txt(o);
  // Catches zero, negative and NaN heights. The filer's database stands in while the text has none
  // of its own.
  if (!(t->m_height > 0.0)) t->m_height = qedbTextSize(t->database() ? t->database() : f->database());
}

// The z of the point read last, if any (of 10 in a bag).
void takeElevation(QeDbTextImpl* t, const QeDbFieldLooseCoordinates& loose, bool bag) {
  // Bit 1 of zGiven marks the first point. A bag takes the elevation from that point alone;
  // otherwise the z read last counts, so an alignment point that follows the position decides.
  // Without a z the index is -1 and the elevation stays.
  const int point = bag ? ((loose.zGiven & 1u) ? 0 : -1) : loose.lastZ;
  if (point >= 0) t->setRare(&QeDbTextRareData::elevation, loose.held[point].z);
}

const QeDbFieldHook kTextPartFinishHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
      QeDbTextImpl* t = txt(o);
      t->m_rotation = saneRotation(t->m_rotation);
      takeElevation(t, w.loose, f->filerType() == QeDbFilerType::kBag);
      // A missing height is filled in for files alone; a bag leaves the text's height as it is.
      if (f->filerType() == QeDbFilerType::kFile) settleHeight(o, f);
    }};

// ---- Release 12

void finishR12(QeDbObject* o, QeDbDxfFiler* f, const QeDbFieldWalk& w, bool fixHeight) {
  QeDbTextImpl* t = txt(o);
  t->m_rotation = saneRotation(t->m_rotation);
  QeGeVector3d n(w.loose.normal[0], w.loose.normal[1], w.loose.normal[2]);
  // All three zero means that no normal was given, and the text keeps the one it has.
  if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0) {
    qedbNormalizeInPlace(n, f->auditInfo(), o);
    t->setRare(&QeDbTextRareData::normal, n);
  }
  // The elevation stands for a first point without its z.
  if (!(w.loose.zGiven & 1u) && std::fabs(w.loose.elevation) > 0.0)
    t->setRare(&QeDbTextRareData::elevation, w.loose.elevation);
  else
    takeElevation(t, w.loose, false);
  if (fixHeight) settleHeight(o, f);
}

// Texts and attributes without a height take TEXTSIZE; definitions keep 0.
const QeDbFieldHook kR12FinishHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) { finishR12(o, f, w, true); }};
const QeDbFieldHook kR12FinishKeepHeightHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) { finishR12(o, f, w, false); }};

// Release 12 reads coordinates one group at a time; it writes the position
// flat with an elevation before AC1005, the alignment for a horizontal mode
// (flat before AC1005) or, after AC1006, a vertical one.
struct R12PositionGroups : qefwkind::LoosePlanarPoint<0> {
  static void dxfOut(const QeGePoint2d&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbTextImpl* t = settled(w.object);
    // The older form has flat points, so an elevation other than 0 goes into a group of its own
    // ahead of the position.
    if (f->dwgVersion() < QeDbVersion::kAC1005) {
      if (t->rare().elevation != 0.0) f->wrDouble(qedxfcode::kElevation, t->rare().elevation);
      f->wrPoint2d(s.dxf, t->m_position);
    } else {
      f->wrPoint3d(s.dxf, QeGePoint3d(t->m_position.x, t->m_position.y, t->rare().elevation));
    }
  }
};
struct R12AlignmentGroups : qefwkind::LoosePlanarPoint<1> {
  static void dxfOut(const QeGePoint2d& a, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbTextImpl* t = txt(w.object);
    const int version = f->dwgVersion();
    // The horizontal mode is looked at first: with one set the point goes out in each version,
    // flat or not. The vertical mode matters only without it.
    if (t->m_horizontalMode) {
      if (version >= QeDbVersion::kAC1005)
        f->wrPoint3d(s.dxf, QeGePoint3d(a.x, a.y, t->rare().elevation));
      else
        f->wrPoint2d(s.dxf, a);
    } else if (t->m_verticalMode && version > QeDbVersion::kAC1006) {
      f->wrPoint3d(s.dxf, QeGePoint3d(a.x, a.y, t->rare().elevation));
    }
  }
};
// Gathered for the end of the record; written from AC1005 where not along z.
struct R12NormalGroups : qefwkind::LooseNormal {
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbTextImpl* t = txt(w.object);
    if (f->dwgVersion() >= QeDbVersion::kAC1005 && !t->hasDefaultNormal()) f->wrVector3d(s.dxf, t->rare().normal);
  }
};
// Written after AC1006, where not 0.
struct R12VerticalMode {
  using Member = std::uint8_t;
  static constexpr const char* kName = "release 12 vertical mode";
  static void dxfIn(std::uint8_t& v, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
    v = static_cast<std::uint8_t>(qefwkind::readIntegerGroup(f, code));
  }
  static void dxfOut(const std::uint8_t& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if (f->dwgVersion() > QeDbVersion::kAC1006 && v) f->wrInt16(s.dxf, v);
  }
};

// Groups the table does not name go to the entity's common groups; the release 12 version below
// has its own reader for them.
void otherEntityGroup(QeDbObject* o, QeDbDxfFiler* f, int code) { txt(o)->readDxfCommonGroup(o, f, code); }
void otherR12Group(QeDbObject* o, QeDbDxfFiler* f, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(o), f, code);
}

}  // namespace

#define QETX_MEMBER(member) QEFW_MEMBER(QeDbText, textImpl, member)
// A rare value is filed in the rare part, made for the walk (see
// kDropRareHook).
#define QETX_RARE(member) qefw::ref([](const QeDbObject* o, int) { return &txt(o)->rareForWrite().member; })

namespace {

// The rare part a walk made to file the text goes again where it holds
// only defaults: most texts of a drawing have none.
void dropTextRare(const QeDbObject* o) { txt(o)->dropRareIfDefault(); }
// The accessor for rare values makes the rare part even when a text is only being written. Each
// form of filing therefore ends with this hook, or plain texts would keep an empty part after a
// save.
const QeDbFieldHook kDropRareHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { dropTextRare(o); },
    [](const QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { dropTextRare(o); },
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { dropTextRare(o); },
    [](const QeDbObject* o, QeDbDxfFiler*, QeDbFieldWalk&) { dropTextRare(o); }};

// The position as filed: a deferred alignment is settled first.
constexpr auto kPositionRef = qefw::ref([](const QeDbObject* o, int) { return &settled(o)->m_position; });

}  // namespace

// DWG order: from version 22 a flag byte stands for the values at their
// defaults, before it every value is there. DXF and release 12 share the
// height, the text and the style; release 12 reads coordinates one group at
// a time and writes the values at their defaults never.
const QeDbDescribedFields& QeDbText::textPartFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // The two bands exclude each other, so a DWG record is read and written by one set of entries.
  // Files of the later versions take the compact one; older files and in-memory filers take the
  // plain one.
  const QeDbFieldBand& compact = qefwband::kFileAfterAC1014;
  const QeDbFieldBand& plain = qefwband::kNotFileAfterAC1014;
  constexpr std::uint32_t kGen = QeDbTextGeneration::kMask;
  // The order of the entries is the order of the DWG record. In the compact set each underBit
  // entry is governed by its own bit of the flag byte, and the height, position, normal, thickness
  // and text have none. The width factor's default is 1, not 0. Height and text are shared between
  // the plain DWG form and DXF, so moving them affects both. The closing hooks must follow the
  // values they put in order: the elevation is made from points gathered earlier, and the rare
  // part is dropped last.
  static const QeDbFieldEntry entries[] = {
      qefw::flags("defaults", compact),
      qefw::in(compact, qefw::underBit(0x01, qefw::value("elevation", T::kDouble, K::kRD, -1, QETX_RARE(elevation)))),
      qefw::in(compact, qefw::value("position", T::kPoint2d, K::k2RD, -1, kPositionRef)),
      qefw::in(compact, qefw::underBit(0x02, qefw::value<CompactAlignment>("alignment", -1, QETX_RARE(alignment)))),
      qefw::in(compact, qefw::value<UnitExtrusion>("normal", -1, QETX_RARE(normal))),
      qefw::in(compact, qefw::value("thickness", T::kDouble, K::kBT, -1, QETX_RARE(thickness))),
      qefw::in(compact, qefw::underBit(0x04, qefw::value("oblique", T::kDouble, K::kRD, -1, QETX_RARE(oblique)))),
      qefw::in(compact, qefw::underBit(0x08, qefw::value<qefwkind::SaneRotation<K::kRD>>("rotation", -1,
                                                                                    QETX_MEMBER(m_rotation)))),
      qefw::in(compact, qefw::value("height", T::kDouble, K::kRD, -1, QETX_MEMBER(m_height))),
      qefw::in(compact, qefw::underBit(0x10, qefw::value("width factor", T::kDouble, K::kRD, -1,
                                                         QETX_RARE(widthFactor), QeDbFieldWhen::kAlways, 1.0))),
      qefw::in(compact, qefw::value<FiledTextString>("text", -1, QETX_MEMBER(m_textString))),
      qefw::in(compact, qefw::underBit(0x20, qefw::masked(kGen, qefw::value("generation", T::kUInt8, K::kBS, -1,
                                                                            QETX_MEMBER(m_generation))))),
      qefw::in(compact, qefw::underBit(0x40, qefw::value("horizontal mode", T::kUInt8, K::kBS, -1,
                                                         QETX_MEMBER(m_horizontalMode)))),
      qefw::in(compact, qefw::underBit(0x80, qefw::value("vertical mode", T::kUInt8, K::kBS, -1,
                                                         QETX_MEMBER(m_verticalMode)))),
      qefw::in(plain, qefw::value("elevation", T::kDouble, K::kBD, -1, QETX_RARE(elevation))),
      qefw::in(plain, qefw::value("position", T::kPoint2d, K::k2RD, -1, kPositionRef)),
      qefw::in(plain, qefw::value("alignment", T::kPoint2d, K::k2RD, -1, QETX_RARE(alignment))),
      qefw::in(plain, qefw::value<UnitExtrusion>("normal", -1, QETX_RARE(normal))),
      qefw::in(plain, qefw::value("thickness", T::kDouble, K::kBT, -1, QETX_RARE(thickness))),
      qefw::in(plain, qefw::value("oblique", T::kDouble, K::kBD, -1, QETX_RARE(oblique))),
      qefw::in(plain, qefw::value<qefwkind::SaneRotation<K::kBD>>("rotation", -1, QETX_MEMBER(m_rotation))),
      qefw::subclass(u"AcDbText"),
      qefw::only(kDxf, qefw::value("thickness", T::kDouble, K::kNone, c::kThickness, QETX_RARE(thickness),
                                   W::kNotDefault)),
      qefw::only(kR12, qefw::value("thickness", T::kDouble, K::kNone, c::kThickness, QETX_RARE(thickness),
                                   W::kNotDefaultStrict)),
      qefw::only(kDxf, qefw::value<PositionGroups>("position", c::kFirstPoint, QETX_MEMBER(m_position))),
      qefw::only(kR12, qefw::value<R12PositionGroups>("position", c::kFirstPoint, QETX_MEMBER(m_position))),
      qefw::only(kR12, qefw::gathered<qefwkind::LooseElevation>("elevation", c::kElevation)),
      qefw::dwgIn(plain, qefw::value("height", T::kDouble, K::kBD, c::kHeight, QETX_MEMBER(m_height))),
      qefw::in(plain, qefw::value("width factor", T::kDouble, K::kBD, -1, QETX_RARE(widthFactor))),
      qefw::only(kQeDbFieldDwg | kDxf,
                 qefw::dwgIn(plain, qefw::value<FiledTextString>("text", c::kText, QETX_MEMBER(m_textString)))),
      qefw::only(kR12, qefw::value<R12TextString>("text", c::kText, QETX_MEMBER(m_textString))),
      qefw::only(kDxf, qefw::value("rotation", T::kAngle, K::kNone, c::kRotation, QETX_MEMBER(m_rotation),
                                   W::kNotDefaultOrBag)),
      qefw::only(kR12, qefw::value("rotation", T::kAngle, K::kNone, c::kRotation, QETX_MEMBER(m_rotation),
                                   W::kNotDefaultStrict)),
      qefw::only(kDxf, qefw::value("width factor", T::kDouble, K::kNone, c::kWidthFactor, QETX_RARE(widthFactor),
                                   W::kNotDefaultOrBag, 1.0)),
      qefw::only(kR12, qefw::value("width factor", T::kDouble, K::kNone, c::kWidthFactor, QETX_RARE(widthFactor),
                                   W::kNotDefaultStrict, 1.0)),
      qefw::only(kDxf, qefw::value("oblique", T::kAngle, K::kNone, c::kOblique, QETX_RARE(oblique),
                                   W::kNotDefaultOrBag)),
      qefw::only(kR12, qefw::value("oblique", T::kAngle, K::kNone, c::kOblique, QETX_RARE(oblique),
                                   W::kNotDefaultStrict)),
      qefw::only(kDxf, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("style", c::kStyleName, QETX_MEMBER(m_textStyle))),
      qefw::only(kR12, qefw::value<qefwkind::ResolvedRecord<R12TextStyles>>("style", c::kStyleName, QETX_MEMBER(m_textStyle))),
      qefw::in(plain, qefw::masked(kGen, qefw::value("generation", T::kUInt8, K::kBS, -1, QETX_MEMBER(m_generation)))),
      qefw::in(plain, qefw::value("horizontal mode", T::kUInt8, K::kBS, -1, QETX_MEMBER(m_horizontalMode))),
      qefw::in(plain, qefw::value("vertical mode", T::kUInt8, K::kBS, -1, QETX_MEMBER(m_verticalMode))),
      qefw::only(kDxf, qefw::masked(kGen, qefw::value("generation", T::kUInt8, K::kNone, c::kGeneration,
                                                      QETX_MEMBER(m_generation), W::kNotDefaultOrBag))),
      qefw::only(kR12, qefw::masked(kGen, qefw::value("generation", T::kUInt8, K::kNone, c::kGeneration,
                                                      QETX_MEMBER(m_generation), W::kNotDefaultStrict))),
      qefw::only(kDxf, qefw::value("horizontal mode", T::kUInt8, K::kNone, c::kHorizontalMode,
                                   QETX_MEMBER(m_horizontalMode), W::kNotDefaultOrBag)),
      qefw::only(kR12, qefw::value("horizontal mode", T::kUInt8, K::kNone, c::kHorizontalMode,
                                   QETX_MEMBER(m_horizontalMode), W::kNotDefaultStrict)),
      qefw::only(kDxf, qefw::value<AlignmentGroups>("alignment", c::kSecondPoint, QETX_RARE(alignment))),
      qefw::only(kR12, qefw::value<R12AlignmentGroups>("alignment", c::kSecondPoint, QETX_RARE(alignment))),
      qefw::only(kDxf, qefw::value<NormalGroup>("normal", c::kNormal, QETX_RARE(normal))),
      qefw::only(kR12, qefw::gathered<R12NormalGroups>("normal", c::kNormal)),
      qefw::only(kDxf, qefw::finish("elevation and height", kTextPartFinishHook)),
      qefw::handles(),
      qefw::only(kQeDbFieldDwg, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("style", -1, QETX_MEMBER(m_textStyle))),
      qefw::finish("rare part", kDropRareHook),
  };
  // Built once and shared; the entries are static because the description goes on using them.
  static const QeDbDescribedFields fields({"AcDbText", "TEXT", entries, otherEntityGroup, otherR12Group});
  return fields;
}

// The second "AcDbText" part of DXF: the vertical mode alone.
const QeDbDescribedFields& QeDbText::verticalPartFields() {
  // DWG has the vertical mode inside the first part, so this table's value is for DXF alone and
  // adds nothing to a DWG record.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbText"),
      qefw::only(kQeDbFieldDxf, qefw::value("vertical mode", QeDbFieldType::kUInt8, QeDwgKind::kNone,
                                            qedxfcode::kVerticalMode, QETX_MEMBER(m_verticalMode),
                                            QeDbFieldWhen::kNotDefaultOrBag)),
  };
  static const QeDbDescribedFields fields({"AcDbText (vertical)", "TEXT", entries, otherEntityGroup});
  return fields;
}

// Release 12 reads its vertical mode after the part, where attributes read
// their field length, and writes it only from version 14.
const QeDbDescribedFields& QeDbText::fields() {
  // Joins the two parts into the full text. The release 12 finish stands here and not in the first
  // part, so that a class reusing that part can choose its own through qedbTextR12FinishHook.
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  static const QeDbFieldEntry entries[] = {
      qefw::part(textPartFields()),
      qefw::part(verticalPartFields()),
      qefw::only(kR12, qefw::dxfOnly(qefw::value<R12VerticalMode>("vertical mode", qedxfcode::kVerticalMode,
                                                                  QETX_MEMBER(m_verticalMode)))),
      qefw::only(kR12, qefw::finish("elevation, normal and height", kR12FinishHook)),
  };
  static const QeDbDescribedFields described({"AcDbText", "TEXT", entries, otherEntityGroup, otherR12Group});
  return described;
}

const QeDbFieldHook& QeDbText::dropRareHook() { return kDropRareHook; }

const QeDbFieldStepList& QeDbText::dwgFieldList() { return fields().dwg(); }
const QeDbFieldStepList& QeDbText::dxfFieldList() { return fields().dxf(); }
const QeDbFieldStepList& QeDbText::dxfR12FieldList() { return fields().r12(); }

// Hands out the hooks local to this file. With true a missing height becomes TEXTSIZE, with false
// it stays as read.
const QeDbFieldHook& qedbTextR12FinishHook(bool fixHeight) {
  return fixHeight ? kR12FinishHook : kR12FinishKeepHeightHook;
}

#undef QETX_MEMBER

// ---------------------------------------------------------------------------
// DWG

void QeDbText::readTextDwg(QeDbDwgFiler* filer) { qedbFieldsReadDwg(dwgFieldList(), this, filer); }

void QeDbText::writeTextDwg(QeDbDwgFiler* filer) const { qedbFieldsWriteDwg(dwgFieldList(), this, filer); }

void QeDbText::readDwgFields(QeDbDwgFiler* filer) {
  // The entity's own data comes first in the record, for reading as for writing.
  QeDbEntity::readDwgFields(filer);
  readTextDwg(filer);
}

void QeDbText::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbEntity::writeDwgFields(filer);
  writeTextDwg(filer);
}

// ---------------------------------------------------------------------------
// DXF

void QeDbText::setTextStyleByName(QeDbDxfFiler* filer, const QeString& name) {
  QeDbTextImpl* t = textImpl();
  // A text still being read may not be in a database yet; the filer's then serves to look up the
  // name.
  QeDbDatabase* db = t->database() ? t->database() : filer->database();
  if (!db) throw QeError(eQeNoDatabase);
  const QeDbObjectId id = db->textStyleIdByName(name);
  // An unknown name stores a null style, which later resolves to the first one of the table.
  t->m_textStyle = id;
  if (id.isNull()) {
    if (QeAuditInfo* audit = filer->auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printErrorForObject(this, qedbBlkFormat(u"TextStyle (%ls)", name.c_str()), QeString(u"Invalid"),
                                 qedbSymbolTableRecordName(t->resolvedTextStyle()));
      // Asking for the resolved style in the message above stored the first style as the text's
      // own. It is set back to null here, so that the outcome is the same with and without an
      // audit.
      t->m_textStyle = QeDbObjectId();
    }
  }
}

// Covers the first part without the vertical mode. The result is that of the walk, for callers
// that read their own groups after it.
bool QeDbText::readTextDxfPart(QeDbDxfFiler* filer) { return qedbFieldsReadDxf(textPartFields().dxf(), this, filer); }

void QeDbText::writeTextDxfPart(QeDbDxfFiler* filer) const { qedbFieldsWriteDxf(textPartFields().dxf(), this, filer); }

int QeDbText::readDxfFields(QeDbDxfFiler* filer) {
  // A failure in the entity part is passed on, and the text's groups are not read.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbText::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

int QeDbText::readDxfR12Fields(QeDbDxfFiler* filer) {
  // The entity's read is not called first, unlike in the write below: its groups may be mixed with
  // the text's, and those the table does not know reach the entity through otherR12Group.
  qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
  return 0;
}

void QeDbText::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  // The entity's groups are written ahead of the text's own.
  QeDbEntity::writeDxfR12Fields(filer);
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}
