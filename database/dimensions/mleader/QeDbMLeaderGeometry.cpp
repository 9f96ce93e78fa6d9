// What a multileader draws from its stored layout (content, leader lines,
// arrowheads, dog-legs), its extents, its transformation and its explode.

#include <algorithm>
#include <array>
#include <cmath>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeArrays.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeError.h"

namespace {

// Set while an explode draws the leaders alone: the content is taken
// whole, and the built-in arrows are kept here to become solids.
thread_local bool t_leadersOnly = false;
thread_local std::vector<std::array<QeGePoint3d, 3>>* t_arrows = nullptr;

constexpr std::int32_t kArrowMarker = QeDbMLeaderImpl::kArrowMarker;
constexpr std::int32_t kLineMarker = QeDbMLeaderImpl::kLineMarker;
constexpr std::int32_t kDoglegMarker = QeDbMLeaderImpl::kDoglegMarker;
constexpr std::int32_t kTextMarker = QeDbMLeaderImpl::kTextMarker;
constexpr std::int32_t kBlockMarker = QeDbMLeaderImpl::kBlockMarker;

// The properties a multileader shows: its own where its override bit is
// set or it has no style, else its style's.
struct Shown {
  QeCmColor lineColor;
  QeDbObjectId linetypeId;
  std::int32_t lineWeight = -2;
  QeCmColor textColor;
};

Shown shownProperties(const QeDbMLeaderImpl* m) {
  Shown s{m->leaderLineColor, m->leaderLinetypeId, m->leaderLineWeight, m->textColor};
  QeDbObjectPtr object;
  if (m->styleId.isNull() || m->styleId.openObject(object, QeDb::kForRead) != 0) return s;
  const auto* style = dynamic_cast<const QeDbMLeaderStyle*>(object.get());
  if (!style) return s;
  const QeDbMLeaderStyleImpl* st = style->styleImpl();
  if (!(m->overrideFlags & kMLeaderLineColor)) s.lineColor = st->leaderLineColor;
  if (!(m->overrideFlags & kMLeaderLinetype)) s.linetypeId = st->leaderLinetypeId;
  if (!(m->overrideFlags & kMLeaderLineWeight)) s.lineWeight = st->leaderLineWeight;
  if (!(m->overrideFlags & kMLeaderTextColor)) s.textColor = st->textColor;
  return s;
}

QeGeVector3d planeNormal(const QeDbMLeaderAnnotContextImpl& c) { return qedbMLeaderPlaneNormal(c); }

// Where a leader's lines end and its dog-leg runs to; whether the dog-leg
// is drawn.
struct LeaderEnds {
  QeGePoint3d lineEnd;
  QeGePoint3d doglegEnd;
  bool dogleg = false;
};

LeaderEnds leaderEnds(const QeDbMLeaderImpl* m, const MLLeader& leader) {
  LeaderEnds e;
  e.doglegEnd = leader.connectionPoint + leader.doglegVector * leader.doglegLength;
  if (leader.attachmentDirection == 1) {
    e.lineEnd = e.doglegEnd = leader.connectionPoint;
    return e;
  }
  e.dogleg = m->doglegDrawn(leader);
  e.lineEnd = e.dogleg ? leader.connectionPoint : e.doglegEnd;
  return e;
}

// The block of an arrowhead: the entity-level list of the older format
// picks by line index; past the list (and where the list says nothing),
// the entity's own arrowhead.
QeDbObjectId selectArrowheadId(const std::vector<MLArrowhead>& list, const QeDbObjectId& own, int index) {
  const std::size_t n = list.size();
  if (n == 0 || index < 0 || index >= 2 || static_cast<std::size_t>(index) > n) return own;
  const MLArrowhead& first = list[0];
  if (index == 0) return first.isDefault ? (n == 1 ? own : first.arrowheadId) : (n == 1 ? first.arrowheadId : own);
  return first.isDefault ? (n == 1 ? first.arrowheadId : own) : (n == 1 ? own : first.arrowheadId);
}

// The curve of a spline leader through its points; false for fewer than
// two.
bool splineCurve(const std::vector<QeGePoint3d>& fit, const QeGeVector3d& endTangent, QeGeNurbCurve3d& curve) {
  if (fit.size() < 2) return false;
  QeGePoint3dArray points;
  for (const QeGePoint3d& p : fit) points.append(p);
  QeGeVector3d start = fit[1] - fit[0];
  if (start.length() > 0.0) start = start.normal();
  QeGeVector3d end = endTangent.length() > 0.0 ? endTangent : fit.back() - fit[fit.size() - 2];
  if (end.length() > 0.0) end = end.normal();
  curve.setFitData(points, start, end);
  return true;
}

// The built-in arrow, a filled triangle with its tip at the first point.
void arrowTriangle(const QeGePoint3d& tip, const QeGeVector3d& back, const QeGeVector3d& normal, double size,
                   QeGePoint3d corners[3]) {
  const QeGeVector3d side = normal.crossProduct(back).normal() * (size / 6.0);
  const QeGePoint3d base = tip - back * size;
  corners[0] = base + side;
  corners[1] = tip;
  corners[2] = base - side;
}

// An arrowhead block placed at the tip, turned to point along the line
// (`back` runs from the next point to the tip, unit length).
QeSmartPtr<QeDbBlockReference> arrowheadReference(const QeDbMLeader* entity, const QeDbObjectId& block,
                                                  const QeGePoint3d& tip, const QeGeVector3d& back,
                                                  const QeGeVector3d& normal, double size) {
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  if (QeDbDatabase* db = entity->database()) reference->setDatabaseDefaults(db);
  reference->setBlockTableRecord(block);
  reference->setLayer(entity->layerId(), false);
  reference->setNormal(normal);
  reference->setPosition(tip);
  reference->setScaleFactors(QeGeScale3d(size, size, size));
  const QeGeMatrix3d plane = QeGeMatrix3d::planeToWorld(normal);
  const QeGeVector3d xAxis(plane.entry[0][0], plane.entry[1][0], plane.entry[2][0]);
  reference->setRotation(xAxis.angleTo(back, normal));
  return reference;
}

// The text box grown by the gap along both of its axes, closed (five
// points: top left, top right, bottom right, bottom left, top left).
std::array<QeGePoint3d, 5> grownTextBox(const QeDbMText* text, double gap) {
  const std::array<QeGePoint3d, 4> c = QeDbMLeaderImpl::getTextBoxCorners(text);
  QeGeVector3d d = text->direction();
  if (d.length() > 0.0) d = d.normal();
  const QeGeVector3d n = text->normal();
  const double r = gap / std::sin(M_PI / 4.0);
  const QeGeVector3d p = (d * r).rotateBy(M_PI / 4.0, n);
  const QeGeVector3d q = (d * r).rotateBy(-M_PI / 4.0, n);
  return {c[0] - q, c[1] + p, c[2] + q, c[3] - p, c[0] - q};
}

// Edges of the text frame: all four, or those of the mask (1 left, 2 top,
// 4 right, 8 bottom).
void drawTextFrame(QeGiGeometry& geometry, int mask, double gap, const QeDbMText* text) {
  if (!(std::fabs(text->measuredWidth()) > 1e-100 && std::fabs(text->measuredHeight()) > 1e-100)) return;
  const std::array<QeGePoint3d, 5> c = grownTextBox(text, gap);
  const QeGeVector3d normal = text->normal();
  if (mask == 15) {
    geometry.polyline(5, c.data(), &normal);
    return;
  }
  const struct {
    int bit;
    int from;
  } edges[] = {{2, 0}, {4, 1}, {8, 2}, {1, 3}};
  for (const auto& e : edges)
    if (mask & e.bit) geometry.polyline(2, c.data() + e.from, &normal);
}

}  // namespace

