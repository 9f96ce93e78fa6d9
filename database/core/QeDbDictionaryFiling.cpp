/*
 * Files dictionaries, dictionaries with a default, placeholders and dictionary variables to DWG
 * and DXF, and adapts them when an older release is saved or loaded. A dictionary's fields are a
 * table of steps that the field readers and writers work through. The steps share a QeDbFieldWalk:
 * the start step sets its switches, the count step its count, and later steps depend on both.
 * Saving to an older release shortens the entry names and keeps the full ones in round-trip data,
 * from which loading puts them back. The registration functions at the end give the class
 * descriptors the constructors of the concrete types.
 */
#include <algorithm>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeFormatDouble.h"
#include "kernel/QeNumberText.h"
#include "kernel/QeRxClass.h"

namespace {

// Steps receive a plain QeDbObject, so they get at the dictionary's storage through here. An
// object without a dictionary impl throws instead of giving a null that the steps would
// dereference.
QeDbDictionaryImpl* mustImpl(const QeDbObject* dictionary) {
  QeDbDictionaryImpl* impl = qedbDictionaryImpl(dictionary);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

bool isHard(const QeDbDictionaryImpl* impl) {
  return (impl->dictionaryFlags & QeDbDictionaryFlags::kTreatAsHard) != 0;
}

// These names are written to DXF as hard-owned (360) even when the dictionary itself is soft.
bool isHardName(const QeString& name) {
  return name == u"ACAD_SORTENTS" || name == u"SPATIAL" || name == u"ACAD_FILTER";
}

// Peeks at the next group: true (consumed) when it is the subclass marker.
bool takeSubclassMarker(QeDbDxfFiler* filer, const char16_t* marker) {
  // At the end of the file nothing is read and nothing pushed back. A group that is not the wanted
  // marker goes back to the filer, so the caller's next read sees it again.
  if (filer->atEOF()) return false;
  if (filer->nextItem() == 100 && filer->rdStringValue() == marker) return true;
  filer->pushBackItem();
  return false;
}

// Clone contexts in which a wblock takes a soft-owning dictionary's
// entries along, as hard references: a move (6) and 10.
bool wblockTakesEntries(QeDbDwgFiler* filer) {
  // A filer that is no clone filer, or one without an id mapping, answers false.
  auto* clone = dynamic_cast<QeDbDeepCloneFiler*>(filer);
  const QeDbIdMapping* map = clone ? clone->idMapping() : nullptr;
  if (!map) return false;
  const int context = map->deepCloneContext();
  return context == QeDbCloneContext::kMove || context == 10;
}

// True only while audit info hangs on the filer's controller; a filer without a controller counts
// as a plain load.
bool recovering(QeDbDwgFiler* filer) {
  const QeDbFilerController* controller = filer->controller();
  return controller && controller->auditInfo();
}

}  // namespace

// ---------------------------------------------------------------------------
// Dictionary

namespace qedbdict {

namespace {

// Switches the first step sets: the merge style and the hard flag file by
// the dictionary's filing version, which a dictionary with a default
// raises to its class's release and a band, seeing only the filer, cannot
// know. DXF reads take both whatever the version.
constexpr std::uint32_t kMergeStyleFiled = 1;
constexpr std::uint32_t kHardFlagFiled = 2;
// DXF: the entry last named waits for its id.
constexpr std::uint32_t kNamePending = 4;

void setFiledSwitches(const QeDbObject* o, const QeDbFiler* filer, QeDbFieldWalk& walk, bool hardFlag) {
  const int version = o->filingVersion(filer);
  // A filing version of AC1012 files neither field, AC1013 and AC1014 file the hard flag alone,
  // and anything later files both. The assignment also clears whatever other switches the walk
  // held.
  walk.switches = (version > QeDbVersion::kAC1014 ? kMergeStyleFiled : 0) |
                  (version > QeDbVersion::kAC1012 && hardFlag ? kHardFlagFiled : 0);
}

// A hook holds four functions in this order: DWG read, DWG write, DXF read, DXF write. This one
// must run before the merge style and hard flag steps, which test the switches it sets.
const QeDbFieldHook kFiledHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      // The maintenance number decides only for AC1013: at 4 the hard flag is taken as absent, at
      // 5 it is read. Reading a flag that is not there would shift every field after it.
      int maintenance = 0;
      f->dwgVersion(&maintenance);
      // Early AC1013 files have no hard flag.
      const bool hardFlag = !(o->filingVersion(f) == QeDbVersion::kAC1013 && maintenance <= 4);
      setFiledSwitches(o, f, walk, hardFlag);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) { setFiledSwitches(o, f, walk, true); },
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
      // DXF has no count step, so the old entries are cleared here; a DWG read clears them in the
      // count step.
      QeDbDictionaryImpl* impl = mustImpl(o);
      impl->anonymousCounter = 0;
      impl->clear();
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk& walk) { setFiledSwitches(o, f, walk, true); }};

