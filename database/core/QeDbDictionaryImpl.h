/*
 * Keeps a dictionary's entries as an item list plus an index over it, and connects that storage to
 * the public interface classes. QeDbDictionaryT passes the virtual calls of its base on to free
 * functions in qedbdict, so the plain dictionary and the one with a default share one
 * implementation; the latter swaps in its own filing methods. The functions work on the state in
 * QeDbDictionaryImpl, which qedbDictionaryImpl fetches from a dictionary, and the iterator walks
 * that same state directly. The dictionary variable is a separate object whose typed accessors
 * share a single text.
 */
#pragma once
// Dictionaries: the name store with holes and a lazily sorted index, the
// concrete public classes over the core's interfaces, the iterators, the
// dictionary with default, the placeholder and the dictionary variable.

#include <cstdint>
#include <vector>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeObjectWithImpl.h"
#include "geometry/QeGePoint2d.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeString.h"

class QeDbDwgFiler;
class QeDbDxfFiler;
class QeAuditInfo;

// One slot of the item list. A default-built item is a hole: it keeps its place, so the items
// after it keep their positions and the numbers held in the index still point at the right ones.
struct QeDbDictItem {
  QeString name;
  QeDbObjectId id;
};

namespace QeDbDictionaryFlags {
// A bit of dictionaryFlags, as is the one below, so both can be set at once (0x3). Change one with
// a mask, not by assigning the whole byte.
inline constexpr std::uint8_t kTreatAsHard = 0x1;
// A change was made while no partial undo record could be written.
inline constexpr std::uint8_t kPositionsStale = 0x2;
}  // namespace QeDbDictionaryFlags

// Kinds of the dictionary's partial undo records.
namespace QeDbDictionaryUndo {
// These values identify the change inside an undo record, so the code that writes a record and
// applyUndoRecord must use the same numbers.
inline constexpr std::int16_t kAdd = 0;
inline constexpr std::int16_t kReplace = 1;
inline constexpr std::int16_t kRemove = 2;
inline constexpr std::int16_t kRename = 3;
}  // namespace QeDbDictionaryUndo

// Two kinds of position occur here: index positions, which follow name order, and item positions,
// which follow storage order and count the holes. They are both plain unsigned numbers, so the
// compiler will not notice when one is passed for the other.
class QeDbDictionaryImpl : public QeDbObjectImpl {
public:
  QeDbDictionaryImpl();

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // Orders the index and not the items, which is what lets an iterator still walk in storage order
  // afterwards.
  void sortIndex();
  // Index position of the name (found) or its insertion point.
  bool lookup(const QeString& name, std::uint32_t& indexPosition);
  // First index position whose item holds the id.
  bool lookupId(const QeDbObjectId& id, std::uint32_t& indexPosition) const;
  // Appends without lookup (filing).
  void appendUnsorted(const QeString& name, const QeDbObjectId& id);
  // Appends a hole (undo and copy filing).
  void appendHole() { m_items.push_back(QeDbDictItem()); }
  // "*..." names become the next "*A%d"; others stay.
  QeString anonymousName(const QeString& name);
  void clear();

  // Goes through the index. With items Z, A and the sorted index 1, 0, position 0 gives A, while
  // items()[0] gives Z.
  const QeDbDictItem& itemAtIndex(std::uint32_t indexPosition) const;

  // Hands out the vector itself. Code that adds, removes or renames items through it has to bring
  // the index and the sorted flag into line, because nothing happens here on a change.
  std::vector<QeDbDictItem>& items() { return m_items; }
  const std::vector<QeDbDictItem>& items() const { return m_items; }
  std::vector<std::uint32_t>& index() { return m_index; }
  const std::vector<std::uint32_t>& index() const { return m_index; }
  bool isSorted() const { return m_sorted; }
  // Changes the flag only and leaves the index as it is. Set it to false after a change that
  // breaks the name order, and to true only when the index really is in order.
  void setSorted(bool sorted) { m_sorted = sorted; }
  int sortCount() const { return m_sortCount; }

