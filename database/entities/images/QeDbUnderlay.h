#pragma once
// Underlays: a reference entity places a page, sheet or model of another
// document (DWF, DGN or PDF) named by a definition object. The documents
// are opened by underlay modules through the interfaces below; this system
// ships none, so definitions stay unloaded (load answers eQeProtocolExtensionBad once the
// module was looked for) and references draw nothing.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"

struct QeDbFieldStepList;
class QeGiViewportDraw;
class QeGiWorldDraw;

// One layer of an underlay's document: state 1 on, 0 off.
struct QeDbUnderlayLayer {
  QeString name;
  std::int32_t state = 1;
};

// What a reference hands its item when the item draws itself.
struct QeDbUnderlayDrawContext {
  std::uint8_t contrast = 0;
  std::uint8_t fade = 0;
  bool monochrome = false;
  bool adjustColorForBackground = false;
  // Empty in world drawing; the document's layers with the reference's
  // overrides in viewport drawing.
  std::vector<QeDbUnderlayLayer> layers;
};

// A sheet, page or model of an open document (module side).
class QeDbUnderlayItem : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbUnderlayItem)
public:
  // In the item's own units; false when it has none.
  virtual bool extents(QeGePoint2d& min, QeGePoint2d& max) const = 0;
  virtual void worldDraw(QeGiWorldDraw* worldDraw, const QeDbUnderlayDrawContext& context) const = 0;
  virtual void viewportDraw(QeGiViewportDraw* viewportDraw, const QeDbUnderlayDrawContext& context) const = 0;
  virtual int snapPoints(const QeGeMatrix3d& referenceTransform, int mode, std::int32_t marker,
                         const QeGePoint3d& pick, const QeGePoint3d& last, const QeGeMatrix3d& identity,
                         const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points,
                         std::vector<std::int32_t>& geometryIds) const = 0;
  virtual int layerCount() const = 0;
  virtual int getLayer(int index, QeDbUnderlayLayer& layer) const = 0;
};
using QeDbUnderlayItemPtr = QeSmartPtr<QeDbUnderlayItem>;

class QeDbDgnUnderlayItem : public QeDbUnderlayItem {
  QE_RX_DECLARE_MEMBERS(QeDbDgnUnderlayItem)
};

// An open document (module side): null for an item it does not hold.
class QeDbUnderlayFile : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbUnderlayFile)
public:
  virtual QeDbUnderlayItemPtr getItem(const QeString& itemName) const = 0;
};
using QeDbUnderlayFilePtr = QeSmartPtr<QeDbUnderlayFile>;

// Opens documents; a module attaches it to a definition class as a
// protocol extension. eQeIncorrectPassword asks for another.
class QeDbUnderlayHostPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbUnderlayHostPE)
public:
  virtual int load(const QeString& path, const QeString& password, QeDbUnderlayFilePtr& file) = 0;
};

class QeDbUnderlayDefinitionImpl : public QeDbObjectImpl {
public:
  QeString m_sourceFileName;
  QeString m_itemName{u"1"};
  bool m_loadPending = true;
  bool m_loaded = false;
  bool m_loadFailed = false;
  bool m_noLoad = false;
  QeString m_activeFileName;
  QeDbUnderlayItemPtr m_item;

  // A file of an older version may mark the definition "NOLOAD".
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

class QeDbUnderlayDefinition : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbUnderlayDefinition)
public:
  ~QeDbUnderlayDefinition() override;
  QeDbUnderlayDefinitionImpl* defImpl() const { return static_cast<QeDbUnderlayDefinitionImpl*>(impl()); }

  QeString sourceFileName() const;
  void setSourceFileName(const QeString& name);
  QeString itemName() const;
  void setItemName(const QeString& name);
  // The full path the host finds for the source file (asked once);
  // eQeNoDatabase without a database.
  QeString activeFileName() const;
  // eQeProtocolExtensionBad without the kind's module; eQeIncorrectPassword
  // when neither the host's stored passwords nor the one it asks for open
  // the document; eQeKeyNotFound when the document has no such item.
  int load(const QeString& password = QeString());
  // The first query tries to load (unless the drawing says not to).
  bool isLoaded() const;
  bool loadFailed() const;
  bool isNoLoad() const;
  QeDbUnderlayItemPtr underlayItem() const;
  // Files the definition under the name in its kind's dictionary; its id.
  virtual QeDbObjectId addToDictionary(QeDbDatabase* db, const QeString& name);
  // "ACAD_" + the class's DXF name + "S".
  static QeString dictionaryKey(const QeRxClass* cls);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& fieldList();

  // Module look-ups made so far for a kind (0 DWF, 1 DGN, 2 PDF).
  static int moduleLookups(int kind);

protected:
  explicit QeDbUnderlayDefinition(QeDbObjectImpl* impl);
  // The kind's module is looked for once per process: true the first time.
  virtual bool loadUnderlayModule() const = 0;
};

