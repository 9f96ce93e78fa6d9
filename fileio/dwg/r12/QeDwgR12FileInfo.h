#pragma once

// What the reader and the writer of release 12 and older drawings share: the
// layout state of one file (section locations, the fixed-size record tables
// and the R12 index of every record), the header of the entity record being
// read or written, and the flat filer those files are read through.

#include "database/core/QeDbObjectId.h"
#include "fileio/dwg/QeDwgFlatFilerBinding.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

#include <cstdint>
#include <vector>

class QeDwgFileController;

// R12 table indexes: the numbering of the record tables, of their readers and
// writers, and of every (table, index) reference in the file.
enum QeR12Table
{
  kR12NoTable = 0,
  kR12Block = 1,
  kR12Ltype = 2,
  kR12Layer = 3,
  kR12Style = 4,
  kR12View = 5,
  kR12Ucs = 6,
  kR12Vport = 7,
  kR12AppId = 8,
  kR12DimStyle = 9,
  kR12Vx = 10,
  kR12TableCount = 11
};

// The record class created for a table index ("AcDbBlockTableRecord" for 1);
// null for 0 and out-of-range indexes.
const char16_t* qeR12RecordClassName(int table);

struct R12TableInfo
{
  uint16_t recordSize = 0;
  int32_t count = 0;
  int32_t start = 0;
  // Filled while the table is read (or, when writing, in file order).
  std::vector<QeString> names;
  std::vector<QeDbObjectId> ids;
  std::vector<uint8_t> referenced;
};

// The header of the entity record being read or written.
struct R12EntityHeader
{
  uint8_t type = 0;
  bool erased = false;
  uint8_t flags = 0;
  uint16_t mask = 0;
  uint16_t length = 0;
  int16_t layerIndex = 0;
  uint8_t extraFlags = 0;
  bool paperSpace = false;
  double elevation = 0.0;
  double thickness = 0.0;
  uint64_t handle = 0;
  std::vector<uint8_t> xdata;
  bool line3d = false;

  void clear();
};

// Record types of the entity lists.
enum QeR12EntityType
{
  kR12Line = 1,
  kR12Point = 2,
  kR12Circle = 3,
  kR12Shape = 4,
  kR12Text = 7,
  kR12Arc = 8,
  kR12Trace = 9,
  kR12Solid = 11,
  kR12BlockBegin = 12,
  kR12BlockEnd = 13,
  kR12Insert = 14,
  kR12AttDef = 15,
  kR12Attrib = 16,
  kR12SeqEnd = 17,
  kR12Jump = 18,
  kR12Polyline = 19,
  kR12Vertex = 20,
  kR12Line3d = 21,
  kR12Face = 22,
  kR12Dimension = 23,
  kR12Viewport = 24
};

// Types 1-4, 7-9 and 11-24.
bool qeR12IsAcceptedType(int type);
// The record class name of a type 1 to 24 ("AcDbLine" for 1, empty for 18),
// null outside.
const char16_t* qeR12EntityClassName(int type);

class DwgR12FileInfo
{
public:
  struct VxEntry
  {
    QeDbObjectId id;
    int32_t viewportOffset = -1;
  };

  // Section locations.
  int32_t entityStart = 0;
  int32_t entityEnd = 0;
  int32_t blockStart = 0;
  int32_t blockSize = 0;
  int32_t extraStart = 0;
  int32_t extraSize = 0;
  // Where the file header ends: no section starts before it.
  int64_t headerEnd = 0;
  R12TableInfo tables[kR12TableCount];
  // Per BLOCK record in table order: the offset of its definition inside the
  // block section.
  std::vector<int32_t> blockOffsets;
  std::vector<VxEntry> vxEntries;

  // Header values kept for after the tables.
  QeGePoint2d viewCenter;
  double viewSize = 0.0;
  int16_t snapMode = 0;
  QeGePoint2d snapUnit;
  QeGePoint2d snapBase;
  double snapAngle = 0.0;
  int16_t snapStyle = 0;
  int16_t snapIsoPair = 0;
  int16_t gridMode = 0;
  QeGePoint2d gridUnit;
  QeGeVector3d viewDir{0.0, 0.0, 1.0};
  int16_t fastZoom = 0;
  QeGePoint3d target;
  double lensLength = 50.0;
  double viewTwist = 0.0;
  double frontZ = 0.0;
  double backZ = 0.0;
  int16_t ucsIcon = 3;
  int16_t cvport = 0;
  int32_t layerIndex = -1;
  int32_t linetypeIndex = -1;
  int32_t textStyleIndex = -1;
  int32_t dimStyleIndex = -1;
  int32_t ucsIndex = -1;
  int32_t paperUcsIndex = -1;
  QeString dimBlockNames[3];  // DIMBLK, DIMBLK1, DIMBLK2

  // The record being read or written.
  R12EntityHeader entity;
  std::vector<uint8_t> dataBuffer;  // grows only

  // Entity-list context.
  QeDbObjectId primaryOwner;    // entities marked paper space
  QeDbObjectId secondaryOwner;  // the others
  int64_t jumpBase = 0;
  int64_t listEnd = 0;
  QeDbObjectId sequenceParent;
  int64_t recordStart = 0;
  bool attributesFollow = false;

  // Progress.
  int64_t progressStep = 0;
  int64_t progressLeft = 0;

  // The id of a record by its R12 index: null and false past the end of the
  // table's list; else marks it referenced and gives true when not null.
  bool tableRecordId(int table, int index, QeDbObjectId& id);
  void noteTableRecord(int table, const QeDbObjectId& id, const QeString& name);
  void reset();

  // Writing: the position of the id in the list; -1 for a null or absent id.
  static int32_t indexOfId(const std::vector<QeDbObjectId>& list, const QeDbObjectId& id);
  // Below 0x10000, else eQeInvalidIndex (an absent id included).
  int32_t tableIndexOfId(int table, const QeDbObjectId& id) const;
};

// Plain little-endian values; a string is an int16 length and that many
// bytes in the database's code page (a negative length raises eQeObjectImproperlyRead).
class QeR12DwgFiler : public QeBoundFlatFiler
{
  QE_RX_DECLARE_MEMBERS(QeR12DwgFiler);

public:
  QeR12DwgFiler() = default;
  QeR12DwgFiler(QeStreamBuf* stream, QeDwgFileController* controller);

  // The drawing's stream and its reader or writer; a null one raises
  // eQeInvalidInput and changes nothing.
  void bind(QeStreamBuf* stream, QeDwgFileController* controller);

  QeDbFilerController* controller() const override;
  QeDbDatabase* database() const override;
  int dwgVersion(int* maintenance = nullptr) const override;

  QeString rdString() override;
  void wrString(const QeString& value) override;

  // A fixed-length field of n bytes, cut at its first NUL.
  QeString rdFixedString(int width);
  // Handles are 8 bytes, most significant first.
  QeDbHandle rdDbHandle() override;
  void wrDbHandle(const QeDbHandle& value) override;

  int codePage() const;

private:
  QeDwgFileController* m_controller = nullptr;
};

void qeR12FilerInitClasses();
void qeR12FilerUninitClasses();
