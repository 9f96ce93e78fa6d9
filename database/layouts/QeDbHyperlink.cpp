/*
 * Reads and writes hyperlinks as extended data on an object, and hangs the service that does so on
 * the entity, field and block-record classes. Reading goes from the object's chain through
 * appendHyperlinksOf and readEntry into a fresh collection; the count and presence queries run the
 * same reading and look at its result. Writing builds a new chain and hands it to the object in
 * one piece. A single shared instance serves the attached classes, and attachedClasses remembers
 * where it hangs, so attaching can be repeated and undone.
 */
#include "database/layouts/QeDbHyperlink.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/fields/QeDbField.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

const QeString& appName() {
  static const QeString name(u"PE_URL");
  return name;
}

// A cursor over an extended-data chain; null past its end.
struct Cursor {
  // Borrowed: the smart pointer to the chain in appendHyperlinksOf keeps the item alive.
  const QeResBuf* item = nullptr;
  // Once past the end, further steps stay at null and answer false.
  bool step() {
    item = item ? item->nextPtr() : nullptr;
    return item != nullptr;
  }
  bool is(int code) const { return item && item->restype() == code; }
};

bool isCloser(const Cursor& at) { return at.is(1002) && at.item->getString() == QeString(u"}"); }

// One entry from the cursor on: the name, then an optional group with the
// description, the sub-location and a nested flags group. False (and the
// cursor cleared) when the entry is cut short.
bool readEntry(Cursor& at, QeDbHyperlinkImpl& entry) {
  // An entry has to begin with its name (1000). Another code clears the cursor, which ends the
  // caller's loop.
  if (!at.is(1000)) {
    at.item = nullptr;
    return false;
  }
  entry.setName(at.item->getString());
  // A name with no group after it is a whole entry, also when it is the last item of the chain.
  // The cursor then already rests on the next name.
  if (!at.step() || !at.is(1002)) return true;
  if (!at.step()) return false;
  // Strings in the group are told apart by position: 1000 "a.htm", 1002 "{", 1000 "Plan", 1000
  // "View1", 1002 "}" gives the name a.htm, the description Plan and the sub-location View1.
  if (at.is(1000)) {
    entry.setDescription(at.item->getString());
    if (!at.step()) return false;
    if (at.is(1000)) {
      entry.setSubLocation(at.item->getString());
      if (!at.step()) return false;
    }
    if (at.is(1002) && at.item->getString() == QeString(u"{")) {
      // The flags may come as 16 or 32 bits; another code here throws and so ends the whole read,
      // not just this entry.
      if (!at.step()) return false;
      if (at.is(1070))
        entry.setFlags(at.item->getInt16());
      else if (at.is(1071))
        entry.setFlags(at.item->getInt32());
      else
        throw QeError(eQeInvalidResBuf);
      at.step();
      // The nested group's own closer; the entry's follows it.
      if (isCloser(at)) at.step();
    }
  }
  // The entry's closer; a missing one must not swallow the next name.
  if (at.is(1002)) at.step();
  return true;
}

void appendHyperlinksOf(const QeDbObject* object, QeDbHyperlinkCollectionImpl& collection, bool oneOnly) {
  QeResBufPtr chain = object->xdataFor(appName());
  if (!chain) return;
  Cursor at{chain.get()};
  // The chain starts with the application name, so one step leads to the first entry.
  if (!at.step()) return;
  // readEntry either moves the cursor on or clears it, so the loop ends. Entries read before a
  // cut-short one are kept.
  while (at.item) {
    QeDbHyperlinkImpl entry;
    if (readEntry(at, entry)) {
      collection.addTail(entry.name(), entry.description(), entry.subLocation());
      // addTail takes no flags, so they are set on the entry just added, at count() - 1.
      collection.item(collection.count() - 1)->setFlags(entry.flags());
    }
    if (oneOnly) break;
  }
}

QeDbObjectPtr openForRead(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  // A failed open becomes an exception with the same code, so callers get an open object or none.
  if (const int rc = id.openObject(object, QeDb::kForRead)) throw QeError(rc);
  return object;
}

