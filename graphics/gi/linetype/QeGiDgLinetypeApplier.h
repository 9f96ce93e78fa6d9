#pragma once
// Lays the components of a component line style along one curve: how many
// times each pattern repeats, how long its stretchable strokes become,
// where it starts (phase or centring), along an offset copy of the curve or
// segment by segment; every dash, dot and symbol goes to the taker as
// curve parameters.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLineSeg3d.h"
#include "graphics/gi/linetype/QeGiLinetypeApplier.h"

class QeGiDgSymDrawable;

struct QeGiDgLinetypeStroke {
  enum Flags : std::uint32_t {
    kDash = 0x1,
    kRigid = 0x2,
    kStretchable = 0x4,
    kEndWidthGrows = 0x20,
    kEndWidthShrinks = 0x40,
  };
  enum SymbolFlags : std::uint32_t {
    kAtCurveStart = 0x1,
    kAtCurveEnd = 0x2,
    kAtVertices = 0x4,
    kAbsoluteAngle = 0x10,
    kOwnColor = 0x200,
    kOwnLineweight = 0x400,
  };
  std::uint32_t flags = 0;
  double length = 0.0;
  double startWidth = 0.0;
  double endWidth = 0.0;
  // 0 none, 1 left of the direction, 2 right, 3 both.
  std::uint32_t widthMode = 0;
  std::uint32_t capMode = 0;
  std::uint32_t symbolFlags = 0;
  QeOpaqueId symbol;
  // 0 none, 1 at the stroke's start, 2 at its end, 3 at its middle.
  std::uint32_t symbolPosition = 0;
  double xOffset = 0.0;
  double yOffset = 0.0;
  double rotation = 0.0;
  double symbolScale = 1.0;
};

struct QeGiDgLinetypeComponent {
  enum Flags : std::uint32_t {
    kFit = 0x1,
    kRepeatCount = 0x2,
    kPerSegment = 0x4,
    kCentred = 0x8,
    kViewScaled = 0x10,
    kFieldWidth = 0x20,
  };
  std::uint32_t flags = 0;
  double length = 0.0;
  double phase = 0.0;
  std::int32_t repetitions = 0;
  double offset = 0.0;
  std::vector<QeGiDgLinetypeStroke> strokes;
};

struct QeGiDgLinetypeEntry {
  enum Flags : std::uint32_t { kEmpty = 0x1, kComposite = 0x4, kSymbols = 0x8 };
  std::uint32_t flags = kEmpty;
  std::vector<QeGiDgLinetypeComponent> components;
  double patternLength = 0.0;
  // Null where the symbol could not be recorded.
  std::map<QeDbStub*, std::shared_ptr<QeGiDgSymDrawable>> symbols;
  double scaleRatio = 1.0;
  std::uint32_t linetyperFlags = 0;
};

class QeGiDgLinetypeApplierImpl : public QeGiLinetypeApplier {
public:
  // Where the strokes go; the clamps are the curve's own ends inside a
  // stroke (null when the stroke lies wholly on the curve).
  class DgSegTaker : public QeGiLinetypeApplier::SegTaker {
  public:
    virtual void addStrokeDot(double param, const QeGiDgLinetypeStroke& stroke) = 0;
    virtual void addStrokeDash(double from, double to, const QeGiDgLinetypeStroke& stroke, const double* endClamp,
                               const double* startClamp) = 0;
    virtual void addStrokeSymbol(double from, double to, const QeGiDgLinetypeStroke& stroke, const double* endClamp,
                                 const double* startClamp) = 0;
    virtual void setCurve(const QeGeCurve3d& curve) = 0;
    // True when there is no plane normal.
    virtual bool planeNormal(QeGeVector3d& normal) const = 0;
    virtual void orientNormal() = 0;
    virtual double componentScale(bool byFieldWidth) const = 0;
  };
  // Repetition counts above this are not laid (the fitted rule has none).
  static constexpr double kMaxRepetitions = 50000;
  // An offset vertex reaches at most this many offsets from its vertex; a
  // sharper corner gets two vertices instead.
  static constexpr double kMitreLimit = 4.0;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setTolerance(double tolerance) override { m_tolerance = tolerance; }
  double tolerance() const override { return m_tolerance; }
  void setLinetype(const QeGiLinetype&, double) override {}
  // The taker and the closure are the node's own: both arguments are unused.
  bool apply(const QeGeCurve3d& curve, SegTaker& taker, std::int32_t closure) override;
  void getLinetype(QeGiLinetype& linetype) const override { linetype = QeGiLinetype(); }
  double scale() const override { return m_scale; }
  void setScale(double scale) override { m_scale = scale; }
  void setLinetypeNoFixup(const QeGiLinetype&, double) override {}
  double patternLength() const override { return 0.0; }
  bool hasDashes() const override { return false; }

  void setLineStyle(const QeGiDgLinetypeEntry* entry) { m_entry = entry; }
  void setSegTaker(DgSegTaker* taker) { m_taker = taker; }
  bool perSegment() const { return m_perSegment; }
  void setPerSegment(bool on) { m_perSegment = on; }

  // Vertices moved sideways by the distance (left of the direction about
  // the normal), corners mitred up to the limit.
  static std::vector<QeGePoint3d> offsetVertices(const std::vector<QeGePoint3d>& vertices, double distance,
                                                 const QeGeVector3d& normal);
  static QeGeVector3d leftPerpendicular(const QeGeVector3d& step, const QeGeVector3d& normal);
  // The unit corner direction of two perpendiculars; the factor that takes
  // a width to the corner (1 when the step has no length).
  static QeGeVector3d miterVector(const QeGeVector3d& p1, const QeGeVector3d& p2, const QeGeVector3d& step,
                                  const QeGeVector3d& normal, double& factor);

  // What the last component laid, for the tests.
  std::int64_t repetitions() const { return m_repetitions; }

private:
  bool layComponent(const QeGiDgLinetypeComponent& component);
  bool layPerSegment(const QeGiDgLinetypeComponent& component);
  bool computeRepetitions(const QeGiDgLinetypeComponent& component, const QeGeCurve3d& curve);
  bool walkStrokes(const QeGiDgLinetypeComponent& component, const QeGeCurve3d& curve);
  void placeVertexSymbols(const QeGiDgLinetypeComponent& component, const QeGeCurve3d& curve);
  double componentScale(const QeGiDgLinetypeComponent& component) const;

  double m_scale = 1.0;
  double m_tolerance = 0.0;
  const QeGiDgLinetypeEntry* m_entry = nullptr;
  DgSegTaker* m_taker = nullptr;
  const QeGeCurve3d* m_curve = nullptr;
  QeGeInterval m_interval;
  bool m_clampAtEnd = false;
  int m_stretchable = 0;
  double m_stretched = 0.0;
  bool m_perSegment = true;
  bool m_inSegment = false;
  int m_firstVertexStroke = -1;
  double m_phase = 0.0;
  bool m_phaseShift = false;
  bool m_centred = false;
  std::int64_t m_repetitions = 0;
  QeGeLineSeg3d m_segment;
};
