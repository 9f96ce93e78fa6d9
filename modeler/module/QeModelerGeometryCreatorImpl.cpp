/*
 * Turns ACIS streams into modeler objects and back, builds regions from curves and settles entity
 * colours. Reading cuts the stream into successive models, splits each into bodies and wraps every
 * resulting file in a modeler from the virtual newModelerGeometry, which yields null here and a
 * real object in the derived creator. Writing goes the other way: each source files itself into a
 * shared memory stream, is read back as its own file, and the files are merged, reread and written
 * in the requested format. The entity path colours each file before the merge, while it still
 * belongs to one entity. The public methods turn exceptions into result codes; the colour
 * functions swallow them.
 */
#include "modeler/module/QeModelerGeometryCreatorImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "database/core/QeDbDatabase.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxModule.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisTopology.h"
#include "modeler/module/QeModelerGeometryImpl.h"
#include "modeler/module/QeModelerRegions.h"

namespace {

QeRxObjectPtr newCreator() { return QeRxObjectPtr(QeRxObjectImpl<QeModelerGeometryCreatorImpl>::createObject()); }
QeRxObjectPtr newServiceCreator() {
  return QeRxObjectPtr(QeRxObjectImpl<QeModelerGeometryCreatorABImpl>::createObject());
}

constexpr char kSabMagic[] = "ACIS BinaryFile";
// The length without the terminating null, as the stream holds the bare characters followed at
// once by the version.
constexpr std::size_t kSabMagicSize = 15;

// Where the model that starts at `from` ends: after its end marker (and the
// rest of that line for text), or at the end of the bytes.
std::size_t modelEnd(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  const std::size_t size = bytes.size();
  // More than 19 bytes must remain: 15 of magic, 4 of version and at least one to scan. Anything
  // shorter is treated as text.
  if (size - from > kSabMagicSize + 4 && std::memcmp(bytes.data() + from, kSabMagic, kSabMagicSize) == 0) {
    const std::uint8_t* v = bytes.data() + from + kSabMagicSize;
    // Little-endian whatever the host: bytes BC 02 00 00 give 700. The scanner needs the version
    // before it sees any data.
    const std::uint32_t version = std::uint32_t(v[0]) | std::uint32_t(v[1]) << 8 | std::uint32_t(v[2]) << 16 |
                                  std::uint32_t(v[3]) << 24;
    QeSabEndScanner scanner(version);
    const std::size_t start = from + kSabMagicSize + 4;
    const std::size_t used = scanner.scan(bytes.data() + start, size - start);
    // The scanner counts from the first byte after the 19-byte header, so start is added back to
    // give a position in the whole buffer. Without an end marker the model takes the rest of the
    // bytes.
    return scanner.found() ? start + used : size;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + from, size - from);
  std::size_t at = std::string_view::npos, length = 0;
  const ACIS::Markers& markers = ACIS::markers();
  for (std::string_view marker : {std::string_view(markers.endOfAcisData), std::string_view(markers.endOfAsmData)}) {
    const std::size_t found = text.find(marker);
    // npos is the largest value, so a marker that is not found never wins and the earlier of two
    // found ones does. Taking the later one would swallow the model that follows the first.
    if (found < at) {
      at = found;
      length = marker.size();
    }
  }
  if (at == std::string_view::npos) return size;
  std::size_t end = at + length;
  while (end < text.size() && text[end] != '\n') ++end;
  // Steps past the newline so that the next model begins on its own line. With from 100, a
  // 20-character marker found at 50 and the newline at 72, end goes from 70 to 72 to 73 and the
  // result is 173.
  if (end < text.size()) ++end;
  return from + end;
}

bool onlyBlanks(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  // Zero bytes and control characters count as blank along with spaces, so padding after the last
  // model does not start another one. An empty rest is blank too.
  for (std::size_t i = from; i < bytes.size(); ++i)
    if (bytes[i] > ' ') return false;
  return true;
}

// One model's bytes read into files, one per body: the whole file when it
// holds one body; a model without a body gives nothing. False when nothing
// was delivered.
bool readIntoArray(std::span<const std::uint8_t> bytes, bool compactRecords,
                   std::vector<std::unique_ptr<ACIS::File>>& files) {
  auto file = std::make_unique<ACIS::File>();
  try {
    // Only ABException is caught below; running out of memory passes through to createModelers,
    // which has its own code for it.
    if (!file->read(bytes, nullptr, compactRecords, false)) return false;
    std::vector<std::unique_ptr<ACIS::File>> parts;
    if (file->splitBodies(parts)) {
      for (auto& p : parts) files.push_back(std::move(p));
      // Moving the pointers out leaves the vector's size as it was, so this still tells whether
      // there were parts.
      return !parts.empty();
    }
    if (!file->firstBody()) return false;
    files.push_back(std::move(file));
    return true;
  } catch (const ACIS::ABException&) {
    return false;
  }
}

}  // namespace

