#pragma once
// Recording draws for the block reference and text drawing tests: every
// model transform, clip, text and nested draw is logged; texts keep their
// world position and direction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"

struct BlkTextCall {
  QeGePoint3d position;
  QeGeVector3d direction;
  QeGeVector3d normal;
  QeString text;
  QeGiTextStyle style;
};

inline std::string blkAscii(const QeString& text) {
  std::string out;
  for (int i = 0; i < text.length(); ++i) out += text[i] < 128 ? static_cast<char>(text[i]) : '?';
  return out;
}

// What both recorders share: the transform stack, the log and the texts.
class BlkRecorderBase : public QeGiContext {
public:
  QeDbDatabase* db = nullptr;
  QeGiRegenType regen = kQeGiStandardDisplay;
  bool plotting = false;
  // Drawing this text raises eQeInvalidInput, to see what is undone on the way out.
  QeString failOn;
  std::vector<std::string> log;
  std::vector<BlkTextCall> texts;
  std::vector<QeGiClipBoundary> clips;
  std::vector<int> clipExtraTypes;
  std::vector<QeGeMatrix3d> stack;
  int depth = 0;
  int maxDepth = 0;

  QeDbDatabase* database() const override { return db; }
  bool isPlotGeneration() const override { return plotting; }

  QeGeMatrix3d modelToWorld() const {
    QeGeMatrix3d m;
    for (const QeGeMatrix3d& each : stack) m = m * each;
    return m;
  }
  void recordText(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, const QeGiTextStyle& style) {
    if (failOn.length() > 0 && message == failOn) throw QeError(eQeInvalidInput);
    BlkTextCall call;
    const QeGeMatrix3d m = modelToWorld();
    call.position = position;
    call.position.transformBy(m);
    call.direction = direction;
    call.direction.transformBy(m);
    call.normal = normal;
    call.text = message;
    call.style = style;
    texts.push_back(call);
    log.push_back("text:" + blkAscii(message));
  }
  std::vector<std::string> textsDrawn() const {
    std::vector<std::string> out;
    for (const BlkTextCall& call : texts) out.push_back(blkAscii(call.text));
    return out;
  }
  int count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : log) n += e == entry ? 1 : 0;
    return n;
  }
  // A nested draw deeper than this is taken for a runaway recursion.
  static constexpr int kDepthLimit = 40;
};

// The geometry both recorders answer alike, over the world or the viewport
// geometry interface.
template <class Geometry>
class BlkGeometryRecorder : public Geometry, public BlkRecorderBase {
public:
  QeGeMatrix3d getModelToWorldTransform() const override { return modelToWorld(); }
  QeGeMatrix3d getWorldToModelTransform() const override { return modelToWorld().inverse(); }
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override {
    stack.push_back(matrix);
    log.push_back("push");
  }
  void pushModelTransformNormal(const QeGeVector3d& normal) override {
    pushModelTransformMatrix(QeGeMatrix3d::planeToWorld(normal));
  }
  void popModelTransform() override {
    if (!stack.empty()) stack.pop_back();
    log.push_back("pop");
  }
  void circle(const QeGePoint3d&, double, const QeGeVector3d&) override {}
  void circle3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&) override {}
  void circularArc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double,
                   std::int32_t) override {}
  void circularArc3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, std::int32_t) override {}
  void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override {}
  void polygon(std::int32_t, const QeGePoint3d*) override {}
  void mesh(std::int32_t, std::int32_t, const QeGePoint3d*, const QeGiEdgeData*, const QeGiFaceData*,
            const QeGiVertexData*) override {}
  void shell(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
             const QeGiFaceData*, const QeGiVertexData*) override {}
  void text(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, double, double, double,
            const QeString&) override {}
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t, bool, const QeGiTextStyle& style) override {
    recordText(position, normal, direction, message, style);
  }
  void xline(const QeGePoint3d&, const QeGePoint3d&) override {}
  void ray(const QeGePoint3d&, const QeGePoint3d&) override {}
  void worldLine(const QeGePoint3d[2]) override {}
  void pushClipBoundary(QeGiClipBoundary* boundary) override {
    clips.push_back(*boundary);
    clipExtraTypes.push_back(0);
    log.push_back("clip");
  }
  void popClipBoundary() override { log.push_back("popclip"); }
};

class BlkWorldRecorder : public QeGiWorldDraw, public BlkGeometryRecorder<QeGiWorldGeometry> {
public:
  mutable QeGiDrawableTraits traits;

  QeGiWorldGeometry& geometry() const override { return const_cast<BlkWorldRecorder&>(*this); }
  QeGiSubEntityTraits& subEntityTraits() const override { return traits; }
  QeGiContext* context() const override { return const_cast<BlkWorldRecorder*>(this); }
  bool regenAbort() const override { return false; }
  QeGiRegenType regenType() const override { return regen; }

  bool draw(const QeGiDrawable* drawable) override {
    if (depth >= kDepthLimit) {
      ADD_FAILURE() << "nested draws without end";
      return false;
    }
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    log.push_back("draw");
    bool done = false;
    try {
      done = drawable->drawWorld(this);
    } catch (...) {
      --depth;
      throw;
    }
    --depth;
    if (!done) log.push_back("declined");
    return done;
  }
  void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override {
    clips.push_back(*boundary);
    clipExtraTypes.push_back(extra ? extra->type() : 0);
    log.push_back("clipEx");
  }
  void setExtents(const QeGePoint3d*) override {}
  void startAttributesSegment() override { log.push_back("attrs"); }
};

class BlkViewportRecorder : public QeGiViewportDraw, public BlkGeometryRecorder<QeGiViewportGeometry>,
                            public QeGiViewport {
public:
  mutable QeGiDrawableTraits traits;
  QeGeMatrix3d modelToEye;

  QeGiViewport& viewport() const override { return const_cast<BlkViewportRecorder&>(*this); }
  QeGiViewportGeometry& geometry() const override { return const_cast<BlkViewportRecorder&>(*this); }
  QeGiSubEntityTraits& subEntityTraits() const override { return traits; }
  QeGiContext* context() const override { return const_cast<BlkViewportRecorder*>(this); }
  bool regenAbort() const override { return false; }
  QeGiRegenType regenType() const override { return regen; }

  QeGeMatrix3d getModelToEyeTransform() const override { return modelToEye; }
  QeGeMatrix3d getEyeToModelTransform() const override { return modelToEye.inverse(); }
  QeGeMatrix3d getWorldToEyeTransform() const override { return modelToEye; }
  QeGeMatrix3d getEyeToWorldTransform() const override { return modelToEye.inverse(); }

  bool draw(const QeGiDrawable* drawable) override {
    if (depth >= kDepthLimit) {
      ADD_FAILURE() << "nested draws without end";
      return false;
    }
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    log.push_back("draw");
    try {
      drawable->drawViewport(this);
    } catch (...) {
      --depth;
      throw;
    }
    --depth;
    return true;
  }
};
