/*
 * Carries objects between their live form and stored proxy data in three channels: data bits,
 * strings and a reference list. The filer is set up for one direction, passed to an object's field
 * methods, then closed with finish so that its arrays are final. The service below runs it over
 * proxy records: capturing splits the class's own data from the common fields, and rebuilding
 * writes the proxy to an image and reads that image into another object. Stored DXF groups take a
 * separate path through the DXF filers.
 */
#include "fileio/dwg/QeDwgProxyFiler.h"

#include "database/core/QeDbObject.h"
#include "fileio/dxf/QeBagFiler.h"
#include "fileio/dxf/QeProxyDxfFiler.h"
#include "database/entities/QeDbEntity.h"
#include "kernel/QeError.h"

QeDwgProxyFiler::QeDwgProxyFiler(QeDbDatabase* database, const QeProxyStuff* stuff)
    : m_database(database), m_dataVersion(stuff ? stuff->dataVersion : QeDbVersion::kCurrent)
{
  // The version packs the release in the low 16 bits and the maintenance number in the high 16:
  // 0x0003001B is release 27, maintenance 3. The unsigned cast keeps a sign bit from spreading in
  // the shift.
  const int maintenance = int(uint32_t(m_dataVersion) >> 16);
  m_bits.setDwgVersion(m_dataVersion & 0xFFFF, maintenance);
  m_strings.bits().setDwgVersion(m_dataVersion & 0xFFFF, maintenance);
}

int QeDwgProxyFiler::dwgVersion(int* maintenance) const
{
  if (maintenance)
    *maintenance = int(uint32_t(m_dataVersion) >> 16);
  return m_dataVersion & 0xFFFF;
}

void QeDwgProxyFiler::setupForWriting(std::vector<uint8_t>& bytes, std::vector<uint8_t>* strings)
{
  bytes.clear();
  m_bits.attachForWriting(bytes);
  // An index of -1 marks writing: rdReference then throws and bytesRemaining counts no references.
  m_readIndex = -1;
  if (strings)
  {
    strings->clear();
    m_strings.attachForWriting(*strings);
    // The target pointer tells a string stream being written from one being read. finish detaches
    // the stream only in the first case, and bytesRemaining counts it only in the second.
    m_stringTarget = strings;
    m_hasStrings = true;
  }
  m_references.clear();
}

void QeDwgProxyFiler::setupForReading(const std::vector<uint8_t>& bytes, uint64_t bitCount,
                                      const std::vector<uint8_t>* strings, uint64_t stringBits)
{
  // Ends an earlier pass first. Otherwise, with no strings given now, m_hasStrings could still be
  // set and rdString would read the old stream.
  finish();
  // The stated count is capped by the array, so 3 bytes with a count of 30 attach as 24 bits and
  // reads stay inside the bytes.
  m_bits.attachBits(bytes.data(), std::min<uint64_t>(bitCount, uint64_t(bytes.size()) * 8));
  if (strings && !strings->empty())
  {
    m_strings.attachBits(strings->data(), std::min<uint64_t>(stringBits, uint64_t(strings->size()) * 8));
    m_hasStrings = true;
  }
  m_readIndex = 0;
}

void QeDwgProxyFiler::finish()
{
  m_bits.detachBuffer();
  if (m_stringTarget)
    m_strings.detachBuffer();
  m_stringTarget = nullptr;
  m_hasStrings = false;
}

// Ids sit in the list, strings in their own stream: counts read from the
// bits are bounded by all three.
int64_t QeDwgProxyFiler::bytesRemaining() const
{
  // Each unread reference counts as one byte: 80 data bits, 3 references and 16 string bits left
  // give 10 + 3 + 2 = 15.
  int64_t left = int64_t(m_bits.remainingBits() / 8);
  if (m_readIndex >= 0 && size_t(m_readIndex) < m_references.size())
    left += int64_t(m_references.size() - size_t(m_readIndex));
  if (m_hasStrings && !m_stringTarget)
    left += int64_t(m_strings.bits().remainingBits() / 8);
  return left;
}

