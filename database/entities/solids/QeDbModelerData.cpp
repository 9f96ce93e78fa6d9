/*
 * Moves the data of solid modeler bodies between a modeler and DWG or DXF filers, as text (SAT) or
 * binary (SAB). For DWG, qedbWriteModelerData lets the modeler write into a memory stream before
 * the filer gets anything, and qedbReadModelerData hands the modeler a stream or a DwgAcisStream
 * view of the filer itself. For DXF, DxfOutSatStream cuts the text into groups 1 and 3 and
 * qedbReadDxfSat joins them again. Files hold the text mirrored, other filers hold it plain. The
 * last part handles identifiers and a locked table of body streams kept per database by handle.
 */
#include "database/entities/solids/QeDbModelerData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <map>
#include <mutex>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"

namespace {

constexpr std::uint32_t kBlockSize = 4096;

// Decides three things below: whether text is mirrored, whether binary data carry a length, and
// whether the filer's version limits the modeler's.
bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == 0; }

// Stops a damaged count before memory is taken for it: 5000 with 120 bytes left raises an error. A
// negative bytesRemaining means that the filer cannot tell, and then only negative counts are
// refused.
std::uint32_t boundedCount(std::int32_t count, const QeDbDwgFiler* filer) {
  const std::int64_t left = filer->bytesRemaining();
  if (count < 0 || (left >= 0 && count > left)) throw QeError(eQeObjectImproperlyRead);
  return static_cast<std::uint32_t>(count);
}

// A filer moves at most 4 GB of raw bytes a call: longer runs go in parts.
template <class Step>
void inFilerRuns(std::uint64_t count, Step step) {
  for (std::uint64_t done = 0; done < count;) {
    // A run of 5368709120 bytes goes as 4294967295 and then 1073741825. A count of 0 makes no
    // call.
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, UINT32_MAX));
    step(done, n);
    done += n;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The byte view over a DWG filer

DwgAcisStream::DwgAcisStream() = default;
DwgAcisStream::~DwgAcisStream() = default;

void DwgAcisStream::hold(QeDbDwgFiler* filer) {
  m_filer = filer;
  m_start = 0;
  m_moved = 0;
  m_tells = false;
  if (!filer) return;
  // A filer that cannot tell (one that only collects what is written) is
  // followed by counting the bytes that pass.
  try {
    m_start = filer->tell();
    m_tells = true;
  } catch (const QeError& error) {
    // Any other error is a real failure and goes on to the caller. After eQeNotApplicable m_tells
    // stays false, and seek refuses to work.
    if (error.code() != eQeNotApplicable) throw;
  }
}

// The unit is how many of the filer's positions make one byte, and the range is given in those
// positions: with unit 8 a range of 800 makes a view of 100 bytes. A unit of 0 counts as 1.
void DwgAcisStream::setReadRange(QeDbDwgFiler* filer, std::uint64_t unit, std::uint64_t range) {
  m_unit = unit ? unit : 1;
  m_length = range / m_unit;
  hold(filer);
}

void DwgAcisStream::setWriteTarget(QeDbDwgFiler* filer) {
  hold(filer);
  m_length = 65535;
}

// Only the view moves the filer while it is in use: the bytes it moved are
// the filer's distance from the start, without asking the filer each time.
std::uint64_t DwgAcisStream::tell() { return m_moved; }

void DwgAcisStream::truncate() { throw QeError(eQeNotApplicable); }

std::uint64_t DwgAcisStream::seek(std::int64_t offset, int origin) {
  if (!m_tells) throw QeError(eQeNotApplicable);
  const std::int64_t unit = static_cast<std::int64_t>(m_unit);
  // Offsets are bytes of the view, scaled to filer positions: with unit 8, offset 10 from the
  // start goes to m_start + 80. An origin other than start or current is refused.
  if (origin == kQeSeekFromStart)
    m_filer->seek(m_start + offset * unit, kQeSeekFromStart);
  else if (origin == kQeSeekFromCurrent)
    m_filer->seek(offset * unit, kQeSeekFromCurrent);
  else
    throw QeError(eQeNotApplicable);
  // Counted afresh from the filer's own position, so that m_moved stays right for the range
  // checks. The target itself is not checked here; the next read past the range fails.
  m_moved = static_cast<std::uint64_t>(m_filer->tell() - m_start) / m_unit;
  return m_moved;
}

