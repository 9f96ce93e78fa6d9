// Drawing of single-line text, attributes and attribute definitions: one
// styled text primitive in the text's plane.

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeDbText.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/QeMTextFormat.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeEntityColor.h"
#include "fonts/QeGiDefaultContext.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

// Null when there is no draw context, no graphics context behind it or no database in that.
// Callers then fall back on the entity's own database or on attribute mode 1.
QeDbDatabase* contextDatabase(const QeGiCommonDraw* drawContext) {
  QeGiContext* context = drawContext ? drawContext->context() : nullptr;
  return context ? context->database() : nullptr;
}

// The record is reached through the object in `holder`, so the caller keeps `holder` alive for as
// long as it uses the returned pointer. Null stands for a null id, a failed open or an object that
// is no text style.
QeDbTextStyleRecord* openStyle(const QeDbObjectId& styleId, QeDbObjectPtr& holder) {
  if (styleId.isNull() || styleId.openObject(holder) != 0 || !holder) return nullptr;
  return qedbTextStyle(holder.get());
}

bool isLeftBaseline(const QeDbTextImpl* t) { return t->m_verticalMode == 0 && t->m_horizontalMode == 0; }

// A style changed since the text was last aligned moves the text's
// position along; the text is re-aligned once and stamped.
void refreshAlignment(const QeDbText* text) {
  QeDbTextImpl* t = text->textImpl();
  // Left baseline text has no alignment to redo. Modes above 3 (vertical) or 5 (horizontal) are
  // outside the range handled here, and such text keeps its stored position.
  if (isLeftBaseline(t) || t->m_verticalMode > 3 || t->m_horizontalMode > 5) return;
  QeDbObjectPtr holder;
  QeDbTextStyleRecord* style = openStyle(t->m_textStyle, holder);
  if (!style) return;
  const std::int32_t revision = style->changeCounter();
  // The counter kept from the last alignment equals the style's until the style changes, so an
  // ordinary redraw stops here without touching the text.
  if (revision == t->m_styleRevision) return;
  QeDbText* writable = const_cast<QeDbText*>(text);
  // Remembers whether this call raised the open mode, so that the downgrade at the end undoes just
  // that and leaves a text the caller already had open for write as it was.
  const bool upgraded = !writable->isWriteEnabled();
  if (upgraded && writable->upgradeToWrite() != 0) return;
  try {
    writable->adjustAlignment(nullptr);
    // Stamped after the alignment has succeeded: if adjustAlignment throws, the old revision stays
    // and the next draw tries again.
    t->m_styleRevision = revision;
    // The position was changed in the middle of a draw, so the modified mark is taken back before
    // the text returns to its former open mode.
    writable->setGraphicsModified(false);
  } catch (const QeError&) {
    // A text that cannot be re-aligned is drawn where it is.
  }
  if (upgraded) writable->downgradeFromWrite();
}

}  // namespace

// Answers a default style when the record cannot be opened, so a caller cannot tell failure from
// the result. The style is returned by value and stays valid after the record's holder is gone.
QeGiTextStyle qedbGiTextStyleOf(const QeDbObjectId& styleId) {
  QeDbObjectPtr holder;
  QeDbTextStyleRecord* record = openStyle(styleId, holder);
  if (!record || !record->textStyleImpl()) return QeGiTextStyle();
  return static_cast<const QeGiTextStyle&>(*record->textStyleImpl());
}

