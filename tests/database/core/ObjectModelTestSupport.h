/*
 * Gives tests a small database whose objects, dictionary and tables are simple enough to show the
 * exact effect of opening, changing, erasing and closing. ObjModelTest creates the database and
 * hands out ObjThing objects; these and the recorders push short strings into a log the test
 * supplies, which is then compared in order. A prefix tells who heard the event: "p:" a persistent
 * reactor, "owner:" an owner told of its child, "db:" a database reactor, and a settable tag a
 * transient one. Where the log pointer is left null, events go unrecorded.
 */
#pragma once
// Objects, containers and recorders shared by the object-model tests.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"

// Event log shared by the recorders of one test.
using EventLog = std::vector<std::string>;

// A database object with a little data of its own, filed after the common part.
class ObjThing : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(ObjThing)
public:
  ObjThing() : QeDbObject(new QeDbObjectImpl()) {}
  // Takes an implementation from the caller, so a test can override single hooks of it.
  explicit ObjThing(QeDbObjectImpl* impl) : QeDbObject(impl) {}
  ~ObjThing() override {
    // Counts through a pointer because the object is gone by the time the test looks; the counter
    // has to outlive it.
    if (destroyed) ++*destroyed;
  }
  int value = 0;
  QeDbObjectId owned;  // hard-owned object
  // Let go when this object is destroyed, so the other one may close in the middle of a database
  // teardown.
  QeDbObjectPtr keptOpen;  // another object this one holds open
  int* destroyed = nullptr;
  EventLog* log = nullptr;  // notifications heard as a persistent reactor
  int closeHooks = 0;
  // Answer of onErase(): 0 lets the erase go on, and any other value stops it and comes back from
  // setErased().
  int eraseRefusal = 0;
  bool refuseNextRead = false;  // the next read of its data fails (a damaged record)

  void setValue(int v) {
    // Has to come before the assignment: it raises if the object is not open for write, and with
    // undo running it records the state while the old value is still in place.
    checkOpenForWrite();
    value = v;
  }
  void readDwgFields(QeDbDwgFiler* filer) override {
    // The exchange clears the flag before the throw, so one read fails and the next goes through.
    if (std::exchange(refuseNextRead, false)) throw QeError(eQeEndOfFile);
    QeDbObject::readDwgFields(filer);
    value = filer->rdInt32();
    owned = filer->rdHardOwnershipId();
  }
  // Must write in the order readDwgFields() reads: common part, 32-bit value, hard-owned id. A
  // field added to one has to be added to the other.
  void writeDwgFields(QeDbDwgFiler* filer) const override {
    QeDbObject::writeDwgFields(filer);
    filer->wrInt32(value);
    filer->wrHardOwnershipId(owned);
  }
  void onClose() override { ++closeHooks; }
  int onErase(bool) override { return eraseRefusal; }
  void modified(const QeDbObject*) override {
    if (log) log->push_back("p:modified");
  }
  void erased(const QeDbObject*, bool e) override {
    if (log) log->push_back(e ? "p:erased" : "p:unerased");
  }
  void objectClosed(const QeDbObjectId&) override {
    if (log) log->push_back("p:closed");
  }
  void onChildModified(QeDbObject*) override {
    if (log) log->push_back("owner:childModified");
  }
};

class ObjOther : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(ObjOther)
public:
  ObjOther() : QeDbObject(new QeDbObjectImpl()) {}
};

