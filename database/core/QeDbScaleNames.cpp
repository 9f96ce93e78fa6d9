/*
 * Decides how scales cloned into a destination database join the scales already in its list, then
 * carries that out. The planning half works on plain entries of a name and two unit values and
 * opens no objects: a clone is either merged with an existing scale of equal units or given a free
 * name. The other half reads the list and the clones into such entries, asks for the plan and
 * applies it, using the indexes in each decision to get back to the ids. Making and splitting
 * names have to agree on the suffix forms, because the plan resumes counting from the digits it
 * splits off.
 */
#include "database/core/QeDbScaleNames.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbScale.h"

// For base "A" the counters 1, 2, 3 give "A", "A_1", "A_2" without binding, and "A_XREF",
// "A_XREF(2)", "A_XREF(3)" with it. So a binding name carries the suffix from the first try on,
// and the number shown is one less than the counter only without binding.
QeString qedbMakeScaleName(const QeString& base, bool binding, int counter) {
  QeString name;
  if (binding) {
    if (counter < 2)
      name.format(u"%ls_XREF", base.c_str());
    else
      name.format(u"%ls_XREF(%d)", base.c_str(), counter);
  } else if (counter <= 1) {
    name = base;
  } else {
    name.format(u"%ls_%d", base.c_str(), counter - 1);
  }
  return name;
}