// Measures `string` in the style and oblique angle of `text`, but with the size and width factor
// passed in. On false, for a null text or a style without a font, `out` is left untouched.
bool qedbMeasureText(const QeDbText* text, const QeString& string, double textSize, double xScale,
                     QeDbTextExtents& out) {
  if (!text) return false;
  QeGiTextStyle style = qedbGiTextStyleOf(text->textStyle());
  style.textSize = textSize;
  style.widthFactor = xScale;
  style.obliquingAngle = text->oblique();
  const QeGiDefaultContext context(text->database());
  const QeStyleFonts fonts = context.styleFonts(style);
  if (!fonts.font) return false;
  QeGePoint3d minPoint, maxPoint, end;
  context.textExtents(style, string.c_str(), -1, 0, minPoint, maxPoint, &end);
  out = QeDbTextExtents();
  out.min = QeGePoint2d(minPoint.x, minPoint.y);
  out.max = QeGePoint2d(maxPoint.x, maxPoint.y);
  out.end = QeGePoint2d(end.x, end.y);
  out.hasFont = true;
  out.trueType = !fonts.font->isShxFont();
  out.vertical = style.isVertical();
  out.styleBackward = (style.styleFlags & QeGiTextStyle::kBackward) != 0;
  out.styleUpsideDown = (style.styleFlags & QeGiTextStyle::kUpsideDown) != 0;
  const double above = fonts.font->getAbove();
  // Depth below the baseline as a share of the height above it: above 0.8 and below -0.2 give
  // 0.25. A height of about zero gives 0 instead of a division by it.
  out.depthRatio = std::abs(above) > 1e-10 ? std::abs(fonts.font->getBelow()) / above : 0.0;
  return true;
}

// Looks up the scale data for this viewport, which may also clear `shown`; then nothing is drawn.
// A null `string` makes drawText choose the text's own content, while attribute definitions pass
// their tag.
void QeDbText::drawTextAtDrawnScale(QeGiViewportDraw* viewportDraw, const QeString* string) const {
  bool shown = true;
  const QeSmartPtr<QeDbObjectContextData> data = qedbContextDataForViewportDraw(this, viewportDraw, shown);
  if (shown) drawText(viewportDraw, viewportDraw->geometry(), string, data.get(), true);
}