QeString QeDwgProxyFiler::rdString()
{
  // A separate string stream wins over the version. Without one, releases above 25 read the text
  // inline from the data bits and older ones use the base stream's form.
  if (m_hasStrings)
    return m_strings.rdString();
  return (m_dataVersion & 0xFFFF) > 25 ? m_bits.rdTextTU() : QeDwgStream::rdString();
}

void QeDwgProxyFiler::wrString(const QeString& value)
{
  // The same three-way choice as in rdString; the two must change together or written strings
  // cannot be read back.
  if (m_hasStrings)
    m_strings.wrString(value);
  else if ((m_dataVersion & 0xFFFF) > 25)
    m_bits.wrTextTU(value);
  else
    QeDwgStream::wrString(value);
}

QeDbObjectId QeDwgProxyFiler::rdReference(int* kind)
{
  // Covers a filer set up for writing (index -1) as well as a list that has run out: with 2
  // references the third call throws.
  if (m_readIndex < 0 || size_t(m_readIndex) >= m_references.size())
    throw QeError(eQeInvalidIndex);
  const QeProxyReference& reference = m_references[size_t(m_readIndex++)];
  if (kind)
    *kind = reference.kind;
  return reference.id;
}

// Puts nothing into the data bits: the id goes to the list with the low two bits of its kind, so 3
// stays 3 and 6 would become 2.
void QeDwgProxyFiler::wrReference(const QeDbObjectId& id, int kind)
{
  // Ownership codes of the bit stream (2 soft, 3 hard) and pointers (0, 1)
  // are the reference kinds themselves.
  m_references.push_back(QeProxyReference{id, kind & 3});
}

// Hands over what the object has left unread, bits and references alike, and moves the index past
// the list. After setupForWriting the index is -1, so no references come back.
uint32_t QeDwgProxyFiler::rdRemainingData(std::vector<uint8_t>& bits,
                                          std::vector<std::pair<int, QeDbObjectId>>& references)
{
  QeDwgBitBuffer data;
  m_bits.rdBitsToEnd(data);
  // The count is returned in 32 bits, so a larger one is refused rather than cut.
  if (data.bitCount > 0xFFFFFFFFull)
    throw QeError(eQeInvalidInput);
  bits = std::move(data.bytes);
  references.clear();
  while (m_readIndex >= 0 && size_t(m_readIndex) < m_references.size())
  {
    const QeProxyReference& reference = m_references[size_t(m_readIndex++)];
    references.emplace_back(reference.kind, reference.id);
  }
  return uint32_t(data.bitCount);
}

void QeDwgProxyFiler::wrRemainingData(const std::vector<uint8_t>& bits, uint32_t bitCount,
                                      const std::vector<std::pair<int, QeDbObjectId>>& references)
{
  std::vector<uint8_t> data = bits;
  // Bounded by the array as well as by 32 bits: 4 bytes with a stated count of 40 give 32.
  uint32_t count = std::min<uint32_t>(bitCount, uint32_t(std::min<size_t>(bits.size() * 8, 0xFFFFFFFFu)));
  // Data of the 2007 format comes with its strings joined behind it; this
  // filer keeps them apart, so they are not written here.
  if ((m_dataVersion & 0xFFFF) > 25)
  {
    std::vector<uint8_t> strings;
    uint32_t stringBits = 0;
    qedbSplitProxyStrings(data, count, strings, stringBits);
  }
  QeDwgBitBuffer buffer;
  buffer.bytes = std::move(data);
  buffer.bitCount = count;
  m_bits.wrBits(buffer);
  // The pairs hold the kind first, the reverse of wrReference's parameters.
  for (const auto& [kind, id] : references)
    wrReference(id, kind);
}

// ---------------------------------------------------------------------------
// The service

