#pragma once
// Filing from one list of steps per class. A class states its fields once,
// in file order, as a QeDbFieldStepList; the DWG reader and writer, the DXF
// reader and writer (ASCII, binary, release 12 and the bag filer, through
// which the dump prints objects) all walk that list. What is not a plain
// field is a named step of the list: a flag byte whose bits stand for
// fields left at their defaults, a value that switches the steps after it
// on or off, a count that sizes the following array (checked against the
// bytes left before anything is sized), the handles at the end of the data,
// a subclass marker, and hooks for conversions a value kind cannot say.
//
// Model: database/core/QeDbHeaderVars.h, one master list with many walkers.
//
// A list is a static array of QeDbFieldStep built with the qefw:: makers
// below, inside a member function of the class so that the member refs can
// reach its implementation:
//
//   static const QeDbFieldStep kSteps[] = {
//       qefw::value("rotation", QeDbFieldType::kDouble, QeDwgKind::kBD, qedxfcode::kRotation,
//                   QEFW_MEMBER(QeDbBlockReference, referenceImpl, m_rotation)),
//       ...};
//   static const QeDbFieldStepList kList{"AcDbBlockReference", kSteps};
//
// A member ref knows its member's type (qefw::ref of a lambda answering a
// typed pointer), and the makers check it against the step's stored type
// while compiling: a step that would read a double into a short does not
// build.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <type_traits>

#include "database/core/QeBoolByte.h"
#include "database/core/QeDxfGroupCodes.h"
#include "geometry/QeGePoint3d.h"

class QeDbObject;
class QeDbDwgFiler;
class QeDbDxfFiler;
class QeDbFiler;
class QeDbObjectId;
class QeGePoint2d;
class QeGePoint3d;
class QeGeVector2d;
class QeGeVector3d;
class QeString;

// Group codes of the moved classes, named once. The value type of each code
// (and so the filer call that reads or writes it) comes from the group-code
// table in QeDxfGroupCodes.h.
namespace qedxfcode {
inline constexpr int kText = 1;
inline constexpr int kName = 2;
inline constexpr int kPrompt = 3;
inline constexpr int kStyleName = 7;
inline constexpr int kFirstPoint = 10;
inline constexpr int kFirstPointY = 20;
inline constexpr int kFirstPointZ = 30;
inline constexpr int kSecondPoint = 11;
inline constexpr int kSecondPointY = 21;
inline constexpr int kSecondPointZ = 31;
inline constexpr int kElevation = 38;
inline constexpr int kThickness = 39;
inline constexpr int kHeight = 40;
inline constexpr int kScaleX = 41;
inline constexpr int kWidthFactor = 41;
inline constexpr int kScaleY = 42;
inline constexpr int kScaleZ = 43;
inline constexpr int kColumnSpacing = 44;
inline constexpr int kRowSpacing = 45;
inline constexpr int kRotation = 50;
inline constexpr int kOblique = 51;
inline constexpr int kFollowFlag = 66;
inline constexpr int kFlags = 70;
inline constexpr int kColumnCount = 70;
inline constexpr int kRowCount = 71;
inline constexpr int kGeneration = 71;
inline constexpr int kHorizontalMode = 72;
inline constexpr int kVerticalMode = 73;
inline constexpr int kFieldLength = 73;
inline constexpr int kAttributeVerticalMode = 74;
inline constexpr int kSubclass = 100;
inline constexpr int kEmbeddedObject = 101;
inline constexpr int kNormal = 210;
inline constexpr int kNormalY = 220;
inline constexpr int kNormalZ = 230;
inline constexpr int kLockPosition = 280;
inline constexpr int kPaperSpace = 67;
// Multiline text.
inline constexpr int kContentsPiece = 3;
inline constexpr int kDirection = 11;
inline constexpr int kReferenceWidth = 41;
inline constexpr int kActualWidth = 42;
inline constexpr int kActualHeight = 43;
inline constexpr int kLineSpacingFactor = 44;
inline constexpr int kBackgroundScale = 45;
inline constexpr int kDefinedHeight = 46;
inline constexpr int kBackgroundColor = 63;
inline constexpr int kAttachment = 71;
inline constexpr int kFlowDirection = 72;
inline constexpr int kLineSpacingStyle = 73;
inline constexpr int kBackgroundFlags = 90;
inline constexpr int kBackgroundTransparency = 441;
inline constexpr int kExtendedData = 1001;
// Layers.
inline constexpr int kLinetypeName = 6;
inline constexpr int kLayerColor = 62;
inline constexpr int kPlottable = 290;
inline constexpr int kMaterialId = 347;
inline constexpr int kLayerExtraObject = 348;
inline constexpr int kLineweight = 370;
inline constexpr int kPlotStyleId = 390;
inline constexpr int kTrueColor = 420;
inline constexpr int kColorName = 430;
// Text styles.
inline constexpr int kFontFileName = 3;
inline constexpr int kBigFontFileName = 4;
inline constexpr int kPriorSize = 42;
}  // namespace qedxfcode

// The kinds of values in DWG object data, named once.
enum class QeDwgKind : std::uint8_t {
  kNone,         // not in the DWG data
  kB,            // one bit
  kRC,           // raw byte
  kBS,           // bit short
  kBL,           // bit long
  kBD,           // bit double
  kRD,           // raw double
  k2RD,          // two raw doubles (a 2d point)
  k3BD,          // three bit doubles (a 3d point or vector)
  kNormal3BD,    // three bit doubles, a normal along z made a unit vector
  kBE,           // extrusion: from version 22 a bit (1 = (0,0,1)), then a normal
  kBT,           // thickness: from version 22 a bit (1 = 0.0), then a BD
  kTV,           // text
  kHardPointer,  // handle-stream references
  kSoftPointer,
  kHardOwner,
  kSoftOwner,
  kCodec,        // the step's own kind files it (QeDbFieldKind)
};

