// The properties a multileader shows, resolved between its style, its own
// fields and its current context record; the style of a new multileader.

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeError.h"

// Works out the values a multileader shows and manages its link to styles and annotation scales.
// The values come from the entity's own fields or from a context record: the default one while
// annotation scaling is off, otherwise the one held by the context data. effectiveStyle lays the
// overridden values over a copy of the drawing's current style, and subSetDatabaseDefaults finds
// or creates a style for a new entity. The annotative protocol object at the end forwards to the
// entity's own switch and must be attached to the class before it can be found there.
QeDbMLeaderAnnotContextImpl* QeDbMLeaderImpl::recordOfContextData(const QeDbMLeader* entity,
                                                                  QeDbObjectContextData* data) {
  if (!data) return nullptr;
  QeDbMLeaderImpl* m = entity->mleaderImpl();
  if (!m->enableAnnotationScale) return &m->defaultContext;
  auto* own = dynamic_cast<QeDbMLeaderObjectContextData*>(data);
  if (!own) QeThrowNotThatKindOfClass(data->classDescriptor(), QeDbMLeaderObjectContextData::desc());
  return own->mleaderImpl()->m_record.get();
}

namespace {

// The block content that the resolved block values come from, or null.
const MLContent_Block* resolvedBlock(const QeDbMLeader* entity) {
  // Starts from the default record and moves to that of the current context data if there is one.
  // A null result, as for any content kind other than 1, sends the three callers back to the
  // entity's own block fields.
  const QeDbMLeaderAnnotContextImpl& current = QeDbMLeaderImpl::currentContext(entity);
  const QeDbMLeaderAnnotContextImpl* record = &entity->mleaderImpl()->defaultContext;
  if (QeSmartPtr<QeDbObjectContextData> data = entity->currentContextData())
    if (const QeDbMLeaderAnnotContextImpl* r = QeDbMLeaderImpl::recordOfContextData(entity, data.get())) record = r;
  if (current.contentKind != 1) return nullptr;
  return record->blockContent();
}

}  // namespace

// Returns the entity's field as stored; neither the style nor the override flags are consulted,
// and the same goes for textColor.
QeCmColor QeDbMLeader::leaderLineColor() const {
  checkOpenForRead();
  return mleaderImpl()->leaderLineColor;
}

QeCmColor QeDbMLeader::textColor() const {
  checkOpenForRead();
  return mleaderImpl()->textColor;
}

// The content's colour wins, and the entity's field serves only when no block content is found.
// Scale and rotation follow the same rule.
QeCmColor QeDbMLeader::resolvedBlockColor() const {
  checkOpenForRead();
  const MLContent_Block* b = resolvedBlock(this);
  return b ? b->color : mleaderImpl()->blockColor;
}

QeGeVector3d QeDbMLeader::resolvedBlockScale() const {
  checkOpenForRead();
  const MLContent_Block* b = resolvedBlock(this);
  return b ? b->scale : mleaderImpl()->blockScale;
}

double QeDbMLeader::resolvedBlockRotation() const {
  checkOpenForRead();
  const MLContent_Block* b = resolvedBlock(this);
  return b ? b->rotation : mleaderImpl()->blockRotation;
}

QeSmartPtr<QeDbMText> QeDbMLeader::currentContentText() const {
  checkOpenForRead();
  return qedbMLeaderContentText(mleaderImpl(), QeDbMLeaderImpl::currentContext(this));
}

