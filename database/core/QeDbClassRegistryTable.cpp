#include "database/core/QeDbClassRegistry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "database/core/QeDbClassOrder.h"
#include "database/core/QeDbClassRows.h"
#include "fonts/QeGiDefaultContextClass.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"

namespace {

constexpr const auto& kClasses = kQeDbClassRows;
constexpr std::size_t kClassCount = std::size(kClasses);

// The descriptor each row registered through qedbRegisterRowClass.
QeRxClass* g_rowClass[kClassCount] = {};

// Sorted views of the table, made by the compiler: a sort at every start
// cost more than all look-ups of a run. The names are ASCII, where the
// run-time's case-blind order is that of the units folded to lower case.
constexpr char16_t foldUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

constexpr int compareNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const char16_t fa = foldUnit(*a), fb = foldUnit(*b);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (!fa) return 0;
  }
}

constexpr bool isAscii(const char16_t* text) {
  for (; text && *text; ++text)
    if (*text >= 0x80) return false;
  return true;
}

constexpr bool namesAreAscii() {
  for (const QeDbClassInfo& info : kClasses)
    if (!isAscii(info.name) || !isAscii(info.dxfName)) return false;
  return true;
}
static_assert(namesAreAscii(), "the sorted views compare names as ASCII");

// Rows by a name, the first row of each name only.
struct SortedRows {
  std::array<std::uint16_t, kClassCount> rows{};
  std::size_t count = 0;
};

constexpr SortedRows sortedBy(const char16_t* QeDbClassInfo::*key) {
  SortedRows out;
  for (std::size_t i = 0; i < kClassCount; ++i)
    if (kClasses[i].*key && (kClasses[i].*key)[0]) out.rows[out.count++] = static_cast<std::uint16_t>(i);
  auto* end = out.rows.data() + out.count;
  std::sort(out.rows.data(), end, [key](std::uint16_t a, std::uint16_t b) {
    const int c = compareNoCase(kClasses[a].*key, kClasses[b].*key);
    return c != 0 ? c < 0 : a < b;
  });
  end = std::unique(out.rows.data(), end, [key](std::uint16_t a, std::uint16_t b) {
    return compareNoCase(kClasses[a].*key, kClasses[b].*key) == 0;
  });
  out.count = static_cast<std::size_t>(end - out.rows.data());
  return out;
}

constexpr SortedRows kByName = sortedBy(&QeDbClassInfo::name);
constexpr SortedRows kByDxfName = sortedBy(&QeDbClassInfo::dxfName);

constexpr std::array<std::int16_t, 128> typeRows() {
  std::array<std::int16_t, 128> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < kClassCount; ++i)
    if (kClasses[i].dwgType > 0 && kClasses[i].dwgType < 128) rows[kClasses[i].dwgType] = static_cast<std::int16_t>(i);
  return rows;
}
constexpr std::array<std::int16_t, 128> kByType = typeRows();

// The row of each row's parent, -1 for a parent outside the table. Found in
// the sorted view, whose row of a name is its first: a search per row keeps
// the compiler's work within its default step limit, which a scan of all
// earlier rows did not.
constexpr std::array<std::int16_t, kClassCount> parentRows() {
  std::array<std::int16_t, kClassCount> rows{};
  const std::uint16_t* begin = kByName.rows.data();
  const std::uint16_t* end = begin + kByName.count;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    rows[i] = -1;
    const char16_t* parent = kClasses[i].parent;
    if (!parent) continue;
    const std::uint16_t* it = std::lower_bound(
        begin, end, parent, [](std::uint16_t row, const char16_t* w) { return compareNoCase(kClasses[row].name, w) < 0; });
    if (it != end && *it < i && compareNoCase(kClasses[*it].name, parent) == 0) rows[i] = static_cast<std::int16_t>(*it);
  }
  return rows;
}
constexpr std::array<std::int16_t, kClassCount> kParentRow = parentRows();

