/*
 * Holds a model as a list of owned records, reads it from text or binary bytes and writes it back
 * whole or in part. Reading goes from the header through readRecord to pointers that hold indexes,
 * and a second pass turns these into addresses once all records exist. A record's number is
 * normally its position in the list; writing swaps in output numbers, which pointer fields write,
 * and then puts positions back. Code that moves or erases records must therefore renumber.
 * importSat and exportSat turn exceptions into a false result and a stored message.
 */
#include "modeler/acis/AcisFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#include "modeler/acis/AcisSubtype.h"
#include "modeler/acis/AcisTopology.h"
#include "kernel/QeError.h"

namespace ACIS {

namespace {
constexpr char kMagic[] = "ACIS BinaryFile";
constexpr std::size_t kMagicSize = 15;
} // namespace

bool isAcceptedVersion(int v) {
  return (v >= 105 && v <= 1100) || v == 20800 || v == 21200 || v == 21500 || v == 21600 ||
         v == 21700 || v == 21800;
}

// --- pointers -------------------------------------------------------------------

AUXPointer AUXPointer::unresolved(int index) {
  AUXPointer p;
  p.m_resolved = false;
  p.m_index = index;
  return p;
}

int AUXPointer::index() const {
  // A resolved pointer asks its record for the number it has now, so a renumbering changes what is
  // written without touching the pointer. Null gives -1.
  if (!m_resolved) return m_index;
  if (!m_entity) return -1;
  if (!m_entity->file()) fail(6, "pointer to a record outside any file");
  return m_entity->number();
}

ENTITY* AUXPointer::pointer() const {
  if (!m_resolved) fail(6, "pointer used before it was resolved");
  return m_entity;
}

void AUXPointer::set(ENTITY* e) {
  m_resolved = true;
  m_index = -1;
  m_entity = e;
}

void AUXPointer::resolve(File* file, bool collect) {
  if (!file) fail(6, "pointer resolved without a file");
  // An already resolved pointer stays as it is, so a later pass with collect set merely reports
  // its target. An index with no record becomes null.
  if (!m_resolved) set(file->resolveIndex(m_index));
  if (collect && m_entity) file->collectForWrite(m_entity);
}

// --- records ----------------------------------------------------------------------

ENTITY::ENTITY(File* file) : BASE_OBJECT(file) {
  // The file takes ownership here, so a record made with a file must come from new and must not be
  // deleted by its maker.
  if (file) m_number = file->addRecord(this);
}

ENTITY::~ENTITY() = default;

void ENTITY::setUnknownPart(std::unique_ptr<UnknownPart> part) { m_unknown = std::move(part); }

std::string ENTITY::keyword(int version) const {
  std::string own = typeName(version);
  if (!m_unknown) return own;
  std::string out = m_unknown->prefix();
  // Prefix "x" on a body gives "x-body"; an UnknownEntity has no name of its own and writes its
  // prefix alone.
  if (!own.empty()) out += "-" + own;
  return out;
}

void ENTITY::restorePointers(bool collect) {
  restoreOwnPointers(collect);
  if (m_unknown) m_unknown->restorePointers(collect);
}

void UnknownPart::read(AUXStreamIn& in) {
  m_version = in.version();
  m_tokens.clear();
  in.readRawTokens(m_tokens);
  m_pointers.clear();
  // Pointer tokens hold record indexes that change when the file is renumbered, so each gets a
  // real pointer beside its text.
  for (const RawToken& t : m_tokens)
    if (t.type == 12) m_pointers.push_back(AUXPointer::unresolved(std::atoi(t.text.c_str())));
}

void UnknownPart::restorePointers(bool collect) {
  for (AUXPointer& p : m_pointers) p.resolve(m_file, collect);
}

void UnknownPart::write(AUXStreamOut& out) {
  std::size_t k = 0;
  for (RawToken& t : m_tokens)
    if (t.type == 12 && k < m_pointers.size()) t.text = std::to_string(m_pointers[k++].index());
  out.beginTextBlock();
  out.writeRawTokens(m_tokens);
}

int readRecord(File* file, AUXStreamIn& in, ENTITY*& record) {
  record = nullptr;
  std::string keyword;
  in.readIdentifier(keyword);
  // The text form reads a name starting so as an index, a pointer, a string
  // or the record's end: such a record could not be written back as itself.
  if (keyword.empty() || keyword[0] == '$' || keyword[0] == '@' ||
      (keyword[0] == '-' && keyword.size() > 1 && keyword[1] >= '0' && keyword[1] <= '9'))
    fail(2, "record name \"" + keyword + "\" not allowed");
  const std::string lower = lowerCase(keyword);
  std::string prefix;
  RecordCreator creator = recordFactory(lower);
  bool kept = false;
  // The end markers are tried after a registered name has failed and before the prefix search,
  // which would take them for unknown records.
  if (!creator) {
    const Markers& m = markers();
    if (equalsNoCase(keyword, m.endOfAcisData)) return 1;
    if (equalsNoCase(keyword, m.endOfAsmData)) return 4;
    if (equalsNoCase(keyword, m.historyBegin)) return 2;
    creator = stripToKnown(lower, prefix);
    kept = true;
    if (!creator) prefix = lower;
  }
  ENTITY* r = creator ? creator(file) : new UnknownEntity(file);
  if (kept) r->setUnknownPart(std::make_unique<UnknownPart>(file, prefix));
  record = r;
  // The class fields come first and the kept tokens take what is left up to the record end;
  // writeRecord follows the same order.
  r->read(in);
  if (r->unknownPart()) r->unknownPart()->read(in);
  in.skipToRecordEnd();
  return 0;
}

void writeRecord(ENTITY* record, AUXStreamOut& out) {
  out.writeIdentifier(record->keyword(out.version()));
  record->write(out);
  if (record->unknownPart()) record->unknownPart()->write(out);
  out.writeRecordEnd();
}

// Tries the longest ending first: "a-b-body" looks up "b-body", then "body", and with the latter
// known leaves "a-b" as the prefix. With no match the prefix is the whole keyword.
RecordCreator stripToKnown(const std::string& keyword, std::string& prefix) {
  prefix = keyword;
  std::size_t dash = keyword.find('-');
  while (dash != std::string::npos) {
    if (RecordCreator c = recordFactory(keyword.substr(dash + 1))) {
      prefix = keyword.substr(0, dash);
      return c;
    }
    dash = keyword.find('-', dash + 1);
  }
  return nullptr;
}

// --- the file ------------------------------------------------------------------------

namespace {
std::string localDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[64];
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &local);
  return date;
}

