#pragma once
// Sections of a drawing: the cutting plane or boundary ("SECTIONOBJECT"),
// the settings that give the geometry it generates its properties
// ("SECTION_SETTINGS", owned by the section) and the list of every section
// with the one that is live ("SECTION_MANAGER", under
// "ACAD_SECTION_MANAGER" in the named objects dictionary).

#include <cstdint>
#include <map>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectData.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

class QeModelerGeometry;
struct QeDbFieldStepList;

// ---------------------------------------------------------------------------
// Settings

struct QeDbSectionGeometrySettings {
  enum Flags : std::uint32_t { kFlag1 = 0x1, kFlag2 = 0x2, kFlag4 = 0x4, kFlag8 = 0x8 };
  std::int32_t geometryKind = 1;
  std::int32_t patternType = 0;
  QeString patternName;
  std::uint32_t flags = kFlag8;
  QeCmColor color;  // by layer
  double linetypeScale = 1.0;
  QeString plotStyleName{u"ByColor"};
  QeString layer{u"0"};
  QeString linetype{u"Continuous"};
  std::int32_t lineWeight = -1;
  std::int32_t value70 = 0;
  std::int32_t value71 = 0;
  double patternAngle = 0.0;
  double patternScale = 1.0;
  double patternSpacing = 1.0;
};

struct QeDbSectionTypeSettings {
  std::int32_t sectionType = 2;
  std::uint32_t generationOptions = 17;
  QeDbObjectIdArray sourceObjects;
  QeDbObjectId destinationBlock;
  QeString destinationFile;
  std::map<std::int32_t, QeDbSectionGeometrySettings> geometry;
};

class QeDbSectionSettingsImpl : public QeDbObjectImpl {
public:
  // The default content: types 2, 4 and 1 with their geometry records.
  QeDbSectionSettingsImpl();
  std::int32_t currentSectionType = 2;
  std::map<std::int32_t, QeDbSectionTypeSettings> typeSettings;
  // What the last DXF read answered (eQeBadDxfSequence for a list out of sequence).
  int dxfResult = 0;
};

class QeDbSectionSettings : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbSectionSettings)
public:
  static QeSmartPtr<QeDbSectionSettings> createObject();
  QeDbSectionSettingsImpl* settingsImpl() const { return static_cast<QeDbSectionSettingsImpl*>(impl()); }

  std::int32_t currentSectionType() const;
  // A type or kind without a record answers the defaults: open for write,
  // the record is added; open for read, nothing changes.
  QeCmColor color(std::int32_t type, std::int32_t kind) const;
  double linetypeScale(std::int32_t type, std::int32_t kind) const;
  QeString plotStyleName(std::int32_t type, std::int32_t kind) const;
  QeString layer(std::int32_t type, std::int32_t kind) const;
  QeString linetype(std::int32_t type, std::int32_t kind) const;
  std::int32_t lineWeight(std::int32_t type, std::int32_t kind) const;
  std::int32_t value70(std::int32_t type, std::int32_t kind) const;
  std::int32_t value71(std::int32_t type, std::int32_t kind) const;
  // The whole record, by the same rule.
  QeDbSectionGeometrySettings geometrySettings(std::int32_t type, std::int32_t kind) const;

  // The fields come from the class row's description; the read adds what
  // the type settings' reader found wrong.
  int readDxfFields(QeDbDxfFiler* filer) override;

protected:
  explicit QeDbSectionSettings(QeDbObjectImpl* impl);

private:
  const QeDbSectionGeometrySettings& record(std::int32_t type, std::int32_t kind) const;
};
using QeDbSectionSettingsPtr = QeSmartPtr<QeDbSectionSettings>;

// ---------------------------------------------------------------------------
// Section

class QeDbSectionImpl : public QeDbEntityImpl {
public:
  QeDbSectionImpl();
  ~QeDbSectionImpl() override;

  std::int32_t state = 1;
  bool live = false;
  bool normalSide = true;
  QeString name;
  QeGeVector3d verticalDirection{0.0, 0.0, 0.0};
  double topHeight = 5.0;
  double bottomHeight = 5.0;
  std::int16_t indicatorTransparency = 70;
  QeCmColor indicatorColor;
  // The section-line vertices first, then the back-line vertices.
  std::int32_t sectionLineCount = 0;
  std::vector<QeGePoint3d> vertices;
  QeDbObjectId settingsId;
  QeDbObjectId visualStyleId;  // never filed
  QeSmartPtr<QeModelerGeometry> sectionModeler;  // never filed

