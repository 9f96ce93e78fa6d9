/*
 * Attaches to runtime classes the extension objects that add, remove and look up an object's
 * per-context data. An addition runs through addContextWith: it finds or makes the entity's
 * manager and the collection's set, asks the kind for new data through the virtual
 * createContextData, lets a kind-specific step adjust it and appends it. Most kinds differ only in
 * the data class they name; text, hatches, dimensions and block references override more. The
 * attachment table and the two registration lists hold the start and stop order, which must keep
 * parent classes registered before their children and remove them after.
 */
#include "database/layouts/QeDbObjectContextPE.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbHatchContextData.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// Takes a null context and yields an empty name for it, so the look-ups below can pass their
// argument on unchecked.
QeString collectionOf(const QeDbObjectContext* context) {
  return context ? context->collectionName() : QeString();
}

// New data of a class, bound to the context and filled from the object.
QeSmartPtr<QeDbObjectContextData> newContextDataOf(QeRxClass* cls, const QeDbObject* object,
                                                   QeDbObjectContext* context) {
  // The callers pass a class's desc() straight in, so a null here is reported as a data class that
  // is not registered yet rather than dereferenced.
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  QeSmartPtr<QeDbObjectContextData> data = QeSmartPtr<QeDbObjectContextData>::cast(made.get());
  // The instance comes from a runtime class, so its type is checked here; the static_casts in the
  // text extensions rely on having asked for the matching class.
  if (!data) throw QeError(eQeNotThatKindOfClass);
  data->setContext(context);
  // Without an object the data stays as its constructor left it, bound to the context only.
  if (object) data->assignFrom(object);
  return data;
}

// The plain step for addContextWith. It only ever sets the flag: data that is not first keeps the
// value it was created with.
void markFirstDefault(QeDbObjectContextData* data, bool first) {
  if (first) data->dataImpl()->m_isDefault = true;
}

// Every object without a more specific extension: supports nothing.
class QeDbObjectContextDefaultPE : public QeDbObjectContextInterface {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextDefaultPE)
public:
  bool supportsCollection(const QeDbObject*, const QeString&) const override { return false; }
  bool hasContext(const QeDbObject*, const QeDbObjectContext*) const override { return false; }
  // Adding or removing here reports eQeNotApplicable, whereas a full extension that finds no
  // manager reports eQeNotImplementedYet, so a caller can tell the two apart.
  int addContext(QeDbObject*, QeDbObjectContext*) const override { return eQeNotApplicable; }
  int removeContext(QeDbObject*, const QeDbObjectContext*) const override { return eQeNotApplicable; }
};

// Kinds whose data class is all they differ in.
class SimpleContextPE : public QeDbObjectContextPE {
public:
  // Calls the virtual dataClass(), so one body serves each derived kind, and a kind that derives
  // from another only has to name its own class.
  QeSmartPtr<QeDbObjectContextData> createContextData(const QeDbObject* object,
                                                      QeDbObjectContext* context) const override {
    return newContextDataOf(dataClass(), object, context);
  }
  virtual QeRxClass* dataClass() const = 0;
};

// A kind that differs from its base by its data class alone.
#define QEDB_CONTEXT_PE_KIND(Name, Base, DataClass)                       \
  class Name : public Base {                                              \
    QE_RX_DECLARE_MEMBERS(Name)                                           \
  public:                                                                 \
    QeRxClass* dataClass() const override { return DataClass::desc(); }   \
  };

// desc() is called when data is created, not when these classes are defined, so the data classes
// need to be registered only by the first addition.
QEDB_CONTEXT_PE_KIND(QeDbObjectContextLeaderPE, SimpleContextPE, QeDbLeaderObjectContextData)
QEDB_CONTEXT_PE_KIND(QeDbObjectContextMLeaderPE, SimpleContextPE, QeDbMLeaderObjectContextData)
QEDB_CONTEXT_PE_KIND(QeDbObjectContextFcfPE, SimpleContextPE, QeDbFcfObjectContextData)

