#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbObjectModel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectModel.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeString.h"

namespace qefwband {
namespace {
bool compact(const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kFile && f->dwgVersion() > QeDbVersion::kAC1014; }
int version(const QeDbFiler* f) { return f->dwgVersion(); }
}  // namespace
const QeDbFieldBand kAll{"all", [](const QeDbFiler*) { return true; }};
const QeDbFieldBand kFileAfterAC1014{"file after AC1014", [](const QeDbFiler* f) { return compact(f); }};
const QeDbFieldBand kNotFileAfterAC1014{"not file after AC1014", [](const QeDbFiler* f) { return !compact(f); }};
const QeDbFieldBand kBag{"bag", [](const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kBag; }};
const QeDbFieldBand kNotBag{"not bag", [](const QeDbFiler* f) { return f->filerType() != QeDbFilerType::kBag; }};
const QeDbFieldBand kFile{"file", [](const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kFile; }};
const QeDbFieldBand kNotFile{"not file", [](const QeDbFiler* f) { return f->filerType() != QeDbFilerType::kFile; }};
const QeDbFieldBand kNotAC701a{"not AC701a", [](const QeDbFiler* f) { return version(f) != QeDbVersion::kAC701a; }};
const QeDbFieldBand kBeforeAC1005{"before AC1005", [](const QeDbFiler* f) { return version(f) < QeDbVersion::kAC1005; }};
const QeDbFieldBand kFromAC1005{"from AC1005", [](const QeDbFiler* f) { return version(f) >= QeDbVersion::kAC1005; }};
const QeDbFieldBand kAfterAC1006{"after AC1006", [](const QeDbFiler* f) { return version(f) > QeDbVersion::kAC1006; }};
const QeDbFieldBand kFromAC1013{"from AC1013", [](const QeDbFiler* f) { return version(f) >= QeDbVersion::kAC1013; }};
const QeDbFieldBand kUpToAC1009{"up to AC1009", [](const QeDbFiler* f) { return version(f) <= QeDbVersion::kAC1009; }};
const QeDbFieldBand kAfterAC1009{"after AC1009", [](const QeDbFiler* f) { return version(f) > QeDbVersion::kAC1009; }};
const QeDbFieldBand kUpToAC1014{"up to AC1014", [](const QeDbFiler* f) { return version(f) <= QeDbVersion::kAC1014; }};
const QeDbFieldBand kAfterAC1014{"after AC1014", [](const QeDbFiler* f) { return version(f) > QeDbVersion::kAC1014; }};
const QeDbFieldBand kUpToAC1015{"up to AC1015", [](const QeDbFiler* f) { return version(f) <= QeDbVersion::kAC1015; }};
const QeDbFieldBand kAfterAC1015{"after AC1015", [](const QeDbFiler* f) { return version(f) > QeDbVersion::kAC1015; }};
const QeDbFieldBand kUpToAC1018{"up to AC1018", [](const QeDbFiler* f) { return version(f) <= QeDbVersion::kAC1018; }};
const QeDbFieldBand kAfterAC1018{"after AC1018", [](const QeDbFiler* f) { return version(f) > QeDbVersion::kAC1018; }};
const QeDbFieldBand kFromAC1021{"from AC1021", [](const QeDbFiler* f) { return version(f) >= QeDbVersion::kAC1021; }};
const QeDbFieldBand kUpToAC1021{"up to AC1021", [](const QeDbFiler* f) { return version(f) <= QeDbVersion::kAC1021; }};
const QeDbFieldBand kAfterAC1021{"after AC1021", [](const QeDbFiler* f) { return version(f) > QeDbVersion::kAC1021; }};
const QeDbFieldBand kAfterAC1024{"after AC1024", [](const QeDbFiler* f) { return version(f) > QeDbVersion::kAC1024; }};
const QeDbFieldBand kFromAC1010UpToAC1018{"from AC1010 up to AC1018", [](const QeDbFiler* f) {
                                            return version(f) >= QeDbVersion::kAC1010 && version(f) <= QeDbVersion::kAC1018;
                                          }};
}  // namespace qefwband

int qedbFieldCheckedCount(std::int64_t count, std::int64_t bytesLeft, int minElementBytes) {
  if (count < 0) throw QeError(eQeEndOfFile);
  if (bytesLeft >= 0) {
    const std::int64_t per = minElementBytes > 0 ? minElementBytes : 1;
    if (count > bytesLeft / per) throw QeError(eQeEndOfFile);
  }
  if (count > 0x7FFFFFFF) throw QeError(eQeEndOfFile);
  return static_cast<int>(count);
}

