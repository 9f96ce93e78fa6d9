/*
 * Reads a dimension and its style overrides into plain fields, composes the measurement text from
 * them and makes the entities that the derived types assemble into the dimension block. A
 * recomputor from qedimNewRecomputor is filled by getDimParams first, since the later steps take
 * database, linetypes, transparency, normal and text data from its fields. The text passes from
 * buildMeasurementText through toleranceText to the virtual formatValue, then into a multiline
 * text. Drawing helpers append to the caller's entity list and take sizes and colours from the
 * style record. For an inspection dimension, prepareInspection has to measure the parts before
 * addTexts lays them out, because the frame is computed from the extents held by the engine.
 */
#include "database/dimensions/recompute/QeDimRecomputor.h"

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeDbMTextSupport.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeScale3d.h"
#include "kernel/QeError.h"

QeDimRecomputor::~QeDimRecomputor() = default;

namespace {

// A null entry or one that is not a string (code 1000) reads as empty text, so a missing label or
// rate needs no test by the caller.
QeString resBufText(const QeResBufPtr& value) { return value && value->restype() == 1000 ? value->getString() : QeString(); }

// One full turn is taken off an angle above 2 pi, and only once: 7.0 becomes about 0.717, while
// exactly 2 pi and negative angles stay as they are.
QeSmartPtr<QeDbArc> newArc(const QeGePoint3d& center, double radius, double start, double end) {
  constexpr double kTurn = 2.0 * M_PI;
  QeSmartPtr<QeDbArc> arc = QeDbArc::createObject();
  arc->setCenter(center);
  arc->setRadius(radius);
  arc->setStartAngle(start > kTurn ? start - kTurn : start);
  arc->setEndAngle(end > kTurn ? end - kTurn : end);
  return arc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters

void QeDimRecomputor::getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) {
  linetypeId = dimension->linetypeId();
  linetypeScale = dimension->linetypeScale();
  lineWeight = dimension->lineWeight();
  transparency = dimension->transparency();
  database = dimension->database();

  // A model-space dimension measures a negative factor as 1 (the factor is
  // meant for paper space); everywhere else its size counts.
  linearScale = dimension->dimlfac();
  // A dimension without a database or an owner counts as outside model space. A factor of -2
  // therefore becomes 2 there, but 1 in model space.
  const bool inModelSpace = database && !dimension->ownerId().isNull() && dimension->ownerId() == database->modelSpaceId();
  if (inModelSpace) {
    if (linearScale < 0.0) linearScale = 1.0;
  } else {
    linearScale = std::fabs(linearScale);
  }

  // An override on the dimension itself wins over its style. If the override exists but is not a
  // 16-bit integer (1070), the result is false and the style is not asked; if neither source can
  // be read, dimtaln keeps its value.
  if (QeResBufPtr taln = qedimValueAfterMarker(dimension, u"ACAD_DSTYLE_DIMTALN", 392)) {
    dimtaln = taln->restype() == 1070 && taln->getInt16() != 0;
  } else if (QeSmartPtr<QeDbDimStyleTableRecord> style =
                 qedbTablesOpenAs<QeDbDimStyleTableRecord>(dimension->dimensionStyle())) {
    if (QeDbDimStyleRecord* record = qedbDimStyle(style.get())) dimtaln = record->dimtaln();
  }
  // Has to be set before the text position below, which is converted into the plane of this
  // normal.
  normal = dimension->normal();

  // The sources store the opposite, whether the text is at its default place, so the flag is
  // inverted.
  isTextUserPositioned = context ? !context->dimImpl()->m_defaultTextPosition : !dimension->isUsingDefaultTextPosition();
  dimensionText = dimension->dimensionText();
  if (context) {
    // The context data holds a flat point already in the dimension's plane, so it is not
    // converted, and the height above that plane comes from the dimension.
    const QeGePoint2d at = context->textLocation();
    textPosition = QeGePoint3d(at.x, at.y, dimension->elevation());
    // Also changes the text height: setupDimensionText multiplies a text style's fixed height by
    // dimscale when this is set.
    hasContextTextPosition = true;
  } else {
    // The dimension's own text point is in world coordinates; setDimParams makes the reverse
    // conversion with the same normal.
    textPosition = QeGeMatrix3d::worldToPlane(normal) * dimension->textPosition();
  }
  horizontalRotation = dimension->horizontalRotation();
  textRotation = context ? context->dimImpl()->m_textRotation : dimension->textRotation();
  // Noise around zero becomes exactly zero, limits included: 0.000008 gives 0, while 0.00002 is
  // kept.
  if (textRotation >= -1e-5 && textRotation <= 1e-5) textRotation = 0.0;

  lineSpacingStyle = dimension->textLineSpacingStyle();
  lineSpacingFactor = dimension->textLineSpacingFactor();
  attachmentPoint = dimension->textAttachment();
  textFillMode = dimension->dimtfill();
  textFillColor = dimension->dimtfillclr();
  isFixedExtLine = dimension->dimfxlon();
  // Already multiplied by dimscale, unlike the style sizes that the scaled... helpers multiply at
  // each use. addExtensionLine uses it directly, and scaling it again there would lengthen the
  // lines.
  fixedExtLineLength = dimension->dimfxl() * dimension->dimscale();

  dimLineLinetypeId = dimension->dimltype();
  extLine1LinetypeId = dimension->dimltex1();
  extLine2LinetypeId = dimension->dimltex2();
  // Null stands for no linetype of its own, and the line then takes the dimension's linetype, read
  // at the top of this method.
  if (dimLineLinetypeId.isNull()) dimLineLinetypeId = linetypeId;
  if (extLine1LinetypeId.isNull()) extLine1LinetypeId = linetypeId;
  if (extLine2LinetypeId.isNull()) extLine2LinetypeId = linetypeId;

  flipArrow1 = context ? context->dimImpl()->m_firstArrowFlipped : dimension->isArrowFlipped1();
  flipArrow2 = context ? context->dimImpl()->m_secondArrowFlipped : dimension->isArrowFlipped2();

  // The entries under this marker are the switch (393), the flags (394), the label (395) and the
  // rate (396). Inspection is on only for the exact value 1; missing flags read as 0, which means
  // no label, no rate and no frame shape.
  const QeResBufPtr inspect = qedimValueAfterMarker(dimension, u"ACAD_DSTYLE_DIMINSPECT", 393);
  isInspection = inspect && inspect->restype() == 1070 && inspect->getInt16() == 1;
  const QeResBufPtr flags = qedimValueAfterMarker(dimension, u"ACAD_DSTYLE_DIMINSPECT", 394);
  inspectionFlags = flags && flags->restype() == 1070 ? flags->getInt16() : 0;
  inspectionLabel = resBufText(qedimValueAfterMarker(dimension, u"ACAD_DSTYLE_DIMINSPECT", 395));
  inspectionRate = resBufText(qedimValueAfterMarker(dimension, u"ACAD_DSTYLE_DIMINSPECT", 396));
}

// Writes back the text position alone; derived types call this and then store their own points.
// With context data of another scale than the default one, the dimension itself stays untouched.
void QeDimRecomputor::setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) {
  if (context) {
    context->setTextLocation(QeGePoint2d(textPosition.x, textPosition.y));
    if (!context->isDefault()) return;
    // The default scale's text point is also the dimension's own, whatever
    // scale the drawing shows meanwhile.
    dimension->checkOpenForWrite();
    // textPosition is in the dimension's plane, as these fields are, so x and y go in without
    // conversion and z becomes the elevation. The public setter used below takes world coordinates
    // instead.
    QeDbDimensionImpl* d = dimension->dimensionImpl();
    d->m_textPosition = QeGePoint2d(textPosition.x, textPosition.y);
    d->m_elevation = textPosition.z;
    return;
  }
  dimension->setTextPosition(QeGeMatrix3d::planeToWorld(normal) * textPosition);
}

