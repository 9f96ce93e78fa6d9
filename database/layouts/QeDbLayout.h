#pragma once
// Layouts: one sheet of a drawing, the model layout (bound to the
// model-space block record) or a paper layout (bound to a paper-space block
// record). A layout is a page setup with its block-record link, name, tab
// order, limits, extents, UCS and the viewport lists of its block. Layouts
// live in the "ACAD_LAYOUT" dictionary.

#include <cstdint>
#include <vector>

#include "database/layouts/QeDbPlotSettings.h"
#include "database/tables/QeViInfo.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbDictionary;
class QeDbIdPair;
class QeDbIdMapping;
class QeGiWorldDraw;
class QeGiContext;
class QeGePoint3d;

namespace QeLayoutFlags {
inline constexpr std::uint16_t kPsltscale = 0x1;
inline constexpr std::uint16_t kLimCheck = 0x2;
}  // namespace QeLayoutFlags

namespace QeLayoutTransient {
inline constexpr std::uint16_t kUserFlag = 0x1;
inline constexpr std::uint16_t kSwitched = 0x2;
inline constexpr std::uint16_t kTilemodeChanged = 0x4;
}  // namespace QeLayoutTransient

class QeDbLayoutImpl : public QeDbPlotSettingsImpl, public QeUCSInfo {
public:
  QeDbLayoutImpl() = default;
  ~QeDbLayoutImpl() override = default;
  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // Whether the block record is its database's model-space record.
  bool isModelLayout() const;

  QeGePoint2d limitsMin{0.0, 0.0};
  QeGePoint2d limitsMax{0.0, 0.0};
  QeGePoint3d insertionBase{0.0, 0.0, 0.0};
  QeGePoint3d extentsMin{0.0, 0.0, 0.0};
  QeGePoint3d extentsMax{0.0, 0.0, 0.0};
  std::uint16_t layoutFlags = QeLayoutFlags::kPsltscale;
  std::uint16_t transientFlags = 0;
  std::int32_t tabOrder = 0;
  QeString layoutName;
  QeDbObjectId blockTableRecordId;
  // Equal lengths mean the lists are in step with the block; anything else
  // asks for a rebuild at the next use.
  std::vector<QeDbObjectId> viewportIds;
  std::vector<QeDbObjectId> viewportActivationOrder;
};

class QeDbLayout : public QeDbPlotSettings {
  QE_RX_DECLARE_MEMBERS(QeDbLayout)
public:
  // eQeNotInitializedYet when the class is not registered.
  static QeSmartPtr<QeDbLayout> createObject() { return qedbCreateObject<QeDbLayout>(); }
  explicit QeDbLayout(QeDbObjectImpl* impl) : QeDbPlotSettings(impl) {}

  QeString layoutName() const;
  int tabOrder() const;
  QeDbObjectId blockTableRecordId() const;
  bool psltscale() const;
  bool limcheck() const;
  QeGePoint2d limitsMin() const;
  QeGePoint2d limitsMax() const;
  QeGePoint3d insertionBase() const;
  QeGePoint3d extentsMin() const;
  QeGePoint3d extentsMax() const;
  // "AcadAnnoAV" extended data with 1070 1 first; false on anything else.
  bool annotationAllVisible() const;
  // The overall viewport (first of the entity-order list), null when none.
  QeDbObjectId overallViewportId() const;
  // The current viewport (first of the activation list), null when none.
  QeDbObjectId currentViewportId() const;
  std::vector<QeDbObjectId> viewportIds() const;

  // Setters: eQeNotOpenForWrite unless open for write.
  // eQeCantRenameModelSpaceLayout for the model layout; for a resident layout
  // eQeInvalidLayoutName on a refused character and eQeLayoutExists when the
  // layout dictionary refuses the new key.
  virtual void setLayoutName(const QeString& name);
  virtual void setTabOrder(std::int16_t order);
  // Only the layout's side; the viewport lists go stale.
  virtual void setBlockTableRecordId(const QeDbObjectId& id);
  // Puts the layout into the database's layout dictionary under a free name
  // and binds it to the block record both ways.
  virtual void addToLayoutDictionary(QeDbDatabase* db, const QeDbObjectId& blockId);
  virtual void setTransientFlag(bool on);
  void setPsltscale(bool on);
  void setLimcheck(bool on);
  void setLimits(const QeGePoint2d& minimum, const QeGePoint2d& maximum);
  void setInsertionBase(const QeGePoint3d& base);
  void setExtents(const QeGePoint3d& minimum, const QeGePoint3d& maximum);