// Each row's descriptions with its parents', base first.
constexpr std::array<QeDbRowDescriptions, kClassCount> rowDescriptions() {
  std::array<QeDbRowDescriptions, kClassCount> out{};
  for (std::size_t i = 0; i < kClassCount; ++i) {
    QeDbRowDescriptions& d = out[i];
    d.entity = kClasses[i].isEntity();
    int depth = 0;
    for (int row = static_cast<int>(i); row >= 0; row = kParentRow[row])
      if (kClasses[row].fields) ++depth;
    if (depth > QeDbRowDescriptions::kMostParts) throw "more described parents than a walk holds";
    d.count = static_cast<std::uint8_t>(depth);
    for (int row = static_cast<int>(i); row >= 0; row = kParentRow[row])
      if (kClasses[row].fields) d.parts[--depth] = kClasses[row].fields;
  }
  return out;
}
constexpr std::array<QeDbRowDescriptions, kClassCount> kRowDescriptions = rowDescriptions();
constexpr QeDbRowDescriptions kNoDescriptions{};

// The row of each registered descriptor, found by its address: every object
// filed asks. Open addressing without a lock: a slot keeps its descriptor
// once taken (a class removed leaves its row -1 there). A slot holds its
// row plus kRowBias, 0 while the row is being written.
constexpr std::size_t kRowSlots = 2048;
constexpr int kRowBias = 3;
std::atomic<const QeRxClass*> g_slotClass[kRowSlots];
std::atomic<int> g_slotRow[kRowSlots];
std::atomic<bool> g_slotsFull{false};
// The row of a stand-in registered under another class's row: it files no
// description, nor its parents'.
constexpr int kStandInRow = -2;

std::size_t slotOf(const QeRxClass* cls) {
  return (reinterpret_cast<std::uintptr_t>(cls) >> 4) * 0x9E3779B97F4A7C15ull >> 53;
}
static_assert(kRowSlots == std::size_t{1} << 11, "slotOf answers 11 bits");

void noteRow(const QeRxClass* cls, int row) {
  for (std::size_t n = 0, i = slotOf(cls); n < kRowSlots; ++n, i = (i + 1) % kRowSlots) {
    const QeRxClass* held = g_slotClass[i].load(std::memory_order_acquire);
    if (!held && g_slotClass[i].compare_exchange_strong(held, cls, std::memory_order_acq_rel)) held = cls;
    if (held == cls) {
      g_slotRow[i].store(row + kRowBias, std::memory_order_release);
      return;
    }
  }
  // A full table: the look-up searches the rows instead.
  g_slotsFull.store(true, std::memory_order_relaxed);
}

// -1: no row registered this descriptor.
int rowOf(const QeRxClass* cls) {
  for (std::size_t n = 0, i = slotOf(cls); n < kRowSlots; ++n, i = (i + 1) % kRowSlots) {
    const QeRxClass* held = g_slotClass[i].load(std::memory_order_acquire);
    if (held == cls) {
      const int biased = g_slotRow[i].load(std::memory_order_acquire);
      return biased ? biased - kRowBias : -1;
    }
    if (!held) break;
  }
  if (!g_slotsFull.load(std::memory_order_relaxed)) return -1;
  const auto found = std::find(std::begin(g_rowClass), std::end(g_rowClass), cls);
  return found != std::end(g_rowClass) ? static_cast<int>(found - std::begin(g_rowClass)) : -1;
}

// Each row's name with its length and its hash in the class dictionary.
constexpr std::array<QeRxStaticKey, kClassCount> rowKeys() {
  std::array<QeRxStaticKey, kClassCount> keys{};
  for (std::size_t i = 0; i < kClassCount; ++i) {
    const char16_t* name = kClasses[i].name;
    std::size_t n = 0;
    while (name[n]) ++n;
    keys[i] = QeRxStaticKey{name, static_cast<std::int32_t>(n), qeRxNoCaseAsciiKeyHash(name, n)};
  }
  return keys;
}
constexpr std::array<QeRxStaticKey, kClassCount> kRowKeys = rowKeys();

