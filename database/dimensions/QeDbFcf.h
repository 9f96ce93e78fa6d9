#pragma once
// The feature control frame ("TOLERANCE"): a text of cells ("%%v" between
// cells) and rows laid out in a grid of boxes in the frame's plane, sized by
// its dimension style. The grid is kept in a cache until the text, the
// placement or the style changes.

#include <cstdint>
#include <vector>

#include <list>
#include <utility>
#include <vector>

#include "database/dimensions/QeDbDimension.h"
#include "database/text/QeMTextFormat.h"
#include "graphics/gi/QeGiTextStyle.h"

// One laid-out frame: the texts with their places and the cell boundaries
// of each row (in the frame's own x, before the plane transform).
class QeGiCommonDraw;
class QeGiGeometry;

struct QeDbFcfLayout {
  struct Text {
    QeGePoint3d position;
    double height = 0.0;
    QeString string;
    // The font and size the cell was measured with, and is drawn with.
    QeGiTextStyle style;
  };
  std::vector<Text> texts;
  std::vector<std::vector<double>> rows;
  std::vector<double> rowHalfHeights;
  bool computed() const { return !rows.empty(); }
};

class QeDbFcfImpl : public DimStyleRef<QeDbEntityImpl> {
public:
  QeGePoint3d m_location;
  QeString m_frameText;
  QeGeVector3d m_xDirection{1.0, 0.0, 0.0};
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  double m_legacyHeight = 0.0;
  // Laid out on demand; a style change (its counter) lays it out anew.
  QeDbFcfLayout m_layout;
  // Layouts at the other annotation scales an annotative frame is drawn at
  // (a list: an entry stays where it is while another is added).
  std::list<std::pair<double, QeDbFcfLayout>> m_scaledLayouts;
  std::uint32_t m_styleStamp = 0;
  void clearLayouts() {
    m_layout = QeDbFcfLayout();
    m_scaledLayouts.clear();
  }
};

class QeDbFcf : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbFcf)
public:
  ~QeDbFcf() override;
  static QeSmartPtr<QeDbFcf> createObject();

  QeDbFcfImpl* fcfImpl() const { return static_cast<QeDbFcfImpl*>(impl()); }

  void setFrameText(const QeString& text);
  QeString frameText() const;
  void setLocation(const QeGePoint3d& point);
  QeGePoint3d location() const;
  // A normal or direction not longer than 1e-10 raises eQeInvalidInput.
  void setOrientation(const QeGeVector3d& normal, const QeGeVector3d& direction);
  QeGeVector3d normal() const;
  QeGeVector3d xDirection() const;
  void setDimensionStyle(const QeDbObjectId& id);
  QeDbObjectId dimensionStyle() const;
  // Corners of the frame: top left, top right, bottom right, bottom left.
  void boundingCorners(std::vector<QeGePoint3d>& points) const;
  // The frame's outline, open on the left: from the top left along each
  // row's right end down to the bottom left.
  void boundingOutline(std::vector<QeGePoint3d>& points) const;
  // The layout of the frame (computed when needed).
  const QeDbFcfLayout& layout() const;
  // From the frame's own placement (rows along x from the location) into
  // its plane.
  QeGeMatrix3d frameMatrix() const;

private:
  // The layout of the frame placed at `location` along `direction`, its
  // sizes for the annotation scale `scaleKey` (1 without scaling).
  const QeDbFcfLayout& layoutAt(const QeGePoint3d& location, const QeGeVector3d& direction, double scaleKey) const;
  // The layout at the drawing's current annotation scale, with the place
  // and direction it is laid out at.
  const QeDbFcfLayout& currentLayout(QeGePoint3d& location, QeGeVector3d& direction) const;
  void drawFrame(QeGiCommonDraw* draw, QeGiGeometry& geometry, const QeGePoint3d& location,
                 const QeGeVector3d& direction, double scaleKey) const;

public:

  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  // Release 12 and older take the frame's exploded geometry in its place.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override {
    return decomposedForRelease12(this, version, standInId, exchangeXData);
  }
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // An annotative frame draws each viewport at its scale's size and place.
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;
  // A frame handed to the drawing joins its style's reactors.
  void onClose() override;
  // A changed style lays its frames out again through the watcher.
  void modified(const QeDbObject* object) override;

protected:
  explicit QeDbFcf(QeDbObjectImpl* impl);
};

using QeDbFcfPtr = QeSmartPtr<QeDbFcf>;

// Cells and rows of a frame text: rows end at a line break ("\P" or a
// newline), cells at "%%v" (either case); format groups are shown as their
// text.
std::vector<std::vector<QeString>> qedimFrameCells(const QeString& text);
// The same cells as runs of one format each, from `base` on: a "\\F" code
// names the font its run is drawn in ("{\\Fgdt;j}" is a symbol).
struct QeDimFrameRun {
  QeString text;
  QeMTextStyleState style;
};
using QeDimFrameCell = std::vector<QeDimFrameRun>;
std::vector<std::vector<QeDimFrameCell>> qedimFrameRuns(const QeString& text, const QeMTextStyleState& base);

void qedbFcfInitClasses();
void qedbFcfUninitClasses();
