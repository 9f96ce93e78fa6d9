/*
 * Keeps an object's DXF groups as a bit stream and plays them back as a DXF filer. Each item is a
 * 16-bit code followed by a value whose layout depends only on that code's type, so writer and
 * reader must agree on formOf. Strings may go to a second stream, and object ids go to a reference
 * list instead of the bits, so all three must be read in the order they were written. Reading runs
 * on a small state machine driven by peek, and writing passes through beginItem. A begin call or
 * one of the set-ups must come before other use.
 */
#include "fileio/dxf/QeProxyDxfFiler.h"

#include <algorithm>

#include "database/core/QeDxfGroupCodes.h"
#include "kernel/QeError.h"

namespace
{

constexpr int kEndOfData = 0;
constexpr int kSubclassMarker = 100;
constexpr int kExtendedData = 1001;
// Strings of data of this version on go apart, as UTF-16.
constexpr int kStringsApartFrom = 26;
// The length of a chunk is stored in 16 bits, so this is the most it can express.
constexpr std::size_t kLongestChunk = 65535;

enum class Form { kInteger16, kInteger32, kInteger64, kReal, kPoint, kChunk, kText, kId };

// The bit form of a group, by the value type of its code; codes without a
// type are taken as ids, which carry no bits.
Form formOf(int code)
{
  switch (groupCodeValueType(code))
  {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle: return Form::kText;
    case DxfValueType::Bool:
    case DxfValueType::Int8:
    case DxfValueType::Int16: return Form::kInteger16;
    case DxfValueType::Int32: return Form::kInteger32;
    case DxfValueType::Int64: return Form::kInteger64;
    case DxfValueType::Double:
    case DxfValueType::Angle: return Form::kReal;
    case DxfValueType::Point: return Form::kPoint;
    case DxfValueType::BinaryChunk: return Form::kChunk;
    default: return Form::kId;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

void QeProxyDxfFiler::beginReading(QeDwgStream* main, QeDwgStream* text)
{
  // Both pointers may name the same stream, when strings lie among the other values. The output
  // pointers are cleared because a filer is in one mode at a time.
  m_in = main;
  m_inText = text;
  m_out = m_outText = nullptr;
  m_state = State::kBetween;
  m_atEnd = false;
}

// Brings the filer to a state where the next code is known but its value is unread; calling it
// again changes nothing. False means the data has run out, and the code is then 0.
bool QeProxyDxfFiler::peek()
{
  if (!m_in)
    throw QeError(eQeBadDxfSequence);
  if (m_atEnd)
  {
    m_state = State::kPeeked;
    return false;
  }
  if (m_state == State::kValueExpected)
  {
    // A caller may ask for the next code without reading the last value. It is read and dropped
    // here, which moves the text stream or the reference index on as well as the bits.
    readValueOf(m_code);
    m_state = State::kBetween;
  }
  if (m_state == State::kBetween)
  {
    // A BS takes at least two bits; fewer left are the bytes' padding.
    if (m_in->bits().remainingBits() < 2)
    {
      m_atEnd = true;
      m_code = kEndOfData;
      m_state = State::kPeeked;
      m_savedMain = m_in->tell();
      m_savedText = m_inText->tell();
      return false;
    }
    m_code = m_in->rdInt16();
    m_state = State::kPeeked;
    // The positions are taken after the code and before the value; m_code already holds the code,
    // so pushing back need not read it again.
    m_savedMain = m_in->tell();
    m_savedText = m_inText->tell();
  }
  return !m_atEnd;
}

int QeProxyDxfFiler::nextItem()
{
  peek();
  // At the end of the data this returns code 0, and the next peek falls back to the end state.
  m_state = State::kValueExpected;
  return m_code;
}

void QeProxyDxfFiler::pushBackItem()
{
  if (!m_in)
    throw QeError(eQeBadDxfSequence);
  m_state = State::kPeeked;
  // Both streams move back, since the value may have come from either one.
  m_in->seek(m_savedMain, 0);
  m_inText->seek(m_savedText, 0);
}

bool QeProxyDxfFiler::atEOF()
{
  peek();
  return m_atEnd;
}

bool QeProxyDxfFiler::atSubclassDataEnd()
{
  if (!peek())
    return true;
  // A subclass ends at the next marker, at extended data or at the end of the object.
  return m_code == kEndOfData || m_code == kSubclassMarker || m_code == kExtendedData;
}

bool QeProxyDxfFiler::atEndOfObject()
{
  // Extended data still belongs to the object, so unlike atSubclassDataEnd this does not stop at
  // 1001.
  return !peek() || m_code == kEndOfData;
}

bool QeProxyDxfFiler::atExtendedData()
{
  return peek() && m_code == kExtendedData;
}

bool QeProxyDxfFiler::atSubclassData(const QeString& name)
{
  if (!peek() || m_code != kSubclassMarker)
    return false;
  // The name must be read to be compared. A match leaves the marker consumed; a mismatch pushes it
  // back, so the caller can try another name on it.
  m_state = State::kValueExpected;
  if (readValue().text == name)
    return true;
  pushBackItem();
  return false;
}

QeProxyDxfFiler::Value QeProxyDxfFiler::readValue()
{
  // One value per code: a second read without nextItem in between throws, as does a read past the
  // end.
  if (m_state != State::kValueExpected || m_atEnd)
    throw QeError(eQeBadDxfSequence);
  Value value = readValueOf(m_code);
  m_state = State::kBetween;
  return value;
}

QeProxyDxfFiler::Value QeProxyDxfFiler::readValueOf(int code)
{
  Value value;
  switch (formOf(code))
  {
    case Form::kInteger16: value.integer = m_in->rdInt16(); break;
    case Form::kInteger32: value.integer = m_in->rdInt32(); break;
    case Form::kInteger64:
    {
      // The low half comes first. Going through 32 unsigned bits stops its sign from spreading
      // upward: halves of -1 and 0 give 4294967295, not -1.
      const std::uint64_t low = std::uint32_t(m_in->rdInt32Raw());
      const std::uint64_t high = std::uint32_t(m_in->rdInt32Raw());
      value.integer = std::int64_t(low | (high << 32));
      break;
    }
    case Form::kReal: value.real[0] = m_in->rdDouble(); break;
    case Form::kPoint:
      for (double& r : value.real)
        r = m_in->rdDouble();
      break;
    case Form::kChunk:
    {
      // The length is unsigned although read as a signed short, so a stored -1 means 65535.
      const std::uint16_t length = std::uint16_t(m_in->rdInt16());
      // Checked before the resize, so a damaged length neither allocates nor reads beyond what the
      // stream still holds.
      if (m_in->bits().remainingBits() / 8 < length)
        throw QeError(eQeEndOfFile);
      value.bytes.resize(length);
      if (length)
        m_in->rdBytes(value.bytes.data(), length);
      break;
    }
    case Form::kText: value.text = m_inText->rdString(); break;
    case Form::kId: value.id = takeReference(); break;
  }
  // A value read as another type than its code's still answers.
  if (formOf(code) == Form::kReal || formOf(code) == Form::kPoint)
    value.integer = std::int64_t(std::clamp(value.real[0], -9.2e18, 9.2e18));
  else if (formOf(code) != Form::kText)
    value.real[0] = double(value.integer);
  return value;
}

QeDbHandle QeProxyDxfFiler::rdHandle()
{
  // Handles are kept as the text of the group.
  return QeDbHandle::fromString(readValue().text);
}

QeGePoint3d QeProxyDxfFiler::rdPoint3d()
{
  // The three coordinates are one value, taken by a single read.
  const Value value = readValue();
  return QeGePoint3d(value.real[0], value.real[1], value.real[2]);
}

QeBinaryData QeProxyDxfFiler::rdBinaryChunk()
{
  const Value value = readValue();
  return QeBinaryData(value.bytes.data(), value.bytes.size());
}

void QeProxyDxfFiler::copyItemsTo(QeDbDxfFiler* to)
{
  // Stops before the end mark, which is not copied; extended data is.
  while (!atEndOfObject())
  {
    QeResBufPtr item = readRb();
    to->writeRb(item.get());
  }
}

// ---------------------------------------------------------------------------
// Writing

void QeProxyDxfFiler::beginWriting(QeDbDwgFiler* main, QeDbDwgFiler* text)
{
  m_out = main;
  m_outText = text;
  m_in = m_inText = nullptr;
  m_state = State::kWriting;
}

void QeProxyDxfFiler::beginItem(int code)
{
  // Each item starts here, so writing while set up for reading throws before anything is stored.
  if (m_state != State::kWriting || !m_out)
    throw QeError(eQeBadDxfSequence);
  m_out->wrInt16(std::int16_t(code));
}

void QeProxyDxfFiler::writeInteger(int code, std::int64_t value)
{
  // Forms with another layout are handed on before beginItem; otherwise the code would be written
  // twice.
  switch (formOf(code))
  {
    case Form::kReal:
    case Form::kPoint: writeReals(code, double(value), 0.0, 0.0); return;
    case Form::kText: writeText(code, QeString::fromUtf8(std::to_string(value))); return;
    default: break;
  }
  beginItem(code);
  switch (formOf(code))
  {
    case Form::kInteger16: m_out->wrInt16(std::int16_t(value)); break;
    case Form::kInteger32: m_out->wrInt32(std::int32_t(value)); break;
    case Form::kInteger64:
      // Low half, then high half, as readValueOf takes them.
      m_out->wrInt32Raw(std::int32_t(std::uint32_t(std::uint64_t(value))));
      m_out->wrInt32Raw(std::int32_t(std::uint32_t(std::uint64_t(value) >> 32)));
      break;
    // A number under a chunk code becomes a chunk of length 0, so the reader still finds a
    // complete item.
    case Form::kChunk: m_out->wrInt16(0); break;
    default: putReference(code, QeDbObjectId()); break;
  }
}

void QeProxyDxfFiler::writeReals(int code, double x, double y, double z)
{
  switch (formOf(code))
  {
    case Form::kReal:
      beginItem(code);
      m_out->wrDouble(x);
      return;
    case Form::kPoint:
      beginItem(code);
      m_out->wrDouble(x);
      m_out->wrDouble(y);
      m_out->wrDouble(z);
      return;
    case Form::kText: writeText(code, QeString::fromUtf8(std::to_string(x))); return;
    // The fraction is cut off under an integer code, so 2.7 is stored as 2. This cannot loop,
    // because writeInteger hands back only real and point codes, which are handled above.
    default: writeInteger(code, std::int64_t(std::clamp(x, -9.2e18, 9.2e18))); return;
  }
}

void QeProxyDxfFiler::writeText(int code, const QeString& value)
{
  if (formOf(code) != Form::kText)
  {
    // A text under a code of another type keeps the code; the value is
    // that type's zero.
    if (formOf(code) == Form::kId)
      wrObjectId(code, QeDbObjectId());
    else
      writeInteger(code, 0);
    return;
  }
  beginItem(code);
  m_outText->wrString(value);
}

void QeProxyDxfFiler::wrObjectId(int code, const QeDbObjectId& id)
{
  if (formOf(code) != Form::kId)
  {
    // Under a text code the id is kept as its handle's text, empty for a null id; under a numeric
    // code writeText turns it into 0.
    writeText(code, id.isNull() ? QeString() : id.handle().toString());
    return;
  }
  beginItem(code);
  putReference(code, id);
}

void QeProxyDxfFiler::wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count)
{
  // Refused whatever the code's type, before anything is written.
  if (count > kLongestChunk)
    throw QeError(eQeInvalidInput);
  if (formOf(code) != Form::kChunk)
  {
    writeInteger(code, 0);
    return;
  }
  beginItem(code);
  m_out->wrInt16(std::int16_t(std::uint16_t(count)));
  if (count)
    m_out->wrBytes(bytes, std::uint32_t(count));
}

void QeProxyDxfFiler::writeEnd()
{
  // Only the code is written, with no value after it; readers stop at the 0.
  beginItem(kEndOfData);
}

// ---------------------------------------------------------------------------
// QeProxy2OrigDxfFiler

QeProxy2OrigDxfFiler::~QeProxy2OrigDxfFiler()
{
  if (m_target)
    m_main.detachBuffer();
}

int QeProxy2OrigDxfFiler::dwgVersion(int* maintenance) const
{
  // The data version packs two numbers: the low 16 bits are the version and the high 16 the
  // maintenance release, so 0x00030020 gives 32 and 3. The unsigned cast keeps the shift free of
  // sign bits.
  if (maintenance)
    *maintenance = int(std::uint32_t(m_dataVersion) >> 16);
  return m_dataVersion & 0xFFFF;
}

void QeProxy2OrigDxfFiler::setupForReading(const QeProxyStuff* stuff, QeDbDatabase* database)
{
  m_database = database;
  m_source = stuff;
  m_target = nullptr;
  m_nextReference = 0;
  m_dataVersion = stuff->dataVersion;
  // The recorded bit count is capped by the bytes really held: 100 bits claimed over 12 bytes are
  // read as 96.
  const std::uint64_t bits = std::min<std::uint64_t>(stuff->dataBits, std::uint64_t(stuff->data.size()) * 8);
  m_main.attachBits(stuff->data.data(), bits);
  // Whether strings lie apart is told by the data itself and not by its version; with no string
  // data, text is read from the main stream.
  m_apart = !stuff->stringData.empty();
  if (m_apart)
  {
    const std::uint64_t stringBits =
        std::min<std::uint64_t>(stuff->stringDataBits, std::uint64_t(stuff->stringData.size()) * 8);
    m_strings.attachBits(stuff->stringData.data(), stringBits);
  }
  beginReading(&m_main, m_apart ? static_cast<QeDwgStream*>(&m_strings) : &m_main);
}

void QeProxy2OrigDxfFiler::setupForCapture(QeProxyStuff* stuff, QeDbDatabase* database)
{
  m_database = database;
  m_source = nullptr;
  m_target = stuff;
  // The version must be in place before the capture starts, as it decides where strings go. The
  // earlier contents are dropped.
  m_dataVersion = stuff->dataVersion;
  stuff->data.clear();
  stuff->stringData.clear();
  stuff->references.clear();
  stuff->dataBits = stuff->stringDataBits = 0;
  m_main.attachForWriting(stuff->data);
  // Only the low 16 bits are compared, so a maintenance number in the high bits cannot affect the
  // choice.
  m_apart = (m_dataVersion & 0xFFFF) >= kStringsApartFrom;
  if (m_apart)
    m_strings.attachForWriting(stuff->stringData);
  beginWriting(&m_main, m_apart ? static_cast<QeDbDwgFiler*>(&m_strings) : &m_main);
}

void QeProxy2OrigDxfFiler::finish()
{
  // After reading there is nothing to store; only the source is let go.
  if (!m_target)
  {
    m_source = nullptr;
    return;
  }
  writeEnd();
  // Measured after writeEnd, so the end mark is part of the count.
  const std::int64_t bits = m_main.tell();
  const std::int64_t stringBits = m_apart ? m_strings.tell() : 0;
  // The counts are stored in 32 bits, and a longer capture is refused instead of being cut short.
  if (bits > 0xFFFFFFFFll || stringBits > 0xFFFFFFFFll)
    throw QeError(eQeInvalidInput);
  // The buffers are detached before the resize below, which may move their storage.
  m_main.detachBuffer();
  if (m_apart)
    m_strings.detachBuffer();
  m_target->dataBits = std::uint32_t(bits);
  // Rounds up to whole bytes: 13 bits need (13 + 7) / 8 = 2.
  m_target->data.resize((std::size_t(bits) + 7) / 8);
  m_target->stringDataBits = std::uint32_t(stringBits);
  m_target->stringData.resize((std::size_t(stringBits) + 7) / 8);
  m_target = nullptr;
}

void QeProxy2OrigDxfFiler::putReference(int code, const QeDbObjectId& id)
{
  // Codes outside 330-369 keep their code in the bits; the kind is only
  // how the id is written to DWG.
  if (m_target)
    m_target->references.push_back(QeProxyReference{id, (code - 330) / 10});
}

QeDbObjectId QeProxy2OrigDxfFiler::takeReference()
{
  // References are handed out strictly in stored order, so each id item must take exactly one.
  // Running past the list throws.
  if (!m_source || m_nextReference >= m_source->references.size())
    throw QeError(eQeInvalidIndex);
  return m_source->references[m_nextReference++].id;
}

// ---------------------------------------------------------------------------
// QeProxy2ProxyDxfFiler

QeProxy2ProxyDxfFiler::QeProxy2ProxyDxfFiler(QeDbDwgFiler* out, QeDbDatabase* database) : m_outFiler(out)
{
  m_database = database;
  // The same filer serves as main and text output, so strings are passed to it in their place
  // among the other values.
  beginWriting(out, out);
}
