#pragma once
// Underlays: a reference entity places a page, sheet or model of another
// document (DWF, DGN or PDF) named by a definition object. The documents
// are opened by underlay modules; this system has none, so definitions stay
// unloaded (load answers 302 once the module was looked for) and references
// draw nothing.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"

struct QeDbFieldList;

class QeDbUnderlayDefinitionImpl : public QeDbObjectImpl {
public:
  QeString m_sourceFileName;
  QeString m_itemName{u"1"};
  bool m_loadPending = true;
  bool m_loaded = false;
  bool m_loadFailed = false;
  bool m_noLoad = false;
  QeString m_activeFileName;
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
  // 302 "Protocol extension object is bad" without the kind's module.
  int load(const QeString& password = QeString());
  // The first query tries to load (unless the drawing says not to).
  bool isLoaded() const;
  bool loadFailed() const;
  // "ACAD_" + the class's DXF name + "S".
  static QeString dictionaryKey(const QeRxClass* cls);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldList& fieldList();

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
  // 136 "Cannot transform by non-ortho matrix" for axes that are not
  // perpendicular or a degenerate z axis.
  int setTransform(const QeGeMatrix3d& matrix);

  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldList& dwgFieldList();
  static const QeDbFieldList& dxfFieldList();

protected:
  explicit QeDbUnderlayReference(QeDbObjectImpl* impl);
};

#define QEDB_DECLARE_UNDERLAY_REFERENCE(Name)      \
  class Name : public QeDbUnderlayReference {      \
    QE_RX_DECLARE_MEMBERS(Name)                    \
  public:                                          \
    ~Name() override;                              \
    static QeSmartPtr<Name> createObject();        \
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
