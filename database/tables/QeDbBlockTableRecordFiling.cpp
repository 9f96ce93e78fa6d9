/*
 * Moves a block table record between memory and DWG or DXF filers, and on save and load converts
 * the values that older file versions keep outside the record. Each DWG or DXF pass handles the
 * record base first, then walks the ordered table in blockFields, whose entries call the small
 * field types above it; the release-12 DXF read goes straight to the table. Chained entities from
 * older files wait in a mutex-guarded map until convertPendingEntityChain takes them over.
 * saveRoundTripData and restoreRoundTripData form a pair: what the first stores as extended data
 * or dictionary entries, the second takes back into the fields.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace qedbblock {
// Declared ahead of their definitions because the entity reader and writer call them, while the
// bodies stand with the round-trip code further down.
void dropPendingEntityChain(const QeDbBlockTableRecordImpl* impl);
void convertPendingEntityChain(QeDbBlockTableRecord* record, QeAuditInfo* audit);
}  // namespace qedbblock

namespace {

// Turns a wrong object type into an exception, so the field code can use the result without
// testing it for null. The constness of the record is not carried over to the implementation.
QeDbBlockTableRecordImpl* mustImpl(const QeDbObject* record) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

bool isFilerType(int type, std::initializer_list<int> types) {
  for (int t : types)
    if (t == type) return true;
  return false;
}

// The entity list in the form of the in-process filers: a count and the
// owned ids. The entity area's container replaces it with the file forms.
void writeEntityList(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& ids) {
  // The count goes first because readEntityList sizes its loop by it. An empty list is therefore a
  // single zero, not an absent field.
  filer->wrInt32(static_cast<std::int32_t>(ids.size()));
  for (const QeDbObjectId& id : ids) filer->wrHardOwnershipId(id);
}

// Files up to R2000 store the entity list as the first and last entity of
// a chain linked through the entities. The entities are read after their
// block, so the chain waits here, keyed by the record's implementation,
// until the record is restored after load (or fixed up after the file).
struct PendingChain {
  QeDbObjectId first;
  QeDbObjectId last;
};
// Guards the map below, which all records in the process share. It is not recursive, so no code
// may read or write entities while holding it.
std::mutex g_chainMutex;
// The key is a plain address used for lookup and never followed. An entry left from an earlier
// read would be taken for the present one, which is why readEntities drops it before doing
// anything else.
std::map<const QeDbBlockTableRecordImpl*, PendingChain>& pendingChains() {
  static std::map<const QeDbBlockTableRecordImpl*, PendingChain> chains;
  return chains;
}

// Both halves count: an undo or clone filer gets the list form whatever version it reports. The
// bound is inclusive, so an AC1015 file still has a chain.
bool storesEntityChain(QeDbDwgFiler* filer) {
  return filer->filerType() == QeDbFilerType::kFile && filer->dwgVersion() <= QeDbVersion::kAC1015;
}

// Erased and null ids are stepped over, so both ends of the chain are live. With ids erased A, B,
// C, erased D it writes B and C; with one live entity it writes that id twice; with none it writes
// two null ids, which readEntities takes as no chain.
void writeEntityChain(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& ids) {
  QeDbObjectId first;
  QeDbObjectId last;
  for (const QeDbObjectId& id : ids) {
    if (id.isErasedOrNull()) continue;
    if (first.isNull()) first = id;
    last = id;
  }
  filer->wrSoftPointerId(first);
  filer->wrSoftPointerId(last);
}

// A wblock of the whole drawing takes the layouts' entities along.
bool wblocksWholeDrawing(QeDbDwgFiler* filer) {
  auto* clone = dynamic_cast<QeDbDeepCloneFiler*>(filer);
  // Any other kind of filer makes the cast null and gives false, and so does a clone filer without
  // an id mapping.
  return clone && clone->idMapping() && clone->idMapping()->deepCloneContext() == QeDbCloneContext::kWblock;
}

std::vector<QeDbObjectId> readEntityList(QeDbDwgFiler* filer) {
  // The count comes from the stream, so it is checked against the bytes left before it drives the
  // loop.
  const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 1);
  std::vector<QeDbObjectId> ids;
  for (int i = 0; i < count; ++i) ids.push_back(filer->rdHardOwnershipId());
  return ids;
}

// The record base of the block record: the short name in the name field.
void writeRecordBase(const QeDbBlockTableRecord* record, QeDbDwgFiler* filer) {
  // The call is qualified so that it is not dispatched virtually. The override in
  // QeDbBlockTableRecordObject calls this function, and a virtual call would come back here
  // without end.
  record->QeDbObject::writeDwgFields(filer);
  const QeDbBlockTableRecordImpl* impl = mustImpl(record);
  const std::uint8_t flags = impl->recordFlags();
  filer->wrString(impl->shortName());
  // The same flags take three forms. For a record both resolved and dependent, an in-process filer
  // gets the raw flag byte, a file up to AC1018 gets true, 1, true, and a later file gets the
  // single number 256, which has no place for the resolved flag.
  if (filer->filerType() != QeDbFilerType::kFile) {
    filer->wrUInt8(flags);
  } else if (filer->dwgVersion() <= QeDbVersion::kAC1018) {
    filer->wrBool(true);
    filer->wrInt16((flags & QeDbRecordFlags::kResolved) ? 1 : 0);
    filer->wrBool((flags & QeDbRecordFlags::kDependent) != 0);
  } else {
    filer->wrInt16((flags & QeDbRecordFlags::kDependent) ? 256 : 0);
  }
  // Written in every case, as a null id when the record is not dependent, so the number of fields
  // does not vary with the flag.
  filer->wrHardPointerId((flags & QeDbRecordFlags::kDependent) ? impl->xrefBlockId() : QeDbObjectId());
}

// With an audit it counts one error found and one fixed, so call it only once the repair is done.
// Without one the text becomes a load warning, and if the object has no database or the database
// no services, nothing is told.
void report(QeDbObject* object, QeAuditInfo* audit, const QeString& text, int defaultCode) {
  QeDbDatabase* db = object->database();
  if (audit) {
    audit->printErrorForObject(object, text, qedbFormatMessage(db, 497), qedbFormatMessage(db, defaultCode));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    return;
  }
  if (db && db->appServices()) {
    QeString line = auditObjectText(object);
    line += u": ";
    line += text;
    qedbLoadWarning(db->appServices(), line, QeDbWarningLoss::kNothingLost);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Field lists

namespace {

// FullName writes its string for exactly these types but reads it in the default branch of a
// switch. A type added here or there has to be matched on the other side, or the fields after the
// name are read from the wrong place.
bool holdsEntityList(const QeDbFiler* filer) {
  const int type = filer->filerType();
  return isFilerType(type, {QeDbFilerType::kCopy, QeDbFilerType::kUndo, QeDbFilerType::kBag, QeDbFilerType::kPage,
                            QeDbFilerType::kIdFiler, QeDbFilerType::kPurge});
}

// In-process filers carry the full name beside the short one of the record part.
struct FullName {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "full name";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbBlockTableRecordImpl* impl = mustImpl(w.object);
    // Where no full name was written, it is rebuilt from the short name that the record base has
    // just read. Id translation reads nothing and leaves the name as it is.
    switch (f->filerType()) {
      case QeDbFilerType::kFile:
        // A record fresh from a file has no attached drawing yet, so marks left from an earlier
        // resolve or a failed load are cleared.
        impl->setFlag(QeDbBlockFlags::kResolved, false);
        impl->setState(QeDbBlockState::kLoadFailed, false);
        impl->fullName = impl->shortName();
        impl->setState(QeDbBlockState::kNameNeedsNumber, false);
        break;
      case QeDbFilerType::kDeepClone:
      case QeDbFilerType::kWblockClone: impl->fullName = impl->shortName(); break;
      case QeDbFilerType::kIdXlate: break;
      default: impl->fullName = f->rdString();
    }
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    if (holdsEntityList(f)) f->wrString(mustImpl(w.object)->fullName);
  }
};

// A bit of the record's flags.
template <std::uint8_t Flag>
struct BlockFlag {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "block flag";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    mustImpl(w.object)->setFlag(Flag, f->rdBool());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrBool(mustImpl(w.object)->hasFlag(Flag));
  }
};

// Kept in the state word and not among the flags, so BlockFlag cannot serve for it.
struct Unloaded {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "unloaded";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    mustImpl(w.object)->setState(QeDbBlockState::kUnloaded, f->rdBool());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrBool(mustImpl(w.object)->hasState(QeDbBlockState::kUnloaded));
  }
};

// The entities: files up to R2000 chain them, later files and in-process
// filers list them; a reference to another drawing keeps them there.
void readEntities(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbBlockTableRecordImpl* impl = mustImpl(o);
  const int type = filer->filerType();
  // Reading the same record again must not leave a chain from the previous read, whose entities
  // would later be added to the new list.
  qedbblock::dropPendingEntityChain(impl);
  if (!impl->isXrefOrOverlay()) {
    if (storesEntityChain(filer)) {
      // The two ends are parked rather than walked, since the entities come after their block in
      // the file. The list is empty until convertPendingEntityChain fills it.
      PendingChain chain;
      chain.first = filer->rdSoftPointerId();
      chain.last = filer->rdSoftPointerId();
      impl->entities.clear();
      // A null first id means an empty block, and nothing is left waiting for it.
      if (!chain.first.isNull()) {
        std::lock_guard<std::mutex> lock(g_chainMutex);
        pendingChains()[impl] = chain;
      }
    } else {
      impl->entities = readEntityList(filer);
    }
  } else {
    // Undo keeps the resolved flag as long as a drawing is still attached, because stepping back
    // does not detach it.
    if (type == QeDbFilerType::kUndo) {
      if (!impl->xrefDatabase) impl->setFlag(QeDbBlockFlags::kResolved, false);
    } else {
      impl->setState(QeDbBlockState::kLoadFailed, false);
      impl->setFlag(QeDbBlockFlags::kResolved, false);
    }
    if (type == QeDbFilerType::kFile) impl->setFlag(QeDbBlockFlags::kReferenced, false);
    if (isFilerType(type, {QeDbFilerType::kFile, QeDbFilerType::kUndo, QeDbFilerType::kIdXlate,
                           QeDbFilerType::kDeepClone, QeDbFilerType::kWblockClone}))
      impl->entities.clear();
    if (type == QeDbFilerType::kCopy || type == QeDbFilerType::kPage) {
      impl->state = static_cast<std::uint16_t>(filer->rdInt16());
      if (impl->hasFlag(QeDbBlockFlags::kResolved)) {
        // Only meaningful inside this process; a database no longer held is
        // not taken back.
        auto* db = reinterpret_cast<QeDbDatabase*>(static_cast<std::uintptr_t>(filer->rdInt64()));
        if (db == impl->xrefDatabase)
          impl->holdXrefDatabase(db);
        else
          impl->setFlag(QeDbBlockFlags::kResolved, false);
      }
    } else if (type == QeDbFilerType::kIdFiler || type == QeDbFilerType::kPurge) {
      // The ids belong to the other drawing and are thrown away, yet they must be read, or the
      // block end id would be taken from the middle of the list.
      readEntityList(filer);
    }
  }
  // These two bits describe a passing condition, so no read brings them back, not even one that
  // has just loaded the whole state word.
  impl->setState(QeDbBlockState::kDrawing, false);
  impl->setState(QeDbBlockState::kReserved80, false);
}

void writeEntities(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeDbBlockTableRecordImpl* impl = mustImpl(o);
  const int type = filer->filerType();
  // The tests run from the narrowest form to the plain list. A layout block cloned by a wblock
  // that does not take the whole drawing gets a count of 0, so the reader still finds a list, only
  // an empty one.
  if (!impl->isXrefOrOverlay()) {
    // A chain still on file is listed first: the read drops it, and an undo,
    // a page or a clone would bring the block back empty.
    qedbblock::convertPendingEntityChain(
        const_cast<QeDbBlockTableRecord*>(static_cast<const QeDbBlockTableRecord*>(o)), nullptr);
    if (storesEntityChain(filer))
      writeEntityChain(filer, impl->entities);
    else if (type == QeDbFilerType::kWblockClone && !impl->layoutId.isNull() && !wblocksWholeDrawing(filer))
      filer->wrInt32(0);
    else
      writeEntityList(filer, impl->entities);
  } else if (type == QeDbFilerType::kCopy || type == QeDbFilerType::kPage) {
    filer->wrInt16(static_cast<std::int16_t>(impl->state));
    // The attached drawing travels as its address, pointer-sized.
    if (impl->hasFlag(QeDbBlockFlags::kResolved))
      filer->wrInt64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(impl->xrefDatabase)));
  } else if (type == QeDbFilerType::kIdFiler || type == QeDbFilerType::kPurge) {
    std::vector<QeDbObjectId> ids;
    // For a reference these filers get the entities in the model space of the attached drawing.
    // With none attached the list is empty but its count is still written, because the reader
    // expects one.
    if (impl->xrefDatabase) {
      QeDbObjectPtr space = qedbTablesOpen(impl->xrefDatabase->modelSpaceId());
      if (QeDbBlockTableRecordImpl* spaceImpl = qedbBlockImpl(space.get())) ids = spaceImpl->entities;
    }
    writeEntityList(filer, ids);
  }
}

struct Entities {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "entities";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    readEntities(qefwkind::readObject(w), f, w);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    writeEntities(w.object, f, w);
  }
};

// The references to the block and from its nested blocks: each a kind byte
// (1 a reference of the block, 2 a nested one) and the id, up to a 0.
void readReferenceLists(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbBlockTableRecordImpl* impl = mustImpl(o);
  // The loop appends, so a second read into the same record would double both lists without this.
  impl->blockReferences.clear();
  impl->nestedReferences.clear();
  for (;;) {
    const std::uint8_t code = filer->rdUInt8();
    if (code == 0) break;
    if (code == 1) {
      const QeDbObjectId id = filer->rdSoftPointerId();
      // Undo has to bring the list back exactly, erased ids included, since a later step may
      // unerase them. Other filers leave them out.
      if (filer->filerType() == QeDbFilerType::kUndo || !id.isErasedOrNull()) impl->blockReferences.push_back(id);
    } else if (code == 2) {
      impl->nestedReferences.push_back(filer->rdSoftPointerId());
    }
    // No terminator in what is left: the list does not end.
    if (filer->bytesRemaining() == 0) throw QeError(eQeEndOfFile);
  }
}

// The references a filer is given: erased and null ones are left out but
// for undo, which restores the block's references as they were.
std::vector<QeDbObjectId> writtenReferences(const std::vector<QeDbObjectId>& ids, bool keepErased) {
  std::vector<QeDbObjectId> out;
  for (const QeDbObjectId& id : ids)
    if (keepErased || !id.isErasedOrNull()) out.push_back(id);
  return out;
}

void writeReferenceLists(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeDbBlockTableRecordImpl* impl = mustImpl(o);
  const bool undo = filer->filerType() == QeDbFilerType::kUndo;
  for (const QeDbObjectId& id : writtenReferences(impl->blockReferences, undo)) {
    filer->wrUInt8(1);
    filer->wrSoftPointerId(id);
  }
  // A nested reference is needed wherever the block goes: a wblock brings it.
  for (const QeDbObjectId& id : writtenReferences(impl->nestedReferences, false)) {
    filer->wrUInt8(2);
    filer->wrSoftPointerId(id);
    filer->addReference(id, QeDbReferenceKind::kHardPointer);
  }
  // The terminator is needed even when both lists are empty, for it is what ends the reader's
  // loop; without it the following fields would be taken for kinds and ids.
  filer->wrUInt8(0);
}

// Accepts both cases, so u'b' and u'B' give 11. The -1 lets the caller tell a bad character from
// the digit 0.
int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The preview: DWG gives its size and bytes; DXF chunks of at most 127
// bytes as hexadecimal text.
struct Preview {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "preview";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbBlockTableRecordImpl* impl = mustImpl(w.object);
    // The size is checked before the buffer is allocated, so a damaged count cannot ask for more
    // than the stream could supply.
    const int size = qedbFieldCheckedCount(f->rdInt32(), f->bytesRemaining(), 1);
    impl->preview.assign(static_cast<size_t>(size), 0);
    if (size > 0) f->rdBytes(impl->preview.data(), static_cast<std::uint32_t>(size));
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbBlockTableRecordImpl* impl = mustImpl(w.object);
    f->wrInt32(static_cast<std::int32_t>(impl->preview.size()));
    if (!impl->preview.empty()) f->wrBytes(impl->preview.data(), static_cast<std::uint32_t>(impl->preview.size()));
  }
  // Each group adds to what the earlier ones gave, so the clearing done by kDxfStartHook must come
  // first.
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    std::vector<std::uint8_t>& preview = mustImpl(w.object)->preview;
    const QeString text = f->rdStringValue();
    // Two digits make a byte: "4F" gives 4 * 16 + 15 = 79. A last digit without a partner is
    // dropped, and the first pair that is not hexadecimal ends this chunk while the bytes before
    // it stay.
    for (int i = 0; i + 1 < text.length(); i += 2) {
      const int hi = hexValue(text[i]);
      const int lo = hexValue(text[i + 1]);
      if (hi < 0 || lo < 0) break;
      preview.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const std::vector<std::uint8_t>& preview = mustImpl(w.object)->preview;
    // A preview of 300 bytes goes out as chunks of 127, 127 and 46 bytes, that is 254, 254 and 92
    // characters. An empty preview writes no group at all.
    for (size_t at = 0; at < preview.size(); at += 127) {
      static const char16_t kHex[] = u"0123456789ABCDEF";
      QeString chunk;
      for (size_t i = at; i < preview.size() && i < at + 127; ++i) {
        chunk += kHex[preview[i] >> 4];
        chunk += kHex[preview[i] & 0xF];
      }
      f->wrString(s.dxf, chunk);
    }
  }
};

// DXF keeps the references in a group of their own; those of the block are
// not read back (the references register themselves again when read).
struct ReferenceLists {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "references";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    readReferenceLists(qefwkind::readObject(w), f, w);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    writeReferenceLists(w.object, f, w);
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
      QeDbBlockTableRecordImpl* impl = mustImpl(w.object);
      // Another application's group may use the same code. Its opening text has been consumed by
      // this test, and nothing in the record changes.
      if (f->rdStringValue() != u"{BLKREFS") return;
      // Counts open braces, starting with the one just read. A nested "{" group raises it to 2 and
      // its "}" brings it back to 1, so an inner end does not close the outer group.
      int depth = 1;
      while (depth > 0 && !f->atEOF()) {
        const int inner = f->nextItem();
        // A 0 starts the next object, so the group was never closed. The item is pushed back for
        // the caller, which would otherwise miss the start of that object.
        if (inner == 0) {
          f->pushBackItem();
          break;
        }
        if (inner == 102) {
          const QeString text = f->rdStringValue();
          if (!text.isEmpty() && text[0] == u'{') ++depth;
          if (text == u"}") --depth;
        } else if (inner == 331) {
          // Read only to move past the value.
          f->rdObjectId();
        } else if (inner == 332) {
          impl->nestedReferences.push_back(f->rdObjectId());
        }
      }
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
      const QeDbBlockTableRecordImpl* impl = mustImpl(w.object);
      const std::vector<QeDbObjectId> references = writtenReferences(impl->blockReferences, false);
      // Live references of the block decide whether there is a group; nested ones alone do not
      // open it.
      if (references.empty()) return;
      f->wrString(102, QeString(u"{BLKREFS"));
      for (const QeDbObjectId& id : references) f->wrObjectId(331, id);
      for (const QeDbObjectId& id : writtenReferences(impl->nestedReferences, false)) f->wrObjectId(332, id);
      f->wrString(102, QeString(u"}"));
    }
};

// After a file's data: the name a numbered anonymous block takes, layout
// blocks that are not anonymous, and the block begin owned by its record.
void finishFileRead(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  auto* record = static_cast<QeDbBlockTableRecordObject*>(o);
  QeDbBlockTableRecordImpl* impl = mustImpl(o);
  if (filer->filerType() == QeDbFilerType::kFile) {
    const QeString name = impl->shortName();
    const int n = name.length();
    // Matches names such as "*U12". "*Paper_Space0" also starts with a star and ends in a digit,
    // so it takes this path and not the one below, which is left with names such as
    // "*Model_Space".
    if (n >= 3 && name[0] == u'*' && name[n - 1] >= u'0' && name[n - 1] <= u'9') {
      qedbblock::setNameFromFile(record, name, filer->dwgVersion());
    } else if (impl->hasFlag(QeDbBlockFlags::kAnonymous) &&
               (qedbIsModelSpaceName(name, QeDbVersion::kCurrent) || qedbIsPaperSpaceName(name, QeDbVersion::kCurrent))) {
      impl->setFlag(QeDbBlockFlags::kAnonymous, false);
    }
    // A partial load reads the block begin only when it is asked for.
    QeDbFilerController* controller = filer->controller();
    // With no controller the load counts as a full one and the block begin is opened.
    QeDbObjectPtr begin = controller && controller->isPartialLoad()
                              ? QeDbObjectPtr()
                              : qedbTablesOpen(impl->blockBegin, QeDb::kForRead, true);
    if (begin && begin->ownerId() != record->objectId()) {
      // The old owner is turned into text before the stub is changed, because the message has to
      // name it. The object is open for reading only, and the owner is set directly in its stub.
      const QeString ownerText = auditIdText(begin->ownerId());
      begin->impl()->setOwnerIdInStub(record->objectId());
      report(record, controller ? controller->auditInfo() : nullptr,
             qedbFormatMessage(record->database(), 610, ownerText.c_str()), 518);
    }
  }
  // Entities restored by undo are already in the list, so the record is marked as having them
  // appended.
  if (filer->filerType() == QeDbFilerType::kUndo) impl->setState(QeDbBlockState::kEntitiesAppended, true);
}

const QeDbFieldHook kFileFinishHook{finishFileRead};

// DXF has no flags for the record: an anonymous name makes it so.
struct DxfName {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "name";
  // "*U3" becomes anonymous; "*Model_Space" does not. The paper space test looks at the first 12
  // characters, the length of "*Paper_Space", so "*Paper_Space0" is not anonymous either. A lone
  // "*" is too short to count.
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeDbBlockTableRecordImpl* impl = mustImpl(w.object);
    const QeString name = f->rdStringValue();
    impl->setNameRaw(name);
    impl->setFlag(QeDbBlockFlags::kAnonymous, name.length() >= 2 && name[0] == u'*' &&
                                                  !qedbIsModelSpaceName(name, QeDbVersion::kCurrent) &&
                                                  !qedbIsPaperSpaceName(name.left(12), QeDbVersion::kCurrent));
  }
};

// Sits in the DXF read slot of the hook. The preview and nested reference readers append group by
// group, so what the record held before must go first.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    QeDbBlockTableRecordImpl* impl = mustImpl(o);
                                    impl->preview.clear();
                                    impl->blockReferences.clear();
                                    impl->nestedReferences.clear();
                                  }};

// Gives the table the address of a member in the implementation. The lambda captures nothing and
// looks the implementation up at each use, so one static table serves all records.
#define QEBT_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &mustImpl(o)->member; })

// The marker and name: the record part writes them. A record that came
// without markers has the name among the other groups.
const QeDbDescribedFields& headFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbBlockTableRecord"),
      qefw::start("clear lists", kDxfStartHook),
      qefw::ofObject<DxfName>("name", 2),
  };
  static const QeDbDescribedFields fields(
      {"AcDbBlockTableRecord (head)", "AcDbBlockTableRecord (head)", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

// DWG in its order; DXF after the name, the release-12 form the same groups
// up to the record's end.
const QeDbDescribedFields& blockFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  namespace b = qefwband;
  // The order of entries is the DWG order, so moving one changes the format. The reference flags
  // precede the entities, whose reader picks its form by them, and the fix-ups come last because
  // they open the block begin. A field limited to later versions is absent from older files, and
  // restoreOlderFileData supplies some of those values.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kQeDbFieldDxf, qefw::readOnly(qefw::part(headFields()))),
      qefw::only(kQeDbFieldR12, qefw::part(headFields())),
      qefw::ofObject<FullName>("full name"),
      qefw::ofObject<BlockFlag<QeDbBlockFlags::kAnonymous>>("anonymous"),
      qefw::ofObject<BlockFlag<QeDbBlockFlags::kHasAttributeDefinitions>>("has attribute definitions"),
      qefw::ofObject<BlockFlag<QeDbBlockFlags::kExternalReference>>("external reference"),
      qefw::ofObject<BlockFlag<QeDbBlockFlags::kOverlay>>("overlay"),
      qefw::in(b::kAfterAC1014, qefw::ofObject<Unloaded>("unloaded")),
      qefw::value("block begin", T::kId, K::kHardOwner, -1, QEBT_MEMBER(blockBegin)),
      qefw::ofObject<Entities>("entities"),
      qefw::value("block end", T::kId, K::kHardOwner, -1, QEBT_MEMBER(blockEnd)),
      qefw::value("origin", T::kPoint3d, K::k3BD, -1, QEBT_MEMBER(origin)),
      qefw::value("path", T::kString, K::kTV, -1, QEBT_MEMBER(xrefPath)),
      qefw::dxfBefore("insertion units", qefw::in(b::kAfterAC1014, qefw::ofObject<ReferenceLists>("references", 102))),
      qefw::in(b::kAfterAC1014, qefw::value("layout", T::kId, K::kHardPointer, 340, QEBT_MEMBER(layoutId))),
      qefw::in(b::kAfterAC1014, qefw::value("description", T::kString, K::kTV, -1, QEBT_MEMBER(description))),
      qefw::in(b::kAfterAC1014, qefw::ofObject<Preview>("preview", 310)),
      qefw::in(b::kAfterAC1018, qefw::value("insertion units", T::kUInt16, K::kBS, 70, QEBT_MEMBER(insertionUnits))),
      qefw::in(b::kAfterAC1018, qefw::value("explodable", T::kBool, K::kB, 280, QEBT_MEMBER(explodable))),
      qefw::in(b::kAfterAC1018, qefw::value("scaling", T::kUInt8, K::kRC, 281, QEBT_MEMBER(scalingMode))),
      qefw::finish("file fix-ups", kFileFinishHook),
  };
  static const QeDbDescribedFields fields({"AcDbBlockTableRecord", "AcDbBlockTableRecord", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

#undef QEBT_MEMBER

}  // namespace

void QeDbBlockTableRecordObject::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  // The base part goes first because the reader takes it first, and the full name of a file or
  // clone record is derived from the short name in it.
  writeRecordBase(this, filer);
  mustImpl(this);
  qedbFieldsWriteDwg(blockFields().dwg(), this, filer);
}

void QeDbBlockTableRecordObject::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // Must run before the table: FullName copies the short name read here when the filer carries no
  // full one.
  qedbrecord::readDwgFields(this, filer);  // its name-setting hook sets both names
  // Called for its exception alone, so that an object without a block implementation stops here
  // and not halfway through the fields.
  mustImpl(this);
  qedbFieldsReadDwg(blockFields().dwg(), this, filer);
}

void QeDbBlockTableRecordObject::writeDxfFields(QeDbDxfFiler* filer) const {
  qedbrecord::writeDxfFields(this, filer);
  mustImpl(this);
  qedbFieldsWriteDxf(blockFields().dxf(), this, filer);
}

int QeDbBlockTableRecordObject::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = qedbrecord::readDxfFields(this, filer);
  // A base that stopped early has not left the filer at this record's own groups, so its code goes
  // back unchanged.
  if (rc != 0) return rc;
  // Running out of input after the base is not an error; the block's own fields just keep their
  // present values.
  if (filer->atEOF()) return 0;
  mustImpl(this);
  qedbFieldsReadDxf(blockFields().dxf(), this, filer);
  return 0;
}

// The base reader is not called here. The release-12 table includes headFields, which takes the
// name itself.
int QeDbBlockTableRecordObject::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  mustImpl(this);
  qedbFieldsReadDxf(blockFields().r12(), this, filer);
  return 0;
}

// ---------------------------------------------------------------------------
// Round trip

namespace {
// The explodable flag and the scaling mode live under this path in the extension dictionary: the
// first name is a dictionary in it, the second an xrecord in that dictionary.
const QeString kBlockDataDictionary(u"AcDbBlockTableRecordData");
const QeString kEditXrecord(u"Edit");
const QeString kDesignCenter(u"DesignCenter Data");

// With no class dictionary the result is null, which saveRoundTripData tests before it creates an
// instance.
QeRxClass* qedbClassNamed(const char16_t* name) {
  QeRxDictionary* classes = RootClassDictionary();
  QeRxObjectPtr object = classes ? classes->objectByKey(QeString(name)) : QeRxObjectPtr();
  return QeRxClass::cast(object.get()).get();
}

// A missing or erased dictionary gives null, which callers treat as nothing stored. An id that
// opens as some other type throws, because adding or removing entries there would make no sense.
QeDbDictionaryPtr openExtensionDictionary(const QeDbObject* record, int mode) {
  const QeDbObjectId id = record->extensionDictionaryId();
  if (id.isErasedOrNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr object = qedbTablesOpen(id, mode, false);
  if (object && !QeDbDictionaryPtr::cast(object.get())) throw QeError(eQeNotThatKindOfClass);
  return QeDbDictionaryPtr::cast(object.get());
}

// Erases the entry under the name and takes it out of the dictionary; true
// when there was one.
bool eraseEntry(QeDbDictionary* dictionary, const QeString& name) {
  const QeDbObjectId id = dictionary->getIdAt(name);
  if (id.isNull()) return false;
  // The object is opened through its id before the name goes. If it cannot be opened, the name is
  // still removed and the result is still true.
  if (QeDbObjectPtr entry = qedbTablesOpen(id, QeDb::kForWrite, false)) entry->setErased(true);
  dictionary->remove(name);
  return true;
}

// The item of the "ACAD" extended data that holds the insertion units (the
// fourth after "DesignCenter Data", behind "{" and the version), or null.
QeResBuf* designCenterUnits(QeResBuf* chain) {
  for (QeResBuf* rb = chain; rb; rb = rb->nextPtr()) {
    if (rb->restype() != 1000 || QeCompareNoCase(rb->getString().c_str(), kDesignCenter.c_str()) != 0) continue;
    QeResBuf* brace = rb->nextPtr();
    QeResBuf* version = brace ? brace->nextPtr() : nullptr;
    QeResBuf* units = version ? version->nextPtr() : nullptr;
    if (brace && brace->restype() == 1002 && version->restype() == 1070 && units && units->restype() == 1070)
      return units;
    // The first matching text decides; the search does not go on to a later one.
    return nullptr;
  }
  return nullptr;
}

void writeEditXrecord(QeDbBlockTableRecord* record, const QeDbBlockTableRecordImpl* impl) {
  // An explodable block with scaling mode 0 needs no xrecord: on restore a missing one leaves both
  // fields as they are.
  if (impl->explodable && impl->scalingMode == 0) return;
  QeDbXrecordPtr xrecord = openXrecordAtPath(record, {kBlockDataDictionary, kEditXrecord}, true, 1);
  if (!xrecord) return;
  // The order is fixed by the reader, which skips the first item and takes the mode, then the
  // flag. A block with scaling mode 1 that cannot be exploded is stored as 0, 1, 0.
  QeResBufPtr head = QeResBuf::newInt16(1070, 0);
  QeResBufPtr mode = QeResBuf::newInt16(1070, static_cast<std::int16_t>(impl->scalingMode));
  QeResBufPtr explode = QeResBuf::newInt16(1070, impl->explodable ? 1 : 0);
  head->setNext(mode.get());
  mode->setNext(explode.get());
  xrecord->setFromRbChain(head.get());
}

void writeDesignCenterData(QeDbBlockTableRecord* record, std::uint16_t units) {
  QeResBufPtr chain = record->xdataFor(QeString(u"ACAD"));
  if (QeResBuf* item = chain ? designCenterUnits(chain.get()) : nullptr) {
    // Changing the item in place keeps the other data stored under "ACAD". The cast keeps all 16
    // bits: 40000 is stored as -25536 and comes back as 40000 when the reader casts it again.
    item->setInt16(static_cast<std::int16_t>(units));
  } else {
    QeResBufPtr text = QeResBuf::newString(1000, kDesignCenter);
    QeResBufPtr open = QeResBuf::newString(1002, QeString(u"{"));
    QeResBufPtr version = QeResBuf::newInt16(1070, 1);
    QeResBufPtr value = QeResBuf::newInt16(1070, static_cast<std::int16_t>(units));
    QeResBufPtr close = QeResBuf::newString(1002, QeString(u"}"));
    text->setNext(open.get());
    open->setNext(version.get());
    version->setNext(value.get());
    value->setNext(close.get());
    // Extended data has to begin with its application name, so a record that had none under "ACAD"
    // gets that item as the head of the chain.
    if (!chain) chain = QeResBuf::newString(1001, QeString(u"ACAD"));
    chain->insertChain(text.get());
  }
  record->setExtendedData(chain.get());
}

// Gives the record what older files keep aside for it.
void restoreOlderFileData(QeDbBlockTableRecord* record, QeDbBlockTableRecordImpl* impl, int version) {
  if (version <= QeDbVersion::kAC1014) {
    if (QeDbDictionaryPtr dictionary = openExtensionDictionary(record, QeDb::kForWrite)) {
      // Those references are not read from here, the entry is only discarded.
      bool removed = eraseEntry(dictionary.get(), QeString(u"ACAD_BLKREFS"));
      // The flag is tested first, so a block that is not an external reference keeps an entry of
      // this name.
      if (impl->hasFlag(QeDbBlockFlags::kExternalReference) && eraseEntry(dictionary.get(), QeString(u"ACAD_UNLOAD"))) {
        impl->setState(QeDbBlockState::kUnloaded, true);
        removed = true;
      }
      // A dictionary that was empty before this call is left alone; it is erased only when
      // removing an entry here emptied it.
      if (removed && dictionary->entryCount() == 0) dictionary->setErased(true);
    }
  }
  // Later files hold units, scaling and explodability as fields of the record. Going on would
  // replace the units just read with 0, because such files need no extended data for them.
  if (version > QeDbVersion::kAC1018) return;
  if (QeDbXrecordPtr edit = openXrecordAtPath(record, {kBlockDataDictionary, kEditXrecord}, false, 1)) {
    QeResBufPtr items = edit->rbChain();
    // The first item is passed over; the mode and the flag follow it. Each is taken only if
    // present and of type 1070, so a short chain leaves the remaining field unchanged.
    QeResBuf* mode = items ? items->nextPtr() : nullptr;
    QeResBuf* explode = mode ? mode->nextPtr() : nullptr;
    if (mode && mode->restype() == 1070) impl->scalingMode = static_cast<std::uint8_t>(mode->getInt16());
    if (explode && explode->restype() == 1070) impl->explodable = explode->getInt16() != 0;
    edit->setErased(true);
    if (QeDbDictionaryPtr dictionary = openExtensionDictionary(record, QeDb::kForWrite)) {
      const QeDbObjectId dataId = dictionary->getIdAt(kBlockDataDictionary);
      QeDbDictionaryPtr data = QeDbDictionaryPtr::cast(qedbTablesOpen(dataId, QeDb::kForWrite, false).get());
      if (data) {
        data->remove(kEditXrecord);
        // Nothing else lives there: the dictionary goes with its entry.
        if (data->entryCount() == 0) eraseEntry(dictionary.get(), kBlockDataDictionary);
      }
    }
  }
  QeResBufPtr chain = record->xdataFor(QeString(u"ACAD"));
  QeResBuf* units = chain ? designCenterUnits(chain.get()) : nullptr;
  // Unlike the two values above, the units are always set: without the extended data they become
  // 0, the value for which the save writes nothing.
  impl->insertionUnits = units ? static_cast<std::uint16_t>(units->getInt16()) : 0;
}
}  // namespace

// Prepares the record for a file of the given version by changing the record itself, names and
// extended data included. restoreRoundTripData undoes most of this.
void QeDbBlockTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSymbolTableRecordImpl::saveRoundTripData(object, saveArg, version);
  auto* record = static_cast<QeDbBlockTableRecord*>(object);
  const QeString name = shortName();
  const bool layoutName =
      qedbIsModelSpaceName(name, QeDbVersion::kCurrent) || qedbIsPaperSpaceName(name, QeDbVersion::kCurrent);
  // For these save kinds the layout blocks are erased from a release-12 file, and the early return
  // skips all further work, their entities included.
  if (version <= QeDbVersion::kAC1009 && (saveArg == 1 || saveArg == 2)) {
    if (layoutName) {
      record->setErased(true);
      return;
    }
  }
  // A block whose begin or end marker cannot be made is still saved, so the failure does not stop
  // the rest of the conversion.
  try {
    qedbblock::createMissingMarkers(record);
  } catch (const QeError&) {
  }
  // The upper bound matches the one in restoreOlderFileData, since later versions write these
  // values as fields. Anonymous and layout blocks get no such data.
  if (!hasFlag(QeDbBlockFlags::kAnonymous) && version > QeDbVersion::kAC1009 && version <= QeDbVersion::kAC1018 &&
      qedbSaveRoundTrip(database()) && !layoutName) {
    writeEditXrecord(record, this);
    if (insertionUnits != 0) writeDesignCenterData(record, insertionUnits);
  }
  if (!hasFlag(QeDbBlockFlags::kAnonymous) && version <= QeDbVersion::kAC1021) {
    QeResBufPtr chain = record->xdataFor(QeString(u"AcDbDynamicBlockTrueName"));
    QeResBufPtr second = chain ? chain->next() : QeResBufPtr();
    if (second) {
      // The full name must be stored before setName below replaces it. A block "Door" with this
      // extended data goes out as "*U" with "Door" in the second item, and restoreRoundTripData
      // gives the name back.
      if (second->getString() != fullName) {
        second->setString(fullName);
        record->setExtendedData(chain.get());
      }
      record->setName(QeString(u"*U"));
    }
  }
  if (hasFlag(QeDbBlockFlags::kExternalReference) && hasState(QeDbBlockState::kUnloaded) && version <= QeDbVersion::kAC1014) {
    // Older files mark an unloaded reference by an empty id buffer.
    QeRxClass* bufferClass = qedbClassNamed(u"AcDbIdBuffer");
    QeDbObjectPtr buffer = bufferClass ? QeDbObjectPtr::cast(bufferClass->newInstance().get()) : QeDbObjectPtr();
    if (buffer) {
      // The buffer needs a dictionary to live in. An entry already there is kept, so saving twice
      // does not add another.
      if (record->extensionDictionaryId().isNull()) record->createExtensionDictionary();
      if (QeDbDictionaryPtr dictionary = openExtensionDictionary(record, QeDb::kForWrite))
        if (dictionary->getIdAt(QeString(u"ACAD_UNLOAD")).isNull())
          dictionary->putByName(QeString(u"ACAD_UNLOAD"), buffer.get());
    }
  }
  // The entities of a reference belong to the other drawing, so they are not converted here.
  if (!isXrefOrOverlay()) {
    // The iterator holds its own copy of the ids: an entity decomposed for the
    // older file adds its replacement to this list while the walk goes on.
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step()) {
      QeDbObjectPtr entity = it->entity(QeDb::kForWrite);
      if (!entity) continue;
      entity->impl()->saveRoundTripData(entity.get(), saveArg, version);
      // The write access was taken for the conversion only. The test is there because that
      // conversion may already have given it up.
      if (entity->isWriteEnabled()) entity->downgradeFromWrite();
    }
  }
}

namespace qedbblock {

// Lets undo code outside this unit use the same count-and-ids form, so both directions share one
// layout.
void writeUndoEntityList(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& ids) { writeEntityList(filer, ids); }
std::vector<QeDbObjectId> readUndoEntityList(QeDbDwgFiler* filer) { return readEntityList(filer); }

// Does nothing when the record has no chain waiting, so it can be called before any read.
void dropPendingEntityChain(const QeDbBlockTableRecordImpl* impl) {
  std::lock_guard<std::mutex> lock(g_chainMutex);
  pendingChains().erase(impl);
}

// Adds the waiting entities to the record's list. The entry leaves the map before the walk, so a
// second call, or one made during the walk, returns at once and adds nothing twice.
void convertPendingEntityChain(QeDbBlockTableRecord* record, QeAuditInfo* audit) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  if (!impl) return;
  PendingChain chain;
  {
    // The lock ends with this scope, before the chain is walked. The walk reads entities, and a
    // read that reached the map again would wait forever on a mutex its own thread holds.
    std::lock_guard<std::mutex> lock(g_chainMutex);
    auto it = pendingChains().find(impl);
    if (it == pendingChains().end()) return;
    chain = it->second;
    pendingChains().erase(it);
  }
  // Walking the chain reads the entities not read yet.
  std::vector<QeDbObjectId> ids = qedbblockentity::entityChain(chain.first, chain.last, record->objectId(), audit);
  for (const QeDbObjectId& id : ids) {
    // Entities added while the chain waited are already listed and keep their place. With C in the
    // list and a chain of A, B, C the result is C, A, B.
    if (!impl->entities.contains(id)) impl->entities.push_back(id);
  }
}

}  // namespace qedbblock

// The steps depend on their order: release-12 names are translated first, the base may then
// restore a long name, older data is taken back next, and the true name of a dynamic block has the
// last word on the name.
void QeDbBlockTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  auto* record = static_cast<QeDbBlockTableRecord*>(object);
  try {
    qedbblock::createMissingMarkers(record);
  } catch (const QeError&) {
  }
  // Release-12 files name the layout blocks with a dollar sign, compared here without regard to
  // case. Other names that are not valid as standard block names become "*U".
  if (version <= QeDbVersion::kAC1009) {
    if (QeCompareNoCase(fullName.c_str(), u"$MODEL_SPACE") == 0)
      record->setName(QeString(u"*Model_Space"));
    else if (QeCompareNoCase(fullName.c_str(), u"$PAPER_SPACE") == 0)
      record->setName(QeString(u"*Paper_Space"));
    else if (!qedbIsStandardBlockName(fullName, QeDbVersion::kCurrent))
      record->setName(QeString(u"*U"));
  }
  // The record base restores a long name into the short name only; the
  // table is keyed by the full name, so both are set from it.
  const QeString shortBefore = shortName();
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  if (shortName() != shortBefore) qedbblock::setNameFromFile(record, shortName(), version);
  restoreOlderFileData(record, this, version);
  // The true name of a dynamic-block representation.
  QeResBufPtr chain = record->xdataFor(QeString(u"AcDbDynamicBlockTrueName"));
  QeResBufPtr second = chain ? chain->next() : QeResBufPtr();
  // An item of type 1001 starts the data of another application, which means this one has no name
  // stored.
  if (second && second->restype() != 1001) {
    QeString trueName;
    // The item may not hold a string. The name then stays empty and the block keeps the one it
    // has.
    try {
      trueName = second->getString();
    } catch (const QeError&) {
    }
    QeDbObjectPtr owner = qedbTablesOpen(ownerIdOf());
    QeDbBlockTableImpl* table = qedbBlockTableImpl(owner.get());
    // A name already in the table would give two blocks the same key, so it is dropped. If the
    // table holds "Door", a second "Door" stays under its present name.
    if (table && table->indexOfName(trueName) >= 0) trueName.makeEmpty();
    // A stored name starting with a star would be anonymous again, so it is not taken as the true
    // one.
    if (!trueName.isEmpty() && trueName[0] != u'*') {
      record->setName(trueName);
      setFlag(QeDbBlockFlags::kAnonymous, false);
    }
  }
  // A loader restores each entity it reads itself (a partial load included);
  // a threaded load's conversion walks the blocks for their entities.
  QeDbDatabase* db = record->database();
  if (db && !db->isBeingLoaded() && !qedbCurrentController(db) && db->multiThreadMode() != 2)
    qedbblock::restoreEntitiesAfterLoad(record, loadArg, version);
  // Comes last, when the steps above have taken their entries out and it can be seen whether
  // anything is left.
  record->releaseEmptyExtensionDictionary();
}

// Entities that do not open are skipped. The iterator works on its own copy of the ids, so an
// entity may change the block's list while it is restored.
void qedbblock::restoreEntitiesAfterLoad(QeDbBlockTableRecord* record, int loadArg, int version) {
  if (!record) throw QeError(eQeNullObjectPointer);
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step())
    if (QeDbObjectPtr entity = it->entity(QeDb::kForWrite)) {
      // The restore runs before the proxy data is applied, so that data meets the entity in its
      // converted form.
      entity->restoreAfterLoad(loadArg, version);
      qedbApplyProxyEntityDataOfCustomEntity(entity.get());
    }
}
