#pragma once
// The plot settings validator: the one road by which a page setup's device,
// paper, area, scale, units, rotation or style sheet changes. It keeps the
// device list ("None" and "DWF6 ePlot.pc3" built in), the papers of the
// selected device and the style sheets, checks every change against them
// and writes the page setup. Statuses: 0, or eQeInvalidInput.

#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbPlotSettings;

struct QeDbMediaRecord {
  QeString canonicalName;
  QeString displayName;
  double width = 0.0;
  double height = 0.0;
  // Minus infinity: not known yet.
  double left = -std::numeric_limits<double>::infinity();
  double top = -std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  // 0 inches, 1 millimetres, 2 pixels.
  std::int32_t units = 1;
};

// One row of the built-in paper table.
struct QeDbMediaRow {
  const char16_t* canonicalName;
  double width;
  double height;
  int units;
  double left;
  double bottom;
  double right;
  double top;
};
// The 140 rows: 0..93 of "DWF6 ePlot.pc3", 94..139 of "None".
const QeDbMediaRow* qedbMediaTable();
int qedbMediaTableSize();

// Standard scale rows 0..34: paper units, drawing units.
struct QeDbStandardScale {
  double paper;
  double drawing;
  double factor() const { return paper / drawing; }
};
const QeDbStandardScale* qedbStandardScales();
inline constexpr int kQeStandardScaleCount = 35;
// Rows 32 down to 0 whose factor is within 1e-5 of the value; -1 when none.
int qedbFindStandardScale(double factor);
bool qedbIsRotatedSideways(const QeDbPlotSettings* settings);

// Devices, papers and style sheets a host adds; none is part of this system.
class QeDbPlotSettingsValidatorPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbPlotSettingsValidatorPE)
public:
  virtual void appendDeviceNames(std::vector<QeString>& names) = 0;
  virtual int fillMediaList(const QeString& device, std::vector<QeDbMediaRecord>& list, int reserved) = 0;
  virtual void defaultMediaName(const QeString& device, QeString& displayName) = 0;
  virtual int fillMediaMargins(const QeString& device, QeDbMediaRecord& record) = 0;
  virtual void appendStyleSheetNames(std::vector<QeString>& names) = 0;
};

class QeDbPlotSettingsValidator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbPlotSettingsValidator)
public:
  virtual int setPlotDevice(QeDbPlotSettings* settings, const QeString& device, const QeString& media) = 0;
  virtual int setPaperMedia(QeDbPlotSettings* settings, const QeString& media) = 0;
  virtual int setPlotOffset(QeDbPlotSettings* settings, double x, double y) = 0;
  virtual int setPaperUnits(QeDbPlotSettings* settings, int units) = 0;
  virtual int setRotation(QeDbPlotSettings* settings, int rotation) = 0;
  virtual int setCentered(QeDbPlotSettings* settings, bool centered) = 0;
  virtual int setPlotAreaKind(QeDbPlotSettings* settings, int kind) = 0;
  virtual int setPlotWindow(QeDbPlotSettings* settings, double x1, double y1, double x2, double y2) = 0;
  virtual int setViewToPlot(QeDbPlotSettings* settings, const QeString& viewName) = 0;
  virtual int setStandardScaleUse(QeDbPlotSettings* settings, bool use) = 0;
  virtual int setCustomScale(QeDbPlotSettings* settings, double paper, double drawing) = 0;
  virtual int setStyleSheet(QeDbPlotSettings* settings, const QeString& name) = 0;
  virtual int setStandardScaleIndex(QeDbPlotSettings* settings, int index) = 0;
  virtual int setStandardScaleValue(QeDbPlotSettings* settings, double value) = 0;
  virtual void listDevices(std::vector<QeString>& names) = 0;
  virtual int listMediaNames(QeDbPlotSettings* settings, std::vector<QeString>& names) = 0;
  virtual QeString mediaDisplayNameAt(QeDbPlotSettings* settings, int index) = 0;
  virtual QeString mediaDisplayName(QeDbPlotSettings* settings, const QeString& canonicalName) = 0;
  virtual int selectClosestMedia(QeDbPlotSettings* settings, double width, double height, int units,
                                 bool printableArea) = 0;
  virtual int listStyleSheets(std::vector<QeString>& names) = 0;
  virtual void rebuildLists(QeDbPlotSettings* settings) = 0;
  virtual int setZoomToPaper(QeDbPlotSettings* settings, bool on) = 0;
  virtual int resetToNoDevice(QeDbPlotSettings* settings) = 0;
  // Run with the lock held.
  virtual int recompute(QeDbPlotSettings* settings) = 0;
  virtual int applyMedia(QeDbPlotSettings* settings, const QeString& media, bool remember) = 0;
};