// The entries a filer writes, and how it owns them.
struct Written {
  bool soft;
  std::size_t count;
};
// The count step and the entries step both call this, so the number announced and the number of
// entries written come from one rule. A file always gets soft ids, even from a hard dictionary,
// whose hardness is filed as a separate flag. For example, a soft dictionary of 5 entries
// announces 0 in a wblock that does not take entries along, and 5 hard ones in a wblock that does.
Written written(const QeDbDictionaryImpl* impl, QeDbDwgFiler* filer) {
  const int type = filer->filerType();
  Written w{type == QeDbFilerType::kFile || !isHard(impl), impl->items().size()};
  if (type == QeDbFilerType::kWblockClone && w.soft) {
    // Soft-owned entries travel with a wblock only in the contexts that
    // move whole trees; elsewhere the clone starts empty and takes the
    // entries that come along by their own references.
    if (wblockTakesEntries(filer))
      w.soft = false;
    else
      w.count = 0;
  }
  return w;
}

// DWG gives the count ahead of the fields before the entries.
const QeDbFieldHook kCountHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      QeDbDictionaryImpl* impl = mustImpl(o);
      // Every entry takes at least a byte: a larger count is damage.
      const std::int32_t count = f->rdInt32();
      // The checked count stays in the walk, where the entries step uses it as its loop limit.
      walk.count = qedbFieldCheckedCount(count, f->bytesRemaining(), 1);
      impl->clear();
      // The reservation is capped because the count is only known to fit the bytes left: a count
      // of 1000000 reserves 65536 places and the vector grows from there as entries really arrive.
      impl->items().reserve(static_cast<std::size_t>(std::min(walk.count, 65536)));
      impl->anonymousCounter = 0;
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      f->wrInt32(static_cast<std::int32_t>(written(mustImpl(o), f).count));
    }};

const QeDbFieldHook kMergeStyleHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      // Read and write test the same switch. If only one side skipped the field, the reader would
      // take the following bytes for the merge style and be out of step from there on.
      if (walk.switches & kMergeStyleFiled) mustImpl(o)->mergeStyle = f->rdInt16();
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      if (walk.switches & kMergeStyleFiled) f->wrInt16(static_cast<std::int16_t>(mustImpl(o)->mergeStyle));
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      mustImpl(o)->mergeStyle = static_cast<std::uint8_t>(f->rdInt8());
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk& walk) {
      // Always: a dictionary starts at 1, so one left out at 0 would read back as 1.
      if (walk.switches & kMergeStyleFiled) f->wrUInt8(281, static_cast<std::uint8_t>(mustImpl(o)->mergeStyle));
    }};

void setHard(QeDbDictionaryImpl* impl, bool hard) {
  if (hard)
    impl->dictionaryFlags |= QeDbDictionaryFlags::kTreatAsHard;
  else
    impl->dictionaryFlags &= static_cast<std::uint8_t>(~QeDbDictionaryFlags::kTreatAsHard);
}

// A bit of the dictionary's flags; DXF names only a hard dictionary.
const QeDbFieldHook kHardHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      // Any nonzero byte means hard. When the version files no flag, the dictionary keeps the flag
      // it had.
      if (walk.switches & kHardFlagFiled) setHard(mustImpl(o), f->rdUInt8() != 0);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      if (walk.switches & kHardFlagFiled) f->wrUInt8(isHard(mustImpl(o)) ? 1 : 0);
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      // The group is read only where the file gives it, so a DXF dictionary without group 280
      // keeps the flag it had before the read.
      setHard(mustImpl(o), static_cast<std::uint8_t>(f->rdInt8()) != 0);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk& walk) {
      if ((walk.switches & kHardFlagFiled) && isHard(mustImpl(o))) f->wrInt8(280, 1);
    }};