namespace {

thread_local const QeDbFieldStepList* t_markerList = nullptr;
thread_local int t_walking = 0;

// Marks a walk running on this thread for as long as it lives.
struct Walking {
  Walking() { ++t_walking; }
  ~Walking() { --t_walking; }
  Walking(const Walking&) = delete;
  Walking& operator=(const Walking&) = delete;
};

// A value step's member (none for a constant).
void* memberOf(const QeDbFieldStep& step, const QeDbObject* object, int index) { return step.ref(object, index); }

std::int64_t masked(const QeDbFieldStep& step, std::int64_t v) {
  return step.mask ? (v & static_cast<std::int64_t>(step.mask)) : v;
}

// Whether a value stands at its default for a flag bit of the DWG data.
bool atDefaultForBit(const QeDbFieldStep& step, const QeDbObject* object, int index) {
  if (step.op == QeDbFieldOp::kHook) return step.hook->atDefault && step.hook->atDefault(object);
  return step.kind->atDefault(memberOf(step, object, index), step, object);
}

// ---------------------------------------------------------------------------
// DWG

// A value no member keeps (a switch's, a count's) on its way between the
// walker and its kind: room for any integer a kind files.
struct Room {
  alignas(std::int64_t) unsigned char bytes[sizeof(std::int64_t)] = {};
};

// Most steps walk in every band: those ask no filer.
bool inBand(const QeDbFieldStep& step, const QeDbFiler* filer) {
  return step.band == &qefwband::kAll || step.band->holds(filer);
}

bool switchedOn(const QeDbFieldStep& step, const QeDbFieldWalk& walk) {
  // Most steps name no switch.
  if (!(step.onlyIf | step.unless)) return true;
  return (walk.switches & step.onlyIf) == step.onlyIf && !(walk.switches & step.unless);
}

// Walks a counted list once per element, with the element's index in the walk.
template <class WalkElement>
void eachElement(QeDbFieldWalk& walk, int n, WalkElement&& walkElement) {
  const int outer = walk.index;
  for (int i = 0; i < n; ++i) {
    walk.index = i;
    walkElement();
  }
  walk.index = outer;
}

void setSwitch(const QeDbFieldStep& step, QeDbFieldWalk& walk, std::int64_t value) {
  if (masked(step, value) != 0)
    walk.switches |= step.sets;
  else
    walk.switches &= ~step.sets;
}

void readDwgSteps(const QeDbFieldStepList& list, QeDbObject* object, QeDbDwgFiler* filer, QeDbFieldWalk& walk);

void readDwgStep(const QeDbFieldStep& step, QeDbObject* object, QeDbDwgFiler* filer, QeDbFieldWalk& walk) {
  if (!inBand(step, filer) || !switchedOn(step, walk)) return;
  if (step.bit && (walk.flags & step.bit)) {
    if (step.op == QeDbFieldOp::kValue) step.kind->setDefault(memberOf(step, object, walk.index), step);
    return;
  }
  switch (step.op) {
    case QeDbFieldOp::kValue:
      if (step.dwg == QeDwgKind::kNone || !step.kind->dwgIn) break;
      step.kind->dwgIn(memberOf(step, object, walk.index), step, filer, walk);
      break;
    case QeDbFieldOp::kFlags:
      if (step.kind)
        step.kind->dwgIn(nullptr, step, filer, walk);
      else
        walk.flags = filer->rdUInt8();
      break;
    case QeDbFieldOp::kSwitch: {
      // Not in the data, the switch looks at a value read before.
      if (step.dwg == QeDwgKind::kNone) {
        setSwitch(step, walk, step.ref ? step.kind->integer(memberOf(step, object, walk.index), step) : step.size(object));
        break;
      }
      Room room;
      void* member = step.ref ? memberOf(step, object, walk.index) : room.bytes;
      step.kind->dwgIn(member, step, filer, walk);
      setSwitch(step, walk, step.kind->integer(member, step));
      break;
    }
    case QeDbFieldOp::kCount: {
      if (step.dwg == QeDwgKind::kNone) break;
      Room room;
      step.kind->dwgIn(room.bytes, step, filer, walk);
      const std::int64_t raw = step.kind->integer(room.bytes, step);
      const int n = qedbFieldCheckedCount(raw, filer->bytesRemaining(), step.minElementBytes);
      step.resize(object, n);
      eachElement(walk, n, [&] { readDwgSteps(*step.list, object, filer, walk); });
      break;
    }
    case QeDbFieldOp::kHandles: walk.handles = true; break;
    case QeDbFieldOp::kHook:
    case QeDbFieldOp::kStart:
    case QeDbFieldOp::kFinish:
      if (step.hook->dwgIn) step.hook->dwgIn(object, filer, walk);
      break;
    case QeDbFieldOp::kList: readDwgSteps(*step.list, object, filer, walk); break;
    case QeDbFieldOp::kSubclass:
    case QeDbFieldOp::kSkip: break;
  }
}

void readDwgSteps(const QeDbFieldStepList& list, QeDbObject* object, QeDbDwgFiler* filer, QeDbFieldWalk& walk) {
  for (const QeDbFieldStep& step : list.steps) readDwgStep(step, object, filer, walk);
}

void writeDwgSteps(const QeDbFieldStepList& list, const QeDbObject* object, QeDbDwgFiler* filer, QeDbFieldWalk& walk);

// The flag byte of the steps after `from` in the list (up to the next flag byte).
// `known` gets the bits of the steps that file in this filer.
std::uint32_t flagsFor(const QeDbFieldStepList& list, std::size_t from, const QeDbObject* object, QeDbDwgFiler* filer,
                       int index, std::uint32_t& known) {
  std::uint32_t flags = 0;
  known = 0;
  for (std::size_t i = from + 1; i < list.steps.size(); ++i) {
    const QeDbFieldStep& s = list.steps[i];
    if (s.op == QeDbFieldOp::kFlags) break;
    if (!s.bit || !inBand(s, filer)) continue;
    known |= s.bit;
    if (atDefaultForBit(s, object, index)) flags |= s.bit;
  }
  return flags;
}

void writeDwgSteps(const QeDbFieldStepList& list, const QeDbObject* object, QeDbDwgFiler* filer, QeDbFieldWalk& walk) {
  for (std::size_t k = 0; k < list.steps.size(); ++k) {
    const QeDbFieldStep& step = list.steps[k];
    if (!inBand(step, filer) || !switchedOn(step, walk)) continue;
    if (step.bit && (walk.flags & step.bit)) continue;
    switch (step.op) {
      case QeDbFieldOp::kValue:
        if (step.dwg == QeDwgKind::kNone || !step.kind->dwgOut) break;
        step.kind->dwgOut(memberOf(step, object, walk.index), step, filer, walk);
        break;
      case QeDbFieldOp::kFlags:
        walk.flags = flagsFor(list, k, object, filer, walk.index, walk.flagsKnown);
        if (step.kind)
          step.kind->dwgOut(nullptr, step, filer, walk);
        else
          filer->wrUInt8(static_cast<std::uint8_t>(walk.flags));
        break;
      case QeDbFieldOp::kSwitch: {
        Room room;
        const void* member = room.bytes;
        std::int64_t value = 0;
        if (step.ref) {
          member = memberOf(step, object, walk.index);
          value = step.kind->integer(member, step);
        } else {
          value = step.size(object);
          step.kind->setInteger(room.bytes, value);
        }
        if (step.dwg != QeDwgKind::kNone) step.kind->dwgOut(member, step, filer, walk);
        setSwitch(step, walk, value);
        break;
      }
      case QeDbFieldOp::kCount: {
        if (step.dwg == QeDwgKind::kNone) break;
        const int n = step.size(object);
        Room room;
        step.kind->setInteger(room.bytes, n);
        step.kind->dwgOut(room.bytes, step, filer, walk);
        eachElement(walk, n, [&] { writeDwgSteps(*step.list, object, filer, walk); });
        break;
      }
      case QeDbFieldOp::kHandles: walk.handles = true; break;
      case QeDbFieldOp::kHook:
      case QeDbFieldOp::kStart:
      case QeDbFieldOp::kFinish:
        if (step.hook->dwgOut) step.hook->dwgOut(object, filer, walk);
        break;
      case QeDbFieldOp::kList: writeDwgSteps(*step.list, object, filer, walk); break;
      case QeDbFieldOp::kSubclass:
      case QeDbFieldOp::kSkip: break;
    }
  }
}

// ---------------------------------------------------------------------------
// DXF

// `atDefault` is asked only where the answer matters.
template <class AtDefault>
bool writes(const QeDbFieldStep& step, QeDbDxfFiler* filer, AtDefault&& atDefault) {
  switch (step.when) {
    case QeDbFieldWhen::kAlways: return true;
    case QeDbFieldWhen::kNever: return false;
    case QeDbFieldWhen::kNotDefault: return filer->includesDefaultValues() || !atDefault();
    case QeDbFieldWhen::kNotDefaultOrBag:
      return filer->filerType() == QeDbFilerType::kBag || filer->includesDefaultValues() || !atDefault();
    case QeDbFieldWhen::kNotDefaultStrict: return !atDefault();
    case QeDbFieldWhen::kBagOnly: return filer->filerType() == QeDbFilerType::kBag;
  }
  return true;
}

void writeDxfSteps(const QeDbFieldStepList& list, const QeDbObject* object, QeDbDxfFiler* filer, QeDbFieldWalk& walk) {
  for (const QeDbFieldStep& step : list.steps) {
    if (!inBand(step, filer)) continue;
    switch (step.op) {
      case QeDbFieldOp::kValue: {
        if (step.dxf < 0 || !step.kind->dxfOut) break;
        const void* member = memberOf(step, object, walk.index);
        if (writes(step, filer, [&] { return step.kind->writtenAsDefault(member, step, object); }))
          step.kind->dxfOut(member, step, filer, walk);
        break;
      }
      case QeDbFieldOp::kSubclass: {
        QeRxClass* cls = object->classDescriptor();
        const QeString marker = step.marker ? QeString(step.marker) : (cls ? cls->className() : QeString());
        t_markerList = &list;
        try {
          filer->wrSubclassMarker(marker);
        } catch (...) {
          t_markerList = nullptr;
          throw;
        }
        t_markerList = nullptr;
        break;
      }
      case QeDbFieldOp::kCount: {
        if (step.dxf < 0) break;
        const int n = step.size(object);
        // A read-only count: a step before it wrote the count group.
        if (step.when != QeDbFieldWhen::kNever) {
          Room room;
          step.kind->setInteger(room.bytes, n);
          step.kind->dxfOut(room.bytes, step, filer, walk);
        }
        eachElement(walk, n, [&] { writeDxfSteps(*step.list, object, filer, walk); });
        break;
      }
      case QeDbFieldOp::kHook:
      case QeDbFieldOp::kStart:
      case QeDbFieldOp::kFinish:
        if (step.hook->dxfOut) step.hook->dxfOut(object, filer, walk);
        break;
      case QeDbFieldOp::kList:
        if (step.when != QeDbFieldWhen::kNever) writeDxfSteps(*step.list, object, filer, walk);
        break;
      case QeDbFieldOp::kFlags:
      case QeDbFieldOp::kSwitch:
      case QeDbFieldOp::kHandles:
      case QeDbFieldOp::kSkip: break;
    }
  }
}

// The steps of one DXF section: parts expanded, in band.
// A group a step claims: its own, or one of the further groups its kind
// claims (each a Claimed of its own, so that matching a group compares
// codes only).
struct Claimed {
  const QeDbFieldStep* step;
  const QeDbFieldStep* count;  // the count whose elements the step files
  int code;
  std::uint16_t nextOfBucket;  // the next of the same code bucket, in step order
};

// A group's code finds the steps to try without a look at every step: the
// first of its bucket (the code's low byte), each chained to the next.
constexpr std::uint16_t kNoClaim = 0xFFFF;
constexpr std::size_t kClaimBuckets = 256;
inline std::size_t claimBucket(int code) { return static_cast<std::size_t>(code) & (kClaimBuckets - 1); }

struct Section {
  const QeDbFieldStep* marker = nullptr;
  std::vector<Claimed> steps;
  std::uint16_t firstOfBucket[kClaimBuckets];
  // The section's set-up and checks, in step order: asked of every record,
  // they are not looked for among its steps each time.
  std::vector<const QeDbFieldHook*> starts;
  std::vector<const QeDbFieldHook*> finishes;
  // Groups no step claims: the list that opened the section says.
  void (*other)(QeDbObject* object, QeDbDxfFiler* filer, int code) = nullptr;
};

// The sections of a list for one filer type and release.
struct Sections {
  std::vector<Section> all;
  // `steps`: about as many claims as the section will hold.
  Section& add(void (*other)(QeDbObject*, QeDbDxfFiler*, int), std::size_t steps) {
    Section& section = all.emplace_back();
    section.other = other;
    section.steps.reserve(steps);
    return section;
  }
  Section& back() { return all.back(); }
  const Section* begin() const { return all.data(); }
  const Section* end() const { return all.data() + all.size(); }
};

// A release-12 list reads a record that has no markers: the markers of its
// parts open no section of their own (their groups read with the rest).
void collect(const QeDbFieldStepList& list, QeDbDxfFiler* filer, Sections& sections, const QeDbFieldStep* count,
             bool r12) {
  for (const QeDbFieldStep& step : list.steps) {
    if (!inBand(step, filer)) continue;
    if (step.op == QeDbFieldOp::kSubclass) {
      if (!r12) sections.add(list.otherGroup, list.steps.size()).marker = &step;
      continue;
    }
    if (sections.all.empty()) sections.add(list.otherGroup, list.steps.size());
    if (step.op == QeDbFieldOp::kList) {
      collect(*step.list, filer, sections, count, r12);
      continue;
    }
    sections.back().steps.push_back({&step, count, step.dxf, kNoClaim});
    if ((step.op == QeDbFieldOp::kStart || step.op == QeDbFieldOp::kFinish) && step.hook->dxfIn)
      (step.op == QeDbFieldOp::kStart ? sections.back().starts : sections.back().finishes).push_back(step.hook);
    if (step.op == QeDbFieldOp::kValue && step.dxf >= 0) {
      for (int i = 1; i < step.kind->groups; ++i)
        sections.back().steps.push_back({&step, count, step.dxf + 10 * i, kNoClaim});
      for (int code : step.kind->moreCodes) sections.back().steps.push_back({&step, count, code, kNoClaim});
    }
    if (step.op == QeDbFieldOp::kCount) collect(*step.list, filer, sections, &step, r12);
  }
}

// Per count: its size as read and the element the groups fill.
struct CountState {
  const QeDbFieldStep* step;
  int size = 0;
  int cursor = -1;
};

// Hands a group of a counted element to its element, with the element's
// index in the walk; the first group of an element begins the next one.
template <class Read>
void atElement(std::vector<CountState>& counts, const Claimed& c, QeDbFieldWalk& walk, Read&& read) {
  for (CountState& s : counts) {
    if (s.step != c.count) continue;
    if ((c.step == &c.count->list->steps.front() && c.code == c.step->dxf) || s.cursor < 0) ++s.cursor;
    const int outer = walk.index;
    walk.index = s.cursor;
    read(s);
    walk.index = outer;
  }
}

bool sectionClaims(const Section& section, int code) {
  for (const Claimed& c : section.steps)
    if (c.code == code && c.step->dxf >= 0 && c.step->op != QeDbFieldOp::kStart && c.step->op != QeDbFieldOp::kFinish)
      return true;
  return false;
}

// Whether a group no step of its section took is one the record's last part
// claims: that part's marker was then left out with data in it.
struct QeDbUnclaimedCodes {
  const Section* first = nullptr;
  const Section* last = nullptr;
  bool lastPartGroupSeen = false;
  // The walk passed from a part before the last into the last one's groups.
  bool intoLastPart = false;
  // Where the walk began on the record (-1: the filer cannot tell).
  std::int64_t walkStart = -1;
  // Past that point a code both parts claim is the last part's only where
  // it cannot be the earlier part's value: the groups end at an embedded
  // object the last part reads (the multi-line writer's shape), or the
  // earlier part has its value already (these codes, when the walk passed).
  bool endsAtEmbedded = false;
  int readBeforeCount = 0;
  int readBefore[8];
  // True for the first such group of the record.
  bool note(int code) {
    if (lastPartGroupSeen || !last || !sectionClaims(*last, code)) return false;
    lastPartGroupSeen = true;
    return true;
  }
};

// Which part takes a code both claim once the walk has passed into the last
// part: the earlier one until it holds a value of that code.
struct QeDbSharedCodeOwner {
  const QeDbUnclaimedCodes& unclaimed;
  int count;
  int codes[8];
  explicit QeDbSharedCodeOwner(const QeDbUnclaimedCodes& u) : unclaimed(u), count(u.readBeforeCount) {
    std::copy(u.readBefore, u.readBefore + count, codes);
  }
  bool lastPartTakes(int code) {
    if (unclaimed.endsAtEmbedded || std::find(codes, codes + count, code) != codes + count) return true;
    // More than the list holds: the earlier part keeps reading them.
    if (count < 8) codes[count++] = code;
    return false;
  }
};

// Notes the first group no step of a part took, once a part: only a file is
// read again from there.
[[gnu::noinline, gnu::cold]] void noteStrayGroup(const Section& section, const QeDbObject* object,
                                                 QeDbDxfFiler* filer) {
  QeDbStrayGroups& stray = t_qedbStrayGroups;
  stray.object = object;
  stray.part = &section;
  stray.at = -1;
  if (filer->filerType() != QeDbFilerType::kFile) return;
  qedbDxfGroupStart(filer, stray.at);
}

[[gnu::noinline, gnu::cold]] bool passIntoLastPart(const Section& section, std::vector<CountState>& counts,
                                                   QeDbObject* object, QeDbDxfFiler* filer, int code,
                                                   QeDbFieldWalk& walk, QeDbUnclaimedCodes& unclaimed);

// Chains each section's steps by code bucket, keeping their order.
void chainClaims(Sections& sections) {
  for (Section& section : sections.all) {
    if (section.steps.size() >= kNoClaim) throw QeError(eQeInvalidInput);
    std::fill(std::begin(section.firstOfBucket), std::end(section.firstOfBucket), kNoClaim);
    for (std::size_t i = section.steps.size(); i-- > 0;) {
      Claimed& c = section.steps[i];
      std::uint16_t& first = section.firstOfBucket[claimBucket(c.code)];
      c.nextOfBucket = first;
      first = static_cast<std::uint16_t>(i);
    }
  }
}

void readGroup(const Section& section, std::vector<CountState>& counts, QeDbObject* object, QeDbDxfFiler* filer,
               int code, QeDbFieldWalk& walk, QeDbUnclaimedCodes* unclaimed = nullptr) {
  for (std::uint16_t at = section.firstOfBucket[claimBucket(code)]; at != kNoClaim;) {
    const Claimed& c = section.steps[at];
    at = c.nextOfBucket;
    const QeDbFieldStep& step = *c.step;
    if (c.code != code || step.op == QeDbFieldOp::kFinish || step.op == QeDbFieldOp::kStart) continue;
    switch (step.op) {
      case QeDbFieldOp::kSkip: return;
      case QeDbFieldOp::kHook:
        if (!step.hook->dxfIn) continue;
        if (!c.count) {
          step.hook->dxfIn(object, filer, code, walk);
          return;
        }
        // Past the count too: the class says what that means.
        atElement(counts, c, walk, [&](const CountState&) { step.hook->dxfIn(object, filer, code, walk); });
        return;
      case QeDbFieldOp::kCount: {
        Room room;
        step.kind->dxfIn(room.bytes, step, filer, code, walk);
        const std::int64_t raw = step.kind->integer(room.bytes, step);
        const int n = qedbFieldCheckedCount(raw, filer->bytesRemaining(), step.minElementBytes);
        step.resize(object, n);
        for (CountState& s : counts)
          if (s.step == &step) {
            s.size = n;
            s.cursor = -1;
          }
        return;
      }
      case QeDbFieldOp::kValue: {
        if (!step.kind->dxfIn) continue;
        if (!c.count) {
          step.kind->dxfIn(memberOf(step, object, walk.index), step, filer, code, walk);
          return;
        }
        // Past the count the group is read and dropped.
        atElement(counts, c, walk, [&](const CountState& s) {
          step.kind->dxfIn(s.cursor < s.size ? memberOf(step, object, s.cursor) : nullptr, step, filer, code, walk);
        });
        return;
      }
      default: continue;
    }
  }
  if (unclaimed) {
    const bool lastPartGroup = unclaimed->note(code);
    const QeDbStrayGroups& stray = t_qedbStrayGroups;
    if (stray.object != object || stray.part != &section) noteStrayGroup(section, object, filer);
    if (lastPartGroup && passIntoLastPart(section, counts, object, filer, code, walk, *unclaimed)) return;
  }
  if (section.other) section.other(object, filer, code);
}

[[gnu::noinline, gnu::cold]] bool embeddedEndsPart(const Section& section, const Section* end, QeDbDxfFiler* filer);

// The codes both parts claim that this part read from where the walk began
// up to `at`: those after the last marker before it.
[[gnu::noinline, gnu::cold]] void noteSharedCodesRead(const Section& section, QeDbDxfFiler* filer,
                                                      std::int64_t at, QeDbUnclaimedCodes& unclaimed) {
  unclaimed.readBeforeCount = 0;
  if (unclaimed.walkStart < 0 || unclaimed.walkStart >= at) return;
  try {
    filer->seek(unclaimed.walkStart, kQeSeekFromStart);
    bool inPart = true;
    while (!filer->atEOF()) {
      const int code = filer->nextItem();
      std::int64_t here = -1;
      qedbDxfGroupStart(filer, here);
      if (here < 0 || here >= at) break;
      if (code == qedxfcode::kSubclass) {
        unclaimed.readBeforeCount = 0;
        inPart = true;
        continue;
      }
      // An embedded object's groups are not the part's.
      if (code == qedxfcode::kEmbeddedObject) inPart = false;
      int* end = unclaimed.readBefore + unclaimed.readBeforeCount;
      if (!inPart || unclaimed.readBeforeCount == 8 || !sectionClaims(section, code) ||
          !sectionClaims(*unclaimed.last, code) || std::find(unclaimed.readBefore, end, code) != end)
        continue;
      unclaimed.readBefore[unclaimed.readBeforeCount++] = code;
    }
  } catch (const QeError&) {
    // Unread again: none is taken to be read, and the part keeps them.
    unclaimed.readBeforeCount = 0;
  }
}

// A group only the record's last part claims, in a part before it whose
// groups run to the record's end (no marker follows): the writer left the
// last part's marker out and its groups begin here. A code both parts claim
// is then the last part's, as the marked file has it (that part reads its
// groups once the walk is past them), where it cannot be this part's value
// (QeDbSharedCodeOwner); this part keeps the codes only it claims. False,
// the filer where it stood, when the group is not that.
[[gnu::noinline, gnu::cold]] bool passIntoLastPart(const Section& section, std::vector<CountState>& counts,
                                                   QeDbObject* object, QeDbDxfFiler* filer, int code,
                                                   QeDbFieldWalk& walk, QeDbUnclaimedCodes& unclaimed) {
  const Section* last = unclaimed.last;
  if (&section >= last || filer->filerType() != QeDbFilerType::kFile) return false;
  for (const Section* s = unclaimed.first; s < last; ++s)
    if (sectionClaims(*s, code)) return false;
  std::int64_t at = -1;
  qedbDxfGroupStart(filer, at);
  if (at < 0) return false;
  bool markerFollows = true;
  bool embedded = false;
  try {
    while (!embedded && !filer->atSubclassDataEnd() && !filer->atEOF())
      embedded = filer->nextItem() == qedxfcode::kEmbeddedObject;
    markerFollows = !embedded && !filer->atEOF() && filer->nextItem() == qedxfcode::kSubclass;
  } catch (const QeError&) {
  }
  unclaimed.endsAtEmbedded = embedded && sectionClaims(*last, qedxfcode::kEmbeddedObject);
  if (!markerFollows && !unclaimed.endsAtEmbedded) noteSharedCodesRead(section, filer, at, unclaimed);
  filer->seek(at, kQeSeekFromStart);
  filer->nextItem();
  if (markerFollows) return false;
  unclaimed.intoLastPart = true;
  QeDbSharedCodeOwner owner(unclaimed);
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int next = filer->nextItem();
    if (next == qedxfcode::kEmbeddedObject && embeddedEndsPart(section, last + 1, filer)) break;
    if (sectionClaims(section, next) && sectionClaims(*last, next) && owner.lastPartTakes(next)) continue;
    readGroup(section, counts, object, filer, next, walk, &unclaimed);
  }
  return true;
}