// The stored type of a member a step files. The unsigned integers file the
// same bits as the signed ones of their width.
enum class QeDbFieldType : std::uint8_t {
  kNone, kBool, kUInt8, kInt16, kInt32, kDouble, kAngle, kPoint2d, kPoint3d, kVector3d, kString, kId,
  kUInt16, kUInt32, kVector2d,
  kFloat,  // single precision in memory, a double in files
};

// What a step is.
enum class QeDbFieldOp : std::uint8_t {
  kValue,     // one member, read and written by its kinds
  kSubclass,  // the DXF subclass marker that opens the following groups
  kFlags,     // DWG: a byte (or a word of a kind) whose bits mean "this field is at its default"
  kSwitch,    // DWG: a value that turns the steps marked with its switch bit on or off
  kCount,     // a count read from the data that sizes the array walked by `list`
  kHandles,   // DWG: the references at the end of the data begin here
  kHook,      // a named step of the class's own (a conversion, a cross-field rule)
  kSkip,      // DXF: a group that is read and dropped
  kList,      // the steps of another list, in place (a shared part)
  kStart,     // before the first group or value: the class's set-up of a read
  kFinish,    // after the last group or value: the class's checks on what was read
};

// When the DXF writer writes a value step.
enum class QeDbFieldWhen : std::uint8_t {
  kAlways,
  kNotDefault,        // unless equal to the default (the filer may ask for defaults)
  kNotDefaultOrBag,   // as kNotDefault, and always to a bag filer
  kNotDefaultStrict,  // only when not the default, whatever the filer asks
  kBagOnly,           // only to a bag filer
  kNever,             // read only (a part: its groups are read, never written; a count:
                      // its elements are written, its count group by a step before it)
};

// Filer conditions of a step. A step walks only where its band holds. A
// band answers from the filer's type and release alone: the DXF reader
// keeps what it collects of a list by those two.
struct QeDbFieldBand {
  const char* name;
  bool (*holds)(const QeDbFiler* filer);
};

namespace qefwband {
// Every filer.
extern const QeDbFieldBand kAll;
// Drawing files after AC1014 (the compact forms) and the other filers.
extern const QeDbFieldBand kFileAfterAC1014;
extern const QeDbFieldBand kNotFileAfterAC1014;
// The bag filer (DXF of an object in memory) and the others.
extern const QeDbFieldBand kBag;
extern const QeDbFieldBand kNotBag;
// Drawing-file filers only, and the others.
extern const QeDbFieldBand kFile;
extern const QeDbFieldBand kNotFile;
// Data of the releases named (QeDbVersion): "from" and "up to" take the
// release in, "before" and "after" leave it out.
extern const QeDbFieldBand kNotAC701a;
extern const QeDbFieldBand kBeforeAC1005;
extern const QeDbFieldBand kFromAC1005;
extern const QeDbFieldBand kAfterAC1006;
extern const QeDbFieldBand kFromAC1013;
extern const QeDbFieldBand kUpToAC1009;
extern const QeDbFieldBand kAfterAC1009;
extern const QeDbFieldBand kUpToAC1014;
extern const QeDbFieldBand kAfterAC1014;
extern const QeDbFieldBand kUpToAC1015;
extern const QeDbFieldBand kAfterAC1015;
extern const QeDbFieldBand kUpToAC1018;
extern const QeDbFieldBand kAfterAC1018;
extern const QeDbFieldBand kFromAC1021;
extern const QeDbFieldBand kUpToAC1021;
extern const QeDbFieldBand kAfterAC1021;
extern const QeDbFieldBand kAfterAC1024;
extern const QeDbFieldBand kFromAC1010UpToAC1018;

}  // namespace qefwband

struct QeDbFieldWalk;
struct QeDbFieldStep;
struct QeDbFieldStepList;

// A step of a class's own. Each direction that the step takes part in has
// its function; a null one skips the step in that direction.
struct QeDbFieldHook {
  void (*dwgIn)(QeDbObject* object, QeDbDwgFiler* filer, QeDbFieldWalk& walk) = nullptr;
  void (*dwgOut)(const QeDbObject* object, QeDbDwgFiler* filer, QeDbFieldWalk& walk) = nullptr;
  // Reads the group `code` (claimed by the step); the value is not read yet.
  // A hook of a counted element finds the element's index in the walk, an
  // index past the count for groups beyond it.
  void (*dxfIn)(QeDbObject* object, QeDbDxfFiler* filer, int code, QeDbFieldWalk& walk) = nullptr;
  void (*dxfOut)(const QeDbObject* object, QeDbDxfFiler* filer, QeDbFieldWalk& walk) = nullptr;
  // Under a bit of a flag byte: whether the step's value is at its default
  // (the bit is then set and dwgIn/dwgOut are not called).
  bool (*atDefault)(const QeDbObject* object) = nullptr;
};