// DWG: name and owned id per entry, holes kept for undo and copies. DXF:
// the entries in name order, each a name (3) and its id (350 soft, 360
// hard), read by the name's step and the id's.
const QeDbFieldHook kEntriesHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      QeDbDictionaryImpl* impl = mustImpl(o);
      const int type = f->filerType();
      // The hard flag was read by an earlier step, so isHard already answers for the incoming
      // data. A file is read as soft whatever the flag says, as the writer files it.
      const bool soft = type == QeDbFilerType::kFile || !isHard(impl);
      for (int i = 0; i < walk.count; ++i) {
        QeString name = f->rdString();
        // Only names from a file go through anonymousName; undo and copies take back exactly the
        // name that was written. The counter it may use was set to 0 in the count step.
        if (type == QeDbFilerType::kFile) name = impl->anonymousName(name);
        const QeDbObjectId id = soft ? f->rdSoftOwnershipId() : f->rdHardOwnershipId();
        // A null id in a file is simply skipped. Undo and copies append a hole instead, so the
        // entries after it keep their positions.
        if (id.isNull()) {
          if (type != QeDbFilerType::kFile) impl->appendHole();
          continue;
        }
        // A recover drops entries of erased objects; a plain load keeps them.
        if (!id.isErasedOrNull() || type == QeDbFilerType::kUndo || (type == QeDbFilerType::kFile && !recovering(f)))
          impl->appendUnsorted(name, id);
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbDictionaryImpl* impl = mustImpl(o);
      // This repeats the computation of the count step, so nothing may change the entries or the
      // hard flag between the two steps.
      const Written w = written(impl, f);
      const int type = f->filerType();
      const auto& items = impl->items();
      for (std::size_t i = 0; i < w.count; ++i) {
        const QeDbDictItem& item = items[i];
        // Undo keeps holes and erased entries exactly; other filers drop them.
        const bool drop = item.id.isErasedOrNull() && type != QeDbFilerType::kUndo;
        // A dropped entry is still written, as an empty name with a null id, because the count was
        // announced already. With 3 entries of which the second is erased, a file gets 3 pairs and
        // its reader, skipping the null one, ends with 2.
        f->wrString(drop ? QeString() : item.name);
        const QeDbObjectId id = drop ? QeDbObjectId() : item.id;
        if (w.soft)
          f->wrSoftOwnershipId(id);
        else
          f->wrHardOwnershipId(id);
      }
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      QeDbDictionaryImpl* impl = mustImpl(o);
      const QeString name = impl->anonymousName(f->rdStringValue());
      // A name after a name replaces it.
      if (walk.switches & kNamePending) {
        // Names "A" and "B" followed by one id give a single entry "B": the second name overwrites
        // the first in the entry that still waits.
        impl->items().back().name = name;
        return;
      }
      // The entry goes in at once with a null id, and kNamePending tells readEntryId to fill that
      // id in rather than append. The finish step takes the entry out again if no id comes.
      impl->appendUnsorted(name, QeDbObjectId());
      walk.switches |= kNamePending;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbDictionaryImpl* impl = mustImpl(o);
      for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(static_cast<const QeDbDictionary*>(o), 0);
           !it->atEnd(); it->advance()) {
        const QeString name = it->name();
        f->wrString(3, name);
        // The code 360 given to a special name in a soft dictionary does not make the dictionary
        // hard on reading: both id codes lead to the same step, and only group 280 sets the flag.
        f->wrObjectId(isHard(impl) || isHardName(name) ? 360 : 350, it->objectId());
      }
    }};

// A key a file gives twice: the first entry keeps it, as a lookup finds
// that one; a later one goes, said, and claimed where it names another
// object (which it alone reached).
void dropRepeatedKeys(QeDbObject* o, QeDbFiler* f, QeAuditInfo* audit) {
  // Runs as the last step of a read, once all entries are in. Undo and copies are left alone,
  // since they must give back what was written; fewer than two indexed entries cannot repeat a
  // key.
  QeDbDictionaryImpl* impl = mustImpl(o);
  if (f->filerType() != QeDbFilerType::kFile || impl->index().size() < 2) return;
  const auto& items = impl->items();
  // Files mostly give the keys in order: then no key comes twice, and the
  // index needs no sorting.
  bool ordered = impl->index().size() == items.size();
  // The comparison must be strictly less, ignoring case. "A", "B", "c" passes and needs no further
  // work, while "A", "a" compares equal and goes on to the sorted search.
  for (std::size_t i = 1; ordered && i < items.size(); ++i)
    ordered = QeCompareNoCase(items[i - 1].name.c_str(), items[i].name.c_str()) < 0;
  if (ordered) {
    // The loop has just proved the order, so the index is marked sorted without the cost of
    // sorting it.
    impl->setSorted(true);
    return;
  }
  // Sorting puts equal keys side by side, so comparing neighbours finds each repeat. The sort
  // moves index numbers only; the items stay in file order.
  impl->sortIndex();
  const auto& index = impl->index();
  std::vector<std::uint32_t> repeated;
  // Every member of a run of equal keys but the first is noted. With items "A", "B", "a" and a
  // sorted index of 0, 2, 1, the neighbours 0 and 2 are equal and item 2 is noted.
  for (std::size_t p = 1; p < index.size(); ++p)
    if (QeCompareNoCase(items[index[p - 1]].name.c_str(), items[index[p]].name.c_str()) == 0)
      repeated.push_back(index[p]);
  if (repeated.empty()) return;
  // The numbers were gathered in name order, and the binary search below needs them ascending.
  std::sort(repeated.begin(), repeated.end());
  // The filer's database comes first, with the object's own as the fallback. Both may be null,
  // which the warning below allows for.
  QeDbDatabase* db = f->database() ? f->database() : o->database();
  std::vector<QeDbDictItem> kept;
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    if (!std::binary_search(repeated.begin(), repeated.end(), i)) {
      kept.push_back(items[i]);
      continue;
    }
    // Looks up the id kept under the same key. It decides how serious the loss is: if both entries
    // name the same object nothing is lost, otherwise the dropped entry may have been the only way
    // to its object.
    QeDbObjectId first;
    for (const QeDbDictItem& earlier : kept)
      if (first.isNull() && QeCompareNoCase(earlier.name.c_str(), items[i].name.c_str()) == 0) first = earlier.id;
    const QeString text = QeString(u"the key \"") + items[i].name + u"\" a second time, for " +
                          auditIdText(items[i].id);
    // With audit info the repeat is counted as an error found and fixed; a plain load only gives a
    // warning. The entry is dropped either way.
    if (audit) {
      audit->printErrorForObject(o, text, qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    } else {
      qedbLoadWarning(db ? db->appServices() : nullptr,
                      QeString(u"AcDbDictionary ") + auditIdText(o->objectId()) + u": " + text + u" - Removed",
                      first == items[i].id ? QeDbWarningLoss::kNothingLost : QeDbWarningLoss::kMayLoseObjects);
    }
  }
  // Refilling gives items and index matching numbers again, which erasing single items would
  // upset. It relies on kept holding copies, because clear also empties the list that the
  // reference items looks at.
  impl->clear();
  for (const QeDbDictItem& item : kept) impl->appendUnsorted(item.name, item.id);
}