QE_RX_DEFINE_MEMBERS(QeModelerGeometryCreatorImpl, QeModelerGeometryCreator, u"QeModelerGeometryCreatorImpl",
                     newCreator)
QE_RX_DEFINE_MEMBERS(QeModelerGeometryCreatorABImpl, QeModelerGeometryCreatorImpl,
                     u"QeModelerGeometryCreatorABImpl", newServiceCreator)

void QeModelerGeometryCreatorImpl::newModelerGeometry(QeModelerGeometryPtr& modeler) {
  // The base creator makes no modeler. wrap then returns null, which its callers report as an
  // error; a derived class overrides this to supply the object.
  modeler = QeModelerGeometryPtr();
}

QeModelerGeometryPtr QeModelerGeometryCreatorImpl::wrap(std::unique_ptr<ACIS::File>& file) {
  QeModelerGeometryPtr made;
  newModelerGeometry(made);
  auto* impl = dynamic_cast<QeModelerGeometryNRImpl*>(made.get());
  // The file is moved only after this test, so on a null result the caller still owns it.
  if (!impl) return QeModelerGeometryPtr();
  impl->attachFile(std::move(file));
  return made;
}

int QeModelerGeometryCreatorImpl::createModelers(std::vector<QeModelerGeometryPtr>& modelers, QeStreamBuf* stream,
                                                 bool compactRecords) {
  if (!stream) return eQeInvalidInput;
  try {
    // Positions are kept relative to where the caller left the stream, which need not be its
    // beginning.
    const std::uint64_t start = stream->tell();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->bytesLeft()));
    if (!bytes.empty()) stream->readBytes(bytes.data(), bytes.size());
    std::size_t made = 0, at = 0;
    // Models one after the other: each split into its bodies.
    while (at < bytes.size() && !onlyBlanks(bytes, at)) {
      // The end lies beyond at in every case, so the loop advances with each model it reads.
      const std::size_t end = modelEnd(bytes, at);
      std::vector<std::unique_ptr<ACIS::File>> files;
      // A model that does not read, or has no body, ends the loop with at still on its first byte.
      // Models made before it are kept and count as success.
      if (!readIntoArray({bytes.data() + at, end - at}, compactRecords, files)) break;
      for (auto& f : files) {
        QeModelerGeometryPtr m = wrap(f);
        if (!m) return made ? 0 : eQeInvalidInput;
        modelers.push_back(m);
        ++made;
      }
      at = end;
    }
    // Leaves the stream just after the last model read, so a caller can go on with what follows.
    // If the first model failed, at is still 0 and the stream is back where it started, which is
    // also where the error returns below leave it.
    stream->seek(static_cast<std::int64_t>(start + at), kQeSeekFromStart);
    if (made) return 0;
    // No model data at all makes no object: the caller keeps what it has.
    if (onlyBlanks(bytes, 0)) return eQeInvalidInput;
    // The whole stream as one body.
    auto file = std::make_unique<ACIS::File>();
    bool ok = false;
    try {
      // Unlike the reads above, this one passes true as the last argument and takes the bytes
      // uncut, without splitting bodies.
      ok = file->read(bytes, nullptr, compactRecords, true);
    } catch (const ACIS::ABException&) {
      ok = false;
    }
    if (!ok) return eQeInvalidInput;
    QeModelerGeometryPtr m = wrap(file);
    if (!m) return eQeInvalidInput;
    modelers.push_back(m);
    stream->seek(static_cast<std::int64_t>(start + bytes.size()), kQeSeekFromStart);
    return 0;
  } catch (const std::bad_alloc&) {
    return eQeOutOfMemory;
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
}