std::uint8_t DwgAcisStream::readByte() {
  if (m_filer.isNull() || tell() >= m_length) throw QeError(eQeEndOfFile);
  const std::uint8_t b = m_filer->rdUInt8();
  ++m_moved;
  return b;
}

void DwgAcisStream::readBytes(void* buffer, std::uint64_t count) {
  // Reading nothing succeeds even without a filer or at the end of the range.
  if (!count) return;
  // Nothing past the range: what follows it is the record's next field.
  if (m_filer.isNull() || m_moved > m_length || count > m_length - m_moved) throw QeError(eQeEndOfFile);
  auto* at = static_cast<std::uint8_t*>(buffer);
  if (count <= UINT32_MAX)
    m_filer->rdBytes(at, static_cast<std::uint32_t>(count));
  else
    inFilerRuns(count, [&](std::uint64_t done, std::uint32_t n) { m_filer->rdBytes(at + done, n); });
  m_moved += count;
}

void DwgAcisStream::writeByte(std::uint8_t value) {
  if (m_filer.isNull()) throw QeError(eQeNotApplicable);
  m_filer->wrUInt8(value);
  ++m_moved;
}

void DwgAcisStream::writeBytes(const void* buffer, std::uint64_t count) {
  if (m_filer.isNull()) throw QeError(eQeNotApplicable);
  const auto* at = static_cast<const std::uint8_t*>(buffer);
  // Unlike the reads, writes are not held to m_length.
  inFilerRuns(count, [&](std::uint64_t done, std::uint32_t n) { m_filer->wrBytes(at + done, n); });
  m_moved += count;
}

QeSmartPtr<DwgAcisStream> createDwgAcisStream() { return QeRxObjectImpl<DwgAcisStream>::createObject(); }

std::uint32_t qedbAcisVersionForFiler(const QeDbFiler* filer) {
  // 0 stands for no limit by file version, since data passed within the program need not suit an
  // older release.
  if (!isFileFiler(filer)) return 0;
  const int v = filer->dwgVersion();
  if (v <= QeDbVersion::kAC1014) return 106;
  if (v <= QeDbVersion::kAC1015) return 400;
  if (v <= QeDbVersion::kAC1018) return 20800;
  if (v <= QeDbVersion::kAC1021) return 21200;
  if (v < QeDbVersion::kAC1027) return 21500;
  if (v == QeDbVersion::kAC1027) return 21800;
  // Versions after kAC1027 have no entry. qedbWriteModelerData catches this error and writes an
  // empty body, whereas qedbWriteDxfSat lets it through.
  throw QeError(eQeInvalidInput);
}

std::uint32_t qedbAcisVersionToWrite(const QeDbFiler* filer, QeModelerGeometry* modeler) {
  std::uint32_t v = qedbAcisVersionForFiler(filer);
  if (v >= 21200 && modeler) {
    std::uint32_t word = 0;
    // Called without a stream, so that the modeler only reports its own version word.
    modeler->in(nullptr, &word, true);
    std::uint32_t own = QeAcisWord::version(word);
    if (own < 400) own = 400;
    // The lower of the two versions is used, but the modeler's counts as at least 400. For a file
    // at 21500, a modeler at 20800 gives 20800 and one at 106 gives 400.
    v = std::min(v, own);
  }
  return v;
}

void qedbMirrorSat(std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    // For 0x21 to 0x7E the step undoes itself, so one function serves reading and writing: 'A'
    // (0x41) becomes 0x5E, and 0x9F - 0x5E is 0x41 again. Blanks and line ends stay as they are.
    if (b >= 0x21 && b <= 0x7F)
      bytes[i] = static_cast<std::uint8_t>(0x9F - b);
    else if (b == 0x09)
      bytes[i] = 0x20;
  }
}