void runSection(const Section& section, QeDbFieldOp op, QeDbObject* object, QeDbDxfFiler* filer,
                QeDbFieldWalk& walk);

// A part whose marker was left out, read as a record without markers reads
// it: from the first group the part before it left, each group that part did
// not claim (nor those from `earlier` on) and the part left out does. Only
// plain values; a part with counts or hooks among them, or an embedded
// object in the way, stays unread. True when the part was read whole: a code
// both parts claim, or one of the part before among those of the part left
// out, may have gone to the wrong part.
enum class QeDbStrayRead { kNotRead, kReadInPart, kWhole };

[[gnu::noinline, gnu::cold]] QeDbStrayRead readStrayGroups(const Section* earlier, const Section* target,
                                                           QeDbObject* object, QeDbDxfFiler* filer,
                                                           std::vector<CountState>& counts, QeDbFieldWalk& walk,
                                                           const QeDbUnclaimedCodes* intoTarget) {
  const QeDbStrayGroups stray = t_qedbStrayGroups;
  const Section* swallowed = static_cast<const Section*>(stray.part);
  // Only a part opened by its marker: a record without any reads otherwise.
  if (stray.object != object || !swallowed || !swallowed->marker || stray.at < 0) return QeDbStrayRead::kNotRead;
  std::int64_t back = -1;
  try {
    back = filer->tell();
  } catch (const QeError&) {
    return QeDbStrayRead::kNotRead;
  }
  auto claimedBefore = [&](int code) {
    if (sectionClaims(*swallowed, code)) return true;
    for (const Section* s = earlier; s < target; ++s)
      if (sectionClaims(*s, code)) return true;
    return false;
  };
  // Where the walk passed into the target's groups, from its first group on
  // a code the target and the part before both claim is the target's where
  // the walk gave it to the target.
  bool inTarget = false;
  std::optional<QeDbSharedCodeOwner> owner;
  auto own = [&](int code) {
    const bool before = claimedBefore(code);
    if (intoTarget && !before && sectionClaims(*target, code)) inTarget = true;
    if (!before) return true;
    return inTarget && sectionClaims(*swallowed, code) && sectionClaims(*target, code) && owner->lastPartTakes(code);
  };
  auto restart = [&] {
    inTarget = false;
    if (intoTarget) owner.emplace(*intoTarget);
  };
  restart();
  // Once to see that the groups are those of the part just read and that
  // those to read are plain.
  bool any = false;
  bool readable = true;
  bool whole = true;
  try {
    filer->seek(stray.at, kQeSeekFromStart);
    while (readable && !filer->atSubclassDataEnd() && !filer->atEOF()) {
      const int code = filer->nextItem();
      if (code == qedxfcode::kEmbeddedObject) {
        // The part left out reads it; the region ends there.
        if (sectionClaims(*target, code)) {
          filer->pushBackItem();
          break;
        }
        readable = false;
      }
      const bool before = !own(code);
      if (before) whole = false;
      if (before || !sectionClaims(*target, code)) continue;
      any = true;
      for (const Claimed& c : target->steps)
        if (c.code == code && (c.count || (c.step->op != QeDbFieldOp::kValue && c.step->op != QeDbFieldOp::kSkip)))
          readable = false;
    }
    readable = readable && filer->tell() == back;
  } catch (const QeError&) {
    readable = false;
  }
  if (!any || !readable) {
    filer->seek(back, kQeSeekFromStart);
    return QeDbStrayRead::kNotRead;
  }
  restart();
  try {
    filer->seek(stray.at, kQeSeekFromStart);
    runSection(*target, QeDbFieldOp::kStart, object, filer, walk);
    while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
      const int code = filer->nextItem();
      if (code == qedxfcode::kEmbeddedObject) {
        // The object's groups follow, to the record's end: the walk goes on after them.
        readGroup(*target, counts, object, filer, code, walk);
        back = filer->tell();
        break;
      }
      if (own(code) && sectionClaims(*target, code)) readGroup(*target, counts, object, filer, code, walk);
    }
    runSection(*target, QeDbFieldOp::kFinish, object, filer, walk);
  } catch (const QeError&) {
    // A value that does not read: the part is said to be lost.
    filer->seek(back, kQeSeekFromStart);
    return QeDbStrayRead::kNotRead;
  }
  filer->seek(back, kQeSeekFromStart);
  return whole ? QeDbStrayRead::kWhole : QeDbStrayRead::kReadInPart;
}