namespace
{

// A bit stream over bytes of its own.
class OwningBitReader : public QeDwgStream
{
public:
  // The stream is attached to the member copy, not to the caller's array, so m_bytes must not be
  // resized while the reader is in use.
  OwningBitReader(const uint8_t* bytes, size_t size, int version) : m_bytes(bytes, bytes + size)
  {
    m_bits.setDwgVersion(version & 0xFFFF, int(uint32_t(version) >> 16));
    m_bits.attachBytes(m_bytes.data(), m_bytes.size());
  }

private:
  std::vector<uint8_t> m_bytes;
};

// Stored groups read as the drawing file of the data's version gave them.
class StoredGroupsReader : public QeBagFiler
{
public:
  explicit StoredGroupsReader(int32_t dataVersion) : m_dataVersion(dataVersion) {}
  int filerType() const override { return 0; }
  // Answers with the version of the stored data, so readers of the groups choose their form by it
  // and not by the database.
  int dwgVersion(int* maintenance = nullptr) const override
  {
    if (maintenance)
      *maintenance = int(uint32_t(m_dataVersion) >> 16);
    return m_dataVersion & 0xFFFF;
  }

private:
  int32_t m_dataVersion;
};

// Holds no state of its own, so one static instance can serve all calls; what an operation needs
// lives in filers made for it.
class DwgProxyService : public QeDbProxyDwgService
{
public:
  // Writes the object twice, first the common fields alone and then in full, and keeps what lies
  // past the first pass's marks. With 120 common bits out of 500, the last 380 are stored;
  // references are cut the same way. The marks hold only if the full form begins with the same
  // common fields.
  void captureData(const QeDbObject* object, QeProxyStuff* stuff) override
  {
    QeStaticRxObject<QeDwgProxyFiler> filer(object->database(), stuff);
    const auto* entity = dynamic_cast<const QeDbEntity*>(object);
    // The common fields alone, to learn where the class's own data begin.
    std::vector<uint8_t> common;
    filer.setupForWriting(common, nullptr);
    if (entity)
      entity->writeCommonDwgFields(&filer);
    else
      object->writeCommonDwgFields(&filer);
    const uint64_t start = uint64_t(filer.tell());
    const size_t commonReferences = filer.references().size();
    filer.finish();

    const bool apart = (stuff->dataVersion & 0xFFFF) > 25;
    std::vector<uint8_t> bytes;
    filer.setupForWriting(bytes, apart ? &stuff->stringData : nullptr);
    object->writeDwgFields(&filer);
    // Must be asked before finish, which clears m_hasStrings and would make this length 0.
    const uint64_t stringBits = filer.stringStreamBits();
    const uint64_t end = uint64_t(filer.tell());
    std::vector<QeProxyReference> references = filer.references();
    filer.finish();
    // Both lengths are stored in 32 bits, and a start past the end would leave no tail to cut.
    if (end > 0xFFFFFFFFull || stringBits > 0xFFFFFFFFull || start > end)
      throw QeError(eQeInvalidInput);
    stuff->stringDataBits = apart ? uint32_t(stringBits) : 0;
    if (!apart)
      stuff->stringData.clear();
    // Rounded up to whole bytes: 13 bits keep 2 bytes, and a version without a string stream keeps
    // none.
    stuff->stringData.resize(size_t((stuff->stringDataBits + 7) / 8));

    QeDwgBitStream rest;
    rest.attachBits(bytes.data(), end);
    // The start can fall inside a byte, so the tail is read out as bits instead of being copied by
    // bytes.
    rest.seek(int64_t(start), 0);
    QeDwgBitBuffer data;
    rest.rdBitsToEnd(data);
    stuff->data = std::move(data.bytes);
    stuff->dataBits = uint32_t(data.bitCount);
    stuff->data.resize(size_t((uint64_t(stuff->dataBits) + 7) / 8));
    // If the full pass gave fewer references than the common one, the min makes the range empty
    // instead of starting it past the end.
    stuff->references.assign(references.begin() + std::ptrdiff_t(std::min(commonReferences, references.size())),
                             references.end());
  }

  void writeAsOriginal(QeDbObject* proxy, QeProxyStuff* stuff, Image& image) override
  {
    QeStaticRxObject<QeDwgProxyFiler> filer(proxy->database(), stuff);
    filer.setupForWriting(image.bytes, nullptr);
    // The check leaves its answer in stuff->writeAsOriginal, so it runs before the flag is read
    // and before any field is written.
    stuff->checkWriteAsOriginal(&filer);
    if (!stuff->writeAsOriginal)
      throw QeError(eQeNotApplicable);
    proxy->writeDwgFields(&filer);
    image.references = filer.references();
    filer.finish();
  }

