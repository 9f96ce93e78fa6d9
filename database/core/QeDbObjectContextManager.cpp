// Context collections of a database.

#include "database/core/QeDbObjectContextManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbObjectContext, QeRxObject, u"QeDbObjectContext", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAnnotationScale, QeDbObjectContext, u"QeDbAnnotationScale", []() -> QeRxObjectPtr { return QeRxObjectPtr(QeDbAnnotationScale::create(QeString(), 1.0, 1.0).get()); })
QEDB_DEFINE_MEMBERS(QeDbAnnotationScaleView, QeDbAnnotationScale, u"QeDbAnnotationScaleView", []() -> QeRxObjectPtr { return QeRxObjectImpl<QeDbAnnotationScaleView>::createObject(); })
QEDB_DEFINE_MEMBERS(QeDbObjectContextCollection, QeRxObject, u"QeDbObjectContextCollection", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbObjectContextCollectionIterator, QeRxObject, u"QeDbObjectContextCollectionIterator", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbObjectContextManager, QeRxObject, u"QeDbObjectContextManager", []() -> QeRxObjectPtr { return QeRxObjectImpl<QeDbObjectContextManager>::createObject(); })

void qedbObjectContextInitClasses() {
  QeDbObjectContext::rxInit();
  QeDbAnnotationScale::rxInit();
  QeDbAnnotationScaleView::rxInit();
  QeDbObjectContextCollection::rxInit();
  QeDbObjectContextCollectionIterator::rxInit();
  QeDbObjectContextManager::rxInit();
}

void qedbObjectContextUninitClasses() {
  QeDbObjectContextManager::rxUninit();
  QeDbObjectContextCollectionIterator::rxUninit();
  QeDbObjectContextCollection::rxUninit();
  QeDbAnnotationScale::rxUninit();
  QeDbAnnotationScaleView::rxUninit();
  QeDbObjectContext::rxUninit();
}

// ---------------------------------------------------------------------------

QeSmartPtr<QeDbAnnotationScale> QeDbAnnotationScale::create(const QeString& name, double paperUnits,
                                                            double drawingUnits, std::int64_t identifier) {
  QeSmartPtr<QeDbAnnotationScale> scale = QeRxObjectImpl<QeDbAnnotationScale>::createObject();
  scale->m_name = name;
  scale->m_paperUnits = paperUnits;
  scale->m_drawingUnits = drawingUnits;
  scale->m_identifier = identifier;
  return scale;
}

QeString QeDbAnnotationScale::collectionName() const { return QeString(kQeDbAnnotationScales); }
QeString QeDbAnnotationScaleView::collectionName() const { return QeString(kQeDbAnnotationScaleViews); }

int QeDbAnnotationScale::getScale(double& factor) const {
  if (m_drawingUnits == 0.0) return eQeInvalidInput;
  factor = m_paperUnits / m_drawingUnits;
  return 0;
}

int QeDbObjectContext::setContextName(const QeString&) { return eQeNotApplicable; }

int QeDbAnnotationScale::setPaperUnits(double units) {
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
  const bool none = std::fabs(m_drawingUnits) <= 1e-10;
  if (m_scaleId.isNull()) {
    // No drawing units to divide by.
    if (none) return eQeArithmeticOverflow;
    factor = m_paperUnits / m_drawingUnits;
    return 0;
  }
  factor = none ? 0.0 : m_paperUnits / m_drawingUnits;
  return 0;
}

namespace {
std::atomic<QeDbScaleToContextFn> g_scaleToContext{nullptr};
}  // namespace

void qedbSetScaleToContext(QeDbScaleToContextFn copy) { g_scaleToContext.store(copy); }

void QeDbAnnotationScale::assignFrom(const QeRxObject* other) {
  const auto* source = dynamic_cast<const QeDbAnnotationScale*>(other);
  if (!source) {
    if (const QeDbScaleToContextFn copy = g_scaleToContext.load(); copy && other) copy(this, other);
    return;
  }
  if (source == this) return;
  m_name = source->m_name;
  m_paperUnits = source->m_paperUnits;
  m_drawingUnits = source->m_drawingUnits;
  m_isUnitScale = source->m_isUnitScale;
  m_isTemporary = source->m_isTemporary;
  m_scaleId = source->m_scaleId;
}

// ---------------------------------------------------------------------------

// Keys compare code unit by code unit: "Detail" and "DETAIL" are two scales.
std::vector<QeDbObjectContextCollection::Entry>::const_iterator QeDbObjectContextCollection::find(
    const QeString& key) const {
  return std::lower_bound(m_contexts.begin(), m_contexts.end(), key,
                          [](const Entry& entry, const QeString& name) { return entry.key < name; });
}

