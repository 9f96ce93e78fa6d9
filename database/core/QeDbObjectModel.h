#pragma once
// Common behaviour of database objects: filer kinds, object and transaction
// reactors, overrules of object operations, the editor-event service, and
// the helpers through which the write check, undo and notifications reach
// the database.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxOverrule.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeArray.h"

class QeGiDrawable;
class QeGiDrawableTraits;
class QeGiViewportDraw;
class QeGiWorldDraw;

namespace QeDbFilerType {
inline constexpr int kFile = 0;
inline constexpr int kCopy = 1;
inline constexpr int kUndo = 2;
inline constexpr int kBag = 3;
inline constexpr int kIdXlate = 4;
inline constexpr int kPage = 5;
inline constexpr int kDeepClone = 6;
inline constexpr int kIdFiler = 7;
inline constexpr int kPurge = 8;
inline constexpr int kWblockClone = 9;
}  // namespace QeDbFilerType

// Kinds of the undo records the object class writes itself.
namespace QeDbUndoKind {
inline constexpr std::int16_t kErase = 0;
inline constexpr std::int16_t kUnerase = 1;
inline constexpr std::int16_t kUneraseAppend = 2;
inline constexpr std::int16_t kEraseAppend = 3;
inline constexpr std::int16_t kHandOver = 4;
inline constexpr std::int16_t kSwap = 5;  // 5..8
inline constexpr std::int16_t kTransaction = 9;
inline constexpr std::int16_t kXlate = 10;
inline constexpr std::int16_t kMarker = 11;
// Records of the database object.
inline constexpr std::int16_t kGroupEnd = -1;
inline constexpr std::int16_t kGroupBegin = -2;
inline constexpr std::int16_t kDbMarker = -3;
}  // namespace QeDbUndoKind

// In-memory observer of one object.
class QeDbObjectReactor : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectReactor)
public:
  // Never sent by the object model.
  virtual void cancelled(const QeDbObject* object) {}
  virtual void copied(const QeDbObject* object, const QeDbObject* copy) {}
  virtual void erased(const QeDbObject* object, bool erasing) {}
  virtual void goodbye(const QeDbObject* object) {}
  virtual void openedForModify(const QeDbObject* object) {}
  virtual void modified(const QeDbObject* object) {}
  virtual void modifiedGraphics(const QeDbObject* object) {}
  virtual void subObjectModified(const QeDbObject* object, const QeDbObject* subObject) {}
  virtual void modifyUndone(const QeDbObject* object) {}
  virtual void modifiedXData(const QeDbObject* object) {}
  virtual void unappended(const QeDbObject* object) {}
  virtual void reappended(const QeDbObject* object) {}
  virtual void objectClosed(const QeDbObjectId& id) {}
};

class QeDbTransactionReactor : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbTransactionReactor)
public:
  virtual void transactionAboutToStart(QeDbDatabase* db) {}
  virtual void transactionStarted(QeDbDatabase* db) {}
  virtual void transactionAboutToEnd(QeDbDatabase* db) {}
  virtual void transactionEnded(QeDbDatabase* db) {}
  virtual void transactionAboutToAbort(QeDbDatabase* db) {}
  virtual void transactionAborted(QeDbDatabase* db) {}
  virtual void endCalledOnOutermostTransaction(QeDbDatabase* db) {}
  virtual void objectIdSwapped(const QeDbObject* object, const QeDbObject* other, QeDbDatabase* db) {}
};

// ---------------------------------------------------------------------------
// Overrules: while overruling is on, operations of objects whose own class
// has a chain go to the chain's head first (a parent's chain is not
// consulted); the base behaviour of each operation passes the call down the
// chain and at its end to the object's own operation.

void qedbSetOverruling(bool on);
namespace qedboverrule {
extern bool g_on;
}
// Asked by every open: read in place.
inline bool qedbIsOverruling() { return qedboverrule::g_on; }

// The chains a run-time class keeps, one per kind, in the order of its heads.
namespace QeDbOverruleKind {
inline constexpr int kDrawable = 0;
inline constexpr int kObject = 1;
inline constexpr int kProperties = 2;
inline constexpr int kGeometry = 3;
inline constexpr int kHighlight = 4;
inline constexpr int kSubentity = 5;
inline constexpr int kGrip = 6;
inline constexpr int kTransform = 7;
inline constexpr int kOsnap = 8;
inline constexpr int kVisibility = 9;
}  // namespace QeDbOverruleKind