// An id without a name of its own takes the last name read.
void readEntryId(QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk& walk) {
  // The usual case completes the entry the name step appended. Given a name "A" and then two ids,
  // the first id completes "A" and the second becomes another "A", which the finish step then
  // treats as a repeated key.
  QeDbDictionaryImpl* impl = mustImpl(o);
  const QeDbObjectId id = f->rdObjectId();
  if (walk.switches & kNamePending) {
    impl->items().back().id = id;
    walk.switches &= ~kNamePending;
    return;
  }
  // With no entry before it, the id goes in under an empty name.
  impl->appendUnsorted(impl->items().empty() ? QeString() : impl->items().back().name, id);
}
const QeDbFieldHook kEntryIdHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
                                   readEntryId(o, f, walk);
                                 }};

// A name no id followed names no entry; a key given twice keeps its first.
const QeDbFieldHook kDropNameHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      // The DWG side finds its audit info through the filer's controller, while the DXF filer
      // gives it directly.
      const QeDbFilerController* controller = f->controller();
      dropRepeatedKeys(o, f, controller ? controller->auditInfo() : nullptr);
    },
    nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      if (walk.switches & kNamePending) {
        QeDbDictionaryImpl* impl = mustImpl(o);
        // The waiting entry is the last appended, so it is last in both items and index, and both
        // must lose it together or the index would point past the end. The index counts as sorted
        // only if at most one entry is left.
        impl->items().pop_back();
        impl->index().pop_back();
        impl->setSorted(impl->items().size() <= 1);
      }
      dropRepeatedKeys(o, f, f->auditInfo());
    }};

// The table is built on first use and shared by all dictionaries and both formats, so steps may
// keep state only in the object or the walk. The order matters: the start step sets the switches,
// the count precedes the entries, the hard flag must be known before the ids are read, and the
// repeated keys are dropped last.
const QeDbDescribedFields& dictionaryFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbDictionary"),
      qefw::start("filing version", kFiledHook),
      qefw::hook("entry count", kCountHook),
      qefw::hook("merge style", kMergeStyleHook, 281),
      qefw::dxfBefore("merge style", qefw::hook("treat as hard", kHardHook, 280)),
      qefw::in(qefwband::kNotFile,
               qefw::value("anonymous counter", QeDbFieldType::kInt32, QeDwgKind::kBL, -1,
                           qefw::ref([](const QeDbObject* o, int) { return &mustImpl(o)->anonymousCounter; }))),
      qefw::hook("entries", kEntriesHook, 3),
      qefw::hook("soft entry", kEntryIdHook, 350),
      qefw::hook("hard entry", kEntryIdHook, 360),
      qefw::finish("name without entry", kDropNameHook),
  };
  static const QeDbDescribedFields described({"AcDbDictionary", "AcDbDictionary", entries});
  return described;
}

}  // namespace

void writeDwgFields(const QeDbDictionary* dictionary, QeDbDwgFiler* filer) {
  // The qualified call runs the base class's own version instead of the virtual override. The base
  // fields come first, and readDwgFields must take them in the same order.
  dictionary->QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dictionaryFields().dwg(), dictionary, filer);
}

void readDwgFields(QeDbDictionary* dictionary, QeDbDwgFiler* filer) {
  dictionary->QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dictionaryFields().dwg(), dictionary, filer);
}

void writeDxfFields(const QeDbDictionary* dictionary, QeDbDxfFiler* filer) {
  dictionary->QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dictionaryFields().dxf(), dictionary, filer);
}

