// Round trip of the common properties older file versions cannot hold: runs
// of "ACAD" extended data written before saving and taken back after
// loading.

#include "database/core/QeDbDictionary.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/entities/objects/QeDbAcadItems.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbVersion.h"

namespace {

using QeDbVersion::kAC1009;
using QeDbVersion::kAC1014;
using QeDbVersion::kAC1015;
using QeDbVersion::kAC1018;
using QeDbVersion::kAC1021;
constexpr char16_t kAcad[] = u"ACAD";
// Asked for on every entity's restore: the name is made once.
const QeString& entityRoundTripAcadName() {
  static const QeStaticString name(kAcad);
  return name;
}

using Items = QeDbAcadItems;

Items itemsOf(const QeResBufPtr& chain) { return qedbAcadItems(chain); }
QeResBufPtr chainOf(const Items& items) { return qedbAcadChain(items); }

QeResBufPtr handleItem(const QeDbObjectId& id) {
  QeResBufPtr rb = QeResBuf::newWithRestype(1005);
  rb->setHandle(id.handle());
  return rb;
}

QeResBufPtr marker(const char16_t* text) { return QeResBuf::newString(1000, QeString(text)); }

bool isMarker(const QeResBufPtr& rb, const char16_t* text) {
  return rb && rb->restype() == 1000 && QeEqualNoCase(rb->getString().c_str(), text);
}

// The markers of the runs the restore takes out of the "ACAD" list.
enum class Run { kNone, kLwPs, kTcAl, kMaterial, kShadowFlags, kVisualStyle, kFaceStyle, kEdgeStyle, kBounds };
constexpr std::pair<const char16_t*, Run> kRunMarkers[] = {
    {u"RTLwPs", Run::kLwPs},           {u"RTTcAl", Run::kTcAl},           {u"RTMaterial", Run::kMaterial},
    {u"RTShadowFlags", Run::kShadowFlags}, {u"RTVisualStyle", Run::kVisualStyle}, {u"RTFaceStyle", Run::kFaceStyle},
    {u"RTEdgeStyle", Run::kEdgeStyle}, {u"ASC_BOUNDS", Run::kBounds},
};

// Every marker of a run begins "RT" but the bounds': a text that begins
// with another plain letter is none of them without comparing it to each
// (one that begins with any other unit is compared, as case folding wants).
bool isAnyMarker(const QeResBuf* rb) {
  if (!rb || rb->restype() != 1000) return false;
  const QeString text = rb->getString();
  const char16_t first = text.c_str()[0];
  const bool plain = first < 0x80;
  if (plain && first != u'A' && first != u'a' && first != u'R' && first != u'r') return false;
  for (const auto& [marker, run] : kRunMarkers)
    if (QeEqualNoCase(text.c_str(), marker)) return true;
  return false;
}

// Whether any item after the application's holds a marker of a run: most
// lists (a dimension's style overrides, a text's blocks) hold none, and
// their restore changes nothing.
bool holdsAnyMarker(const QeResBuf* chain) {
  for (const QeResBuf* rb = chain ? chain->nextPtr() : nullptr; rb; rb = rb->nextPtr())
    if (isAnyMarker(rb)) return true;
  return false;
}

int findMarker(const Items& items, const char16_t* text) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (isMarker(items[i], text)) return static_cast<int>(i);
  return -1;
}

void warnBadValue(QeDbObject* object) {
  QeDbDatabase* db = object->database();
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningObject(0, 68, object->objectId());
}

QeDbObjectId idOf(const QeResBufPtr& rb, QeDbDatabase* db) {
  if (!db) return QeDbObjectId();
  return db->objectIdOfHandle(rb->getHandle(), false);
}

}  // namespace

void QeDbEntityImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  // Annotative decomposition goes first; an entity replaced by a reference
  // to its per-scale copies is out of the database.
  if (qedbannot::decomposeAnnotative(object, saveArg, version)) return;
  if (saveArg) return;
  if (version <= kAC1009 || !qedbSaveRoundTrip(database())) return;
  // Runs inserted later come first behind the application item.
  std::vector<Items> runs;
  if (version <= kAC1014 && lineWeight != -1) {
    std::uint8_t index = qedbLineWeightIndex(lineWeight);
    if (index == 0xFF) index = 0;
    runs.push_back({marker(u"RTLwPs"), QeResBuf::newInt16(1070, static_cast<std::int16_t>(index + 128))});
  }
  const QeEntityColor colour = effectiveColor();
  if (version <= kAC1015 && colour.colorMethod() == QeEntityColor::kByColor) {
    const bool named = !colorId().isErasedOrNull();
    const int nearest = qeCmNearestColorIndex(colour.red(), colour.green(), colour.blue());
    const std::int16_t flags = static_cast<std::int16_t>((named ? 0xD200 : 0x9200) | nearest);
    QeString name(u"$$NoName$$");
    if (named) {
      QeDbObjectPtr colorObject;
      QeCmColor value;
      if (colorId().openObject(colorObject) == 0 && qedbColorOfColorObject(colorObject.get(), value))
        name = value.qualifiedName();
    }
    runs.push_back({marker(u"RTTcAl"), QeResBuf::newInt16(1070, flags),
                    QeResBuf::newInt32(1071, static_cast<std::int32_t>(colour.rawColor())),
                    QeResBuf::newString(1000, name)});
  }
  if (version <= kAC1018) {
    if (materialMode() != QeDbMaterialMode::kByLayer)
      runs.push_back({marker(u"RTMaterial"), handleItem(materialId())});
    const std::uint8_t shadows = entityFlags & QeDbEntityFlags::kShadowMask;
    if (shadows != 0) runs.push_back({marker(u"RTShadowFlags"), QeResBuf::newInt16(1070, shadows)});
  }
  if (version <= kAC1021) {
    const char16_t* names[3] = {u"RTVisualStyle", u"RTFaceStyle", u"RTEdgeStyle"};
    for (int kind = 0; kind < 3; ++kind)
      if (const QeDbObjectId style = entityVisualStyle(kind); !style.isNull())
        runs.push_back({marker(names[kind]), handleItem(style)});
  }
  if (runs.empty()) return;
  Items items = itemsOf(xdataFor(object, entityRoundTripAcadName()));
  for (const Items& run : runs) items.insert(items.begin(), run.begin(), run.end());
  if (QeDbDatabase* db = database()) db->addRegAppName(QeString(kAcad));
  object->setExtendedData(chainOf(items).get());
  clearFlags(QeDbObjectFlags::kGraphicsModified);
}

void QeDbEntityImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  // The named colour's own value wins; a colour object whose class is not
  // known here leaves the stored colour (no load fails over it).
  if (!colorId().isNull()) {
    QeDbObjectPtr colorObject;
    QeCmColor value;
    if (colorId().openObject(colorObject) == 0 && qedbColorOfColorObject(colorObject.get(), value))
      color = value.entityColor();
  }
  restoreAcadRuns(object);
  loadContextData(object);
  // Inside the DWG reader the step waits for the whole drawing
  // (qedbannot::restoreAnnotativeAfterLoad).
  QeDbDatabase* db = database();
  if (loadArg == 1 || !db || !db->isBeingLoaded()) restoreFromScaleLayer(object);
}

void QeDbEntityImpl::restoreFromScaleLayer(QeDbObject* object) { qedbannot::restoreAnnotative(object); }

// The per-scale data the drawing keeps under the extension dictionary. A
// damaged store leaves the entity without it; the load goes on.
void QeDbEntityImpl::loadContextData(QeDbObject* object) {
  const QeDbObjectId extension = object->extensionDictionaryId();
  if (extension.isNull()) return;
  QeDbObjectPtr opened;
  if (extension.openObject(opened, QeDb::kForRead) != 0) return;
  const auto* dictionary = dynamic_cast<const QeDbDictionary*>(opened.get());
  if (!dictionary || dictionary->getIdAt(QeStaticString(u"AcDbContextDataManager")).isNull()) return;
  opened.release();
  QeDbContextDataManager* manager = qedbContextDataManagerOf(object, true);
  if (!manager) return;
  try {
    manager->loadFromDictionary(object);
  } catch (const QeError&) {
    resetContextData();
  }
}

namespace {
// The "ACAD" list the last restore of the runs on this thread left, and
// whose it was: the restore of a reference after it reads it from here
// instead of decoding it again (see qedbTakeRestoredAcad).
struct RestoredAcad {
  const QeDbObject* object = nullptr;
  QeResBufPtr chain;
};
thread_local RestoredAcad t_restoredAcad;
}  // namespace

bool qedbTakeRestoredAcad(const QeDbObject* object, QeResBufPtr& chain) {
  RestoredAcad& restored = t_restoredAcad;
  if (!object || restored.object != object) return false;
  chain = std::move(restored.chain);
  restored = RestoredAcad();
  return true;
}