// A node of a class's chain. The class frees its nodes when it goes; the
// overrule is not held: whoever adds it keeps it alive until it is removed.
struct QeDbOverruleNode : QeRxClassCacheNode {
  QeRxOverrule* overrule = nullptr;
};

// Appends the overrule to the class's chain of that kind (once); removes it.
void qedbAddOverrule(QeRxClass* cls, int kind, QeRxOverrule* overrule);
void qedbRemoveOverrule(QeRxClass* cls, int kind, QeRxOverrule* overrule);
// The head node of the chain of that kind of the object's own class; null
// while overruling is off or when the chain is empty.
const QeDbOverruleNode* qedbOverruleHead(const QeDbObject* object, int kind);

// The first overrule of a chain, with the rest of the chain as its next
// link; null when there is none. T carries kChainKind and setNext(T*).
template <class T>
T* qedbOverruleChainHead(const QeDbObject* object) {
  const QeDbOverruleNode* node = qedbOverruleHead(object, T::kChainKind);
  if (!node) return nullptr;
  const auto* next = static_cast<const QeDbOverruleNode*>(node->next);
  T* head = static_cast<T*>(node->overrule);
  head->setNext(next ? static_cast<T*>(next->overrule) : nullptr);
  return head;
}

class QeDbObjectOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbObjectOverrule)
public:
  // Called by every open once the open state is recorded; a non-zero
  // result refuses the open.
  virtual int open(QeDbObject* object, int mode);
  virtual void close(QeDbObject* object);
  virtual int erase(QeDbObject* object, bool erasing);
  virtual QeDbObjectPtr deepClone(const QeDbObject* object, QeDbIdMapping& idMap, bool flag);
  virtual QeDbObjectPtr wblockClone(const QeDbObject* object, QeDbIdMapping& idMap, bool flag);

  // Adds to / removes from the chain of a class (first added is the head).
  static void addOverrule(QeRxClass* cls, QeDbObjectOverrule* overrule);
  static void removeOverrule(QeRxClass* cls, QeDbObjectOverrule* overrule);
  // The head of the chain that applies to the object, with the chain's rest
  // set as its next link; null when overruling is off or there is none.
  static QeDbObjectOverrule* headFor(const QeDbObject* object);
  // The rest of the chain behind this overrule (set before each call).
  void setNextOverrule(QeDbObjectOverrule* next) { m_next = next; }
  void setNext(QeDbObjectOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kObject;

protected:
  QeDbObjectOverrule* m_next = nullptr;
};

class QeDbPropertiesOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeDbPropertiesOverrule)
public:
  virtual int propertyQuery(const QeDbObject* object, QeRxObject* query);
  // The entity's properties operation; at the chain's end the entity's body
  // (through the hook the entity classes install).
  virtual void listProperties(const QeDbObject* object);

  static void addOverrule(QeRxClass* cls, QeDbPropertiesOverrule* overrule);
  static void removeOverrule(QeRxClass* cls, QeDbPropertiesOverrule* overrule);
  static QeDbPropertiesOverrule* headFor(const QeDbObject* object);
  void setNextOverrule(QeDbPropertiesOverrule* next) { m_next = next; }
  void setNext(QeDbPropertiesOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kProperties;

protected:
  QeDbPropertiesOverrule* m_next = nullptr;
};

// Drawing of every database drawable (entities, block records, view and
// viewport records, render objects): the drawable comes first, then the
// gate's own argument; at the chain's end the drawable's body.
class QeGiDrawableOverrule : public QeRxOverrule {
  QE_RX_DECLARE_MEMBERS(QeGiDrawableOverrule)
public:
  virtual std::uint32_t setTraits(const QeGiDrawable* drawable, QeGiDrawableTraits* traits);
  virtual bool drawWorld(const QeGiDrawable* drawable, QeGiWorldDraw* worldDraw);
  virtual void drawViewport(const QeGiDrawable* drawable, QeGiViewportDraw* viewportDraw);
  virtual std::uint32_t viewportDrawFlags(const QeGiDrawable* drawable, QeGiViewportDraw* viewportDraw);
  virtual std::uint32_t drawableFlags(const QeGiDrawable* drawable);
  void setNext(QeGiDrawableOverrule* next) { m_next = next; }
  static constexpr int kChainKind = QeDbOverruleKind::kDrawable;

protected:
  QeGiDrawableOverrule* m_next = nullptr;
};
// The run-time system registers the drawable overrule's class itself: the
// database adopts it then, and registers it only without one.
void qedbDrawableOverruleInitClass();
void qedbDrawableOverruleUninitClass();