QeGeVector3d qedbMLeaderPlaneNormal(const QeDbMLeaderAnnotContextImpl& c) {
  QeGeVector3d n = c.planeXAxis.crossProduct(c.planeYAxis);
  if (!(n.length() > 1e-12)) return QeGeVector3d(0.0, 0.0, 1.0);
  n = n.normal();
  return c.planeNormalReversed ? -n : n;
}

namespace {

// A stored value the text refuses (out of its range) leaves the text's
// own: a damaged record still draws.
template <class Set>
void setIfAccepted(Set&& set) {
  try {
    set();
  } catch (const QeError& error) {
    if (error.code() != eQeInvalidInput && error.code() != eQeNotApplicable) throw;
  }
}

}  // namespace

QeSmartPtr<QeDbMText> QeDbMLeaderImpl::mtextFromContent(const QeDbMLeaderAnnotContextImpl& c) const {
  const MLContent_Text* t = c.textContent();
  if (!t) return QeSmartPtr<QeDbMText>();
  QeSmartPtr<QeDbMText> text = QeDbMText::createObject();
  if (QeDbDatabase* db = database()) text->setDatabaseDefaults(db);
  text->setNormal(t->normal.length() > 1e-10 ? t->normal : QeGeVector3d(0.0, 0.0, 1.0));
  if (t->direction.length() > 1e-10) text->setDirection(t->direction);
  text->setLocation(t->location);
  if (!t->textStyleId.isNull()) text->setTextStyle(t->textStyleId);
  text->setColor(t->color, true);
  // An attachment never set, or out of range, is taken as left.
  text->setHorizontalMode(t->attachment >= 1 && t->attachment <= 3 ? t->attachment - 1 : 0);
  if (c.textHeight > 1e-10) text->setTextHeight(c.textHeight);
  setIfAccepted([&] { text->setFlowDirection(t->flowDirection); });
  setIfAccepted([&] { text->setLineSpacingFactor(t->lineSpacingFactor); });
  setIfAccepted([&] { text->setLineSpacingStyle(t->lineSpacingStyle); });
  if (std::fabs(t->width) > 1e-10) text->setWidth(t->width);
  const bool underlined =
      textAttachmentDirection == 0 && (c.textLeftAttachment == 8 || c.textRightAttachment == 8);
  text->setContents(underlined ? QeString(u"\\L") + t->text : t->text);
  text->setBackgroundFillColor(t->backgroundColor);
  if (t->backgroundScaleFactor > 0.0) setIfAccepted([&] { text->setBackgroundScaleFactor(t->backgroundScaleFactor); });
  text->setBackgroundTransparency(t->backgroundTransparency);
  text->setBackgroundFill(t->backgroundFillOn);
  text->setUseBackgroundColor(t->backgroundUseWindowColor);
  const QeDbObjectId layer = const_cast<QeDbMLeaderImpl*>(this)->layerId();
  if (!layer.isNull()) text->setLayer(layer, false);
  setIfAccepted([&] { text->setColumnType(t->columnType); });
  if (t->columnType != 0 && text->columnType() == t->columnType) {
    text->setColumnFlowReversed(t->columnFlowReversed);
    if (std::fabs(t->columnWidth) > 1e-10) text->setWidth(t->columnWidth);
    const int count = static_cast<int>(t->columnHeights.size());
    if (t->columnType == 2) {
      setIfAccepted([&] { text->setDynamicColumns(t->columnWidth, t->columnGutter, t->columnAutoHeight); });
      if (!t->columnAutoHeight && count > 0) {
        setIfAccepted([&] { text->setColumnCount(count); });
        for (int i = 0; i < count; ++i)
          setIfAccepted([&] { text->setColumnHeight(i, t->columnHeights[static_cast<std::size_t>(i)]); });
      }
    } else if (t->columnType == 1) {
      setIfAccepted([&] { text->setStaticColumns(t->columnWidth, t->columnGutter, count); });
    }
  }
  return text;
}

