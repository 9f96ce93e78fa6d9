#pragma once

// DXF groups kept in DWG bits: what a proxy holds of an object read from a
// DXF file. Each group is its code (BS) and its value in the bit form of
// the code's value type: BS for flags and 8/16-bit integers, BL for 32-bit,
// two RL for 64-bit, BD for reals, three BD for points, BS length and bytes
// for binary chunks, T for texts and handles (apart, as UTF-16, from data
// version 26 on); ids take no bits: they are the proxy's references, in
// order. A group of code 0 ends the data.
//
// QeProxy2OrigDxfFiler reads or writes a proxy's stored data;
// QeProxy2ProxyDxfFiler writes the same form into an object's DWG stream.

#include <cstdint>
#include <vector>

#include "database/core/QeDbFiler.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "fileio/dwg/QeDwgFileStream.h"

class QeProxyDxfFiler : public QeDbDxfFiler
{
public:
  int filerType() const override { return 0; }
  QeDbDatabase* database() const override { return m_database; }
  QeDbFilerController* controller() const override { return nullptr; }
  bool includesDefaultValues() const override { return false; }
  int precision() const override { throw QeError(eQeNotApplicable); }
  void setPrecision(int) override { throw QeError(eQeNotApplicable); }
  void writeXDataStart() override {}

  int nextItem() override;
  void pushBackItem() override;
  bool atEOF() override;
  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassData(const QeString& name) override;

  bool rdBool() override { return readValue().integer != 0; }
  std::uint8_t rdBoolByte() override { return qedbDxfBoolByte(readValue().integer); }
  std::int8_t rdInt8() override { return std::int8_t(readValue().integer); }
  std::int16_t rdInt16() override { return std::int16_t(readValue().integer); }
  std::int32_t rdInt32() override { return std::int32_t(readValue().integer); }
  std::int64_t rdInt64() override { return readValue().integer; }
  double rdDouble() override { return readValue().real[0]; }
  double rdAngle() override { return readValue().real[0]; }
  void rdString(QeString& value) override { value = readValue().text; }
  QeDbHandle rdHandle() override;
  QeDbObjectId rdObjectId() override { return readValue().id; }
  QeGePoint3d rdPoint3d() override;
  QeGeVector3d rdVector3d() override { return rdPoint3d().asVector(); }
  QeBinaryData rdBinaryChunk() override;

  void wrBool(int code, bool value) override { writeInteger(code, value ? 1 : 0); }
  void wrBoolByte(int code, std::uint8_t byte) override { writeInteger(code, byte); }
  void wrInt8(int code, std::int8_t value) override { writeInteger(code, value); }
  void wrUInt8(int code, std::uint8_t value) override { writeInteger(code, value); }
  void wrInt16(int code, std::int16_t value) override { writeInteger(code, value); }
  void wrUInt16(int code, std::uint16_t value) override { writeInteger(code, value); }
  void wrInt32(int code, std::int32_t value) override { writeInteger(code, value); }
  void wrUInt32(int code, std::uint32_t value) override { writeInteger(code, value); }
  void wrInt64(int code, std::int64_t value) override { writeInteger(code, value); }
  void wrUInt64(int code, std::uint64_t value) override { writeInteger(code, std::int64_t(value)); }
  void wrDouble(int code, double value, int = -1) override { writeReals(code, value, 0.0, 0.0); }
  void wrAngle(int code, double radians, int = -1) override { writeReals(code, radians, 0.0, 0.0); }
  void wrPoint3d(int code, const QeGePoint3d& value, int = -1) override { writeReals(code, value.x, value.y, value.z); }
  void wrVector3d(int code, const QeGeVector3d& value, int = -1) override
  {
    writeReals(code, value.x, value.y, value.z);
  }
  void wrPoint2d(int code, const QeGePoint2d& value, int = -1) override { writeReals(code, value.x, value.y, 0.0); }
  void wrVector2d(int code, const QeGeVector2d& value, int = -1) override { writeReals(code, value.x, value.y, 0.0); }
  void wrScale3d(int code, const QeGeVector3d& value, int = -1) override { writeReals(code, value.x, value.y, value.z); }
  void wrString(int code, const QeString& value) override { writeText(code, value); }
  void wrHandle(int code, const QeDbHandle& value) override { writeText(code, value.toString()); }
  void wrObjectId(int code, const QeDbObjectId& id) override;
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override;