class QeDbPlotSettingsValidatorImpl : public QeDbPlotSettingsValidator {
public:
  QeDbPlotSettingsValidatorImpl() = default;

  int setPlotDevice(QeDbPlotSettings* settings, const QeString& device, const QeString& media) override;
  int setPaperMedia(QeDbPlotSettings* settings, const QeString& media) override;
  int setPlotOffset(QeDbPlotSettings* settings, double x, double y) override;
  int setPaperUnits(QeDbPlotSettings* settings, int units) override;
  int setRotation(QeDbPlotSettings* settings, int rotation) override;
  int setCentered(QeDbPlotSettings* settings, bool centered) override;
  int setPlotAreaKind(QeDbPlotSettings* settings, int kind) override;
  int setPlotWindow(QeDbPlotSettings* settings, double x1, double y1, double x2, double y2) override;
  int setViewToPlot(QeDbPlotSettings* settings, const QeString& viewName) override;
  int setStandardScaleUse(QeDbPlotSettings* settings, bool use) override;
  int setCustomScale(QeDbPlotSettings* settings, double paper, double drawing) override;
  int setStyleSheet(QeDbPlotSettings* settings, const QeString& name) override;
  int setStandardScaleIndex(QeDbPlotSettings* settings, int index) override;
  int setStandardScaleValue(QeDbPlotSettings* settings, double value) override;
  void listDevices(std::vector<QeString>& names) override;
  int listMediaNames(QeDbPlotSettings* settings, std::vector<QeString>& names) override;
  QeString mediaDisplayNameAt(QeDbPlotSettings* settings, int index) override;
  QeString mediaDisplayName(QeDbPlotSettings* settings, const QeString& canonicalName) override;
  int selectClosestMedia(QeDbPlotSettings* settings, double width, double height, int units,
                         bool printableArea) override;
  int listStyleSheets(std::vector<QeString>& names) override;
  void rebuildLists(QeDbPlotSettings* settings) override;
  int setZoomToPaper(QeDbPlotSettings* settings, bool on) override;
  int resetToNoDevice(QeDbPlotSettings* settings) override;
  int recompute(QeDbPlotSettings* settings) override;
  int applyMedia(QeDbPlotSettings* settings, const QeString& media, bool remember) override;

  // For tests and the host: the lists as they are.
  const std::vector<QeDbMediaRecord>& mediaList() const { return m_media; }
  int currentDeviceIndex() const { return m_currentDevice; }
  int currentMediaIndex() const { return m_currentMedia; }

private:
  int selectDevice(QeDbPlotSettings* settings, const QeString& device);
  int fillStandardMedia(QeDbPlotSettings* settings);
  int selectMedia(const QeString& name);
  QeDbPlotSettingsValidatorPE* extension() const;

  std::recursive_mutex m_lock;
  std::vector<QeString> m_styleSheets;
  std::vector<QeString> m_devices;
  std::vector<QeDbMediaRecord> m_media;
  std::int32_t m_currentMedia = -1;
  std::int32_t m_currentDevice = -1;
};

using QeDbPlotSettingsValidatorPtr = QeSmartPtr<QeDbPlotSettingsValidator>;

// A new validator with its lists built once (the creation function of the
// class "QeDbPlotSettingsValidator").
QeDbPlotSettingsValidatorPtr qedbNewPlotSettingsValidator();

