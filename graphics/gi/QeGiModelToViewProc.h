#pragma once
// The model-to-view processor: what every draw keeps in front of its
// output. Two transform nodes are its entrances (model and eye
// coordinates); it composes their matrices from the model transform stack,
// the world-to-eye and the eye-to-output matrices, and keeps the clip
// stages between the entrances and its exit. Stages pass everything on
// until the orthogonal-prism clipper comes; an empty one (a boundary that
// cannot overlap the enclosing one) stands for whole pushes and tells the
// caller it may skip drawing. Deviation objects answer how finely to
// tessellate at a point given in model or eye coordinates.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiXform.h"


// Fixed values per type, or a source that works in world coordinates.
class QeGiDeviationImpl : public QeGiDeviation {
public:
  void setSource(const QeGiDeviation* source) { m_source = source; }
  const QeGiDeviation* source() const { return m_source; }
  void setValues(const std::vector<double>& values) {
    m_values = values;
    m_source = nullptr;
  }
  double deviation(std::int32_t type, const QeGePoint3d& point) const override;

protected:
  // The fixed value of a type; eQeInvalidIndex past the end.
  double value(std::int32_t type) const;
  const QeGiDeviation* m_source = nullptr;
  std::vector<double> m_values = std::vector<double>(5, 0.0);
};

class QeGiModelToViewProcImpl;

// For points in model coordinates: through the model-to-world matrix.
class QeGiModelDeviationImpl : public QeGiDeviationImpl {
public:
  explicit QeGiModelDeviationImpl(const QeGiModelToViewProcImpl& owner) : m_owner(owner) {}
  double deviation(std::int32_t type, const QeGePoint3d& point) const override;

private:
  const QeGiModelToViewProcImpl& m_owner;
};

// For points in eye coordinates: through the eye-to-world matrix.
class QeGiEyeDeviationImpl : public QeGiDeviationImpl {
public:
  explicit QeGiEyeDeviationImpl(const QeGiModelToViewProcImpl& owner) : m_owner(owner) {}
  double deviation(std::int32_t type, const QeGePoint3d& point) const override;

private:
  const QeGiModelToViewProcImpl& m_owner;
};

class QeGiOrthoClipperImpl;

// One pushed clip boundary: its clip space, the clipper that keeps what
// lies inside the boundary there, the transform onward (into the enclosing
// stage's clip space or to output) and, above 0, the count of pushes an
// empty stage stands for.
class QeGiClipStage : public QeGiConveyorInput, public QeGiConveyorOutput, public QeGiDeviation {
public:
  QeGiClipStage();
  ~QeGiClipStage() override;

  void addSourceNode(QeGiConveyorOutput& source) override;
  void removeSourceNode(QeGiConveyorOutput& source) override;
  void setDestGeometry(QeGiConveyorGeometry& geometry) override { onward.output().setDestGeometry(geometry); }
  QeGiConveyorGeometry& destGeometry() const override { return onward.destGeometry(); }
  double deviation(std::int32_t type, const QeGePoint3d& point) const override;
  // Hands the clipper the boundary's outline and its limits in clip space.
  void setClipBoundary(const QeGiClipBoundary& clip, const QeGiAbstractClipBoundary* extra,
                       QeGiConveyorContext* context);
  QeGiOrthoClipperImpl& clipper() { return *m_clipper; }

  QeGiClipBoundary boundary;
  QeGeMatrix3d worldToClip;
  QeGeMatrix3d clipToWorld;
  QeStaticRxObject<QeGiXformImpl> onward;
  const QeGiDeviation* deviationSource = nullptr;
  QeGiClipStage* previous = nullptr;
  std::int32_t emptyCount = 0;

private:
  std::unique_ptr<QeGiOrthoClipperImpl> m_clipper;
};

class QeGiModelToViewProc : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiModelToViewProc)
public:
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual QeGiConveyorInput& modelEntryInput() = 0;
  virtual QeGiConveyorInput& eyeEntryInput() = 0;
  virtual QeGiConveyorOutput& output() = 0;
  virtual void setEyeToOutputTransform(const QeGeMatrix3d& matrix) = 0;
  virtual const QeGeMatrix3d& eyeToOutputTransform() const = 0;
  // Output in world coordinates whatever the world-to-eye transform: the
  // eye-to-output matrix follows it as its inverse, and model points reach
  // the output through the model transforms alone.
  virtual void setWorldOutput(bool on) = 0;
  virtual void setEyeCoordinateSystem(const QeGePoint3d& origin, const QeGeVector3d& xAxis,
                                      const QeGeVector3d& yAxis, const QeGeVector3d& zAxis) = 0;
  virtual void setWorldToEyeTransform(const QeGeMatrix3d& matrix) = 0;
  virtual const QeGeMatrix3d& worldToEyeTransform() const = 0;
  virtual const QeGeMatrix3d& eyeToWorldTransform() const = 0;
  virtual const QeGeMatrix3d& modelToEyeTransform() const = 0;
  virtual const QeGeMatrix3d& eyeToModelTransform() const = 0;
  virtual void pushModelTransform(const QeGeMatrix3d& matrix) = 0;
  virtual void popModelTransform() = 0;
  virtual QeGeMatrix3d modelToWorldTransform() const = 0;
  virtual const QeGeMatrix3d& worldToModelTransform() const = 0;
  virtual QeGiXform& modelEntry() = 0;
  virtual QeGiXform& eyeEntry() = 0;
  virtual void pushClipStageEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) = 0;
  virtual void pushClipStage(QeGiClipBoundary* boundary) = 0;
  virtual void popClipStage() = 0;
  virtual bool hasClipStage() const = 0;
  // Everything drawn now falls outside the clip: a caller may skip it.
  virtual bool isClippedOut() const = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual const QeGiDeviation& deviation() const = 0;
  virtual const QeGiDeviation& modelDeviationObject() const = 0;
  virtual const QeGiDeviation& eyeDeviationObject() const = 0;
};