// Returns a separate style object, so the overrides never reach the style stored in the drawing.
// Without a database, a current style or a successful open, the newly created style's values are
// the base; an object of the wrong class throws.
QeSmartPtr<QeDbMLeaderStyle> QeDbMLeaderImpl::effectiveStyle(const QeDbMLeader* entity) {
  QeSmartPtr<QeDbMLeaderStyle> style = QeDbMLeaderStyle::createObject();
  const QeDbMLeaderImpl* m = entity->mleaderImpl();
  if (QeDbDatabase* db = m->database(); db && !db->getCMLEADERSTYLE().isNull()) {
    QeDbObjectPtr current;
    if (db->getCMLEADERSTYLE().openObject(current, QeDb::kForRead) == 0 && current) {
      if (!dynamic_cast<QeDbMLeaderStyle*>(current.get()))
        QeThrowNotThatKindOfClass(current->classDescriptor(), QeDbMLeaderStyle::desc());
      style->assignFrom(current.get());
    }
  }
  const QeDbMLeaderAnnotContextImpl& r = currentContext(entity);
  QeDbMLeaderStyleImpl* s = style->styleImpl();
  const std::uint32_t bits = m->overrideFlags;
  // Replaces a style value only if its override bit is set. With kMLeaderTextHeight as the only
  // bit, textHeight is taken from the record and everything else stays as the base style has it.
  // Values held per scale come from r, the rest from m.
  auto put = [bits](std::uint32_t bit, auto& target, const auto& value) {
    if (bits & bit) target = value;
  };
  put(kMLeaderLineType, s->leaderLineType, m->leaderLineType);
  put(kMLeaderLineColor, s->leaderLineColor, m->leaderLineColor);
  put(kMLeaderLinetype, s->leaderLinetypeId, m->leaderLinetypeId);
  put(kMLeaderLineWeight, s->leaderLineWeight, m->leaderLineWeight);
  put(kMLeaderEnableLanding, s->enableLanding, m->enableLanding);
  put(kMLeaderLandingGap, s->landingGap, r.landingGap);
  // A dogleg without length counts as switched off: enableDogleg true with doglegLength 0.0 gives
  // false.
  put(kMLeaderEnableDogleg, s->enableDogleg, m->enableDogleg && m->doglegLength > 0.0);
  put(kMLeaderDoglegLength, s->doglegLength, m->doglegLength);
  put(kMLeaderArrowSymbol, s->arrowheadId, m->arrowheadId);
  put(kMLeaderArrowSize, s->arrowheadSize, r.arrowheadSize);
  put(kMLeaderContentType, s->contentType, r.contentKind);
  put(kMLeaderTextStyle, s->textStyleId, m->textStyleId);
  put(kMLeaderTextLeftAttachment, s->textLeftAttachment, r.textLeftAttachment);
  put(kMLeaderTextAngleType, s->textAngleType, m->textAngleType);
  put(kMLeaderTextAlignment, s->textAlignment, r.textAlignment);
  put(kMLeaderTextColor, s->textColor, m->textColor);
  put(kMLeaderTextHeight, s->textHeight, r.textHeight);
  put(kMLeaderTextFrame, s->enableFrameText, m->enableFrameText);
  // Kept out of put, whose arguments are evaluated even when the bit is clear; a plain test avoids
  // building a text for nothing. A null text leaves the base style's default text in place.
  if (bits & kMLeaderDefaultText)
    if (QeSmartPtr<QeDbMText> text = entity->currentContentText()) style->setDefaultMText(text.get());
  put(kMLeaderBlock, s->blockContentId, m->blockContentId);
  // Tested outside put for the same reason: each call looks up the context record again.
  if (bits & kMLeaderBlockColor) s->blockColor = entity->resolvedBlockColor();
  if (bits & kMLeaderBlockScale) s->blockScale = entity->resolvedBlockScale();
  if (bits & kMLeaderBlockRotation) s->blockRotation = entity->resolvedBlockRotation();
  put(kMLeaderBlockConnection, s->blockConnectionType, r.blockConnectionType);
  put(kMLeaderScale, s->scale, m->scale);
  put(kMLeaderTextRightAttachment, s->textRightAttachment, r.textRightAttachment);
  put(kMLeaderTextAttachmentDirection, s->textAttachmentDirection, m->textAttachmentDirection);
  put(kMLeaderTextTopAttachment, s->textTopAttachment, r.textTopAttachment);
  put(kMLeaderTextBottomAttachment, s->textBottomAttachment, r.textBottomAttachment);
  put(kMLeaderExtendToText, s->extendLeaderToText, m->extendLeaderToText);
  return style;
}

