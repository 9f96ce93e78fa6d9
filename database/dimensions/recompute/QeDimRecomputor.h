#pragma once
// A recomputor rebuilds one dimension's measurement and block contents.
// It is a short-lived working object: loaded from the dimension with
// getDimParams, it measures and builds from the dimension variables of a
// temporary style record (never from the dimension or its style), and
// writes its results back with setDimParams.

#include <cstdint>
#include <functional>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

class QeDbDimension;
class QeDbDimensionObjectContextData;
class QeDbMText;
class QeGeExtents3d;
class QeAngularRecomputorEngine;
class QeRecomputorEngine;

using QeDimEntityList = std::vector<QeDbEntityPtr>;

class QeDimRecomputor : public QeRxObject {
public:
  ~QeDimRecomputor() override;

  void addRef() override { ++m_refs; }
  void release() override {
    if (--m_refs == 0) delete this;
  }
  long referenceCount() const override { return m_refs; }

  virtual void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context);
  virtual void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context);
  virtual void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) = 0;
  virtual void adjustDefinitionPoints(const QeDbDimStyleRecord* record) {}
  virtual void updateMeasurement(const QeDbDimStyleRecord* record) = 0;
  // The measurement text; the first "\X" becomes a line break.
  virtual QeString formatMeasurement(const QeDbDimStyleRecord* record);
  virtual int dimensionTypeCode() const = 0;
  virtual QeString formatValue(double value, const QeDimNumberStyle& style) const;
  // One value with its limits or tolerance, inside the prefix and suffix of
  // the format text.
  virtual QeString toleranceText(bool limits, bool tolerance, double value, int units, double minus, double plus,
                                 int toleranceZeros, double toleranceHeight, int toleranceDecimals, double rounding,
                                 char16_t separator, int fractionFormat, double textHeight, int zeros, int decimals,
                                 const QeString& format) const;
  // The whole text with its "\X" kept (builders split the text there).
  QeString buildMeasurementText(const QeDbDimStyleRecord* record) const;

  // The variables that scale with the drawing.
  static double scaledDimasz(const QeDbDimStyleRecord* r);
  static double scaledDimexo(const QeDbDimStyleRecord* r);
  static double scaledDimexe(const QeDbDimStyleRecord* r);
  static double scaledDimgap(const QeDbDimStyleRecord* r);
  static double scaledDimtxt(const QeDbDimStyleRecord* r);
  static double scaledDimtsz(const QeDbDimStyleRecord* r);
  static double scaledDimdle(const QeDbDimStyleRecord* r);
  static double scaledDimcen(const QeDbDimStyleRecord* r);
  // An arrowhead that takes no length off the dimension line.
  static bool isZeroLengthArrow(const QeDbObjectId& blockId);

  // ---- Block helpers: new entities in no database, in plane coordinates.
  QeDbObjectId defpointsLayerId() const;
  // The X and Y axes turned by minus horizontalRotation.
  void horizontalAxes(QeGeVector3d& xAxis, QeGeVector3d& yAxis) const;
  // A line of the dimension line's look (DIMCLRD, DIMLWD, its linetype).
  void addDimLine(const QeGePoint3d& start, const QeGePoint3d& end, QeDimEntityList& entities,
                  const QeDbDimStyleRecord* record) const;
  // An extension line from near the object point to beyond the dimension
  // line point (DIMEXO, DIMEXE, fixed length, oblique angle).
  QeDbEntity* addExtensionLine(const QeGePoint3d& objectPoint, const QeGePoint3d& dimLinePoint,
                               QeDimEntityList& entities, const QeDbDimStyleRecord* record, double extraLength,
                               const QeGeVector3d& fallback, double obliqueAngle) const;
  void addExtLine1(const QeGePoint3d& objectPoint, const QeGePoint3d& dimLinePoint, QeDimEntityList& entities,
                   const QeDbDimStyleRecord* record, double extraLength, const QeGeVector3d& fallback,
                   double obliqueAngle = 0.0) const;
  void addExtLine2(const QeGePoint3d& objectPoint, const QeGePoint3d& dimLinePoint, QeDimEntityList& entities,
                   const QeDbDimStyleRecord* record, double extraLength, const QeGeVector3d& fallback,
                   double obliqueAngle = 0.0) const;
  // An arrowhead block, or the filled triangle without a block; direction
  // runs from the tip along the arrowhead's body. The triangle's corners
  // wind the same way at both ends of a line: its base corners are listed
  // from the left of `lineDirection` (the direction itself when not given).
  void addArrowhead(const QeGePoint3d& tip, const QeGeVector3d& direction, QeDimEntityList& entities,
                    const QeDbDimStyleRecord* record, const QeDbObjectId& blockId,
                    const QeGeVector3d* lineDirection = nullptr) const;
  void addArrowhead1(const QeGePoint3d& tip, const QeGeVector3d& direction, QeDimEntityList& entities,
                     const QeDbDimStyleRecord* record, const QeGeVector3d* lineDirection = nullptr) const;
  void addArrowhead2(const QeGePoint3d& tip, const QeGeVector3d& direction, QeDimEntityList& entities,
                     const QeDbDimStyleRecord* record, const QeGeVector3d* lineDirection = nullptr) const;
  // The arc of a radial dimension that carries its circle on past the
  // chord point (angles above 2 pi are brought back by one turn).
  void addExtensionArc(const QeGePoint3d& center, double radius, double start, double end,
                       const QeDbDimStyleRecord* record, int lineWeight, QeDimEntityList& entities) const;
  // A piece of the dimension line on a circle (angles above 2 pi are
  // brought back by one turn).
  void addDimArc(const QeGePoint3d& center, double radius, double start, double end, QeDimEntityList& entities,
                 const QeDbDimStyleRecord* record) const;
  // The arcs of an arc-shaped dimension line: the pieces beyond its ends
  // (left out with their suppressed half when `halvesHideExtensionArcs`),
  // then the line itself, whole, in two around the text or cut by a
  // suppressed half; nothing of the line itself when `skip`.
  void addArcPieces(QeAngularRecomputorEngine& engine, QeDimEntityList& entities, const QeDbDimStyleRecord* record,
                    bool suppressed1, bool suppressed2, bool skip, bool halvesHideExtensionArcs) const;
  // The layout and entities of a type whose dimension line is an arc, on
  // an engine loaded with its points; `arcPoint` takes the arc point the
  // build leaves; `afterTexts` adds what follows the texts.
  void buildArcBlock(QeAngularRecomputorEngine& engine, QeDimEntityList& entities, const QeDbDimStyleRecord* record,
                     QeGePoint3d& arcPoint, const std::function<void(const QeSmartPtr<QeDbMText>&)>& afterTexts);
  // Both arrowheads at the arc's ends.
  void addArcArrowheads(const QeAngularRecomputorEngine& engine, QeDimEntityList& entities,
                        const QeDbDimStyleRecord* record) const;
  // The measurement text and its frame; for an inspection dimension its
  // frame, text, label and rate where the frame puts them.
  void addTexts(QeRecomputorEngine& engine, const QeSmartPtr<QeDbMText>& text, const QeSmartPtr<QeDbMText>& label,
                const QeSmartPtr<QeDbMText>& rate, QeDimEntityList& entities, const QeDbDimStyleRecord* record) const;
  // Gives a text the style, height and look of the dimension's text.
  void setupDimensionText(QeDbMText* text, const QeDbDimStyleRecord* record) const;
  // The measurement text at the text position; null for a text of a
  // single space (the text is suppressed).
  QeSmartPtr<QeDbMText> createDimensionText(const QeDbDimStyleRecord* record);
  // The label (flag 0x10) and rate (0x20) of an inspection dimension.
  void createInspectionTexts(QeSmartPtr<QeDbMText>& label, QeSmartPtr<QeDbMText>& rate,
                             const QeDbDimStyleRecord* record) const;
  // An inspection dimension's parts told to the engine; with a text, the
  // label and rate made and measured.
  void prepareInspection(QeRecomputorEngine& engine, const QeDbMText* text, QeSmartPtr<QeDbMText>& label,
                         QeSmartPtr<QeDbMText>& rate, const QeDbDimStyleRecord* record) const;
  // The frame of an inspection dimension around label, value and rate;
  // stores the three text centres in the engine.
  void addInspectionFrame(const QeDbDimStyleRecord* record, QeRecomputorEngine& engine,
                          QeDimEntityList& entities) const;
  // Four lines around the text when DIMGAP is negative.
  void addTextFrame(const QeDbDimStyleRecord* record, const QeDbMText* text, QeDimEntityList& entities) const;
  void addDefinitionPoint(const QeGePoint3d& point, const QeDbObjectId& layer, QeDimEntityList& entities) const;

  double measurement = 0.0;
  QeString dimensionText;
  QeDbObjectId linetypeId;
  double linetypeScale = 0.0;
  std::int16_t lineWeight = 0;
  std::uint32_t transparency = 0;
  QeGeVector3d normal{0.0, 0.0, 1.0};
  QeGePoint3d defPoint;
  bool isTextUserPositioned = false;
  // Text midpoint in plane coordinates.
  QeGePoint3d textPosition;
  double horizontalRotation = 0.0;
  double textRotation = 0.0;
  QeDbDatabase* database = nullptr;
  double linearScale = 0.0;
  bool dimtaln = false;
  std::int32_t lineSpacingStyle = 0;
  double lineSpacingFactor = 0.0;
  std::int32_t attachmentPoint = 0;
  std::int16_t textFillMode = 0;
  QeCmColor textFillColor;
  bool isFixedExtLine = false;
  double fixedExtLineLength = 0.0;
  QeDbObjectId dimLineLinetypeId;
  QeDbObjectId extLine1LinetypeId;
  QeDbObjectId extLine2LinetypeId;
  bool flipArrow1 = false;
  bool flipArrow2 = false;
  bool isInspection = false;
  std::int32_t inspectionFlags = 0;
  QeString inspectionLabel;
  QeString inspectionRate;
  bool hasContextTextPosition = false;

protected:
  QeDimRecomputor() = default;

private:
  long m_refs = 1;
};

using QeDimRecomputorPtr = QeSmartPtr<QeDimRecomputor>;

// The recomputor of a dimension type code (DXF 70's low bits);
// eQeNotImplementedYet for a code no dimension type has.
QeDimRecomputorPtr qedimNewRecomputor(int typeCode);