QeSmartPtr<QeDbMText> qedbMLeaderContentText(const QeDbMLeaderImpl* m, const QeDbMLeaderAnnotContextImpl& c) {
  return m->mtextFromContent(c);
}

void QeDbMLeaderImpl::setTextContentFromMText(QeDbMLeaderAnnotContextImpl& c, const QeDbMText* text) {
  MLContent_Text* t = c.textContent();
  if (!t) throw QeError(eQeNotApplicable);
  if (!text) throw QeError(eQeNullObjectPointer);
  t->normal = text->normal();
  t->direction = text->direction();
  t->textStyleId = text->textStyle();
  textStyleId = t->textStyleId;
  t->color = text->color();
  t->attachment = static_cast<std::int16_t>(text->horizontalMode() + 1);
  c.textHeight = text->textHeight();
  t->flowDirection = static_cast<std::int16_t>(text->flowDirection());
  t->lineSpacingFactor = text->lineSpacingFactor();
  t->lineSpacingStyle = static_cast<std::int16_t>(text->lineSpacingStyle());
  t->width = text->width();
  t->text = text->contents();
  t->backgroundFillOn = text->backgroundFillOn();
  t->backgroundUseWindowColor = text->useBackgroundColorOn();
  t->backgroundColor = text->backgroundFillColor();
  t->backgroundScaleFactor = text->backgroundScaleFactor();
  t->backgroundTransparency = text->backgroundTransparency();
  // The location lies in the content's plane.
  const QeGeVector3d normal = qedbMLeaderPlaneNormal(c);
  const QeGePoint3d location = text->location();
  t->location = location - normal * (location - c.planeOrigin).dotProduct(normal);
  QeGeVector3d up = t->normal.crossProduct(t->direction);
  if (up.length() > 1e-10) up = up.normal();
  c.contentBasePoint = t->location - t->direction * c.landingGap - up * (0.5 * c.textHeight);
}

namespace {

// The style a multileader is shown with: its own, or when its id opens
// nothing the effective one.
struct ShownStyle {
  explicit ShownStyle(const QeDbMLeader* entity) {
    style = entity->mleaderImpl()->openStyle(holder);
    if (style) return;
    effective = QeDbMLeaderImpl::effectiveStyle(entity);
    style = effective->styleImpl();
  }
  QeDbObjectPtr holder;
  QeSmartPtr<QeDbMLeaderStyle> effective;
  const QeDbMLeaderStyleImpl* style = nullptr;
};

}  // namespace

bool QeDbMLeaderImpl::hasNoConsecutiveDuplicates(std::vector<QeGePoint3d>& points) {
  const std::size_t before = points.size();
  points.erase(std::unique(points.begin(), points.end(),
                           [](const QeGePoint3d& a, const QeGePoint3d& b) { return b.isEqualTo(a); }),
               points.end());
  return points.size() == before;
}