void runSection(const Section& section, QeDbFieldOp op, QeDbObject* object, QeDbDxfFiler* filer,
                QeDbFieldWalk& walk) {
  for (const QeDbFieldHook* hook : op == QeDbFieldOp::kStart ? section.starts : section.finishes)
    hook->dxfIn(object, filer, -1, walk);
}

bool claimsGroups(const Section& section) {
  for (const Claimed& c : section.steps)
    if (c.step->dxf >= 0) return true;
  return false;
}

// Markers are literals of the class lists: each keeps a string pointing at it,
// so a step neither copies nor measures its text again.
const QeString& markerText(const char16_t* marker) {
  struct Slot {
    const char16_t* key = nullptr;
    QeStaticString text{nullptr};
  };
  thread_local Slot slots[64];
  Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(marker) >> 3) & 63];
  if (slot.key != marker) {
    slot.text = marker;
    slot.key = marker;
  }
  return slot.text;
}

// A marker step without a name takes whatever marker comes (the class's own).
bool atMarker(QeDbDxfFiler* filer, const char16_t* marker) {
  if (marker) return filer->atSubclassData(markerText(marker));
  if (filer->atEOF()) return false;
  if (filer->nextItem() == qedxfcode::kSubclass) {
    filer->rdStringValue();
    return true;
  }
  filer->pushBackItem();
  return false;
}