class QeDbObjectContextMTextPE : public QeDbObjectContextPE {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextMTextPE)
public:
  // Sizes as the text measures at the new scale: the entity's divided by the
  // scale's factor (kept when there is no usable factor).
  QeSmartPtr<QeDbObjectContextData> createContextData(const QeDbObject* object,
                                                      QeDbObjectContext* context) const override {
    // The entity's values are copied first and scaled afterwards, because the division below works
    // on the copied sizes and leaves the entity itself alone.
    QeSmartPtr<QeDbObjectContextData> data = newContextDataOf(QeDbMTextObjectContextData::desc(), object, context);
    auto* mtext = static_cast<QeDbMTextObjectContextData*>(data.get());
    double factor = 0.0;
    const auto* scale = dynamic_cast<const QeDbAnnotationScale*>(context);
    // Contexts that are not annotation scales, scales that report an error and factors within
    // 1e-10 of zero all skip the division, which would otherwise give infinite or huge sizes.
    // Negative factors pass.
    if (scale && scale->getScale(factor) == 0 && (factor > 1e-10 || factor < -1e-10)) {
      QeDbMTextObjectContextDataImpl* d = mtext->mtextImpl();
      // With a factor of 0.5, a reference width of 10 becomes 20 and a defined height of 4 becomes
      // 8.
      d->m_referenceWidth /= factor;
      d->m_definedHeight /= factor;
    }
    return data;
  }
};

// Serves single-line text, attribute definitions and, through the derived class below, attributes.
// The object's own type decides the data class, so one shared extension object can answer for
// several classes.
class QeDbObjectContextTextPE : public QeDbObjectContextPE {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextTextPE)
public:
  QeSmartPtr<QeDbObjectContextData> createContextData(const QeDbObject* object,
                                                      QeDbObjectContext* context) const override {
    // Both attribute kinds get the data class that can also hold multiline text data; other text
    // gets the plain one.
    const bool attribute =
        dynamic_cast<const QeDbAttribute*>(object) || dynamic_cast<const QeDbAttributeDefinition*>(object);
    if (!attribute) return newContextDataOf(QeDbTextObjectContextData::desc(), object, context);
    QeSmartPtr<QeDbObjectContextData> data =
        newContextDataOf(QeDbMTextAttributeObjectContextData::desc(), object, context);
    auto* multiline = static_cast<QeDbMTextAttributeObjectContextData*>(data.get());
    // The embedded multiline data is an object of its own with its own context, so it is bound
    // separately when there is one.
    if (QeSmartPtr<QeDbMTextObjectContextData> embedded = multiline->mtextData()) embedded->setContext(context);
    return data;
  }
};

// The attribute's multiline text gets the context too.
class QeDbObjectContextAttributePE : public QeDbObjectContextTextPE {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextAttributePE)
public:
  // Takes attributes only and throws for another object. A multiline attribute passes the context
  // to its text through that text's own extension, so the text gets data of its own kind; then the
  // attribute's own data is added in the generic way.
  int addContext(QeDbObject* object, QeDbObjectContext* context) const override {
    auto* attribute = dynamic_cast<QeDbAttribute*>(object);
    if (!attribute) throw QeError(eQeNotThatKindOfClass);
    if (attribute->isMTextAttribute()) {
      QeDbObjectPtr mtext = attribute->mtextAttribute();
      QeDbObjectContextInterfacePtr pe = QeDbObjectContextInterfacePtr::cast(mtext.get());
      if (!pe) throw QeError(eQeNotThatKindOfClass);
      pe->addContext(mtext.get(), context);
    }
    return QeDbObjectContextTextPE::addContext(object, context);
  }
};

// The set of a context's collection on every attribute of a reference.
template <class Step>
void forEachAttribute(QeDbObject* object, Step step) {
  // Opens each attribute for write and hands it to the step. An attribute that cannot be opened is
  // passed over, while an object that opens but is not an attribute ends the walk with an
  // exception; steps already done on earlier attributes stay done.
  auto* reference = dynamic_cast<QeDbBlockReference*>(object);
  if (!reference) throw QeError(eQeNotThatKindOfClass);
  for (QeDbObjectIteratorPtr it = reference->attributeIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr attribute;
    if (it->objectId().openObject(attribute, QeDb::kForWrite) != 0 || !attribute) continue;
    if (!dynamic_cast<QeDbAttribute*>(attribute.get())) throw QeError(eQeNotThatKindOfClass);
    step(attribute.get());
  }
}