// A kind of value with a codec of its own: the walker hands it the member
// and the filer and never looks inside, so a new kind changes no walker.
// Every value step has one: the walker's own scalars (a stored type in one
// DWG form, qefwkind::scalar) are kinds of this table too. `member` is null
// where a DXF group must be read and dropped (a group past a count's
// elements). qefw::value<Kind> makes the table from a type that names its
// `Member` and states what it files (see QeDbFieldKinds.h).
struct QeDbFieldKind {
  const char* name;
  void (*dwgIn)(void* member, const QeDbFieldStep& step, QeDbDwgFiler* filer, QeDbFieldWalk& walk);
  void (*dwgOut)(const void* member, const QeDbFieldStep& step, QeDbDwgFiler* filer, QeDbFieldWalk& walk);
  // Reads the group `code` the step claims; the value is not read yet.
  void (*dxfIn)(void* member, const QeDbFieldStep& step, QeDbDxfFiler* filer, int code, QeDbFieldWalk& walk);
  void (*dxfOut)(const void* member, const QeDbFieldStep& step, QeDbDxfFiler* filer, QeDbFieldWalk& walk);
  // `step`: the integers compare under its mask.
  bool (*equal)(const void* a, const void* b, const QeDbFieldStep& step);
  // The step's default: a flag bit stands for it. `object` is the object
  // filed (a default that depends on other fields).
  bool (*atDefault)(const void* member, const QeDbFieldStep& step, const QeDbObject* object);
  void (*setDefault)(void* member, const QeDbFieldStep& step);
  // DXF groups the step claims: its own and the next `groups - 1` at steps
  // of ten (a point given as its x, y and z groups), and `moreCodes` (the
  // groups of a counted list's elements after its count).
  int groups = 1;
  std::span<const int> moreCodes = {};
  // The stored type of the kind's member, where it is one the walker
  // names (kNone: a member of the kind's own).
  QeDbFieldType stored = QeDbFieldType::kNone;
  // The default a DXF writer may leave out: a real only when equal to it,
  // where a flag bit takes one this near it.
  bool (*writtenAsDefault)(const void* member, const QeDbFieldStep& step, const QeDbObject* object) = nullptr;
  // Integer kinds (switches, counts): the member as a number under the
  // step's mask, and a number made the member (a value no member keeps).
  std::int64_t (*integer)(const void* member, const QeDbFieldStep& step) = nullptr;
  void (*setInteger)(void* member, std::int64_t value) = nullptr;
};

namespace qefwkind {
// The walker's own scalars: a stored type in one DWG form (kNone: DXF only),
// in DXF as its group code holds it. One table entry per pair.
inline constexpr int kScalarTypes = static_cast<int>(QeDbFieldType::kFloat) + 1;
inline constexpr int kScalarForms = static_cast<int>(QeDwgKind::kCodec) + 1;
struct ScalarTable {
  QeDbFieldKind kinds[kScalarTypes * kScalarForms];
};
extern const ScalarTable kScalars;

// Which DWG forms a stored type files in.
constexpr bool scalarFits(QeDbFieldType type, QeDwgKind dwg) {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  if (type == T::kNone || dwg == K::kCodec) return false;
  if (dwg == K::kNone) return true;
  switch (type) {
    case T::kBool:
    case T::kUInt8:
    case T::kInt16:
    case T::kInt32:
    case T::kUInt16:
    case T::kUInt32: return dwg == K::kB || dwg == K::kRC || dwg == K::kBS || dwg == K::kBL;
    case T::kDouble:
    case T::kAngle:
    case T::kFloat: return dwg == K::kBD || dwg == K::kRD || dwg == K::kBT;
    case T::kPoint2d:
    case T::kVector2d:
    case T::kPoint3d:
    case T::kVector3d: return dwg == K::k2RD || dwg == K::k3BD || dwg == K::kNormal3BD || dwg == K::kBE;
    case T::kString: return dwg == K::kTV;
    case T::kId:
      return dwg == K::kHardPointer || dwg == K::kSoftPointer || dwg == K::kHardOwner || dwg == K::kSoftOwner;
    case T::kNone: return false;
  }
  return false;
}

constexpr const QeDbFieldKind* scalar(QeDbFieldType type, QeDwgKind dwg) {
  return &kScalars.kinds[static_cast<int>(type) * kScalarForms + static_cast<int>(dwg)];
}
}  // namespace qefwkind

// The member a value step files: `index` is the element of an array walked
// under a count (0 elsewhere); null for a value no member keeps. Lists never state one directly: qefw::ref
// makes it from a typed accessor.
using QeDbFieldRef = void* (*)(const QeDbObject* object, int index);

// A member ref with its member's type `M`.
template <class M>
struct QeDbFieldMemberRef {
  QeDbFieldRef fn = nullptr;
};
// A count step: the array's size and its resize; a switch without a
// member: the value written.
using QeDbFieldSize = int (*)(const QeDbObject* object);
using QeDbFieldResize = void (*)(QeDbObject* object, int count);

struct QeDbFieldStep {
  QeDbFieldOp op = QeDbFieldOp::kValue;
  const char* name = "";
  QeDbFieldType type = QeDbFieldType::kNone;
  QeDwgKind dwg = QeDwgKind::kNone;
  // The DXF group code; -1 when not in DXF. Points also claim code + 10 and
  // code + 20 where the list reads coordinates one by one.
  int dxf = -1;
  QeDbFieldRef ref = nullptr;
  QeDbFieldWhen when = QeDbFieldWhen::kAlways;
  // The default (scalars use def[0]); a bit of the preceding flag byte
  // stands for it in DWG when `bit` is not 0.
  double def[3] = {0.0, 0.0, 0.0};
  std::uint32_t bit = 0;
  // Integers: only these bits are kept (0 keeps all).
  std::uint32_t mask = 0;
  // kSwitch: the switch bit the step turns on when its value (under `mask`)
  // is not 0. Other steps: walked only when all `onlyIf` switches are on and
  // none of `unless`.
  std::uint32_t sets = 0;
  std::uint32_t onlyIf = 0;
  std::uint32_t unless = 0;
  int precision = -1;
  const QeDbFieldBand* band = &qefwband::kAll;
  const QeDbFieldHook* hook = nullptr;
  // kValue, kSwitch, kCount: the kind that files the value (the makers that
  // name a stored type and a DWG form take that pair's scalar kind).
  const QeDbFieldKind* kind = nullptr;
  // kSubclass: the marker; kList and kCount: the steps walked.
  const char16_t* marker = nullptr;
  const QeDbFieldStepList* list = nullptr;
  // kCount: size and resize of the array, and the fewest bytes an element
  // takes in the data (so that no count larger than the data allocates).
  QeDbFieldSize size = nullptr;
  QeDbFieldResize resize = nullptr;
  int minElementBytes = 1;
};