bool qedbEntityRestoreIsQuiet(QeDbObject* object, int) {
  auto* impl = static_cast<QeDbEntityImpl*>(object->impl());
  if (!object->extensionDictionaryId().isNull()) return false;
  if (!impl->colorId().isNull()) {
    QeDbObjectPtr colorObject;
    impl->colorId().openObject(colorObject);
  }
  std::vector<QeDbXDataItemView> items;
  if (!qedbXDataBlockItems(object, entityRoundTripAcadName(), items)) return false;
  if (items.empty()) return true;
  // The restore's steps over the runs, each run taken out as the restore
  // takes it, so that each marker is followed by what it would find there.
  // The marker a plain text names, compared as the restore compares it.
  auto runOf = [](const std::string& text) {
    char16_t wide[16];
    if (text.size() >= std::size(wide)) return Run::kNone;  // longer than any marker
    std::copy(text.begin(), text.end(), wide);
    wide[text.size()] = 0;
    for (const auto& [marker, run] : kRunMarkers)
      if (QeEqualNoCase(wide, marker)) return run;
    return Run::kNone;
  };
  struct Step {
    int code;
    Run run;
    std::int16_t value;
  };
  std::vector<Step> steps;
  steps.reserve(items.size());
  bool anyRun = false;
  std::size_t size = 0;
  for (const QeDbXDataItemView& item : items) {
    Run run = Run::kNone;
    if (item.code == 1000) {
      // A text that reads only through its page might be a marker.
      if (!item.plain) return false;
      run = runOf(item.text);
    }
    anyRun = anyRun || run != Run::kNone;
    size += item.size;
    steps.push_back({item.code, run, item.int16});
  }
  if (!anyRun) return true;
  // What is left is written back as it was read; a list near the size the
  // writing allows might be refused there.
  if (size >= 0x3F00) return false;
  auto find = [&steps](Run run) {
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (steps[i].run == run) return static_cast<int>(i);
    return -1;
  };
  if (find(Run::kBounds) >= 0) return false;
  auto codeAfter = [&steps](int at, int k) {
    const std::size_t i = static_cast<std::size_t>(at + k);
    return i < steps.size() ? steps[i].code : 0;
  };
  auto take = [&steps](int at, int count) { steps.erase(steps.begin() + at, steps.begin() + at + count); };
  auto takeValue = [&](Run run, int code) {
    const int at = find(run);
    if (at < 0) return true;
    if (codeAfter(at, 1) != code) return false;  // the restore warns
    take(at, 2);
    return true;
  };
  if (!takeValue(Run::kLwPs, 1070)) return false;
  if (const int at = find(Run::kTcAl); at >= 0) {
    if (codeAfter(at, 1) != 1070 || codeAfter(at, 2) != 1071) return false;  // the restore fails
    // A named colour is bound through the colour dictionary: not foreseen.
    if (steps[static_cast<std::size_t>(at) + 1].value & 0x4000) return false;
    const bool hasName = codeAfter(at, 3) == 1000 && steps[static_cast<std::size_t>(at) + 3].run == Run::kNone;
    take(at, hasName ? 4 : 3);
  }
  for (Run run : {Run::kMaterial, Run::kShadowFlags, Run::kVisualStyle, Run::kFaceStyle, Run::kEdgeStyle})
    if (!takeValue(run, run == Run::kShadowFlags ? 1070 : 1005)) return false;
  return true;
}