// A reference carries its attributes along.
class QeDbObjectContextBlkRefPE : public SimpleContextPE {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextBlkRefPE)
public:
  QeRxClass* dataClass() const override { return QeDbBlkRefObjectContextData::desc(); }
  // The reference goes first, and an error from it leaves the attributes untouched. A context the
  // reference already holds returns 0 as well, so a repeated call still walks the attributes and
  // reaches those that lack the context.
  int addContext(QeDbObject* object, QeDbObjectContext* context) const override {
    // The qualified call runs the generic addition, yet that still calls the virtual
    // createContextData and so gets block reference data.
    if (const int rc = QeDbObjectContextPE::addContext(object, context)) return rc;
    forEachAttribute(object, [&](QeDbObject* attribute) {
      QeDbObjectContextInterfacePtr pe = QeDbObjectContextInterfacePtr::cast(attribute);
      if (!pe) throw QeError(eQeNotThatKindOfClass);
      pe->addContext(attribute, context);
    });
    return 0;
  }
  int removeContext(QeDbObject* object, const QeDbObjectContext* context) const override {
    if (const int rc = QeDbObjectContextPE::removeContext(object, context)) return rc;
    forEachAttribute(object, [&](QeDbObject* attribute) {
      // Looked up without creating, so an attribute that has no set for this collection is skipped
      // and not given an empty one.
      if (QeDbContextDataSet* set = qedbContextDataSetOf(attribute, collectionOf(context), false)) {
        attribute->checkOpenForWrite();
        set->removeContext(context);
      }
    });
    return 0;
  }
  // Same shape as the removal: the reference first, then the attributes that already have a set
  // for the collection.
  int setDefaultContext(QeDbObject* object, const QeDbObjectContext* context) const override {
    if (const int rc = QeDbObjectContextPE::setDefaultContext(object, context)) return rc;
    forEachAttribute(object, [&](QeDbObject* attribute) {
      if (QeDbContextDataSet* set = qedbContextDataSetOf(attribute, collectionOf(context), false)) {
        attribute->checkOpenForWrite();
        set->setDefaultContext(context);
      }
    });
    return 0;
  }
};

// Only the first scale of a dimension keeps the entity's block.
class QeDbObjectContextDimPE : public SimpleContextPE {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextDimPE)
public:
  // Replaces the generic step for the whole dimension family. The first data is marked as default
  // and keeps its block id; each later one gets a null id. Adding 1:1 to an empty set and then
  // 1:50 leaves the block with 1:1 only.
  int addContext(QeDbObject* object, QeDbObjectContext* context) const override {
    return addContextWith(object, context, [](QeDbObjectContextData* data, bool first) {
      auto* dimension = dynamic_cast<QeDbDimensionObjectContextData*>(data);
      // Thrown before the data is appended, so the set does not receive data of the wrong kind.
      if (!dimension) throw QeError(eQeNotThatKindOfClass);
      if (first)
        data->dataImpl()->m_isDefault = true;
      else
        dimension->dimImpl()->m_blockId = QeDbObjectId();
    });
  }
};

// These inherit the block rule above and add only their data class. The large radial kind derives
// from the radial one, and its registration further down names the same parent.
QEDB_CONTEXT_PE_KIND(QeDbObjectContextAlDimPE, QeDbObjectContextDimPE, QeDbAlignedDimensionObjectContextData)
QEDB_CONTEXT_PE_KIND(QeDbObjectContextAngDimPE, QeDbObjectContextDimPE, QeDbAngularDimensionObjectContextData)
QEDB_CONTEXT_PE_KIND(QeDbObjectContextDmDimPE, QeDbObjectContextDimPE, QeDbDiametricDimensionObjectContextData)
QEDB_CONTEXT_PE_KIND(QeDbObjectContextOrdDimPE, QeDbObjectContextDimPE, QeDbOrdinateDimensionObjectContextData)
QEDB_CONTEXT_PE_KIND(QeDbObjectContextRaDimPE, QeDbObjectContextDimPE, QeDbRadialDimensionObjectContextData)
QEDB_CONTEXT_PE_KIND(QeDbObjectContextRaDimLrgPE, QeDbObjectContextRaDimPE, QeDbRadialDimensionLargeObjectContextData)