// What the DXF reader collected of a list, per filer type and release,
// made on the list's first read of that pair. The walker keeps what it
// made for the process (lists are static; a list that goes leaves no
// reference to it), so the list stays trivially destructible. A copy of a
// list starts without; assigned steps drop what was kept.
class QeDbFieldListCache {
public:
  struct Entry;
  QeDbFieldListCache() = default;
  QeDbFieldListCache(const QeDbFieldListCache&) noexcept {}
  QeDbFieldListCache& operator=(const QeDbFieldListCache&) noexcept {
    m_head.store(nullptr, std::memory_order_relaxed);
    return *this;
  }
  // Null until `add`; threads that add the same pair both add (the first found serves).
  const Entry* find(int filerType, int version) const;
  const Entry* add(Entry* entry) const;

private:
  mutable std::atomic<Entry*> m_head{nullptr};
};

// A class's list. `otherGroup` reads DXF groups no step claims (the groups
// common to all entities); `r12` lists read groups up to the next record or
// extended data rather than up to the next subclass marker. Steps before
// the first marker of a list that is not `r12` read groups up to the next
// marker (a body whose marker the caller has read).
struct QeDbFieldStepList {
  const char* name;
  std::span<const QeDbFieldStep> steps;
  void (*otherGroup)(QeDbObject* object, QeDbDxfFiler* filer, int code) = nullptr;
  bool r12 = false;
  // Made from a class's one description (QeDbFieldDescription.h).
  bool described = false;
  // DXF: one group a step, in the steps' order; a group of another code
  // fails the read (eQeBadDxfSequence). Records whose groups repeat one
  // code for several fields read so.
  bool inOrder = false;
  QeDbFieldListCache collected{};
};

// Coordinates a DXF read takes one group at a time (release 12 gives a
// point as its x, y and z groups), with the elevation and the normal that
// apply to them once the record has ended.
inline constexpr int kQeDbFieldHeldPoints = 3;
struct QeDbFieldLooseCoordinates {
  double elevation = 0.0;               // 38
  bool elevationGiven = false;
  double normal[3] = {0.0, 0.0, 0.0};  // 210, 220, 230
  std::uint32_t zGiven = 0;             // bit i: the z of point i came (30 + i)
  int lastZ = -1;                       // the point whose z came last (-1: none)
  // Points the walk holds for the class (the first kQeDbFieldHeldPoints of
  // the record): of a member keeping x and y, the z.
  QeGePoint3d held[kQeDbFieldHeldPoints];
};

// Room for a class's own state between its steps (qefw::state), and for a
// kind's (qefw::kindState: a list's cursor, counts read ahead), kept apart
// so that the two never take each other's place.
inline constexpr std::size_t kQeDbFieldStateBytes = 64;
inline constexpr std::size_t kQeDbFieldKindStateBytes = 48;

// State of one walk, open to hooks: the flag word of the last kFlags step
// (or of a hook that reads one), the switches on, the element index under a
// count, a count read ahead of its elements, the coordinates gathered so
// far, and the state of the class whose steps run (typed: qefw::state).
struct QeDbFieldWalk {
  // The object filed (a kind resolves names in its database).
  const QeDbObject* object = nullptr;
  std::uint32_t flags = 0;
  // Writing: the bits of `flags` that steps of this filer stand for (a
  // flag word whose kind writes bits for values present needs them).
  std::uint32_t flagsKnown = 0;
  // Turned on by kSwitch steps, and by hooks noting for a later step of
  // their class what came (high bits, which no switch step uses).
  std::uint32_t switches = 0;
  int index = 0;
  // Read by a hook whose elements come after other fields, checked against
  // the data left; the elements' hook reads that many.
  int count = 0;
  QeDbFieldLooseCoordinates loose;
  bool handles = false;
  const void* stateType = nullptr;
  const void* kindStateType = nullptr;
  alignas(std::max_align_t) unsigned char stateBytes[kQeDbFieldStateBytes];
  alignas(std::max_align_t) unsigned char kindStateBytes[kQeDbFieldKindStateBytes];
};

namespace qefw {

namespace detail {
template <class T, std::size_t Bytes>
T& stateIn(const void*& type, unsigned char (&bytes)[Bytes]) {
  static_assert(sizeof(T) <= Bytes && alignof(T) <= alignof(std::max_align_t), "the state fits the walk's room");
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "the walk copies and drops its state as bytes");
  static constexpr char kTag = 0;
  if (type != &kTag) {
    ::new (static_cast<void*>(bytes)) T{};
    type = &kTag;
  }
  return *std::launder(reinterpret_cast<T*>(bytes));
}
}  // namespace detail

// The walk's state of type `T` (a class's own, between its steps): made
// value-initialised the first time the walk is asked for a `T`, and again
// when another type was asked in between.
template <class T>
T& state(QeDbFieldWalk& walk) {
  return detail::stateIn<T>(walk.stateType, walk.stateBytes);
}

