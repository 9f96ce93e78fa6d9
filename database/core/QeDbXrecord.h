#pragma once
// Xrecords: database objects whose whole content is a list of typed items
// (a group code and its value), packed back to back in one byte buffer.
//
// Item layout (little-endian, no padding): an int16 group code, then by the
// code's value type: text as a uint16 count n and, in the classic layout
// (files up to AC1018), a code-page byte and n bytes, in the newer layout n
// UTF-16 units; Bool and Int8 1 byte; Int16 2; Int32 4; Double, Angle,
// Int64 and ids (as handles) 8; Point 24; BinaryChunk a length byte and the
// bytes.
//
// Every read is checked against the end of the buffer: data from damaged
// files raises eQeInvalidIndex (or eQeInvalidGroupCode) instead of
// reading past it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbXrecordIterator;
using QeDbXrecordIteratorPtr = QeSmartPtr<QeDbXrecordIterator>;
class QeDbXrecord;
using QeDbXrecordPtr = QeSmartPtr<QeDbXrecord>;

// Cursor over packed items, classic layout. Positions are byte offsets of
// the item's group code.
class QeDbXrecordIteratorImpl {
public:
  explicit QeDbXrecordIteratorImpl(std::vector<std::uint8_t>& data) : m_data(&data) {}
  virtual ~QeDbXrecordIteratorImpl() = default;

  virtual int groupCodeSize() const { return 2; }
  // Size of the current item's value; eQeInvalidGroupCode for an untyped code,
  // eQeInvalidIndex when the value does not fit in the buffer.
  virtual std::size_t curItemSize();
  // The group code at the position; 28 unless two bytes are there.
  virtual int curRestype() const;
  virtual void setRestype(int code);
  // At the end: appends room for the code and a value of the size. Inside:
  // grows or shrinks the current item's value to the size.
  virtual void reserve(std::size_t valueSize);
  // An item of the code at the position, its value `valueSize` bytes (as
  // reserve, then setRestype): where its value goes.
  std::uint8_t* putItem(int code, std::size_t valueSize);
  virtual QeString getString();
  virtual void setString(int code, const QeString& text);
  // As setString; in the classic layout a text that keeps the bytes it was
  // read from (an 8-bit file) is stored as those bytes in their code page.
  void setStringAsRead(int code, const QeString& text);
  // As getString; in the classic layout the text keeps its stored bytes.
  QeString getStringAsRead();
  // As setString of text whose bytes are each its unit (1..0x7F, nothing
  // escaped), from those bytes.
  void setPlainText(int code, std::string_view bytes);
  virtual QeDbHandle getHandle();
  virtual void setHandle(int code, const QeDbHandle& handle);
  // Address of the current value; eQeInvalidIndex on an empty buffer.
  std::uint8_t* curValuePtr();
  virtual bool isClassic() const { return true; }

  std::size_t position() const { return m_pos; }
  void setPosition(std::size_t pos) {
    m_pos = pos;
    clearCaches();
  }
  void clearCaches() {
    m_sizeCache = 0;
    m_typeCache = 0;
  }
  std::vector<std::uint8_t>& data() const { return *m_data; }
  bool atEnd() const { return m_data->empty() || m_pos >= m_data->size(); }

  // The current item as a new result buffer; the position stays.
  QeResBufPtr currentResBuf();
  // Steps over the current item; whether an item remains.
  bool next();

protected:
  // Bytes of the value that must be present: 28 when they are not.
  void requireValueBytes(std::size_t count) const;
  std::size_t textCount() const;

  std::vector<std::uint8_t>* m_data;
  std::size_t m_pos = 0;
  std::size_t m_sizeCache = 0;
  int m_typeCache = 0;
};

// The newer layout: text as UTF-16 units.
class QeDbXrecordR21IteratorImpl : public QeDbXrecordIteratorImpl {
public:
  using QeDbXrecordIteratorImpl::QeDbXrecordIteratorImpl;
  QeString getString() override;
  void setString(int code, const QeString& text) override;
  bool isClassic() const override { return false; }
};

// The iterator handed to callers.
class QeDbXrecordIterator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbXrecordIterator)
public:
  ~QeDbXrecordIterator() override;
  bool done() const;
  int curRestype() const;
  bool next();
  QeResBufPtr currentResBuf();
  QeDbXrecordIteratorImpl* impl() const { return m_impl; }

  static QeDbXrecordIteratorPtr create(std::vector<std::uint8_t>& data, bool classic);

protected:
  explicit QeDbXrecordIterator(QeDbXrecordIteratorImpl* impl) : m_impl(impl) {}

private:
  QeDbXrecordIteratorImpl* m_impl;
};

// Makes the proxy that keeps an xrecord's data in a file of an older version
// (R13 to R2000) that cannot hold all its group codes; null when it cannot
// (no proxy classes or no DWG proxy service, or R14 and older): such an
// xrecord is saved whole.
QeDbObjectPtr qedbMakeXrecordProxy(QeDbXrecord* xrecord, int version);

// Size an element takes as an item; text longer than 32767 bytes or units
// has none (eQeInvalidInput).
std::size_t xrecordItemSize(const QeResBuf* rb, bool classic);
// Writes one element as an item at the iterator's position and steps past it.
void writeXrecordItem(QeDbXrecordIteratorImpl* iterator, const QeResBuf* rb);
// A double as stored: exponent bits all 0 or all 1 read as 0.0.
double readCheckedDouble(const std::uint8_t* bytes);

class QeDbXrecordImpl : public QeDbObjectImpl {
public:
  static constexpr std::uint8_t kTranslateReferences = 0x80;

  // Merge style 1, translate references; newer layout; no data.
  std::uint8_t m_flags = 0x81;
  std::uint8_t m_layout = 0;  // 1 classic, 0 newer
  std::vector<std::uint8_t> m_data;

  bool isClassic() const { return m_layout != 0; }
  void appendRbChain(const QeResBuf* chain);
  void auditXrecord(QeDbXrecord* object, QeAuditInfo* auditInfo);
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
};

class QeDbXrecord : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbXrecord)
public:
  static QeDbXrecordPtr createObject() { return qedbCreateObject<QeDbXrecord>(); }

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int mergeStyle() const override;
  virtual void setMergeStyle(std::uint8_t style);
  void audit(QeAuditInfo* auditInfo) override;

  QeDbXrecordIteratorPtr makeIterator() const;
  // The content as a new chain, null when empty. With a status an engine
  // error gives null and its code; without one it propagates.
  QeResBufPtr rbChain(int* status = nullptr) const;
  void setFromRbChain(const QeResBuf* chain);
  void appendRbChain(const QeResBuf* chain);
  // False at the first group code the version cannot hold, or on an error.
  bool hasOnlyCodesForVersion(int version) const;

  bool isClassicLayout() const;
  // The packed bytes (read-checked).
  const std::vector<std::uint8_t>& rawData() const;

  QeDbXrecordImpl* xrecordImpl() const { return static_cast<QeDbXrecordImpl*>(impl()); }

protected:
  explicit QeDbXrecord(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

// The xrecord under a path of keys below an object's extension dictionary,
// open for write, or null. With create the missing dictionaries and the
// xrecord are made.
QeDbXrecordPtr openXrecordAtPath(QeDbObject* object, const std::vector<QeString>& keys, bool create,
                                 std::uint8_t mergeStyle);
QeDbXrecordPtr openXrecordAtKey(QeDbObject* object, const QeString& key, bool create, std::uint8_t mergeStyle);

// Run-time classes of the database services (xrecords, iterators, summary
// information, file dependencies).
void qedbServicesInitClasses();
void qedbServicesUninitClasses();