// Without a database nothing is set. If no current style is named, one is found or created and
// stored as current, so later multileaders take it without this search.
void QeDbMLeader::subSetDatabaseDefaults(QeDbDatabase* db, bool) {
  if (!db) return;
  QeDbObjectId id = db->getCMLEADERSTYLE();
  if (id.isNull()) {
    QeDbObjectPtr opened = db->mleaderStyleDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
    auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
    if (!dictionary) QeThrowNotThatKindOfClass(opened->classDescriptor(), QeDbDictionary::desc());
    if (dictionary->entryCount() == 0) {
      QeSmartPtr<QeDbMLeaderStyle> style = QeDbMLeaderStyle::createObject();
      style->setDescription(QeString(u"Standard"));
      // The style enters the dictionary before its defaults are set, so it already has an id and a
      // place in the drawing by then.
      id = dictionary->putByName(QeString(u"Standard"), style.get());
      style->setDatabaseDefaults(db);
    } else {
      // A dictionary with entries is not given a new one; the first style the iterator yields
      // becomes current.
      QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1);
      if (it && !it->done()) id = it->objectId();
    }
    db->setCMLEADERSTYLE(id);
  }
  // The id is stored first, so that it is in place when applyStyle runs.
  mleaderImpl()->styleId = id;
  mleaderImpl()->applyStyle();
}

// Switching off removes all contexts. Switching on adds one for the current scale only if the set
// is empty; existing contexts stay as they are. The flag is set last, so a throw on the way leaves
// it unchanged.
void QeDbMLeader::setEnableAnnotationScale(bool on) {
  checkOpenForWrite();
  QeDbContextDataSet* set = qedbContextDataSetOf(this, QeString(kQeDbAnnotationScales), true);
  if (!set) throw QeError(eQeNotImplementedYet);
  if (!on) {
    set->removeAllContexts(true);
  } else if (set->count() == 0) {
    QeDbDatabase* db = database();
    if (!db) throw QeError(eQeNoDatabase);
    QeDbObjectContextPEPtr pe = qedbObjectContextPE(this);
    if (!pe) QeThrowNotThatKindOfClass(classDescriptor(), QeDbObjectContextPE::desc());
    const QeRxObjectPtr current = db->cannoscaleObject();
    if (auto* scale = dynamic_cast<QeDbObjectContext*>(current.get())) {
      // A nonzero result code becomes an exception here.
      if (const int rc = pe->addContext(this, scale)) throw QeError(static_cast<QeResult>(rc));
      set->setDefaultContext(scale);
      // The data starts as the multileader looks now.
      QeSmartPtr<QeDbObjectContextData> data = set->contextData(scale);
      // Assigns a deep copy, so the scale's record and the default one can change independently
      // afterwards. The record is reached directly because recordOfContextData would still return
      // the default one while the flag is off.
      if (auto* own = dynamic_cast<QeDbMLeaderObjectContextData*>(data.get()); own && own->mleaderImpl()->m_record)
        *own->mleaderImpl()->m_record = mleaderImpl()->defaultContext;
    }
  }
  mleaderImpl()->enableAnnotationScale = on;
}

bool QeDbMLeader::isAnnotative() const {
  checkOpenForRead();
  return mleaderImpl()->enableAnnotationScale;
}

namespace {

// Whether the id opens, without raising, as an object of the class.
template <class Record>
bool qemlOpensAs(const QeDbObjectId& id) {
  // A null id, a failed open, an object of another class and a QeError raised while opening all
  // give false, so the audit can go on past a damaged reference.
  if (id.isNull()) return false;
  try {
    QeDbObjectPtr object;
    return id.openObject(object, QeDb::kForRead) == 0 && Record::cast(object.get()).get() != nullptr;
  } catch (const QeError&) {
    return false;
  }
}

}  // namespace

