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

#include "graphics/gi/linetype/QeGiLinetyper.h"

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
};

class QeGiDgLinetyper : public QeGiLinetyper {
  QE_RX_DECLARE_MEMBERS(QeGiDgLinetyper)
public:
  virtual QeGiDgLinetypeTraits* dgLinetypeTraits() = 0;
};
using QeGiDgLinetyperPtr = QeSmartPtr<QeGiDgLinetyper>;

class QeGiDgLinetypeApplier;

class QeGiDgLinetyperImpl : public QeGiConveyorNodeImpl<QeGiDgLinetyperImpl, QeGiDgLinetyper>,
                            public QeGiGeometrySimplifier,
                            public QeGiDgLinetypeTraits {
public:
  QeGiDgLinetyperImpl();
  ~QeGiDgLinetyperImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setDrawContext(QeGiConveyorContext* context) override;
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override {
    QeGiGeometrySimplifier::setDeviation(values);
  }
  void setLinetypeSource(QeGiLinetypeSource* source) override { m_source = source; }
  std::uint32_t setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) override;
  void enable() override;
  void disable() override;
  bool isEnabled() const override { return !(m_flags & kQeGiLinetyperDisabled); }
  void setAnalyticCircles(bool on) override { m_analyticCircles = on; }
  bool analyticCircles() const override { return m_analyticCircles; }
  QeGiConveyorGeometry* entryGeometry() override { return passing() ? nullptr : this; }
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

  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;

private:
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
  std::size_t m_linetypesRead = 0;
};