  void onClose() override;
  // Into a dictionary: the block record link survives only when the block
  // record was cloned too; the copy gets a free name and the last tab.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;
  // The paper sheet, its outline and the printable area; always true.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  QeDbLayoutImpl* layoutImpl() const;
};

using QeDbLayoutPtr = QeSmartPtr<QeDbLayout>;

// Rebuilds a paper layout's viewport lists from the viewports of its block
// (after DXF reading, and in the repair pass); fromVportTable for old DWG
// files, which take them from the viewport-entity table.
void qedbRebuildViewportLists(QeDbLayout* layout, bool fromVportTable);

// What a host attaches to the layout class to draw the paper, its border or
// its margins itself: each answers true when it has drawn that part.
class QeDbLayoutPaperPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbLayoutPaperPE)
public:
  virtual bool drawPaper(const QeDbLayout* layout, QeGiWorldDraw* worldDraw, QeGePoint3d* corners) = 0;
  virtual bool drawBorder(const QeDbLayout* layout, QeGiWorldDraw* worldDraw, QeGePoint3d* corners) = 0;
  virtual bool drawMargins(const QeDbLayout* layout, QeGiWorldDraw* worldDraw, QeGePoint3d* corners) = 0;
};

// A drawing context that paints paper: whether it is the flagged kind that
// draws no sheet, and its background colour (red in the lowest byte). A
// context without it draws the sheet on black.
class QeGiPaperContext {
public:
  virtual ~QeGiPaperContext() = default;
  virtual bool contextFlag1() const = 0;
  virtual std::uint32_t backgroundColor() const = 0;
};

// The one colour a context gives the paper and the fills that hide
// (wipeouts): its paper's, else the one it tells for fills, else `untold`.
std::uint32_t qedbContextBackground(const QeGiContext* context, std::uint32_t untold);

QeDbLayoutImpl* qedbLayoutImpl(const QeDbObject* object);

// Whether a layout name holds one of the refused characters
// < > / \ " : ; ? * | , = `
bool qedbIsValidLayoutName(const QeString& name);

// Puts the layout into the dictionary: while the key is taken the name
// becomes "Layout%d" from the entry count upwards; the tab order becomes the
// entry count minus 1.
void qedbRegisterInLayoutDictionary(QeDbLayout* layout, QeDbDictionary* dictionary);

// The viewports of a layout, as its two lists keep them.
class QeDbViewport;
class QeDbObjectIterator;
namespace qedblayout {
enum class ViewportList { kStorage, kActivation };
// Empties both lists and gives the activation order one null id: lists of
// different lengths rebuild from the block at their next use.
void resetViewportLists(QeDbLayout* layout);
// An iterator over one list of the layout (the live list: later changes
// show); at its first element or its last, past erased and null ids when
// asked. The iterator keeps the layout alive.
QeSmartPtr<QeDbObjectIterator> newLayoutViewportIterator(QeDbLayout* layout, ViewportList list, bool atBeginning,
                                                         bool skipErased);
// After a refresh, from the first live element of the storage order (the
// overall viewport first) or of the activation order (the current first).
QeSmartPtr<QeDbObjectIterator> newViewportIterator(QeDbLayout* layout);
QeSmartPtr<QeDbObjectIterator> newActivationOrderIterator(QeDbLayout* layout);
// The live viewports in storage order.
std::vector<QeDbObjectId> getViewportArray(QeDbLayout* layout);
// Makes the viewport the layout's current one: eQeInvalidInput when the
// layout does not list it (nothing changed). In the drawing's current
// layout the viewport's coordinate system becomes the drawing's (the paper
// one for the overall viewport).
void setCurrentViewport(QeDbLayout* layout, const QeDbObjectId& viewportId);
// A viewport or viewport table record without a sun is given one (a
// floating viewport takes a copy of the model's current sun); nothing while
// the drawing is converted or the object undone. A new sun without the sun
// class raises eQeNotInitializedYet.
void ensureViewportSun(QeDbObject* viewportOrRecord);
// Whether an error is that eQeNotInitializedYet of a process without the sun
// class: a close goes on without the sun.
bool isMissingSunClass(const QeError& error);
// The layout's current viewport and the drawing's named views get theirs.
void ensureCurrentViewportSun(QeDbLayout* layout);
}  // namespace qedblayout
