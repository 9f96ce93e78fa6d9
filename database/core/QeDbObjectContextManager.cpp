// Context collections of a database.

#include "database/core/QeDbObjectContextManager.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObject.h"
#include "database/layouts/QeDbScale.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {
// Keeps the annotation scales of a database as named contexts, together with the classes that
// store, walk and register them. A manager maps names to collections; a collection holds its
// contexts in a vector sorted by key and one current context beside it. Callers reach contexts by
// name, by index or through an iterator that holds the collection and a position in it. A context
// bound to a scale object answers with that object's units, and an unbound one with its own. The
// classes must be registered first, because collections, iterators and managers are made through
// their class descriptors.
template <class T>
QeRxObjectPtr makeCollection() {
  return QeRxObjectImpl<T>::createObject();
}
}  // namespace

// The classes given QE_RX_NO_CONS here have pure virtual methods, so no object of them can be
// made. The others pass a function that makes one, which is what createThrough relies on when it
// calls newInstance.
QEDB_DEFINE_MEMBERS(QeDbObjectContext, QeRxObject, u"QeDbObjectContext", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAnnotationScale, QeDbObjectContext, u"QeDbAnnotationScale", []() -> QeRxObjectPtr { return QeRxObjectImpl<QeDbAnnotationScale>::createObject(); })
QEDB_DEFINE_MEMBERS(QeDbAnnotationScaleView, QeDbAnnotationScale, u"QeDbAnnotationScaleView", []() -> QeRxObjectPtr { return QeRxObjectImpl<QeDbAnnotationScaleView>::createObject(); })
QEDB_DEFINE_MEMBERS(QeDbObjectContextCollection, QeRxObject, u"QeDbObjectContextCollection", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbObjectContextCollectionIterator, QeRxObject, u"QeDbObjectContextCollectionIterator", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbObjectContextManager, QeRxObject, u"QeDbObjectContextManager", []() -> QeRxObjectPtr { return QeRxObjectImpl<QeDbObjectContextManager>::createObject(); })
QEDB_DEFINE_MEMBERS(QeDbAnnotationScaleCollection, QeDbObjectContextCollection, u"QeDbAnnotationScaleCollection",
                    &makeCollection<QeDbAnnotationScaleCollection>)
QEDB_DEFINE_MEMBERS(QeDbAnnotationScaleCollectionIterator, QeDbObjectContextCollectionIterator,
                    u"QeDbAnnotationScaleCollectionIterator", &makeCollection<QeDbAnnotationScaleCollectionIterator>)
QEDB_DEFINE_MEMBERS(QeDbAnnotationScaleViewCollection, QeDbObjectContextCollection, u"QeDbAnnotationScaleViewCollection",
                    &makeCollection<QeDbAnnotationScaleViewCollection>)
QEDB_DEFINE_MEMBERS(QeDbAnnotationScaleViewCollectionIterator, QeDbObjectContextCollectionIterator,
                    u"QeDbAnnotationScaleViewCollectionIterator",
                    &makeCollection<QeDbAnnotationScaleViewCollectionIterator>)

void qedbObjectContextInitClasses() {
  // Parents are registered before the classes that name them as parent in the definitions above; a
  // class added here has to come after its own parent.
  QeDbObjectContext::rxInit();
  QeDbAnnotationScale::rxInit();
  QeDbAnnotationScaleView::rxInit();
  QeDbObjectContextCollection::rxInit();
  QeDbObjectContextCollectionIterator::rxInit();
  QeDbObjectContextManager::rxInit();
  // Every database makes its two collections through these at once.
  QeDbAnnotationScaleCollection::rxInit();
  QeDbAnnotationScaleCollectionIterator::rxInit();
  QeDbAnnotationScaleViewCollection::rxInit();
  QeDbAnnotationScaleViewCollectionIterator::rxInit();
}

void qedbObjectContextUninitClasses() {
  QeDbAnnotationScaleViewCollectionIterator::rxUninit();
  QeDbAnnotationScaleViewCollection::rxUninit();
  QeDbAnnotationScaleCollectionIterator::rxUninit();
  QeDbAnnotationScaleCollection::rxUninit();
  QeDbObjectContextManager::rxUninit();
  QeDbObjectContextCollectionIterator::rxUninit();
  QeDbObjectContextCollection::rxUninit();
  QeDbAnnotationScale::rxUninit();
  QeDbAnnotationScaleView::rxUninit();
  QeDbObjectContext::rxUninit();
}