std::atomic<DateSource> g_dateSource{&localDate};
} // namespace

DateSource setDateSource(DateSource source) { return g_dateSource.exchange(source ? source : &localDate); }

File::File() {
  m_records.reserve(512);
}
File::~File() { *m_stamp = 0; }

void File::reset() {
  touch();
  m_records.clear();
  m_records.reserve(512);
  m_subtypes.clear();
  m_collected.clear();
  m_nextSubtype = 0;
  m_counts[0] = 400;
  m_counts[1] = 0;
  m_counts[2] = 1;
  m_counts[3] = 0;
  m_header = HeaderInfo();
  // Zero means not read from data, which makes writeHeader set a new date.
  m_readGeneration = 0;
  m_compactRecords = true;
  m_nonFinite = 0;
}

ENTITY* File::recordAt(int index) const {
  if (index < 0 || index >= int(m_records.size())) return nullptr;
  return m_records[std::size_t(index)].get();
}

ENTITY* File::resolveIndex(int index) const {
  // While indexed data is being resolved, an index is the number written in the data, which may
  // have gaps; otherwise it is a list position.
  if (!m_useSlots) return recordAt(index);
  if (index < 0 || index >= int(m_slots.size())) return nullptr;
  return m_slots[std::size_t(index)];
}

int File::addRecord(ENTITY* record) {
  touch();
  m_records.emplace_back(record);
  return int(m_records.size()) - 1;
}