  // Copies every group up to the end of the object (or of the data) into
  // another filer.
  void copyItemsTo(QeDbDxfFiler* to);
  // The group ending the data.
  void writeEnd();

protected:
  QeProxyDxfFiler() = default;
  // Reading over these streams (the same one when strings are not apart).
  void beginReading(QeDwgStream* main, QeDwgStream* text);
  // Writing into these filers.
  void beginWriting(QeDbDwgFiler* main, QeDbDwgFiler* text);
  // Where the id of a written group goes, and where a read one comes from.
  virtual void putReference(int code, const QeDbObjectId& id) = 0;
  virtual QeDbObjectId takeReference() = 0;

  QeDbDatabase* m_database = nullptr;

private:
  struct Value
  {
    std::int64_t integer = 0;
    double real[3] = {0.0, 0.0, 0.0};
    QeString text;
    std::vector<std::uint8_t> bytes;
    QeDbObjectId id;
  };
  enum class State { kBetween, kPeeked, kValueExpected, kWriting };

  bool peek();
  Value readValue();
  Value readValueOf(int code);
  void beginItem(int code);
  void writeInteger(int code, std::int64_t value);
  void writeReals(int code, double x, double y, double z);
  void writeText(int code, const QeString& value);

  QeDwgStream* m_in = nullptr;
  QeDwgStream* m_inText = nullptr;
  QeDbDwgFiler* m_out = nullptr;
  QeDbDwgFiler* m_outText = nullptr;
  State m_state = State::kBetween;
  int m_code = 0;
  bool m_atEnd = false;
  std::int64_t m_savedMain = 0;
  std::int64_t m_savedText = 0;
};

// Reads or writes a proxy's DXF-format data.
class QeProxy2OrigDxfFiler : public QeProxyDxfFiler
{
public:
  QeProxy2OrigDxfFiler() = default;
  ~QeProxy2OrigDxfFiler() override;
  // Over the stored data (strings from their own bits when there are any).
  void setupForReading(const QeProxyStuff* stuff, QeDbDatabase* database);
  // Into the stuff: data, strings apart from version 26, references.
  void setupForCapture(QeProxyStuff* stuff, QeDbDatabase* database);
  // Writing: the end item, then the bit counts; reading: nothing more.
  void finish();

  int dwgVersion(int* maintenance = nullptr) const override;

protected:
  void putReference(int code, const QeDbObjectId& id) override;
  QeDbObjectId takeReference() override;

private:
  const QeProxyStuff* m_source = nullptr;
  QeProxyStuff* m_target = nullptr;
  std::size_t m_nextReference = 0;
  std::int32_t m_dataVersion = 0;
  QeStaticRxObject<QeDwgStream> m_main;
  QeStaticRxObject<QeDwgR21Stream> m_strings;
  bool m_apart = false;
};

// Writes DXF-format data into an object's DWG stream; the stream's own
// string placement decides where texts go, and the ids are written by the
// proxy from its references.
class QeProxy2ProxyDxfFiler : public QeProxyDxfFiler
{
public:
  QeProxy2ProxyDxfFiler(QeDbDwgFiler* out, QeDbDatabase* database);
  int dwgVersion(int* maintenance = nullptr) const override { return m_outFiler->dwgVersion(maintenance); }

protected:
  void putReference(int, const QeDbObjectId&) override {}
  QeDbObjectId takeReference() override { return QeDbObjectId(); }

private:
  QeDbDwgFiler* m_outFiler;
};
