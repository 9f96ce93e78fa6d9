/*
 * Stores a multileader entity, files it to DWG and DXF, takes over its style's values and
 * refreshes its layout when it closes. The entity class checks the open mode and passes on to its
 * implementation object, which holds the entity-level fields and the default context with leaders
 * and content. Two static step tables drive the filing: one fixes the DWG value order, the other
 * maps DXF group codes, and hooks in both handle the context record and the repeating lists.
 * Filing and closing share one flag: reading from a clone filer marks the layout as copied, and
 * the close that follows then keeps it instead of computing a new one.
 */
#include "database/dimensions/mleader/QeDbMLeader.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/dimensions/mleader/QeDbMLeaderFiling.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeError.h"

namespace {

// Creates the entity and its implementation object together; the class definition below takes this
// function as its creator.
QeRxObjectPtr makeMLeader() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbMLeader, QeDbMLeaderImpl>::createInstance());
}

// The cast is unchecked, so the hooks that use it belong only in field lists run on a multileader.
// It yields a writable implementation even from a const object, so the write hooks must keep from
// changing anything themselves.
QeDbMLeaderImpl* mleaderOf(const QeDbObject* o) { return static_cast<const QeDbMLeader*>(o)->mleaderImpl(); }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbMLeader, QeDbEntity, u"AcDbMLeader", makeMLeader)

QeDbMLeaderImpl::QeDbMLeaderImpl() {
  // These are the values a new entity has before a style or a file supplies others. The two unit
  // axes span the XY plane, so the plane is never degenerate at the start.
  defaultContext.arrowheadSize = 4.0;
  defaultContext.planeXAxis = QeGeVector3d(1.0, 0.0, 0.0);
  defaultContext.planeYAxis = QeGeVector3d(0.0, 1.0, 0.0);
}

QeDbMLeaderImpl::~QeDbMLeaderImpl() = default;

QeDbMLeader::QeDbMLeader(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbMLeader::~QeDbMLeader() = default;

QeSmartPtr<QeDbMLeader> QeDbMLeader::createObject() { return qedbCreateObject<QeDbMLeader>(); }

const QeDbMLeaderAnnotContextImpl& QeDbMLeader::defaultContext() const {
  checkOpenForRead();
  return mleaderImpl()->defaultContext;
}

// The open mode is checked only at this call, not when the returned reference is used later, so
// don't keep the reference past the close. Nothing is laid out here; that waits for onClose.
QeDbMLeaderAnnotContextImpl& QeDbMLeader::defaultContextForWrite() {
  checkOpenForWrite();
  return mleaderImpl()->defaultContext;
}

QeDbObjectId QeDbMLeader::styleId() const {
  checkOpenForRead();
  return mleaderImpl()->styleId;
}

// A set bit means that the entity's own value stands: applyStyle leaves the matching field alone.
std::uint32_t QeDbMLeader::overrideFlags() const {
  checkOpenForRead();
  return mleaderImpl()->overrideFlags;
}

int QeDbMLeader::contentType() const {
  checkOpenForRead();
  return mleaderImpl()->contentType;
}

int QeDbMLeader::numLeaders() const {
  checkOpenForRead();
  return static_cast<int>(mleaderImpl()->defaultContext.leaders.size());
}

// Adds up the lines of the leaders in the default context: two leaders with 2 and 1 lines give 3,
// and no leaders give 0.
int QeDbMLeader::numLeaderLines() const {
  checkOpenForRead();
  int count = 0;
  for (const MLLeader& leader : mleaderImpl()->defaultContext.leaders) count += static_cast<int>(leader.lines.size());
  return count;
}

const std::vector<MLBlockAttribute>& QeDbMLeader::blockAttributes() const {
  checkOpenForRead();
  return mleaderImpl()->blockAttributes;
}

// Reads the current context, while the leader counts above read the default one, so the two can
// speak of different records. The result is 0 on every normal return.
int QeDbMLeader::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  const QeDbMLeaderAnnotContextImpl& c = QeDbMLeaderImpl::currentContext(this);
  origin = c.planeOrigin;
  normal = qedbMLeaderPlaneNormal(c);
  return 0;
}