namespace {

// The files merged into one, made to stand on its own by writing it out and
// reading it back while the sources still exist.
// The model a modeler filed into the stream, read back; null when it does
// not read.
std::unique_ptr<ACIS::File> fileOfStream(QeMemoryStream* memory, bool compactRecords) {
  // The modeler left the position at the end of what it wrote, so the stream is rewound before its
  // full length is read.
  memory->rewind();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(memory->length()));
  memory->readBytes(bytes.data(), bytes.size());
  auto file = std::make_unique<ACIS::File>();
  try {
    if (file->read(bytes, nullptr, compactRecords, false)) return file;
  } catch (const ACIS::ABException&) {
  }
  return nullptr;
}

bool mergeInto(ACIS::File& target, std::vector<std::unique_ptr<ACIS::File>>& sources, bool compactRecords) {
  // Nothing to merge is a success with the target untouched, so the writers then write out an
  // empty file.
  if (sources.empty()) return true;
  // The merged model takes the newest version among its parts.
  int version = 0;
  // Sources of versions 400 and 700 give 700. The same version is set on the target and combined
  // into the format of the text written below.
  for (const auto& s : sources) version = std::max(version, s->version());
  target.setVersion(version);
  target.mergeFiles(sources);
  std::string text;
  target.write(text, ACIS::kFormatText | std::uint32_t(version), compactRecords);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The target replaces its merged content with its own text read back. The span only views the
  // local string, which lives until this call is over.
  return target.read(bytes, nullptr, compactRecords, false);
}

int writeFile(ACIS::File& target, QeStreamBuf* stream, std::uint32_t format, bool compactRecords) {
  std::string out;
  target.write(out, format, compactRecords);
  stream->writeBytes(out.data(), out.size());
  return 0;
}

}  // namespace

