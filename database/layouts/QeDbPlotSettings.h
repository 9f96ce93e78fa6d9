#pragma once
// Page setups: the device, paper, plot area, scale, style sheet and
// shade-plot choice with which a sheet is plotted. Every layout is one; the
// named page setups that are not layouts live in "ACAD_PLOTSETTINGS".
// Paper sizes and margins are always millimetres, whatever the paper units.

#include "database/core/QeFileDependency.h"
#include <cstdint>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGeExtents2d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

class QeDbDescribedFields;

// Flag bits of the page setup's layout flags (DXF 70).
namespace QePlotFlags {
inline constexpr std::uint16_t kShowPlotStyles = 0x2;
inline constexpr std::uint16_t kPlotCentered = 0x4;
inline constexpr std::uint16_t kPlotHidden = 0x8;
inline constexpr std::uint16_t kUseStandardScale = 0x10;
inline constexpr std::uint16_t kPlotPlotStyles = 0x20;
inline constexpr std::uint16_t kScaleLineweights = 0x40;
inline constexpr std::uint16_t kPrintLineweights = 0x80;
inline constexpr std::uint16_t kDrawViewportsFirst = 0x200;
inline constexpr std::uint16_t kModelType = 0x400;
inline constexpr std::uint16_t kZoomToPaper = 0x1000;
inline constexpr std::uint16_t kDefault = 0x2B0;
}  // namespace QePlotFlags

class QeDbPlotSettingsImpl : public QeDbObjectImpl {
public:
  QeDbPlotSettingsImpl();
  ~QeDbPlotSettingsImpl() override = default;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  QeGePoint2d paperImageOrigin{0.0, 0.0};
  double standardScaleFactor = 1.0;
  std::int16_t standardScaleType = 16;
  QeString currentStyleSheet;
  std::int16_t plotType = 5;
  std::int16_t plotRotation = 0;
  std::int16_t plotPaperUnits = 0;
  double customScaleDenominator = 1.0;
  double customScaleNumerator = 1.0;
  QeGePoint2d plotWindowMax{0.0, 0.0};
  QeGePoint2d plotWindowMin{0.0, 0.0};
  QeGePoint2d plotOrigin{0.0, 0.0};
  double paperHeight = 0.0;
  double paperWidth = 0.0;
  double topMargin = 0.0;
  double rightMargin = 0.0;
  double bottomMargin = 0.0;
  double leftMargin = 0.0;
  QeDbObjectId plotViewId;
  QeDbObjectId shadePlotId;
  QeString canonicalMediaName;
  QeString plotConfigName{u"none_device"};
  QeString rememberedMediaName;
  // The files the page setup depends on (device configuration, style sheet).
  QeFileDependencyRef plotConfigDependency{QeFileDependencyFeature::kPlotConfig};
  QeFileDependencyRef plotStyleDependency{QeFileDependencyFeature::kPlotStyle};
  QeString plotSettingsName;
  std::uint16_t plotLayoutFlags = QePlotFlags::kDefault;
  std::int16_t shadePlotMode = 0;
  std::int16_t shadePlotResLevel = 2;
  std::int16_t shadePlotCustomDpi = 300;
};

class QeDbPlotSettings : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbPlotSettings)
public:
  static QeSmartPtr<QeDbPlotSettings> createObject() { return qedbCreateObject<QeDbPlotSettings>(); }
  explicit QeDbPlotSettings(QeDbObjectImpl* impl) : QeDbObject(impl) {}

  // Getters: eQeNotOpenForRead unless open.
  QeString plotSettingsName() const;
  // "none_device" (any case) is reported as "None".
  QeString plotConfigName() const;
  QeString canonicalMediaName() const;
  QeString currentStyleSheet() const;
  void paperMargins(double& left, double& bottom, double& right, double& top) const;
  double leftMargin() const;
  double bottomMargin() const;
  double rightMargin() const;
  double topMargin() const;
  void paperSize(double& width, double& height) const;
  void plotOrigin(double& x, double& y) const;
  void plotWindowArea(double& xmin, double& ymin, double& xmax, double& ymax) const;
  void customPrintScale(double& numerator, double& denominator) const;
  QeGePoint2d paperImageOrigin() const;
  int plotPaperUnits() const;
  int plotRotation() const;
  int plotType() const;
  int standardScaleType() const;
  double standardScaleFactor() const;
  int shadePlot() const;
  QeDbObjectId shadePlotId() const;
  // True without a shade-plot object; false for render settings; for a
  // visual style true when it draws wires only. Anything else raises
  // QeError_NotThatKindOfClass.
  bool isShadePlotWireframe() const;
  bool isShadePlotShaded() const { return !isShadePlotWireframe(); }
  std::uint16_t plotLayoutFlags() const;
  bool showPlotStyles() const;
  bool plotCentered() const;
  bool plotHidden() const;
  bool useStandardScale() const;
  bool plotPlotStyles() const;
  bool scaleLineweights() const;
  bool printLineweights() const;
  bool drawViewportsFirst() const;
  bool modelType() const;
  // Empty when the view id does not open as a record with a name.
  QeString plotViewName() const;
  QeDbObjectId plotViewId() const;

  // Setters: eQeNotOpenForWrite unless open for write.
  void setPlotHidden(bool on);
  void setModelType(bool on);
  // Modes 4 and 5 need an id: eQeInvalidInput, nothing changed.
  int setShadePlot(int mode);
  int setShadePlot(int mode, const QeDbObjectId& id);
  // The view record with the name in the database's view table (null id when
  // absent); no access check of its own.
  void setPlotViewName(QeDbDatabase* db, const QeString& name);

  // Copies the page setup of any plot settings (a layout's included),
  // extended data and common fields too, and tells the source's reactors.
  void assignFrom(const QeRxObject* source) override;
  void onClose() override;
  int onErase(bool erasing) override;
  void onHandOver(QeDbObject* replacement) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  QeDbPlotSettingsImpl* plotImpl() const;
  // The fields in every form.
  static const QeDbDescribedFields& fields();
};

using QeDbPlotSettingsPtr = QeSmartPtr<QeDbPlotSettings>;

// Paper defaults by the database's MEASUREMENT (ISO A4 or Letter) when the
// page setup has no paper yet; false (nothing changed) when it has one.
bool qedbApplyPaperDefaults(QeDbPlotSettings* settings, QeDbDatabase* db);

// The four paper corners and the four printable corners in sheet units.
void qedbPaperGeometry(const QeDbPlotSettings* settings, QeGePoint3d paper[4], QeGePoint3d printable[4]);
void qedbAddPaperExtents(const QeDbPlotSettings* settings, QeGeExtents2d& extents);

// Whether the object a shade-plot id names plots as wires: false for render
// settings; for a visual style true when it draws wires only; anything else
// raises QeError_NotThatKindOfClass.
bool qedbIsWireframeShadePlotObject(const QeDbObjectId& id);

// Whether a device name names a configuration file (ends in ".pc3", any case).
bool qedbIsPlotConfigFile(const QeString& name);

// The data (as fields) of a page setup, without checks: for loaders, the
// validator and tests.
QeDbPlotSettingsImpl* qedbPlotSettingsImpl(const QeDbObject* object);