namespace {

// The text a "TEXT" field shows now, its values marked, when fields are
// displayed; false when the stored string is to be drawn.
bool fieldShown(const QeDbText* text, QeGiCommonDraw* drawContext, QeString& marked) {
  if (!drawContext || !text->hasFields()) return false;
  // Extents are taken from the stored string, and plotting draws it too; `marked` is filled just
  // when the answer is true.
  if (drawContext->regenType() == kQeGiForExtents) return false;
  QeGiContext* context = drawContext->context();
  if (context && context->isPlotGeneration()) return false;
  QeDbObjectPtr field = text->getField(QeString(u"TEXT"));
  if (!field || !qedbMTextShowsFieldBoxes(drawContext, text->database())) return false;
  marked = qedbFieldDisplayText(field.get(), true);
  return true;
}

// Strips the marker pairs and keeps what they enclose: "A%<12>%B" becomes "A12B". The search goes
// on from the place of the erasure, since the following characters have moved down to it.
QeString withoutFieldMarkers(const QeString& marked) {
  std::u16string out(marked.view());
  for (const char16_t* marker : {u"%<", u">%"})
    for (size_t at = out.find(marker); at != std::u16string::npos; at = out.find(marker, at)) out.erase(at, 2);
  return QeString(std::u16string_view(out));
}

// Grey boxes behind the field values of the marked string, each as wide as
// the value's advance and as high as the font's characters reach.
void drawFieldBackgrounds(const QeDbText* text, QeGiCommonDraw* drawContext, QeGiGeometry& geometry,
                          const QeString& marked, const QeGiTextStyle& style, const QeGePoint3d& position,
                          const QeGeVector3d& normal, const QeGeVector3d& direction) {
  const QeGiDefaultContext measure(text->database());
  const QeStyleFonts fonts = measure.styleFonts(style);
  // Without a font, or when the string cannot be parsed below, the boxes are left out and drawText
  // still draws the characters.
  if (!fonts.font) return;
  QeMTextIterator it(marked.c_str(), marked.length());
  // Set before parsing, as the loop below relies on fragments being flagged as field text.
  it.fieldsEnabled = true;
  TextPropsList fragments;
  TextPropsStack stack;
  ParagraphPropsArray paragraphs;
  try {
    parseMTextFragments(it, fragments, stack, paragraphs, false);
  } catch (const QeError&) {
    return;
  }
  const std::u16string_view source = it.source();
  // The box's foot and head on the line.
  double bottom = 0.0, top = style.textSize;
  // A stroke font is measured with a sample that has a tall letter, a descender and a slash. Other
  // fonts keep the text size as the top and take the foot from the font's own ratio.
  if (fonts.font->isShxFont()) {
    QeGePoint3d lo, hi;
    measure.textExtents(style, u"Ay/", -1, QeGiDefaultContext::kTextRaw, lo, hi, nullptr);
    bottom = lo.y;
    top = hi.y;
  } else {
    const double above = fonts.font->getAbove();
    // With size 10, above 0.8 and below -0.2 the foot lies at -2.5. An above of about zero leaves
    // it on the baseline.
    if (std::fabs(above) > 1e-10) bottom = -std::fabs(fonts.font->getBelow()) / above * style.textSize;
  }
  constexpr double kSteepest = 1.4835298641951802;  // 85 degrees
  const double oblique = style.obliquingAngle;
  // Angles below 85 degrees or beyond 275 slant the box; 350 degrees, for instance, leans it back
  // by a factor of about -0.18. Between them the tangent runs off to infinity near 90 and 270, so
  // no slant is applied.
  const double shear = std::fabs(oblique) > 1e-10 && (oblique < kSteepest || oblique > 2.0 * 3.14159265358979323846 - kSteepest)
                           ? std::tan(oblique)
                           : 0.0;
  const double flipX = (style.styleFlags & QeGiTextStyle::kBackward) ? -1.0 : 1.0;
  const double flipY = (style.styleFlags & QeGiTextStyle::kUpsideDown) ? -1.0 : 1.0;
  const QeGeVector3d up = normal.crossProduct(direction);
  auto toWorld = [&](double x, double y) {
    // The slant is added before the mirroring, so a backward text leans the other way. With shear
    // 0.25, the point (4, 10) lands 6.5 along the direction, or -6.5 when backward.
    return position + direction * (flipX * (x + y * shear)) + up * (flipY * y);
  };
  QeGiSubEntityTraits& traits = drawContext->subEntityTraits();
  double offset = 0.0;
  for (const TextProps& fragment : fragments) {
    if (!fragment.hasText()) continue;
    const QeString piece = fragment.text.length() > 0 ? fragment.text : mtextResolveSpan(fragment.textView(source));
    QeGePoint3d lo, hi, end;
    measure.textExtents(style, piece.c_str(), piece.length(), QeGiDefaultContext::kTextRaw, lo, hi, &end);
    if (fragment.fieldText) {
      // A first character reaching left of its origin widens the box. At offset 20, with lo.x -0.5
      // and an advance of 8, the box runs from 19.5 to 28.
      const double left = offset + std::min(0.0, lo.x);
      const double right = offset + end.x;
      const QeGePoint3d corners[4] = {toWorld(left, bottom), toWorld(right, bottom), toWorld(right, top),
                                      toWorld(left, top)};
      qedbDrawFieldBox(traits, geometry, corners);
    }
    // Plain fragments move the offset as well; without that, a box behind a later field value
    // would start too far left.
    offset += end.x;
  }
}

// Annotative text marked to keep the orientation of the world axes.
bool facesWorld(const QeDbText* text) {
  // Steps past the first item of the extended data and expects a 16-bit integer (code 1070) right
  // behind it; 1 turns the orientation on, and a missing item or another type counts as off.
  const QeResBufPtr facing = text->xdataFor(QeString(u"AcadAnnoPO"));
  const QeResBufPtr first = facing ? facing->next() : QeResBufPtr();
  return first && first->restype() == 1070 && first->getInt16() == 1;
}

}  // namespace