int readDxfFields(QeDbDictionary* dictionary, QeDbDxfFiler* filer) {
  dictionary->checkOpenForWrite(true, true);
  const int rc = dictionary->QeDbObject::readDxfFields(filer);
  // Any nonzero result of the base read is passed on before a field of the dictionary is read, so
  // the old entries are not cleared in that case.
  if (rc != 0) return rc;
  qedbFieldsReadDxf(dictionaryFields().dxf(), dictionary, filer);
  return 0;
}

}  // namespace qedbdict

// ---------------------------------------------------------------------------
// Round trip of long names and hard ownership

namespace {

// Names of up to 31 characters keep their length, while longer ones are cut to the first 26. "my
// plan" becomes "MY_PLAN". Different names can come out equal, which the caller resolves with a
// counter.
QeString legacyDictionaryName(const QeString& name) {
  QeString converted = name.length() > 31 ? name.left(26) : name;
  converted.toUpperInPlace();
  converted.replace(u' ', u'_');
  return converted;
}

}  // namespace

void QeDbDictionaryImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  // For versions before AC1010 only the base class's part is done.
  if (version < QeDbVersion::kAC1010) return;
  auto* dictionary = static_cast<QeDbDictionary*>(object);
  // Loops over a copy of the entries, so the loop does not depend on m_items staying unchanged
  // while the entries run their own save code.
  for (const QeDbDictItem& item : std::vector<QeDbDictItem>(m_items)) {
    if (item.id.isErasedOrNull()) continue;
    if (QeDbObjectPtr entry = qedbTablesOpen(item.id, QeDb::kForWrite, false)) {
      if (QeDbObjectImpl* entryImpl = entry->impl()) entryImpl->saveRoundTripData(entry.get(), saveArg, version);
      entry->downgradeFromWrite();
    }
  }
  if (version <= QeDbVersion::kAC1014) {
    // Names are converted in key order, so which of two clashing names gets a number does not
    // depend on the order in which the entries were added.
    sortIndex();
    std::vector<QeString> taken;
    std::vector<std::pair<QeString, QeString>> pairs;
    for (std::uint32_t item : m_index) {
      const QeDbDictItem& entry = m_items[item];
      if (entry.id.isErasedOrNull()) continue;
      QeString converted = legacyDictionaryName(entry.name);
      // Digits replace the tail instead of lengthening the name. If "PLAN_A" is taken, the next
      // tries are "PLAN_0" and "PLAN_1", and at counter 10 "PLAN10".
      for (int counter = 0; std::find(taken.begin(), taken.end(), converted) != taken.end(); ++counter) {
        QeString digits;
        digits.format(u"%i", counter);
        // A name shorter than the digits is replaced by them completely; without the lower limit
        // of 0 the length would be negative.
        const int keep = std::max(0, converted.length() - digits.length());
        converted = converted.left(keep) + digits;
      }
      taken.push_back(converted);
      // Only changed names are kept, so a dictionary whose names already fit gets no EXTNAMES data
      // and no renaming.
      if (converted != entry.name) pairs.emplace_back(converted, entry.name);
    }
    // The full names are stored only for save argument 0 with round trip on, but the renaming
    // further down happens in any case.
    if (!pairs.empty() && saveArg == 0 && qedbSaveRoundTrip(object->database())) {
      // The chain is a 102 "EXTNAMES" head, then for each name a 1 with the converted and a 2 with
      // the full text. restoreRoundTripData expects exactly this alternation.
      QeResBufPtr head = QeResBuf::newString(102, QeString(u"EXTNAMES"));
      QeResBufPtr tail = head;
      for (const auto& pair : pairs) {
        tail->setNext(QeResBuf::newString(1, pair.first).get());
        tail = tail->next();
        tail->setNext(QeResBuf::newString(2, pair.second).get());
        tail = tail->next();
      }
      // Round-trip data already on the object is hung behind the names, since writing the new
      // chain alone would lose it.
      tail->setNext(qedbReadRoundTrip(object).get());
      qedbWriteRoundTrip(object, head.get());
    }
    for (const auto& pair : pairs) {
      // A converted name taken by an entry that needed no conversion stays.
      qedbDictionarySetName(dictionary, pair.second, pair.first);
    }
  }
  if (version <= QeDbVersion::kAC1012) {
    QeResBufPtr xdata = object->xdataFor(QeString(u"ACAD"));
    if (xdata) {
      // The search starts after the first item, the application name. An item already present ends
      // the method, so the pair is not added twice.
      for (QeResBuf* rb = xdata->nextPtr(); rb; rb = rb->nextPtr())
        if (rb->restype() == 1000 && rb->getString() == u"TREAT_AS_HARD") return;
    } else {
      xdata = QeResBuf::newString(1001, QeString(u"ACAD"));
    }
    QeResBufPtr last = QeResBuf::last(xdata.get());
    last->setNext(QeResBuf::newString(1000, QeString(u"TREAT_AS_HARD")).get());
    // The number directly after the text holds the flag, 1 for hard and 0 for soft; the load looks
    // for it in just that place.
    last->next()->setNext(QeResBuf::newInt16(1070, isHard(this) ? 1 : 0).get());
    object->setExtendedData(xdata.get());
  }
}