// The same for kinds (a kind's cursor, counts it read ahead of elements):
// a room of its own, which a class's state leaves alone.
template <class T>
T& kindState(QeDbFieldWalk& walk) {
  return detail::stateIn<T>(walk.kindStateType, walk.kindStateBytes);
}

}  // namespace qefw

// ---------------------------------------------------------------------------
// The walkers.

void qedbFieldsReadDwg(const QeDbFieldStepList& list, QeDbObject* object, QeDbDwgFiler* filer);
void qedbFieldsWriteDwg(const QeDbFieldStepList& list, const QeDbObject* object, QeDbDwgFiler* filer);
// False when the list's first subclass marker is not next (nothing read).
bool qedbFieldsReadDxf(const QeDbFieldStepList& list, QeDbObject* object, QeDbDxfFiler* filer);
void qedbFieldsWriteDxf(const QeDbFieldStepList& list, const QeDbObject* object, QeDbDxfFiler* filer);

// Whether the value steps of the list (not of its parts) hold equal values
// in two objects of its class; a step named `except` is left out.
bool qedbFieldsEqual(const QeDbFieldStepList& list, const QeDbObject* a, const QeDbObject* b, const char* except = nullptr);

// Steps of one class's lists that share a name file one member, of one
// stored type and one unit: a value that is a double in one form and an
// angle in another says two things of one field. The first step that
// differs from an earlier one of its name, and what differs ("member",
// "stored type", "unit"); none when all agree. Members are found through
// `object`, one of the class; parts and counted elements are left to their
// own lists.
struct QeDbFieldNameClash {
  const char* name = nullptr;
  const char* differs = nullptr;
};
QeDbFieldNameClash qedbFieldsNameClash(std::span<const QeDbFieldStepList* const> lists, const QeDbObject* object);

// Whether the DXF writer of a list is writing one of the list's subclass
// markers right now (on this thread): a filer that is handed a marker can
// tell the classes filed from lists from the others by it.
bool qedbFieldsWritingMarker();
// The same for a marker of a list made from a class's description.
bool qedbFieldsWritingDescribedMarker();
// Whether a walker is filing a list on this thread right now (its steps,
// hooks included): a filer can tell a class's filing by hand from it.
bool qedbFieldsWalking();

// A count read from the data, checked against the bytes left before
// anything is sized by it: raises eQeEndOfFile for a negative count or one
// the rest of the data cannot hold. `bytesLeft` < 0 means unknown.
int qedbFieldCheckedCount(std::int64_t count, std::int64_t bytesLeft, int minElementBytes);

// ---------------------------------------------------------------------------
// Makers.