// A list read in order: each step takes the next group, which must be its
// own. A section whose marker is not next is absent: its fields keep their
// values.
void readDxfInOrder(const QeDbFieldStepList& list, QeDbObject* object, QeDbDxfFiler* filer, QeDbFieldWalk& walk,
                    bool& skipping) {
  for (const QeDbFieldStep& step : list.steps) {
    if (!inBand(step, filer)) continue;
    switch (step.op) {
      case QeDbFieldOp::kSubclass: skipping = !atMarker(filer, step.marker); break;
      case QeDbFieldOp::kList: readDxfInOrder(*step.list, object, filer, walk, skipping); break;
      case QeDbFieldOp::kValue:
      case QeDbFieldOp::kHook:
        if (skipping || step.dxf < 0) break;
        if (filer->atEOF() || filer->nextItem() != step.dxf) throw QeError(eQeBadDxfSequence);
        if (step.op == QeDbFieldOp::kValue) {
          if (step.kind->dxfIn) step.kind->dxfIn(memberOf(step, object, walk.index), step, filer, step.dxf, walk);
        } else if (step.hook->dxfIn)
          step.hook->dxfIn(object, filer, step.dxf, walk);
        break;
      default: break;
    }
  }
}

}  // namespace

bool qedbFieldsEqual(const QeDbFieldStepList& list, const QeDbObject* a, const QeDbObject* b, const char* except) {
  for (const QeDbFieldStep& step : list.steps) {
    if (step.op != QeDbFieldOp::kValue || (except && std::strcmp(step.name, except) == 0)) continue;
    if (!step.kind->equal(memberOf(step, a, 0), memberOf(step, b, 0), step)) return false;
  }
  return true;
}