// Makes the attribute list anew from the attribute definitions of a block. A null id, a record
// that does not open or an object of another class leaves the old list as it was; a valid block
// without definitions leaves the list empty.
void QeDbMLeaderImpl::rebuildBlockAttributes(const QeDbObjectId& blockRecordId) {
  QeDbObjectPtr object;
  if (blockRecordId.isNull() || blockRecordId.openObject(object, QeDb::kForRead) != 0) return;
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
  if (!record) return;
  // Cleared only after the block is known to be usable, so that a failed open does not lose the
  // stored texts.
  blockAttributes.clear();
  if (!qedbblock::hasAttributeDefinitions(record)) return;
  // Counts attribute definitions, not entities: a block holding a line and two definitions gives
  // the indices 1 and 2, since the increment comes before the value is used.
  std::int16_t index = 0;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step()) {
    QeDbObjectPtr entity = it->entity();
    const auto* definition = dynamic_cast<const QeDbAttributeDefinition*>(entity.get());
    if (!definition) continue;
    // The entry starts with the definition's own text and a width of 0; texts typed earlier for
    // the same definition are not carried over.
    blockAttributes.push_back({it->objectId(), definition->textString(), ++index, 0.0});
  }
}

// Decides at close time whether the stored layout still fits the entity and recomputes it if not.
// A new object and an existing one follow different conditions, and a load skips both.
void QeDbMLeader::onClose() {
  QeDbDatabase* db = database();
  // A file's own layout is kept as read: the update runs after edits only.
  if (!(db && db->isBeingLoaded())) {
    bool update = false;
    if (isNewObject()) {
      qedbSetMLeaderVersionXData(this);
      // A copy keeps the layout of its source as stored (a clone's ids may
      // still lead to the drawing it came from).
      update = !mleaderImpl()->copiedLayout && !isUntranslatedClone();
    } else {
      // An existing entity is laid out again only after a graphics change. An undo is left out
      // because recomputing would write over the state being restored, and an untranslated clone
      // because its ids may not yet lead to objects of its own drawing.
      update = isGraphicsModified() && !isBeingUndone() && !isErased() && !isUntranslatedClone();
    }
    // Must come after the test for new objects above, which reads the flag. A clone that closes
    // before its ids are translated keeps the flag, so its next close still knows that the layout
    // was copied.
    if (!isUntranslatedClone()) mleaderImpl()->copiedLayout = false;
    if (update) {
      QeDbMLeaderImpl* m = mleaderImpl();
      // Only the current context is laid out; the second argument tells the layout code whether
      // that record is the default one.
      QeDbMLeaderAnnotContextImpl& record = QeDbMLeaderImpl::currentContext(this);
      m->recomputeLayout(record, QeDbMLeaderImpl::isDefaultRecord(this, record));
    }
  }
  // The base class closes last, so that the changes made above are in place when it runs.
  QeDbEntity::onClose();
}

