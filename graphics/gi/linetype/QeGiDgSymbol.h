#pragma once
// A point symbol of a component line style, drawn once into a recording
// and replayed wherever a stroke places it. The recording holds the
// geometry recorder's records (text styles copied into its side table, so
// they live as long as the symbol), lightweight polylines as copies, and
// the traits the symbol set, all in the order drawn.

#include <cstdint>
#include <vector>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/clip/QeGiGeometryRecorder.h"

class QeGiContext;
class QeGiConveyorContext;
class QeGiDrawable;

// A lightweight polyline kept by value. Its widths are replayed with the
// vertices but it reports none.
class QeGiDgPlineProc : public QeGiPolyline {
public:
  struct Vertex {
    SegType kind = kLine;
    QeGePoint2d point;
    double bulge = 0.0;
    double startWidth = 0.0, endWidth = 0.0;
  };
  QeGiDgPlineProc() = default;
  explicit QeGiDgPlineProc(const QeGiPolyline& source);

  std::uint32_t numVerts() const override { return static_cast<std::uint32_t>(m_vertices.size()); }
  bool isClosed() const override { return m_closed; }
  QeGeVector3d normal() const override { return m_normal; }
  double thickness() const override { return m_thickness; }
  double constantWidth() const override { return m_constantWidth; }
  bool hasWidth() const override { return false; }
  double elevation() const override { return m_elevation; }
  // Raise 28 beyond the vertices.
  SegType segType(std::uint32_t index) const override { return at(index).kind; }
  void getPointAt(std::uint32_t index, QeGePoint2d& point) const override { point = at(index).point; }
  double getBulgeAt(std::uint32_t index) const override { return at(index).bulge; }
  void getWidthsAt(std::uint32_t index, double& startWidth, double& endWidth) const override;
  bool continuousGeneration() const override { return m_generation; }

private:
  const Vertex& at(std::uint32_t index) const;
  std::vector<Vertex> m_vertices;
  bool m_closed = false;
  QeGeVector3d m_normal{0, 0, 1};
  double m_thickness = 0.0;
  double m_constantWidth = 0.0;
  bool m_generation = false;
  double m_elevation = 0.0;
};

// The recording.
class QeGiDgSymContainer : public QeGiGeometryRecorder {
public:
  enum TraitsKind : std::uint32_t {
    kColor = 0x1,
    kFillType = 0x8,
    kLineWeight = 0x10,
    kDrawFlags = 0x1000,
    kSecondaryColor = 0x20000,
  };
  // The kinds of traits recorded.
  std::uint32_t traitsMask() const { return m_mask; }
  void addTraits(std::uint32_t kind, std::uint32_t value, bool colorIndex = false);
  // Ends the recording: what the recorder wrote last becomes a run.
  void finish() { closeRun(); }

  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
  // Shapes, images and nested metafiles are not kept.
  void shapeProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, std::int32_t, const QeGiTextStyle&,
                 const QeGeVector3d*) override {}
  void rasterImageProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage*,
                       const QeGePoint2d*, std::uint32_t, bool, double, double, double) override {}
  void metafileProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {}

  struct Item {
    enum Kind { kGeometry, kPline, kTraits } kind = kGeometry;
    std::size_t from = 0, to = 0;
    std::size_t pline = 0;
    std::uint32_t traits = 0, value = 0;
    bool colorIndex = false;
  };
  struct Pline {
    QeGiDgPlineProc polyline;
    bool hasTransform = false;
    QeGeMatrix3d transform;
    std::uint32_t from = 0, count = 0;
  };
  const std::vector<Item>& items() const { return m_items; }
  const std::vector<Pline>& plines() const { return m_plines; }

private:
  void closeRun();
  std::vector<Item> m_items;
  std::vector<Pline> m_plines;
  std::size_t m_runStart = 0;
  std::uint32_t m_mask = 0;
};

class QeGiDgSymDrawable {
public:
  // Draws the symbol into the recording; false when drawing it raised or
  // drew nothing with extents.
  bool record(const QeGiDrawable& symbol, QeGiContext* context);
  // Plays the recording into the destination. Without keepColor the
  // line's colour stands (the symbol's colours and the draw flag 0x8000
  // are dropped); without keepLineWeight the line's lineweight. The traits
  // are as before when it returns.
  void replay(QeGiConveyorGeometry& destination, QeGiConveyorContext* context, bool keepColor,
              bool keepLineWeight) const;
  // False when nothing was recorded.
  bool getExtents(QeGeExtents3d& extents) const;
  const QeGiDgSymContainer& container() const { return m_container; }

private:
  QeGeExtents3d m_extents;
  QeGiDgSymContainer m_container;
};