void File::eraseRecord(ENTITY* record) {
  auto it = std::find_if(m_records.begin(), m_records.end(),
                         [&](const std::unique_ptr<ENTITY>& r) { return r.get() == record; });
  if (it == m_records.end()) return;
  // Erasing destroys the record and moves later ones down one place. Pointers that still refer to
  // it are not cleared here, so it has to be unlinked first.
  m_records.erase(it);
  touch();
  renumber();
}

void File::addSubtype(SUBTYPE_OBJECT* object) { m_subtypes.emplace_back(object); }

std::unique_ptr<SUBTYPE_OBJECT> File::releaseSubtype(SUBTYPE_OBJECT* object) {
  for (auto it = m_subtypes.begin(); it != m_subtypes.end(); ++it)
    if (it->get() == object) {
      std::unique_ptr<SUBTYPE_OBJECT> out = std::move(*it);
      m_subtypes.erase(it);
      return out;
    }
  return nullptr;
}

SUBTYPE_OBJECT* File::subtypeByNumber(int n) const {
  if (n < 0) return nullptr;
  for (const auto& s : m_subtypes)
    if (s->number() == n) return s.get();
  return nullptr;
}

bool File::isBody(const ENTITY* record) {
  // The keyword includes a kept prefix, so "x-body" does not count as a body.
  return record && equalsNoCase(record->keyword(INT_MAX), "body");
}

ENTITY* File::firstBody() const {
  for (const auto& r : m_records)
    if (isBody(r.get())) return r.get();
  return nullptr;
}

// Takes the targets met by a restore pass with collect set. A record reached by several pointers
// is listed each time; numberCollected and writeSubsetToMemory drop the repeats. The list holds
// numbers, so they must equal positions during the pass.
void File::collectForWrite(ENTITY* record) {
  if (m_collectionMode == 0 || isBody(record)) return;
  // Faces are cut out with their own owners only: siblings stay behind.
  if (m_collectionMode == 1 &&
      (dynamic_cast<Lump*>(record) || dynamic_cast<Shell*>(record) || dynamic_cast<Face*>(record) ||
       dynamic_cast<Wire*>(record) || equalsNoCase(record->keyword(INT_MAX), "subshell")))
    return;
  m_collected.push_back(record->number());
}

void File::renumber() {
  for (std::size_t i = 0; i < m_records.size(); ++i) m_records[i]->setNumber(int(i));
}

void File::resetSubtypeNumbers() {
  for (auto& s : m_subtypes) s->setNumber(-1);
  m_nextSubtype = 0;
}

bool File::importSat(std::span<const std::uint8_t> bytes, std::uint32_t* format, bool compactRecords) {
  m_lastError.clear();
  try {
    return read(bytes, format, compactRecords, false);
  } catch (const ABException& e) {
    m_lastError = e.message();
  } catch (const std::exception& e) {
    m_lastError = e.what();
  }
  return false;
}

bool File::exportSat(std::string& out, std::uint32_t flags, bool compactRecords) {
  m_lastError.clear();
  try {
    write(out, flags, compactRecords);
    return true;
  } catch (const ABException& e) {
    m_lastError = e.message();
  } catch (const QeError& e) {
    m_lastError = e.description().toUtf8();
  } catch (const std::exception& e) {
    m_lastError = e.what();
  }
  return false;
}

