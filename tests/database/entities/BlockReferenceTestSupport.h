#pragma once
// Fixture of the block reference, attribute and text tests: a database
// with the tables these entities look names up in (blocks with model space,
// layers with "0", text styles with "Standard", registered applications),
// the entity classes started, and filers over memory.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/database/tables/TablesTestSupport.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbBlockTableRecord.h"

// A DXF filer over recorded groups that knows its end.
class BlkDxfFiler : public TablesDxfFiler {
public:
  bool atEOF() override { return pos >= groups.size(); }
  void point(int code, double x, double y, double z) { groups.push_back({code, QeGePoint3d(x, y, z)}); }
  // Groups from a flat list: code, value (integers, doubles or strings).
  void addInt(int code, std::int64_t v) { add(code, v); }
  void addText(int code, const char16_t* text) { add(code, QeString(text)); }
};

// A DWG filer over memory whose filer type and version are chosen. Like
// the file streams it keeps references apart from the data (the order of
// ids and values between the two does not matter).
class BlkDwgFiler : public QeDbCopyFiler {
public:
  BlkDwgFiler(QeDbDatabase* db, int type, int version) : QeDbCopyFiler(db, type) { setVersion(version, 0); }
  void rewind() {
    QeDbCopyFiler::rewind();
    m_next = 0;
  }
  std::vector<QeDbObjectId> handles;
  // The references count as data still to read.
  std::int64_t bytesRemaining() const override {
    return QeDbCopyFiler::bytesRemaining() + static_cast<std::int64_t>(8 * (handles.size() - m_next));
  }

protected:
  QeDbObjectId rdId() override {
    if (m_next >= handles.size()) throw QeError(eQeEndOfFile);
    return handles[m_next++];
  }
  void wrId(const QeDbObjectId& id) override { handles.push_back(id); }

private:
  size_t m_next = 0;
};

// An object's DXF groups read into a new one of its class, added to the
// database under `owner`; null when the read fails.
template <class T>
QeSmartPtr<T> blkThroughDxf(QeDbDatabase* db, const T* object, const QeDbObjectId& owner,
                            QeSmartPtr<T> (*make)() = &T::createObject) {
  BlkDxfFiler out;
  out.db = db;
  object->writeDxfFields(&out);
  out.pos = 0;
  QeSmartPtr<T> back = make();
  db->addObject(back.get(), owner);
  if (back->readDxfFields(&out) != 0) return QeSmartPtr<T>();
  return back;
}

// Records which compact forms a writer used.
class BlkRecordingFiler : public BlkDwgFiler {
public:
  using BlkDwgFiler::BlkDwgFiler;
  std::vector<std::string> calls;
  void wrBool(bool v) override {
    calls.push_back(v ? "B1" : "B0");
    BlkDwgFiler::wrBool(v);
  }
  void wrRawDouble(double v) override {
    calls.push_back("RD");
    QeDbCopyFiler::wrDouble(v);
  }
  void wrDefaultDouble(double v, double d) override {
    calls.push_back("DD");
    QeDbCopyFiler::wrDouble(v);
  }
  void wrDouble(double v) override {
    calls.push_back("BD");
    BlkDwgFiler::wrDouble(v);
  }
};

// Collects audit reports.
class BlkAudit : public QeAuditInfo {
public:
  bool fix = true;
  std::vector<QeString> values;
  bool isFixing() const override { return fix; }
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString&, const QeString&) override {
    values.push_back(value);
  }
};

class BlockReferenceTest : public TablesTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A block record with the name in the block table, left open for write.
  QeSmartPtr<QeDbBlockTableRecord> addBlock(const char16_t* name);
  // A block reference in model space placing the block.
  QeDbBlockReferencePtr addReference(const QeDbObjectId& block);
  // An attribute with tag and text appended to the reference.
  QeDbAttributePtr addAttribute(QeDbBlockReference* reference, const char16_t* tag, const char16_t* text);
  // The (tag, text) of every attribute the iterator gives.
  std::vector<std::pair<QeString, QeString>> attributesOf(const QeDbBlockReference* reference);
  template <class T>
  QeSmartPtr<T> open(const QeDbObjectId& id, int mode = QeDb::kForRead) {
    QeDbObjectPtr object;
    if (id.openObject(object, mode, true) != 0) return QeSmartPtr<T>();
    return T::cast(object.get());
  }

  QeSmartPtr<QeDbTextStyleTable> styles;
  QeSmartPtr<QeDbBlockTableRecord> modelSpace;
  QeDbObjectId standardStyle;
  QeDbObjectId layerZero;
};

int blkErrorCode(const std::function<void()>& call);

// A reference's DWG fields, through a filer of `type` and `version`, read into
// a new reference added under `owner`; null when the read fails.
inline QeDbBlockReferencePtr blkReferenceThroughDwg(QeDbDatabase* db, const QeDbBlockReference* reference,
                                                    const QeDbObjectId& owner, int type, int version) {
  BlkDwgFiler filer(db, type, version);
  reference->writeDwgFields(&filer);
  filer.rewind();
  QeDbBlockReferencePtr copy = QeDbBlockReference::createObject();
  db->addObject(copy.get(), owner);
  if (blkErrorCode([&] { copy->readDwgFields(&filer); }) != 0) return QeDbBlockReferencePtr();
  return copy;
}

// Readable failures for engine strings (ASCII shown, others as '?').
inline void PrintTo(const QeString& text, std::ostream* os) {
  *os << '"';
  for (int i = 0; i < text.length(); ++i) *os << (text[i] < 128 ? static_cast<char>(text[i]) : '?');
  *os << '"';
}