// The body a properties chain ends in for an entity; nothing until the entity
// classes install theirs.
void qedbSetPropertiesListBody(void (*body)(const QeDbObject* object));

// ---------------------------------------------------------------------------
// The editor-event service ("QeRxEvent" in the root dictionary).

class QeRxEventReactor : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeRxEventReactor)
public:
  // The whole drawing is read and the database is in its loaded state.
  virtual void databaseRead(QeDbDatabase* database) {}
  // Clone operations (deep clone, wblock clone).
  virtual void beginWblockObjects(QeDbDatabase* sourceDb, QeDbIdMapping& idMap) {}
  virtual void beginDeepClone(QeDbDatabase* destDb, QeDbIdMapping& idMap) {}
  virtual void beginDeepCloneXlation(QeDbIdMapping& idMap) {}
  virtual void abortDeepClone(QeDbIdMapping& idMap) {}
  virtual void endDeepClone(QeDbIdMapping& idMap) {}
  // A DXF file is read into the database: begin, then end or abort.
  virtual void beginDxfIn(QeDbDatabase* database) {}
  virtual void abortDxfIn(QeDbDatabase* database) {}
  virtual void endDxfIn(QeDbDatabase* database) {}
  // An external reference is loaded into its host: begin, cloned, abort, end.
  virtual void xrefLoadBegin(QeDbDatabase* host, const QeString& path, QeDbDatabase* xrefDb) {}
  virtual void xrefLoadCloned(QeDbDatabase* host, QeDbDatabase* xrefDb) {}
  virtual void xrefLoadAbort(QeDbDatabase* host) {}
  virtual void xrefLoadEnd(QeDbDatabase* host) {}
  // The database is about to be read lazily, objects on demand.
  virtual void partialReadStarting(QeDbDatabase* database) {}
  // The host services made a drawing database.
  virtual void databaseConstructed(QeDbDatabase* database) {}
  // The last holder let the database go; it is destroyed next.
  virtual void databaseToBeDestroyed(QeDbDatabase* database) {}
};

class QeRxEvent : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeRxEvent)
public:
  virtual void addReactor(QeRxEventReactor* reactor) = 0;
  virtual void removeReactor(QeRxEventReactor* reactor) = 0;
};

class QeEditorReactor : public QeRxEventReactor {
  QE_RX_DECLARE_MEMBERS(QeEditorReactor)
public:
  // A system variable of the database (its upper-case name) is about to
  // change, and has changed.
  virtual void sysVarWillChange(QeDbDatabase* database, const QeString& name) {}
  virtual void sysVarChanged(QeDbDatabase* database, const QeString& name) {}
};

class QeEditor : public QeRxEvent {
  QE_RX_DECLARE_MEMBERS(QeEditor)
};

class QeRxEventImpl : public QeEditor {
  QE_RX_DECLARE_MEMBERS(QeRxEventImpl)
public:
  void addReactor(QeRxEventReactor* reactor) override;
  void removeReactor(QeRxEventReactor* reactor) override;
  // A copy of the list, for fan-outs.
  QeArray<QeSmartPtr<QeRxEventReactor>> reactors() const;
  // To the editor reactors among the registered ones.
  void fireSysVarWillChange(QeDbDatabase* database, const QeString& name);
  void fireSysVarChanged(QeDbDatabase* database, const QeString& name);
  void fireDatabaseConstructed(QeDbDatabase* database);
  void fireDatabaseToBeDestroyed(QeDbDatabase* database);
  void fireXrefLoadBegin(QeDbDatabase* host, const QeString& path, QeDbDatabase* xrefDb);
  void fireXrefLoadCloned(QeDbDatabase* host, QeDbDatabase* xrefDb);
  void fireXrefLoadAbort(QeDbDatabase* host);
  void fireXrefLoadEnd(QeDbDatabase* host);
  void fireBeginDxfIn(QeDbDatabase* database);
  void fireAbortDxfIn(QeDbDatabase* database);
  void fireEndDxfIn(QeDbDatabase* database);
  // Each reactor of a snapshot that is still registered when its turn comes.
  void fireEach(const std::function<void(QeRxEventReactor*)>& call);
  bool isRegistered(const QeRxEventReactor* reactor) const;

private:
  mutable std::mutex m_lock;
  QeArray<QeSmartPtr<QeRxEventReactor>> m_reactors;
};