namespace qefw {

namespace detail {

template <class F>
void* erasedRef(const QeDbObject* object, int index) {
  return F{}(object, index);
}

template <class M, std::size_t Size, bool Signed>
inline constexpr bool kIntegerOf = [] {
  if constexpr (std::is_enum_v<M>) {
    return sizeof(M) == Size && std::is_signed_v<std::underlying_type_t<M>> == Signed;
  } else {
    return std::is_integral_v<M> && !std::is_same_v<M, bool> && sizeof(M) == Size && std::is_signed_v<M> == Signed;
  }
}();

// Whether the walker, which reads and writes the member as `type`, may file
// an `M`.
template <class M>
constexpr bool fits(QeDbFieldType type) {
  switch (type) {
    case QeDbFieldType::kBool: return std::is_same_v<M, bool> || std::is_same_v<M, QeBoolByte>;
    case QeDbFieldType::kUInt8: return kIntegerOf<M, 1, false>;
    case QeDbFieldType::kInt16: return kIntegerOf<M, 2, true>;
    case QeDbFieldType::kInt32: return kIntegerOf<M, 4, true>;
    case QeDbFieldType::kUInt16: return kIntegerOf<M, 2, false>;
    case QeDbFieldType::kUInt32: return kIntegerOf<M, 4, false>;
    case QeDbFieldType::kDouble:
    case QeDbFieldType::kAngle: return std::is_same_v<M, double>;
    case QeDbFieldType::kFloat: return std::is_same_v<M, float>;
    case QeDbFieldType::kPoint2d: return std::is_same_v<M, QeGePoint2d>;
    case QeDbFieldType::kVector2d: return std::is_same_v<M, QeGeVector2d>;
    case QeDbFieldType::kPoint3d: return std::is_same_v<M, QeGePoint3d>;
    case QeDbFieldType::kVector3d: return std::is_same_v<M, QeGeVector3d>;
    case QeDbFieldType::kString: return std::is_same_v<M, QeString>;
    case QeDbFieldType::kId: return std::is_same_v<M, QeDbObjectId>;
    case QeDbFieldType::kNone: return false;
  }
  return false;
}

// The stored type of an `M`: the first the walker may file it as.
template <class M>
constexpr QeDbFieldType storedTypeOf() {
  using T = QeDbFieldType;
  for (const T type : {T::kBool, T::kUInt8, T::kInt16, T::kInt32, T::kUInt16, T::kUInt32, T::kDouble, T::kFloat,
                       T::kPoint2d, T::kVector2d, T::kPoint3d, T::kVector3d, T::kString, T::kId})
    if (fits<M>(type)) return type;
  return T::kNone;
}

// Not constexpr: reached while compiling a list, they stop the build there
// (a count made while running raises eQeInvalidInput).
void memberTypeDiffersFromFieldType();
void fieldTypeHasNoSuchDwgForm();

// The scalar kind of a stored type in a DWG form (a pair no kind files
// does not build).
constexpr const QeDbFieldKind* scalarOf(QeDbFieldType type, QeDwgKind dwg) {
  if (!qefwkind::scalarFits(type, dwg)) fieldTypeHasNoSuchDwgForm();
  return qefwkind::scalar(type, dwg);
}

// Clang 14 crashes evaluating the step makers as immediate functions: there
// they are plain constexpr and leave the check to the gcc builds.
#if defined(__clang__)
#define QEFW_CHECKED constexpr
#define QEFW_CHECK_FITS(M, type)
#else
#define QEFW_CHECKED consteval
#define QEFW_CHECK_FITS(M, type) \
  if (!detail::fits<M>(type)) detail::memberTypeDiffersFromFieldType()
#endif

}  // namespace detail

// A member ref from a captureless lambda `(const QeDbObject*, int) -> M*`.
template <class F>
constexpr auto ref(F) {
  using P = std::invoke_result_t<const F&, const QeDbObject*, int>;
  using M = std::remove_pointer_t<P>;
  static_assert(std::is_pointer_v<P> && !std::is_void_v<M> && !std::is_const_v<M>,
                "a member ref answers a typed pointer to a member it may write");
  return QeDbFieldMemberRef<M>{&detail::erasedRef<F>};
}

template <class M>
QEFW_CHECKED QeDbFieldStep value(const char* name, QeDbFieldType type, QeDwgKind dwg, int dxf, QeDbFieldMemberRef<M> ref,
                              QeDbFieldWhen when = QeDbFieldWhen::kAlways, double def0 = 0.0, double def1 = 0.0,
                              double def2 = 0.0) {
  QEFW_CHECK_FITS(M, type);
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kValue;
  s.name = name;
  s.type = type;
  s.dwg = dwg;
  s.dxf = dxf;
  s.ref = ref.fn;
  s.when = when;
  s.kind = detail::scalarOf(type, dwg);
  s.def[0] = def0;
  s.def[1] = def1;
  s.def[2] = def2;
  return s;
}

// The member of a kind that files a value no member keeps.
struct NoMember {
  bool operator==(const NoMember&) const = default;
};

namespace detail {

template <class Kind>
using KindMember = typename Kind::Member;

// Calls `f` with the kind's member, or with a member made for the call
// where none is given (a group past a count's elements, a constant): a
// member that costs something to build is built only then, out of the way
// of the calls that have one. One call of `f` on that path, so that it is
// inlined.
template <class Kind, class M, class F>
[[gnu::noinline, gnu::cold]] decltype(auto) withMadeMember(F&& f) {
  M made{};
  return f(made);
}
template <class Kind, class F>
[[gnu::always_inline]] inline decltype(auto) withMember(void* member, F&& f) {
  using M = KindMember<Kind>;
  if constexpr (std::is_trivially_default_constructible_v<M> && std::is_trivially_destructible_v<M>) {
    M dropped{};
    return f(member ? *static_cast<M*>(member) : dropped);
  } else {
    if (member) [[likely]]
      return f(*static_cast<M*>(member));
    return withMadeMember<Kind, M>(f);
  }
}
template <class Kind, class F>
[[gnu::always_inline]] inline decltype(auto) withMember(const void* member, F&& f) {
  using M = KindMember<Kind>;
  if constexpr (std::is_trivially_default_constructible_v<M> && std::is_trivially_destructible_v<M>) {
    const M none{};
    return f(member ? *static_cast<const M*>(member) : none);
  } else {
    if (member) [[likely]]
      return f(*static_cast<const M*>(member));
    return withMadeMember<Kind, const M>(f);
  }
}

// The member ref of a value no member keeps: every value step has a ref, so
// the walker asks it without a test.
inline void* noMember(const QeDbObject*, int) { return nullptr; }

// The filing calls of a kind where no member is given: with one made for
// the call, out of the way of the calls that have one (which then keep
// their arguments in registers).
template <class Kind>
[[gnu::noinline, gnu::cold]] void madeDwgIn(const QeDbFieldStep* s, QeDbDwgFiler* f, QeDbFieldWalk* w) {
  KindMember<Kind> made{};
  Kind::dwgIn(made, *s, f, *w);
}
template <class Kind>
[[gnu::noinline, gnu::cold]] void madeDwgOut(const QeDbFieldStep* s, QeDbDwgFiler* f, QeDbFieldWalk* w) {
  const KindMember<Kind> made{};
  Kind::dwgOut(made, *s, f, *w);
}
template <class Kind>
[[gnu::noinline, gnu::cold]] void madeDxfIn(const QeDbFieldStep* s, QeDbDxfFiler* f, int code, QeDbFieldWalk* w) {
  KindMember<Kind> made{};
  Kind::dxfIn(made, *s, f, code, *w);
}
template <class Kind>
[[gnu::noinline, gnu::cold]] void madeDxfOut(const QeDbFieldStep* s, QeDbDxfFiler* f, QeDbFieldWalk* w) {
  const KindMember<Kind> made{};
  Kind::dxfOut(made, *s, f, *w);
}

template <class Kind>
bool kindAtDefault(const void* m, const QeDbFieldStep& s, const QeDbObject* o) {
  return withMember<Kind>(m, [&](const auto& v) -> bool {
    if constexpr (requires { Kind::atDefault(v, s, o); })
      return Kind::atDefault(v, s, o);
    else if constexpr (requires { &Kind::atDefault; })
      return Kind::atDefault(v, s);
    else
      return v == KindMember<Kind>{};
  });
}

// The table of a kind: what the kind does not state, it does not file in
// that form; equality and defaults fall back to the member's own.
template <class Kind>
inline constexpr QeDbFieldKind kKindTable = {
    Kind::kName,
    [] {
      if constexpr (requires { &Kind::dwgIn; })
        return +[](void* m, const QeDbFieldStep& s, QeDbDwgFiler* f, QeDbFieldWalk& w) {
          if (m) [[likely]]
            Kind::dwgIn(*static_cast<KindMember<Kind>*>(m), s, f, w);
          else
            madeDwgIn<Kind>(&s, f, &w);
        };
      else
        return static_cast<void (*)(void*, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&)>(nullptr);
    }(),
    [] {
      if constexpr (requires { &Kind::dwgOut; })
        return +[](const void* m, const QeDbFieldStep& s, QeDbDwgFiler* f, QeDbFieldWalk& w) {
          if (m) [[likely]]
            Kind::dwgOut(*static_cast<const KindMember<Kind>*>(m), s, f, w);
          else
            madeDwgOut<Kind>(&s, f, &w);
        };
      else
        return static_cast<void (*)(const void*, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&)>(nullptr);
    }(),
    [] {
      if constexpr (requires { &Kind::dxfIn; })
        return +[](void* m, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
          if (m) [[likely]]
            Kind::dxfIn(*static_cast<KindMember<Kind>*>(m), s, f, code, w);
          else
            madeDxfIn<Kind>(&s, f, code, &w);
        };
      else
        return static_cast<void (*)(void*, const QeDbFieldStep&, QeDbDxfFiler*, int, QeDbFieldWalk&)>(nullptr);
    }(),
    [] {
      if constexpr (requires { &Kind::dxfOut; })
        return +[](const void* m, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
          if (m) [[likely]]
            Kind::dxfOut(*static_cast<const KindMember<Kind>*>(m), s, f, w);
          else
            madeDxfOut<Kind>(&s, f, &w);
        };
      else
        return static_cast<void (*)(const void*, const QeDbFieldStep&, QeDbDxfFiler*, QeDbFieldWalk&)>(nullptr);
    }(),
    +[](const void* a, const void* b, const QeDbFieldStep&) {
      if (a && b) return *static_cast<const KindMember<Kind>*>(a) == *static_cast<const KindMember<Kind>*>(b);
      return withMember<Kind>(a, [&](const auto& x) { return withMember<Kind>(b, [&](const auto& y) { return x == y; }); });
    },
    &kindAtDefault<Kind>,
    +[](void* m, const QeDbFieldStep& s) {
      withMember<Kind>(m, [&](auto& v) {
        if constexpr (requires { &Kind::setDefault; })
          Kind::setDefault(v, s);
        else
          v = KindMember<Kind>{};
      });
    },
    [] {
      if constexpr (requires { Kind::kGroups; })
        return static_cast<int>(Kind::kGroups);
      else
        return 1;
    }(),
    [] {
      if constexpr (requires { Kind::kMoreCodes; })
        return std::span<const int>(Kind::kMoreCodes);
      else
        return std::span<const int>();
    }(),
    storedTypeOf<KindMember<Kind>>(),
    &kindAtDefault<Kind>,
};

}  // namespace detail

// A value of a kind with its own codec, in both forms (DWG, and DXF at the
// group `dxf`; -1: DWG only). `Kind::Member` must be the member's type.
template <class Kind, class M>
  requires (!requires { Kind::kStored; })
constexpr QeDbFieldStep value(const char* name, int dxf, QeDbFieldMemberRef<M> ref,
                              QeDbFieldWhen when = QeDbFieldWhen::kAlways) {
  static_assert(std::is_same_v<M, detail::KindMember<Kind>>, "the kind files members of another type");
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kValue;
  s.name = name;
  s.dwg = QeDwgKind::kCodec;
  s.dxf = dxf;
  s.ref = ref.fn;
  s.when = when;
  s.kind = &detail::kKindTable<Kind>;
  return s;
}

// A value of one of the walker's scalars (qefwkind::Bd, ...): the same step
// as the maker naming its stored type and DWG form.
template <class Scalar, class M>
  requires requires { Scalar::kStored; }
QEFW_CHECKED QeDbFieldStep value(const char* name, int dxf, QeDbFieldMemberRef<M> ref,
                                 QeDbFieldWhen when = QeDbFieldWhen::kAlways, double def0 = 0.0, double def1 = 0.0,
                                 double def2 = 0.0) {
  return value(name, Scalar::kStored, Scalar::kForm, dxf, ref, when, def0, def1, def2);
}

// A value the files hold and no member keeps (unused, reserved): `def0` is
// what is written; what is read is dropped.
template <class Kind>
constexpr QeDbFieldStep constant(const char* name, int dxf = -1, double def0 = 0.0) {
  static_assert(std::is_same_v<detail::KindMember<Kind>, NoMember>, "a constant's kind keeps no member");
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kValue;
  s.name = name;
  s.dwg = QeDwgKind::kCodec;
  s.dxf = dxf;
  s.def[0] = def0;
  s.ref = &detail::noMember;
  s.kind = &detail::kKindTable<Kind>;
  return s;
}

// A value the walk keeps for a later step of the class (the elevation and
// normal of loose coordinates): no member, nothing written.
template <class Kind>
constexpr QeDbFieldStep gathered(const char* name, int dxf) {
  static_assert(std::is_same_v<detail::KindMember<Kind>, NoMember>, "a gathered value's kind keeps no member");
  QeDbFieldStep s = constant<Kind>(name, dxf);
  s.dwg = QeDwgKind::kNone;
  return s;
}

// The same step in DXF only.
constexpr QeDbFieldStep dxfOnly(QeDbFieldStep s) {
  s.dwg = QeDwgKind::kNone;
  return s;
}

// The same step with another band, bit, precision.
constexpr QeDbFieldStep in(const QeDbFieldBand& band, QeDbFieldStep s) {
  s.band = &band;
  return s;
}
constexpr QeDbFieldStep underBit(std::uint32_t bit, QeDbFieldStep s) {
  s.bit = bit;
  return s;
}
constexpr QeDbFieldStep masked(std::uint32_t mask, QeDbFieldStep s) {
  s.mask = mask;
  return s;
}
constexpr QeDbFieldStep withPrecision(int precision, QeDbFieldStep s) {
  s.precision = precision;
  return s;
}

// A null marker is the class's own: its class name written, any marker read.
constexpr QeDbFieldStep subclass(const char16_t* marker) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kSubclass;
  s.name = "subclass";
  s.dxf = qedxfcode::kSubclass;
  s.marker = marker;
  return s;
}