QeDbFieldNameClash qedbFieldsNameClash(std::span<const QeDbFieldStepList* const> lists, const QeDbObject* object) {
  // An angle is a double in memory: its unit is what sets it apart. A kind
  // files its member's type, with no unit the walker knows of; one whose
  // member is its own is the only kind of its stored type.
  const auto stored = [](const QeDbFieldStep& s) -> std::pair<QeDbFieldType, const QeDbFieldKind*> {
    const QeDbFieldType type = s.kind->stored;
    return {type == QeDbFieldType::kAngle ? QeDbFieldType::kDouble : type, type == QeDbFieldType::kNone ? s.kind : nullptr};
  };
  const auto unit = [](const QeDbFieldStep& s) { return s.kind->stored == QeDbFieldType::kAngle; };
  std::vector<const QeDbFieldStep*> first;
  for (const QeDbFieldStepList* list : lists)
    for (const QeDbFieldStep& step : list->steps) {
      if ((step.op != QeDbFieldOp::kValue && step.op != QeDbFieldOp::kSwitch) || !step.ref ||
          step.ref == &qefw::detail::noMember)
        continue;
      const auto named = std::find_if(first.begin(), first.end(),
                                      [&](const QeDbFieldStep* s) { return std::strcmp(s->name, step.name) == 0; });
      if (named == first.end()) {
        first.push_back(&step);
        continue;
      }
      const QeDbFieldStep& other = **named;
      const char* differs = other.ref(object, 0) != step.ref(object, 0) ? "member"
                            : stored(other) != stored(step)                 ? "stored type"
                            : unit(other) != unit(step)                     ? "unit"
                                                                            : nullptr;
      if (differs) return {step.name, differs};
    }
  return {};
}

bool qedbFieldsWritingMarker() { return t_markerList != nullptr; }
bool qedbFieldsWritingDescribedMarker() { return t_markerList && t_markerList->described; }
bool qedbFieldsWalking() { return t_walking > 0; }

