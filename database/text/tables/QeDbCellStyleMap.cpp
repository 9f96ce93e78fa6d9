/*
 * Reads and writes a list of cell styles through one table of field entries that serves both DWG
 * and DXF. DWG holds a count and then whole styles, so two plain loops handle it. DXF arrives
 * group by group: a 300 group opens a style and later BEGIN markers fill it, with the current
 * position kept in the walk's state between calls. The start hook has to run before the first
 * group, as it empties both the list and that position.
 */
#include "database/text/tables/QeDbCellStyleMap.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeCellStyleMap() {
  QeSmartPtr<QeDbCellStyleMap> map = QeObjectWithImpl<QeDbCellStyleMap, QeDbCellStyleMapImpl>::createInstance();
  return QeRxObjectPtr(map.get());
}

// Gives a mutable list even for a const object, because mapImpl() is const yet returns a plain
// pointer; the read and write hooks can so share it. The cast is unchecked, so the object must be
// a QeDbCellStyleMap.
std::vector<QeCellStyle>& stylesOf(const QeDbObject* o) {
  return static_cast<const QeDbCellStyleMap*>(o)->mapImpl()->cellStyles;
}

void dwgInStyles(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  std::vector<QeCellStyle>& styles = stylesOf(o);
  styles.clear();
  // A style takes at least its format kind, flag, id, class and name.
  const int count = qeTableDwgCount(f, 4);
  // The count is neither negative nor larger than the remaining bytes allow, since qeTableDwgCount
  // raises eQeEndOfFile otherwise; the cast and the reservation rely on that.
  styles.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    QeCellStyle style;
    style.dwgInWithIdentity(f);
    styles.push_back(std::move(style));
  }
}
void dwgOutStyles(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  const std::vector<QeCellStyle>& styles = stylesOf(o);
  f->wrInt32(static_cast<std::int32_t>(styles.size()));
  for (const QeCellStyle& style : styles) style.dwgOutWithIdentity(f);
}

// DXF lists elements 1, 2, 0, then the rest; a shorter list in plain order.
std::vector<std::size_t> dxfOrder(std::size_t size) {
  std::vector<std::size_t> order;
  // The fixed start below names indexes 1 and 2, which a list of fewer than three lacks. Five
  // styles give 1, 2, 0, 3, 4; two give 0, 1.
  if (size < 3) {
    for (std::size_t i = 0; i < size; ++i) order.push_back(i);
    return order;
  }
  order = {1, 2, 0};
  for (std::size_t i = 3; i < size; ++i) order.push_back(i);
  return order;
}

// The element the groups fill: 1 + its index (0: none yet).
struct CurrentStyle {
  // An index rather than a pointer, because emplace_back may move the styles to new storage while
  // the walk still remembers the current one.
  std::size_t oneBased;
};

void readDxfGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& walk) {
  std::vector<QeCellStyle>& styles = stylesOf(o);
  std::size_t& at = qefw::state<CurrentStyle>(walk).oneBased;
  QeCellStyle* current = at > 0 ? &styles[at - 1] : nullptr;
  switch (code) {
    case 1: {
      const QeString marker = f->rdStringValue();
      const bool format = marker == QeString(u"TABLEFORMAT_BEGIN");
      // Other texts are passed over before the check for a current style, so an unknown marker
      // raises no error even when no style has been opened.
      if (!format && marker != QeString(u"CELLSTYLE_BEGIN")) return;
      // A block before the first 300 CELLSTYLE belongs to no style.
      if (!current) throw QeError(eQeInvalidIndex);
      if (format)
        current->dxfInFormat(f);
      else
        current->dxfInIdentity(f);
      return;
    }
    case 300:
      if (f->rdStringValue() == QeString(u"CELLSTYLE")) {
        styles.emplace_back();
        // The new size is the one-based index of the style just added, so the blocks that follow
        // fill this one until the next 300 CELLSTYLE.
        at = styles.size();
      }
      return;
    default: return;
  }
}

const QeDbFieldHook kDxfStartHook{nullptr, nullptr,
                                  [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    // Groups append to the list, so styles the object already held
                                    // would otherwise stay in front of those being read.
                                    stylesOf(o).clear();
                                    qefw::state<CurrentStyle>(walk) = {};
                                  }};

// The styles: DXF gives the count first, as a step of its own, and lists
// them in its own order.
const QeDbFieldHook kStylesHook{dwgInStyles, dwgOutStyles, &readDxfGroup,
                                [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                  const std::vector<QeCellStyle>& styles = stylesOf(o);
                                  for (std::size_t i : dxfOrder(styles.size())) {
                                    f->wrString(300, QeString(u"CELLSTYLE"));
                                    styles[i].dxfOutFormat(f);
                                    styles[i].dxfOutIdentity(f);
                                  }
                                }};
// The BEGIN markers come as group 1 while the styles hook is entered under 300, so this second
// hook leads group 1 to the same reader.
const QeDbFieldHook kDxfGroupHook{nullptr, nullptr, &readDxfGroup};

// The count before the DXF styles: written from them, read past (the
// styles are counted as they come).
struct StyleCount {
  using Member = std::vector<QeCellStyle>;
  static constexpr const char* kName = "style count";
  // The number is read and dropped, so a count that disagrees with the styles present has no
  // effect on the list.
  static void dxfIn(Member&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdInt32(); }
  static void dxfOut(const Member& styles, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(styles.size()));
  }
};

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbCellStyleMap, QeDbObject, u"AcDbCellStyleMap", makeCellStyleMap)

QeDbCellStyleMap::QeDbCellStyleMap(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbCellStyleMap::~QeDbCellStyleMap() = default;

QeSmartPtr<QeDbCellStyleMap> QeDbCellStyleMap::createObject() { return qedbCreateObject<QeDbCellStyleMap>(); }

#define MAP(member) QEFW_MEMBER(QeDbCellStyleMap, mapImpl, member)
const QeDbDescribedFields& qedbCellStyleMapFields() {
  // The count and block entries are limited to DXF: in DWG, dwgInStyles and dwgOutStyles handle
  // their own count and complete styles.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbCellStyleMap"),
      qefw::start("clear", kDxfStartHook),
      qefw::only(kQeDbFieldDxf, qefw::value<StyleCount>("count", 90, MAP(cellStyles))),
      qefw::hook("cell styles", kStylesHook, 300),
      qefw::only(kQeDbFieldDxf, qefw::hook("block", kDxfGroupHook, 1)),
  };
  static const QeDbDescribedFields fields({"AcDbCellStyleMap", "CELLSTYLEMAP", entries});
  return fields;
}
#undef MAP