const QeDbClassInfo* findRow(const SortedRows& sorted, const char16_t* QeDbClassInfo::*key, const QeString& wanted) {
  const char16_t* text = wanted.c_str();
  const std::uint16_t* end = sorted.rows.data() + sorted.count;
  const std::uint16_t* it = std::lower_bound(sorted.rows.data(), end, text, [key](std::uint16_t row, const char16_t* w) {
    return QeCompareNoCase(kClasses[row].*key, w) < 0;
  });
  return it != end && QeCompareNoCase(kClasses[*it].*key, text) == 0 ? &kClasses[*it] : nullptr;
}

}  // namespace

const QeDbClassInfo* qedbClassTable(std::size_t* count) {
  if (count) *count = kClassCount;
  return kClasses;
}

std::size_t qedbClassTableSize() { return kClassCount; }

const QeDbClassInfo* qedbClassInfoByName(const QeString& className) {
  return findRow(kByName, &QeDbClassInfo::name, className);
}

namespace {
// A registration noted while the module's start gathers its classes.
struct RowNote {
  QeRxClass** global = nullptr;  // the class's global, when it keeps one
  QeRxClass* parent = nullptr;   // as the code gave it: null for a parent not yet made
  QeRxPseudoConstructor creator = nullptr;
  bool pending = false;
  // Registers the class its own way, under its row's name.
  void (*make)() = nullptr;
};
RowNote g_rowNotes[kClassCount] = {};
bool g_noting = false;
// The rows made from notes, in order, with the globals that keep them.
std::vector<std::pair<std::size_t, QeRxClass**>> g_madeRows;

void noteRegistration(std::size_t row, QeRxClass** global, QeRxClass* parent, QeRxPseudoConstructor creator) {
  RowNote& note = g_rowNotes[row];
  // One class per row, as when registering.
  if (note.pending) throw QeError(eQeExtendedError);
  note = RowNote{global, parent, creator, true};
}

}  // namespace

void qedbBeginNotingRowClasses() {
  g_noting = true;
}
void qedbEndNotingRowClasses() { g_noting = false; }

bool qedbRowClassNoted(std::size_t row) { return row < kClassCount && g_rowNotes[row].pending; }

QeRxClass* qedbRegisterNotedRowClass(std::size_t row) {
  if (!qedbRowClassNoted(row)) throw QeError(eQeNotInitializedYet);
  RowNote& note = g_rowNotes[row];
  if (note.make) {
    void (*make)() = note.make;
    note = RowNote{};
    make();
    return qedbRegisteredClassByName(QeStaticString(kClasses[row].name));
  }
  if (note.global && *note.global) throw QeError(eQeExtendedError);
  // The parent row came before; a parent outside the table was there when
  // the code named it, or is found by its name.
  QeRxClass* parent = qedbParentRowClass(row);
  if (!parent) parent = note.parent;
  if (!parent && kClasses[row].parent) parent = qedbRegisteredClassByName(QeStaticString(kClasses[row].parent));
  QeRxClass* cls = qedbRegisterRowClass(row, parent, note.creator);
  if (note.global) *note.global = cls;
  g_madeRows.emplace_back(row, note.global);
  note = RowNote{};
  return cls;
}

void qedbRemoveMadeRowClasses() {
  for (auto it = g_madeRows.rbegin(); it != g_madeRows.rend(); ++it) {
    const auto [row, global] = *it;
    if (global) {
      if (*global) qedbUninitRowClass(*global, row);
    } else if (QeRxClass* cls = g_rowClass[row]) {
      qedbUnregisterRowClass(row, cls);
    }
  }
  g_madeRows.clear();
}