namespace {
// Empty text answers false, which keeps a name such as "A_" from being split without binding.
bool allDigits(const QeString& text) {
  if (text.isEmpty()) return false;
  for (int i = 0; i < text.length(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}
}  // namespace

// Without binding "A_B_3" splits into "A_B" and "3"; with binding "A_XREF(2)" gives "A" and "2",
// and "A_XREF" gives "A" with no digits but still true. When nothing matches, `base` is the whole
// name and `digits` is empty, so a caller can use both without looking at the result.
bool qedbSplitScaleName(const QeString& name, const QeString& suffix, bool binding, QeString& base,
                        QeString& digits) {
  base = name;
  digits = QeString();
  // The search runs from the right, so the last suffix with a valid tail wins. A name shorter than
  // the suffix starts below zero and is never looked at.
  for (int at = name.length() - suffix.length(); at >= 0; --at) {
    if (name.mid(at, suffix.length()) != suffix) continue;
    const QeString tail = name.mid(at + suffix.length());
    QeString found;
    if (binding) {
      if (!tail.isEmpty()) {
        // The tail needs both brackets and at least one character between them, so "A_XREF()" does
        // not split here.
        if (tail.length() < 3 || tail[0] != u'(' || tail[tail.length() - 1] != u')') continue;
        found = tail.mid(1, tail.length() - 2);
        if (!allDigits(found)) continue;
      }
    } else {
      if (!allDigits(tail)) continue;
      found = tail;
    }
    base = name.left(at);
    digits = found;
    return true;
  }
  return false;
}

namespace {
// Each unit is compared by itself, not the ratio of the two: 1 to 2 and 2 to 4 count as different
// scales.
bool sameUnits(const QeDbScaleEntry& a, const QeDbScaleEntry& b) {
  return std::fabs(a.paperUnits - b.paperUnits) <= 1e-10 && std::fabs(a.drawingUnits - b.drawingUnits) <= 1e-10;
}

int findName(const std::vector<QeDbScaleEntry>& list, const QeString& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}
}  // namespace

// Every clone gets exactly one decision: `existing` is an index when it merges, or -1 together
// with the name it is to take. If the list has "A" with units 1 and 2, a clone "A" with units 1
// and 4 finds "A" taken by other units and gets "A_1".
std::vector<QeDbScaleDecision> qedbPlanClonedScales(const std::vector<QeDbScaleEntry>& existing,
                                                    const std::vector<QeDbScaleEntry>& clones, bool binding) {
  std::vector<QeDbScaleDecision> merges;
  std::vector<QeDbScaleDecision> plain;
  std::vector<QeDbScaleDecision> suffixed;
  // Names already given in this merge, whichever list they went to: two
  // clones of equal name and units never end with the same new name.
  std::set<QeString> given;
  const QeString suffix(binding ? u"_XREF" : u"_");
  for (std::size_t c = 0; c < clones.size(); ++c) {
    const QeDbScaleEntry& clone = clones[c];
    const int same = findName(existing, clone.name);
    // Checked before any name is made. With binding, the loop below starts at a suffixed name, so
    // an identical scale "A" would otherwise be added again as "A_XREF".
    if (same >= 0 && sameUnits(existing[same], clone)) {
      merges.push_back({static_cast<int>(c), same, QeString()});
      continue;
    }
    QeString base;
    QeString digits;
    const bool split = qedbSplitScaleName(clone.name, suffix, binding, base, digits);
    std::vector<QeDbScaleDecision>& record = split ? suffixed : plain;
    int counter = 1;
    if (!digits.isEmpty()) {
      // Digits beyond what a counter holds count as its largest value.
      long long value = 0;
      // The cap is applied at each digit, so the product stays small however long the text is, and
      // the counter has room left to count up in an int.
      for (int i = 0; i < digits.length(); ++i) value = std::min<long long>(value * 10 + (digits[i] - u'0'), 1 << 29);
      counter = static_cast<int>(std::max<long long>(value, 1));
      // Without binding "A_n" is made by counter n + 1: the search starts at
      // the clone's own name, not at another scale's base name.
      if (!binding) ++counter;
    }
    // This ends because each step gives another name while the names in the list and in `given`
    // are finite. A taken name with equal units is a merge too, so a clone can join "A_1" although
    // its own name is "A".
    for (;; ++counter) {
      const QeString candidate = qedbMakeScaleName(base, binding, counter);
      const int at = findName(existing, candidate);
      if (at >= 0) {
        if (!sameUnits(existing[at], clone)) continue;
        merges.push_back({static_cast<int>(c), at, QeString()});
        break;
      }
      if (given.count(candidate)) continue;
      given.insert(candidate);
      record.push_back({static_cast<int>(c), -1, candidate});
      break;
    }
  }
  // Merges come first, then names that had no suffix, then those that had one. The caller applies
  // decisions in this order, so it is also the order in which clones enter the list.
  merges.insert(merges.end(), plain.begin(), plain.end());
  merges.insert(merges.end(), suffixed.begin(), suffixed.end());
  return merges;
}

// ---------------------------------------------------------------------------
// The merge of cloned scales into the destination's scale list

namespace {
QeSmartPtr<QeDbScale> openScale(const QeDbObjectId& id, QeDb::OpenMode mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeSmartPtr<QeDbScale> scale = QeSmartPtr<QeDbScale>::cast(object.get());
  if (!scale) throw QeError(eQeNotThatKindOfClass);
  return scale;
}

QeDbScaleEntry entryOf(const QeDbScale* scale) {
  const QeDbAnnotationScaleData& data = scale->scaleImpl()->m_data;
  return QeDbScaleEntry{data.name, data.paperUnits, data.drawingUnits};
}

// The clone gives way to the scale already there: with replacing duplicates
// it takes that scale's id (and name), else it leaves the destination.
void mergeDuplicate(QeDbIdPair& pair, const QeDbObjectId& existingId, const QeDbObjectId& listId,
                    QeDbIdMapping& idMap, std::vector<QeDbObjectPtr>& discarded) {
  // Kept before the pair is redirected, since the previous scale is looked up under this id after
  // the exchange.
  const QeDbObjectId formerId = pair.value();
  QeSmartPtr<QeDbScale> clone = openScale(formerId, QeDb::kForWrite);
  pair.setValue(existingId);
  if (idMap.duplicateRecordCloning() == QeDbDuplicateRecord::kReplace) {
    const QeString existingName = openScale(existingId, QeDb::kForRead)->name();
    // The names can differ, as the plan also merges a clone with a scale found under a numbered
    // name.
    if (clone->name() != existingName) clone->setName(existingName);
    clone->swapIdentityWith(existingId, false, false);
    // The previous scale now sits under the clone's former id, out of the list.
    QeDbObjectPtr previous;
    if (formerId.openObject(previous, QeDb::kForWrite, true) == 0 && previous)
      previous->removePersistentReactor(listId);
    // The exchange is followed by moving the list's reactor by hand, from the previous scale to
    // the clone that now has its id.
    clone->addPersistentReactor(listId);
  } else {
    QeDbObjectPtr existing;
    const bool existingAwaits = existingId.openObject(existing, QeDb::kForRead, true) == 0 && existing &&
                                existing->isUntranslatedClone();
    if (QeDbDatabase* dest = idMap.destDb()) clone->setOwnerId(QeDbObjectId(QeDbDatabase::getImpl(dest)->stub()));
    discarded.push_back(QeDbObjectPtr(clone.get()));
    // The cloned flag is cleared only when the existing scale is not itself a clone awaiting
    // translation.
    if (!existingAwaits) pair.setCloned(false);
  }
  pair.setOwnerXlated(true);
  idMap.assign(pair);
}
}  // namespace

void qedbMergeClonedScales(const QeDbObjectId& scaleListId, std::vector<QeDbIdPair>& deferred, QeDbIdMapping& idMap,
                           std::vector<QeDbObjectPtr>& discarded) {
  QeDbObjectPtr listObject;
  if (scaleListId.isNull() || scaleListId.openObject(listObject, QeDb::kForWrite) != 0 || !listObject) return;
  QeDbDictionaryPtr list = QeDbDictionaryPtr::cast(listObject.get());
  if (!list) throw QeError(eQeNotThatKindOfClass);

  std::vector<QeDbScaleEntry> existing;
  std::vector<QeDbObjectId> existingIds;
  // Both vectors grow together, so an index in a decision fits either. An entry that does not open
  // is left out of both; one that is not a scale raises an error.
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list.get(), 1); it && !it->done(); it->next()) {
    QeDbObjectPtr object;
    if (it->objectId().openObject(object, QeDb::kForRead) != 0 || !object) continue;
    QeSmartPtr<QeDbScale> scale = QeSmartPtr<QeDbScale>::cast(object.get());
    if (!scale) throw QeError(eQeNotThatKindOfClass);
    existing.push_back(entryOf(scale.get()));
    existingIds.push_back(it->objectId());
  }
  std::vector<QeDbScaleEntry> clones;
  // Filled in the order of `deferred`, which lets a decision's clone index address the pair. A
  // clone that fails to open raises here, before any scale or pair is changed.
  for (const QeDbIdPair& pair : deferred) clones.push_back(entryOf(openScale(pair.value(), QeDb::kForRead).get()));