QeSmartPtr<QeDbBlockReference> QeDbMLeader::blockContentWithAttributes(const MLContent_Block& b,
                                                                       const QeDbMLeaderStyleImpl* style,
                                                                       bool exploding) const {
  const QeDbMLeaderImpl* m = mleaderImpl();
  QeSmartPtr<QeDbBlockReference> reference = m->makeBlockContentReference(b, style);
  const QeGeMatrix3d transform = reference->blockTransformForScale();
  QeDbDatabase* db = m->database();
  for (const MLBlockAttribute& value : m->blockAttributes) {
    QeDbObjectPtr object;
    if (value.attributeDefinitionId.isNull() || value.attributeDefinitionId.openObject(object, QeDb::kForRead) != 0)
      continue;
    const auto* definition = dynamic_cast<const QeDbAttributeDefinition*>(object.get());
    if (!definition) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbAttributeDefinition::desc());
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
    if (db) attribute->setDatabaseDefaults(db);
    if (exploding) {
      attribute->setFromDefinition(definition, QeGeMatrix3d::kIdentity);
      attribute->transformBy(transform);
    } else {
      attribute->setFromDefinition(definition, transform);
      // A mirrored content keeps its values readable.
      if ((b.scale.x < -1e-10) != m->textDirectionNegative) attribute->mirrorInY(!attribute->isMirroredInY());
      if ((b.scale.y < -1e-10) != m->textDirectionNegative) attribute->mirrorInX(!attribute->isMirroredInX());
    }
    attribute->setTextString(value.text);
    // Placed against the text's own metrics; without a database its
    // position stays as the definition gave it.
    if (db) attribute->adjustAlignment(db);
    reference->appendAttribute(attribute.get());
  }
  return reference;
}

bool QeDbMLeader::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbMLeaderImpl* m = mleaderImpl();
  const QeGiRegenType regen = worldDraw->regenType();
  if (regen == kQeGiForExtents) {
    QeGeExtents3d box;
    leaderExtents(QeDbMLeaderImpl::currentContext(this), box, false);
    if (box.isValidExtents()) {
      const QeGePoint3d corners[2] = {box.minPoint(), box.maxPoint()};
      worldDraw->geometry().setExtents(corners);
    }
    return true;
  }
  if (m->enableAnnotationScale && regen < kQeGiSaveWorldDrawForProxy) return false;
  if (const QeDbMLeaderAnnotContextImpl* c = QeDbMLeaderImpl::contextForDraw(this)) draw(worldDraw, *c);
  return true;
}

void QeDbMLeader::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  if (const QeDbMLeaderAnnotContextImpl* c = QeDbMLeaderImpl::contextForDraw(this, viewportDraw))
    draw(viewportDraw, *c);
}

// An annotative multileader draws at the scale of the viewport being drawn
// (a layout's viewport has its own), else at the current annotation scale;
// without data for that scale it shows as every annotative entity does.
const QeDbMLeaderAnnotContextImpl* QeDbMLeaderImpl::contextForDraw(const QeDbMLeader* entity,
                                                                   QeGiViewportDraw* viewportDraw) {
  QeDbMLeaderImpl* m = entity->mleaderImpl();
  if (!m->enableAnnotationScale) return &m->defaultContext;
  if (!viewportDraw) {
    QeSmartPtr<QeDbObjectContextData> data = entity->currentContextData();
    return data ? recordOfContextData(entity, data.get()) : nullptr;
  }
  bool shown = true;
  QeSmartPtr<QeDbObjectContextData> data = qedbContextDataForViewportDraw(entity, viewportDraw, shown);
  if (!shown) return nullptr;
  // The default scale's data comes back as none.
  if (!data) data = entity->defaultContextData();
  return data ? recordOfContextData(entity, data.get()) : &m->defaultContext;
}