// A DWG flag byte; `hook` (when given) computes it for writing, otherwise
// each following step under a bit sets that bit when at its default.
constexpr QeDbFieldStep flags(const char* name, const QeDbFieldBand& band = qefwband::kAll) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kFlags;
  s.name = name;
  s.dwg = QeDwgKind::kRC;
  s.band = &band;
  return s;
}

// A DWG flag word of the form `Kind` files (qefwkind::PresentBits): the
// walker works out its bits as for a flag byte and the kind writes them.
template <class Kind>
constexpr QeDbFieldStep flagWord(const char* name, const QeDbFieldBand& band = qefwband::kAll) {
  static_assert(std::is_same_v<detail::KindMember<Kind>, NoMember>, "a flag word's kind keeps no member");
  QeDbFieldStep s = flags(name, band);
  s.dwg = QeDwgKind::kCodec;
  s.kind = &detail::kKindTable<Kind>;
  return s;
}

// A switch: its value is the member when `ref` is given, else what `value`
// answers (then nothing is stored on reading).
template <class M>
QEFW_CHECKED QeDbFieldStep switchOn(const char* name, QeDwgKind dwg, std::uint32_t sets, QeDbFieldType type,
                                 QeDbFieldMemberRef<M> ref) {
  QEFW_CHECK_FITS(M, type);
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kSwitch;
  s.name = name;
  s.dwg = dwg;
  s.type = type;
  s.ref = ref.fn;
  s.sets = sets;
  s.kind = detail::scalarOf(type, dwg);
  return s;
}
constexpr QeDbFieldStep switchOn(const char* name, QeDwgKind dwg, std::uint32_t sets, QeDbFieldType type,
                                 std::nullptr_t, QeDbFieldSize value) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kSwitch;
  s.name = name;
  s.dwg = dwg;
  s.type = type;
  s.size = value;
  s.sets = sets;
  // The value stands for no member: any integer holds it.
  s.kind = detail::scalarOf(type == QeDbFieldType::kNone ? QeDbFieldType::kInt32 : type, dwg);
  return s;
}
constexpr QeDbFieldStep onlyIf(std::uint32_t switches, QeDbFieldStep s) {
  s.onlyIf |= switches;
  return s;
}
constexpr QeDbFieldStep unless(std::uint32_t switches, QeDbFieldStep s) {
  s.unless |= switches;
  return s;
}