void qedbWriteSatBlocks(QeDbDwgFiler* filer, QeStreamBuf* stream) {
  const bool mirror = isFileFiler(filer);
  std::uint64_t remaining = stream->length() - stream->tell();
  std::uint8_t block[kBlockSize];
  while (remaining > 0) {
    // Each block is its length and then its bytes, and a length of 0 ends the list: 10000 bytes go
    // as 4096, 4096, 1808 and 0. Mirroring works on the local copy and leaves the stream
    // unchanged.
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockSize, remaining));
    stream->readBytes(block, n);
    if (mirror) qedbMirrorSat(block, n);
    filer->wrInt32(static_cast<std::int32_t>(n));
    filer->wrBytes(block, n);
    remaining -= n;
  }
  filer->wrInt32(0);
}

QeMemoryStreamPtr qedbReadSatBlocks(QeDbDwgFiler* filer) {
  const bool mirror = isFileFiler(filer);
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(1024);
  std::vector<std::uint8_t> buffer;
  // Blocks may have any length here, not just the writer's 4096, so the buffer grows to the
  // largest one met.
  for (std::uint32_t n = boundedCount(filer->rdInt32(), filer); n != 0; n = boundedCount(filer->rdInt32(), filer)) {
    if (buffer.size() < n) buffer.resize(n);
    filer->rdBytes(buffer.data(), n);
    if (mirror) qedbMirrorSat(buffer.data(), n);
    stream->writeBytes(buffer.data(), n);
  }
  // Back to the start, so that the modeler reads from the first byte.
  stream->rewind();
  return stream;
}

bool qedbWriteModelerData(QeDbDwgFiler* filer, QeModelerGeometry* modeler, bool saveFlag) {
  // A body read on demand gives its place to the one it builds: held here,
  // it outlives a first write that failed (short of memory) for the second.
  const QeModelerGeometryPtr keep(modeler);
  // Releases after kAC1015 take binary data first, older ones text.
  int format = filer->dwgVersion() > QeDbVersion::kAC1015 ? 2 : 1;
  QeMemoryStreamPtr stream;
  bool ok = false;
  if (modeler) {
    try {
      const std::uint32_t v = qedbAcisVersionToWrite(filer, modeler);
      stream = QeMemoryStream::createNew(1024);
      ok = modeler->out(stream.get(), v | (format == 2 ? QeAcisWord::kSab : QeAcisWord::kSat), saveFlag) == 0 &&
           stream->length() > 0;
      if (!ok && format == 2) {
        format = 1;
        // The failed binary try may have left bytes behind; the stream is emptied so that the text
        // does not follow them.
        stream->rewind();
        stream->truncate();
        ok = modeler->out(stream.get(), v | QeAcisWord::kSat, saveFlag) == 0 && stream->length() > 0;
      }
    } catch (...) {
      // Whatever the modeler throws, the drawing is still written.
      ok = false;
    }
  }
  // The first value tells whether the body is empty, which is why the modeler had to finish before
  // anything reached the filer. Readers stop after a true.
  filer->wrBool(!ok);
  if (!ok) return false;
  stream->rewind();
  filer->wrBool(format < 2);
  filer->wrInt16(static_cast<std::int16_t>(format));
  if (format == 1) {
    qedbWriteSatBlocks(filer, stream.get());
    return true;
  }
  // Only filers other than files get the byte count; qedbReadModelerData expects it under the same
  // test, so both must change together.
  if (!isFileFiler(filer)) filer->wrInt32(static_cast<std::int32_t>(stream->length()));
  DwgAcisStream target;
  target.setWriteTarget(filer);
  stream->copyRangeTo(&target);
  return true;
}