// ---------------------------------------------------------------------------
// Variables

double QeDimRecomputor::scaledDimasz(const QeDbDimStyleRecord* r) { return r->dimasz() * r->dimscale(); }
double QeDimRecomputor::scaledDimexo(const QeDbDimStyleRecord* r) { return r->dimexo() * r->dimscale(); }
double QeDimRecomputor::scaledDimexe(const QeDbDimStyleRecord* r) { return r->dimexe() * r->dimscale(); }
// The sign of dimgap is kept on purpose of the frames: a negative gap makes addTextFrame draw a
// box, and the frame code then takes the absolute value as the distance.
double QeDimRecomputor::scaledDimgap(const QeDbDimStyleRecord* r) { return r->dimgap() * r->dimscale(); }
double QeDimRecomputor::scaledDimtxt(const QeDbDimStyleRecord* r) { return r->dimtxt() * r->dimscale(); }
double QeDimRecomputor::scaledDimtsz(const QeDbDimStyleRecord* r) { return r->dimtsz() * r->dimscale(); }
double QeDimRecomputor::scaledDimdle(const QeDbDimStyleRecord* r) { return r->dimdle() * r->dimscale(); }
double QeDimRecomputor::scaledDimcen(const QeDbDimStyleRecord* r) { return r->dimcen() * r->dimscale(); }