  std::int32_t mergeStyle = 1;
  // Supplies the number for the "*A%d" names of anonymousName, so it has to keep moving forward
  // for new names to differ from earlier ones.
  std::int32_t anonymousCounter = 0;
  std::uint8_t dictionaryFlags = 0;

private:
  // Starts as true because an empty index is already in order.
  bool m_sorted = true;
  int m_sortCount = 0;
  std::vector<QeDbDictItem> m_items;
  // Item positions in name order, valid as such only while m_sorted is true.
  std::vector<std::uint32_t> m_index;
};

// Adds nothing but the default id, so code written for QeDbDictionaryImpl works on this state
// unchanged.
class QeDbDictionaryWithDefaultImpl : public QeDbDictionaryImpl {
public:
  QeDbDictionaryWithDefaultImpl();
  QeDbObjectId defaultId;
};

// Takes a const object yet returns mutable state. Searching a dictionary that is open for read
// needs this, since lookup is not const: it may have to sort the index first.
QeDbDictionaryImpl* qedbDictionaryImpl(const QeDbObject* dictionary);

// ---------------------------------------------------------------------------
// Iterator

class QeDbDictionaryIterator : public QeRxIterator {
  QE_RX_DECLARE_MEMBERS(QeDbDictionaryIterator)
public:
  // Name order (through the index) or storage order (through the items,
  // holes included). The iterator must not outlive the dictionary's opening.
  QeDbDictionaryIterator(QeDbDictionaryImpl* dictionary, bool nameOrder, bool skipErased);
  bool atEnd() const override;
  bool advance() override;
  // The entry opened for read.
  QeRxObjectPtr current() const override;
  virtual QeString name() const;
  virtual QeDbObjectPtr getObject(int openMode = QeDb::kForRead) const;
  virtual QeDbObjectId objectId() const;
  virtual bool seek(const QeDbObjectId& id);
  // The names another area uses for the same walk.
  bool done() const { return atEnd(); }
  // Like done(), this goes through the virtual method, so a subclass that overrides advance()
  // changes both spellings at once.
  bool next() { return advance(); }

private:
  // The limit for m_position in the chosen order. The two orders can have different limits,
  // because storage order includes the holes.
  std::uint32_t rangeSize() const;
  const QeDbDictItem& entry(std::uint32_t position) const;
  void skip();

  // A plain pointer that keeps nothing alive, hence the rule on lifetime given at the constructor.
  QeDbDictionaryImpl* m_dictionary;
  bool m_nameOrder;
  std::int32_t m_position = 0;
  std::int32_t m_step = 1;
  bool m_skipErased;
};
using QeDbDictionaryIteratorPtr = QeSmartPtr<QeDbDictionaryIterator>;

// ---------------------------------------------------------------------------
// Operations beyond the core interface (read or write checked).

// Null id and status eQeKeyNotFound when missing.
QeDbObjectId qedbDictionaryGetIdAt(const QeDbDictionary* dictionary, const QeString& name, int* status = nullptr);
QeDbObjectPtr qedbDictionaryFindByName(const QeDbDictionary* dictionary, const QeString& name,
                                       int openMode = QeDb::kForRead);
bool qedbDictionarySetName(QeDbDictionary* dictionary, const QeString& oldName, const QeString& newName);
// Kind 0 name order, any other value storage order.
QeDbDictionaryIteratorPtr qedbDictionaryMakeIterator(const QeDbDictionary* dictionary, int kind = 0);
void qedbDictionarySetTreatAsHard(QeDbDictionary* dictionary, bool hard);
bool qedbDictionaryIsTreatAsHard(const QeDbDictionary* dictionary);
void qedbDictionarySetMergeStyle(QeDbDictionary* dictionary, int style);