constexpr QeDbFieldStep count(const char* name, QeDwgKind dwg, int dxf, QeDbFieldSize size, QeDbFieldResize resize,
                              const QeDbFieldStepList& elements, int minElementBytes) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kCount;
  s.name = name;
  s.type = QeDbFieldType::kInt32;
  s.dwg = dwg;
  s.dxf = dxf;
  s.size = size;
  s.resize = resize;
  s.list = &elements;
  s.minElementBytes = minElementBytes;
  s.kind = detail::scalarOf(QeDbFieldType::kInt32, dwg);
  return s;
}

constexpr QeDbFieldStep handles() {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kHandles;
  s.name = "handles";
  return s;
}

// A hook step; `dxf` is the group it claims when reading DXF (-1 none).
constexpr QeDbFieldStep hook(const char* name, const QeDbFieldHook& h, int dxf = -1,
                             const QeDbFieldBand& band = qefwband::kAll) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kHook;
  s.name = name;
  s.hook = &h;
  s.dxf = dxf;
  s.band = &band;
  return s;
}

constexpr QeDbFieldStep skip(int dxf) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kSkip;
  s.name = "skipped";
  s.dxf = dxf;
  return s;
}

constexpr QeDbFieldStep part(const QeDbFieldStepList& list, const QeDbFieldBand& band = qefwband::kAll) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kList;
  s.name = list.name;
  s.list = &list;
  s.band = &band;
  return s;
}

constexpr QeDbFieldStep readOnly(QeDbFieldStep s) {
  s.when = QeDbFieldWhen::kNever;
  return s;
}

constexpr QeDbFieldStep start(const char* name, const QeDbFieldHook& h) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kStart;
  s.name = name;
  s.hook = &h;
  return s;
}

constexpr QeDbFieldStep finish(const char* name, const QeDbFieldHook& h) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kFinish;
  s.name = name;
  s.hook = &h;
  return s;
}

}  // namespace qefw

// A member ref: `getter` is the class's implementation accessor.
#define QEFW_MEMBER(Class, getter, member) \
  qefw::ref([](const QeDbObject* o, int) { return &static_cast<const Class*>(o)->getter()->member; })