bool qedbReadModelerData(QeDbDwgFiler* filer, QeModelerGeometry* (*acquire)(void*), void* owner, bool option) {
  if (filer->rdBool()) return false;
  filer->rdBool();  // the text flag follows the format
  const int format = filer->rdInt16();
  if (format == 1) {
    QeMemoryStreamPtr stream = qedbReadSatBlocks(filer);
    // acquire is called only when there are data to read, so an empty body never asks the owner
    // for a modeler.
    acquire(owner)->in(stream.get(), nullptr, option);
    return true;
  }
  if (format != 2) throw QeError(eQeInvalidInput);
  DwgAcisStream view;
  if (isFileFiler(filer)) {
    // No length in files: the SAB data end with their end record, and the
    // record's next field follows its last byte.
    const std::int64_t left = filer->bytesRemaining();
    // File positions count bits, hence unit 8 and the remaining bytes times 8. If the filer cannot
    // tell what is left, the range is in effect open.
    view.setReadRange(filer, 8, left < 0 ? UINT64_MAX : static_cast<std::uint64_t>(left) * 8);
    acquire(owner)->in(&view, nullptr, option);
    return true;
  }
  const std::uint32_t n = boundedCount(filer->rdInt32(), filer);
  view.setReadRange(filer, 1, n);
  if (filer->filerType() == QeDbFilerType::kUndo) {
    // The undo data go on changing: the modeler gets bytes of its own.
    std::vector<std::uint8_t> bytes(n);
    view.readBytes(bytes.data(), n);
    QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
    acquire(owner)->in(stream.get(), nullptr, option);
    return true;
  }
  acquire(owner)->in(&view, nullptr, option);
  // Whatever the modeler left of the counted bytes is skipped, so the next
  // field is read where it stands.
  for (std::uint8_t skip[256]; view.bytesLeft() > 0;)
    view.readBytes(skip, std::min<std::uint64_t>(view.bytesLeft(), sizeof skip));
  return true;
}

// ---------------------------------------------------------------------------
// DXF

namespace {

// Where a full piece is cut when the next byte continues a multibyte
// character: before that character, so that each group converts whole, and
// before any blanks in front of it, since a short piece ending in a blank
// ends its line on reading. 0 when no such place exists.
std::size_t cutBeforeCharacter(std::string_view line) {
  // Steps back over the continuation bytes to the lead byte, then over the blanks before it. With
  // "a", a blank, 0xE2 and 0x82 in the line and 0xAC to come, the cut falls right after "a" and
  // the other three bytes move to the next piece.
  std::size_t end = line.size();
  while (end > 0 && (static_cast<std::uint8_t>(line[end - 1]) & 0xC0) == 0x80) --end;
  if (end == 0 || static_cast<std::uint8_t>(line[end - 1]) < 0xC0) return 0;
  --end;
  while (end > 0 && line[end - 1] == ' ') --end;
  return end;
}

}  // namespace

DxfOutSatStream::DxfOutSatStream() = default;

DxfOutSatStream::~DxfOutSatStream() {
  // An exception leaving a destructor would end the program, so the last flush must not let the
  // filer's error out.
  try {
    flushLine(1);
  } catch (const QeError&) {
    // A writer that failed has said so on its earlier groups.
  }
}

void DxfOutSatStream::attachFiler(QeDbDxfFiler* filer) {
  m_filer = filer;
  m_transform = filer && isFileFiler(filer);
}

void DxfOutSatStream::flushLine(int code) {
  if (m_used == 0) return;
  // The filer's 8-bit writer: text files take 7-bit text as it stands,
  // other filers convert it. Without a filer the text goes nowhere.
  const std::size_t used = m_used;
  // Emptied before the write: if the filer throws, the destructor's flush finds nothing and does
  // not send the same text again.
  m_used = 0;
  if (!m_filer.isNull()) m_filer->wrAnsiString(code, std::string_view(m_line, used));
}