// Undoes saveRoundTripData: it takes the names out of the round-trip data, renames the entries
// back, and then reads the hard flag from the extended data.
void QeDbDictionaryImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  auto* dictionary = static_cast<QeDbDictionary*>(object);
  std::vector<std::pair<QeString, QeString>> pairs;
  if (QeResBufPtr chain = qedbReadRoundTrip(object)) {
    QeResBufPtr before;
    QeResBufPtr at = chain;
    // Other data may stand ahead of the names. The item before the head is remembered so that the
    // section can be cut out of the chain.
    while (at && !(at->restype() == 102 && at->getString() == u"EXTNAMES")) {
      before = at;
      at = at->next();
    }
    if (at) {
      QeResBufPtr rb = at->next();
      while (rb && rb->restype() == 1) {
        QeResBufPtr full = rb->next();
        // A converted name without its full name right behind it means a broken chain, and the
        // load throws before any entry is renamed.
        if (!full || full->restype() != 2) throw QeError_InvalidResBuf();
        pairs.emplace_back(rb->getString(), full->getString());
        rb = full->next();
      }
      // At this point rb is the first item after the pairs, or null. Linking it behind the
      // preceding item, or writing it as the new start, removes the section and keeps everything
      // else.
      if (before) {
        before->setNext(rb.get());
        qedbWriteRoundTrip(object, chain.get());
      } else {
        qedbWriteRoundTrip(object, rb.get());
        // Nothing else was kept there: no empty extension dictionary stays.
        if (!rb) object->releaseEmptyExtensionDictionary();
      }
    }
  }
  // The pairs run from converted to full name, so the arguments are the reverse of those in the
  // save.
  for (const auto& pair : pairs) qedbDictionarySetName(dictionary, pair.first, pair.second);
  if (version >= QeDbVersion::kAC1010 && version <= QeDbVersion::kAC1012) {
    if (QeResBufPtr xdata = object->xdataFor(QeString(u"ACAD"))) {
      QeResBufPtr item;
      QeResBufPtr previous;
      if (QeResBuf::findStringItem(xdata.get(), 1000, QeString(u"TREAT_AS_HARD"), item, previous)) {
        QeResBufPtr value = item->next();
        // The flag must follow its text as a 1070 item; anything else throws and leaves the
        // dictionary's flag unchanged.
        if (!value || value->restype() != 1070) throw QeError_InvalidResBuf();
        if (value->getInt16() != 0)
          dictionaryFlags |= QeDbDictionaryFlags::kTreatAsHard;
        else
          dictionaryFlags &= static_cast<std::uint8_t>(~QeDbDictionaryFlags::kTreatAsHard);
        // Cuts both the text and its number out of the list. From the ACAD name, TREAT_AS_HARD and
        // a 1, only the name remains.
        if (previous) previous->setNext(value->nextPtr());
        object->setExtendedData(xdata.get());
      }
    }
  }
  // A loader restores every object it reads itself; otherwise the entries
  // are reached from here.
  QeDbDatabase* db = object->database();
  if (!db || db->isBeingLoaded() || qedbCurrentController(db)) return;
  for (const QeDbDictItem& item : std::vector<QeDbDictItem>(m_items)) {
    if (item.id.isErasedOrNull()) continue;
    if (QeDbObjectPtr entry = qedbTablesOpen(item.id, QeDb::kForWrite, false)) entry->restoreAfterLoad(loadArg, version);
  }
}

// ---------------------------------------------------------------------------
// Dictionary with default

void QeDbDictionaryWithDefaultObj::setDefaultId(const QeDbObjectId& id) {
  // The cast relies on makeDictionaryWithDefault, which creates this class together with
  // QeDbDictionaryWithDefaultImpl.
  static_cast<QeDbDictionaryWithDefaultImpl*>(impl())->defaultId = id;
}

QeDbObjectId QeDbDictionaryWithDefaultObj::defaultId() const {
  return static_cast<QeDbDictionaryWithDefaultImpl*>(impl())->defaultId;
}

namespace qedbdictdefault {

namespace {
// Holds only the default's id, a hard pointer in DWG and group 340 in DXF. The functions below
// file it after all the fields of the plain dictionary.
const QeDbDescribedFields& fields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbDictionaryWithDefault"),
      qefw::value("default", QeDbFieldType::kId, QeDwgKind::kHardPointer, 340, qefw::ref([](const QeDbObject* o, int) {
                    return &static_cast<QeDbDictionaryWithDefaultImpl*>(o->impl())->defaultId;
                  })),
  };
  static const QeDbDescribedFields described({"AcDbDictionaryWithDefault", "AcDbDictionaryWithDefault", entries});
  return described;
}
}  // namespace