namespace {
// A new object of a registered class, of the type wanted.
template <class T>
QeSmartPtr<T> createThrough(QeRxClass* cls) {
  // A null descriptor means the class is not registered yet. An instance that is missing or of
  // another type ends in the second throw, so callers get a usable object or an exception and need
  // no null test.
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  QeSmartPtr<T> typed = QeSmartPtr<T>::cast(made.get());
  if (!typed) throw QeError_NotThatKindOfClass(made ? made->classDescriptor() : nullptr, cls);
  return typed;
}
}  // namespace

// ---------------------------------------------------------------------------
// Contexts

QeSmartPtr<QeDbAnnotationScale> QeDbAnnotationScale::create(const QeString& name, double paperUnits,
                                                            double drawingUnits) {
  // Built directly, not through the class descriptor as createObject does. The units are stored
  // unchecked, unlike in setPaperUnits and setDrawingUnits, so zero drawing units can get in here
  // and the factor methods have to cope with them. The scale id stays null, which leaves the
  // context unbound.
  QeSmartPtr<QeDbAnnotationScale> scale = QeRxObjectImpl<QeDbAnnotationScale>::createObject();
  scale->m_name = name;
  scale->m_paperUnits = paperUnits;
  scale->m_drawingUnits = drawingUnits;
  scale->m_isTemporary = false;
  return scale;
}

QeSmartPtr<QeDbAnnotationScale> QeDbAnnotationScale::createObject() {
  return createThrough<QeDbAnnotationScale>(desc());
}

// The owning collection's collectionName returns the same constant, which lets a context be
// matched to its collection by name. The view class must override this, or its contexts would name
// the plain scale collection.
QeString QeDbAnnotationScale::ownerCollectionName() const { return QeString(kQeDbAnnotationScales); }
QeString QeDbAnnotationScaleView::ownerCollectionName() const { return QeString(kQeDbAnnotationScaleViews); }

int QeDbObjectContext::setContextName(const QeString&) { return eQeNotApplicable; }

namespace {
// The scale object a bound context stands for, open for read; null when it
// does not open (the context's own units then serve).
QeDbScalePtr openBoundScale(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0 || !object) return QeDbScalePtr();
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  // A failed open is quiet and falls back to the context's own units, but an object of another
  // kind throws. The unit getters, getScale and scaleFactor can therefore throw for a bound
  // context, even where they return a result code.
  if (!scale) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbScale::desc());
  return scale;
}
}  // namespace

void QeDbAnnotationScale::units(double& paper, double& drawing) const {
  // The scale object is read again on every call, so a change to its units shows at once and
  // nothing is cached in the context. Both values come from one open; calling paperUnits and then
  // drawingUnits would open the object twice.
  if (bound())
    if (QeDbScalePtr scale = openBoundScale(m_scaleId)) {
      paper = scale->scaleImpl()->m_data.paperUnits;
      drawing = scale->scaleImpl()->m_data.drawingUnits;
      return;
    }
  paper = m_paperUnits;
  drawing = m_drawingUnits;
}

double QeDbAnnotationScale::paperUnits() const {
  double paper = 0.0, drawing = 0.0;
  units(paper, drawing);
  return paper;
}

double QeDbAnnotationScale::drawingUnits() const {
  double paper = 0.0, drawing = 0.0;
  units(paper, drawing);
  return drawing;
}

int QeDbAnnotationScale::getScale(double& factor) const {
  double paper = 0.0, drawing = 0.0;
  units(paper, drawing);
  // Only an exact zero is refused, and the factor is then left as it was. Units 1 and 48 give
  // 1/48, about 0.0208; drawing units of 1e-11 still pass here and give a factor of 1e11 for one
  // paper unit, where scaleFactor treats them as zero.
  if (drawing == 0.0) return eQeInvalidInput;
  factor = paper / drawing;
  return 0;
}

int QeDbAnnotationScale::setPaperUnits(double units) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values;
  // units <= 0.0 would let NaN through.
  if (!(units > 0.0)) return eQeInvalidInput;
  m_paperUnits = units;
  return 0;
}

int QeDbAnnotationScale::setDrawingUnits(double units) {
  if (!(units > 0.0)) return eQeInvalidInput;
  m_drawingUnits = units;
  return 0;
}