class QeEditorImpl : public QeRxEventImpl {
  QE_RX_DECLARE_MEMBERS(QeEditorImpl)
};

// The service stored under "QeRxEvent", null when missing or of another class.
QeSmartPtr<QeRxEvent> GetRxEventService();
// The service as the notifying code needs it: null when none is stored, and
// QeError_NotThatKindOfClass when what is stored is no QeRxEventImpl. The
// holder keeps it alive.
QeRxEventImpl* qedbEventServiceImpl(QeRxObjectPtr& holder);

// Registration of the classes above (eQeExtendedError twice, eQeNotInitializedYet when not
// registered).
void qedbObjectModelInitClasses();
void qedbObjectModelUninitClasses();

// ---------------------------------------------------------------------------
// Helpers shared by the object model's files.

// The object model's state of a database (null database: null).
QeDbDatabaseModelState* qedbModelState(const QeDbDatabase* db);
// The database's undo filer; made when missing and create is set, unless
// undo is disabled (then null).
QeDbUndoFiler* qedbDatabaseUndoFiler(QeDbDatabase* db, bool create);
bool qedbUndoDisabled(const QeDbDatabase* db);

// A whole-file load may leave the restore (restoreAfterLoad) of an object it
// read for nobody to the object's first open or resident read: what nobody
// looks at costs no restore. Every owed restore is run before threads read
// the database.
class QeDbStub;
void qedbOweRestore(QeDbStub* stub, int version);
// Runs the owed restore as the reader would have: the object open for write
// meanwhile, nothing recorded, the database read as being loaded.
void qedbPayOwedRestore(QeDbStub* stub);
void qedbPayOwedRestores(QeDbDatabase* db);
// Opens inside it leave owed restores owed: for walks that read only what no
// restore changes (class, owner, entity links, layer).
class QeDbRestoresStayOwed {
public:
  QeDbRestoresStayOwed() : m_outer(active()) { active() = true; }
  ~QeDbRestoresStayOwed() { active() = m_outer; }
  QeDbRestoresStayOwed(const QeDbRestoresStayOwed&) = delete;
  QeDbRestoresStayOwed& operator=(const QeDbRestoresStayOwed&) = delete;
  static bool& active();

private:
  bool m_outer;
};

// Safe fan-outs: reactors removed meanwhile are skipped.
void qedbFireObjectEvent(QeDbObject* object, const std::function<void(QeDbObjectReactor*)>& transientCall,
                         const std::function<void(QeDbObject*)>& persistentCall);
bool qedbHasDatabaseReactors(const QeDbDatabase* db);
void qedbWalkDatabaseReactors(QeDbDatabase* db, const std::function<void(QeDbDatabaseReactor*)>& call);
// Every close of a loaded object fires here: without reactors no call
// wrapper is made.
template <class Call>
void qedbFireDatabaseEvent(QeDbDatabase* db, const Call& call) {
  if (qedbHasDatabaseReactors(db)) qedbWalkDatabaseReactors(db, call);
}
void qedbFireTransactionEvent(QeDbDatabase* db, const std::function<void(QeDbTransactionReactor*)>& call);

// Kind-9 and object-class undo records.
void qedbWriteUndoKind(QeDbUndoFiler* filer, std::int16_t kind);

// A step of one object in a database that records nothing of it (no
// transaction, no undo filer): once the step's own write check passed, the
// checks its parts ask again of that object (a read's fields, an addition's
// owner) answer from it while the step lasts. Steps nest (an embedded
// object's read): each restores the one before.
class QeDbWriteChecked {
 public:
  explicit QeDbWriteChecked(QeDbObject* object);
  ~QeDbWriteChecked();
  QeDbWriteChecked(const QeDbWriteChecked&) = delete;
  QeDbWriteChecked& operator=(const QeDbWriteChecked&) = delete;