// Copies the style's values into the entity and its default context, except where an override bit
// protects the entity's own. A style id that does not open, or that leads to an object of another
// class, throws before any field is changed.
void QeDbMLeaderImpl::applyStyle() {
  QeDbObjectPtr object = styleId.openObjectOrThrow(QeDb::kForRead);
  const auto* style = dynamic_cast<const QeDbMLeaderStyle*>(object.get());
  if (!style) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbMLeaderStyle::desc());
  const QeDbMLeaderStyleImpl* st = style->styleImpl();
  QeDbMLeaderAnnotContextImpl& c = defaultContext;
  // One row of the style: the target changes only while its bit is clear. With just
  // kMLeaderTextColor set, textColor keeps its value and the other rows take the style's.
  const auto take = [this](std::uint32_t bit, auto& target, const auto& value) {
    if (!(overrideFlags & bit)) target = value;
  };
  // No override bit is consulted here, so the style's annotative setting always replaces the
  // entity's.
  enableAnnotationScale = st->annotative;
  // The leader line type follows its override bit like every other row.
  take(kMLeaderLineType, leaderLineType, st->leaderLineType);
  take(kMLeaderLinetype, leaderLinetypeId, st->leaderLinetypeId);
  take(kMLeaderLineWeight, leaderLineWeight, st->leaderLineWeight);
  take(kMLeaderLineColor, leaderLineColor, st->leaderLineColor);
  take(kMLeaderEnableLanding, enableLanding, st->enableLanding);
  take(kMLeaderEnableDogleg, enableDogleg, st->enableDogleg);
  take(kMLeaderDoglegLength, doglegLength, st->doglegLength);
  take(kMLeaderArrowSize, c.arrowheadSize, st->arrowheadSize);
  // The size is held twice, and the context's copy leads. If the override bit is set and the
  // context holds 2.5, the entity-level field becomes 2.5 as well, whatever it held before.
  arrowheadSize = c.arrowheadSize;
  take(kMLeaderArrowSymbol, arrowheadId, st->arrowheadId);
  take(kMLeaderTextStyle, textStyleId, st->textStyleId);
  take(kMLeaderTextAngleType, textAngleType, st->textAngleType);
  take(kMLeaderTextColor, textColor, st->textColor);
  take(kMLeaderTextFrame, enableFrameText, st->enableFrameText);
  // The block rows must stay ahead of the content type section below, which copies the resulting
  // id, scale and colour into the block content.
  take(kMLeaderBlock, blockContentId, st->blockContentId);
  take(kMLeaderBlockScale, blockScale, st->blockScale);
  take(kMLeaderBlockColor, blockColor, st->blockColor);
  take(kMLeaderBlockRotation, blockRotation, st->blockRotation);
  take(kMLeaderTextAttachmentDirection, textAttachmentDirection, st->textAttachmentDirection);
  // With the content type overridden, the whole section is passed over: kind, base point,
  // attribute list and block content stay as they are.
  if (!(overrideFlags & kMLeaderContentType)) {
    contentType = st->contentType;
    // The kind has to be set before blockContent() and textContent() are asked for, as their
    // results depend on which content the context now holds.
    c.setContentKind(contentType);
    // Puts the base point one landing gap to the left of the origin: a style gap of 2.0 gives (-2,
    // 0, 0).
    c.contentBasePoint = QeGePoint3d(-st->landingGap, 0.0, 0.0);
    // Type 1 is the one that shows a block, so its attributes are read from the block chosen
    // above; for other types the list is left alone.
    if (contentType == 1) rebuildBlockAttributes(blockContentId);
    if (MLContent_Block* b = c.blockContent()) {
      b->scale = blockScale;
      b->color = blockColor;
      b->blockRecordId = blockContentId;
    }
  }
  take(kMLeaderTextLeftAttachment, c.textLeftAttachment, st->textLeftAttachment);
  take(kMLeaderTextRightAttachment, c.textRightAttachment, st->textRightAttachment);
  take(kMLeaderTextTopAttachment, c.textTopAttachment, st->textTopAttachment);
  take(kMLeaderTextBottomAttachment, c.textBottomAttachment, st->textBottomAttachment);
  take(kMLeaderTextAlignment, c.textAlignment, st->textAlignment);
  take(kMLeaderBlockConnection, c.blockConnectionType, st->blockConnectionType);
  take(kMLeaderTextHeight, c.textHeight, st->textHeight);
  take(kMLeaderScale, c.overallScale, st->scale);
  take(kMLeaderLandingGap, c.landingGap, st->landingGap);
  take(kMLeaderExtendToText, extendLeaderToText, st->extendLeaderToText);
  // Runs after the content kind is settled: a context that holds no text content has no place for
  // the default text, and the override bit keeps a text of the entity's own.
  if (!(overrideFlags & kMLeaderDefaultText) && c.textContent())
    setTextContentFromMText(c, style->defaultMText().get());
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// Binds a step to a member of the implementation object. The argument may be a path, such as
// defaultContext.textLeftAttachment, so one list can fill both the entity and its context.
#define QEML_MEMBER(member) QEFW_MEMBER(QeDbMLeader, mleaderImpl, member)

