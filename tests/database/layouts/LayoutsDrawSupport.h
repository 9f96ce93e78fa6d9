/*
 * Captures drawing calls in memory so that a test can inspect them afterwards. Drawing code sets
 * colour, fill, flags, line type and weight on the traits object and then calls the geometry,
 * which copies the traits' present values into the polygon it stores. The world draw owns both
 * objects and joins them in its constructor, so attributes count for a polygon only if they are
 * set before it is drawn. Texts are stored without attributes.
 */
#pragma once
// A world draw that records what is drawn: polygons with their fill type and
// colour at the time, and texts.

#include <string>
#include <vector>

#include "graphics/gi/QeGiNullGeometry.h"
#include "graphics/gi/QeGiWorldDraw.h"

// The defaults equal those of RecordingTraits, so a polygon drawn without traits and one drawn
// before any setter ran give the same record.
struct RecordedPolygon {
  std::vector<QeGePoint3d> points;
  int fillType = 0;
  int colorIndex = -1;
  bool trueColor = false;
  QeEntityColor color;
  std::uint32_t drawFlags = 0;
  QeOpaqueId lineType;
  int lineWeight = -100;
};

struct RecordedText {
  QeGePoint3d position;
  QeGeVector3d direction;
  double height = 0.0;
  QeString text;
};

class RecordingTraits : public QeGiSubEntityTraits {
public:
  int fill = 0;
  int colorIndex = -1;
  bool isTrueColor = false;
  QeEntityColor color;
  void setColor(std::uint16_t index) override {
    colorIndex = index;
    // Clearing the flag leaves the last true colour in place, so color is meaningful only while
    // isTrueColor is set; setTrueColor in turn leaves the old index.
    isTrueColor = false;
  }
  void setTrueColor(const QeEntityColor& c) override {
    color = c;
    isTrueColor = true;
  }
  QeEntityColor trueColor() const override { return color; }
  void setDrawFlags(std::uint32_t value) override { flags = value; }
  std::uint32_t drawFlags() const override { return flags; }
  std::uint32_t flags = 0;
  void setFillType(std::int32_t type) override { fill = type; }
  std::int32_t fillType() const override { return fill; }
  QeOpaqueId lineType;
  int lineWeight = -100;
  void setLineType(const QeOpaqueId& id) override { lineType = id; }
  void setLineWeight(std::int16_t weight) override { lineWeight = weight; }
};

// Keeps the polygons and texts drawn; the rest is dropped.
class RecordingGeometry : public QeGiNullGeometry<QeGiWorldGeometry> {
public:
  RecordingTraits* traits = nullptr;
  std::vector<RecordedPolygon> polygons;
  std::vector<RecordedText> texts;
  void polygon(std::int32_t count, const QeGePoint3d* points) override {
    RecordedPolygon p;
    // The points are copied, so the record does not depend on the caller's array after the call.
    p.points.assign(points, points + count);
    p.fillType = traits ? traits->fill : 0;
    p.colorIndex = traits ? traits->colorIndex : -1;
    p.trueColor = traits && traits->isTrueColor;
    if (traits) p.color = traits->color;
    if (traits) p.drawFlags = traits->flags;
    if (traits) p.lineType = traits->lineType;
    if (traits) p.lineWeight = traits->lineWeight;
    polygons.push_back(p);
  }
  void text(const QeGePoint3d& position, const QeGeVector3d&, const QeGeVector3d& direction, double height, double,
            double, const QeString& message) override {
    texts.push_back({position, direction, height, message});
  }
  void textStyled(const QeGePoint3d& position, const QeGeVector3d&, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t, bool, const QeGiTextStyle& style) override {
    // The style's text size is stored as the height, which lets a test compare styled and plain
    // texts alike.
    texts.push_back({position, direction, style.textSize, message});
  }
  bool draw(const QeGiDrawable*) override { return true; }
  void setExtents(const QeGePoint3d*) override {}
};

class RecordingContext : public QeGiContext {
public:
  QeDbDatabase* db = nullptr;
  QeDbDatabase* database() const override { return db; }
};

class RecordingWorldDraw : public QeGiWorldDraw {
public:
  RecordingWorldDraw() { geom.traits = &traits; }
  // Both members are mutable because the const accessors below hand them out as non-const
  // references.
  mutable RecordingGeometry geom;
  mutable RecordingTraits traits;
  QeGiContext* ctx = nullptr;
  QeGiRegenType regen = kQeGiStandardDisplay;
  QeGiWorldGeometry& geometry() const override { return geom; }
  QeGiSubEntityTraits& subEntityTraits() const override { return traits; }
  QeGiContext* context() const override { return ctx; }
  bool regenAbort() const override { return false; }
  QeGiRegenType regenType() const override { return regen; }
};