// Case-insensitive dictionary over a map, enough for extension dictionaries.
class ObjDictionary : public QeDbDictionary {
public:
  ObjDictionary() : QeDbDictionary(new QeDbObjectImpl()) {}
  std::map<QeString, QeDbObjectId, QeLessNoCase> entries;
  int anonymous = 0;
  bool hard = false;
  QeDbObjectId getIdAt(const QeString& name) const override {
    auto it = entries.find(name);
    return it == entries.end() ? QeDbObjectId() : it->second;
  }
  // Goes by the name found, so an id stored under an empty name counts as absent.
  bool has(const QeDbObjectId& id) const override { return !nameAt(id).isEmpty(); }
  QeString nameAt(const QeDbObjectId& id) const override {
    // If an id is stored under several names, the first in key order wins.
    for (auto& e : entries)
      if (e.second == id) return e.first;
    return QeString();
  }
  QeDbObjectId putByName(const QeString& name, QeDbObject* object) override {
    checkOpenForWrite();
    QeString key = name;
    // The name "*A" asks for a generated one: the first such put is stored as *A1, the second as
    // *A2. Removal does not lower the counter, so a freed name is not handed out again.
    if (key == u"*A") key.format(u"*A%d", ++anonymous);
    QeDbObjectId id = object->impl()->objectId();
    // An object without an id is added to the database with this dictionary as its owner; one that
    // has an id only changes owner.
    if (id.isNull())
      id = database()->addObject(object, objectId());
    else
      object->setOwnerId(objectId());
    // Replaces an entry of the same name without touching the object it named.
    entries[key] = id;
    return id;
  }
  int entryCount() const override { return static_cast<int>(entries.size()); }
  QeDbObjectId remove(const QeString& name) override {
    checkOpenForWrite();
    QeDbObjectId id = getIdAt(name);
    // Only the entry goes, not the object; an unknown name gives back a null id.
    entries.erase(name);
    return id;
  }
  bool remove(const QeDbObjectId& id) override {
    checkOpenForWrite();
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->second == id) {
        // The iterator is invalid after this, so the loop must be left at once. Other names for
        // the same id stay.
        entries.erase(it);
        return true;
      }
    return false;
  }
  void setTreatElementsAsHard(bool h) override { hard = h; }
};

template <class Base>
class ObjTable : public Base {
public:
  ObjTable() : Base(new QeDbObjectImpl()) {}
  std::map<QeString, QeDbObjectId, QeLessNoCase> records;
  QeDbObjectId getIdAt(const QeString& name, bool) const override {
    auto it = records.find(name);
    // An erased record reads as missing whatever the unnamed flag says, though has() still finds
    // it by id.
    return it == records.end() || it->second.isErased() ? QeDbObjectId() : it->second;
  }
  bool has(const QeDbObjectId& id) const override {
    for (auto& r : records)
      if (r.second == id) return true;
    return false;
  }
  QeDbObjectId add(QeDbSymbolTableRecord* record) override {
    this->checkOpenForWrite();
    QeDbObjectId id = this->database()->addObject(record, this->objectId());
    // Filed under the name the record has now; a later setName() does not move the entry, so
    // records are named before they are added.
    records[record->getName()] = id;
    return id;
  }
};

template <class Base>
class ObjRecord : public Base {
public:
  ObjRecord() : Base(new QeDbObjectImpl()) {}
  QeString m_name;
  QeString getName() const override { return m_name; }
  void setName(const QeString& name) override { m_name = name; }
};

// Transient reactor writing what it hears into a log.
class ObjRecorder : public QeDbObjectReactor {
public:
  EventLog* log = nullptr;
  std::string tag = "t";
  // Runs inside modified(), after the entry is logged, so a test can change the reactor list while
  // the event is being sent round.
  std::function<void(const QeDbObject*)> onModified;
  void put(const char* what) {
    if (log) log->push_back(tag + ":" + what);
  }
  void copied(const QeDbObject*, const QeDbObject*) override { put("copied"); }
  void erased(const QeDbObject*, bool e) override { put(e ? "erased" : "unerased"); }
  void goodbye(const QeDbObject*) override { put("goodbye"); }
  void openedForModify(const QeDbObject*) override { put("openedForModify"); }
  void modified(const QeDbObject* o) override {
    put("modified");
    if (onModified) onModified(o);
  }
  void modifiedGraphics(const QeDbObject*) override { put("modifiedGraphics"); }
  void modifyUndone(const QeDbObject*) override { put("modifyUndone"); }
  void modifiedXData(const QeDbObject*) override { put("modifiedXData"); }
  void unappended(const QeDbObject*) override { put("unappended"); }
  void reappended(const QeDbObject*) override { put("reappended"); }
  void objectClosed(const QeDbObjectId&) override { put("objectClosed"); }
};