// Hands the filer to the context, which reads and writes its own part of the stream; the entity's
// steps carry on where it stops.
const QeDbFieldHook kDwgContextHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { mleaderOf(o)->defaultContext.dwgIn(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { mleaderOf(o)->defaultContext.dwgOut(f); }};

// The record opens with "CONTEXT_DATA{" (or, in some writers, with its
// first value: read only); a failure of its reader fails the entity.
void readContextRecord(QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  // The walk has already taken the group that led here, so it is put back for the context's reader
  // to see the record from its first group.
  f->pushBackItem();
  // Turns the reader's result code into an exception, the way a hook reports failure;
  // readDxfFields turns eQeInvalidInput back into a return code.
  if (const int rc = mleaderOf(o)->defaultContext.dxfIn(f, false)) throw QeError(static_cast<QeResult>(rc));
}
const QeDbFieldHook kDxfContextHook{
    nullptr, nullptr, readContextRecord,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { mleaderOf(o)->defaultContext.dxfOut(f, false); }};
// Has no writer on purpose: the hook above already writes the record, and a second writer would
// put it in the file twice.
const QeDbFieldHook kDxfBareContextHook{nullptr, nullptr, readContextRecord};

// Files after 2007 begin the entity's groups with the version.
const QeDbFieldHook kDxfVersionFirstHook{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  // Older files have no version group to insist on, and an empty subclass has nothing to look at.
  if (f->dwgVersion() <= QeDbVersion::kAC1021 || f->atSubclassDataEnd()) return;
  // Only a look ahead: the item is put back so that the version step of the list can read it as
  // usual.
  const int code = f->nextItem();
  f->pushBackItem();
  if (code != 270) throw QeError(eQeInvalidInput);
}};

// The entity-level arrowhead list of the older format.
const QeDbFieldHook kDwgArrowheadsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbMLeaderImpl* m = mleaderOf(o);
      m->arrowheads.clear();
      // The count comes from the file, so it passes through the check before it sizes the list.
      const int count = qemleader::checkedDwgCount(f, f->rdInt32(), 1);
      m->arrowheads.resize(static_cast<std::size_t>(count));
      for (MLArrowhead& a : m->arrowheads) {
        // DWG values carry no codes, so the flag and then the id must be read in the order the
        // writer below puts them out.
        a.isDefault = f->rdBool();
        a.arrowheadId = f->rdHardPointerId();
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbMLeaderImpl* m = mleaderOf(o);
      f->wrInt32(static_cast<std::int32_t>(m->arrowheads.size()));
      for (const MLArrowhead& a : m->arrowheads) {
        f->wrBool(a.isDefault);
        f->wrHardPointerId(a.arrowheadId);
      }
    }};

const QeDbFieldHook kDwgAttributesHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbMLeaderImpl* m = mleaderOf(o);
      m->blockAttributes.clear();
      // As with the arrowheads, the stored count is checked before memory is reserved for it.
      const int count = qemleader::checkedDwgCount(f, f->rdInt32(), 6);
      m->blockAttributes.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        MLBlockAttribute& a = m->blockAttributes.emplace_back();
        // The order here is id, text, index, width, as in the writer below; the DXF form orders
        // them differently, so the two can't share one sequence.
        a.attributeDefinitionId = f->rdSoftPointerId();
        a.text = f->rdString();
        a.index = f->rdInt16();
        a.width = f->rdDouble();
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbMLeaderImpl* m = mleaderOf(o);
      f->wrInt32(static_cast<std::int32_t>(m->blockAttributes.size()));
      for (const MLBlockAttribute& a : m->blockAttributes) {
        f->wrSoftPointerId(a.attributeDefinitionId);
        f->wrString(a.text);
        f->wrInt16(a.index);
        f->wrDouble(a.width);
      }
    }};