bool File::read(std::span<const std::uint8_t> bytes, std::uint32_t* format, bool compactRecords,
                bool singleBody) {
  reset();
  if (bytes.empty()) {
    // Empty data is a valid empty model; the format then carries the version with no text or
    // binary bit.
    if (format) *format = std::uint32_t(version()) & 0xFFFFFF;
    return true;
  }
  if (bytes.size() <= kMagicSize) {
    m_lastError = "model data of " + std::to_string(bytes.size()) + " bytes is too short";
    return false;
  }
  const bool binary = std::memcmp(bytes.data(), kMagic, kMagicSize) == 0;
  std::unique_ptr<AUXStreamIn> in;
  if (binary) {
    in = std::make_unique<AUXStreamInBinaryOD>(bytes.subspan(kMagicSize));
  } else {
    // The leading decimal number of the first bytes is the version.
    std::size_t i = 0;
    while (i < kMagicSize && (bytes[i] <= 32 || bytes[i] == 127)) ++i;
    long v = 0;
    bool digits = false;
    // The limit on v ends the loop before a long digit run can overflow: v is at most 16777214
    // before a step and so fits an int after it. Data starting "  700 0" gives 700.
    while (i < kMagicSize && bytes[i] >= '0' && bytes[i] <= '9' && v < 0xFFFFFF) {
      v = v * 10 + (bytes[i++] - '0');
      digits = true;
    }
    if (!digits || !isAcceptedVersion(int(v))) {
      m_lastError = digits ? "unsupported version " + std::to_string(v) : "not model data";
      return false;
    }
    in = std::make_unique<AUXStreamInTextOD>(bytes);
  }
  in->setCompactRecords(compactRecords);
  m_compactRecords = compactRecords;
  bool ok = false;
  try {
    ok = readRecords(*in, singleBody);
  } catch (const QeError& e) {
    // The geometry library refuses a record's curve or surface: the data
    // are malformed, as for any other record that does not read.
    m_lastError = "the geometry library refused a record: " + e.description().toUtf8();
  }
  m_nonFinite = in->nonFiniteCount();
  if (!ok) return false;
  if (format) *format = (binary ? kFormatBinary : kFormatText) | (std::uint32_t(version()) & 0xFFFFFF);
  return true;
}

bool File::readRecords(AUXStreamIn& in, bool singleBody) {
  in.readHeaderCounts(m_counts);
  in.setVersion(m_counts[0]);
  if (!isAcceptedVersion(m_counts[0])) {
    m_lastError = "unsupported version " + std::to_string(m_counts[0]);
    return false;
  }
  if (m_counts[0] >= 200) in.readHeaderInfo(m_header);
  // A record takes at least two bytes: larger indexes cannot be real.
  const int indexBound = int(std::min<std::size_t>(in.left() / 2 + 1, INT_MAX));
  bool indexed = false;
  int bodies = 0;
  int read = 0;
  for (;;) {
    // A positive count ends the loop without an end marker; a count of 0, as writeHeader stores
    // for binary, reads until a marker comes.
    if (m_counts[1] > 0 && read == m_counts[1]) break;
    int index = -1;
    in.readRecordIndex(index);
    ENTITY* record = nullptr;
    const int marker = readRecord(this, in, record);
    if (marker != 0) break;
    ++read;
    if (index >= 0) {
      // The slot table below is sized by the largest index, so one false index could demand a huge
      // allocation. With 100 bytes left after the header the bound is 51, and 50 is the highest
      // index accepted.
      if (index >= indexBound) fail(2, "record index " + std::to_string(index) + " beyond the data");
      record->setNumber(index);
      indexed = true;
    }
    if (isBody(record) && ++bodies > 1 && singleBody) {
      reset();
      m_lastError = "more than one body";
      return false;
    }
  }
  if (!m_records.empty()) {
    if (indexed) {
      // Indexes 0, 2 and 5 give six slots, and a pointer to 3 resolves to null. For a repeated
      // index the stable sort keeps the reading order, so the first record read gets the slot.
      std::stable_sort(m_records.begin(), m_records.end(),
                       [](const auto& a, const auto& b) { return a->number() < b->number(); });
      m_slots.assign(std::size_t(m_records.back()->number()) + 1, nullptr);
      for (auto& r : m_records)
        if (!m_slots[std::size_t(r->number())]) m_slots[std::size_t(r->number())] = r.get();
      m_useSlots = true;
    }
    // Pointers are resolved before the bodies are moved forward, since without written indexes
    // they mean positions in reading order. On failure the slots go too, or later lookups would
    // still use them.
    try {
      for (std::size_t i = 0; i < m_records.size(); ++i) m_records[i]->restorePointers(false);
    } catch (...) {
      m_useSlots = false;
      m_slots.clear();
      throw;
    }
    m_useSlots = false;
    m_slots.clear();
    resetSubtypeNumbers();
    // Bodies first, after a leading "asmheader".
    const std::size_t from =
        !m_records.empty() && dynamic_cast<Attrib_Unknown_AsmHeader*>(m_records[0].get()) ? 1 : 0;
    std::stable_partition(m_records.begin() + std::ptrdiff_t(from), m_records.end(),
                          [](const auto& r) { return isBody(r.get()); });
    if (!dynamic_cast<Attrib_Unknown_AsmHeader*>(m_records[0].get())) {
      // The constructor appends the header record, and the rotation brings it from the end to the
      // front: A, B, H becomes H, A, B.
      new Attrib_Unknown_AsmHeader(this);
      std::rotate(m_records.begin(), m_records.end() - 1, m_records.end());
    }
    renumber();
    touch();
  }
  // Taken last, so that the changes made by reading itself do not count as edits when writeHeader
  // chooses the date.
  m_readGeneration = generation();
  return true;
}

