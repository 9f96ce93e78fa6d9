#pragma once

// Hatching of a boundary made of straight segments grouped into loops: the
// pieces of a family of parallel lines inside the area (strokes), the
// dashes of pattern lines laid along them, or the area covered by
// triangles (fill).

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeTol.h"
#include "kernel/QeError.h"

#include <cstdint>

using QeGeLineSeg2dArray = QeArray<QeGeLineSeg2d>;

// Loop flag bits read by the hatch sweep.
namespace QeGeHatchLoop {
enum Flags : int
{
  kCounts = 1,          // counts in styles 1 and 2
  kExclusion = 8,       // no span while the walk is inside it
  kOuterMost = 0x10,    // counts in style 1, and in style 2 with kCounts
  kNoFill = 0x20,       // left out of the fill in every style
  kNoFillStyle0 = 0x100 // left out of the fill in style 0
};
}

// Where the lines of one family lie, as offsets along the sweep axis.
class QeGeHatchStrokes
{
public:
  // The first line offset at or after x; +infinity when none.
  virtual double firstOffset(double x) = 0;
  // The offset of the line following x; +infinity when none.
  virtual double nextOffset(double x) = 0;
  virtual ~QeGeHatchStrokes() = default;
};

class QeGeEqualStepHatchStrokes : public QeGeHatchStrokes
{
public:
  QeGeEqualStepHatchStrokes(double baseOffset, double step) : m_base(baseOffset), m_step(step) {}
  double firstOffset(double x) override;
  double nextOffset(double x) override;

private:
  double m_base;
  double m_step;
};

// Lines at the listed offsets (ascending). nextOffset walks on from the
// last answer; its argument is not read.
class QeGeNonEqualStepHatchStrokes : public QeGeHatchStrokes
{
public:
  QeGeNonEqualStepHatchStrokes(double firstValue, const QeGeDoubleArray& offsets)
    : m_offsets(offsets)
  {
  }
  double firstOffset(double x) override;
  double nextOffset(double x) override;

private:
  QeGeDoubleArray m_offsets;
  int m_current = -1;
};

// A pattern line of a hatch pattern: dashes > 0, gaps < 0, dots 0.
struct QeGeHatchPatternLine
{
  double angle = 0;
  QeGePoint2d basePoint;
  QeGeVector2d offset;
  QeGeDoubleArray dashes;
};
using QeGeHatchPatternLineArray = QeArray<QeGeHatchPatternLine>;

// Takes every dash of the pattern-line generator; false stops it.
class QeGeHatchDashTaker
{
public:
  virtual bool addDash(const QeGePoint2d& start, const QeGePoint2d& end) = 0;

protected:
  ~QeGeHatchDashTaker() = default;
};

// The filled area: triangles over a vertex list, one visibility byte per
// face edge (1 on the boundary). The last array belongs to the hatch entity.
struct QeGeHatchShell
{
  QeGePoint3dArray vertices;
  QeGeIntArray faces;
  QeArray<std::uint8_t> edgeVisibility;
  QeGeIntArray extra;
};

// The two boundary segments a stroke runs between, lower first.
struct QeGeHatchStrokeBounds
{
  int lower;
  int upper;
};
using QeGeHatchStrokeBoundsArray = QeArray<QeGeHatchStrokeBounds>;

// Sweeps the boundary along x: in line mode the strokes of the generator's
// lines inside the area that the hatch style (0, 1 or 2) gives; in fill
// mode the triangles of that area into the shell. loopIndex holds the loop
// of every boundary segment, loopFlags the flags of every loop.
void qeGeHatchSweep(const QeGeLineSeg2dArray& boundary, const QeGeIntArray& loopIndex, const QeGeIntArray& loopFlags,
                    QeGeHatchStrokes& strokes, int hatchStyle, bool fill, QeGeLineSeg2dArray& output,
                    const QeGeTolerance& tol, QeGeHatchStrokeBoundsArray* bounds = nullptr,
                    QeGeHatchShell* shell = nullptr);
// The same with the lines of the family parallel to the x axis.
void qeGeHatchSweepAlongY(const QeGeLineSeg2dArray& boundary, const QeGeIntArray& loopIndex,
                          const QeGeIntArray& loopFlags, QeGeHatchStrokes& strokes, int hatchStyle, bool fill,
                          QeGeLineSeg2dArray& output, const QeGeTolerance& tol,
                          QeGeHatchStrokeBoundsArray* bounds = nullptr, QeGeHatchShell* shell = nullptr);

// Lays every pattern line over the boundary and hands each dash to the taker.
// Answers 0, eQeHatchTooDense when a pattern line needs more than maxLines
// lines (or one stroke more than maxLines dash cycles), eQeExtendedError when
// the taker said stop, or the code of an error raised by the sweep.
QeResult qeGeGenerateHatchStrokes(const QeGeHatchPatternLineArray& patternLines, const QeGeLineSeg2dArray& boundary,
                                  const QeGeIntArray& loopIndex, const QeGeIntArray& loopFlags,
                                  const QeGeTolerance& tol, int hatchStyle, std::uint32_t maxLines,
                                  QeGeHatchDashTaker& taker);