void QeDbMLeader::draw(QeGiCommonDraw* worldDraw, const QeDbMLeaderAnnotContextImpl& c) const {
  const QeDbMLeaderImpl* m = mleaderImpl();
  QeGiGeometry& geometry = *worldDraw->rawGeometry();
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  const bool exploding = worldDraw->regenType() == kQeGiForExplode;
  const Shown shown = shownProperties(m);
  const QeEntityColor own = entityColor();
  auto setColor = [&](const QeCmColor& color) {
    traits.setTrueColor(color.isByBlock() || (color.isByAci() && color.colorIndex() == 0) ? own : color.entityColor());
  };

  // Content (an explode takes it whole, not drawn; the text's frame and
  // underlines are drawn all the same).
  const MLContent_Block* b = t_leadersOnly ? nullptr : c.blockContent();
  QeSmartPtr<QeDbMText> text =
      b || (t_leadersOnly && c.blockContent()) ? QeSmartPtr<QeDbMText>() : qedbMLeaderContentText(m, c);
  if (b && !b->blockRecordId.isNull()) {
    ShownStyle shownStyle(this);
    const QeDbMLeaderStyleImpl* style = shownStyle.style;
    QeSmartPtr<QeDbBlockReference> reference = blockContentWithAttributes(*b, style, exploding);
    if (reference->color().isByBlock()) {
      QeCmColor shownColor;
      shownColor.setColor(own.rawColor());
      reference->setColor(shownColor, true);
    }
    traits.setSelectionMarker(kBlockMarker);
    geometry.draw(reference.get());
  } else if (text) {
    if (!t_leadersOnly) {
      text->setLayer(layerId(), false);
      setColor((m->overrideFlags & kMLeaderTextColor) ? c.textContent()->color : shown.textColor);
      traits.setSelectionMarker(kTextMarker);
      geometry.draw(text.get());
    }
    // The frame and underlines go in the leaders' colour.
    setColor(shown.lineColor);
    if (m->leaderLineType != 0 && !text->contents().isEmpty() && std::fabs(text->measuredWidth()) > 1e-100 &&
        std::fabs(text->measuredHeight()) > 1e-100) {
      if (m->enableFrameText) {
        if (exploding) {
          traits.setColor(0);
          traits.setLineWeight(-2);
        }
        traits.setSelectionMarker(QeDbMLeaderImpl::kFrameMarker);
        drawTextFrame(geometry, 15, c.landingGap, text.get());
      } else {
        drawTextUnderlines(worldDraw, c, text.get(), shown.lineWeight);
      }
    }
  }
  if (m->leaderLineType == 0) return;

  // Leaders.
  const QeGeVector3d normal = planeNormal(c);
  for (const MLLeader& leader : c.leaders) {
    const LeaderEnds ends = leaderEnds(m, leader);
    traits.setSelectionMarker(QeDbMLeaderImpl::markerOf(kDoglegMarker, leader.leaderIndex));
    for (const MLLeaderLine& line : leader.lines) {
      const QeCmColor& color = (line.lineOverrideFlags & kMLLineColor) ? line.lineColor : shown.lineColor;
      setColor(color);
      const int type = (line.lineOverrideFlags & kMLLineType) ? line.lineType : m->leaderLineType;
      std::vector<QeGePoint3d> points = line.vertices;
      if (type == 1 || type == 2) points.push_back(ends.lineEnd);
      const double size = (line.lineOverrideFlags & kMLLineArrowSize) ? line.arrowheadSize : c.arrowheadSize;
      traits.setSelectionMarker(QeDbMLeaderImpl::markerOf(kArrowMarker, line.lineIndex));
      drawArrowhead(worldDraw, c, points, size, line.lineIndex);
      traits.setSelectionMarker(QeDbMLeaderImpl::markerOf(kLineMarker, line.lineIndex));
      if (shown.lineWeight != -2 || exploding) traits.setLineWeight(static_cast<std::int16_t>(shown.lineWeight));
      if (points.size() < 2) continue;
      if (type == 1) {
        geometry.polyline(static_cast<std::int32_t>(points.size()), points.data(), &normal);
      } else if (type == 2) {
        // A curve cannot pass twice through one point: such a line is not
        // drawn (its arrowhead is), as its sub-entity is not made.
        if (!QeDbMLeaderImpl::hasNoConsecutiveDuplicates(points)) continue;
        const QeGeVector3d endTangent = leader.attachmentDirection == 0 ? leader.doglegVector : QeGeVector3d();
        QeGeNurbCurve3d curve;
        if (!splineCurve(points, endTangent, curve)) continue;
        geometry.nurbs(curve);
        // The spline's frame is shown, not kept: an explode leaves it out.
        std::vector<QeGePoint3d> frame;
        for (int i = 0; i < curve.numControlPoints(); ++i) frame.push_back(curve.controlPointAt(i));
        QeDbDatabase* db = exploding || frame.size() < 2 ? nullptr : qedbsimple::drawingDatabase(this, worldDraw);
        if (db && db->getSPLFRAME()) {
          traits.setLineType(qedbsimple::continuousLinetype(db));
          geometry.polyline(static_cast<std::int32_t>(frame.size()), frame.data(), &normal);
        }
      }
    }
    if (ends.dogleg) {
      traits.setSelectionMarker(QeDbMLeaderImpl::markerOf(kDoglegMarker, leader.leaderIndex));
      const QeGePoint3d dogleg[2] = {ends.lineEnd, ends.doglegEnd};
      geometry.polyline(2, dogleg, &normal);
    }
  }
}