void File::mergeFiles(std::vector<std::unique_ptr<File>>& sources) {
  if (sources.empty()) return;
  std::size_t records = m_records.size(), subtypes = m_subtypes.size();
  for (const auto& source : sources)
    if (source) {
      records += source->m_records.size();
      subtypes += source->m_subtypes.size();
    }
  m_records.reserve(records);
  m_subtypes.reserve(subtypes);
  for (auto& source : sources) {
    if (!source || source.get() == this) continue;
    auto from = source->m_records.begin();
    if (from != source->m_records.end() && dynamic_cast<Attrib_Unknown_AsmHeader*>(from->get())) ++from;
    for (auto it = from; it != source->m_records.end(); ++it) {
      (*it)->setFile(this);
      m_records.push_back(std::move(*it));
    }
    source->m_records.clear();
    for (auto& subtype : source->m_subtypes) {
      subtype->setFile(this);
      m_subtypes.push_back(std::move(subtype));
    }
    source->m_subtypes.clear();
    source->touch();
  }
  const std::size_t front =
      !m_records.empty() && dynamic_cast<Attrib_Unknown_AsmHeader*>(m_records[0].get()) ? 1 : 0;
  std::stable_partition(m_records.begin() + std::ptrdiff_t(front), m_records.end(),
                        [](const auto& r) { return isBody(r.get()); });
  // Moved records still carry their source's numbers, which can repeat those here. Resolved
  // pointers hold addresses and need no change.
  renumber();
  touch();
}

void File::write(std::string& out, std::uint32_t flags, bool compactRecords) {
  int v = int(flags & 0xFFFFFF);
  if (v < 1) v = version();
  if (!isAcceptedVersion(v)) fail(6, "unsupported output version " + std::to_string(v));
  std::unique_ptr<AUXStreamOut> writer;
  if (flags & kFormatBinary) {
    auto b = std::make_unique<AUXStreamOutBinaryOD>(v, m_header.absoluteResolution);
    b->writeMagic();
    writer = std::move(b);
  } else {
    writer = std::make_unique<AUXStreamOutTextOD>(v, m_header.absoluteResolution);
  }
  writer->setCompactRecords(compactRecords);
  writeRecords(*writer, (flags & kFormatIndexes) != 0);
  // Set at the very end, so a write that throws leaves the caller's string as it was.
  out = writer->bytes();
}

