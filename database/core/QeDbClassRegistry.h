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

  bool isAbstract() const { return (flags & kQeDbClassAbstract) != 0; }
  bool isEntity() const { return (flags & kQeDbClassEntity) != 0; }
  bool isDbObject() const { return (flags & (kQeDbClassEntity | kQeDbClassObject)) != 0; }
  bool isBuiltIn() const { return dwgType > 0; }
};

// Every class, in registration order.
const QeDbClassInfo* qedbClassTable(std::size_t* count);
std::size_t qedbClassTableSize();

// Rows of the table; null when the table has none.
const QeDbClassInfo* qedbClassInfoByName(const QeString& className);
const QeDbClassInfo* qedbClassInfoByDwgType(int dwgType);

// A class of the table registered with its row's identity; the row then
// answers its descriptor until the class is removed. The init/uninit pair
// keeps a class's global: 312 when registered twice, 254 when removed
// without being registered.
QeRxClass* qedbRegisterRowClass(std::size_t row, QeRxClass* parent, QeRxPseudoConstructor creator);
void qedbUnregisterRowClass(std::size_t row, QeRxClass* cls);
void qedbInitRowClass(QeRxClass*& global, std::size_t row, QeRxClass* parent, QeRxPseudoConstructor creator);
void qedbUninitRowClass(QeRxClass*& global, std::size_t row);
// The descriptor registered through its row, else null.
QeRxClass* qedbRowClass(std::size_t row);
// The same of the row's parent (parents come first in the table).
QeRxClass* qedbParentRowClass(std::size_t row);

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