// A given `string` replaces the text's content and rules out field display. `scaleData` may
// replace position and rotation and scale the height, and `annotative` permits the turn to the
// world axes near the end.
void QeDbText::drawText(QeGiCommonDraw* drawContext, QeGiGeometry& geometry, const QeString* string,
                        const QeDbObjectContextData* scaleData, bool annotative) const {
  // Comes before the position is read below, so that what is drawn uses the settled alignment.
  textImpl()->settleAlignment(this);
  const QeDbTextImpl* t = textImpl();
  QeString marked;
  const bool showField = !string && fieldShown(this, drawContext, marked);
  // In order of precedence: the caller's string, the stored text, the field value without its
  // markers. A field value that is empty once stripped appears as four dashes, so it can still be
  // seen.
  QeString drawn;
  if (string)
    drawn = *string;
  else if (!showField)
    drawn = t->textStringRef(this);
  else if ((drawn = withoutFieldMarkers(marked)).length() == 0)
    drawn = QeString(u"----");
  QeGiTextStyle style = qedbGiTextStyleOf(const_cast<QeDbTextImpl*>(t)->resolvedTextStyle());
  double rotation = t->m_rotation;
  QeGePoint2d inPlane = t->m_position;
  double size = std::fabs(t->m_height);
  // The cast yields null for missing data as well as for data of another kind, and the text's own
  // values then stand. Otherwise position and rotation are replaced while the height is
  // multiplied: 2.5 with a ratio of 2 gives 5.
  if (const auto* data = dynamic_cast<const QeDbTextObjectContextData*>(scaleData)) {
    const QeDbTextObjectContextDataImpl* d = data->textImpl();
    rotation = d->m_rotation;
    inPlane = d->m_position;
    size *= qedbTextScaleRatio(this, scaleData);
  }
  style.textSize = size;
  style.setXScale(std::fabs(t->rare().widthFactor));
  style.setObliquingAngle(t->rare().oblique);
  const bool upsideDown = (t->m_generation & QeDbTextGeneration::kUpsideDown) || (style.styleFlags & QeGiTextStyle::kUpsideDown);
  bool backward = (t->m_generation & QeDbTextGeneration::kBackward) || (style.styleFlags & QeGiTextStyle::kBackward);
  // The style receives the absolute width factor, so its sign has to be carried by the backward
  // flag. A factor of -0.8 on text that is already backward gives 0.8 and forward text.
  if (t->rare().widthFactor < -1e-10) backward = !backward;
  style.setStyleFlag(QeGiTextStyle::kUpsideDown, upsideDown);
  style.setStyleFlag(QeGiTextStyle::kBackward, backward);

  QeGeVector3d direction(1.0, 0.0, 0.0);
  // A huge or NaN rotation fails this comparison and leaves the text along the X axis of its
  // plane.
  if (std::fabs(rotation) < 1e16) direction = QeGeVector3d(std::cos(rotation), std::sin(rotation), 0.0);
  if (!t->hasDefaultNormal()) direction.transformBy(QeGeMatrix3d::planeToWorld(t->rare().normal));
  const QeGePoint3d position = t->toWorld(inPlane);
  QeGeVector3d normal = t->rare().normal;
  // The boxes go out ahead of the characters, so that the text is drawn after its background.
  if (showField && drawContext)
    drawFieldBackgrounds(this, drawContext, geometry, marked, style, position, normal, direction);
  if (annotative && drawContext && drawContext->regenType() < kQeGiForExplode && facesWorld(this)) {
    // The world's Z and X axes are brought into model coordinates, so the transforms of enclosing
    // blocks turn them back into world axes. The position is not changed.
    const QeGeMatrix3d toModel = geometry.getWorldToModelTransform();
    normal = QeGeVector3d(0.0, 0.0, 1.0);
    normal.transformBy(toModel);
    direction = QeGeVector3d(1.0, 0.0, 0.0);
    direction.transformBy(toModel);
  }
  geometry.textStyled(position, normal, direction, drawn, -1, false, style);
}

bool QeDbText::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const bool annotative = isAnnotative();
  // False leaves annotative text to the viewport draw, where the scale of that viewport is known.
  if (worldDraw->regenType() < kQeGiForExtents && annotative) return false;
  refreshAlignment(this);
  if (!annotative) {
    drawText(worldDraw, worldDraw->geometry());
    return true;
  }
  // Extents and later draws of an annotative text show the current scale.
  bool shown = true;
  const QeSmartPtr<QeDbObjectContextData> data = qedbContextDataForWorldDraw(this, worldDraw, shown);
  // When the current scale does not show the text, nothing is drawn but the answer is still true,
  // so the viewports are not asked in its place.
  if (shown) drawText(worldDraw, worldDraw->geometry(), nullptr, data.get(), true);
  return true;
}

