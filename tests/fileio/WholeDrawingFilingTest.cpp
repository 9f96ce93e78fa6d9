// Every object of a corpus drawing files back what it read: its data
// written as a file of the drawing's release keeps it (DWG: data and
// references apart, as the file keeps references in their own stream; DXF:
// the text filer's groups), read back into the object and written again,
// gives the same image, and the reader takes all that was written. Each
// write is prepared as the file writers prepare it, and what a file's
// loader does around an object's own reading is done here too: the
// references that insert a block enter its list again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DwgLoadSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"
#include "kernel/QeStreamBuf.h"

namespace {

// A DWG image in memory. The references wait in their own list and count
// as data still to read, as the file's handle stream counts. Data kept
// whole (by classes that cannot read it) keeps its exact bit count and the
// kinds of its references, as the file's object record does.
class DwgImage : public QeDbCopyFiler {
public:
  DwgImage(QeDbDatabase* db, int version, int maintenance) : QeDbCopyFiler(db, QeDbFilerType::kFile) {
    setVersion(version, maintenance);
  }
  std::int64_t bytesRemaining() const override {
    return QeDbCopyFiler::bytesRemaining() + static_cast<std::int64_t>(8 * (ids.size() - next));
  }
  void restart() {
    rewind();
    next = 0;
  }
  std::uint32_t rdRemainingData(std::vector<std::uint8_t>& bits,
                                std::vector<std::pair<int, QeDbObjectId>>& references) override {
    const auto bitCount = static_cast<std::uint32_t>(rdInt32());
    bits.assign(static_cast<std::size_t>(rdInt32()), 0);
    if (!bits.empty()) rdBytes(bits.data(), static_cast<std::uint32_t>(bits.size()));
    references.clear();
    for (; next < ids.size(); ++next) references.emplace_back(kinds[next], ids[next]);
    return bitCount;
  }
  void wrRemainingData(const std::vector<std::uint8_t>& bits, std::uint32_t bitCount,
                       const std::vector<std::pair<int, QeDbObjectId>>& references) override {
    wrInt32(static_cast<std::int32_t>(bitCount));
    wrInt32(static_cast<std::int32_t>(bits.size()));
    if (!bits.empty()) wrBytes(bits.data(), static_cast<std::uint32_t>(bits.size()));
    for (const auto& [kind, id] : references) {
      ids.push_back(id);
      kinds.push_back(kind);
    }
  }
  std::vector<QeDbObjectId> ids;
  std::vector<int> kinds;
  std::size_t next = 0;

protected:
  QeDbObjectId rdId() override {
    if (next >= ids.size()) throw QeError(eQeEndOfFile);
    return ids[next++];
  }
  void wrId(const QeDbObjectId& id) override {
    ids.push_back(id);
    kinds.push_back(-1);
  }
};

std::string errorText(const QeError& error) { return std::to_string(error.code()) + " " + error.description().toUtf8(); }

// The entries a dictionary holds, in storage order. Entries removed since
// the load stay as holes (undo records name positions), and so do those of
// erased objects; a file keeps them as empty entries that its reader drops.
std::vector<std::pair<QeString, QeDbObjectId>> heldEntries(const QeDbObject* object) {
  std::vector<std::pair<QeString, QeDbObjectId>> held;
  if (const QeDbDictionaryImpl* impl = qedbDictionaryImpl(object))
    for (const QeDbDictItem& item : impl->items())
      if (!item.id.isErasedOrNull()) held.emplace_back(item.name, item.id);
  return held;
}

bool hasHoles(const QeDbObject* object) {
  const QeDbDictionaryImpl* impl = qedbDictionaryImpl(object);
  return impl && heldEntries(object).size() != impl->items().size();
}

// A block record whose own name carries its number (as a DXF file gives
// it): a DWG file keeps only the prefix there, the number going to the
// full name, which is the record's name.
bool hasNumberedOwnName(QeDbObject* object) {
  auto* record = QeDbBlockTableRecord::cast(object).get();
  if (!record) return false;
  const QeString name = qedbblock::shortName(record);
  const int n = name.length();
  return n >= 3 && name[0] == u'*' && name[n - 1] >= u'0' && name[n - 1] <= u'9';
}

// What the object holds where a first pass through a DWG file changes its
// image but must not change what it holds.
std::string held(QeDbObject* object) {
  std::string text;
  for (const auto& [name, id] : heldEntries(object)) text += name.toUtf8() + "=" + id.handle().toString().toUtf8() + ";";
  if (auto* record = QeDbBlockTableRecord::cast(object).get()) text += record->getName().toUtf8();
  return text;
}

std::unique_ptr<DwgImage> writeDwg(QeDbObject* object, int version, int maintenance) {
  auto image = std::make_unique<DwgImage>(object->database(), version, maintenance);
  object->impl()->prepareForFiler(image.get());
  object->writeDwgFields(image.get());
  image->restart();
  return image;
}

// The object's DWG data written, read back and written again: what differs
// or is left unread, else empty. A dictionary's holes and a block record's
// numbered own name are settled by a first pass, which must keep what the
// object holds.
std::string throughDwg(QeDbObject* object, int version, int maintenance) {
  if (hasHoles(object) || hasNumberedOwnName(object)) {
    const std::string before = held(object);
    object->readDwgFields(writeDwg(object, version, maintenance).get());
    if (held(object) != before) return "a first pass changed what it holds: " + before + " then " + held(object);
  }
  const std::unique_ptr<DwgImage> first = writeDwg(object, version, maintenance);
  object->readDwgFields(first.get());
  if (first->bytesRemaining() != 0) return "left unread: " + std::to_string(first->bytesRemaining()) + " bytes";
  const std::unique_ptr<DwgImage> second = writeDwg(object, version, maintenance);
  if (second->bytes() != first->bytes()) return "data written again differs";
  if (second->ids != first->ids || second->kinds != first->kinds) return "references written again differ";
  return std::string();
}

// A proxy holding the groups of a DXF record goes into DWG as a proxy
// record whose groups are coded as the file's bit stream codes them: only
// that stream reads them back (the proxy tests file them through it).
bool needsTheBitStream(const QeDbObject* object) {
  const QeProxyStuff* stuff = qedbProxyStuff(object);
  return stuff && stuff->dxfFormatData;
}

std::string dxfText(QeDbObject* object, int version, int maintenance) {
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  {
    QeSmartPtr<QeDbAsciiDxfFilerImpl> writer = QeDbAsciiDxfFilerImpl::create(out.get());
    writer->setDatabase(object->database());
    writer->setDwgVersion(version, maintenance);
    object->impl()->prepareForFiler(writer.get());
    object->writeDxfFields(writer.get());
    writer->wrString(0, QeString(u"EOF"));
  }
  std::string text(static_cast<std::size_t>(out->length()), '\0');
  out->seek(0, kQeSeekFromStart);
  out->readBytes(text.data(), text.size());
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Real values as the text holds them: 16 significant digits. A value read
// and written again (and an angle turned to radians and back to degrees)
// may come out one unit of the last digit apart; that is the text's
// precision, not a loss.
bool sameAsText(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.find('.') == std::string::npos || b.find('.') == std::string::npos) return false;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA);
  const double y = std::strtod(b.c_str(), &endB);
  const auto blankTail = [](const char* p) {
    while (*p == ' ' || *p == '\r') ++p;
    return *p == '\0';
  };
  if (!blankTail(endA) || !blankTail(endB)) return false;
  return std::fabs(x - y) <= 1e-15 * std::max(std::fabs(x), std::fabs(y));
}