namespace qedbdict {
// The functions in this namespace take the common QeDbDictionary type, so one body serves each
// class made from QeDbDictionaryT.
QeDbObjectId getIdAt(const QeDbDictionary* dictionary, const QeString& name);
bool containsId(const QeDbDictionary* dictionary, const QeDbObjectId& id);
QeString nameAt(const QeDbDictionary* dictionary, const QeDbObjectId& id);
QeDbObjectId putByName(QeDbDictionary* dictionary, const QeString& name, QeDbObject* object);
int entryCount(const QeDbDictionary* dictionary);
QeDbObjectId removeByName(QeDbDictionary* dictionary, const QeString& name);
bool removeId(QeDbDictionary* dictionary, const QeDbObjectId& id);
void setTreatAsHard(QeDbDictionary* dictionary, bool hard);
int mergeStyle(const QeDbDictionary* dictionary);
void onClose(QeDbDictionary* dictionary);
void applyUndoRecord(QeDbDictionary* dictionary, QeDbDwgFiler* filer, QeRxClass* cls);
void erased(QeDbDictionary* dictionary, const QeDbObject* object, bool erasing);
void goodbye(const QeDbDictionary* dictionary);
void audit(QeDbDictionary* dictionary, QeAuditInfo* auditInfo);
void readDwgFields(QeDbDictionary* dictionary, QeDbDwgFiler* filer);
void writeDwgFields(const QeDbDictionary* dictionary, QeDbDwgFiler* filer);
int readDxfFields(QeDbDictionary* dictionary, QeDbDxfFiler* filer);
void writeDxfFields(const QeDbDictionary* dictionary, QeDbDxfFiler* filer);
}  // namespace qedbdict

// Base must derive from QeDbDictionary, since the methods pass this to functions that expect one.
// It must also have a constructor taking the impl, whose real type has to fit what those functions
// fetch from it.
template <class Base>
class QeDbDictionaryT : public Base {
public:
  explicit QeDbDictionaryT(QeDbObjectImpl* impl) : Base(impl) {}
  QeDbObjectId getIdAt(const QeString& name) const override { return qedbdict::getIdAt(this, name); }
  // Decided by the id found and not by the name alone, so an entry stored with a null id counts as
  // absent.
  bool has(const QeString& name) const override { return !qedbdict::getIdAt(this, name).isNull(); }
  bool has(const QeDbObjectId& id) const override { return qedbdict::containsId(this, id); }
  QeString nameAt(const QeDbObjectId& id) const override { return qedbdict::nameAt(this, id); }
  QeDbObjectId putByName(const QeString& name, QeDbObject* object) override {
    return qedbdict::putByName(this, name, object);
  }
  int entryCount() const override { return qedbdict::entryCount(this); }
  QeDbObjectId remove(const QeString& name) override { return qedbdict::removeByName(this, name); }
  bool remove(const QeDbObjectId& id) override { return qedbdict::removeId(this, id); }
  void setTreatElementsAsHard(bool hard) override { qedbdict::setTreatAsHard(this, hard); }
  int mergeStyle() const override { return qedbdict::mergeStyle(this); }
  // The base class finishes its own closing work before the dictionary's part runs.
  void onClose() override {
    Base::onClose();
    qedbdict::onClose(this);
  }
  void applyUndoRecord(QeDbDwgFiler* filer, QeRxClass* cls) override {
    // An undo record belongs to the class that wrote it. Only records of QeDbDictionary are
    // decoded as dictionary changes; others go down to Base, which would otherwise find its data
    // read in the wrong format.
    if (cls != QeDbDictionary::desc()) {
      Base::applyUndoRecord(filer, cls);
      return;
    }
    qedbdict::applyUndoRecord(this, filer, cls);
  }
  void erased(const QeDbObject* object, bool erasing) override { qedbdict::erased(this, object, erasing); }
  // The departing object is not passed on, so the function learns only which dictionary was
  // notified.
  void goodbye(const QeDbObject*) override { qedbdict::goodbye(this); }
  void audit(QeAuditInfo* auditInfo) override {
    Base::audit(auditInfo);
    qedbdict::audit(this, auditInfo);
  }
  // Unlike onClose and audit, the four filing methods do not call Base. What the base classes have
  // to file must therefore be handled inside the qedbdict functions, at the same place when
  // reading as when writing.
  void readDwgFields(QeDbDwgFiler* filer) override { qedbdict::readDwgFields(this, filer); }
  void writeDwgFields(QeDbDwgFiler* filer) const override { qedbdict::writeDwgFields(this, filer); }
  int readDxfFields(QeDbDxfFiler* filer) override { return qedbdict::readDxfFields(this, filer); }
  void writeDxfFields(QeDbDxfFiler* filer) const override { qedbdict::writeDxfFields(this, filer); }
};

