#pragma once
// Walks a linetype's dash pattern along one curve and reports where its
// dashes, dots and shapes or texts fall, as parameters of the curve. Open
// curves share what is left over between both ends; fitted (closed)
// curves stretch the pattern to a whole number of repetitions.

#include <cstdint>

#include "geometry/QeGeCurve3d.h"
#include "graphics/gi/QeGiLinetype.h"
#include "kernel/QeRxObject.h"

// The bits of a linetype's drawing flags that the linetyping nodes read,
// one meaning for every node: the records of the fixed linetypes report
// the first three.
enum QeGiLinetypeFlags : std::uint32_t {
  kQeGiLinetypeByBlock = 0x8000,
  kQeGiLinetypeByLayer = 0x10000,
  kQeGiLinetypeContinuous = 0x20000,
  kQeGiLinetypeOtherNode = 0x100000,
  kQeGiLinetypeTooDense = 0x200000,
  kQeGiLinetyperDisabled = 0x400000,
  kQeGiLinetyperCacheOn = 0x800000,
  // A primitive passes unchanged while any of these is set.
  kQeGiLinetypePassThrough = kQeGiLinetypeByBlock | kQeGiLinetypeByLayer | kQeGiLinetypeContinuous |
                             kQeGiLinetypeTooDense,
};

class QeGiLinetypeApplier : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiLinetypeApplier)
public:
  // Receives the pattern's elements, as parameters of the curve.
  class SegTaker {
  public:
    virtual ~SegTaker() = default;
    virtual void addDot(double param) = 0;
    virtual void addDash(double from, double to) = 0;
    // The dash's shape scale and offsets are already scaled.
    virtual void addShape(double param, const QeLinetypeDash& dash) = 0;
    virtual bool isAborted() const { return false; }
  };
  // Fit modes of apply(): ask the curve, fit, do not fit.
  enum Closure : std::int32_t { kAskCurve = 0, kClosed = 1, kOpen = 2 };
  // More repetitions than this are not laid: the curve is drawn whole.
  static constexpr std::int64_t kMaxRepetitions = 10000;

  // The tolerance of measuring lengths along the curve.
  virtual void setTolerance(double tolerance) = 0;
  // Takes the pattern and prepares it: an empty pattern becomes the
  // module's shared one; a pattern of gaps and zero-length shapes but for
  // its last element starts with a dot.
  virtual void setLinetype(const QeGiLinetype& linetype, double scale) = 0;
  // False when nothing was reported (the caller draws the curve as it is);
  // eQeDegenerateGeometry for a curve without a bounded interval.
  virtual bool apply(const QeGeCurve3d& curve, SegTaker& taker, std::int32_t closure) = 0;
  virtual void getLinetype(QeGiLinetype& linetype) const = 0;
  virtual double tolerance() const = 0;
  // An already prepared pattern, as getLinetype() gave it.
  virtual void setLinetypeNoFixup(const QeGiLinetype& linetype, double scale) = 0;
  // The pattern's length times the scale.
  virtual double patternLength() const = 0;
  // Some dash is longer than the global tolerance.
  virtual bool hasDashes() const = 0;
  virtual double scale() const = 0;
  virtual void setScale(double scale) = 0;
};
using QeGiLinetypeApplierPtr = QeSmartPtr<QeGiLinetypeApplier>;

class QeGiLinetypeApplierImpl : public QeGiLinetypeApplier {
public:
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setTolerance(double tolerance) override { m_tolerance = tolerance; }
  double tolerance() const override { return m_tolerance; }
  void setLinetype(const QeGiLinetype& linetype, double scale) override;
  bool apply(const QeGeCurve3d& curve, SegTaker& taker, std::int32_t closure) override;
  void getLinetype(QeGiLinetype& linetype) const override { linetype = m_linetype; }
  double scale() const override { return m_scale; }
  void setScale(double scale) override { m_scale = scale; }
  void setLinetypeNoFixup(const QeGiLinetype& linetype, double scale) override;
  double patternLength() const override;
  bool hasDashes() const override;

private:
  void preparePattern() const;
  // The number of repetitions and the start offset; false when the
  // pattern is not laid.
  bool repetitions(double length);
  void walk(double length);
  double paramAt(double position) const;

  QeGiLinetype m_linetype;
  double m_scale = 0.0;
  double m_tolerance = 0.0;
  bool m_fit = false;
  const QeGeCurve3d* m_curve = nullptr;
  double m_lower = 0.0, m_upper = 0.0, m_curveLength = 0.0;
  double m_effectiveScale = 0.0;
  std::int64_t m_repetitions = 0;
  double m_startOffset = 0.0;
  SegTaker* m_taker = nullptr;
  mutable bool m_patternValid = false;
  mutable double m_patternLength = 0.0;
  mutable bool m_hasBreaks = false;
};