// The arrowhead at the first point of a line; the line then starts at the
// arrowhead's back unless the arrowhead keeps the line to its tip. Lines of
// fewer than two points and segments shorter than two arrowheads get none.
void QeDbMLeader::drawArrowhead(QeGiCommonDraw* worldDraw, const QeDbMLeaderAnnotContextImpl& c,
                                std::vector<QeGePoint3d>& points, double size, int lineIndex) const {
  if (std::fabs(size) <= 1e-10 || points.size() < 2) return;
  QeGeVector3d back = points[0] - points[1];
  if (back.length() < 2.0 * size) return;
  back = back.normal();
  const QeGeVector3d normal = planeNormal(c);
  const QeDbMLeaderImpl* m = mleaderImpl();
  const QeDbObjectId block = selectArrowheadId(m->arrowheads, m->arrowheadId, lineIndex);
  if (!block.isNull()) {
    QeSmartPtr<QeDbBlockReference> reference = arrowheadReference(this, block, points[0], back, normal, size);
    worldDraw->rawGeometry()->draw(reference.get());
    if (isLineKeepingArrowhead(arrowheadBlockName(block))) return;
  } else {
    QeGePoint3d corners[3];
    arrowTriangle(points[0], back, normal, size, corners);
    if (t_arrows) {
      t_arrows->push_back({corners[0], corners[1], corners[2]});
    } else {
      // Filled as FILLMODE says; the lines after it keep their own traits.
      QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
      const std::int32_t fill = traits.fillType();
      const std::uint32_t flags = traits.drawFlags();
      QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw);
      traits.setFillType(!db || db->getFILLMODE() ? kQeGiFillAlways : kQeGiFillNever);
      traits.setDrawFlags(16);
      worldDraw->rawGeometry()->polygon(3, corners);
      traits.setFillType(fill);
      traits.setDrawFlags(flags);
    }
  }
  points[0] -= back * size;
}

// Leader points (and arrowhead corners) of one record.
void QeDbMLeader::leaderExtents(const QeDbMLeaderAnnotContextImpl& c, QeGeExtents3d& box, bool arrowheads) const {
  const QeDbMLeaderImpl* m = mleaderImpl();
  const QeGeVector3d normal = planeNormal(c);
  for (const MLLeader& leader : c.leaders) {
    const LeaderEnds ends = leaderEnds(m, leader);
    for (const MLLeaderLine& line : leader.lines) {
      box.addPoint(ends.lineEnd);
      for (const QeGePoint3d& p : line.vertices) box.addPoint(p);
      if (ends.dogleg) box.addPoint(ends.doglegEnd);
      if (!arrowheads || line.vertices.empty()) continue;
      const QeGePoint3d second = line.vertices.size() > 1 ? line.vertices[1] : ends.lineEnd;
      QeGeVector3d back = line.vertices[0] - second;
      const double size = c.arrowheadSize;
      if (std::fabs(size) <= 1e-10 || back.length() < 2.0 * size) continue;
      const QeDbObjectId block = selectArrowheadId(m->arrowheads, m->arrowheadId, line.lineIndex);
      if (!block.isNull()) {
        QeGeExtents3d shown;
        QeSmartPtr<QeDbBlockReference> reference =
            arrowheadReference(this, block, line.vertices[0], back.normal(), normal, size);
        if (reference->getGeomExtents(shown) == 0 && shown.isValidExtents()) box.addExt(shown);
        continue;
      }
      QeGePoint3d corners[3];
      arrowTriangle(line.vertices[0], back.normal(), normal, size, corners);
      for (const QeGePoint3d& p : corners) box.addPoint(p);
    }
  }
}

int QeDbMLeader::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  const QeDbMLeaderImpl* m = mleaderImpl();
  const QeDbMLeaderAnnotContextImpl& c = QeDbMLeaderImpl::currentContext(this);
  QeGeExtents3d box;
  // Content and leaders of one record.
  if (const MLContent_Block* b = c.blockContent(); b && !b->blockRecordId.isNull()) {
    // Scaled and turned as drawn: by the style unless the entity overrides
    // it (without a style, by the content's own), the scale checked.
    QeDbObjectPtr styleHolder;
    QeSmartPtr<QeDbBlockReference> reference = m->makeBlockContentReference(*b, m->openStyle(styleHolder));
    reference->setScaleFactors(reference->scaleFactors());
    QeGeExtents3d content;
    if (reference->getGeomExtents(content) == 0 && content.isValidExtents()) box.addExt(content);
  } else if (QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(m, c)) {
    QeGeExtents3d content;
    if (text->getGeomExtents(content) == 0 && content.isValidExtents()) {
      box.addExt(content);
      // The landing gap along the text, and across it for a frame.
      const QeGeVector3d d = text->direction() * c.landingGap;
      std::vector<QeGeVector3d> grown{d};
      if (m->enableFrameText) grown.push_back(d.crossProduct(text->normal()));
      for (const QeGeVector3d& g : grown)
        for (const QeGePoint3d& corner : {content.minPoint(), content.maxPoint()}) {
          box.addPoint(corner + g);
          box.addPoint(corner - g);
        }
    }
  }
  leaderExtents(c, box, true);
  extents = box;
  return 0;
}