class EntityHyperlinkPE : public QeDbEntityHyperlinkPE {
public:
  QeDbHyperlinkCollectionPtr getHyperlinkCollection(const std::vector<QeDbObjectId>& ids, bool oneOnly,
                                                    bool) const override {
    QeSmartPtr<QeDbHyperlinkCollectionImpl> collection = QeRxObjectImpl<QeDbHyperlinkCollectionImpl>::createObject();
    for (const QeDbObjectId& id : ids) {
      QeDbObjectPtr object = openForRead(id);
      object->checkOpenForRead();
      appendHyperlinksOf(object.get(), *collection, oneOnly);
      // With oneOnly, objects without links are passed over and the first one that yields an entry
      // ends the search.
      if (oneOnly && collection->count() > 0) break;
    }
    return QeDbHyperlinkCollectionPtr(collection.get());
  }
  QeDbHyperlinkCollectionPtr getHyperlinkCollection(const QeDbObject* object, bool oneOnly, bool) const override {
    if (!object) throw QeError(eQeNullObjectPointer);
    object->checkOpenForRead();
    QeSmartPtr<QeDbHyperlinkCollectionImpl> collection = QeRxObjectImpl<QeDbHyperlinkCollectionImpl>::createObject();
    appendHyperlinksOf(object, *collection, oneOnly);
    return QeDbHyperlinkCollectionPtr(collection.get());
  }
  void setHyperlinkCollection(QeDbObject* object, QeDbHyperlinkCollection* collection) const override {
    if (!object) throw QeError(eQeNullObjectPointer);
    object->checkOpenForWrite();
    // Extended data needs its application name registered in the drawing; an object outside a
    // database skips this.
    if (QeDbDatabase* db = object->database()) db->addRegAppName(appName());
    QeResBufPtr head = QeResBuf::newString(1001, appName());
    QeResBuf* tail = head.get();
    // tail is a bare pointer into the chain that hangs from head.
    auto append = [&tail](const QeResBufPtr& item) {
      tail->setNext(item.get());
      tail = item.get();
    };
    // A null or empty collection leaves the application name as the chain's single item.
    for (int i = 0; collection && i < collection->count(); ++i) {
      const QeDbHyperlink* entry = collection->item(i);
      append(QeResBuf::newString(1000, entry->name()));
      // The group opens only for an entry with a description, because readEntry takes the first
      // string in it as the description.
      if (entry->description().isEmpty()) continue;
      append(QeResBuf::newString(1002, QeString(u"{")));
      append(QeResBuf::newString(1000, entry->description()));
      if (!entry->subLocation().isEmpty()) append(QeResBuf::newString(1000, entry->subLocation()));
      append(QeResBuf::newString(1002, QeString(u"}")));
    }
    object->setExtendedData(head.get());
  }
  int getHyperlinkCount(const std::vector<QeDbObjectId>& ids, bool) const override {
    int total = 0;
    // The temporary smart pointer lives to the end of the full expression, so the object is held
    // while it is counted.
    for (const QeDbObjectId& id : ids) total += getHyperlinkCount(openForRead(id).get(), false);
    return total;
  }
  int getHyperlinkCount(const QeDbObject* object, bool) const override {
    return getHyperlinkCollection(object, false, false)->count();
  }
  bool hasHyperlink(const std::vector<QeDbObjectId>& ids, bool) const override {
    for (const QeDbObjectId& id : ids)
      if (hasHyperlink(openForRead(id).get(), false)) return true;
    return false;
  }
  bool hasHyperlink(const QeDbObject* object, bool) const override {
    // Passing true for oneOnly stops the reading after the first entry; presence needs no more.
    return getHyperlinkCollection(object, true, false)->count() > 0;
  }
};

QeStaticRxObject<EntityHyperlinkPE>& instance() {
  static QeStaticRxObject<EntityHyperlinkPE> pe;
  return pe;
}

