#pragma once
// Per-scale data of an annotative hatch: the pattern lines scaled for the
// scale and a copy of the loops; the view kind is tied to one view and
// belongs to the view collection. The strokes the hatch computes for the
// scale are kept alongside and never filed.

#include <vector>

#include "database/entities/hatch/QeDbHatch.h"
#include "database/layouts/QeDbObjectContextData.h"

class QeGeMatrix2d;

class QeDbHatchScaleContextDataImpl : public QeDbAnnotScaleObjectContextDataImpl {
public:
  std::vector<QeHatchPatternLine> m_patternLines;
  double m_patternScale = 1.0;
  QeGeVector3d m_direction{1.0, 0.0, 0.0};
  std::vector<QeDbHatchImpl::Loop> m_loops;
  std::vector<QeGePoint2d> m_segmentStarts;
  std::vector<QeGePoint2d> m_segmentEnds;
  std::uint8_t m_segmentsCurrent = 0;
};

class QeDbHatchScaleContextData : public QeDbAnnotScaleObjectContextData {
  QE_RX_DECLARE_MEMBERS(QeDbHatchScaleContextData)
public:
  QeDbHatchScaleContextDataImpl* hatchImpl() const { return static_cast<QeDbHatchScaleContextDataImpl*>(impl()); }
  // The object as hatch data; null for null, eQeNotThatKindOfClass for another class.
  static QeSmartPtr<QeDbHatchScaleContextData> castChecked(const QeRxObject* object);

  const std::vector<QeHatchPatternLine>& patternLines() const { return hatchImpl()->m_patternLines; }
  void setPatternLines(const std::vector<QeHatchPatternLine>& lines);
  double patternScale() const { return hatchImpl()->m_patternScale; }
  const std::vector<QeDbHatchImpl::Loop>& loops() const { return hatchImpl()->m_loops; }
  void setLoops(const std::vector<QeDbHatchImpl::Loop>& loops);

  void segments(std::vector<QeGePoint2d>& starts, std::vector<QeGePoint2d>& ends) const;
  void setSegments(const std::vector<QeGePoint2d>& starts, const std::vector<QeGePoint2d>& ends);
  // eQeInvalidIndex past the end of either array.
  void segmentAt(int index, QeGePoint2d& start, QeGePoint2d& end) const;
  int segmentCount() const { return static_cast<int>(hatchImpl()->m_segmentStarts.size()); }
  bool segmentsCurrent() const { return hatchImpl()->m_segmentsCurrent != 0; }
  void setSegmentsOutdated(bool outdated) { hatchImpl()->m_segmentsCurrent = outdated ? 0 : 1; }
  // In the hatch's plane: segments, pattern lines and loops.
  void transformBy2d(const QeGeMatrix2d& matrix);
  // The pattern scaled by 1 / the scale's factor about the first line's
  // base point; nothing without lines or a usable factor.
  void scalePatternForScale();

  void copyFromEntity(const QeDbEntity* entity) override;
  const QeDbFieldStepList* ownDwgFields() const override;
  const QeDbFieldStepList* ownDxfFields() const override;

protected:
  explicit QeDbHatchScaleContextData(QeDbObjectImpl* impl) : QeDbAnnotScaleObjectContextData(impl) {}
};

class QeDbHatchViewContextDataImpl : public QeDbHatchScaleContextDataImpl {
public:
  QeDbObjectId m_viewId;
  QeGeVector3d m_viewDirection{0.0, 0.0, 0.0};
  double m_viewAngle = 0.0;
  bool m_viewFlag = false;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

class QeDbHatchViewContextData : public QeDbHatchScaleContextData {
  QE_RX_DECLARE_MEMBERS(QeDbHatchViewContextData)
public:
  QeDbHatchViewContextDataImpl* viewImpl() const { return static_cast<QeDbHatchViewContextDataImpl*>(impl()); }
  // Copies only from another view data object.
  void copyFromEntity(const QeDbEntity*) override {}
  const QeDbFieldStepList* ownDwgFields() const override;
  const QeDbFieldStepList* ownDxfFields() const override;

protected:
  explicit QeDbHatchViewContextData(QeDbObjectImpl* impl) : QeDbHatchScaleContextData(impl) {}
};

void qedbHatchContextDataInitClasses();
void qedbHatchContextDataUninitClasses();