int QeModelerGeometryCreatorImpl::writeEntities(const std::vector<const QeDbEntity*>& entities, QeStreamBuf* stream,
                                                std::uint32_t format, bool compactRecords) {
  if (!stream) return eQeInvalidInput;
  try {
    QeMemoryStreamPtr memory = QeMemoryStream::createNew(2048);
    if (!memory) return eQeOutOfMemory;
    std::vector<std::unique_ptr<ACIS::File>> files;
    QeDbDatabase* database = nullptr;
    for (const QeDbEntity* entity : entities) {
      if (!entity) continue;
      // One stream serves every entity. Rewinding and truncating empties it, so a shorter model
      // cannot keep the tail of a longer one before it.
      memory->rewind();
      memory->truncate();
      // The first entity with an id supplies the database, even if it is not a solid and is passed
      // over below. It is needed only for the units.
      if (!database && entity->hasId()) database = entity->database();
      // Solids, bodies and regions only: surfaces are models of their own kind.
      const QeDbModelerEntity* solid = dynamic_cast<const QeDb3dSolid*>(entity);
      if (!solid) solid = dynamic_cast<const QeDbBody*>(entity);
      if (!solid) solid = dynamic_cast<const QeDbRegion*>(entity);
      if (!solid) continue;
      QeModelerGeometry* modeler = solid->modelerObject();
      // An entity without a modeler, or whose modeler fails or writes nothing, is passed over and
      // the others are still written. writeModelers differs: there a failing modeler ends the call
      // with its code.
      if (!modeler || modeler->out(memory.get(), 0, true) != 0 || memory->length() == 0) continue;
      std::unique_ptr<ACIS::File> file = fileOfStream(memory.get(), compactRecords);
      if (!file) return eQeExtendedError;
      // The entity's colour goes on first, then colours are resolved to RGB against that entity's
      // layer. Both must precede the merge, after which records of different entities share one
      // file.
      qemodApplyColor(*file, entity->entityColor(), true);
      qemodResolveColors(*file, entity);
      files.push_back(std::move(file));
    }
    ACIS::File target;
    if (!mergeInto(target, files, compactRecords)) return eQeExtendedError;
    // MEASUREMENT 1, metric, gives 1.0 and any other value 25.4, the millimetres in an inch. It is
    // set after mergeInto, which reads the target anew. Without a database the units stay as the
    // merge left them.
    if (database) target.setUnits(database->getMEASUREMENT() == 1 ? 1.0 : 25.4);
    return writeFile(target, stream, format, compactRecords);
  } catch (const std::bad_alloc&) {
    return eQeOutOfMemory;
  } catch (const ACIS::ABException&) {
    return eQeExtendedError;
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
}

int QeModelerGeometryCreatorImpl::writeModelers(const std::vector<QeModelerGeometry*>& modelers, QeStreamBuf* stream,
                                                std::uint32_t format, bool compactRecords) {
  if (!stream) return eQeInvalidInput;
  try {
    QeMemoryStreamPtr memory = QeMemoryStream::createNew(2048);
    if (!memory) return eQeOutOfMemory;
    std::vector<std::unique_ptr<ACIS::File>> files;
    for (QeModelerGeometry* modeler : modelers) {
      if (!modeler) continue;
      memory->rewind();
      memory->truncate();
      // The modeler's own code is returned unchanged, and nothing has reached the caller's stream
      // yet, since writing starts after the merge.
      if (int rc = modeler->out(memory.get(), 0, compactRecords)) return rc;
      if (memory->length() == 0) continue;
      std::unique_ptr<ACIS::File> file = fileOfStream(memory.get(), compactRecords);
      if (!file) return eQeExtendedError;
      files.push_back(std::move(file));
    }
    ACIS::File target;
    if (!mergeInto(target, files, compactRecords)) return eQeExtendedError;
    return writeFile(target, stream, format, compactRecords);
  } catch (const std::bad_alloc&) {
    return eQeOutOfMemory;
  } catch (const ACIS::ABException&) {
    return eQeExtendedError;
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
}

int QeModelerGeometryCreatorImpl::createRegions(const std::vector<const QeDbEntity*>& curves,
                                                std::vector<QeModelerGeometryPtr>& regions) {
  try {
    std::vector<QeModelerCurveStore> loops;
    bool leftOver = false;
    // Groups the curves into closed loops and sets leftOver when some curves belong to none; that
    // alone does not stop the closed loops from becoming regions.
    if (qemodChainLoops(curves, loops, &leftOver) != 0) return eQeInvalidInput;
    for (QeModelerCurveStore& loop : loops) {
      auto file = std::make_unique<ACIS::File>();
      // Regions made from earlier loops stay in the caller's list when a later loop fails, so an
      // error code does not mean the list is unchanged.
      if (!qemodBuildRegionFromLoop(*file, loop)) return eQeInvalidInput;
      QeModelerGeometryPtr made = wrap(file);
      if (!made) return eQeOutOfMemory;
      regions.push_back(made);
    }
    // The loops that closed are regions; curves that made none are told.
    return leftOver ? eQeInvalidInput : 0;
  } catch (const std::bad_alloc&) {
    return eQeOutOfMemory;
  } catch (...) {
    return qemod::kGeneralModelingFailure;
  }
}

// ---------------------------------------------------------------------------

QeModelerGeometryCreatorABImpl::QeModelerGeometryCreatorABImpl() {
  // Holds a reference on the module that owns the class for as long as this creator lives; the
  // destructor gives back the same one. A class without a module leaves nothing to hold or
  // release.
  if (QeRxClass* cls = QeModelerGeometryCreatorABImpl::desc()) m_module = cls->ownerModule();
  if (m_module) m_module->addRef();
}

QeModelerGeometryCreatorABImpl::~QeModelerGeometryCreatorABImpl() {
  if (m_module) m_module->release();
}

void QeModelerGeometryCreatorABImpl::newModelerGeometry(QeModelerGeometryPtr& modeler) {
  QeRxClass* cls = QeModelerGeometryImpl::desc();
  // Throws rather than returning null. Within createModelers and createRegions the throw ends in
  // the catch-all and comes back as the general modeling failure.
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  auto* impl = dynamic_cast<QeModelerGeometryNRImpl*>(made.get());
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  modeler = QeModelerGeometryPtr(impl);
}

// ---------------------------------------------------------------------------
// Colours.

void qemodApplyColor(ACIS::File& file, const QeEntityColor& color, bool keep) {
  std::int32_t value = 0;
  std::uint16_t index = 0;
  int kind = ACIS::kColorIndex;
  switch (color.colorMethod()) {
    case QeEntityColor::kByColor:
      // A true colour carries its nearest palette index beside the exact value; the other methods
      // carry an index and a value of 0.
      index = static_cast<std::uint16_t>(NearestColorIndex(color.red(), color.green(), color.blue()));
      value = static_cast<std::int32_t>(color.rawColor());
      kind = ACIS::kColorTrue;
      break;
    case QeEntityColor::kByLayer:
      // 256 stands for by layer and 0 for by block, the same two values that qemodResolveColors
      // tests for.
      index = 256;
      break;
    case QeEntityColor::kByBlock:
      index = 0;
      break;
    case QeEntityColor::kByACI:
      index = static_cast<std::uint16_t>(color.paletteIndex());
      break;
    default:
      return;
  }
  try {
    file.setColorAll(value, index, true, keep, kind);
  } catch (...) {
  }
}

namespace {
// Gives the layer's colour as RGB, whether stored as true colour or palette index; false for any
// other method. A layer that cannot be opened throws, which ends the whole pass in
// qemodResolveColors instead of skipping one record.
bool layerRgb(const QeDbEntity* entity, std::uint32_t& rgb) {
  QeDbObjectPtr object;
  if (entity->layerId().openObject(object, QeDb::kForRead) != 0) throw QeError(eQeInvalidInput);
  auto* layer = dynamic_cast<QeDbLayerRecord*>(object.get());
  if (!layer) return false;
  const QeEntityColor c = layer->color().entityColor();
  if (c.colorMethod() == QeEntityColor::kByColor) {
    rgb = c.rawColor();
    return true;
  }
  if (c.colorMethod() == QeEntityColor::kByACI) {
    rgb = PaletteRGB(c.paletteIndex());
    return true;
  }
  return false;
}
}  // namespace

// Replaces the colours of faces and edges by explicit RGB, so that they no longer depend on a
// palette or on the entity's layer. Records without a colour, or with an index above 256, are left
// alone.
void qemodResolveColors(ACIS::File& file, const QeDbEntity* entity) {
  try {
    for (int i = 0; i < file.recordCount(); ++i) {
      ACIS::ENTITY* record = file.recordAt(i);
      if (!dynamic_cast<ACIS::Face*>(record) && !dynamic_cast<ACIS::Edge*>(record)) continue;
      double rgb[3] = {0, 0, 0};
      std::uint32_t value = 0;
      std::uint16_t index = 0;
      if (ACIS::getRgbColor(*record, rgb)) {
        // Clamps before scaling, so a component outside 0 to 1 cannot spill into its neighbour's
        // byte. The components 1.0, 0.5 and 0.0 become 255, 128 and 0, packed as 0xFF8000.
        auto unit = [](double c) { return std::uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
        value = unit(rgb[0]) << 16 | unit(rgb[1]) << 8 | unit(rgb[2]);
      } else if (ACIS::getColorIndex(*record, index) && index <= 256) {
        // By block stays unresolved, since its colour comes from whatever block reference holds
        // the entity and is not known here.
        if (index == 0) continue;
        if (index == 256) {
          if (!entity || !layerRgb(entity, value)) continue;
        } else {
          value = PaletteRGB(index);
        }
      } else {
        continue;
      }
      // The mask keeps the three colour bytes and drops the top one, which a layer's raw colour
      // may use for something other than RGB.
      ACIS::setColor(*record, static_cast<std::int32_t>(value & 0xFFFFFF), 0, false, false, ACIS::kColorRgb);
    }
    file.renumberFrom(0, true);
  } catch (...) {
  }
}