// Every context record, the entity's own first, then those of its
// per-scale data.
std::vector<QeDbMLeaderAnnotContextImpl*> QeDbMLeader::contextRecords() const {
  std::vector<QeDbMLeaderAnnotContextImpl*> records{&mleaderImpl()->defaultContext};
  const QeDbContextDataManager* manager = mleaderImpl()->contextData();
  const QeDbContextDataSet* set = manager ? manager->dataSetFor(QeString(kQeDbAnnotationScales)) : nullptr;
  for (int i = 0; set && i < set->count(); ++i) {
    auto* data = dynamic_cast<QeDbMLeaderObjectContextData*>(set->entryAt(i).data.get());
    QeDbMLeaderAnnotContextImpl* record = data ? data->mleaderImpl()->m_record.get() : nullptr;
    if (record && record != records.front()) records.push_back(record);
  }
  return records;
}

int QeDbMLeader::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  const std::vector<QeDbMLeaderAnnotContextImpl*> records = contextRecords();
  // Every record is checked before any is changed: a transformation is
  // done whole or not at all.
  for (const QeDbMLeaderAnnotContextImpl* c : records)
    if ((c->contentKind == 0) != !c->content || (c->content && c->content->kind != c->contentKind))
      return eQeNotApplicable;
  QeDbMLeaderImpl* m = mleaderImpl();
  // A mirror shows against the current UCS: the way its axes read.
  const QeDbDatabase* db = database();
  const QeGeVector3d ucsX = db ? db->getUCSXDIR() : QeGeVector3d(1.0, 0.0, 0.0);
  const QeGeVector3d ucsY = db ? db->getUCSYDIR() : QeGeVector3d(0.0, 1.0, 0.0);
  for (QeDbMLeaderAnnotContextImpl* c : records) {
    for (MLLeader& leader : c->leaders) {
      leader.connectionPoint.transformBy(matrix);
      leader.doglegVector.transformBy(matrix);
      for (MLLeaderLine& line : leader.lines)
        for (QeGePoint3d& p : line.vertices) p.transformBy(matrix);
    }
    c->contentBasePoint.transformBy(matrix);
    // Which way the plane's X axis ran before: a mirror shows in the change.
    const bool fx = ucsX.dotProduct(c->planeXAxis) < 0.0;
    c->planeOrigin.transformBy(matrix);
    c->planeXAxis.transformBy(matrix);
    c->planeYAxis.transformBy(matrix);
    if (MLContent_Text* t = c->textContent()) {
      t->location.transformBy(matrix);
      t->normal.transformBy(matrix);
      t->direction.transformBy(matrix);
      if (t->normal.length() > 1e-10) t->normal = t->normal.normal();
      if (t->direction.length() > 1e-10) t->direction = t->direction.normal();
    } else if (MLContent_Block* b = c->blockContent()) {
      // The placement the fields stand for, moved, split back into fields:
      // a mirror shows as a negative X scale, not as a block turned over.
      // The fields, not the filed matrix, are what the block is drawn from.
      const QeGeVector3d oldNormal = b->normal.length() > 1e-10 ? b->normal.normal() : QeGeVector3d(0.0, 0.0, 1.0);
      const QeGeMatrix3d placed = matrix * QeGeMatrix3d::rotation(b->rotation, oldNormal) *
                                  QeGeMatrix3d::planeToWorld(oldNormal) *
                                  QeGeMatrix3d::scaling(QeGeScale3d(b->scale.x, b->scale.y, b->scale.z));
      b->location.transformBy(matrix);
      b->transform = matrix * b->transform;
      if (QeDbBlockPlacement moved; qedbDecomposeBlockTransform(placed, moved)) {
        b->scale = QeGeVector3d(moved.scale.sx, moved.scale.sy, moved.scale.sz);
        b->rotation = moved.rotation;
        b->normal = moved.normal;
      } else {
        QeGeVector3d normal = oldNormal;
        normal.transformBy(matrix);
        if (normal.length() > 1e-10) b->normal = normal.normal();
      }
      // A mirror turns the plane one axis only: the content reads the
      // right way again with its X axis turned back.
      const bool bx = ucsX.dotProduct(c->planeXAxis) < 0.0;
      const bool by = ucsY.dotProduct(c->planeYAxis) < 0.0;
      if (bx != by) {
        if (fx != bx) {
          c->planeXAxis = -c->planeXAxis;
          // The flag is the entity's: turned once, whatever the number of records.
          if (c == records.front()) m->textDirectionNegative = !m->textDirectionNegative;
        } else {
          c->planeYAxis = -c->planeYAxis;
        }
      }
    }
  }
  transformXData(matrix);
  return 0;
}

int QeDbMLeader::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  if (!matrix.isUniScaledOrtho()) return eQeExplodeBeforeTransform;
  QeRxObjectPtr made = duplicate();
  QeDbMLeaderPtr mleader = QeDbMLeader::cast(made.get());
  if (!mleader) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbMLeader::desc());
  if (int rc = mleader->transformByImpl(matrix)) return rc;
  copy = mleader;
  return 0;
}