// DXF: 94 begins an arrowhead entry, 345 gives the last one its block.
void readArrowheadGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
  // The groups 94=1, 345=A, 94=0, 345=B give two entries: a default one with block A and another
  // with block B.
  QeDbMLeaderImpl* m = mleaderOf(o);
  if (code == 94) {
    m->arrowheads.push_back({f->rdInt32() != 0, QeDbObjectId()});
  } else {
    // The id is read even when there is no entry to take it, so a 345 before the first 94 is
    // consumed and dropped.
    const QeDbObjectId id = f->rdObjectId();
    if (!m->arrowheads.empty()) m->arrowheads.back().arrowheadId = id;
  }
}
// Reads the 345 group only; the hook for 94 writes both groups of an entry.
const QeDbFieldHook kDxfArrowheadGroupHook{nullptr, nullptr, readArrowheadGroup};
const QeDbFieldHook kDxfArrowheadsHook{
    nullptr, nullptr, readArrowheadGroup,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      for (const MLArrowhead& a : mleaderOf(o)->arrowheads) {
        f->wrInt32(94, a.isDefault ? 1 : 0);
        f->wrObjectId(345, a.arrowheadId);
      }
    }};

// DXF: 330 begins an attribute entry; 177, 44 and 302 fill the last one.
// An entry short of one of them takes nothing that follows it.
void readAttributeGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
  QeDbMLeaderImpl* m = mleaderOf(o);
  if (code == 330) {
    m->blockAttributes.emplace_back().attributeDefinitionId = f->rdObjectId();
    return;
  }
  // A 177, 44 or 302 that comes before the first 330 has no entry to fill and is ignored.
  if (m->blockAttributes.empty()) return;
  // The three groups are told apart by code, so they may follow their 330 in whatever order; a
  // repeated one replaces the earlier value.
  MLBlockAttribute& a = m->blockAttributes.back();
  if (code == 177) a.index = f->rdInt16();
  if (code == 44) a.width = f->rdDouble();
  if (code == 302) a.text = f->rdStringValue();
}
const QeDbFieldHook kDxfAttributeGroupHook{nullptr, nullptr, readAttributeGroup};
// Writes a whole entry at once, beginning with 330, because the reader opens a new entry at that
// code.
const QeDbFieldHook kDxfAttributesHook{
    nullptr, nullptr, readAttributeGroup,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      for (const MLBlockAttribute& a : mleaderOf(o)->blockAttributes) {
        f->wrObjectId(330, a.attributeDefinitionId);
        f->wrInt16(177, a.index);
        f->wrDouble(44, a.width);
        f->wrString(302, a.text);
      }
    }};

// The group readers only append, so both lists are emptied before the first group; otherwise
// reading into a filled object would add to its old entries. The DWG hooks clear their lists
// themselves.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
  QeDbMLeaderImpl* m = mleaderOf(o);
  m->arrowheads.clear();
  m->blockAttributes.clear();
  // The version check doesn't use the code it is given, so -1 serves as a filler.
  kDxfVersionFirstHook.dxfIn(o, f, -1, walk);
}};


}  // namespace