int QeDbAnnotationScale::scaleFactor(double& factor) const {
  double paper = 0.0, drawing = 0.0;
  units(paper, drawing);
  // The tolerance also catches tiny and negative values near zero, such as -1e-11, which would
  // otherwise give a huge factor.
  const bool none = std::fabs(drawing) <= 1e-10;
  // Unbound, there are no drawing units to divide by.
  if (none && !bound()) return eQeArithmeticOverflow;
  // When none is true at this point the context is bound, so the caller gets 0.0 with a success
  // code and has to expect a zero factor.
  factor = none ? 0.0 : paper / drawing;
  return 0;
}

void QeDbAnnotationScale::assignFrom(const QeRxObject* other) {
  // A null argument or an object of another class gives a null source and goes on to the scale
  // object test below. View scales derive from this class, so they are copied by the first branch
  // too.
  const auto* source = dynamic_cast<const QeDbAnnotationScale*>(other);
  if (source == this) return;
  if (source) {
    m_name = source->m_name;
    m_paperUnits = source->m_paperUnits;
    m_drawingUnits = source->m_drawingUnits;
    m_isUnitScale = source->m_isUnitScale;
    m_isTemporary = source->m_isTemporary;
    // The copy is bound to the same scale object as its source, so its units follow that object
    // and not the two values copied above.
    m_scaleId = source->m_scaleId;
    return;
  }
  // Exactly a scale object: a class derived from it is not copied.
  if (!other || !QeDbScale::desc() || other->classDescriptor() != QeDbScale::desc()) return;
  // The exact class test above is what makes this static_cast valid.
  const QeDbAnnotationScaleData& data = static_cast<const QeDbScale*>(other)->scaleImpl()->m_data;
  m_name = data.name;
  m_paperUnits = data.paperUnits;
  m_drawingUnits = data.drawingUnits;
  m_isUnitScale = data.isUnitScale;
  m_isTemporary = data.isTemporary;
  // Clearing the id matters when this context was bound before: otherwise units() would go on
  // reading the old scale object and hide the values just copied.
  m_scaleId = QeDbObjectId();
}

// ---------------------------------------------------------------------------
// Collections

QeDbObjectContextPtr QeDbObjectContextCollection::firstContext() const {
  // An empty collection gives null here, while contextAt(0) throws for it.
  QeDbObjectContextCollectionIteratorPtr it = newIterator();
  return it && !it->atEnd() ? it->currentItem() : QeDbObjectContextPtr();
}

int QeDbObjectContextCollection::contextCount() const {
  int count = 0;
  // Annotation scale iterators ask contextCount in atEnd, so a collection walked by them must
  // override this method, as QeDbAnnotationScaleCollectionImpl does; with this version the two
  // would call each other without end.
  for (QeDbObjectContextCollectionIteratorPtr it = newIterator(); it && !it->atEnd(); it->advance()) ++count;
  return count;
}

QeDbObjectContextPtr QeDbObjectContextCollection::contextAt(int index) const {
  if (index >= 0) {
    int at = 0;
    // With two contexts and index 2, the walk compares 0 and 1, reaches the end and falls to the
    // throw. A negative index skips the walk and throws too.
    for (QeDbObjectContextCollectionIteratorPtr it = newIterator(); it && !it->atEnd(); it->advance())
      if (at++ == index) return it->currentItem();
  }
  throw QeError(eQeOutOfRange);
}

// Keys compare code unit by code unit: "Detail" and "DETAIL" are two scales.
std::vector<QeDbAnnotationScaleCollectionImpl::Entry>::const_iterator QeDbAnnotationScaleCollectionImpl::find(
    const QeString& key) const {
  // Gives the first entry whose key is not less than the one asked for, which may be the end or a
  // different key. With "1:10" and "1:2" stored, "1:15" lands on "1:2", so callers must compare
  // the key before using the entry; storeContext uses the same position to insert in order.
  return std::lower_bound(m_contexts.begin(), m_contexts.end(), key,
                          [](const Entry& entry, const QeString& name) { return entry.key < name; });
}

QeDbObjectContextPtr QeDbAnnotationScaleCollectionImpl::contextByName(const QeString& name) const {
  const auto it = find(name);
  return it != m_contexts.end() && it->key == name ? it->context : QeDbObjectContextPtr();
}

