#pragma once
// The table of every run-time class the drawing-database module registers,
// in registration order, with the values a file's class section carries,
// and the look-ups the file readers use.

#include <cstddef>
#include <cstdint>

#include "kernel/QeRxClass.h"
#include "kernel/QeString.h"

enum QeDbClassInfoFlags : std::uint32_t {
  // Registered without a creation function.
  kQeDbClassAbstract = 0x1,
  // Derives from "AcDbEntity".
  kQeDbClassEntity = 0x2,
  // Derives from "AcDbObject" but not from "AcDbEntity".
  kQeDbClassObject = 0x4,
  // Registered by the file readers' module, not by the database module.
  kQeDbClassFileIo = 0x8,
  // Registered by the host services.
  kQeDbClassHost = 0x10,
};

class QeDbDescribedFields;
// The description of a class's own fields (QeDbFieldDescription.h).
using QeDbDescribedFieldsOf = const QeDbDescribedFields& (*)();

// The filing operations of a class.
enum QeDbFilingOp : std::uint8_t {
  kQeDbFilingDwgIn = 0x1,
  kQeDbFilingDwgOut = 0x2,
  kQeDbFilingDxfIn = 0x4,
  kQeDbFilingDxfOut = 0x8,
  kQeDbFilingR12In = 0x10,
  kQeDbFilingR12Out = 0x20,
  kQeDbFilingDwg = kQeDbFilingDwgIn | kQeDbFilingDwgOut,
  kQeDbFilingDxf = kQeDbFilingDxfIn | kQeDbFilingDxfOut,
  kQeDbFilingAll = 0x3f,
};

// Why a class files some of its operations itself rather than through a
// description the object base walks.
enum class QeDbHandFilingWhy : std::uint8_t {
  kNone,
  // A symbol table: it files its records' ids itself.
  kTable,
  // Its shape is the modeler's data, filed through the modeler's own stream.
  kModeler,
  // Replays the data of the class it stands in for.
  kReplays,
  // Reads in order by hand: a group out of place keeps it as a proxy.
  kStrict,
  // Reads past the vertex part it shares and does not keep.
  kSkipsVertex,
  // Reads its version ahead to choose the list of that layout.
  kVersionAhead,
  // Files a part that only some filer kinds or releases carry (the undo
  // filer's state, the bag filer's owner), which no band of a step names.
  kByFiler,
  // Not moved onto a description yet.
  kNotMoved,
};

// The operations a class files itself, and why.
struct QeDbHandFiling {
  std::uint8_t ops = 0;  // QeDbFilingOp
  QeDbHandFilingWhy why = QeDbHandFilingWhy::kNone;
};

struct QeDbClassInfo {
  const char16_t* name;    // key in the class dictionary
  const char16_t* parent;  // class name of the parent
  int dwgType;             // fixed DWG object type of a built-in class, else -1
  int dwgVersion;
  int maintVersion;
  int proxyFlags;
  const char16_t* dxfName;  // null: none; u"": an empty name
  const char16_t* appName;
  int customFlags;
  std::uint32_t flags;  // QeDbClassInfoFlags
  // The description of the class's own fields, walked by the object base
  // after its parents' (null: none of its own).
  QeDbDescribedFieldsOf fields = nullptr;
  // The filing operations the class overrides, and why: no others.
  QeDbHandFiling hand = {};

  constexpr bool isAbstract() const { return (flags & kQeDbClassAbstract) != 0; }
  constexpr bool isEntity() const { return (flags & kQeDbClassEntity) != 0; }
  constexpr bool isDbObject() const { return (flags & (kQeDbClassEntity | kQeDbClassObject)) != 0; }
  constexpr bool isBuiltIn() const { return dwgType > 0; }
};

// Every class, in registration order.
const QeDbClassInfo* qedbClassTable(std::size_t* count);
std::size_t qedbClassTableSize();

// Rows of the table; null when the table has none.
const QeDbClassInfo* qedbClassInfoByName(const QeString& className);
const QeDbClassInfo* qedbClassInfoByDwgType(int dwgType);

// A class of the table registered with its row's identity; the row then answers
// its descriptor until the class is removed. The init/uninit pair keeps a
// class's global: eQeExtendedError when registered twice, eQeNotInitializedYet
// when removed without being registered.
QeRxClass* qedbRegisterRowClass(std::size_t row, QeRxClass* parent, QeRxPseudoConstructor creator);
void qedbUnregisterRowClass(std::size_t row, QeRxClass* cls);
void qedbInitRowClass(QeRxClass*& global, std::size_t row, QeRxClass* parent, QeRxPseudoConstructor creator);
void qedbUninitRowClass(QeRxClass*& global, std::size_t row);
// A row whose class another layer's code registers under the row's name:
// the module's start calls `make` at the row; `unmake` removes it, and
// only drops the note of a start that stopped before the row.
void qedbInitRowClassBy(std::size_t row, void (*make)());
void qedbUninitRowClassBy(std::size_t row, void (*unmake)());
// The descriptor registered through its row, else null.
QeRxClass* qedbRowClass(std::size_t row);
// The same of the row's parent (parents come first in the table).
QeRxClass* qedbParentRowClass(std::size_t row);

// The descriptions the object base walks for a class: those on the rows of
// the class and of its parents, base first. A class of no row walks its
// nearest ancestor's.
struct QeDbRowDescriptions {
  static constexpr int kMostParts = 6;
  QeDbDescribedFieldsOf parts[kMostParts] = {};
  std::uint8_t count = 0;
  // Whether the row is an entity's: the entity base walks them, not the object's.
  bool entity = false;
};
const QeDbRowDescriptions& qedbRowDescriptionsOf(const QeRxClass* cls);
// A class registered under another class's row to stand in for it: its
// objects are not that class's and walk no description.
void qedbNoteStandInClass(const QeRxClass* cls);

// Registered descriptors (no reference added); null when none is registered.
// By class name: the class dictionary's entry; a class registered on first
// ask (the default graphics context) is registered by the look-up.
QeRxClass* qedbClassByName(const QeString& className);
// The same without registering anything: what start-up asks.
QeRxClass* qedbRegisteredClassByName(const QeString& className);
// By fixed DWG object type (1..82): the built-in class of that type.
QeRxClass* qedbClassByDwgType(int dwgType);
// By DXF record name (letter case ignored): the first class of the table
// with that name ("INSERT" gives "AcDbBlockReference", "VERTEX"
// "AcDb2dVertex"), else any registered class that answers the name.
QeRxClass* qedbClassByDxfName(const QeString& dxfName);