// A hatch keeps data per scale and per view scale; its pattern is scaled
// for the new scale about the first line's base point.
class QeDbObjectContextHatchPE : public QeDbObjectContextPE {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextHatchPE)
public:
  // The data class follows from the context's collection, not from the hatch. For any other
  // collection the null result makes addContextWith add nothing and return 0.
  QeSmartPtr<QeDbObjectContextData> createContextData(const QeDbObject* object,
                                                      QeDbObjectContext* context) const override {
    const QeString collection = collectionOf(context);
    if (collection == QeString(kQeDbAnnotationScales))
      return newContextDataOf(QeDbHatchScaleContextData::desc(), object, context);
    if (collection == QeString(kQeDbAnnotationScaleViews))
      return newContextDataOf(QeDbHatchViewContextData::desc(), object, context);
    return QeSmartPtr<QeDbObjectContextData>();
  }
  int addContext(QeDbObject* object, QeDbObjectContext* context) const override {
    // A scale of factor 0 would stretch the pattern without end.
    double factor = 0.0;
    const auto* scale = dynamic_cast<const QeDbAnnotationScale*>(context);
    // Checked before the generic addition, so a refused scale leaves no manager or set behind.
    // Factors of 0.02 and -0.02 pass, 0 gives eQeInvalidInput; a context that is not a scale skips
    // the test.
    if (scale && (scale->getScale(factor) != 0 || !(factor > 1e-10 || factor < -1e-10))) return eQeInvalidInput;
    return addContextWith(object, context, [](QeDbObjectContextData* data, bool first) {
      auto* hatch = dynamic_cast<QeDbHatchScaleContextData*>(data);
      if (!hatch) throw QeError(eQeNotThatKindOfClass);
      // Runs for each new data, the first included, after the context is bound and before the data
      // joins the set.
      hatch->scalePatternForScale();
      if (first) data->dataImpl()->m_isDefault = true;
    });
  }
};

// Holds the address of desc() and not its result, because the table is built before the classes
// are registered. Entries must follow the order in which the extensions are registered, since
// attaching stops at the first one that is missing.
struct Attachment {
  const char16_t* className;
  QeRxClass* (*pe)();
};

// In the order the extensions are attached; text and definition share one.
const Attachment g_attachments[] = {
    {u"AcDbObject", &QeDbObjectContextDefaultPE::desc},
    {u"AcDbHatch", &QeDbObjectContextHatchPE::desc},
    {u"AcDbMText", &QeDbObjectContextMTextPE::desc},
    {u"AcDbText", &QeDbObjectContextTextPE::desc},
    {u"AcDbAttributeDefinition", &QeDbObjectContextTextPE::desc},
    {u"AcDbAttribute", &QeDbObjectContextAttributePE::desc},
    {u"AcDbLeader", &QeDbObjectContextLeaderPE::desc},
    {u"AcDbMLeader", &QeDbObjectContextMLeaderPE::desc},
    {u"AcDbFcf", &QeDbObjectContextFcfPE::desc},
    {u"AcDbBlockReference", &QeDbObjectContextBlkRefPE::desc},
    {u"AcDbAlignedDimension", &QeDbObjectContextAlDimPE::desc},
    {u"AcDb2LineAngularDimension", &QeDbObjectContextAngDimPE::desc},
    {u"AcDb3PointAngularDimension", &QeDbObjectContextAngDimPE::desc},
    {u"AcDbArcDimension", &QeDbObjectContextAngDimPE::desc},
    {u"AcDbDiametricDimension", &QeDbObjectContextDmDimPE::desc},
    {u"AcDbOrdinateDimension", &QeDbObjectContextOrdDimPE::desc},
    {u"AcDbRadialDimension", &QeDbObjectContextRaDimPE::desc},
    {u"AcDbRadialDimensionLarge", &QeDbObjectContextRaDimLrgPE::desc},
    {u"AcDbRotatedDimension", &QeDbObjectContextAlDimPE::desc},
};

// Builds the UTF-16 class name from the macro argument and registers a factory. The new object's
// first reference is adopted, not added to, so the returned pointer is its sole owner.
#define QEDB_CONTEXT_PE_MEMBERS(Name, Parent)                                                 \
  QEDB_DEFINE_MEMBERS(Name, Parent, u## #Name, []() -> QeRxObjectPtr {                          \
    return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<Name>()), kQeAdoptRef); \
  })