void qedbForgetNotedRowClasses() {
  for (RowNote& note : g_rowNotes) note = RowNote{};
}

QeRxClass* qedbRegisterRowClass(std::size_t row, QeRxClass* parent, QeRxPseudoConstructor creator) {
  if (row >= kClassCount) throw QeError(eQeInvalidIndex);
  if (g_noting) {
    noteRegistration(row, nullptr, parent, creator);
    return nullptr;
  }
  const QeDbClassInfo& info = kClasses[row];
  // The row states the parent too: a class registered under another one
  // would answer its protocols and proxies by a family the table does not hold.
  // The descriptor of the parent's own row is that parent: no name to make.
  // Neither is the root's (no name made either: rows of extensions name it).
  if (parent && info.parent && parent != qedbParentRowClass(row) &&
      (parent == QeRxObject::desc() ? compareNoCase(u"QeRxObject", info.parent)
                                    : compareNoCase(parent->className().c_str(), info.parent)) != 0)
    throw QeError(eQeNotThatKindOfClass);
  QeRxClass* cls = RegisterRxClass(kRowKeys[row], parent, creator, info.dwgVersion, info.maintVersion, info.proxyFlags,
                                   info.dxfName, info.appName, info.customFlags);
  g_rowClass[row] = cls;
  noteRow(cls, static_cast<int>(row));
  return cls;
}

void qedbUnregisterRowClass(std::size_t row, QeRxClass* cls) {
  if (qedbRowClassNoted(row)) {
    g_rowNotes[row] = RowNote{};
    return;
  }
  if (row < kClassCount && g_rowClass[row] == cls) {
    g_rowClass[row] = nullptr;
    noteRow(cls, -1);
  }
  UnregisterRxClass(cls);
}

void qedbInitRowClass(QeRxClass*& global, std::size_t row, QeRxClass* parent, QeRxPseudoConstructor creator) {
  // A class registered already is refused when its note is made.
  if (g_noting && row < kClassCount) return noteRegistration(row, &global, parent, creator);
  if (global) throw QeError(eQeExtendedError);
  global = qedbRegisterRowClass(row, parent, creator);
}

void qedbInitRowClassBy(std::size_t row, void (*make)()) {
  if (g_noting && row < kClassCount) {
    if (g_rowNotes[row].pending) throw QeError(eQeExtendedError);
    g_rowNotes[row] = RowNote{};
    g_rowNotes[row].pending = true;
    g_rowNotes[row].make = make;
    return;
  }
  make();
}

void qedbUninitRowClassBy(std::size_t row, void (*unmake)()) {
  if (qedbRowClassNoted(row)) {
    g_rowNotes[row] = RowNote{};
    return;
  }
  unmake();
}

void qedbUninitRowClass(QeRxClass*& global, std::size_t row) {
  if (qedbRowClassNoted(row)) {
    g_rowNotes[row] = RowNote{};
    return;
  }
  if (!global) throw QeError(eQeNotInitializedYet);
  QeRxClass* cls = global;
  global = nullptr;
  qedbUnregisterRowClass(row, cls);
}

const QeDbRowDescriptions& qedbRowDescriptionsOf(const QeRxClass* cls) {
  for (; cls; cls = cls->parentClass()) {
    const int row = rowOf(cls);
    if (row >= 0) return kRowDescriptions[static_cast<std::size_t>(row)];
    if (row == kStandInRow) break;
  }
  return kNoDescriptions;
}

void qedbNoteStandInClass(const QeRxClass* cls) { noteRow(cls, kStandInRow); }

QeRxClass* qedbRowClass(std::size_t row) { return row < kClassCount ? g_rowClass[row] : nullptr; }

QeRxClass* qedbParentRowClass(std::size_t row) {
  return row < kClassCount && kParentRow[row] >= 0 ? g_rowClass[kParentRow[row]] : nullptr;
}

