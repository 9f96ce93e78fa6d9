#pragma once
// Draws one body, read through the boundary access interface, into a
// drawing interface: its edges, its isolines or its shaded faces, chosen by
// the draw flags. A modeler object owns one renderer, points it at its body
// and at the program's settings, and drives it through these operations.

#include <cstdint>

#include "geometry/QeGeMatrix3d.h"
#include "modeler/brep/QeBrepRenderSettings.h"

class QeBrBrep;
class QeGiCommonDraw;
class QeGiViewportDraw;
class wrRenderCache;
struct wrShadeCounts;

// The first of these bits present in the flags decides what is drawn.
enum QeBrepDrawFlags : std::uint32_t {
  kBrepDrawShaded = 0x04,         // shaded faces, then the edges bounding no face
  kBrepDrawIsolinesGiven = 0x10,  // isolines, with the caller's two counts
  kBrepDrawWireframe = 0x01,      // isolines, with the draw's count both ways
  kBrepDrawEdgesByFace = 0x08,    // every edge of every face loop
  kBrepDrawEdges = 0x02,          // every edge of the body once
};

class QeBrepRenderer {
public:
  virtual ~QeBrepRenderer() {}
  virtual QeBrBrep* setBrep(QeBrBrep* brep) = 0;
  virtual void enableCache() = 0;
  // With `clear` the cache goes too, not only the switch.
  virtual void disableCache(bool clear) = 0;
  virtual bool isCacheEnabled() const = 0;
  virtual void setSettings(QeBrepRenderSettings* settings) = 0;
  virtual QeBrepRenderSettings* settings() const = 0;
  // `isolineCounts` is null or points at the u and v counts. False only
  // for flags that choose nothing; failures of the body leave as
  // exceptions, for the modeler object to answer false.
  virtual bool draw(QeGiCommonDraw* draw, std::uint32_t flags, const std::int32_t* isolineCounts) = 0;
  virtual bool drawSilhouettes(QeGiViewportDraw* draw) = 0;
  virtual void transformCache(const QeGeMatrix3d& matrix) = 0;
};

class QeBrepRendererImpl : public QeBrepRenderer {
public:
  QeBrepRendererImpl() = default;
  ~QeBrepRendererImpl() override;
  QeBrepRendererImpl(const QeBrepRendererImpl&) = delete;
  QeBrepRendererImpl& operator=(const QeBrepRendererImpl&) = delete;

  QeBrBrep* setBrep(QeBrBrep* brep) override {
    m_brep = brep;
    return brep;
  }
  void enableCache() override { m_cacheEnabled = true; }
  void disableCache(bool clear) override;
  bool isCacheEnabled() const override { return m_cacheEnabled; }
  void setSettings(QeBrepRenderSettings* settings) override { m_settings = settings; }
  QeBrepRenderSettings* settings() const override { return m_settings; }
  bool draw(QeGiCommonDraw* draw, std::uint32_t flags, const std::int32_t* isolineCounts) override;
  // From the cache, shading first when it is missing and caching is on.
  bool drawSilhouettes(QeGiViewportDraw* draw) override;
  void transformCache(const QeGeMatrix3d& matrix) override;

  // The shaded pass over the body (a replay when the cache holds it).
  wrShadeCounts shade(QeGiCommonDraw* draw);
  // Shaded passes that tessellated rather than replayed.
  std::int32_t tessellations() const { return m_tessellations; }
  wrRenderCache* cache() const { return m_cache; }

private:
  std::int32_t m_tessellations = 0;
  QeBrBrep* m_brep = nullptr;
  bool m_cacheEnabled = false;
  QeBrepRenderSettings* m_settings = nullptr;
  wrRenderCache* m_cache = nullptr;
};

// The empty base of the passes one draw builds on its stack.
class wrBaseRender {
public:
  virtual ~wrBaseRender() = default;
};

// What the wireframe pass asks the surface wrappers for: how many
// isolines, whether the caller gave the counts, and how NURBS faces look
// parameters up.
struct wrIsolineRequest {
  std::int32_t uCount = 0;
  std::int32_t vCount = 0;
  bool explicitCounts = false;
  bool nurbsGeneralParamLookup = false;
};

// The wireframe pass: isolines of every face clipped to its loops.
class wrDrawBrep : public wrBaseRender {
public:
  wrDrawBrep(std::int32_t uCount, std::int32_t vCount, bool explicitCounts, bool generalLookup) {
    isolines.uCount = uCount;
    isolines.vCount = vCount;
    isolines.explicitCounts = explicitCounts;
    isolines.nurbsGeneralParamLookup = generalLookup;
  }
  // Failures inside it end it silently; what was drawn stays.
  void run(const QeBrBrep& body, QeGiCommonDraw* draw);

  wrIsolineRequest isolines;
  // Faces that had a surface wrapper and were finished.
  std::int32_t drawnFaces = 0;
};