void qedbFieldsReadDwg(const QeDbFieldStepList& list, QeDbObject* object, QeDbDwgFiler* filer) {
  const Walking walking;
  QeDbFieldWalk walk;
  walk.object = object;
  readDwgSteps(list, object, filer, walk);
}

void qedbFieldsWriteDwg(const QeDbFieldStepList& list, const QeDbObject* object, QeDbDwgFiler* filer) {
  const Walking walking;
  QeDbFieldWalk walk;
  walk.object = object;
  writeDwgSteps(list, object, filer, walk);
}

void qedbFieldsWriteDxf(const QeDbFieldStepList& list, const QeDbObject* object, QeDbDxfFiler* filer) {
  const Walking walking;
  QeDbFieldWalk walk;
  walk.object = object;
  writeDxfSteps(list, object, filer, walk);
}

struct QeDbFieldListCache::Entry {
  int filerType;
  int version;
  Sections sections;
  // The count steps of the sections, in order.
  std::vector<const QeDbFieldStep*> counts;
  Entry* next = nullptr;
};

const QeDbFieldListCache::Entry* QeDbFieldListCache::find(int filerType, int version) const {
  for (const Entry* e = m_head.load(std::memory_order_acquire); e; e = e->next)
    if (e->filerType == filerType && e->version == version) return e;
  return nullptr;
}

const QeDbFieldListCache::Entry* QeDbFieldListCache::add(Entry* entry) const {
  // Kept for the process, reachable: freeing them at exit would cost every
  // run what no run needs.
  static std::mutex* keptLock = new std::mutex;
  static std::vector<std::unique_ptr<Entry>>* kept = new std::vector<std::unique_ptr<Entry>>;
  {
    const std::lock_guard<std::mutex> lock(*keptLock);
    kept->emplace_back(entry);
  }
  entry->next = m_head.load(std::memory_order_relaxed);
  while (!m_head.compare_exchange_weak(entry->next, entry, std::memory_order_release, std::memory_order_relaxed)) {
  }
  return entry;
}

namespace {
// The counts of the reads running on this thread, one set per depth (a hook
// may read an embedded object).
thread_local std::vector<std::unique_ptr<std::vector<CountState>>> t_readCounts;
thread_local std::size_t t_readDepth = 0;

struct CountsLease {
  std::vector<CountState>& counts;
  CountsLease() : counts(take()) {}
  ~CountsLease() { --t_readDepth; }
  static std::vector<CountState>& take() {
    if (t_readDepth == t_readCounts.size()) t_readCounts.push_back(std::make_unique<std::vector<CountState>>());
    std::vector<CountState>& c = *t_readCounts[t_readDepth++];
    c.clear();
    return c;
  }
};

const QeDbFieldListCache::Entry& collected(const QeDbFieldStepList& list, QeDbDxfFiler* filer) {
  const int type = static_cast<int>(filer->filerType());
  const int version = filer->dwgVersion();
  if (const QeDbFieldListCache::Entry* e = list.collected.find(type, version)) return *e;
  auto entry = std::make_unique<QeDbFieldListCache::Entry>();
  entry->filerType = type;
  entry->version = version;
  // A section is large (its code buckets): most lists have no more than
  // these, made without moving any.
  entry->sections.all.reserve(4);
  collect(list, filer, entry->sections, nullptr, list.r12);
  chainClaims(entry->sections);
  for (const Section& section : entry->sections)
    for (const Claimed& c : section.steps)
      if (c.step->op == QeDbFieldOp::kCount) entry->counts.push_back(c.step);
  return *list.collected.add(entry.release());
}
}  // namespace

namespace {
// A last part's marker left out loses data only where the record held groups
// of that part (the parts before took none of them): a writer may leave out
// a part with nothing in it (a text's second one). Kept out of the walk: rare.
// An embedded object that a later part reads ends the part it stands in:
// that part's marker was left out, and the object's groups are never this
// part's.
[[gnu::noinline, gnu::cold]] bool embeddedEndsPart(const Section& section, const Section* end, QeDbDxfFiler* filer) {
  if (sectionClaims(section, qedxfcode::kEmbeddedObject)) return false;
  for (const Section* s = &section + 1; s < end; ++s)
    if (sectionClaims(*s, qedxfcode::kEmbeddedObject)) {
      filer->pushBackItem();
      return true;
    }
  return false;
}

// Such an object that no part read after all is passed over whole.
[[gnu::noinline, gnu::cold]] void skipEmbeddedObjectLeft(QeDbDxfFiler* filer) {
  if (filer->atEOF()) return;
  if (filer->nextItem() != qedxfcode::kEmbeddedObject) {
    filer->pushBackItem();
    return;
  }
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) filer->nextItem();
}

// Asked of every record that may lack its last marker: what a group read
// there later needs to know of the groups before it.
std::int64_t walkStartOf(QeDbDxfFiler* filer) {
  try {
    return filer->tell();
  } catch (const QeError&) {
    return -1;
  }
}

[[gnu::noinline, gnu::cold]] void noteLastPartWithoutMarker(const Section& section, const QeDbObject* object,
                                                             QeDbStrayRead read) {
  qedbNoteDxfPartWithoutMarker(object, section.marker->marker, read == QeDbStrayRead::kReadInPart);
}
}  // namespace

