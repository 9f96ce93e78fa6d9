#pragma once
// What plotting asks of a paper viewport and of a page setup (a plot
// settings object or a layout) through one protocol: the scale, standard
// or custom, the plot style sheet, the shade plot and whether the plot is
// of wires only.

#include <cstdint>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbAbstractPlotData : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractPlotData)
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  // Takes the source's scale (standard where it uses one), style sheet,
  // shade plot and hidden-plot flag through this protocol.
  void copyPlotData(QeRxObject* target, const QeRxObject* source) const;

  virtual bool useStandardScale(const QeRxObject* object) const = 0;
  // Paper units per drawing unit.
  virtual double customScale(const QeRxObject* object) const = 0;
  virtual void setCustomScale(QeRxObject* object, double scale) const = 0;
  virtual int standardScaleType(const QeRxObject* object) const = 0;
  virtual void setStandardScaleType(QeRxObject* object, int type) const = 0;
  virtual QeString plotStyleSheet(const QeRxObject* object) const = 0;
  virtual void setPlotStyleSheet(QeRxObject* object, const QeString& name) const = 0;
  // 0 as displayed, 1 wireframe, 2 hidden, 3 rendered, 4 by visual style,
  // 5 by render preset (4 and 5 with the object the id names).
  virtual int shadePlot(const QeRxObject* object) const = 0;
  virtual void setShadePlot(QeRxObject* object, int mode, const QeDbObjectId& id) const = 0;
  virtual void setShadePlotMode(QeRxObject* object, int mode) const = 0;
  virtual QeDbObjectId shadePlotId(const QeRxObject* object) const = 0;
  virtual bool isPlotHidden(const QeRxObject* object) const = 0;
  virtual void setPlotHidden(QeRxObject* object, bool on) const = 0;
  virtual bool isWireframePlot(const QeRxObject* object) const = 0;
  bool isShadedPlot(const QeRxObject* object) const { return !isWireframePlot(object); }
  virtual bool isModelType(const QeRxObject* object) const = 0;
  virtual void setModelType(QeRxObject* object, bool on) const = 0;

  // The object's protocol; QeError_NotThatKindOfClass when it has none.
  static QeDbAbstractPlotData* of(const QeRxObject* object);
};

// A viewport's scale is its height over its view height.
class QeDbAbstractPlotDataForDbViewport : public QeDbAbstractPlotData {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractPlotDataForDbViewport)
public:
  // False when the ratio is none of the standard ones.
  bool useStandardScale(const QeRxObject* object) const override;
  double customScale(const QeRxObject* object) const override;
  // eQeInvalidInput for a scale not above 1e-10.
  void setCustomScale(QeRxObject* object, double scale) const override;
  // The type of the ratio; 16 (1:1) when it matches none, so callers ask
  // useStandardScale first.
  int standardScaleType(const QeRxObject* object) const override;
  // 0 fits the view to what it shows; 33 and types past 34 set 1:1.
  void setStandardScaleType(QeRxObject* object, int type) const override;
  QeString plotStyleSheet(const QeRxObject* object) const override;
  void setPlotStyleSheet(QeRxObject* object, const QeString& name) const override;
  int shadePlot(const QeRxObject* object) const override;
  void setShadePlot(QeRxObject* object, int mode, const QeDbObjectId& id) const override;
  void setShadePlotMode(QeRxObject* object, int mode) const override;
  QeDbObjectId shadePlotId(const QeRxObject* object) const override;
  bool isPlotHidden(const QeRxObject* object) const override;
  void setPlotHidden(QeRxObject* object, bool on) const override;
  bool isWireframePlot(const QeRxObject* object) const override;
  bool isModelType(const QeRxObject* object) const override { return true; }
  void setModelType(QeRxObject* object, bool on) const override {}
};

// A page setup keeps its scale settings; the scale setters leave it alone.
class QeDbAbstractPlotDataForDbPlotSettings : public QeDbAbstractPlotData {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractPlotDataForDbPlotSettings)
public:
  bool useStandardScale(const QeRxObject* object) const override;
  double customScale(const QeRxObject* object) const override;
  void setCustomScale(QeRxObject* object, double scale) const override {}
  int standardScaleType(const QeRxObject* object) const override;
  void setStandardScaleType(QeRxObject* object, int type) const override {}
  QeString plotStyleSheet(const QeRxObject* object) const override;
  void setPlotStyleSheet(QeRxObject* object, const QeString& name) const override {}
  int shadePlot(const QeRxObject* object) const override;
  // A refusal of the page setup is raised.
  void setShadePlot(QeRxObject* object, int mode, const QeDbObjectId& id) const override;
  // Modes 4 and 5 need an id: eQeInvalidInput.
  void setShadePlotMode(QeRxObject* object, int mode) const override;
  QeDbObjectId shadePlotId(const QeRxObject* object) const override;
  bool isPlotHidden(const QeRxObject* object) const override;
  void setPlotHidden(QeRxObject* object, bool on) const override;
  bool isWireframePlot(const QeRxObject* object) const override;
  bool isModelType(const QeRxObject* object) const override;
  void setModelType(QeRxObject* object, bool on) const override;
};

// The ratio of a standard scale type (1 to 32 and 34; 0 for 0, 33 and
// anything else).
double qedbStandardScaleRatio(int type);
// The standard type of a ratio (within 1e-10), or -1 when none matches.
int qedbStandardScaleTypeOf(double ratio);