bool QeDbAnnotationScaleCollectionImpl::containsName(const QeString& name) const {
  // Null can stand for "not held" because storeContext refuses null contexts.
  return static_cast<bool>(contextByName(name));
}

QeDbObjectContextPtr QeDbAnnotationScaleCollectionImpl::contextAt(int index) const {
  // Checked before the cast to an unsigned type, which would turn -1 into a huge index.
  if (index < 0 || index >= contextCount()) throw QeError(eQeOutOfRange);
  return m_contexts[static_cast<std::size_t>(index)].context;
}

void QeDbAnnotationScaleCollectionImpl::storeContext(QeDbObjectContext* context) {
  if (!context) throw QeError(eQeInvalidInput);
  const QeString name = context->getName();
  QeDbObjectContextPtr held(context);
  // find returns a const iterator; its distance from the start is applied to begin() to get one
  // through which the entry can be changed.
  const auto at = m_contexts.begin() + (find(name) - m_contexts.cbegin());
  if (at != m_contexts.end() && at->key == name) {
    // Must run before the entry is overwritten, while it still holds the old context to compare
    // with. A current context that was only lent is a different object and stays current.
    if (m_current.get() == at->context.get()) m_current = held;
    at->context = held;
    return;
  }
  m_contexts.insert(at, Entry{name, held});
}

bool QeDbAnnotationScaleCollectionImpl::dropContext(const QeString& name) {
  const auto it = find(name);
  if (it == m_contexts.end() || it->key != name) return false;
  // Compared by object, not by name, and before the erase, which invalidates the iterator. A lent
  // context of the same name therefore stays current.
  if (m_current.get() == it->context.get()) m_current.release();
  m_contexts.erase(it);
  return true;
}

void QeDbAnnotationScaleCollectionImpl::setCurrentContext(QeDbObjectContext* context) {
  if (!context) {
    m_current.release();
    return;
  }
  QeDbObjectContextPtr held = contextByName(context->getName());
  // Also true when another object is stored under the same name; that one is then replaced, so the
  // context passed in is both stored and current afterwards.
  if (held.get() != context) {
    storeContext(context);
    held = QeDbObjectContextPtr(context);
  }
  m_current = held;
}

QeDbObjectContextPtr QeDbAnnotationScaleCollectionImpl::currentContext(const QeDbObject* object) const {
  // Once a context is current it is returned for any object, without the open-for-read check or a
  // look at the object's database. The database is asked only while nothing is set.
  if (m_current || !object) return m_current;
  object->checkOpenForRead();
  QeDbDatabase* db = object->database();
  if (!db) return m_current;
  QeRxObjectPtr scale = db->getCANNOSCALE();
  // Asking may have made a scale current already.
  if (m_current) return m_current;
  if (scale) {
    QeDbObjectContextPtr context = QeDbObjectContextPtr::cast(scale.get());
    if (!context) throw QeError_NotThatKindOfClass(scale->classDescriptor(), QeDbObjectContext::desc());
    // This is why m_current is mutable: a const query fixes the answer for later calls, including
    // those that pass no object.
    m_current = context;
  }
  return m_current;
}

int QeDbAnnotationScaleCollectionImpl::makeCurrent(const QeDbObjectContext* context) {
  if (!context) return eQeInvalidInput;
  const QeString name = context->getName();
  if (name.isEmpty()) return eQeInvalidInput;
  // The argument only supplies a name. Unlike setCurrentContext, this never stores anything, so a
  // context must be in the collection before it can be made current.
  QeDbObjectContextPtr held = contextByName(name);
  if (!held) return eQeKeyNotFound;
  m_current = held;
  return 0;
}

int QeDbAnnotationScaleCollectionImpl::reservedContextOperation(QeDbObjectContext*) { return eQeNotImplementedYet; }
int QeDbAnnotationScaleCollectionImpl::reservedOperation() { return eQeNotImplementedYet; }

QeString QeDbAnnotationScaleCollection::collectionName() const { return QeString(kQeDbAnnotationScales); }
QeString QeDbAnnotationScaleViewCollection::collectionName() const { return QeString(kQeDbAnnotationScaleViews); }
QeRxClass* QeDbAnnotationScaleCollection::contextClass() const { return QeDbAnnotationScale::desc(); }
QeRxClass* QeDbAnnotationScaleViewCollection::contextClass() const { return QeDbAnnotationScaleView::desc(); }