  // The section-line vertices as filed: the stored count, at most all.
  std::int32_t filedSectionLineCount() const;
};

class QeDbSection : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbSection)
public:
  enum State : std::int32_t { kPlane = 1, kBoundary = 2, kVolume = 4 };

  static QeSmartPtr<QeDbSection> createObject();
  static const QeDbFieldStepList& fieldList();
  QeDbSectionImpl* sectionImpl() const { return static_cast<QeDbSectionImpl*>(impl()); }

  std::int32_t state() const;
  void setState(std::int32_t state);
  QeString name() const;
  void setName(const QeString& name);
  QeCmColor indicatorColor() const;
  void setIndicatorColor(const QeCmColor& color);
  std::int32_t indicatorTransparency() const;
  void setIndicatorTransparency(std::int32_t percent);
  bool isLive() const;
  void setLive(bool live);
  bool isNormalSide() const;
  void setNormalSide(bool normalSide);
  QeGeVector3d verticalDirection() const;
  void setVerticalDirection(const QeGeVector3d& direction);
  double topHeight() const;
  void setTopHeight(double height);
  double bottomHeight() const;
  void setBottomHeight(double height);
  // All vertices, the first `sectionLineCount` of them on the section line.
  void setVertices(const std::vector<QeGePoint3d>& vertices, std::int32_t sectionLineCount);

  // State 1 counts the section-line vertices, the others all of them.
  std::int32_t numVertices() const;
  // eQeInvalidInput outside numVertices(); eQeInvalidIndex raised for
  // an index past the stored vertices.
  int vertex(std::int32_t index, QeGePoint3d& point) const;
  QeGeVector3d planeNormal() const;
  QeGeVector3d viewingNormal() const;

  // Made on first need in the section's database, owned by the section.
  QeDbObjectId settingsId() const;
  QeSmartPtr<QeDbSectionSettings> openSettings(int mode) const;
  // "AcSection<handle>" in the visual style dictionary.
  QeDbObjectId visualStyleId(bool create) const;

  // The modeler's section geometry: eQeInvalidInput without a modeler, its
  // answer otherwise; unless keepProperties, the entities then take the
  // settings of the current section type.
  int generateSectionGeometry(QeDbEntity* entity, std::vector<QeDbEntityPtr>& intersectionBoundary,
                              std::vector<QeDbEntityPtr>& intersectionFill,
                              std::vector<QeDbEntityPtr>& backgroundGeometry,
                              std::vector<QeDbEntityPtr>& foregroundGeometry,
                              std::vector<QeDbEntityPtr>& curveTangencyLines, bool keepProperties) const;

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  void onClose() override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbSection(QeDbObjectImpl* impl);
};
using QeDbSectionPtr = QeSmartPtr<QeDbSection>;

// ---------------------------------------------------------------------------
// Manager

class QeDbSectionManagerImpl : public QeDbObjectImpl {
public:
  bool requiresFullUpdate = true;
  QeDbObjectIdArray sections;
};

class QeDbSectionManager : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbSectionManager)
public:
  static QeSmartPtr<QeDbSectionManager> createObject();
  static const QeDbFieldStepList& fieldList();
  QeDbSectionManagerImpl* managerImpl() const { return static_cast<QeDbSectionManagerImpl*>(impl()); }

  bool requiresFullUpdate() const;
  QeDbObjectIdArray sectionIds() const;
  // The first listed section that is live, else null.
  QeDbObjectId liveSection();
  // Keeps the list and the one live section right as `section` closes.
  void updateSection(QeDbSection* section);
  // A pending full update lists every section of every block once.
  void rebuildIfRequired();

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbSectionManager(QeDbObjectImpl* impl);
};
using QeDbSectionManagerPtr = QeSmartPtr<QeDbSectionManager>;

// The manager of the drawing, opened as asked; null when there is none and
// `create` is false.
QeDbSectionManagerPtr qedbOpenSectionManager(QeDbDatabase* db, int mode, bool create);

void qedbSectionInitClasses();
void qedbSectionUninitClasses();