void readDwgFields(QeDbDictionaryWithDefault* dictionary, QeDbDwgFiler* filer) {
  // Write access is checked here because the plain dictionary's DWG read does not do it. The DXF
  // read below needs no check of its own, since qedbdict::readDxfFields makes it first.
  dictionary->checkOpenForWrite(true, true);
  qedbdict::readDwgFields(dictionary, filer);
  qedbFieldsReadDwg(fields().dwg(), dictionary, filer);
}

void writeDwgFields(const QeDbDictionaryWithDefault* dictionary, QeDbDwgFiler* filer) {
  dictionary->checkOpenForRead();
  qedbdict::writeDwgFields(dictionary, filer);
  qedbFieldsWriteDwg(fields().dwg(), dictionary, filer);
}

int readDxfFields(QeDbDictionaryWithDefault* dictionary, QeDbDxfFiler* filer) {
  const int rc = qedbdict::readDxfFields(dictionary, filer);
  if (rc != 0) return rc;
  qedbFieldsReadDxf(fields().dxf(), dictionary, filer);
  return 0;
}

void writeDxfFields(const QeDbDictionaryWithDefault* dictionary, QeDbDxfFiler* filer) {
  qedbdict::writeDxfFields(dictionary, filer);
  qedbFieldsWriteDxf(fields().dxf(), dictionary, filer);
}

}  // namespace qedbdictdefault

// ---------------------------------------------------------------------------
// Placeholder

int QeDbPlaceHolderObj::readDxfFields(QeDbDxfFiler* filer) {
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  // The marker is optional on reading, because later versions are written without it. Groups found
  // under it are passed over up to the end of the subclass data.
  if (takeSubclassMarker(filer, u"AcDbPlaceHolder"))
    while (!filer->atSubclassDataEnd() && !filer->atEOF()) filer->nextItem();
  return 0;
}

void QeDbPlaceHolderObj::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  if (filer->dwgVersion() <= QeDbVersion::kAC1014) filer->wrSubclassMarker(QeString(u"AcDbPlaceHolder"));
}

// ---------------------------------------------------------------------------
// Dictionary variable

namespace {
// Declared ahead because the macro below takes its address, while the body needs to come after.
QeRxObjectPtr makeDictionaryVar();
}

QEDB_DEFINE_MEMBERS(QeDbDictionaryVar, QeDbObject, u"AcDbDictionaryVar", &makeDictionaryVar)

namespace {
QeRxObjectPtr makeDictionaryVar() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbDictionaryVar, QeDbDictionaryVarImpl>::createInstance());
}
}  // namespace

std::uint8_t QeDbDictionaryVar::schema() const {
  checkOpenForRead();
  return varImpl()->schema;
}

void QeDbDictionaryVar::setSchema(std::uint8_t schema) {
  checkOpenForWrite(true, true);
  varImpl()->schema = schema;
}

QeString QeDbDictionaryVar::value() const {
  checkOpenForRead();
  return varImpl()->value;
}

void QeDbDictionaryVar::setValue(const QeString& text) {
  checkOpenForWrite(true, true);
  varImpl()->value = text;
}

// Only an empty text counts as having no value, and out is then left as it was. Other text goes to
// the parser without a check that it is a number.
bool QeDbDictionaryVar::valueAsInt(int& out) const {
  const QeString text = value();
  if (text.isEmpty()) return false;
  out = static_cast<int>(qeParseInt(text.c_str()));
  return true;
}

// Unlike the other readers it sets out even on failure, to false. "0" gives false with success,
// and "2" gives true.
bool QeDbDictionaryVar::valueAsBool(bool& out) const {
  int number = 0;
  const bool ok = valueAsInt(number);
  out = ok && number != 0;
  return ok;
}

bool QeDbDictionaryVar::valueAsDouble(double& out) const {
  const QeString text = value();
  if (text.isEmpty()) return false;
  out = text.toDouble();
  return true;
}

bool QeDbDictionaryVar::valueAsPoint2d(QeGePoint2d& out) const {
  const QeString text = value();
  const char16_t* rest = text.c_str();
  double* targets[2] = {&out.x, &out.y};
  for (int i = 0; i < 2; ++i) {
    const char16_t* end = rest;
    const double number = StringToDouble(rest, &end);
    if (end == rest) return false;
    *targets[i] = number;
    // The separator is skipped only when there is one: the text may end here.
    rest = *end ? end + 1 : end;
  }
  return true;
}

// Never returns normally. A variable does not know its own name, so the method looks itself up by
// id in the AcDbVariableDictionary under the named objects dictionary and puts the key found into
// the error. If any step of the search fails, the key stays empty; without a database the error is
// eQeInvalidInput.
void QeDbDictionaryVar::throwInvalidValue() const {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeInvalidInput);
  QeString key;
  QeDbObjectPtr root = qedbTablesOpen(db->namedObjectsDictionaryId());
  if (QeDbDictionaryPtr rootDict = QeDbDictionaryPtr::cast(root.get())) {
    QeDbObjectPtr vars = qedbTablesOpen(rootDict->getIdAt(QeString(u"AcDbVariableDictionary")));
    if (QeDbDictionaryPtr varDict = QeDbDictionaryPtr::cast(vars.get())) {
      // A dictionary with the known impl is searched by an iterator; any other kind has to answer
      // through its virtual nameAt.
      if (qedbDictionaryImpl(varDict.get())) {
        QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(varDict.get(), 1);
        if (it->seek(objectId())) key = it->name();
      } else {
        key = varDict->nameAt(objectId());
      }
    }
  }
  throw QeError_InvalidSysvarValue(key);
}