// The parent named here is the runtime one and must itself be registered. SimpleContextPE has no
// runtime class, so kinds derived from it name QeDbObjectContextPE. The dimension base lacks a
// data class, hence is abstract, and gets no factory.
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextDefaultPE, QeDbObjectContextInterface)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextHatchPE, QeDbObjectContextPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextMTextPE, QeDbObjectContextPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextTextPE, QeDbObjectContextPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextAttributePE, QeDbObjectContextTextPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextLeaderPE, QeDbObjectContextPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextMLeaderPE, QeDbObjectContextPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextFcfPE, QeDbObjectContextPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextBlkRefPE, QeDbObjectContextPE)
QEDB_DEFINE_MEMBERS(QeDbObjectContextDimPE, QeDbObjectContextPE, u"QeDbObjectContextDimPE", QE_RX_NO_CONS)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextAlDimPE, QeDbObjectContextDimPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextAngDimPE, QeDbObjectContextDimPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextDmDimPE, QeDbObjectContextDimPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextOrdDimPE, QeDbObjectContextDimPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextRaDimPE, QeDbObjectContextDimPE)
QEDB_CONTEXT_PE_MEMBERS(QeDbObjectContextRaDimLrgPE, QeDbObjectContextRaDimPE)

// Registration order: parents first.
void (*const kInits[])() = {
    &QeDbObjectContextDefaultPE::rxInit, &QeDbObjectContextHatchPE::rxInit,     &QeDbObjectContextMTextPE::rxInit,
    &QeDbObjectContextTextPE::rxInit,    &QeDbObjectContextAttributePE::rxInit, &QeDbObjectContextLeaderPE::rxInit,
    &QeDbObjectContextMLeaderPE::rxInit, &QeDbObjectContextFcfPE::rxInit,       &QeDbObjectContextBlkRefPE::rxInit,
    &QeDbObjectContextDimPE::rxInit,     &QeDbObjectContextAlDimPE::rxInit,     &QeDbObjectContextAngDimPE::rxInit,
    &QeDbObjectContextDmDimPE::rxInit,   &QeDbObjectContextOrdDimPE::rxInit,    &QeDbObjectContextRaDimPE::rxInit,
    &QeDbObjectContextRaDimLrgPE::rxInit,
};
// The exact reverse of kInits, so children go before their parents. A kind added to one list needs
// its place in the other.
void (*const kUninits[])() = {
    &QeDbObjectContextRaDimLrgPE::rxUninit, &QeDbObjectContextRaDimPE::rxUninit,  &QeDbObjectContextOrdDimPE::rxUninit,
    &QeDbObjectContextDmDimPE::rxUninit,    &QeDbObjectContextAngDimPE::rxUninit, &QeDbObjectContextAlDimPE::rxUninit,
    &QeDbObjectContextDimPE::rxUninit,      &QeDbObjectContextBlkRefPE::rxUninit, &QeDbObjectContextFcfPE::rxUninit,
    &QeDbObjectContextMLeaderPE::rxUninit,  &QeDbObjectContextLeaderPE::rxUninit, &QeDbObjectContextAttributePE::rxUninit,
    &QeDbObjectContextTextPE::rxUninit,     &QeDbObjectContextMTextPE::rxUninit,  &QeDbObjectContextHatchPE::rxUninit,
    &QeDbObjectContextDefaultPE::rxUninit,
};

// Set once all classes are registered. It keeps a second start from registering them again and
// makes a stop without a start do nothing.
bool g_started = false;
// Made by the first attachment that needs it and held here, so that later attach calls reuse the
// same object.
QeRxObjectPtr g_sharedTextPE;

}  // namespace

// Both have pure virtual methods and so no factory. They sit outside the anonymous namespace
// because the header declares them.
QEDB_DEFINE_MEMBERS(QeDbObjectContextInterface, QeRxObject, u"QeDbObjectContextInterface", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbObjectContextPE, QeDbObjectContextInterface, u"QeDbObjectContextPE", QE_RX_NO_CONS)

// A second call attaches to the classes registered since the first.
void qedbObjectContextPEInitClasses() {
  // The two base classes come before kInits, whose classes all descend from them.
  if (!g_started) {
    QeDbObjectContextInterface::rxInit();
    QeDbObjectContextPE::rxInit();
    for (auto init : kInits) init();
    g_started = true;
  }
  qedbObjectContextPEAttach();
}