// The slots follow the order of the classes array in qedbHyperlinkAttach; null means not attached.
QeRxClass* attachedClasses[3] = {};

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbHyperlinkCollection, QeRxObject, u"QeDbHyperlinkCollection", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbEntityHyperlinkPE, QeRxObject, u"QeDbEntityHyperlinkPE", QE_RX_NO_CONS)

QeString QeDbHyperlinkImpl::displayString() const {
  if (!m_description.isEmpty()) return m_description;
  if (!m_subLocation.isEmpty()) return m_name + QeString(u" - ") + m_subLocation;
  return m_name;
}
bool QeDbHyperlinkImpl::reservedQueryA() const { throw QeError(eQeNotImplementedYet); }
bool QeDbHyperlinkImpl::reservedQueryB() const { throw QeError(eQeNotImplementedYet); }

void QeDbHyperlinkCollectionImpl::addHead(const QeString& name, const QeString& description,
                                          const QeString& subLocation) {
  m_entries.emplace(m_entries.begin(), name, description, subLocation);
}
void QeDbHyperlinkCollectionImpl::addTail(const QeString& name, const QeString& description,
                                          const QeString& subLocation) {
  m_entries.emplace_back(name, description, subLocation);
}
void QeDbHyperlinkCollectionImpl::addAt(int index, const QeString& name, const QeString& description,
                                        const QeString& subLocation) {
  if (index < 0) throw QeError(eQeInvalidIndex);
  if (index > count()) return;
  m_entries.emplace(m_entries.begin() + index, name, description, subLocation);
}
void QeDbHyperlinkCollectionImpl::removeHead() { removeAt(0); }
// On an empty collection this asks for index -1, which removeAt refuses with eQeInvalidIndex.
void QeDbHyperlinkCollectionImpl::removeTail() { removeAt(count() - 1); }
void QeDbHyperlinkCollectionImpl::removeAt(int index) {
  // As a 32-bit unsigned, -1 becomes 4294967295, so one comparison refuses negative and too large
  // indexes alike.
  if (static_cast<unsigned>(index) >= m_entries.size()) throw QeError(eQeInvalidIndex);
  m_entries.erase(m_entries.begin() + index);
}
QeDbHyperlink* QeDbHyperlinkCollectionImpl::item(int index) {
  if (static_cast<unsigned>(index) >= m_entries.size()) throw QeError(eQeInvalidIndex);
  return &m_entries[static_cast<std::size_t>(index)];
}

QeDbEntityHyperlinkPE* qedbEntityHyperlinkPE() { return &instance(); }

void qedbHyperlinkInitClasses() {
  // An existing class descriptor marks the module as initialized, so a second call does nothing.
  if (QeDbEntityHyperlinkPE::desc()) return;
  QeDbHyperlinkCollection::rxInit();
  QeDbEntityHyperlinkPE::rxInit();
  qedbHyperlinkAttach();
}

void qedbHyperlinkAttach() {
  QeRxClass* protocol = QeDbEntityHyperlinkPE::desc();
  if (!protocol) return;
  QeRxClass* classes[3] = {QeDbEntity::desc(), QeDbField::desc(), QeDbBlockTableRecord::desc()};
  for (int i = 0; i < 3; ++i) {
    // Classes not registered yet are skipped and attached ones are left alone, so this can be
    // called again when more classes exist.
    if (!classes[i] || attachedClasses[i]) continue;
    attachedClasses[i] = classes[i];
    classes[i]->addProtocol(protocol, &instance());
  }
}

void qedbHyperlinkUninitClasses() {
  if (!QeDbEntityHyperlinkPE::desc()) return;
  for (QeRxClass*& cls : attachedClasses) {
    // The descriptor is still needed here, so the protocol comes off before rxUninit. The slots
    // hold bare pointers, so the classes must still exist.
    if (cls) cls->removeProtocol(QeDbEntityHyperlinkPE::desc());
    cls = nullptr;
  }
  QeDbEntityHyperlinkPE::rxUninit();
  QeDbHyperlinkCollection::rxUninit();
}