class QeGiModelToViewProcImpl : public QeGiModelToViewProc, public QeGiDeviation, public QeGiConveyorOutput {
public:
  QeGiModelToViewProcImpl();
  ~QeGiModelToViewProcImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setDrawContext(QeGiConveyorContext* context) override;
  QeGiConveyorInput& modelEntryInput() override { return m_modelEntry.input(); }
  QeGiConveyorInput& eyeEntryInput() override { return m_eyeEntry.input(); }
  QeGiConveyorOutput& output() override { return *this; }
  void setEyeToOutputTransform(const QeGeMatrix3d& matrix) override;
  const QeGeMatrix3d& eyeToOutputTransform() const override { return m_eyeToOutput; }
  void setWorldOutput(bool on) override;
  bool worldOutput() const { return m_worldOutput; }
  void setEyeCoordinateSystem(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis,
                              const QeGeVector3d& zAxis) override;
  void setWorldToEyeTransform(const QeGeMatrix3d& matrix) override;
  const QeGeMatrix3d& worldToEyeTransform() const override { return m_worldToEye; }
  const QeGeMatrix3d& eyeToWorldTransform() const override;
  const QeGeMatrix3d& modelToEyeTransform() const override { return m_modelToEye; }
  const QeGeMatrix3d& eyeToModelTransform() const override;
  void pushModelTransform(const QeGeMatrix3d& matrix) override;
  void popModelTransform() override;
  QeGeMatrix3d modelToWorldTransform() const override;
  const QeGeMatrix3d& worldToModelTransform() const override;
  QeGiXform& modelEntry() override { return m_modelEntry; }
  QeGiXform& eyeEntry() override { return m_eyeEntry; }
  void pushClipStageEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override;
  void pushClipStage(QeGiClipBoundary* boundary) override;
  void popClipStage() override;
  bool hasClipStage() const override { return m_clipStage != nullptr; }
  bool isClippedOut() const override { return m_clipStage && m_clipStage->emptyCount > 0; }
  void setDeviationValues(const std::vector<double>& values) override;
  void setDeviation(const QeGiDeviation* deviation) override;
  const QeGiDeviation& deviation() const override { return *m_deviationInEffect; }
  const QeGiDeviation& modelDeviationObject() const override { return m_modelDeviation; }
  const QeGiDeviation& eyeDeviationObject() const override { return m_eyeDeviation; }

  // ---- QeGiDeviation: with fixed values in effect, no deviation.
  double deviation(std::int32_t, const QeGePoint3d&) const override { return 0.0; }
  // ---- QeGiConveyorOutput
  void setDestGeometry(QeGiConveyorGeometry& geometry) override;
  QeGiConveyorGeometry& destGeometry() const override { return *m_dest; }

  // The top of the model transform stack, or null.
  const QeGeMatrix3d* modelToWorld() const { return m_stack.empty() ? nullptr : &m_stack.back(); }
  std::size_t clipStageCount() const;

private:
  void afterWorldToEye(bool wasSet, bool inverseGiven);
  void update();
  void setStageDeviation(QeGiClipStage& stage);

  QeGiModelDeviationImpl m_modelDeviation;
  const QeGiDeviation* m_deviationInEffect;
  std::vector<double> m_deviationValues = std::vector<double>(5, 0.0);
  QeGiEyeDeviationImpl m_eyeDeviation;
  QeStaticRxObject<QeGiXformImpl> m_modelEntry;
  QeStaticRxObject<QeGiXformImpl> m_eyeEntry;
  QeGeMatrix3d m_eyeToOutput;
  QeGeMatrix3d m_worldToEye;
  mutable QeGeMatrix3d m_eyeToWorld;
  mutable bool m_eyeToWorldValid = true;
  QeGeMatrix3d m_modelToEye;
  mutable QeGeMatrix3d m_eyeToModel;
  mutable bool m_eyeToModelValid = true;
  bool m_worldToEyeSet = false;
  bool m_worldOutput = false;
  std::vector<QeGeMatrix3d> m_stack;
  mutable QeGeMatrix3d m_worldToModel;
  mutable bool m_worldToModelValid = true;
  QeGiClipStage* m_clipStage = nullptr;
  QeGiClipStage* m_outermostClipStage = nullptr;
  QeGiConveyorGeometry* m_dest = &qegiEmptyGeometry();
  QeGiConveyorContext* m_drawContext = nullptr;
};