// Checks the line's linetype and, for text content, the text style in the current record. Errors
// are reported and counted whether or not fixing is on. An entity without an object id gets only
// the base class's audit.
void QeDbMLeaderImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo || objectId().isNull()) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0) return;
  auto* mleader = dynamic_cast<QeDbMLeader*>(self.get());
  if (!mleader) return;
  QeDbDatabase* db = database();
  // Replacement ids come from the database, so without one nothing is repaired even if fixing was
  // asked for.
  const bool fixing = auditInfo->isFixing() && db;
  auto forWrite = [&] {
    // The entity is opened for read and upgraded only when a repair is about to be made.
    if (!self->isWriteEnabled()) self->upgradeToWrite();
  };
  if (!qemlOpensAs<QeDbLinetypeTableRecord>(leaderLinetypeId)) {
    auditInfo->printErrorForObject(mleader, QeString(u"LineType Id ") + leaderLinetypeId.handle().toString(),
                                   QeString(u"Invalid"), QeString(u"Set to default LineType \"ByLayer\""));
    auditInfo->addErrorsFound(1);
    if (fixing) {
      forWrite();
      leaderLinetypeId = db->byLayerLinetypeId();
      auditInfo->addErrorsFixed(1);
    }
  }
  // From here on only text content matters; a null style id counts as invalid, just as a null
  // linetype id does above.
  if (contentType != 2) return;
  MLContent_Text* text = currentContext(mleader).textContent();
  if (!text || qemlOpensAs<QeDbTextStyleTableRecord>(text->textStyleId)) return;
  auditInfo->printErrorForObject(mleader, QeString(u"TextStyle (") + text->textStyleId.handle().toString() + u")",
                                 QeString(u"Invalid"), QeString(u"Set to Default"));
  auditInfo->addErrorsFound(1);
  if (fixing) {
    forWrite();
    text->textStyleId = db->getTEXTSTYLE();
    auditInfo->addErrorsFixed(1);
  }
}

namespace {

// The annotative protocol of multileaders: the flag is the entity's own
// switch of per-scale records, not extended data.
class QeDbAnnotativeMLeaderPEImpl : public QeDbAnnotativeObjectPE {
public:
  bool isAnnotative(const QeDbObject* object) const override {
    const auto* mleader = dynamic_cast<const QeDbMLeader*>(object);
    // The cast gives null for a null object or another class, and the answer is then false.
    return mleader && mleader->isAnnotative();
  }
  // A wrong object is reported by the return value, but errors inside setEnableAnnotationScale
  // arrive as exceptions.
  int setAnnotative(QeDbObject* object, bool annotative) const override {
    auto* mleader = dynamic_cast<QeDbMLeader*>(object);
    if (!mleader) return eQeInvalidInput;
    mleader->setEnableAnnotationScale(annotative);
    return 0;
  }
  int reservedQuery(const QeDbObject*, bool& answer) const override {
    // The answer is set even though the call reports failure, so the caller's variable has a
    // definite value.
    answer = false;
    return eQeNotImplementedYet;
  }
  bool secondAnnotativeFlag(const QeDbObject*) const override { return false; }
  int setSecondAnnotativeFlag(QeDbObject*, bool) const override { return eQeNotImplementedYet; }
  int reservedAction(QeDbObject*) const override { return eQeNotImplementedYet; }
};

// Built on first use and kept for the life of the program, since the class descriptor is handed
// its address.
QeStaticRxObject<QeDbAnnotativeMLeaderPEImpl>& qemlAnnotativePE() {
  static QeStaticRxObject<QeDbAnnotativeMLeaderPEImpl> pe;
  return pe;
}
bool g_qemlAnnotativeAttached = false;

}  // namespace

// Does nothing if already attached or if either class is not registered yet. In the latter case
// the flag stays false, so a later call can succeed.
void qedbMLeaderAttachAnnotativePE() {
  if (g_qemlAnnotativeAttached || !QeDbAnnotativeObjectPE::desc() || !QeDbMLeader::desc()) return;
  QeDbMLeader::desc()->addProtocol(QeDbAnnotativeObjectPE::desc(), &qemlAnnotativePE());
  g_qemlAnnotativeAttached = true;
}

// The descriptors are tested again because either may be gone by now. The flag is cleared
// regardless, so attaching can be repeated afterwards.
void qedbMLeaderDetachAnnotativePE() {
  if (!g_qemlAnnotativeAttached) return;
  if (QeDbMLeader::desc() && QeDbAnnotativeObjectPE::desc())
    QeDbMLeader::desc()->removeProtocol(QeDbAnnotativeObjectPE::desc());
  g_qemlAnnotativeAttached = false;
}