  void readInto(QeDbObject* object, const QeProxyStuff* stuff, const Image& image) override
  {
    QeStaticRxObject<QeDwgProxyFiler> filer(object->database(), stuff);
    // The references can be put in before the set-up because setupForReading keeps the list and
    // starts its index at 0; setupForWriting would clear it.
    filer.references() = image.references;
    // The class's strings come from the stored data, since wrRemainingData leaves them out of the
    // image.
    filer.setupForReading(image.bytes, uint64_t(image.bytes.size()) * 8, &stuff->stringData, stuff->stringDataBits);
    object->readDwgFields(&filer);
    filer.finish();
  }

  QeSmartPtr<QeDbDxfFiler> openGroupReader(const QeDbObject* proxy, const QeProxyStuff* stuff) override
  {
    QeSmartPtr<QeBagFiler> bag(QeRxObjectImpl<StoredGroupsReader>::createObject(stuff->dataVersion).get());
    bag->setDatabase(proxy->database());
    // The qualified calls bypass the proxy's own override and write the base fields alone; the
    // stored groups are added after them.
    if (const auto* entity = dynamic_cast<const QeDbEntity*>(proxy))
      entity->QeDbEntity::writeDxfFields(bag.get());
    else
      proxy->QeDbObject::writeDxfFields(bag.get());
    writeStoredGroups(stuff, bag.get());
    // Writing leaves the bag at its end, so without the rewind a reader would find no groups.
    bag->seek(0, kQeSeekFromStart);
    return QeSmartPtr<QeDbDxfFiler>(bag.get());
  }

  // Stops at the end of the file, the end of the object or its extended data, whichever comes
  // first, and leaves the rest to the caller.
  void captureGroups(QeDbDxfFiler* from, QeProxyStuff* stuff) override
  {
    QeStaticRxObject<QeProxy2OrigDxfFiler> filer;
    filer.setupForCapture(stuff, from->database());
    // The object's extended data is its own, not the class's.
    while (!from->atEOF() && !from->atEndOfObject() && !from->atExtendedData())
    {
      QeResBufPtr item = from->readRb();
      filer.writeRb(item.get());
    }
    filer.finish();
  }

  void writeStoredGroups(const QeProxyStuff* stuff, QeDbDxfFiler* to) override
  {
    QeStaticRxObject<QeProxy2OrigDxfFiler> filer;
    filer.setupForReading(stuff, to->database());
    filer.copyItemsTo(to);
    filer.finish();
  }

  void writeGroupsAsDwg(const QeProxyStuff* stuff, QeDbDwgFiler* to) override
  {
    QeStaticRxObject<QeProxy2OrigDxfFiler> filer;
    filer.setupForReading(stuff, to->database());
    QeStaticRxObject<QeProxy2ProxyDxfFiler> out(to, to->database());
    filer.copyItemsTo(&out);
    // Comes after the last copied item, as it closes the list on the target.
    out.writeEnd();
    filer.finish();
  }

  std::vector<uint8_t> writeBits(int version, const std::function<void(QeDbDwgFiler*)>& write) override
  {
    std::vector<uint8_t> bytes;
    QeStaticRxObject<QeDwgStream> stream;
    stream.bits().setDwgVersion(version & 0xFFFF, int(uint32_t(version) >> 16));
    stream.attachForWriting(bytes);
    try
    {
      write(&stream);
    }
    catch (...)
    {
      // The stream is let go of the local array on the failing path too, and the writer's
      // exception passes on unchanged.
      stream.detachBuffer();
      throw;
    }
    stream.detachBuffer();
    return bytes;
  }

  QeSmartPtr<QeDbDwgFiler> openBitReader(const uint8_t* bytes, size_t size, int version) override
  {
    return QeSmartPtr<QeDbDwgFiler>(QeRxObjectImpl<OwningBitReader>::createObject(bytes, size, version).get());
  }
};

}  // namespace

void qeInstallDwgProxyService(bool install)
{
  // Built at the first call and kept until the process ends, so the registered pointer stays
  // valid; removing registers null and destroys nothing.
  static DwgProxyService service;
  qedbSetProxyDwgService(install ? &service : nullptr);
}