QeDbObjectContextPtr QeDbObjectContextCollection::getContext(const QeString& name) const {
  const auto it = find(name);
  return it != m_contexts.end() && it->key == name ? it->context : QeDbObjectContextPtr();
}

QeDbObjectContextPtr QeDbObjectContextCollection::firstContext() const {
  return m_contexts.empty() ? QeDbObjectContextPtr() : m_contexts.front().context;
}

QeDbObjectContextPtr QeDbObjectContextCollection::contextAt(int index) const {
  if (index < 0 || index >= contextCount()) throw QeError(eQeOutOfRange);
  return m_contexts[static_cast<std::size_t>(index)].context;
}

void QeDbObjectContextCollection::addContext(QeDbObjectContext* context) {
  if (!context) throw QeError(eQeInvalidInput);
  const QeString name = context->getName();
  QeDbObjectContextPtr held(context);
  const auto at = m_contexts.begin() + (find(name) - m_contexts.cbegin());
  if (at != m_contexts.end() && at->key == name) {
    if (m_current.get() == at->context.get()) m_current = held;
    at->context = held;
    return;
  }
  m_contexts.insert(at, Entry{name, held});
}

bool QeDbObjectContextCollection::removeContext(const QeString& name) {
  const auto it = find(name);
  if (it == m_contexts.end() || it->key != name) return false;
  if (m_current.get() == it->context.get()) m_current.release();
  m_contexts.erase(it);
  return true;
}

void QeDbObjectContextCollection::setCurrentContext(QeDbObjectContext* context) {
  if (!context) {
    m_current.release();
    return;
  }
  QeDbObjectContextPtr held = getContext(context->getName());
  if (held.get() != context) {
    addContext(context);
    held = QeDbObjectContextPtr(context);
  }
  m_current = held;
}

int QeDbObjectContextCollection::makeCurrent(const QeDbObjectContext* context) {
  if (!context) return eQeInvalidInput;
  const QeString name = context->getName();
  if (name.isEmpty()) return eQeInvalidInput;
  QeDbObjectContextPtr held = getContext(name);
  if (!held) return eQeKeyNotFound;
  m_current = held;
  return 0;
}

namespace {
// Holds the collection, so the contexts it walks stay while it lives.
class ContextIterator : public QeDbObjectContextCollectionIterator {
public:
  explicit ContextIterator(const QeDbObjectContextCollection* collection)
      : m_collection(const_cast<QeDbObjectContextCollection*>(collection)) {}
  void rewind() override { m_index = 0; }
  bool advance() override {
    if (atEnd()) return false;
    ++m_index;
    return true;
  }
  bool atEnd() const override { return m_index >= m_collection->contextCount(); }
  QeDbObjectContextPtr currentItem() const override {
    return atEnd() ? QeDbObjectContextPtr() : m_collection->contextAt(m_index);
  }

private:
  QeDbObjectContextCollectionPtr m_collection;
  int m_index = 0;
};
}  // namespace

QeDbObjectContextCollectionIteratorPtr QeDbObjectContextCollection::newIterator() const {
  return QeDbObjectContextCollectionIteratorPtr(new QeRxObjectImpl<ContextIterator>(this), kQeAdoptRef);
}

QeDbAnnotationScaleCollection::QeDbAnnotationScaleCollection(QeDbDatabase* db)
    : QeDbObjectContextCollection(db, QeString(kQeDbAnnotationScales)) {}

QeDbAnnotationScaleViewCollection::QeDbAnnotationScaleViewCollection(QeDbDatabase* db)
    : QeDbObjectContextCollection(db, QeString(kQeDbAnnotationScaleViews)) {}

// ---------------------------------------------------------------------------

bool QeDbObjectContextManager::registerContextCollection(const QeString& name,
                                                         QeDbObjectContextCollection* collection) {
  if (!collection || m_collections.count(name)) return false;
  m_collections.emplace(name, QeDbObjectContextCollectionPtr(collection));
  return true;
}

int QeDbObjectContextManager::registerCollection(const QeString& name, QeDbObjectContextCollection* collection) {
  if (name.isEmpty() || !collection) return eQeInvalidInput;
  registerContextCollection(name, collection);
  return 0;
}

bool QeDbObjectContextManager::unregisterContextCollection(const QeString& name) {
  return m_collections.erase(name) != 0;
}

QeDbObjectContextCollectionPtr QeDbObjectContextManager::contextCollection(const QeString& name) const {
  auto it = m_collections.find(name);
  return it == m_collections.end() ? QeDbObjectContextCollectionPtr() : it->second;
}