 private:
  const QeDbObject* m_outer;
  std::uint32_t m_outerFlags;
};
// Copies an object through a copy filer of its database, keeping its
// graphics-modified bit (dwgOut, rewind, dwgIn).
void qedbCopyThroughFiler(QeDbObject* object, QeDbDwgFiler* filer);

// DXF: whether a subclass marker is the next group. A later file's record
// that `readDxf` reads for the object is noted when its class groups come
// without their marker (after the entity's, say): `classData` is where the
// groups to read as release 12 has them begin, -1 when the filer cannot go
// back.
bool qedbDxfMarkerFollows(QeDbDxfFiler* filer);
bool qedbNotesDxfRecordOf(const QeDbObject* object, const QeDbDxfFiler* filer);
void qedbNoteDxfRecordWithoutClassMarker(const QeDbObject* object, std::int64_t classData);
// Where the first group that is not the entity's stood among the entity's
// groups of that record (-1: none, or the filer cannot tell): a later part
// whose marker was left out begins there.
void qedbNoteDxfEntityClassGroup(const QeDbObject* object, QeDbDxfFiler* filer);
// Where the group just read begins, into `at`; `at` unchanged where the filer
// cannot tell.
void qedbDxfGroupStart(QeDbDxfFiler* filer, std::int64_t& at);
std::int64_t qedbDxfEntityClassGroup(const QeDbObject* object);
// Such a record read by the lists of its kind: their groups as one, up to
// the record's end, each by the first list that claims it (their markers
// dropped); a group none claims goes to `otherGroup`.
struct QeDbFieldStepList;
void qedbFieldsReadDxfWithoutMarkers(std::initializer_list<const QeDbFieldStepList*> lists, QeDbObject* object,
                                     QeDbDxfFiler* filer,
                                     void (*otherGroup)(QeDbObject*, QeDbDxfFiler*, int) = nullptr);
void qedbFieldsReadDxfWithoutMarkers(std::span<const QeDbFieldStepList* const> lists, QeDbObject* object,
                                     QeDbDxfFiler* filer,
                                     void (*otherGroup)(QeDbObject*, QeDbDxfFiler*, int) = nullptr);
// What the first read of such a record tells of its kind: a list that found
// no marker (null: a list that cannot read it so), a marker a reader asked
// for by hand (a reader the lists do not make), and where the groups common
// to the kind (an entity's) that open the class data end, once read, with
// the reader of one of them later on. Kinds of which lists alone read the
// marked body read the record by them. `qedbDxfRecordClassData`: where the
// class data of such a record begin, -1 when the record is not one or its
// kind reads it as release 12 has it.
// `marker`: the list's first marker (null: the class's own); a record that
// had markers up to there keeps the name to say what it lost.
void qedbNoteDxfListWithoutMarker(const QeDbObject* object, const QeDbFieldStepList* list,
                                  const char16_t* marker = nullptr);
// A later part of a list whose marker is absent from a marked record;
// `readAnyway`: its groups were read where they stand, a code it shares with
// a part before it perhaps given to the wrong one.
void qedbNoteDxfPartWithoutMarker(const QeDbObject* object, const char16_t* marker, bool readAnyway = false);
// Where, in the record being read on this thread, the first group that no
// step of a part took lies, and that part: a later part whose marker was left
// out has its groups there. Forgotten as each record begins.
struct QeDbStrayGroups {
  const QeDbObject* object = nullptr;
  const void* part = nullptr;
  std::int64_t at = -1;
};
extern thread_local QeDbStrayGroups t_qedbStrayGroups;
void qedbNoteDxfMarkerAsked(const QeString& marker);
std::int64_t qedbDxfRecordClassData(const QeDbObject* object);
void qedbNoteDxfCommonGroups(const QeDbObject* object, std::int64_t end,
                             void (*group)(QeDbObject*, QeDbDxfFiler*, int));
// A kind whose groups without markers hang on what it reads first (a
// version that picks the layout) reads the record itself: the filer goes
// back to where the class data begin and the record is the kind's. False
// when the record is not one without markers or the filer cannot go back.
bool qedbTakeDxfRecordWithoutMarkers(const QeDbObject* object, QeDbDxfFiler* filer);
