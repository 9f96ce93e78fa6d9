#pragma once
// The formatting records of tables: how a cell content is shown, one grid
// line of a cell, and the cell style that gathers them with the background,
// margins and identity. Table styles, cell style maps and the formatted
// table data keep these records and file them through the functions here.

#include <cstdint>
#include <functional>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeDbDwgFiler;
class QeDbDxfFiler;

// Cell-property override bits (both override words).
namespace QeCellOverride {
inline constexpr std::int32_t kRotation = 0x4;
inline constexpr std::int32_t kBlockScale = 0x8;
inline constexpr std::int32_t kAlignment = 0x10;
inline constexpr std::int32_t kContentColor = 0x20;
inline constexpr std::int32_t kTextStyle = 0x40;
inline constexpr std::int32_t kTextHeight = 0x80;
inline constexpr std::int32_t kAutoScale = 0x100;
inline constexpr std::int32_t kBackgroundColor = 0x200;
inline constexpr std::int32_t kMarginLeft = 0x400;
inline constexpr std::int32_t kMarginTop = 0x800;
inline constexpr std::int32_t kMarginRight = 0x1000;
inline constexpr std::int32_t kMarginBottom = 0x2000;
inline constexpr std::int32_t kContentLayout = 0x4000;
inline constexpr std::int32_t kFlowDirection = 0x10000;
inline constexpr std::int32_t kMarginHorzSpacing = 0x20000;
inline constexpr std::int32_t kMarginVertSpacing = 0x40000;
}  // namespace QeCellOverride

// Grid override bits.
namespace QeGridOverride {
inline constexpr std::int32_t kLineStyle = 0x1;
inline constexpr std::int32_t kLineWeight = 0x2;
inline constexpr std::int32_t kLinetype = 0x4;
inline constexpr std::int32_t kColor = 0x8;
inline constexpr std::int32_t kVisibility = 0x10;
inline constexpr std::int32_t kDoubleLineSpacing = 0x20;
}  // namespace QeGridOverride

struct QeContentFormat {
  std::int32_t overrides = 0;
  std::int32_t propertyFlags = 0;
  QeDbObjectId textStyleId;
  double textHeight = 0.18;
  std::int32_t alignment = 1;
  QeCmColor contentColor{QeCm::kByBlock};
  std::int32_t dataType = 512;
  std::int32_t unitType = 0;
  QeString valueFormat;
  double rotation = 0.0;
  double blockScale = 1.0;
  std::int32_t hasFormat = 0;

  // The CONTENTFORMAT group block. The reader returns without reading when
  // the next group is not its BEGIN marker.
  void dxfOut(QeDbDxfFiler* filer) const;
  void dxfIn(QeDbDxfFiler* filer);

  bool operator==(const QeContentFormat&) const = default;
};

struct QeGridFormat {
  std::int32_t lineWeight = -2;
  std::int32_t visibility = 0;  // 0 visible, 1 invisible
  QeCmColor color{QeCm::kByBlock};
  std::int32_t lineType = 1;
  std::int32_t lineStyle = 1;
  QeDbObjectId linetypeId;
  double doubleLineSpacing = 0.045;
  std::int32_t overrides = 0;
  bool hasData = false;

  void dxfOut(QeDbDxfFiler* filer) const;
  void dxfIn(QeDbDxfFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
  // Ends after a line type of 0.
  void dwgIn(QeDbDwgFiler* filer);

  bool operator==(const QeGridFormat&) const = default;
};

// Grid line types 1, 2, 4, 8, 16, 32 sit in slots 0 to 5.
inline constexpr int kQeGridSlots = 6;
// Margin types 1 top, 2 left, 4 bottom, 8 right, 16 and 32 spacing.
inline constexpr int kQeMarginSlots = 6;

struct QeCellStyle {
  QeCellStyle();

  QeContentFormat content;
  QeCmColor backgroundColor{QeCm::kNone};
  bool backgroundFill = false;
  QeGridFormat grids[kQeGridSlots];
  std::int32_t id = 0;
  std::int32_t cellClass = 0;
  std::int32_t tableFlags = 0;
  QeString name;
  double margins[kQeMarginSlots] = {0.06, 0.06, 0.06, 0.06, 0.06, 0.06};
  std::int32_t hasMargins = 0;
  std::int32_t formatKind = 1;
  std::int32_t tableOverrides = 0;
  std::int32_t contentLayout = 1;

  // The slot of a grid line type; null when no slot has it.
  QeGridFormat* gridFormat(int lineType);
  const QeGridFormat* gridFormat(int lineType) const;
  // The slot of a margin type 1..32; -1 for any other value.
  static int marginSlot(int marginType);
  // The override bit of a margin type 1..32; 0 for any other value.
  static std::int32_t marginBit(int marginType);

  // The TABLEFORMAT group block.
  void dxfOutFormat(QeDbDxfFiler* filer) const;
  void dxfInFormat(QeDbDxfFiler* filer);
  // The CELLSTYLE group block; the reader runs after its BEGIN marker.
  void dxfOutIdentity(QeDbDxfFiler* filer) const;
  void dxfInIdentity(QeDbDxfFiler* filer);
  // The DWG table-format fields (without the identity).
  void dwgOutFormat(QeDbDwgFiler* filer) const;
  bool dwgInFormat(QeDbDwgFiler* filer);
  // The table-format fields followed by BL id, BL class, T name.
  void dwgOutWithIdentity(QeDbDwgFiler* filer) const;
  void dwgInWithIdentity(QeDbDwgFiler* filer);

  bool operator==(const QeCellStyle&) const = default;
};

// DXF: whether the filer stands at the end of the subclass data (or of
// the groups).
bool qeTableDxfAtEnd(QeDbDxfFiler* filer);
// Reads a group block's groups up to its 309 end marker or the end of the
// subclass data, handing each other group to `group`.
void qeTableDxfBlock(QeDbDxfFiler* filer, const std::function<void(int code)>& group);
// Reads the BEGIN marker of a block announced by its 300/301/302 word:
// false (nothing read) when the next group is not 1 or its text differs.
bool qeTableDxfBegin(QeDbDxfFiler* filer, const char16_t* marker);
// Reads a colour whose first group (`code`) was just read.
QeCmColor qeTableDxfColor(QeDbDxfFiler* filer, int groupBase);
// A DWG count checked against the bytes that remain (each element at
// least `minBytes`); raises eQeEndOfFile for a negative or impossible count.
int qeTableDwgCount(QeDbDwgFiler* filer, int minBytes);
// A DXF count checked against the groups that remain (eQeBadDxfSequence for a
// negative or impossible one).
int qeTableDxfCount(QeDbDxfFiler* filer, std::int64_t value);