// One list for both forms: steps without a DWG kind are DXF groups only and
// those without a group DWG values only.
const QeDbFieldStepList& QeDbMLeader::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using qefwband::kAfterAC1021;
  using qefwband::kAfterAC1024;
  using qefwband::kUpToAC1021;
  // The order of the steps is the DWG layout itself, for reading and for writing, so a step moved,
  // added or taken out makes existing files unreadable. Steps within a version band are passed
  // over for other versions. The attachment steps write into defaultContext after the context hook
  // has filled it, so the entity-level values are the ones that remain.
  static const QeDbFieldStep steps[] = {
      qefw::in(kAfterAC1021, qefw::value("version", T::kInt16, K::kBS, -1, QEML_MEMBER(mleaderVersion))),
      qefw::hook("context record", kDwgContextHook),
      qefw::value("style", T::kId, K::kHardPointer, -1, QEML_MEMBER(styleId)),
      qefw::value("overrides", T::kUInt32, K::kBL, -1, QEML_MEMBER(overrideFlags)),
      qefw::value("leader line type", T::kInt16, K::kBS, -1, QEML_MEMBER(leaderLineType)),
      qefw::value<qemleader::ColorKind>("leader line colour", -1, QEML_MEMBER(leaderLineColor)),
      qefw::value("leader linetype", T::kId, K::kHardPointer, -1, QEML_MEMBER(leaderLinetypeId)),
      qefw::value("leader lineweight", T::kInt32, K::kBL, -1, QEML_MEMBER(leaderLineWeight)),
      qefw::value("landing", T::kBool, K::kB, -1, QEML_MEMBER(enableLanding)),
      qefw::value("dog-leg", T::kBool, K::kB, -1, QEML_MEMBER(enableDogleg)),
      qefw::value("dog-leg length", T::kDouble, K::kBD, -1, QEML_MEMBER(doglegLength)),
      qefw::value("arrowhead", T::kId, K::kHardPointer, -1, QEML_MEMBER(arrowheadId)),
      qefw::value("arrowhead size", T::kDouble, K::kBD, -1, QEML_MEMBER(arrowheadSize)),
      qefw::value("content type", T::kInt16, K::kBS, -1, QEML_MEMBER(contentType)),
      qefw::value("text style", T::kId, K::kHardPointer, -1, QEML_MEMBER(textStyleId)),
      qefw::value("left attachment", T::kInt16, K::kBS, -1, QEML_MEMBER(defaultContext.textLeftAttachment)),
      qefw::value("right attachment", T::kInt16, K::kBS, -1, QEML_MEMBER(defaultContext.textRightAttachment)),
      qefw::value("text angle type", T::kInt16, K::kBS, -1, QEML_MEMBER(textAngleType)),
      qefw::value("block connection", T::kInt16, K::kBS, -1, QEML_MEMBER(defaultContext.blockConnectionType)),
      qefw::value<qemleader::ColorKind>("text colour", -1, QEML_MEMBER(textColor)),
      qefw::value("text frame", T::kBool, K::kB, -1, QEML_MEMBER(enableFrameText)),
      qefw::value("block", T::kId, K::kHardPointer, -1, QEML_MEMBER(blockContentId)),
      qefw::value<qemleader::ColorKind>("block colour", -1, QEML_MEMBER(blockColor)),
      qefw::value("block scale", T::kVector3d, K::k3BD, -1, QEML_MEMBER(blockScale)),
      qefw::value("block rotation", T::kDouble, K::kBD, -1, QEML_MEMBER(blockRotation)),
      qefw::value("block attachment", T::kInt16, K::kBS, -1, QEML_MEMBER(blockAttachmentType)),
      qefw::value("annotative", T::kBool, K::kB, -1, QEML_MEMBER(enableAnnotationScale)),
      qefw::hook("arrowheads", kDwgArrowheadsHook, -1, kUpToAC1021),
      qefw::hook("attributes", kDwgAttributesHook),
      qefw::value("text direction negative", T::kBool, K::kB, -1, QEML_MEMBER(textDirectionNegative)),
      qefw::value("text align in editor", T::kInt16, K::kBS, -1, QEML_MEMBER(textAlignInIPE)),
      qefw::value("text attachment point", T::kInt16, K::kBS, -1, QEML_MEMBER(textAttachmentPoint)),
      qefw::value("scale", T::kDouble, K::kBD, -1, QEML_MEMBER(scale)),
      qefw::in(kAfterAC1021, qefw::value("attachment direction", T::kInt16, K::kBS, -1,
                                    QEML_MEMBER(textAttachmentDirection))),
      qefw::in(kAfterAC1021, qefw::value("top attachment", T::kInt16, K::kBS, -1, QEML_MEMBER(defaultContext.textTopAttachment))),
      qefw::in(kAfterAC1021, qefw::value("bottom attachment", T::kInt16, K::kBS, -1,
                                    QEML_MEMBER(defaultContext.textBottomAttachment))),
      qefw::in(kAfterAC1024, qefw::value("extend to text", T::kBool, K::kB, -1, QEML_MEMBER(extendLeaderToText))),
  };
  static const QeDbFieldStepList list{"AcDbMLeader", steps};
  return list;
}