// ---------------------------------------------------------------------------
// Dictionary with default

namespace qedbdictdefault {
void readDwgFields(QeDbDictionaryWithDefault* dictionary, QeDbDwgFiler* filer);
void writeDwgFields(const QeDbDictionaryWithDefault* dictionary, QeDbDwgFiler* filer);
int readDxfFields(QeDbDictionaryWithDefault* dictionary, QeDbDxfFiler* filer);
void writeDxfFields(const QeDbDictionaryWithDefault* dictionary, QeDbDxfFiler* filer);
}  // namespace qedbdictdefault

// The filing methods here override those of the template, so filing enters through
// qedbdictdefault, while lookup, insertion, removal and undo still go through qedbdict.
class QeDbDictionaryWithDefaultObj : public QeDbDictionaryT<QeDbDictionaryWithDefault> {
public:
  explicit QeDbDictionaryWithDefaultObj(QeDbObjectImpl* impl) : QeDbDictionaryT<QeDbDictionaryWithDefault>(impl) {}
  void setDefaultId(const QeDbObjectId& id) override;
  QeDbObjectId defaultId() const override;
  void readDwgFields(QeDbDwgFiler* filer) override { qedbdictdefault::readDwgFields(this, filer); }
  void writeDwgFields(QeDbDwgFiler* filer) const override { qedbdictdefault::writeDwgFields(this, filer); }
  int readDxfFields(QeDbDxfFiler* filer) override { return qedbdictdefault::readDxfFields(this, filer); }
  void writeDxfFields(QeDbDxfFiler* filer) const override { qedbdictdefault::writeDxfFields(this, filer); }
};

// ---------------------------------------------------------------------------
// Placeholder

class QeDbPlaceHolderObj : public QeDbPlaceHolder {
public:
  explicit QeDbPlaceHolderObj(QeDbObjectImpl* impl) : QeDbPlaceHolder(impl) {}
  // Only DXF filing is replaced; DWG filing stays as QeDbPlaceHolder has it.
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
};

// ---------------------------------------------------------------------------
// Dictionary variable: a named variable kept as text.

class QeDbDictionaryVarImpl : public QeDbObjectImpl {
public:
  std::uint8_t schema = 0;
  // The one place the value is kept. No type is stored beside it, so a typed getter has to
  // interpret the text again.
  QeString value;
};

class QeDbDictionaryVar : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbDictionaryVar)
public:
  static QeSmartPtr<QeDbDictionaryVar> createObject() { return qedbCreateObject<QeDbDictionaryVar>(); }

  std::uint8_t schema() const;
  void setSchema(std::uint8_t schema);
  QeString value() const;
  void setValue(const QeString& text);
  bool valueAsInt(int& out) const;
  bool valueAsBool(bool& out) const;
  bool valueAsDouble(double& out) const;
  bool valueAsPoint2d(QeGePoint2d& out) const;
  void setValue(int value);
  void setValue(bool value);
  void setValue(double value);
  void setValue(const QeGePoint2d& value);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  // Protected so that instances come from createObject, which supplies the matching impl.
  explicit QeDbDictionaryVar(QeDbObjectImpl* impl) : QeDbObject(impl) {}

private:
  // The cast is unchecked and relies on the object having been built with a QeDbDictionaryVarImpl.
  // It is const but returns mutable state, so the compiler does not stop a getter from changing
  // the variable.
  QeDbDictionaryVarImpl* varImpl() const { return static_cast<QeDbDictionaryVarImpl*>(impl()); }
  // Marked as not returning, so a getter can end with this call and needs no dummy return value.
  [[noreturn]] void throwInvalidValue() const;
};
using QeDbDictionaryVarPtr = QeSmartPtr<QeDbDictionaryVar>;