// The content whole (a multiline text or a block reference), then the
// pieces the leaders draw.
int QeDbMLeader::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  const QeDbMLeaderImpl* m = mleaderImpl();
  const QeDbMLeaderAnnotContextImpl& c = QeDbMLeaderImpl::currentContext(this);
  std::vector<QeDbEntityPtr> pieces;
  if (const MLContent_Block* b = c.blockContent(); b && !b->blockRecordId.isNull()) {
    ShownStyle shownStyle(this);
    const QeDbMLeaderStyleImpl* style = shownStyle.style;
    QeSmartPtr<QeDbBlockReference> reference = blockContentWithAttributes(*b, style, true);
    reference->setLayer(layerId(), false);
    pieces.push_back(reference);
  } else if (QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(m, c)) {
    text->setPropertiesFrom(this);
    pieces.push_back(text);
  }
  std::vector<std::array<QeGePoint3d, 3>> arrows;
  struct LeadersOnly {
    explicit LeadersOnly(std::vector<std::array<QeGePoint3d, 3>>* kept) {
      t_leadersOnly = true;
      t_arrows = kept;
    }
    ~LeadersOnly() {
      t_leadersOnly = false;
      t_arrows = nullptr;
    }
  } leadersOnly(&arrows);
  // Spline leaders stay splines, as an ordinary leader's do; with no leader
  // lines drawn (and no frame) the content alone is the explode.
  const std::size_t content = pieces.size();
  if (const int rc = qeGiExplodeAs(QeGiExplodeKind::kLeader, this, pieces))
    if (rc != eQeCannotExplodeEntity || content == 0) return rc;
  // The built-in arrows as filled solids in the content plane.
  const QeGeVector3d normal = planeNormal(c);
  const QeGeMatrix3d toPlane = QeGeMatrix3d::planeToWorld(normal).inverse();
  for (const std::array<QeGePoint3d, 3>& arrow : arrows) {
    QeSmartPtr<QeDbSolid> solid = QeDbSolid::createObject();
    solid->setPropertiesFrom(this);
    solid->setNormal(normal);
    const QeGePoint3d corners[4] = {arrow[0], arrow[1], arrow[2], arrow[2]};
    for (std::uint16_t i = 0; i < 4; ++i) {
      QeGePoint3d p = corners[i];
      p.transformBy(toPlane);
      solid->setPointAt(i, p);
    }
    pieces.push_back(solid);
  }
  entities.insert(entities.end(), pieces.begin(), pieces.end());
  return 0;
}

// Underlines of the sides whose leaders attach under the text (types 5, 6
// and 8), and the top or bottom edge of leaders attached there (type 10).
void QeDbMLeader::drawTextUnderlines(QeGiCommonDraw* worldDraw, const QeDbMLeaderAnnotContextImpl& c,
                                     const QeDbMText* text, std::int32_t lineWeight) const {
  const MLContent_Text* content = c.textContent();
  if (!content) return;
  int edges = 0;
  bool haveLower = false, haveSix = false;
  QeGePoint3d lower[2], six[2];
  std::array<QeGePoint3d, 4> box{};
  bool boxTaken = false;
  for (const MLLeader& leader : c.leaders) {
    if (leader.attachmentDirection != 0) {
      if (c.textTopAttachment != 10 && c.textBottomAttachment != 10) continue;
      if (!boxTaken) {
        box = QeDbMLeaderImpl::getTextBoxCorners(text);
        boxTaken = true;
      }
      const QeGePoint3d top = box[0] + (box[1] - box[0]) * 0.5;
      const QeGePoint3d bottom = box[3] + (box[2] - box[3]) * 0.5;
      const QeGePoint3d& at = leader.connectionPoint;
      const bool atTop = (bottom - at).lengthSqrd() > (top - at).lengthSqrd();
      if (atTop && c.textTopAttachment == 10) edges |= 2;
      if (!atTop && c.textBottomAttachment == 10) edges |= 8;
      continue;
    }
    const bool left = leader.doglegVector.isCodirectionalTo(content->direction);
    const int type = left ? c.textLeftAttachment : c.textRightAttachment;
    if (type != 5 && type != 6 && type != 8) continue;
    QeGePoint3d* segment = type == 5 ? lower : six;
    segment[0] = leader.connectionPoint + leader.doglegVector * leader.doglegLength;
    segment[1] = leader.connectionPoint +
                 leader.doglegVector * (leader.doglegLength + text->measuredWidth() + c.landingGap);
    (type == 5 ? haveLower : haveSix) = true;
  }
  if (!haveLower && !haveSix && edges == 0) return;
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  if (lineWeight != -2 || worldDraw->regenType() == kQeGiForExplode)
    traits.setLineWeight(static_cast<std::int16_t>(lineWeight));
  traits.setSelectionMarker(QeDbMLeaderImpl::kFrameMarker);
  QeGiGeometry& geometry = *worldDraw->rawGeometry();
  if (haveSix) geometry.polyline(2, six, &content->normal);
  if (haveLower) geometry.polyline(2, lower, &content->normal);
  if (edges) drawTextFrame(geometry, edges, c.landingGap, text);
}