// Null means the built-in solid arrowhead, which has a length, so the answer is false, as it is
// for a block without a name.
bool QeDimRecomputor::isZeroLengthArrow(const QeDbObjectId& blockId) {
  if (blockId.isNull()) return false;
  QeString name = qedbSymbolTableRecordName(blockId);
  if (name.isEmpty()) return false;
  // One leading underscore is dropped and one put back, so "Oblique" and "_Oblique" both become
  // "_Oblique" and a single list serves both spellings; the comparison ignores case.
  if (name.c_str()[0] == u'_') name = name.mid(1);
  name = QeString(u"_") + name;
  for (const char16_t* known : {u"_None", u"_Oblique", u"_ArchTick", u"_DotSmall", u"_Integral", u"_Small"})
    if (name.compareIgnoringCase(known) == 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Measurement text

QeString QeDimRecomputor::formatValue(double value, const QeDimNumberStyle& style) const {
  // The point where a type changes how numbers look: toleranceText calls this for the value, the
  // limits and the deviations, so the angular override reaches all of them.
  return qedbDimFormatValue(value, style);
}

// Builds the value or a stack of two limits, adds the deviations if asked, and puts the result
// where the format has its marker. minus counts downwards, so a positive minus lowers the lower
// limit.
QeString QeDimRecomputor::toleranceText(bool limits, bool tolerance, double value, int units, double minus,
                                        double plus, int toleranceZeros, double toleranceHeight, int toleranceDecimals,
                                        double rounding, char16_t separator, int fractionFormat, double textHeight,
                                        int zeros, int decimals, const QeString& format) const {
  const QeString separatorText(separator ? QeString(&separator, 1) : QeString(u"."));
  // An unset separator has become a period by now. With dimtaln the two parts of a stack are
  // joined by "~" and the separator, such as "~,", and otherwise by "^".
  const QeString stackSeparator = dimtaln ? QeString(u"~") + separatorText : QeString(u"^");
  const bool scaledTolerance = std::fabs(toleranceHeight - 1.0) > 1e-10;
  // Sets the height for the enclosed text alone, since the braces end its effect. A factor of 0.5
  // on a text height of 2.5 gives "{\H1.250000;...}"; a factor of 1 needs no group.
  auto heightGroup = [&](const QeString& inner) {
    QeString group;
    return group.format(u"{\\H%.6lf;%ls}", toleranceHeight * textHeight, inner.c_str());
  };
  // The common base for the numbers: the main value and the deviations start as copies and change
  // just what differs, so a setting added here reaches them too.
  QeDimNumberStyle stacked;
  stacked.units = units;
  stacked.decimals = toleranceDecimals;
  stacked.rounding = rounding;
  stacked.zeroSuppression = toleranceZeros;
  stacked.separator = separator;
  stacked.fractionFormat = fractionFormat;
  stacked.inStack = true;
  stacked.fractionHeight = 1.0;

  QeString text;
  if (limits) {
    // The limits replace the value, with the larger on top: 10 with plus 0.2 and minus 0.1 gives
    // "\S10.2^9.9;". The semicolon ends the stack, and without it the following text would be
    // drawn into it.
    const QeString lower = formatValue(value - minus, stacked);
    const QeString upper = formatValue(value + plus, stacked);
    text = QeString(u"\\S") + upper + stackSeparator + lower + u";";
    if (scaledTolerance) text = heightGroup(text);
  } else {
    // The main value has its own decimals and zero suppression; the tolerance settings apply to
    // limits and deviations.
    QeDimNumberStyle plain = stacked;
    plain.decimals = decimals;
    plain.zeroSuppression = zeros;
    plain.inStack = false;
    plain.fractionHeight = toleranceHeight;
    text = formatValue(value, plain);
  }
  if (tolerance) {
    QeDimNumberStyle deviation = stacked;
    // The rounding step belongs to the measured value. A deviation is often smaller than that
    // step, so it is formatted with a step of zero.
    deviation.rounding = 0.0;
    QeString part;
    // Equal deviations share one number after the plus-minus code: 0.1 and 0.1 give "%%p0.1" on
    // one line, without a stack.
    if (std::fabs(minus - plus) < 1e-14) {
      deviation.inStack = false;
      deviation.flat = true;
      part = QeString(u"%%p") + formatValue(minus, deviation);
    } else {
      // A zero deviation of a metric drawing shows no sign.
      const bool metric = database && database->getMEASUREMENT() != 0;
      // The signs are written here and the numbers passed as absolute values. As minus counts
      // downwards, its signs are reversed: plus 0.2 with minus -0.1 shows +0.2 over +0.1. Outside
      // metric drawings a zero pair would read + over -, but equal values have been handled above.
      const QeString upperSign(std::fabs(plus) <= 1e-11 && metric ? u" " : plus >= 0.0 ? u"+" : u"-");
      const QeString lowerSign(std::fabs(minus) <= 1e-11 && metric ? u" " : minus >= 0.0 ? u"-" : u"+");
      part = QeString(u"\\S") + upperSign + formatValue(std::fabs(plus), deviation) + stackSeparator + lowerSign +
             formatValue(std::fabs(minus), deviation) + u";";
    }
    if (scaledTolerance) part = heightGroup(part);
    text += part;
  }
  // A format without a marker is a plain suffix: " mm" turns 25 into "25 mm". Derived types
  // override toleranceText to put their prefix before such values.
  const int value0 = format.find(u"<>");
  const int alternate = format.find(u"[]");
  if (value0 < 0 && alternate < 0) return text + format;
  // If both markers occur, "[]" is taken and "<>" stays in the text. The marker's two characters
  // are cut out: "L=<> mm" with 25 gives "L=25 mm".
  const int marker = alternate >= 0 ? alternate : value0;
  return format.left(marker) + text + format.mid(marker + 2);
}

// The user's text decides what is computed. Empty text shows the measurement, text with "<>"
// receives it at that place, and other text is used as it stands, apart from an alignment prefix.
QeString QeDimRecomputor::buildMeasurementText(const QeDbDimStyleRecord* r) const {
  const bool tolerance = r->dimtol();
  // Deviations win over limits when both variables are on, so toleranceText is never asked for
  // both from here.
  const bool limits = r->dimlim() && !tolerance;
  const double minus = r->dimtm();
  const double plus = r->dimtp();
  const double height = scaledDimtxt(r);
  const char16_t separator = static_cast<char16_t>(r->dimdsep());
  const int fraction = r->dimfrac();
  const double factor = r->dimtfac();
  const int decimals = r->dimdec() < 0 ? 0 : r->dimdec();

  const int valueMarker = dimensionText.find(u"<>");
  QeString result;
  // Text without "<>" replaces the measurement completely, so a "[]" in it is not treated as a
  // marker either.
  const bool asItStands = !dimensionText.isEmpty() && valueMarker < 0;
  const bool alternateMarker = !asItStands && dimensionText.find(u"[]") >= 0;
  QeString alternatePiece;
  if (asItStands) {
    result = dimensionText;
  } else {
    double value = measurement;
    QeString format = r->dimpost();
    // Below one unit the value is shown in sub-units with their suffix.
    const QeString subSuffix = r->dimmzs();
    const double subFactor = r->dimmzf();
    // For a positive factor this means a value below 1. With factor 100 and suffix "cm", 0.25
    // becomes 25 and a format "L=<> m" becomes "L=<>cm": the part before the marker stays, the
    // part after it gives way to the sub-unit suffix.
    if (!subSuffix.isEmpty() && value * subFactor < subFactor) {
      value *= subFactor;
      const int at = format.find(u"<>");
      format = (at >= 0 ? format.left(at) : QeString()) + u"<>" + subSuffix;
    }
    QeString primary = toleranceText(limits, tolerance, value, r->dimlunit(), minus, plus, r->dimtzin(), factor,
                                     r->dimtdec(), r->dimrnd(), separator, fraction, height, r->dimzin(), decimals,
                                     format);
    if (r->dimalt() || alternateMarker) {
      // Alternate units are numbered differently from the primary ones, so codes 6, 7 and 8 are
      // turned into 4, 5 and 6 for the formatter. Codes 4 and 5 stay and follow dimfrac; the rest
      // keep fraction format 2.
      const double altFactor = r->dimaltf();
      int units = r->dimaltu();
      int altFraction = 2;
      if (units == 4 || units == 5)
        altFraction = fraction;
      else if (units == 6)
        units = 4;
      else if (units == 7)
        units = 5;
      else if (units == 8)
        units = 6;
      else if (units == 2 && r->dimlunit() == 6)
        units = 6;
      // Starts from the measurement and not from the value above, which may already be in
      // sub-units. The deviations take the same factor, so they stay in proportion to the
      // converted value.
      const QeString alternate = toleranceText(limits, tolerance, measurement * altFactor, units, minus * altFactor,
                                               plus * altFactor, r->dimalttz(), factor, r->dimalttd(), r->dimaltrnd(),
                                               separator, altFraction, height, r->dimaltz(), r->dimaltd(),
                                               r->dimapost());
      QeString open(u"["), close(u"]");
      // Brackets span both lines of a stack.
      if (limits || (tolerance && std::fabs(minus - plus) > 1e-10)) {
        // A text height of 2.5 and a tolerance factor of 0.5 give brackets 3.0 high. Equal
        // deviations make no stack and keep plain brackets. The codes \o and \l switch off
        // overline and underline for the brackets.
        const double bracketHeight = height * 2.4 * factor;
        open.format(u"{\\o\\l\\H%.6lf;[}", bracketHeight);
        close.format(u"{\\o\\l\\H%.6lf;]}", bracketHeight);
      }
      alternatePiece = QeString(u" ") + open + alternate + close;
      // With a "[]" in the user's text the piece waits until the end and goes there; otherwise it
      // follows the primary value directly.
      if (!alternateMarker) primary += alternatePiece;
    }
    result = valueMarker >= 0 ? dimensionText.left(valueMarker) + primary + dimensionText.mid(valueMarker + 2) : primary;
  }
  // Put in front after the text is complete, so that the alignment code comes before both the
  // user's words and the value.
  if (r->dimtolj() != 0) {
    QeString prefix;
    result = prefix.format(u"\\A%i;", static_cast<int>(r->dimtolj())) + result;
  }
  // The piece brings its own leading space and brackets: "<>[]" with 25 and an alternate factor of
  // 0.1 reads "25 [2.5]".
  if (alternateMarker) result.replace(u"[]", alternatePiece.c_str());
  return result;
}

// Turns the first "\X" into the line break "\P" and leaves further ones. Aligned types override
// this to keep "\X", because their block splits the text there.
QeString QeDimRecomputor::formatMeasurement(const QeDbDimStyleRecord* record) {
  QeString text = buildMeasurementText(record);
  const int at = text.find(u"\\X");
  if (at >= 0) text = text.left(at) + u"\\P" + text.mid(at + 2);
  return text;
}

// ---------------------------------------------------------------------------
// Block helpers

QeDbObjectId QeDimRecomputor::defpointsLayerId() const {
  // Without a database the id is null, and addDefinitionPoint then leaves the point's layer alone.
  return database ? database->defpointsLayerId(true) : QeDbObjectId();
}

// Gives the unit axes of horizontal text, turned by the negative rotation. A rotation of pi/2
// gives x = (0, -1) and y = (1, 0), so y stays a quarter turn counter-clockwise from x.
void QeDimRecomputor::horizontalAxes(QeGeVector3d& xAxis, QeGeVector3d& yAxis) const {
  const double c = std::cos(-horizontalRotation), s = std::sin(-horizontalRotation);
  xAxis = QeGeVector3d(c, s, 0.0);
  yAxis = QeGeVector3d(-s, c, 0.0);
}

// Serves leaders as well as dimension lines, for example the one from an arc-length text to the
// measured arc, so a change of look here reaches those too.
void QeDimRecomputor::addDimLine(const QeGePoint3d& start, const QeGePoint3d& end, QeDimEntityList& entities,
                                 const QeDbDimStyleRecord* r) const {
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setColor(r->dimclrd());
  line->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
  line->setStartPoint(start);
  line->setEndPoint(end);
  line->setLinetype(dimLineLinetypeId);
  line->setLinetypeScale(linetypeScale);
  line->setTransparency(transparency);
  entities.push_back(line);
}

// Angles are in radians and the arc runs counter-clockwise from start to end; exchanging the two
// gives the rest of the circle.
void QeDimRecomputor::addDimArc(const QeGePoint3d& center, double radius, double start, double end,
                                QeDimEntityList& entities, const QeDbDimStyleRecord* r) const {
  QeSmartPtr<QeDbArc> arc = newArc(center, radius, start, end);
  arc->setColor(r->dimclrd());
  arc->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
  arc->setLinetype(dimLineLinetypeId);
  arc->setLinetypeScale(linetypeScale);
  arc->setTransparency(transparency);
  entities.push_back(arc);
}

// The arc that carries the circle on past the chord point (DIMCLRE).
void QeDimRecomputor::addExtensionArc(const QeGePoint3d& center, double radius, double start, double end,
                                      const QeDbDimStyleRecord* r, int lineWeightValue,
                                      QeDimEntityList& entities) const {
  QeSmartPtr<QeDbArc> arc = newArc(center, radius, start, end);
  arc->setColor(r->dimclre());
  // The caller chooses the weight here, whereas addDimArc takes it from dimlwd.
  arc->setLineWeight(static_cast<std::int16_t>(lineWeightValue));
  arc->setLinetype(dimLineLinetypeId);
  arc->setLinetypeScale(linetypeScale);
  arc->setTransparency(transparency);
  entities.push_back(arc);
}

QeDbEntity* QeDimRecomputor::addExtensionLine(const QeGePoint3d& objectPoint, const QeGePoint3d& dimLinePoint,
                                              QeDimEntityList& entities, const QeDbDimStyleRecord* r,
                                              double extraLength, const QeGeVector3d& fallback,
                                              double obliqueAngle) const {
  const QeGeVector3d d = dimLinePoint - objectPoint;
  const double length = d.length();
  double e = scaledDimexe(r), o = scaledDimexo(r);
  if (std::fabs(obliqueAngle) > 1e-10) {
    // Dividing by the sine keeps the distances measured square to the dimension line: at an
    // oblique angle of 30 degrees the sine is 0.5 and an extension of 1.25 becomes 2.5 along the
    // slanted line.
    const double s = std::fabs(std::sin(obliqueAngle > M_PI ? std::fabs(M_PI - obliqueAngle) : obliqueAngle));
    // Extension lines along the dimension line keep their lengths.
    if (s > 1e-10) {
      e /= s;
      o /= s;
    }
  }
  QeGePoint3d start, end;
  // Points that coincide give no direction, and dividing by their distance would fail. The
  // fallback direction then takes over, without fixed length or extra length.
  if (length > 1e-10) {
    const QeGeVector3d u = d / length;
    end = dimLinePoint + u * e;
    if (isFixedExtLine && scaledDimexo(r) + fixedExtLineLength < length)
      start = dimLinePoint - u * fixedExtLineLength;
    else
      start = objectPoint + u * o;
    // Carries the line on along a text standing beside it: a gap of 0.6 and an extra length of 8
    // add 9.2 beyond the normal end.
    if (std::fabs(extraLength) > 1e-10) end += u * (2.0 * scaledDimgap(r) + extraLength);
  } else {
    start = objectPoint + fallback * o;
    end = dimLinePoint + fallback * e;
  }
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(start);
  line->setEndPoint(end);
  line->setColor(r->dimclre());
  line->setLineWeight(static_cast<std::int16_t>(r->dimlwe()));
  line->setLinetypeScale(linetypeScale);
  line->setTransparency(transparency);
  entities.push_back(line);
  // The pointer is borrowed: the reference in the list keeps the line alive, and the callers use
  // it at once to set the linetype of their side.
  return line.get();
}

void QeDimRecomputor::addExtLine1(const QeGePoint3d& objectPoint, const QeGePoint3d& dimLinePoint,
                                  QeDimEntityList& entities, const QeDbDimStyleRecord* r, double extraLength,
                                  const QeGeVector3d& fallback, double obliqueAngle) const {
  if (r->dimse1()) return;
  // The extra length counts only when the text sits above and over the first extension line
  // (dimjust 3 with dimtad 1).
  const double extra = r->dimjust() == 3 && r->dimtad() == 1 ? extraLength : 0.0;
  addExtensionLine(objectPoint, dimLinePoint, entities, r, extra, fallback, obliqueAngle)
      ->setLinetype(extLine1LinetypeId);
}

void QeDimRecomputor::addExtLine2(const QeGePoint3d& objectPoint, const QeGePoint3d& dimLinePoint,
                                  QeDimEntityList& entities, const QeDbDimStyleRecord* r, double extraLength,
                                  const QeGeVector3d& fallback, double obliqueAngle) const {
  if (r->dimse2()) return;
  // The counterpart for the second extension line, which dimjust 4 selects.
  const double extra = r->dimjust() == 4 && r->dimtad() == 1 ? extraLength : 0.0;
  addExtensionLine(objectPoint, dimLinePoint, entities, r, extra, fallback, obliqueAngle)
      ->setLinetype(extLine2LinetypeId);
}

// The direction points from the tip back along the arrow and has to be a unit vector, because the
// solid's length is taken as direction times size. A size of practically zero draws nothing.
void QeDimRecomputor::addArrowhead(const QeGePoint3d& tip, const QeGeVector3d& direction, QeDimEntityList& entities,
                                   const QeDbDimStyleRecord* r, const QeDbObjectId& blockId,
                                   const QeGeVector3d* lineDirection) const {
  const double size = scaledDimasz(r);
  if (size >= -1e-10 && size <= 1e-10) return;
  if (!blockId.isNull()) {
    QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
    reference->setBlockTableRecord(blockId);
    reference->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
    reference->setColor(r->dimclrd());
    reference->setScaleFactors(QeGeScale3d(size, size, size));
    reference->setPosition(tip);
    // The block is turned against the direction, as its tip faces the other way. Direction (0, 1)
    // gives -pi/2, which is raised by a full turn to 3 pi/2 so that the rotation is not negative.
    double angle = std::atan2(-direction.y, -direction.x);
    if (angle < 0.0) angle += 2.0 * M_PI;
    reference->setRotation(angle);
    entities.push_back(reference);
    return;
  }
  // The line direction affects just the side vector below. When it opposes the arrow, the first
  // two corners change places and the triangle keeps its shape.
  const QeGeVector3d along = lineDirection && lineDirection->dotProduct(direction) < 0.0 ? -direction : direction;
  const QeGeVector3d w = QeGeVector3d(0.0, 0.0, 1.0).crossProduct(along).normal();
  const QeGePoint3d base = tip + direction * size;
  QeSmartPtr<QeDbSolid> solid = QeDbSolid::createObject();
  // Half the width is a sixth of the length, so an arrow of size 3 has a base of 1.
  solid->setPointAt(0, base + w * (size / 6.0));
  solid->setPointAt(1, base - w * (size / 6.0));
  solid->setPointAt(2, tip);
  // A solid has four corners; repeating the tip makes it a triangle.
  solid->setPointAt(3, tip);
  solid->setColor(r->dimclrd());
  solid->setTransparency(transparency);
  entities.push_back(solid);
}

void QeDimRecomputor::addArrowhead1(const QeGePoint3d& tip, const QeGeVector3d& direction,
                                    QeDimEntityList& entities, const QeDbDimStyleRecord* r,
                                    const QeGeVector3d* lineDirection) const {
  // A null block id from the style record leads to the solid triangle, not to a missing arrowhead;
  // suppression is decided here alone.
  if (!r->dimsd1()) addArrowhead(tip, direction, entities, r, r->arrowBlockId(0), lineDirection);
}

void QeDimRecomputor::addArrowhead2(const QeGePoint3d& tip, const QeGeVector3d& direction,
                                    QeDimEntityList& entities, const QeDbDimStyleRecord* r,
                                    const QeGeVector3d* lineDirection) const {
  if (!r->dimsd2()) addArrowhead(tip, direction, entities, r, r->arrowBlockId(1), lineDirection);
}

// Shared by the measurement, label and rate texts, so that their extents and looks agree within
// one frame.
void QeDimRecomputor::setupDimensionText(QeDbMText* text, const QeDbDimStyleRecord* r) const {
  // Comes first, since the defaults would otherwise overwrite the properties set below.
  if (database) text->setDatabaseDefaults(database, false);
  QeDbObjectId styleId = r->dimtxsty();
  if (styleId.isNull() && database) styleId = database->firstTextStyleId();
  QeSmartPtr<QeDbTextStyleTableRecord> style = qedbTablesOpenAs<QeDbTextStyleTableRecord>(styleId);
  // A style id that cannot be opened falls back to the database's first text style, so both the id
  // set on the text and the height read below belong to the same style.
  if (!style) {
    styleId = database ? database->firstTextStyleId() : QeDbObjectId();
    style = qedbTablesOpenAs<QeDbTextStyleTableRecord>(styleId);
  }
  if (!styleId.isNull()) text->setTextStyle(styleId);
  text->setWidth(0.0);
  text->setColor(r->dimclrt());
  text->setTransparency(transparency);
  const QeDbTextStyleRecord* styleRecord = qedbTextStyle(style.get());
  const double fixed = styleRecord ? styleRecord->textSize() : 0.0;
  // A fixed height in the text style wins over dimtxt. With dimscale 2, a fixed height of 3 gives
  // 6 with context data and 3 without; a style without fixed height and a dimtxt of 2.5 gives 5.
  const double height = (fixed < -1e-10 || fixed > 1e-10) ? fixed * (hasContextTextPosition ? r->dimscale() : 1.0)
                                                           : scaledDimtxt(r);
  if (height > 0.0) text->setTextHeight(height);
  // Middle centre: the location is the centre of the text, which the frame layout relies on when
  // it places the parts by their centres.
  text->setAttachment(5);
  text->setLineSpacingStyle(lineSpacingStyle == 2 ? 2 : 1);
  // Multiline text takes factors from 0.25 to 4; anything outside falls back to 1 and is not
  // clamped to the nearer limit.
  text->setLineSpacingFactor(lineSpacingFactor < 0.25 || lineSpacingFactor > 4.0 ? 1.0 : lineSpacingFactor);
  text->setLineWeight(lineWeight);
  if (textFillMode != 0) {
    text->setBackgroundFill(true);
    // Bit 1 fills with the drawing's background and bit 2 with the dimension's own fill colour;
    // the latter is set second.
    if (textFillMode & 1) text->setUseBackgroundColor(true);
    text->setBackgroundScaleFactor(database && database->getMEASUREMENT() == 1 ? 1.1 : 1.25);
    if (textFillMode & 2) text->setBackgroundFillColor(textFillColor);
  }
}

QeSmartPtr<QeDbMText> QeDimRecomputor::createDimensionText(const QeDbDimStyleRecord* record) {
  // A single space as the user's text means that no text is wanted. The result is then null, and
  // callers have to test for it.
  if (dimensionText == QeString(u" ")) return QeSmartPtr<QeDbMText>();
  QeSmartPtr<QeDbMText> text = QeDbMText::createObject();
  setupDimensionText(text.get(), record);
  text->setLocation(QeGePoint3d(textPosition.x, textPosition.y, 0.0));
  QeString contents = formatMeasurement(record);
  // Runs only when the user typed something. Since the codes toggle, the state is tracked to
  // choose the on or off form: "%%uA%%u" becomes "\LA\l".
  if (!dimensionText.isEmpty()) {
    // The text codes of single-line text become those of multiline text.
    QeString converted;
    bool underline = false, overline = false;
    const char16_t* p = contents.c_str();
    const int n = contents.length();
    for (int i = 0; i < n; ++i) {
      if (i + 2 < n && p[i] == u'%' && p[i + 1] == u'%') {
        const char16_t c = p[i + 2];
        if (c == u'U' || c == u'u') {
          converted += underline ? u"\\l" : u"\\L";
          underline = !underline;
          i += 2;
          continue;
        }
        if (c == u'O' || c == u'o') {
          converted += overline ? u"\\o" : u"\\O";
          overline = !overline;
          i += 2;
          continue;
        }
      }
      // Other codes, such as "%%p" for plus-minus, pass through unchanged, one character at a
      // time.
      converted += QeString(p + i, 1);
    }
    contents = converted;
  }
  text->setContents(contents);
  return text;
}

void QeDimRecomputor::createInspectionTexts(QeSmartPtr<QeDbMText>& label, QeSmartPtr<QeDbMText>& rate,
                                            const QeDbDimStyleRecord* r) const {
  if (!isInspection) return;
  auto make = [&](const QeString& contents) {
    QeSmartPtr<QeDbMText> text = QeDbMText::createObject();
    setupDimensionText(text.get(), r);
    text->setContents(contents);
    return text;
  };
  // A part whose flag is off is left as the caller passed it, so the pointers should come in null.
  if (inspectionFlags & 0x10) label = make(inspectionLabel);
  if (inspectionFlags & 0x20) rate = make(inspectionRate);
}

// Tells the engine which parts exist before their texts are measured, since the layout depends on
// both. Without a main text only the flags are passed on and no label or rate is made.
void QeDimRecomputor::prepareInspection(QeRecomputorEngine& engine, const QeDbMText* text,
                                        QeSmartPtr<QeDbMText>& label, QeSmartPtr<QeDbMText>& rate,
                                        const QeDbDimStyleRecord* r) const {
  if (!isInspection) return;
  engine.setInspectionParts((inspectionFlags & 0x10) != 0, (inspectionFlags & 0x20) != 0, (inspectionFlags & 0x3) != 0);
  if (!text) return;
  createInspectionTexts(label, rate, r);
  engine.measureInspectionTexts(label.get(), rate.get(), true);
}

// Lays out label, value and rate in an unturned row centred on the text position, then turns the
// points about that centre. It leaves the three centres in the engine, where addTexts picks them
// up.
void QeDimRecomputor::addInspectionFrame(const QeDbDimStyleRecord* r, QeRecomputorEngine& engine,
                                         QeDimEntityList& entities) const {
  if (!isInspection) return;
  // A part that is absent has no valid extents and counts as zero wide.
  auto width = [](const QeGeExtents3d& e) { return e.isValidExtents() ? e.maxPoint().x - e.minPoint().x : 0.0; };
  const QeGePoint3d c = engine.textPosition;
  const QeGeVector3d t = engine.textDirection;
  const QeGeMatrix3d turn = QeGeMatrix3d::rotation(std::atan2(t.y, t.x), QeGeVector3d(0.0, 0.0, 1.0), c);
  const double m = width(engine.textExtents), l = width(engine.labelExtents), rw = width(engine.rateExtents);
  const double w = engine.totalTextWidth();
  const double g = scaledDimgap(r), g2 = 2.0 * std::fabs(g);
  const double h = engine.textHeightValue(true);
  const bool label = inspectionFlags & 0x10, rate = inspectionFlags & 0x20;
  const double x0 = c.x - w / 2.0;
  // With a label 4 wide, a value 10, a rate 6, a gap of 1 and a total width of 24, the value
  // starts 6 from the left end. The centres then lie at 2, 11 and 21.
  const double start = label ? x0 + g2 + l : x0;
  if (label) engine.labelPosition = turn * QeGePoint3d(x0 + l / 2.0, c.y, c.z);
  engine.textPosition = turn * QeGePoint3d(start + m / 2.0, c.y, c.z);
  if (rate) engine.ratePosition = turn * QeGePoint3d(start + m + g2 + rw / 2.0, c.y, c.z);
  auto line = [&](double xa, double ya, double xb, double yb) {
    QeSmartPtr<QeDbLine> made = QeDbLine::createObject();
    made->setStartPoint(turn * QeGePoint3d(xa, ya, c.z));
    made->setEndPoint(turn * QeGePoint3d(xb, yb, c.z));
    made->setColor(r->dimclrd());
    made->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
    made->setLinetype(linetypeId);
    made->setLinetypeScale(linetypeScale);
    entities.push_back(made);
  };
  const double top = c.y + h / 2.0, bottom = c.y - h / 2.0;
  if (inspectionFlags & 0x3) {
    line(x0, top, x0 + w, top);
    line(x0, bottom, x0 + w, bottom);
    // The dividers stand in the middle of the double gap between two parts, so the space on both
    // sides of them is one gap.
    if (label) line(x0 + g2 / 2.0 + l, top, x0 + g2 / 2.0 + l, bottom);
    if (rate) line(start + m + g2 / 2.0, top, start + m + g2 / 2.0, bottom);
    if (inspectionFlags & 0x1) {
      for (int side = 0; side < 2; ++side) {
        QeSmartPtr<QeDbArc> arc = QeDbArc::createObject();
        arc->setCenter(turn * QeGePoint3d(side ? x0 + w : x0, c.y, c.z));
        arc->setRadius(h / 2.0);
        // The left cap covers 90 to 270 degrees and the right one 270 to 450, both turned with the
        // text. An angle above a full turn is reduced once, so without rotation the right cap ends
        // at 90.
        double from = (side ? 1.5 * M_PI : 0.5 * M_PI) + engine.textAngle;
        double to = (side ? 2.5 * M_PI : 1.5 * M_PI) + engine.textAngle;
        if (from > 2.0 * M_PI) from -= 2.0 * M_PI;
        if (to > 2.0 * M_PI) to -= 2.0 * M_PI;
        arc->setStartAngle(from);
        arc->setEndAngle(to);
        arc->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
        arc->setColor(r->dimclrd());
        arc->setLinetype(dimLineLinetypeId);
        arc->setLinetypeScale(linetypeScale);
        entities.push_back(arc);
      }
    } else {
      // Pointed ends: the tips lie half the height beyond the row, which makes the sides slope at
      // 45 degrees.
      line(x0 - h / 2.0, c.y, x0, top);
      line(x0 - h / 2.0, c.y, x0, bottom);
      line(x0 + w + h / 2.0, c.y, x0 + w, top);
      line(x0 + w + h / 2.0, c.y, x0 + w, bottom);
    }
  } else if (g < 0.0) {
    // Without a frame shape a negative gap still asks for a plain box. It is one gap wider on each
    // side: a row 24 wide with a gap of -1 gets a box 26 wide.
    const double left = x0 - std::fabs(g), right = left + g2 + w;
    line(left, bottom, right, bottom);
    line(right, bottom, right, top);
    line(right, top, left, top);
    line(left, top, left, bottom);
  }
}

void QeDimRecomputor::addTextFrame(const QeDbDimStyleRecord* r, const QeDbMText* text,
                                   QeDimEntityList& entities) const {
  const double g = scaledDimgap(r);
  if (g >= 0.0) return;
  QeGeExtents3d box;
  const QeGeVector3d direction = text->direction();
  {
    // The text is measured lying horizontally, because the extents of a turned text would be too
    // large for a tight frame. Its direction is put back before anything else uses it.
    QeDbMText* measured = const_cast<QeDbMText*>(text);
    measured->setDirection(QeGeVector3d(1.0, 0.0, 0.0));
    measured->getGeomExtents(box);
    measured->setDirection(direction);
  }
  const QeGePoint3d lo = box.minPoint(), hi = box.maxPoint();
  const double a = std::fabs(g);
  const QeGeMatrix3d turn = QeGeMatrix3d::rotation(std::atan2(direction.y, direction.x), QeGeVector3d(0.0, 0.0, 1.0),
                                                   text->location());
  // The enlarged box is turned back about the text's location, the point about which the text
  // itself turns. The corners follow each other around the box, so neighbours in the array form
  // its sides.
  const QeGePoint3d corners[4] = {turn * QeGePoint3d(lo.x - a, lo.y - a, lo.z), turn * QeGePoint3d(hi.x + a, lo.y - a, 0.0),
                                  turn * QeGePoint3d(hi.x + a, hi.y + a, hi.z), turn * QeGePoint3d(lo.x - a, hi.y + a, 0.0)};
  for (int i = 0; i < 4; ++i) {
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setStartPoint(corners[i]);
    line->setEndPoint(corners[(i + 1) % 4]);
    line->setColor(r->dimclrd());
    line->setLineWeight(static_cast<std::int16_t>(r->dimlwd()));
    line->setLinetype(linetypeId);
    line->setLinetypeScale(linetypeScale);
    entities.push_back(line);
  }
}

void QeDimRecomputor::addTexts(QeRecomputorEngine& engine, const QeSmartPtr<QeDbMText>& text,
                               const QeSmartPtr<QeDbMText>& label, const QeSmartPtr<QeDbMText>& rate,
                               QeDimEntityList& entities, const QeDbDimStyleRecord* r) const {
  if (!isInspection) {
    // A suppressed text takes its frame with it; an inspection frame, by contrast, is drawn even
    // when the text is null.
    if (!text) return;
    entities.push_back(text);
    addTextFrame(r, text.get(), entities);
    return;
  }
  // The frame lays the parts out in a row; the text's own centre stays.
  const QeGePoint3d centre = engine.textPosition;
  // Has to run before the texts are placed, as it computes the positions read below.
  addInspectionFrame(r, engine, entities);
  if (text) {
    text->setLocation(engine.textPosition);
    text->setDirection(engine.textDirection);
    entities.push_back(text);
  }
  for (const auto& [part, at] : {std::pair{label, engine.labelPosition}, std::pair{rate, engine.ratePosition}})
    if (part) {
      part->setLocation(at);
      part->setDirection(engine.textDirection);
      entities.push_back(part);
    }
  // The frame has moved this point to the centre of the value within the row. Later steps that
  // start from the text position need the centre of the whole row again.
  engine.textPosition = centre;
}

// Colour index 0 means by block, so the point takes the colour of the dimension that shows the
// block.
void QeDimRecomputor::addDefinitionPoint(const QeGePoint3d& point, const QeDbObjectId& layer,
                                         QeDimEntityList& entities) const {
  QeSmartPtr<QeDbPoint> entity = QeDbPoint::createObject();
  entity->setPosition(point);
  entity->setColorIndex(0);
  if (!layer.isNull()) entity->setLayer(layer, true, false);
  entity->setTransparency(transparency);
  entities.push_back(entity);
}

namespace {

// A new recomputor already counts one reference, and adopting takes that one over. Adding another
// would leave the object alive after its last pointer is gone.
template <class Recomputor>
QeSmartPtr<Recomputor> qedimAdoptedRecomputor() {
  return QeSmartPtr<Recomputor>(new Recomputor(), kQeAdoptRef);
}

}  // namespace

QeSmartPtr<QeAlignedDimRecomputor> newAlignedDimRecomputor() {
  return qedimAdoptedRecomputor<QeAlignedDimRecomputor>();
}
QeSmartPtr<QeRotatedDimRecomputor> newRotatedDimRecomputor() {
  return qedimAdoptedRecomputor<QeRotatedDimRecomputor>();
}
QeSmartPtr<Qe2LineAngularDimRecomputor> new2LineAngularDimRecomputor() {
  return qedimAdoptedRecomputor<Qe2LineAngularDimRecomputor>();
}
QeSmartPtr<Qe3PointAngularDimRecomputor> new3PointAngularDimRecomputor() {
  return qedimAdoptedRecomputor<Qe3PointAngularDimRecomputor>();
}
QeSmartPtr<QeArcDimRecomputor> newArcDimRecomputor() {
  return qedimAdoptedRecomputor<QeArcDimRecomputor>();
}
QeSmartPtr<QeOrdinateDimRecomputor> newOrdinateDimRecomputor() {
  return qedimAdoptedRecomputor<QeOrdinateDimRecomputor>();
}

// The codes are those that the types return from dimensionTypeCode(), so the two have to be
// changed together. Code 7 has no recomputor and throws like any unknown code; the result is never
// null.
QeDimRecomputorPtr qedimNewRecomputor(int typeCode) {
  switch (typeCode) {
    case 0: return newRotatedDimRecomputor();
    case 1: return newAlignedDimRecomputor();
    case 2: return new2LineAngularDimRecomputor();
    case 3: return qedimAdoptedRecomputor<QeDiametricDimRecomputor>();
    case 4: return qedimAdoptedRecomputor<QeRadialDimRecomputor>();
    case 5: return new3PointAngularDimRecomputor();
    case 6: return newOrdinateDimRecomputor();
    case 8: return newArcDimRecomputor();
    case 9: return qedimAdoptedRecomputor<QeRadialDimLargeRecomputor>();
    default: throw QeError(eQeNotImplementedYet);
  }
}