const QeDbFieldStepList& QeDbMLeader::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  using qefwband::kAfterAC1021;
  using qefwband::kAfterAC1024;
  // Here the group code picks the step, and K::kNone marks a step without a DWG value. Codes 300
  // and 40 lead to the same context reader. The arrowhead and block ids are left out of the file
  // at their default, while the list hooks for 94 and 330 write the groups that the read-only
  // steps after them take in.
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbMLeader"),
      qefw::start("version first", kDxfStartHook),
      qefw::in(kAfterAC1021, qefw::value("version", T::kInt16, K::kNone, 270, QEML_MEMBER(mleaderVersion))),
      qefw::hook("context record", kDxfContextHook, 300),
      qefw::hook("context record without its bracket", kDxfBareContextHook, 40),
      qefw::value("style", T::kId, K::kNone, 340, QEML_MEMBER(styleId)),
      qefw::value("overrides", T::kUInt32, K::kNone, 90, QEML_MEMBER(overrideFlags)),
      qefw::value("leader line type", T::kInt16, K::kNone, 170, QEML_MEMBER(leaderLineType)),
      qefw::dxfOnly(qefw::value<qemleader::ColorKind>("leader line colour", 91, QEML_MEMBER(leaderLineColor))),
      qefw::value("leader linetype", T::kId, K::kNone, 341, QEML_MEMBER(leaderLinetypeId)),
      qefw::value("leader lineweight", T::kInt32, K::kNone, 171, QEML_MEMBER(leaderLineWeight)),
      qefw::value("landing", T::kBool, K::kNone, 290, QEML_MEMBER(enableLanding)),
      qefw::value("dog-leg", T::kBool, K::kNone, 291, QEML_MEMBER(enableDogleg)),
      qefw::value("dog-leg length", T::kDouble, K::kNone, 41, QEML_MEMBER(doglegLength)),
      qefw::value("arrowhead", T::kId, K::kNone, 342, QEML_MEMBER(arrowheadId), W::kNotDefault),
      // Always: a multileader starts at 4, so one left out at 0 would read back as 4.
      qefw::value("arrowhead size", T::kDouble, K::kNone, 42, QEML_MEMBER(arrowheadSize)),
      qefw::value("content type", T::kInt16, K::kNone, 172, QEML_MEMBER(contentType)),
      qefw::value("text style", T::kId, K::kNone, 343, QEML_MEMBER(textStyleId)),
      qefw::value("left attachment", T::kInt16, K::kNone, 173, QEML_MEMBER(defaultContext.textLeftAttachment)),
      qefw::value("right attachment", T::kInt16, K::kNone, 95, QEML_MEMBER(defaultContext.textRightAttachment)),
      qefw::value("text angle type", T::kInt16, K::kNone, 174, QEML_MEMBER(textAngleType)),
      qefw::value("block connection", T::kInt16, K::kNone, 175, QEML_MEMBER(defaultContext.blockConnectionType)),
      qefw::dxfOnly(qefw::value<qemleader::ColorKind>("text colour", 92, QEML_MEMBER(textColor))),
      qefw::value("text frame", T::kBool, K::kNone, 292, QEML_MEMBER(enableFrameText)),
      qefw::value("block", T::kId, K::kNone, 344, QEML_MEMBER(blockContentId), W::kNotDefault),
      qefw::dxfOnly(qefw::value<qemleader::ColorKind>("block colour", 93, QEML_MEMBER(blockColor))),
      qefw::value("block scale", T::kVector3d, K::kNone, 10, QEML_MEMBER(blockScale)),
      qefw::value("block rotation", T::kDouble, K::kNone, 43, QEML_MEMBER(blockRotation)),
      qefw::value("block attachment", T::kInt16, K::kNone, 176, QEML_MEMBER(blockAttachmentType)),
      qefw::value("annotative", T::kBool, K::kNone, 293, QEML_MEMBER(enableAnnotationScale)),
      qefw::hook("arrowheads", kDxfArrowheadsHook, 94),
      qefw::hook("arrowhead block", kDxfArrowheadGroupHook, 345),
      qefw::hook("attributes", kDxfAttributesHook, 330),
      qefw::hook("attribute index", kDxfAttributeGroupHook, 177),
      qefw::hook("attribute width", kDxfAttributeGroupHook, 44),
      qefw::hook("attribute text", kDxfAttributeGroupHook, 302),
      qefw::value("text direction negative", T::kBool, K::kNone, 294, QEML_MEMBER(textDirectionNegative)),
      qefw::value("text align in editor", T::kInt16, K::kNone, 178, QEML_MEMBER(textAlignInIPE)),
      qefw::value("text attachment point", T::kInt16, K::kNone, 179, QEML_MEMBER(textAttachmentPoint)),
      qefw::value("scale", T::kDouble, K::kNone, 45, QEML_MEMBER(scale)),
      qefw::in(kAfterAC1021, qefw::value("attachment direction", T::kInt16, K::kNone, 271,
                                    QEML_MEMBER(textAttachmentDirection))),
      qefw::in(kAfterAC1021, qefw::value("bottom attachment", T::kInt16, K::kNone, 272,
                                    QEML_MEMBER(defaultContext.textBottomAttachment))),
      qefw::in(kAfterAC1021, qefw::value("top attachment", T::kInt16, K::kNone, 273,
                                    QEML_MEMBER(defaultContext.textTopAttachment))),
      qefw::in(kAfterAC1024, qefw::value("extend to text", T::kBool, K::kNone, 295, QEML_MEMBER(extendLeaderToText))),
  };
  static const QeDbFieldStepList list{"MULTILEADER", steps};
  return list;
}