#define QEDB_DECLARE_UNDERLAY_DEFINITION(Name)                    \
  class Name : public QeDbUnderlayDefinition {                    \
    QE_RX_DECLARE_MEMBERS(Name)                                   \
  public:                                                         \
    ~Name() override;                                             \
    static QeSmartPtr<Name> createObject();                       \
                                                                  \
  protected:                                                      \
    explicit Name(QeDbObjectImpl* impl);                          \
    bool loadUnderlayModule() const override;                     \
  };
QEDB_DECLARE_UNDERLAY_DEFINITION(QeDbDwfDefinition)
QEDB_DECLARE_UNDERLAY_DEFINITION(QeDbDgnDefinition)
QEDB_DECLARE_UNDERLAY_DEFINITION(QeDbPdfDefinition)
#undef QEDB_DECLARE_UNDERLAY_DEFINITION

class QeDbUnderlayReferenceImpl : public QeDbEntityImpl {
public:
  static constexpr std::uint8_t kClipOn = 1;
  static constexpr std::uint8_t kShown = 2;
  static constexpr std::uint8_t kMonochrome = 4;
  static constexpr std::uint8_t kAdjustForBackground = 8;
  static constexpr std::uint8_t kClipInverted = 0x10;

  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  QeGePoint3d m_position;
  double m_rotation = 0.0;
  QeGeVector3d m_scale{1.0, 1.0, 1.0};
  QeDbObjectId m_definition;
  std::uint8_t m_flags = 11;
  std::vector<QeGePoint2d> m_clip;
  std::vector<QeGePoint2d> m_invertedClip;
  std::uint8_t m_contrast = 75;
  std::uint8_t m_fade = 25;

  // An inverted clip goes to older files as its outline, with the true
  // boundary in a round-trip record.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

class QeDbUnderlayReference : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbUnderlayReference)
public:
  ~QeDbUnderlayReference() override;
  QeDbUnderlayReferenceImpl* refImpl() const { return static_cast<QeDbUnderlayReferenceImpl*>(impl()); }

  QeDbObjectId definitionId() const;
  void setDefinitionId(const QeDbObjectId& id);
  QeGePoint3d position() const;
  QeGeVector3d scaleFactors() const;
  double rotation() const;
  QeGeVector3d normal() const;
  std::uint8_t flags() const;
  std::uint8_t contrast() const;
  std::uint8_t fade() const;
  const std::vector<QeGePoint2d>& clipBoundary() const;
  QeGeMatrix3d transform() const;
  // eQeCannotTransformNonOrtho for axes that are not
  // perpendicular or a degenerate z axis.
  int setTransform(const QeGeMatrix3d& matrix);

  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;

  // The kind's frame setting (DWFFRAME, DGNFRAME, PDFFRAME) is not 0, or
  // is 1; eQeNoDatabase without a database.
  bool isFrameVisible() const;
  bool isFramePlottable() const;
  // The host's DWFOSNAP, DGNOSNAP or PDFOSNAP (on where the host keeps
  // none); eQeNoDatabase without a database.
  bool isContentSnappableImpl() const override;
  // Through an object-snap extension of the class when one is registered,
  // else the item's own points. 21 without a definition, 57 unloaded.
  int snapPointsImpl(int mode, std::int32_t marker, const QeGePoint3d& pick, const QeGePoint3d& last,
                     const QeGeMatrix3d& view, std::vector<QeGePoint3d>& points) const override;
  int underlayLayerCount() const;
  // The item's layer, off when the reference's override list names it.
  int getUnderlayLayer(int index, QeDbUnderlayLayer& layer) const;
  // The polygon an inverted clip is drawn with (cached); the clip boundary
  // when none can be made.
  std::vector<QeGePoint2d> invertedClipBoundary() const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbUnderlayReference(QeDbObjectImpl* impl);
  // 0 DWF, 1 DGN, 2 PDF.
  int kind() const;
};

#define QEDB_DECLARE_UNDERLAY_REFERENCE(Name)      \
  class Name : public QeDbUnderlayReference {      \
    QE_RX_DECLARE_MEMBERS(Name)                    \
  public:                                          \
    ~Name() override;                              \
    static QeSmartPtr<Name> createObject();        \
    std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override; \
                                                   \
  protected:                                       \
    explicit Name(QeDbObjectImpl* impl);           \
  };
QEDB_DECLARE_UNDERLAY_REFERENCE(QeDbDwfReference)
QEDB_DECLARE_UNDERLAY_REFERENCE(QeDbDgnReference)
QEDB_DECLARE_UNDERLAY_REFERENCE(QeDbPdfReference)
#undef QEDB_DECLARE_UNDERLAY_REFERENCE

void qedbUnderlaysInitClasses();
void qedbUnderlaysUninitClasses();