// Without next the whole table is scanned from the start; with it, the scan resumes at the stored
// index and writes back where it stopped. Repeated calls are harmless to classes that already have
// the extension, as those are skipped.
void qedbObjectContextPEAttach(std::size_t* next) {
  QeRxClass* protocol = QeDbObjectContextInterface::desc();
  // Before the interface itself is registered there is nothing to attach under, and the caller's
  // index stays as it was.
  if (!protocol) return;
  std::size_t i = next ? *next : 0;
  // In the table's order, up to the first extension class not registered
  // yet: a start attaches each class's extensions as it registers it.
  // The text and the definition share one extension object.
  // Looked up by name each time: a class taken out and registered again
  // (its module unloaded and loaded) is a new class without the extension.
  for (; i < std::size(g_attachments); ++i) {
    const Attachment& a = g_attachments[i];
    QeRxClass* pe = a.pe();
    // Leaves i on this entry so the next call tries it again. With only the default, hatch and
    // multiline text extensions registered, entries 0 to 2 are handled and *next becomes 3.
    if (!pe) break;
    QeRxClass* cls = qedbClassByName(QeStaticString(a.className));
    // A class that is not found still counts as handled: a caller that keeps an index moves past
    // it, while a call without one looks for it again.
    if (!cls || cls->getProtocol(protocol)) continue;
    // True for the text and definition entries. The attribute entry has a descriptor of its own
    // and so gets a separate object, as does each of the three angular entries.
    const bool text = pe == QeDbObjectContextTextPE::desc();
    if (text && !g_sharedTextPE) g_sharedTextPE = pe->newInstance();
    QeRxObjectPtr extension = text ? g_sharedTextPE : pe->newInstance();
    cls->addProtocol(protocol, extension.get());
  }
  if (next) *next = i;
}

// Undoes the start in reverse: the extensions leave their classes first, then the shared object is
// let go, and only then are the extension classes unregistered, so no instance attached through
// the table outlives its class.
void qedbObjectContextPEUninitClasses() {
  if (!g_started) return;
  for (auto it = std::rbegin(g_attachments); it != std::rend(g_attachments); ++it)
    if (QeRxClass* cls = qedbClassByName(QeStaticString(it->className)))
      cls->removeProtocol(QeDbObjectContextInterface::desc());
  // Has to come before the loop below, which unregisters the class of this object.
  g_sharedTextPE.release();
  for (auto uninit : kUninits) uninit();
  QeDbObjectContextPE::rxUninit();
  QeDbObjectContextInterface::rxUninit();
  // Allows a later start to register everything afresh.
  g_started = false;
}

// ---------------------------------------------------------------------------
// Look-ups

QeDbObjectContextPEPtr qedbObjectContextPE(const QeDbObject* object) {
  // The descriptor is null until the start has run, so a look-up before that, or after the stop,
  // finds nothing.
  if (!object || !QeDbObjectContextInterface::desc()) return QeDbObjectContextPEPtr();
  // Attached as the interface; the full protocol is the extension's own class.
  const QeRxObjectPtr extension(object->queryProtocol(QeDbObjectContextInterface::desc()), kQeAdoptRef);
  // The cast also filters: the default extension implements the interface but is no
  // QeDbObjectContextPE, so an object with only that one yields null.
  return QeDbObjectContextPEPtr::cast(extension.get());
}

// Only entities can have a manager. The returned pointer stays owned by the entity's
// implementation object, and an existing manager is returned whatever create says.
QeDbContextDataManager* qedbContextDataManagerOf(const QeDbObject* object, bool create) {
  const auto* entity = dynamic_cast<const QeDbEntity*>(object);
  if (!entity) return nullptr;
  QeDbEntityImpl* impl = entity->entityImpl();
  if (QeDbContextDataManager* manager = impl->contextData(); manager || !create) return manager;
  // Creation is limited to kinds with a full extension, so asking with create set does not give
  // other entities a manager.
  if (!qedbObjectContextPE(object)) return nullptr;
  impl->sideForWrite().contextData = std::make_unique<QeDbContextDataManager>();
  return impl->contextData();
}

// With create set, this may make the manager as well as the set. The result is null when there is
// no manager, or when the set is missing and was not to be made.
QeDbContextDataSet* qedbContextDataSetOf(const QeDbObject* object, const QeString& collectionName, bool create) {
  QeDbContextDataManager* manager = qedbContextDataManagerOf(object, create);
  if (!manager) return nullptr;
  if (QeDbContextDataSet* set = manager->dataSetFor(collectionName)) return set;
  if (!create) return nullptr;
  auto made = std::make_unique<QeDbContextDataSet>(collectionName);
  // Taken before made is handed over, because addDataSet may empty it.
  QeDbContextDataSet* set = made.get();
  manager->addDataSet(made);
  return set;
}