bool qedbFieldsReadDxf(const QeDbFieldStepList& list, QeDbObject* object, QeDbDxfFiler* filer) {
  const Walking walking;
  if (list.inOrder) {
    QeDbFieldWalk walk;
    walk.object = object;
    bool skipping = false;
    // Read in order, a record without markers is not read at all.
    qedbNoteDxfListWithoutMarker(object, nullptr);
    readDxfInOrder(list, object, filer, walk, skipping);
    return true;
  }
  const QeDbFieldListCache::Entry& entry = collected(list, filer);
  const Sections& sections = entry.sections;
  CountsLease lease;
  std::vector<CountState>& counts = lease.counts;
  for (const QeDbFieldStep* count : entry.counts) counts.push_back({count});
  QeDbFieldWalk walk;
  walk.object = object;
  QeDbUnclaimedCodes unclaimed;
  unclaimed.first = sections.begin();
  if (sections.begin() != sections.end() && (sections.end() - 1)->marker) {
    unclaimed.last = sections.end() - 1;
    if (entry.filerType == static_cast<int>(QeDbFilerType::kFile)) unclaimed.walkStart = walkStartOf(filer);
  }
  bool first = true;
  bool embeddedLeft = false;
  for (const Section& section : sections) {
    if (section.marker) {
      if (!atMarker(filer, section.marker->marker)) {
        // Without the class's first marker nothing is the class's; later
        // sections are optional. A first marker that opens no groups (an
        // abstract class's, which some writers leave out) may be absent:
        // the next marker is then the first.
        if (first && !claimsGroups(section)) continue;
        if (first) {
          if (readStrayGroups(&section, &section, object, filer, counts, walk, nullptr) == QeDbStrayRead::kWhole) {
            first = false;
            continue;
          }
          qedbNoteDxfListWithoutMarker(object, &list, section.marker->marker);
          return false;
        }
        if (&section + 1 == sections.end() && unclaimed.lastPartGroupSeen) {
          const QeDbStrayRead read =
              readStrayGroups(sections.begin(), &section, object, filer, counts, walk,
                              unclaimed.intoLastPart ? &unclaimed : nullptr);
          if (read != QeDbStrayRead::kWhole) noteLastPartWithoutMarker(section, object, read);
        }
        first = false;
        continue;
      }
      first = false;
      runSection(section, QeDbFieldOp::kStart, object, filer, walk);
      for (int code; filer->nextItemOfSubclass(code);) {
        if (code == qedxfcode::kEmbeddedObject && embeddedEndsPart(section, sections.end(), filer)) {
          embeddedLeft = true;
          break;
        }
        readGroup(section, counts, object, filer, code, walk, &unclaimed);
      }
    } else if (!list.r12) {
      // A body without its marker: read up to the next marker (unless no
      // step of it takes a group: steps that only write).
      if (!claimsGroups(section)) continue;
      first = false;
      runSection(section, QeDbFieldOp::kStart, object, filer, walk);
      for (int code; filer->nextItemOfSubclass(code);) readGroup(section, counts, object, filer, code, walk, &unclaimed);
    } else {
      first = false;
      runSection(section, QeDbFieldOp::kStart, object, filer, walk);
      while (!filer->atEOF()) {
        const int code = filer->nextItem();
        if (code == 0 || code == qedxfcode::kExtendedData) {
          filer->pushBackItem();
          break;
        }
        readGroup(section, counts, object, filer, code, walk);
      }
    }
    runSection(section, QeDbFieldOp::kFinish, object, filer, walk);
  }
  if (embeddedLeft) skipEmbeddedObjectLeft(filer);
  return true;
}

namespace qefwkind {

QeGeVector3d readNormal(QeDbDwgFiler* filer) {
  QeGeVector3d n = filer->rdVector3d();
  if (n.x == 0.0 && n.y == 0.0) n.z = n.z > 0.0 ? 1.0 : -1.0;
  return n;
}

void writeNormal(QeDbDwgFiler* filer, QeGeVector3d n) {
  if (n.x == 0.0 && n.y == 0.0) n.z = n.z > 0.0 ? 1.0 : -1.0;
  filer->wrVector3d(n);
}

QeGeVector3d readExtrusion(QeDbDwgFiler* filer) {
  if (filer->dwgVersion() > QeDbVersion::kAC1014 && filer->rdBool()) return QeGeVector3d(0.0, 0.0, 1.0);
  return readNormal(filer);
}

void writeExtrusion(QeDbDwgFiler* filer, const QeGeVector3d& n) {
  if (filer->dwgVersion() > QeDbVersion::kAC1014) {
    const bool standard = n.x == 0.0 && n.y == 0.0 && n.z == 1.0;
    filer->wrBool(standard);
    if (standard) return;
  }
  writeNormal(filer, n);
}

namespace detail {

std::size_t boundedRunCount(QeDbDwgFiler* filer, std::int64_t count, int minBits) {
  const std::int64_t left = filer->bytesRemaining();
  if (count < 0 || (left >= 0 && count * minBits > left * 8)) throw QeError(eQeObjectImproperlyRead);
  return static_cast<std::size_t>(count);
}

std::size_t runReserve(QeDbDxfFiler* filer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::int64_t left = filer->bytesRemaining();
  const std::int64_t cap = left >= 0 ? left / 4 : 1 << 16;
  return static_cast<std::size_t>(std::min(count, cap));
}

}  // namespace detail

}  // namespace qefwkind

namespace qefw {

std::uint32_t fileBitsWord(std::span<const FileBit> bits, const QeDbObject* object, int index) {
  std::uint32_t word = 0;
  for (const FileBit& b : bits) {
    if (b.how == FileBit::kAlways) {
      word |= b.file;
      continue;
    }
    const std::uint32_t v = b.get(b.ref(object, index));
    switch (b.how) {
      case FileBit::kSet: if ((v & b.value) == b.value) word |= b.file; break;
      case FileBit::kClear: if (v == 0) word |= b.file; break;
      case FileBit::kEquals: if (v == b.value) word |= b.file; break;
      case FileBit::kField: word |= ((v & b.value) << std::countr_zero(b.file)) & b.file; break;
      case FileBit::kPresent: if (v != 0) word |= b.file; break;
      case FileBit::kAlso:
      case FileBit::kKeepsOnly:
      case FileBit::kAlways: break;
    }
  }
  return word;
}

void fileBitsRead(std::span<const FileBit> bits, QeDbObject* object, int index, std::uint32_t word,
                  QeDbFieldWalk& walk) {
  // A member whose values the word states starts from none of them.
  for (const FileBit& b : bits)
    if (b.how == FileBit::kEquals) b.put(b.ref(object, index), 0);
  for (const FileBit& b : bits) {
    if (b.how == FileBit::kAlways) continue;
    if (b.how == FileBit::kPresent) {
      walk.flags = (walk.flags & ~b.file) | (word & b.file);
      continue;
    }
    void* m = b.ref(object, index);
    const bool set = (word & b.file) != 0;
    switch (b.how) {
      case FileBit::kSet: b.put(m, set ? (b.get(m) | b.value) : (b.get(m) & ~b.value)); break;
      case FileBit::kAlso: if (set) b.put(m, b.get(m) | b.value); break;
      case FileBit::kKeepsOnly: b.put(m, b.get(m) & b.value); break;
      case FileBit::kClear: b.put(m, set ? 0 : 1); break;
      case FileBit::kEquals: if (set && b.get(m) == 0) b.put(m, b.value); break;
      case FileBit::kField: b.put(m, (word & b.file) >> std::countr_zero(b.file)); break;
      case FileBit::kPresent:
      case FileBit::kAlways: break;
    }
  }
}

}  // namespace qefw
