/*
 * Holds an embedded object as header words and a block of raw bytes, and writes both back in the
 * layout they were read in. Objects made through the class come from newHandler, which prefers a
 * handler supplied by an application module and falls back to the simplest one. load and save
 * mirror each other field by field through the little-endian helpers, so a change to one needs the
 * same change in the other.
 */
#include "fonts/QeOleItemHandler.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"

namespace {
QeRxObjectPtr newHandler();

// A module named as the class may carry a fuller handler: once loaded, it
// has given the class its own creation function.
QeRxObjectPtr fullerHandler() {
  QeRxDynamicLinker* linker = GetDynamicLinker();
  QeRxClass* cls = QeOleItemHandler::desc();
  if (!linker || !cls) return QeRxObjectPtr();
  const QeRxModulePtr module = linker->loadApplicationModule(QeString(u"QeOleItemHandler"), true);
  // A creation function that is still newHandler means the module brought none of its own. Without
  // this test newInstance would run newHandler, which would come back here and never end.
  if (!module || cls->constructorFunction() == &newHandler || !cls->constructorFunction()) return QeRxObjectPtr();
  return cls->newInstance();
}

QeRxObjectPtr newHandler() {
  if (QeRxObjectPtr fuller = fullerHandler()) return fuller;
  return QeRxObjectPtr(QeOleItemHandler::create().get());
}

std::uint32_t read32(QeStreamBuf& s) {
  std::uint8_t b[4];
  s.readBytes(b, 4);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint16_t read16(QeStreamBuf& s) {
  std::uint8_t b[2];
  s.readBytes(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
void write32(QeStreamBuf& s, std::uint32_t v) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                       static_cast<std::uint8_t>(v >> 24)};
  s.writeBytes(b, 4);
}
void write16(QeStreamBuf& s, std::uint16_t v) {
  std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  s.writeBytes(b, 2);
}
}  // namespace

QE_RX_DEFINE_MEMBERS(QeOleItemHandler, QeRxObject, u"QeOleItemHandler", &newHandler)
QE_RX_DEFINE_MEMBERS(QeOleItemHandlerBase, QeOleItemHandler, u"QeOleItemHandlerBase", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeOleItemInitStream, QeStreamBuf, u"QeOleItemInitStream", QE_RX_NO_CONS)

QeSmartPtr<QeOleItemHandler> QeOleItemHandler::create() {
  return QeRxObjectImpl<QeOleItemSimplestHandler, QeOleItemHandler>::createObject();
}

void QeOleItemSimplestHandler::load(QeStreamBuf& stream) {
  m_word1 = read32(stream);
  m_word2 = read32(stream);
  m_word3 = read32(stream);
  m_word4 = read16(stream);
  m_word5 = read32(stream);
  // The byte count is stored just ahead of the bytes, so it has to be read before readData looks
  // at the stream position.
  readData(read32(stream), stream);
}

void QeOleItemSimplestHandler::save(QeStreamBuf& stream) const {
  write32(stream, m_word1);
  write32(stream, m_word2);
  write32(stream, m_word3);
  write16(stream, m_word4);
  write32(stream, m_word5);
  write32(stream, dataSize());
  writeData(stream);
}

void QeOleItemSimplestHandler::writeData(QeStreamBuf& stream) const {
  if (!m_data.empty()) stream.writeBytes(m_data.data(), m_data.size());
}

void QeOleItemSimplestHandler::readData(std::uint32_t size, QeStreamBuf& stream) {
  std::uint64_t at = stream.tell(), length = stream.length();
  // The position is tested first because length - at is unsigned and would wrap. With length 100
  // and position 90 a size of 10 passes and 11 raises, before m_data is resized.
  if (at > length || size > length - at) throw QeError(eQeInvalidIndex);
  m_data.resize(size);
  if (size) stream.readBytes(m_data.data(), size);
}

void qeOleInitClasses() {
  // Base classes are registered before those derived from them; qeOleUninitClasses goes the other
  // way.
  QeOleItemHandler::rxInit();
  QeOleItemHandlerBase::rxInit();
  QeOleItemInitStream::rxInit();
}

void qeOleUninitClasses() {
  QeOleItemInitStream::rxUninit();
  QeOleItemHandlerBase::rxUninit();
  QeOleItemHandler::rxUninit();
}