// ---------------------------------------------------------------------------
// The generic operations

bool QeDbObjectContextPE::supportsCollection(const QeDbObject* object, const QeString& collectionName) const {
  // Asks without creating, so the question itself never turns an unsupported collection into a
  // supported one.
  return qedbContextDataSetOf(object, collectionName, false) != nullptr;
}

bool QeDbObjectContextPE::hasContext(const QeDbObject* object, const QeDbObjectContext* context) const {
  const QeDbContextDataSet* set = qedbContextDataSetOf(object, collectionOf(context), false);
  return set && set->hasContext(context);
}

int QeDbObjectContextPE::addContext(QeDbObject* object, QeDbObjectContext* context) const {
  return addContextWith(object, context, &markFirstDefault);
}

// The object must not be null, since it is used without a test. A return of 0 means the context
// was added, was already held, or is one for which the kind keeps no data. The step is a plain
// function pointer, so only lambdas without captures can be passed.
int QeDbObjectContextPE::addContextWith(QeDbObject* object, QeDbObjectContext* context,
                                        void (*prepare)(QeDbObjectContextData* data, bool first)) const {
  // Overrides leave the null test to this line, as the hatch does: its own check lets a null
  // context through.
  if (!context) return eQeInvalidInput;
  // The undo record takes the object as it was, before any set is made.
  object->checkOpenForWrite();
  QeDbContextDataManager* manager = qedbContextDataManagerOf(object, true);
  if (!manager) return eQeNotImplementedYet;
  // Cannot be null here, as the manager exists and create is set. The set stays in the manager
  // even if no data is made for it below.
  QeDbContextDataSet* set = qedbContextDataSetOf(object, collectionOf(context), true);
  // A context the set holds is not added again.
  if (set->hasContext(context)) return 0;
  QeSmartPtr<QeDbObjectContextData> data = createContextData(object, context);
  if (!data) return 0;
  // The count is read before the append: 0 for the first context, which makes first true, and 1
  // for the second, which makes it false.
  prepare(data.get(), set->count() == 0);
  set->addContextData(data.get());
  // An object without a valid id has no place in a database yet, so its data stays with the
  // manager alone.
  if (object->objectId().isValid()) manager->saveToDictionary(object);
  return 0;
}

int QeDbObjectContextPE::removeContext(QeDbObject* object, const QeDbObjectContext* context) const {
  QeDbContextDataSet* set = qedbContextDataSetOf(object, collectionOf(context), false);
  if (!set) return eQeNotImplementedYet;
  // Reached only when there is a set to change, so a call that finds none does not touch the
  // object's open state.
  object->checkOpenForWrite();
  return set->removeContext(context);
}

// May make the manager but never a set. If the collection has none, nothing is changed and the
// result is still 0.
int QeDbObjectContextPE::setDefaultContext(QeDbObject* object, const QeDbObjectContext* context) const {
  if (!qedbContextDataManagerOf(object, true)) return eQeNotImplementedYet;
  if (QeDbContextDataSet* set = qedbContextDataSetOf(object, collectionOf(context), false)) {
    object->checkOpenForWrite();
    set->setDefaultContext(context);
  }
  return 0;
}

QeSmartPtr<QeDbObjectContextData> QeDbObjectContextPE::defaultContextData(const QeDbObject* object,
                                                                          const QeString& collectionName) const {
  const QeDbContextDataSet* set = qedbContextDataSetOf(object, collectionName, false);
  if (!set) return QeSmartPtr<QeDbObjectContextData>();
  // With entries for 1:1 and 1:50 and neither marked as default, the data of 1:1 is returned; an
  // empty set gives null.
  if (QeSmartPtr<QeDbObjectContextData> data = set->defaultData()) return data;
  return set->count() > 0 ? set->entryAt(0).data : QeSmartPtr<QeDbObjectContextData>();
}

QeSmartPtr<QeDbObjectContextData> QeDbObjectContextPE::contextData(const QeDbObject* object,
                                                                   const QeDbObjectContext* context) const {
  // Finds existing data only; a missing set gives null, and no data is created on the way.
  const QeDbContextDataSet* set = qedbContextDataSetOf(object, collectionOf(context), false);
  return set ? set->contextData(context) : QeSmartPtr<QeDbObjectContextData>();
}