void QeDbEntityImpl::restoreAcadRuns(QeDbObject* object) {
  QeDbDatabase* db = database();
  const QeResBufPtr chain = xdataFor(object, entityRoundTripAcadName());
  if (!chain) {
    // Most entities have no list: only one left by an earlier restore of
    // this object is let go (its reader then finds none).
    if (RestoredAcad& restored = t_restoredAcad; restored.object == object) restored = RestoredAcad();
    return;
  }
  if (!holdsAnyMarker(chain.get())) {
    t_restoredAcad = RestoredAcad{object, chain};
    return;
  }
  Items items = itemsOf(chain);
  bool changed = false;
  auto erase = [&](int from, int count) {
    items.erase(items.begin() + from, items.begin() + from + count);
    changed = true;
  };
  auto valueAfter = [&](int at) -> QeResBufPtr {
    return at + 1 < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(at) + 1] : QeResBufPtr();
  };

  if (int at = findMarker(items, u"RTLwPs"); at >= 0) {
    const QeResBufPtr value = valueAfter(at);
    if (value && value->restype() == 1070) {
      const int index = static_cast<std::int8_t>(static_cast<std::uint8_t>((value->getInt16() & 0xFF) + 128));
      if (index >= 0 && index <= 23)
        lineWeight = qedbLineWeightFromIndex(index);
      else if (index == 30)
        lineWeight = -2;
      else if (index == 31)
        lineWeight = -3;
      else
        lineWeight = -1;
      erase(at, 2);
    } else {
      warnBadValue(object);
    }
  }

  if (int at = findMarker(items, u"ASC_BOUNDS"); at >= 0 && findMarker(items, u"HATCH") < 0) {
    int end = at + 1;
    for (; end < static_cast<int>(items.size()); ++end) {
      const QeResBufPtr& rb = items[static_cast<std::size_t>(end)];
      if (rb->restype() == 1002 && rb->getString() == u"}") break;
      if (rb->restype() == 1005) {
        const QeDbObjectId id = idOf(rb, db);
        if (!id.isNull()) persistentReactorsForWrite().append(id);
      }
    }
    erase(at, std::min(end, static_cast<int>(items.size()) - 1) - at + 1);
  }

  if (int at = findMarker(items, u"RTTcAl"); at >= 0) {
    const QeResBufPtr flagsItem = valueAfter(at);
    const QeResBufPtr colorItem = valueAfter(at + 1);
    if (!flagsItem || flagsItem->restype() != 1070 || !colorItem || colorItem->restype() != 1071)
      throw QeError(eQeInvalidResBuf);
    const QeResBufPtr nameItem = valueAfter(at + 2);
    const bool hasName = nameItem && nameItem->restype() == 1000 && !isAnyMarker(nameItem.get());
    const std::uint16_t flags = static_cast<std::uint16_t>(flagsItem->getInt16());
    const std::uint32_t value = static_cast<std::uint32_t>(colorItem->getInt32());
    QeCmColor current;
    current.setColor(color.rawColor());
    if (current.colorIndex() == (flags & 0xFF)) {
      const QeString name = hasName ? nameItem->getString() : QeString();
      color = QeEntityColor(value);
      setColorIdField(QeDbObjectId());
      if ((flags & 0x4000) && name.length() > 0)
        if (auto* entity = dynamic_cast<QeDbEntity*>(object)) qedbBindNamedColorByKey(entity, name);
    }
    erase(at, hasName ? 4 : 3);
  }

  auto takeHandle = [&](const char16_t* text, auto apply) {
    const int at = findMarker(items, text);
    if (at < 0) return;
    const QeResBufPtr value = valueAfter(at);
    if (value && value->restype() == 1005) {
      apply(idOf(value, db));
      erase(at, 2);
    } else {
      warnBadValue(object);
    }
  };
  takeHandle(u"RTMaterial", [&](const QeDbObjectId& id) {
    setMaterialIdField(id);
    setMaterialMode(id.isNull() ? QeDbMaterialMode::kByLayer : QeDbMaterialMode::kExplicit);
  });
  if (int at = findMarker(items, u"RTShadowFlags"); at >= 0) {
    const QeResBufPtr value = valueAfter(at);
    if (value && value->restype() == 1070) {
      entityFlags = static_cast<std::uint8_t>((entityFlags & ~QeDbEntityFlags::kShadowMask) |
                                              (value->getInt16() & QeDbEntityFlags::kShadowMask));
      erase(at, 2);
    } else {
      warnBadValue(object);
    }
  }
  takeHandle(u"RTVisualStyle", [&](const QeDbObjectId& id) { setVisualStyleId(id, 0, false); });
  takeHandle(u"RTFaceStyle", [&](const QeDbObjectId& id) { setVisualStyleId(id, 1, false); });
  takeHandle(u"RTEdgeStyle", [&](const QeDbObjectId& id) { setVisualStyleId(id, 2, false); });

  if (changed) {
    QeDbObjectImpl::setExtendedData(object, chainOf(items).get(), 16383, false);
    clearFlags(QeDbObjectFlags::kGraphicsModified);
  }
  RestoredAcad& restored = t_restoredAcad;
  restored.object = object;
  restored.chain = changed ? xdataFor(object, entityRoundTripAcadName()) : chain;
}