const QeDbClassInfo* qedbClassInfoByDwgType(int dwgType) {
  if (dwgType <= 0 || dwgType >= 128) return nullptr;
  return kByType[dwgType] < 0 ? nullptr : &kClasses[kByType[dwgType]];
}

namespace {
// The run-time's own classes, registered before the class dictionary exists
// and so not filed in it, yet parents of classes of the table.
QeRxClass* runtimeOwnClass(const QeString& className) {
  const struct {
    const char16_t* name;
    QeRxClass* (*desc)();
  } kOwn[] = {
      {u"QeRxObject", &QeRxObject::desc},       {u"QeRxClass", &QeRxClass::desc},
      {u"QeRxIterator", &QeRxIterator::desc},   {u"QeRxDictionaryIterator", &QeRxDictionaryIterator::desc},
      {u"QeRxDictionary", &QeRxDictionary::desc}, {u"QeRxModule", &QeRxModule::desc},
      {u"QeRxDLinkerReactor", &QeRxDLinkerReactor::desc}, {u"QeRxDynamicLinker", &QeRxDynamicLinker::desc},
  };
  // All of them start "QeRx": most names asked for are turned away by that.
  const char16_t* text = className.c_str();
  if (className.length() < 4 || foldUnit(text[0]) != u'q' || foldUnit(text[1]) != u'e' || foldUnit(text[2]) != u'r' ||
      foldUnit(text[3]) != u'x')
    return nullptr;
  for (const auto& own : kOwn)
    if (QeEqualNoCase(text, own.name)) return own.desc();
  return nullptr;
}
}  // namespace

QeRxClass* qedbRegisteredClassByName(const QeString& className) {
  if (className.isEmpty()) return nullptr;
  if (QeRxClass* cls = FindRxClass(className.c_str())) return cls;
  return runtimeOwnClass(className);
}

QeRxClass* qedbClassByName(const QeString& className) {
  if (className.isEmpty()) return nullptr;
  if (QeRxClass* cls = FindRxClass(className.c_str())) return cls;
  if (QeRxClass* cls = runtimeOwnClass(className)) return cls;
  // Registered on first ask. Start-up asks for hundreds of names that are
  // not registered: the length alone turns nearly all of them away.
  constexpr std::u16string_view kLazy = u"QeGiDefaultContext";
  if (static_cast<std::size_t>(className.length()) == kLazy.size() && QeEqualNoCase(className.c_str(), kLazy.data()))
    return qeGiDefaultContextClass();
  return nullptr;
}

QeRxClass* qedbClassByDwgType(int dwgType) {
  const QeDbClassInfo* info = qedbClassInfoByDwgType(dwgType);
  if (!info) return nullptr;
  // Asked per object of a DWG load: the row's own text, no string made.
  if (QeRxClass* cls = FindRxClass(info->name)) return cls;
  return qedbClassByName(QeString(info->name));
}

QeRxClass* qedbClassByDxfName(const QeString& dxfName) {
  if (dxfName.isEmpty()) return nullptr;
  if (const QeDbClassInfo* row = findRow(kByDxfName, &QeDbClassInfo::dxfName, dxfName)) {
    if (QeRxClass* cls = FindRxClass(row->name)) return cls;
    if (QeRxClass* cls = qedbClassByName(QeString(row->name))) return cls;
  }
  // Classes outside the table (applications' own, proxies of files).
  QeRxDictionaryPtr classes = GetClassDictionary();
  if (classes.isNull()) return nullptr;
  for (QeRxDictionaryIteratorPtr iter = classes->makeIterator(kQeDictCollated); !iter->atEnd(); iter->advance()) {
    QeRxObjectPtr entry = iter->current();
    QeRxClass* cls = dynamic_cast<QeRxClass*>(entry.get());
    if (cls && QeEqualNoCase(cls->dxfClassName().c_str(), dxfName.c_str())) return cls;
  }
  return nullptr;
}