// The first line where two texts part beyond the text's precision, else
// empty.
std::string firstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> first = linesOf(a), second = linesOf(b);
  for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
    const std::string x = i < first.size() ? first[i] : std::string("(end)");
    const std::string y = i < second.size() ? second[i] : std::string("(end)");
    if (!sameAsText(x, y)) return "line " + std::to_string(i + 1) + ": '" + x + "' then '" + y + "'";
  }
  return std::string();
}

// The object's DXF groups written, read back and written again.
std::string throughDxf(QeDbObject* object, int version, int maintenance) {
  const std::string first = dxfText(object, version, maintenance);
  std::vector<std::uint8_t> bytes(first.begin(), first.end());
  QeStreamBufPtr in(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  QeSmartPtr<QeDbAsciiDxfFilerImpl> reader = QeDbAsciiDxfFilerImpl::create(in.get());
  reader->setDatabase(object->database());
  reader->setDwgVersion(version, maintenance);
  // A block's DXF record names the references that insert it, but each
  // reference enters itself when a loader reads it: they enter again here.
  QeDbBlockTableRecord* block = QeDbBlockTableRecord::cast(object).get();
  const std::vector<QeDbObjectId> inserts = block ? qedbblock::blockReferenceIds(block) : std::vector<QeDbObjectId>();
  if (const int rc = object->readDxfFields(reader.get()); rc != 0) return "read answered " + std::to_string(rc);
  if (reader->nextItem() != 0 || reader->rdStringValue() != QeString(u"EOF")) return "left unread: a group";
  for (const QeDbObjectId& id : inserts) qedbblock::addBlockReference(block, id);
  const std::string second = dxfText(object, version, maintenance);
  if (const std::string at = firstDifference(first, second); !at.empty()) return "written again differs at " + at;
  return std::string();
}

std::vector<QeDbObjectId> liveObjects(QeDbDatabase* db) {
  std::vector<QeDbObjectId> ids;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    if (QeDbStub* stub = it.current(); stub && !QeDbObjectId(stub).isErasedOrNull()) ids.emplace_back(stub);
  return ids;
}

}  // namespace

class WholeDrawingFiling : public DwgLoadTest {};

TEST_F(WholeDrawingFiling, EveryObjectFilesBackWhatItRead) {
  const struct {
    const char* drawing;
    bool dxf;
  } cases[] = {
      {"sample_AC1027.dwg", false},
      {"sample_AC1027.dwg", true},
      {"sample_AC1027_ascii.dxf", false},
      {"sample_AC1027_ascii.dxf", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.drawing) + (c.dxf ? " through DXF" : " through DWG"));
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(c.drawing);
    if (!db) GTEST_SKIP() << "corpus missing";
    int maintenance = 0;
    const int version = db->originalFileVersion(&maintenance);
    ASSERT_EQ(version, QeDbVersion::kAC1027);
    std::vector<std::string> faults;
    std::size_t filed = 0, left = 0;
    for (const QeDbObjectId& id : liveObjects(db.get())) {
      if (id.isErasedOrNull()) continue;
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForWrite) != 0 || !object) continue;
      if (!c.dxf && needsTheBitStream(object.get())) {
        ++left;
        continue;
      }
      std::string fault;
      try {
        fault = c.dxf ? throughDxf(object.get(), version, maintenance) : throughDwg(object.get(), version, maintenance);
      } catch (const QeError& error) {
        fault = errorText(error);
      }
      ++filed;
      if (!fault.empty())
        faults.push_back(id.handle().toString().toUtf8() + " " + object->classDescriptor()->className().toUtf8() +
                         ": " + fault);
    }
    EXPECT_GT(filed, 100u);
    EXPECT_LT(left, filed / 10);
    std::string listed;
    for (const std::string& fault : faults) listed += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " objects do not file back what they read:" << listed;
  }
}