class ObjDbRecorder : public QeDbDatabaseReactor {
public:
  EventLog* log = nullptr;
  void put(const char* what) {
    if (log) log->push_back(std::string("db:") + what);
  }
  void objectAppended(const QeDbDatabase*, const QeDbObject*) override { put("appended"); }
  void objectUnappended(const QeDbDatabase*, const QeDbObject*) override { put("unappended"); }
  void objectReappended(const QeDbDatabase*, const QeDbObject*) override { put("reappended"); }
  void objectOpenedForModify(const QeDbDatabase*, const QeDbObject*) override { put("openedForModify"); }
  void objectModified(const QeDbDatabase*, const QeDbObject*) override { put("modified"); }
  void objectErased(const QeDbDatabase*, const QeDbObject*, bool e) override { put(e ? "erased" : "unerased"); }
};

class ObjTxRecorder : public QeDbTransactionReactor {
public:
  EventLog* log = nullptr;
  // Adds no prefix, unlike the other recorders.
  void put(const char* what) {
    if (log) log->push_back(what);
  }
  void transactionAboutToStart(QeDbDatabase*) override { put("aboutToStart"); }
  void transactionStarted(QeDbDatabase*) override { put("started"); }
  void transactionAboutToEnd(QeDbDatabase*) override { put("aboutToEnd"); }
  void transactionEnded(QeDbDatabase*) override { put("ended"); }
  void transactionAboutToAbort(QeDbDatabase*) override { put("aboutToAbort"); }
  void transactionAborted(QeDbDatabase*) override { put("aborted"); }
  void endCalledOnOutermostTransaction(QeDbDatabase*) override { put("outermost"); }
  void objectIdSwapped(const QeDbObject*, const QeDbObject*, QeDbDatabase*) override { put("swapped"); }
};

template <class T>
QeRxObjectPtr objCreate() {
  // Adopts the reference the new object starts with, so its count stays at 1.
  return QeRxObjectPtr(new T(), kQeAdoptRef);
}

// A database with a registered-application table, a layer table and a root
// dictionary; extension dictionaries are ObjDictionary objects.
class ObjModelTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new ObjThing added to the database; the returned pointer holds the
  // creator's reference (the object stays open for write until released).
  QeSmartPtr<ObjThing> addThing(int value = 0, const QeDbObjectId& owner = QeDbObjectId());
  QeSmartPtr<ObjThing> open(const QeDbObjectId& id, int mode = QeDb::kForWrite, bool erased = false) {
    QeDbObjectPtr object = id.openObjectOrThrow(mode, erased);
    // The reference moves from one pointer to the other without a release, which would close the
    // object. The cast is unchecked: the id must belong to an ObjThing.
    return QeSmartPtr<ObjThing>(static_cast<ObjThing*>(object.detach()), kQeAdoptRef);
  }
  QeDbObjectId regApp(const char16_t* name);
  // The temporary pointer lives until the value has been copied out, then closes the object.
  int valueOf(const QeDbObjectId& id) { return open(id, QeDb::kForRead)->value; }
  QeDbUndoFilerImpl* undoFiler() const {
    return static_cast<QeDbUndoFilerImpl*>(qedbModelState(db.get())->undoFiler);
  }
  // Gives 0 when nothing is raised; exceptions other than QeError pass through to the test.
  static int errorCode(const std::function<void()>& f) {
    try {
      f();
    } catch (const QeError& e) {
      return e.code();
    }
    return 0;
  }

  QeDbDatabasePtr db;
  // This and the next two pointers own nothing and are good only while db lives.
  ObjTable<QeDbRegAppTable>* regapps = nullptr;
  ObjTable<QeDbLayerTable>* layers = nullptr;
  ObjDictionary* root = nullptr;
  EventLog log;
};
