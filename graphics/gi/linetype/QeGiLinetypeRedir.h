#pragma once
// Where a view draws linetypes when its drawing may hold both dash-list
// linetypes and component line styles: the node hands its sources to the
// ordinary linetyper, or to the component linetyper (made on first need)
// when the ordinary one answers that the linetype is not its own.

#include <cstdint>
#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/linetype/QeGiDgLinetyper.h"

class QeGiLinetypeRedir : public QeGiDgLinetyper {
  QE_RX_DECLARE_MEMBERS(QeGiLinetypeRedir)
public:
  enum Mode : std::int32_t { kOrdinary = 0, kComponents = 1 };
  virtual void setMode(std::int32_t mode) = 0;
  virtual std::int32_t mode() const = 0;
  virtual QeGiLinetyper* currentLinetyper() const = 0;

  // What the view's vectorizer calls around a pass.
  virtual void setConveyorContext(QeGiConveyorContext* context) = 0;
  virtual void releaseConveyorContext() = 0;
  virtual void setModelToWorldTransform(const QeGeMatrix3d& matrix) = 0;
  virtual const QeGeMatrix3d& modelToWorldTransform() const = 0;
  // The deviations changed: hand them on again and read every linetype anew.
  virtual void refresh() = 0;
  // No linetype: every primitive passes.
  virtual void resetLinetype() = 0;
};
using QeGiLinetypeRedirPtr = QeSmartPtr<QeGiLinetypeRedir>;

class QeGiLinetypeRedirImpl : public QeGiConveyorNodeImpl<QeGiLinetypeRedirImpl, QeGiLinetypeRedir> {
public:
  // Raises 254 when the linetyper class is not registered.
  QeGiLinetypeRedirImpl();
  ~QeGiLinetypeRedirImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setDrawContext(QeGiConveyorContext* context) override;
  void setDeviation(const QeGiDeviation* deviation) override;
  void setDeviationValues(const std::vector<double>& values) override;
  void setLinetypeSource(QeGiLinetypeSource* source) override;
  std::uint32_t setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) override;
  void enable() override;
  void disable() override;
  bool isEnabled() const override { return m_current->isEnabled(); }
  void setAnalyticCircles(bool on) override;
  bool analyticCircles() const override { return m_current->analyticCircles(); }
  void setAnalyticCurves(bool on) override;
  bool analyticCurves() const override { return m_current->analyticCurves(); }
  QeGiConveyorGeometry* entryGeometry() override { return m_current->entryGeometry(); }
  QeGiConveyorGeometry& edgeLinetypesGeometry() override { return m_current->edgeLinetypesGeometry(); }
  void enableCache() override;
  void disableCache() override;
  bool isCacheEnabled() const override { return m_current->isCacheEnabled(); }
  void clearCache() override;
  // Raises 20 before the first component line style.
  QeGiDgLinetypeTraits* dgLinetypeTraits() override;

  void setMode(std::int32_t mode) override;
  std::int32_t mode() const override { return m_mode; }
  QeGiLinetyper* currentLinetyper() const override { return m_current; }

  void setConveyorContext(QeGiConveyorContext* context) override { setDrawContext(context); }
  void releaseConveyorContext() override { setDrawContext(nullptr); }
  void setModelToWorldTransform(const QeGeMatrix3d& matrix) override { m_modelToWorld = matrix; }
  const QeGeMatrix3d& modelToWorldTransform() const override { return m_modelToWorld; }
  void refresh() override;
  void resetLinetype() override { setLinetype(QeOpaqueId(), 0.0, 0.0); }

  void addSourceNode(QeGiConveyorOutput& source) override;
  void removeSourceNode(QeGiConveyorOutput& source) override;
  void setDestGeometry(QeGiConveyorGeometry& geometry) override;

  // The current linetyper's own geometry, or the destination while it passes.
  QeGiConveyorGeometry& linkTarget();
  // The component linetyper, null until the first switch.
  QeGiDgLinetyper* componentLinetyper() const { return m_dg.get(); }

private:
  template <class F>
  void both(F f) {
    f(*m_ordinary);
    if (m_dg) f(*m_dg);
  }

  QeSmartPtr<QeGiLinetyper> m_ordinary;
  QeGiDgLinetyperPtr m_dg;
  QeGiLinetyper* m_current = nullptr;
  std::int32_t m_mode = kOrdinary;
  QeGiConveyorContext* m_context = nullptr;
  std::vector<double> m_deviationValues;
  const QeGiDeviation* m_deviation = nullptr;
  QeGiLinetypeSource* m_source = nullptr;
  QeGeMatrix3d m_modelToWorld;
};
