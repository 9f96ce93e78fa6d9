#pragma once
// The linetyper for line styles of the component kind: each component lays
// its own pattern of strokes (dashes with widths and caps, gaps, stretchable
// strokes) along the curve, at its own offset. The definitions come from
// the linetype object, which fills the current record through the traits
// face; records are cached per linetype id while the cache is on.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "graphics/gi/linetype/QeGiDgLinetypeApplier.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/clip/QeGiOrthoClipper.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"
#include "graphics/gi/linetype/QeGiDgSymbol.h"

// What the linetype object fills while the node reads a line style.
class QeGiDgLinetypeTraits {
public:
  virtual ~QeGiDgLinetypeTraits() = default;
  virtual std::vector<QeGiDgLinetypeComponent> components() const = 0;
  virtual void setComponents(const std::vector<QeGiDgLinetypeComponent>& components) = 0;
  virtual double patternLength() const = 0;
  virtual void setPatternLength(double length) = 0;
  virtual double scale() const = 0;
  virtual void setScale(double scale) = 0;
};

// A linetype source that also knows component line styles: it fills the
// traits for the id and answers the drawing flags (QeGiLinetypeFlags).
// False when it has no such line style.
class QeGiDgLinetypeSource {
public:
  virtual ~QeGiDgLinetypeSource() = default;
  virtual bool dgLinetype(const QeOpaqueId& id, QeGiDgLinetypeTraits& traits, std::uint32_t& flags) = 0;
  // The drawable a stroke's symbol id names; null when there is none.
  virtual const QeGiDrawable* symbol(const QeOpaqueId& id) {
    (void)id;
    return nullptr;
  }
};

class QeGiDgLinetyper : public QeGiLinetyper {
  QE_RX_DECLARE_MEMBERS(QeGiDgLinetyper)
public:
  virtual QeGiDgLinetypeTraits* dgLinetypeTraits() = 0;
};
using QeGiDgLinetyperPtr = QeSmartPtr<QeGiDgLinetyper>;

class QeGiDgLinetyperImpl : public QeGiConveyorNodeImpl<QeGiDgLinetyperImpl, QeGiDgLinetyper>,
                            public QeGiGeometrySimplifier,
                            public QeGiDgLinetypeTraits,
                            public QeGiDgLinetypeApplierImpl::DgSegTaker {
public:
  QeGiDgLinetyperImpl();
  ~QeGiDgLinetyperImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setDrawContext(QeGiConveyorContext* context) override;
  void setDeviation(const QeGiDeviation* deviation) override;
  void setDeviationValues(const std::vector<double>& values) override;
  void setLinetypeSource(QeGiLinetypeSource* source) override { m_source = source; }
  std::uint32_t setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) override;
  void enable() override;
  void disable() override;
  bool isEnabled() const override { return !(m_flags & kQeGiLinetyperDisabled); }
  void setAnalyticCircles(bool on) override { m_analyticCircles = on; }
  bool analyticCircles() const override { return m_analyticCircles; }
  void setAnalyticCurves(bool on) override { m_analyticCurves = on; }
  bool analyticCurves() const override { return m_analyticCurves; }
  QeGiConveyorGeometry* entryGeometry() override { return passing() ? nullptr : this; }
  QeGiConveyorGeometry& edgeLinetypesGeometry() override { return *this; }
  void enableCache() override;
  void disableCache() override;
  bool isCacheEnabled() const override { return (m_flags & kQeGiLinetyperCacheOn) != 0; }
  void clearCache() override;
  QeGiDgLinetypeTraits* dgLinetypeTraits() override { return this; }
  QeGiConveyorGeometry& linkTarget() { return passing() ? destGeometry() : *this; }

  // ---- traits face: the current record and the effective scale
  std::vector<QeGiDgLinetypeComponent> components() const override { return m_current->components; }
  void setComponents(const std::vector<QeGiDgLinetypeComponent>& components) override {
    m_current->components = components;
  }
  double patternLength() const override { return m_current->patternLength; }
  void setPatternLength(double length) override { m_current->patternLength = length; }
  double scale() const override { return m_effectiveScale; }
  void setScale(double scale) override { m_effectiveScale = scale; }

  const QeGiDgLinetypeEntry& currentRecord() const { return *m_current; }
  QeGiDgLinetypeApplierImpl& applier() { return *m_applier; }

  // ---- segment taker
  void addDot(double param) override;
  void addDash(double, double) override {}
  void addShape(double, const QeLinetypeDash&) override {}
  bool isAborted() const override { return aborted(); }
  void addStrokeDot(double param, const QeGiDgLinetypeStroke& stroke) override;
  void addStrokeDash(double from, double to, const QeGiDgLinetypeStroke& stroke, const double* endClamp,
                     const double* startClamp) override;
  void addStrokeSymbol(double from, double to, const QeGiDgLinetypeStroke& stroke, const double* endClamp,
                       const double* startClamp) override;
  void setCurve(const QeGeCurve3d& curve) override { m_curve = &curve; }
  bool planeNormal(QeGeVector3d& normal) const override {
    normal = m_normal;
    return m_noNormal;
  }
  void orientNormal() override;
  double componentScale(bool byFieldWidth) const override;
  double modelToEyeScale() const;
  // Half widths through the stroke, caps added; the points' parameters
  // are converted to lengths where a cap needs them.
  void buildOutline(std::vector<QeGePoint3d> points, std::vector<double> params, const QeGiDgLinetypeStroke& stroke,
                    std::vector<QeGePoint3d>& outline) const;
  // The deviation a dash of the curve is sampled to: the circle
  // deviation at an arc's centre, the curve deviation at an ellipse's
  // centre or a NURBS curve's start (an offset curve by its base), none for
  // the rest.
  double samplingDeviation(const QeGeCurve3d& curve) const;
  std::uint32_t flags() const { return m_flags; }
  // How many times a line style was read from the source.
  std::size_t linetypesRead() const { return m_linetypesRead; }

  // ---- conveyor geometry
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { destGeometry().xlineProc2(a, b); }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { destGeometry().rayProc2(a, b); }
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override {
    destGeometry().textProc(position, direction, upVector, message, length, raw, style, extrusion);
  }
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override {
    destGeometry().textProc2(position, direction, upVector, message, length, raw, style, extrusion, box);
  }
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion = nullptr) override {
    destGeometry().shapeProc(position, direction, upVector, shapeNumber, style, extrusion);
  }
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override {
    destGeometry().rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast,
                                   fade);
  }
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) override {
    destGeometry().metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
  }
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed) override {
    destGeometry().extentsBoxProc(corners, transformed);
  }
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override {
    destGeometry().boundsFlagsProc(block, flags);
  }

  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion = nullptr) override;
  void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                     const QeGeVector3d* extrusion = nullptr) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType = kQeGiArcSimple,
                       const QeGeVector3d* extrusion = nullptr) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                    std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;

  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;

  // A corner of a wide outline reaches at most this many half widths from
  // its vertex; a sharper corner gets both offset ends.
  static constexpr double kMitreLimit = 4.0;