void QeDbDictionaryVar::setValue(int number) {
  checkOpenForWrite(true, true);
  varImpl()->value.format(u"%d", number);
}

void QeDbDictionaryVar::setValue(bool flag) {
  checkOpenForWrite(true, true);
  varImpl()->value = flag ? u"1" : u"0";
}

void QeDbDictionaryVar::setValue(double number) {
  // Written as a negated comparison so that NaN is refused too, since every comparison with it is
  // false. The test comes before the object is opened for change, so a refused number leaves the
  // old text.
  if (!(std::fabs(number) < 1e100)) throwInvalidValue();
  checkOpenForWrite(true, true);
  FormatDouble(varImpl()->value, number, u'f', 6);
}

void QeDbDictionaryVar::setValue(const QeGePoint2d& point) {
  if (!(std::fabs(point.x) < 1e100) || !(std::fabs(point.y) < 1e100)) throwInvalidValue();
  checkOpenForWrite(true, true);
  QeString x;
  QeString y;
  FormatDouble(x, point.x, u'f', 6);
  FormatDouble(y, point.y, u'f', 6);
  // The semicolon is the single separator character that valueAsPoint2d skips between the numbers.
  varImpl()->value = x + u";" + y;
}

void QeDbDictionaryVar::readDwgFields(QeDbDwgFiler* filer) {
  QeDbObject::readDwgFields(filer);
  // Schema first, then value: DWG data carries no field names, so writeDwgFields must keep to the
  // same order.
  varImpl()->schema = filer->rdUInt8();
  varImpl()->value = filer->rdString();
}

void QeDbDictionaryVar::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  filer->wrUInt8(varImpl()->schema);
  filer->wrString(varImpl()->value);
}

int QeDbDictionaryVar::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  // Without the marker the read still succeeds, and the variable keeps its schema and value.
  if (!takeSubclassMarker(filer, u"DictionaryVariables")) return 0;
  // Groups are told apart by code, so their order does not matter and unknown codes are passed
  // over.
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 1)
      varImpl()->value = filer->rdStringValue();
    else if (code == 280)
      varImpl()->schema = static_cast<std::uint8_t>(filer->rdInt8());
  }
  return 0;
}

void QeDbDictionaryVar::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"DictionaryVariables"));
  filer->wrUInt8(280, varImpl()->schema);
  filer->wrString(1, varImpl()->value);
}

// ---------------------------------------------------------------------------
// Registration

namespace {
// Each constructor pairs a concrete object class with the impl that its code casts to, so the two
// must be changed together.
QeRxObjectPtr makeDictionary() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbDictionaryT<QeDbDictionary>, QeDbDictionaryImpl>::createInstance());
}
QeRxObjectPtr makeDictionaryWithDefault() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbDictionaryWithDefaultObj, QeDbDictionaryWithDefaultImpl>::createInstance());
}
QeRxObjectPtr makePlaceHolder() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbPlaceHolderObj, QeDbObjectImpl>::createInstance());
}
}  // namespace

void qedbDictionariesInitClasses() {
  QeDbDictionaryIterator::rxInit();
  QeDbDictionaryVar::rxInit();
}

// The core declares these classes with pure virtual methods or protected constructors, so their
// descriptors need a function that makes a concrete object. A class without a descriptor is
// skipped.
void qedbDictionariesInstallCreationFunctions() {
  if (QeRxClass* cls = QeDbDictionary::desc()) cls->setConstructorFunction(&makeDictionary);
  if (QeRxClass* cls = QeDbDictionaryWithDefault::desc()) cls->setConstructorFunction(&makeDictionaryWithDefault);
  if (QeRxClass* cls = QeDbPlaceHolder::desc()) cls->setConstructorFunction(&makePlaceHolder);
}

// Works in the reverse order of the setup: the constructor functions are taken back first, then
// the two classes registered here are removed, the last one first.
void qedbDictionariesUninitClasses() {
  if (QeRxClass* cls = QeDbPlaceHolder::desc()) cls->setConstructorFunction(nullptr);
  if (QeRxClass* cls = QeDbDictionaryWithDefault::desc()) cls->setConstructorFunction(nullptr);
  if (QeRxClass* cls = QeDbDictionary::desc()) cls->setConstructorFunction(nullptr);
  QeDbDictionaryVar::rxUninit();
  QeDbDictionaryIterator::rxUninit();
}