  const QeDbObjectId listId(list->impl()->stub());
  const bool binding = !idMap.contextObjectId().isNull();
  QeDbAnnotationScaleCollectionImpl* collection = nullptr;
  if (QeDbDatabase* dest = idMap.destDb())
    if (QeSmartPtr<QeDbObjectContextManager> manager = dest->objectContextManager())
      collection =
          dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(manager->contextCollection(QeString(kQeDbAnnotationScales)).get());

  for (const QeDbScaleDecision& decision : qedbPlanClonedScales(existing, clones, binding)) {
    QeDbIdPair& pair = deferred[static_cast<std::size_t>(decision.clone)];
    if (decision.existing >= 0) {
      mergeDuplicate(pair, existingIds[static_cast<std::size_t>(decision.existing)], listId, idMap, discarded);
      continue;
    }
    QeDbObjectPtr object;
    if (pair.value().openObject(object, QeDb::kForWrite) != 0 || !object) continue;
    QeSmartPtr<QeDbScale> clone = QeSmartPtr<QeDbScale>::cast(object.get());
    if (!clone) throw QeError(eQeNotThatKindOfClass);
    // The reactor on the former owner is dropped before the list takes the clone in.
    const QeDbObjectId owner = clone->ownerId();
    if (!owner.isNull() && clone->impl()->persistentReactors().contains(owner))
      clone->removePersistentReactor(owner);
    // Renamed before the context is built below, which reads the name back from the scale's data.
    if (clone->name() != decision.name) clone->setName(decision.name);
    list->putByName(QeString(u"*A"), clone.get());
    if (list->isUntranslatedClone()) clone->setOwnerId(listId);
    pair.setOwnerXlated(true);
    idMap.assign(pair);
    // An empty collection is filled from the whole list on first use.
    if (collection && collection->contextCount() > 0 && !collection->hasContext(decision.name)) {
      const QeDbAnnotationScaleData& data = clone->scaleImpl()->m_data;
      QeSmartPtr<QeDbAnnotationScale> context = QeDbAnnotationScale::create(data.name, data.paperUnits, data.drawingUnits);
      context->setIsUnitScale(data.isUnitScale);
      context->setIsTemporary(data.isTemporary);
      context->setScaleId(pair.value());
      collection->storeContext(context.get());
    }
  }
}