void QeDbText::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  drawTextAtDrawnScale(viewportDraw);
}

// ---------------------------------------------------------------------------
// Attributes

bool QeDbAttribute::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbAttributeImpl* a = attributeImpl();
  QeDbDatabase* db = contextDatabase(worldDraw);
  // ATTMODE 0 hides attributes, 1 follows their invisible flag and 2 shows them all; without a
  // database, 1 is assumed. Hidden ones answer true, as nothing is left for the viewports to draw.
  const int attMode = db ? qedbAttMode(db) : 1;
  if (attMode == 0) return true;
  if (attMode == 1 && a->hasFlag(QeDbAttributeFlags::kInvisible)) return true;
  if (a->m_drawSuppressed) return false;
  if (a->multiLineText()) {
    // Multi-line content draws itself; if it is not an entity, the attribute goes on as
    // single-line text.
    if (QeDbEntityPtr mtext = QeDbEntity::cast(a->multiLineText())) return mtext->drawWorld(worldDraw);
  }
  // Scales belong to the reference that holds the attribute: only there is
  // it left to the viewports; anywhere else it draws as text.
  if (worldDraw->regenType() < kQeGiForExplode && !a->ownerIdOf().isNull()) {
    QeDbObjectPtr owner;
    if (a->ownerIdOf().openObject(owner) == 0 && owner) {
      // Either one being annotative is enough: a plain attribute in an annotative reference also
      // waits for the viewport's scale.
      if (QeDbBlockReferencePtr reference = QeDbBlockReference::cast(owner.get()))
        if (isAnnotative() || reference->isAnnotative()) return false;
    }
  }
  drawText(worldDraw, worldDraw->geometry());
  return true;
}

void QeDbAttribute::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  const QeDbAttributeImpl* a = attributeImpl();
  QeDbDatabase* db = contextDatabase(viewportDraw);
  const int attMode = db ? qedbAttMode(db) : 1;
  // Repeats the visibility test of drawWorldImpl, which this method does not pass through.
  if (attMode == 0 || (attMode == 1 && a->hasFlag(QeDbAttributeFlags::kInvisible))) return;
  if (a->multiLineText()) {
    if (QeDbEntityPtr mtext = QeDbEntity::cast(a->multiLineText())) {
      mtext->drawViewport(viewportDraw);
      return;
    }
  }
  drawTextAtDrawnScale(viewportDraw);
}

// ---------------------------------------------------------------------------
// Attribute definitions

namespace {

// kTag draws the tag, kNormal the content as text or multi-line text, and kHidden nothing.
enum class DefinitionDraw { kTag, kNormal, kHidden };

// A definition showing a field draws the field's value, unless the field is
// marked as standing in for the attribute's own value: that one shows its tag.
bool definitionShowsFieldValue(const QeDbAttributeDefinition* definition) {
  if (!definition->hasFields()) return false;
  const QeDbObjectId fieldId = definition->getFieldId(QeString(u"TEXT"));
  QeDbObjectPtr object;
  if (fieldId.isNull() || fieldId.openObject(object) != 0 || !object) return false;
  const QeDbFieldPtr field = QeDbField::cast(object.get());
  if (!field) return false;
  const QeFieldValue* mark = field->fieldImpl()->findData(QeString(u"ACFD_FIELDTEXT_ATTDEF"));
  std::int32_t whole = 0;
  double real = 0.0;
  // No mark, a zero mark or one that is not a number shows the field's value; a nonzero integer or
  // real shows the tag.
  if (!mark) return true;
  if (mark->getLong(whole)) return whole == 0;
  if (mark->getDouble(real)) return real == 0.0;
  return true;
}

// The owner decides first: with none, the tag is drawn; in a layout, the tag or a field value. In
// any other block just constant definitions can be drawn, as ATTMODE allows.
DefinitionDraw definitionDraw(const QeDbAttributeDefinition* definition, const QeGiCommonDraw* drawContext) {
  const QeDbAttributeImpl* a = definition->attributeImpl();
  const QeDbObjectId owner = a->ownerIdOf();
  if (owner.isNull()) return DefinitionDraw::kTag;
  if (qedbDefinitionOwnerIsLayout(owner)) {
    if (!drawContext || drawContext->regenType() == kQeGiForExtents) return DefinitionDraw::kTag;
    return definitionShowsFieldValue(definition) ? DefinitionDraw::kNormal : DefinitionDraw::kTag;
  }
  QeDbDatabase* db = contextDatabase(drawContext);
  if (!db) db = a->database();
  const int attMode = db ? qedbAttMode(db) : 1;
  // A constant, invisible definition is hidden in mode 1 and drawn in mode 2; mode 0 hides
  // constants altogether. setTraitsImpl applies the same condition, so the two have to change
  // together.
  if (a->hasFlag(QeDbAttributeFlags::kConstant) &&
      ((attMode == 1 && !a->hasFlag(QeDbAttributeFlags::kInvisible)) || attMode == 2))
    return DefinitionDraw::kNormal;
  return DefinitionDraw::kHidden;
}

}  // namespace