namespace {
template <class Iterator>
QeDbObjectContextCollectionIteratorPtr iteratorOver(const QeDbAnnotationScaleCollectionImpl* collection) {
  // newInstance takes no arguments, so the collection is handed over in a second step; an iterator
  // without one reports atEnd at once.
  QeSmartPtr<Iterator> it = createThrough<Iterator>(Iterator::desc());
  it->setCollection(collection);
  return QeDbObjectContextCollectionIteratorPtr(it.get());
}
}  // namespace

QeDbObjectContextCollectionIteratorPtr QeDbAnnotationScaleCollection::newIterator() const {
  return iteratorOver<QeDbAnnotationScaleCollectionIterator>(this);
}

QeDbObjectContextCollectionIteratorPtr QeDbAnnotationScaleViewCollection::newIterator() const {
  return iteratorOver<QeDbAnnotationScaleViewCollectionIterator>(this);
}

void QeDbAnnotationScaleCollectionIterator::setCollection(const QeDbAnnotationScaleCollectionImpl* collection) {
  // The smart pointer needs a non-const object, hence the const_cast. The iterator calls only
  // const methods through it, contextCount and contextAt.
  m_collection = QeSmartPtr<QeDbAnnotationScaleCollectionImpl>(const_cast<QeDbAnnotationScaleCollectionImpl*>(collection));
  m_index = 0;
}

bool QeDbAnnotationScaleCollectionIterator::advance() {
  // True means the position moved, not that a context is there: from the last of two contexts it
  // goes from 1 to 2 and returns true, and atEnd is then true. Loops should test atEnd.
  if (atEnd()) return false;
  ++m_index;
  return true;
}

bool QeDbAnnotationScaleCollectionIterator::atEnd() const {
  // The position is a plain index checked against the present count, so storing or dropping a
  // context during a walk shifts what it points at: dropping entry 0 while at index 1 passes over
  // one context.
  return !m_collection || m_index >= m_collection->contextCount();
}

QeDbObjectContextPtr QeDbAnnotationScaleCollectionIterator::currentItem() const {
  return atEnd() ? QeDbObjectContextPtr() : m_collection->contextAt(m_index);
}

QeSmartPtr<QeDbAnnotationScaleCollection> qedbCreateAnnotationScaleCollection(QeDbDatabase* db) {
  QeSmartPtr<QeDbAnnotationScaleCollection> collection =
      createThrough<QeDbAnnotationScaleCollection>(QeDbAnnotationScaleCollection::desc());
  collection->setDatabase(db);
  return collection;
}

QeSmartPtr<QeDbAnnotationScaleViewCollection> qedbCreateAnnotationScaleViewCollection(QeDbDatabase* db) {
  QeSmartPtr<QeDbAnnotationScaleViewCollection> collection =
      createThrough<QeDbAnnotationScaleViewCollection>(QeDbAnnotationScaleViewCollection::desc());
  collection->setDatabase(db);
  return collection;
}

// ---------------------------------------------------------------------------
// Manager

QeSmartPtr<QeDbObjectContextManager> QeDbObjectContextManager::createObject() {
  return createThrough<QeDbObjectContextManager>(desc());
}

bool QeDbObjectContextManager::registerContextCollection(const QeString& name,
                                                         QeDbObjectContextCollection* collection) {
  // Accepts an empty name, which registerCollection refuses.
  if (!collection || m_collections.count(name)) return false;
  m_collections.emplace(name, QeDbObjectContextCollectionPtr(collection));
  return true;
}

int QeDbObjectContextManager::registerCollection(const QeString& name, QeDbObjectContextCollection* collection) {
  if (name.isEmpty() || !collection) return eQeInvalidInput;
  // The result is dropped on purpose of the return code below: 0 does not prove that this
  // collection is the one registered. Use registerContextCollection to learn whether the name was
  // already taken.
  registerContextCollection(name, collection);
  return 0;
}

bool QeDbObjectContextManager::unregisterContextCollection(const QeString& name) {
  return m_collections.erase(name) != 0;
}

QeDbObjectContextCollectionPtr QeDbObjectContextManager::contextCollection(const QeString& name) const {
  // Looks up with find because operator[] would add a null entry for an unknown name, which would
  // then count as taken and block registration.
  auto it = m_collections.find(name);
  return it == m_collections.end() ? QeDbObjectContextCollectionPtr() : it->second;
}