// ---------------------------------------------------------------------------
// Filing

void QeDbMLeader::readDwgFields(QeDbDwgFiler* filer) {
  // The base class reads first, as its data precedes the multileader's in the stream.
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
  const int type = filer->filerType();
  // Objects are cloned by writing and reading their fields, so the filer type reveals a copy. The
  // mark makes onClose keep the layout just read rather than compute one while ids may still point
  // to the source drawing.
  if (type == QeDbFilerType::kDeepClone || type == QeDbFilerType::kWblockClone) mleaderImpl()->copiedLayout = true;
}

void QeDbMLeader::writeDwgFields(QeDbDwgFiler* filer) const {
  // Mirrors readDwgFields: base class first, then the same step list, so the two stay in step as
  // long as both use dwgFieldList().
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbMLeader::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A failure in the base class ends the read before any multileader group is touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  try {
    qedbFieldsReadDxf(dxfFieldList(), this, filer);
  } catch (const QeError& error) {
    // Callers get invalid input as a return code, be it from the version check or from the context
    // record; other errors go on as exceptions. Fields read before the failure keep their new
    // values.
    if (error.code() == eQeInvalidInput) return eQeInvalidInput;
    throw;
  }
  return 0;
}

void QeDbMLeader::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

void qedbMLeaderInitClasses() {
  // The class must be registered before the annotative extension can be attached to it.
  QeDbMLeader::rxInit();
  qedbMLeaderAttachAnnotativePE();
}
void qedbMLeaderUninitClasses() {
  // The reverse of the start-up order: the extension is detached while the class it belongs to is
  // still registered.
  qedbMLeaderDetachAnnotativePE();
  QeDbMLeader::rxUninit();
}