private:
  // Lays curves whole, not per segment, while it lives.
  class WholeCurves {
  public:
    explicit WholeCurves(QeGiDgLinetypeApplierImpl& applier) : m_applier(applier), m_saved(applier.perSegment()) {
      applier.setPerSegment(false);
    }
    ~WholeCurves() { m_applier.setPerSegment(m_saved); }
    WholeCurves(const WholeCurves&) = delete;
    WholeCurves& operator=(const WholeCurves&) = delete;

  private:
    QeGiDgLinetypeApplierImpl& m_applier;
    bool m_saved;
  };
  const QeGeVector3d* normalOrNull() const { return m_noNormal ? nullptr : &m_normal; }
  void sendDot(const QeGePoint3d& point);
  bool passing() const { return (m_flags & (kQeGiLinetyperDisabled | kQeGiLinetypePassThrough)) != 0; }
  bool patternOff() const { return (m_flags & kQeGiLinetypePassThrough) != 0; }
  void repoint() { setSourcesDest(linkTarget()); }
  // Fills the current record from the source; answers the flags.
  std::uint32_t readRecord(const QeOpaqueId& id);
  void prepareRecord();

  QeGiLinetypeSource* m_source = nullptr;
  QeGiDgLinetypeEntry m_default;
  std::map<QeDbStub*, QeGiDgLinetypeEntry> m_cache;
  QeGiDgLinetypeEntry* m_current = &m_default;
  QeOpaqueId m_lastId;
  bool m_hasLastId = false;
  double m_lastScale = 1.0;
  double m_effectiveScale = 1.0;
  std::uint32_t m_flags = kQeGiLinetypeContinuous;
  bool m_analyticCircles = false;
  bool m_analyticCurves = false;
  std::size_t m_linetypesRead = 0;
  QeSmartPtr<QeGiDgLinetypeApplierImpl> m_applier;
  const QeGeCurve3d* m_curve = nullptr;
  QeGeVector3d m_normal{0, 0, 1};
  bool m_noNormal = true;
  QeGePoint3dArray m_points;
  QeGeDoubleArray m_params;
  // Symbols go through the transform node, cut ones through the clipper
  // first.
  QeSmartPtr<QeGiXform> m_xform;
  QeSmartPtr<QeGiOrthoClipper> m_clipper;
  QeGiConveyorEntryPoint m_direct;
  QeGiConveyorEntryPoint m_clipped;
};