void DxfOutSatStream::cutFullLine(std::uint8_t next) {
  // Only when the next byte continues a character does the place of the cut matter; otherwise the
  // whole line goes out as group 3, which says that the text continues.
  const std::size_t cut = (next & 0xC0) == 0x80 ? cutBeforeCharacter(std::string_view(m_line, m_used)) : 0;
  if (cut == 0) {
    flushLine(3);
    return;
  }
  const std::size_t rest = m_used - cut;
  m_used = cut;
  flushLine(3);
  // flushLine resets only the count, so the tail is still in m_line. It moves to the front and
  // begins the next piece; memmove is needed as the two places may overlap.
  std::memmove(m_line, m_line + cut, rest);
  m_used = rest;
}

void DxfOutSatStream::writeBytes(const void* buffer, std::uint64_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == '\t' || b == ' ') {
      if (m_used == kLine) flushLine(3);
      m_line[m_used++] = ' ';
    } else if (b == '\r' || b == '\n') {
      flushLine(1);
      // Two line end characters in a row count as one. If the pair is split between two calls, the
      // second one finds an empty line and flushLine writes nothing.
      if (i + 1 < count && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n')) ++i;
    } else {
      if (m_used == kLine) cutFullLine(b);
      // Mirrored here byte by byte, after cutting. Bytes above 0x7E stay as they are, so
      // cutBeforeCharacter still recognises multibyte characters in the mirrored line.
      m_line[m_used++] = static_cast<char>(m_transform && b <= 0x7E ? 0x9F - b : b);
    }
  }
}

// Plain text that passes through DxfOutSatStream like a modeler's own, so it is cut at its line
// ends and mirrored for files.
const char* qedbEmptyBodySat() {
  return "400 1 1 0\n"
         "23 Halvergild ACIS Builder 12 ACIS 4.00 NT 24 Wed May 02 09:40:07 2007\n"
         "25.399999999999999 9.9999999999999995e-007 1e-010\n"
         "body $-1 $-1 $-1 $-1 #\n"
         "End-of-ACIS-data";
}

void qedbWriteDxfSatText(QeDbDxfFiler* filer, QeModelerGeometry* modeler, std::uint32_t word) {
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(1024);
  const int result = modeler->out(stream.get(), word, true);
  DxfOutSatStream sat;
  sat.attachFiler(filer);
  // A modeler that cannot write its body still leaves a readable one in the drawing, and whatever
  // it put into the stream is dropped.
  if (result != 0) {
    const char* empty = qedbEmptyBodySat();
    sat.writeBytes(empty, std::strlen(empty));
  } else {
    stream->seek(0, kQeSeekFromStart);
    stream->copyRangeTo(&sat);
  }
  // Sends a last line without a line end. Done here and not left to the destructor, which would
  // swallow the filer's error.
  sat.flushLine(1);
}

void qedbWriteDxfSat(QeDbDxfFiler* filer, QeModelerGeometry* modeler) {
  // Written even without a modeler; the reader takes this group and drops its value.
  filer->wrInt16(70, 1);
  if (!modeler) return;
  qedbWriteDxfSatText(filer, modeler, qedbAcisVersionToWrite(filer, modeler) | QeAcisWord::kSat);
}

void qedbReadDxfSat(QeDbDxfFiler* filer, QeStreamBuf* out) {
  const bool mirror = isFileFiler(filer);
  bool pending = false;
  std::string line;
  line.reserve(512);
  std::string value;
  const auto take = [&]() {
    filer->rdAnsiString(value);
    line += value;
  };
  const auto emit = [&](bool newline) {
    if (mirror) qedbMirrorSat(reinterpret_cast<std::uint8_t*>(line.data()), line.size());
    if (newline) line += '\n';
    if (!line.empty()) out->writeBytes(line.data(), line.size());
    line.clear();
  };
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    if (code == 1 || code == 3) {
      if (!pending) line.clear();
      take();
      if (code == 1) {
        pending = false;
        // Group 1 ends the line: after two full pieces of 255 characters, a group 1 of 40 gives
        // one line of 550 characters and a newline.
        emit(true);
      } else if (line.size() >= 255) {
        pending = true;
      } else {
        // A group 3 that leaves the line under 255 characters is passed on at once. The line goes
        // on with the next group unless the piece ends in a blank, which ends it.
        emit(!line.empty() && line.back() == ' ');
      }
    } else if (code == 70) {
      filer->rdInt16();
    } else {
      // The first group that is not body text belongs to the caller's next field and is handed
      // back.
      filer->pushBackItem();
      break;
    }
  }
  // A long piece that no group 1 followed is still passed on, as a finished line.
  if (pending) emit(true);
}