void File::writeRecords(AUXStreamOut& out, bool indexes) {
  const int v = out.version();
  renumber();
  resetSubtypeNumbers();
  auto skipped = [&](const ENTITY* r) {
    return v < 20800 && dynamic_cast<const Attrib_Unknown_AsmHeader*>(r) != nullptr;
  };
  int n = 0;
  // Below 20800 the header record gets -1 and takes no output number: H, body, lump become -1, 0,
  // 1. Pointer fields then write these numbers.
  for (auto& r : m_records) r->setNumber(skipped(r.get()) ? -1 : n++);
  writeHeader(out);
  try {
    for (auto& r : m_records) {
      if (r->number() == -1) continue;
      if (indexes) out.writeRecordIndex(r->number());
      writeRecord(r.get(), out);
    }
  } catch (...) {
    renumber();
    resetSubtypeNumbers();
    throw;
  }
  if (v < 21800) out.writeEndOfAcisData();
  else out.writeEndOfAsmData();
  renumber();
  resetSubtypeNumbers();
}

void File::writeHeader(AUXStreamOut& out) {
  const int v = out.version();
  int n = 0;
  int bodyPosition = 0;
  // Needs the output numbers in place, as -1 marks records left out. The third count is the
  // one-based place of the last body, or the value already held when there is none: body, body,
  // lump gives 3 records and place 2.
  for (auto& r : m_records) {
    if (r->number() == -1) continue;
    ++n;
    if (isBody(r.get())) bodyPosition = n;
  }
  const bool binary = dynamic_cast<AUXStreamOutBinaryOD*>(&out) != nullptr;
  int counts[4] = {v, binary ? 0 : n, bodyPosition ? bodyPosition : m_counts[2], 0};
  if (v >= 21200) counts[3] = v == 21500 ? 24 : v == 21600 ? 8 : v == 21700 ? 4 : v == 21800 ? 12 : 26;
  out.writeHeaderCounts(counts);
  out.newLine();
  if (v < 200) return;
  char text[64];
  std::snprintf(text, sizeof text, "ACIS %d.%02d NT", v / 100, v % 100);
  m_header.versionText = text;
  m_header.product = "Halvergild ACIS Builder";
  // A model made or changed here is dated when it is written; one read and
  // left as it was keeps its date, so a stored drawing's solids dump and
  // save the same on every run.
  if (m_readGeneration == 0 || generation() != m_readGeneration) m_header.date = g_dateSource.load()();
  out.writeHeaderInfo(m_header);
}

int File::numberCollected() {
  // Records are found by position through m_collected, so the numbers can be cleared first.
  // Numbers follow the order of first mention: 4, 2, 4 gives record 4 the number 0 and record 2
  // the number 1, and returns 2.
  for (auto& r : m_records) r->setNumber(-1);
  int n = 0;
  for (int index : m_collected)
    if (ENTITY* r = recordAt(index); r && r->number() == -1) r->setNumber(n++);
  return n;
}

// Call numberCollected first and change no numbers in between. Pointers to records left out write
// -1, as that is their number, and so come back as null.
std::string File::writeSubsetToMemory() {
  AUXStreamOutTextOD out(version(), m_header.absoluteResolution);
  out.setCompactRecords(true);
  resetSubtypeNumbers();
  // The header counts what numberCollected numbered: positions are taken
  // back only afterwards.
  writeHeader(out);
  try {
    std::vector<char> written(m_records.size());
    for (int index : m_collected) {
      ENTITY* r = recordAt(index);
      if (!r || r->number() < 0 || written[std::size_t(index)]) continue;
      written[std::size_t(index)] = 1;
      out.writeRecordIndex(r->number());
      writeRecord(r, out);
    }
  } catch (...) {
    renumber();
    resetSubtypeNumbers();
    throw;
  }
  if (version() < 21800) out.writeEndOfAcisData();
  else out.writeEndOfAsmData();
  renumber();
  resetSubtypeNumbers();
  return out.bytes();
}

// Takes text data alone and skips the checks of read. The result is never null: after a failure it
// holds what was read so far and a message, so callers must look at the error. Exceptions other
// than ABException pass on.
std::unique_ptr<File> File::readFromMemory(std::span<const std::uint8_t> bytes) {
  auto file = std::make_unique<File>();
  AUXStreamInTextOD in(bytes);
  try {
    file->readRecords(in, false);
  } catch (const ABException& e) {
    file->m_lastError = e.message();
  }
  return file;
}

} // namespace ACIS