bool QeDbAttributeDefinition::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbAttributeImpl* a = attributeImpl();
  switch (definitionDraw(this, worldDraw)) {
    case DefinitionDraw::kTag: {
      if (isAnnotative() && worldDraw->regenType() < kQeGiForExplode) return false;
      const QeString tag = a->m_tag;
      drawText(worldDraw, worldDraw->geometry(), &tag);
      return true;
    }
    case DefinitionDraw::kNormal:
      if (a->multiLineText()) {
        if (isAnnotative() && worldDraw->regenType() < kQeGiForExplode) return false;
        if (QeDbEntityPtr mtext = QeDbEntity::cast(a->multiLineText())) return mtext->drawWorld(worldDraw);
      }
      // Also reached when the multi-line content is not an entity. The qualified call is needed:
      // an unqualified one would dispatch back to this override and recurse.
      return QeDbText::drawWorldImpl(worldDraw);
    case DefinitionDraw::kHidden:
      break;
  }
  return true;
}

void QeDbAttributeDefinition::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  const QeDbAttributeImpl* a = attributeImpl();
  switch (definitionDraw(this, viewportDraw)) {
    case DefinitionDraw::kTag: {
      const QeString tag = a->m_tag;
      drawTextAtDrawnScale(viewportDraw, &tag);
      return;
    }
    case DefinitionDraw::kNormal:
      if (a->multiLineText()) {
        if (QeDbEntityPtr mtext = QeDbEntity::cast(a->multiLineText())) {
          mtext->drawViewport(viewportDraw);
          return;
        }
      }
      QeDbText::drawViewportImpl(viewportDraw);
      return;
    case DefinitionDraw::kHidden:
      return;
  }
}

// Adds the invisible flag for definitions inside blocks that definitionDraw would hide. Those
// without an owner or in a layout keep the base class's flags, since they draw at least their tag.
std::uint32_t QeDbAttributeDefinition::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  std::uint32_t flags = QeDbText::setTraitsImpl(traits);
  if (flags & kDrawableIsInvisible) return flags;
  const QeDbAttributeImpl* a = attributeImpl();
  const QeDbObjectId owner = a->ownerIdOf();
  if (owner.isNull() || qedbDefinitionOwnerIsLayout(owner)) return flags;
  // In a drawing attached to another, the host's ATTMODE decides.
  QeDbDatabase* db = a->database();
  // Climbs from each attached drawing to the one holding its block and ends at the outermost. The
  // limit of 64 steps keeps drawings that attach one another in a circle from looping forever.
  for (int depth = 0; db && depth < 64; ++depth) {
    const QeDbObjectId block = db->xrefBlockId();
    QeDbDatabase* host = block.isNull() ? nullptr : block.database();
    if (!host || host == db) break;
    db = host;
  }
  const int attMode = db ? qedbAttMode(db) : 1;
  const bool shown = a->hasFlag(QeDbAttributeFlags::kConstant) &&
                     ((attMode == 1 && !a->hasFlag(QeDbAttributeFlags::kInvisible)) || attMode == 2);
  if (!shown) flags |= kDrawableIsInvisible;
  return flags;
}