// ---------------------------------------------------------------------------
// Identifiers

bool QeDbModelerGuid::operator==(const QeDbModelerGuid& o) const {
  return data1 == o.data1 && data2 == o.data2 && data3 == o.data3 && std::equal(data4, data4 + 8, o.data4);
}

QeString qedbFormatGuid(const QeDbModelerGuid& g) {
  char text[40];
  // 38 characters and the closing zero, which fit into the 40. The first two bytes of data4 form a
  // group of their own before the last dash.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.data1),
                unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return QeString::fromUtf8(text);
}

QeDbModelerGuid qedbParseGuid(const QeString& text) {
  if (text.length() != 38 || text[0] != u'{' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' ||
      text[24] != u'-' || text[37] != u'}')
    throw QeError(eQeInvalidInput);
  // A field with a character that is not a hexadecimal digit reads as 0.
  const auto hex = [&](int from, int to) -> std::uint32_t {
    std::uint32_t v = 0;
    for (int i = from; i <= to; ++i) {
      const char16_t c = text[i];
      int d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        return 0;
      // Each digit moves the value up by four bits: "2A" gives 2 and then 2 * 16 + 10 = 42.
      v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
  };
  QeDbModelerGuid g;
  g.data1 = hex(1, 8);
  g.data2 = static_cast<std::uint16_t>(hex(10, 13));
  g.data3 = static_cast<std::uint16_t>(hex(15, 18));
  // Where each byte of data4 starts; the step from 22 to 25 passes the dash at 24. Each byte is a
  // field of its own, so a bad digit here clears only that byte.
  static const int kAt[] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(hex(kAt[i], kAt[i] + 1));
  return g;
}

// ---------------------------------------------------------------------------
// Bodies by handle

void qedbPutModelerStream(QeDbDatabase* db, std::uint64_t handle, const QeStreamBufPtr& stream) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  if (!impl) throw QeError(eQeNoDatabase);
  std::lock_guard<std::mutex> guard(impl->m_modelerStreamsLock);
  // emplace keeps the entry already there, so a second stream for the same handle is ignored until
  // the first has been taken.
  impl->m_modelerStreams.emplace(handle, stream);
}

QeStreamBufPtr qedbTakeModelerStream(QeDbDatabase* db, std::uint64_t handle) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  if (!impl) return QeStreamBufPtr();
  std::lock_guard<std::mutex> guard(impl->m_modelerStreamsLock);
  auto entry = impl->m_modelerStreams.find(handle);
  if (entry == impl->m_modelerStreams.end()) return QeStreamBufPtr();
  QeStreamBufPtr stream = entry->second;
  // Found and removed under one lock, so two threads asking for the same handle cannot both get
  // the stream.
  impl->m_modelerStreams.erase(entry);
  return stream;
}

bool qedbHasModelerStream(QeDbDatabase* db, std::uint64_t handle) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  if (!impl) return false;
  std::lock_guard<std::mutex> guard(impl->m_modelerStreamsLock);
  return impl->m_modelerStreams.count(handle) != 0;
}

void qedbDropModelerStreams(QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  if (!impl) return;
  // Declared before the guard and so destroyed after it: the lock is already free when the streams
  // are released.
  std::map<std::uint64_t, QeStreamBufPtr> gone;
  std::lock_guard<std::mutex> guard(impl->m_modelerStreamsLock);
  gone.swap(impl->m_modelerStreams);
}
