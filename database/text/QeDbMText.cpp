/*
 * Holds the state, accessors, setters, audit and transforms of a multiline text entity whose data
 * sits in the QeDbMTextImpl returned by mtextImpl(). Placement getters ask the annotation-scale
 * data first and fall back to the entity's own fields; the matching setters write to the current
 * scale's data and, when there is none or it is the default one, to the entity too. Text height is
 * stored once on the entity and converted by the ratio of two scales. The last layout is cached,
 * and changed() empties it after an edit. A transform loads each scale's data onto the entity's
 * fields, transforms and copies it back, and then handles the entity's own values.
 */
#include "database/text/QeDbMText.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/text/QeDbArcAlignedText.h"
#include "database/text/QeDbMTextContext.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeDbRText.h"
#include "database/text/QeMTextCodePage.h"
#include "database/text/QeMTextFormat.h"
#include "database/text/QeMTextHelpers.h"
#include "database/text/fields/QeDbField.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"

#include <cmath>

namespace
{
// Tolerance for unit lengths, angles and scale factors alike. setDirectionChecked squares it,
// giving 1e-20, to decide that a vector has no length at all.
constexpr double kTol = 1e-10;
constexpr double kTwoPi = 6.28318530717958647692;

// Factory handed to the class macro below; it creates the entity type wrapped together with its
// implementation type.
QeRxObjectPtr makeMText()
{
  return QeRxObjectPtr(QeObjectWithImpl<QeDbMText, QeDbMTextImpl>::createInstance());
}
} // namespace

QEDB_DEFINE_MEMBERS(QeDbMText, QeDbEntity, u"AcDbMText", makeMText)

void qedbMTextInitClasses()
{
  // A descriptor exists once rxInit() has run, so a second call does nothing and the class is not
  // registered twice.
  if (QeDbMText::desc())
    return;
  QeDbMText::rxInit();
  // Registration takes the descriptor, so it has to follow rxInit().
  QeDbDatabase::registerBuiltInClass(QeDbMText::desc());
  qedbRTextInitClasses();
  qedbArcAlignedTextInitClasses();
}

void qedbMTextUninitClasses()
{
  if (!QeDbMText::desc())
    return;
  // Teardown runs in the reverse order of qedbMTextInitClasses(). The descriptor is still needed
  // by unregisterBuiltInClass(), so rxUninit() comes last.
  qedbArcAlignedTextUninitClasses();
  qedbRTextUninitClasses();
  QeDbDatabase::unregisterBuiltInClass(QeDbMText::desc());
  QeDbMText::rxUninit();
}

// ---------------------------------------------------------------------------
// Implementation

QeDbMTextImpl::QeDbMTextImpl() = default;

QeDbMTextImpl::~QeDbMTextImpl() = default;

QeDbMTextImpl* QeDbMTextImpl::getImpl(const QeDbMText* mtext)
{
  return mtext ? mtext->mtextImpl() : nullptr;
}

// Even the const getter textStyle() can write m_textStyle through this call. Without a database
// the id stays null and null is returned, so callers must be ready for it.
QeDbObjectId QeDbMTextImpl::textStyleId()
{
  if (m_textStyle.isNull())
    if (QeDbDatabase* db = database())
      m_textStyle = db->firstTextStyleId();
  return m_textStyle;
}

void QeDbMTextImpl::resetColumns()
{
  m_columnType = QeDbMTextColumns::kNone;
  m_columnAutoHeight = 0;
  m_columnCount = 0;
  m_columnFlowReversed = 0;
  m_columnGutter = 0.0;
  m_columnWidth = 0.0;
  m_columnHeights.clear();
  m_columnEntities.clear();
  m_columnTexts.clear();
  m_lastColumnHeight = 0.0;
}

void QeDbMTextImpl::resetBackground()
{
  // ByLayer counts as a real colour, so setBackgroundFill(true) after this reset keeps it. The
  // grey substitute there applies to a colour of kind none, which is what a new object starts
  // with.
  m_backgroundColor = QeCmColor(QeCm::kByLayer);
  m_backgroundTransparency = 0;
  m_backgroundScale = 1.5;
  m_backgroundFlags = 0;
}

// The vector is stored first and corrected afterwards, with or without an audit; auditInfo decides
// just whether the correction is counted and reported. A length within 1e-10 of 1 is kept exactly
// as given. For example (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
void QeDbMTextImpl::setDirectionChecked(QeDbObject* object, const QeGeVector3d& vector, QeAuditInfo* auditInfo)
{
  direction = vector;
  const double squared = vector.lengthSqrd();
  const double length = std::sqrt(squared);
  if (std::fabs(squared - 1.0) <= kTol * kTol || std::fabs(length - 1.0) <= kTol)
    return;
  QeString fix;
  // Dividing by a length this small would give infinities or NaN, so the X axis stands in for the
  // missing direction.
  if (length < kTol * kTol)
  {
    direction = QeGeVector3d(1.0, 0.0, 0.0);
    fix = QeString(u"1.0 0.0 0.0");
  }
  else
  {
    direction = QeGeVector3d(vector.x / length, vector.y / length, vector.z / length);
    fix = qedbFormatMessage(database(), 718);
  }
  if (auditInfo)
  {
    auditInfo->addErrorsFound(1);
    auditInfo->addErrorsFixed(1);
    auditInfo->printErrorForObject(object, qedbFormatMessage(database(), 569), qedbFormatMessage(database(), 497),
                                   fix);
  }
}

// Takes the contents from the "TEXT" field when the stored object has a live one, and otherwise
// converts the existing contents with the database and text style. An object without an id cannot
// be opened here and takes the second path.
void QeDbMTextImpl::refreshFields()
{
  QeDbDatabase* db = database();
  QeDbObjectPtr self;
  if (!objectId().isNull())
    objectId().openObject(self, QeDb::kForRead);
  // The text field's text, from its cached values (nothing is evaluated).
  const QeDbObjectId fieldId =
    self && self->hasFields() ? self->getFieldId(QeString(u"TEXT")) : QeDbObjectId();
  // An erased field is treated like a missing one, so the contents held by the text survive it.
  if (!fieldId.isErasedOrNull())
  {
    QeDbObjectPtr object = fieldId.openObjectOrThrow(QeDb::kForWrite);
    auto* field = dynamic_cast<QeDbField*>(object.get());
    if (!field)
      throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbField::desc());
    // The field code is decoded against the text style before its text is read; the next line
    // relies on that order.
    field->fieldImpl()->decodeCodeForStyle(textStyleId());
    contents = field->getFieldCode(FieldCodeFlags::kFcValueText);
    return;
  }
  contents = mtextFromAnsiString(contents, db, textStyleId());
}

// Checks each property on its own and counts the errors locally, so one bad value does not hide
// another. Values are replaced only when the audit is repairing; otherwise they are reported and
// left alone. The counts are handed over once at the end.
void QeDbMTextImpl::audit(QeAuditInfo* auditInfo)
{
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo)
    return;
  QeDbDatabase* db = database();
  QeDbObjectPtr self;
  if (!objectId().isNull())
    objectId().openObject(self, QeDb::kForRead);
  const QeDbObject* object = self.get();
  const bool fixing = auditInfo->isFixing();
  int errors = 0;
  if (lineSpacingStyle != 1 && lineSpacingStyle != 2)
  {
    ++errors;
    auditInfo->printErrorForObject(object, qedbFormatMessage(db, 565, int(lineSpacingStyle)),
                                   qedbFormatMessage(db, 499, 1, 2), qedbFormatMessage(db, 503, 1));
    if (fixing)
      lineSpacingStyle = 1;
  }
  // The attachment is unsigned, so below the range there is just 0 to catch. A value of 12, say,
  // is reported and becomes 1 when repairing.
  if (attachment == 0 || attachment > 9)
  {
    ++errors;
    auditInfo->printErrorForObject(object, qedbFormatMessage(db, 566, int(attachment)),
                                   qedbFormatMessage(db, 492, 1, 9), qedbFormatMessage(db, 503, 1));
    if (fixing)
      attachment = 1;
  }
  if (flowDirection == 0 || flowDirection > 5)
  {
    ++errors;
    auditInfo->printErrorForObject(object, qedbFormatMessage(db, 567, int(flowDirection)),
                                   qedbFormatMessage(db, 492, 1, 5), qedbFormatMessage(db, 503, 5));
    if (fixing)
      flowDirection = 5;
  }
  bool styleValid = false;
  try
  {
    // textStyleId() swaps a null id for the database's first text style before the check, so a
    // null style is an error only when no usable style results from that. An exception raised by
    // the check counts as an unusable style.
    styleValid = qedbMTextIsUsableStyle(textStyleId());
  }
  catch (const QeError&)
  {
    styleValid = false;
  }
  if (!styleValid)
  {
    ++errors;
    const QeString idText = auditIdText(m_textStyle);
    auditInfo->printErrorForObject(object, qedbFormatMessage(db, 664, idText.c_str()), qedbFormatMessage(db, 497),
                                   qedbFormatMessage(db, 514));
    if (fixing)
    {
      // The replacement style comes from the database, so a repair without one cannot go on and
      // raises an error. A mere report gets by without a database.
      if (!db)
        throw QeError(eQeNoDatabase);
      m_textStyle = db->firstTextStyleId();
    }
  }
  // The entry under this key in the extension dictionary has to be an xrecord. An object of
  // another class there is reported and, when repairing, erased and taken out of the dictionary.
  if (self && !extensionDictionary().isNull())
  {
    QeDbObjectPtr dictObject;
    if (extensionDictionary().openObject(dictObject, QeDb::kForRead) == 0)
    {
      QeSmartPtr<QeDbDictionary> dict = QeSmartPtr<QeDbDictionary>::cast(dictObject.get());
      const QeString key(u"ACAD_MTEXT_RT");
      const QeDbObjectId entryId = dict ? dict->getIdAt(key) : QeDbObjectId();
      QeDbObjectPtr entry;
      // Descriptors are compared for identity, so an object of a class derived from the xrecord
      // class is rejected too. An entry that cannot be opened is passed over without a report.
      if (!entryId.isNull() && entryId.openObject(entry, QeDb::kForRead) == 0 &&
          entry->classDescriptor() != QeDbXrecord::desc())
      {
        ++errors;
        const QeString entryText = auditObjectText(entry.get());
        auditInfo->printErrorForObject(object, qedbFormatMessage(db, 570, key.c_str(), entryText.c_str()),
                                       qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
        if (fixing)
        {
          entry->upgradeToWrite();
          entry->erase(true);
          // The entry is let go before its key is removed from the dictionary that holds it.
          entry.release();
          if (dictObject->upgradeToWrite() == 0)
          {
            try
            {
              dict->remove(key);
            }
            catch (const QeError&)
            {
              // The erased entry is skipped by every look-up all the same.
            }
          }
          // Both pointers to the dictionary are given up before the owner is asked to drop it when
          // empty. The text was opened here for read, so that last step runs only if the object is
          // write-enabled already.
          dict.release();
          dictObject.release();
          if (self->isWriteEnabled())
            self->releaseEmptyExtensionDictionary();
        }
      }
    }
  }
  if (errors)
  {
    auditInfo->addErrorsFound(errors);
    if (fixing)
      auditInfo->addErrorsFixed(errors);
  }
}

// ---------------------------------------------------------------------------
// Public class

QeDbMText::QeDbMText(QeDbMTextImpl* impl) : QeDbEntity(impl) {}

QeDbMText::~QeDbMText() = default;

QeDbMTextPtr QeDbMText::createObject()
{
  return qedbCreateObject<QeDbMText>();
}

QeString QeDbMText::contents() const
{
  checkOpenForRead();
  return mtextImpl()->contents;
}

QeString QeDbMText::text(const QeString& lineSeparator) const
{
  checkOpenForRead();
  QeMTextPlainOptions options;
  options.lineSeparator = lineSeparator;
  options.fieldsEnabled = false;
  return mtextPlainText(mtextImpl()->contents, options);
}

QeGePoint3d QeDbMText::location() const
{
  checkOpenForRead();
  if (const QeDbMTextObjectContextData* context = qedbMTextScaledContext(this))
    return context->location();
  return mtextImpl()->location;
}

// The normal is read from the entity whatever scale is current, unlike location and direction. The
// scales therefore share one plane orientation.
QeGeVector3d QeDbMText::normal() const
{
  checkOpenForRead();
  return mtextImpl()->normal;
}

QeGeVector3d QeDbMText::direction() const
{
  checkOpenForRead();
  if (const QeDbMTextObjectContextData* context = qedbMTextScaledContext(this))
    return context->direction();
  return mtextImpl()->direction;
}

// Measures the direction inside the plane of the normal, counterclockwise from the plane's X axis.
// With normal (0, 0, 1) and direction (0, -1, 0), atan2 gives -1.5708 and the result is 4.7124.
double QeDbMText::rotation() const
{
  checkOpenForRead();
  QeGeVector3d d = direction();
  d.transformBy(QeGeMatrix3d::worldToPlane(mtextImpl()->normal));
  double angle = std::atan2(d.y, d.x);
  // Angles a hair below zero are left as they are, so rounding noise such as -1e-12 does not turn
  // into almost a full circle.
  if (angle < -kTol)
    angle += kTwoPi;
  return angle;
}

double QeDbMText::width() const
{
  checkOpenForRead();
  if (const QeDbMTextObjectContextData* context = qedbMTextScaledContext(this))
    return context->width();
  return mtextImpl()->referenceWidth;
}

double QeDbMText::height() const
{
  checkOpenForRead();
  return mtextImpl()->definedHeight;
}

// Converts the entity's stored height, which belongs to the default scale, to the scale of the
// given context. A stored height of 2.5 with default scale 1 and context scale 2 gives 2.5 * 1 / 2
// = 1.25. setTextHeight() applies the inverse, so the two formulas must be changed together.
double qedbMTextHeightAt(const QeDbMText* text, const QeDbMTextObjectContextData* context)
{
  const double stored = text->mtextImpl()->textHeight;
  if (!text->isAnnotative())
    return stored;
  const QeDbMTextObjectContextData* fallback = qedbMTextDefaultContext(text);
  double scale = 0.0;
  // These cases have no usable scale to divide by, or need no conversion, so the stored height is
  // the answer. A default scale that cannot be read counts as 1 further down.
  if (!context || context->isDefault() || context->getScale(scale) != 0 || std::fabs(scale) <= kTol)
    return stored;
  double defaultScale = 1.0;
  if (!fallback || fallback->getScale(defaultScale) != 0)
    defaultScale = 1.0;
  return stored * defaultScale / scale;
}

// When no scale is current the default context is passed, for which qedbMTextHeightAt() returns
// the stored height unchanged.
double QeDbMText::textHeight() const
{
  checkOpenForRead();
  if (!isAnnotative())
    return mtextImpl()->textHeight;
  const QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  return qedbMTextHeightAt(this, context ? context : qedbMTextDefaultContext(this));
}

int QeDbMText::attachment() const
{
  checkOpenForRead();
  if (const QeDbMTextObjectContextData* context = qedbMTextScaledContext(this))
    return context->attachment();
  return mtextImpl()->attachment;
}

int QeDbMText::flowDirection() const
{
  checkOpenForRead();
  return mtextImpl()->flowDirection;
}

QeDbObjectId QeDbMText::textStyle() const
{
  checkOpenForRead();
  return mtextImpl()->textStyleId();
}

int QeDbMText::lineSpacingStyle() const
{
  checkOpenForRead();
  return mtextImpl()->lineSpacingStyle;
}

double QeDbMText::lineSpacingFactor() const
{
  checkOpenForRead();
  return mtextImpl()->lineSpacingFactor;
}

double QeDbMText::actualHeight() const
{
  checkOpenForRead();
  return mtextImpl()->actualHeight;
}

double QeDbMText::actualWidth() const
{
  checkOpenForRead();
  return mtextImpl()->actualWidth;
}

int QeDbMText::horizontalMode() const
{
  checkOpenForRead();
  return qedbMTextHorizontalMode(mtextImpl()->attachment);
}

int QeDbMText::verticalMode() const
{
  checkOpenForRead();
  return qedbMTextVerticalMode(mtextImpl()->attachment);
}

// Bit 1 of the flags switches the fill on and bit 2 selects the background colour. The setters
// further down change the two bits separately or together.
bool QeDbMText::backgroundFillOn() const
{
  checkOpenForRead();
  return (mtextImpl()->m_backgroundFlags & 1) != 0;
}

bool QeDbMText::useBackgroundColorOn() const
{
  checkOpenForRead();
  return (mtextImpl()->m_backgroundFlags & 2) != 0;
}

QeCmColor QeDbMText::backgroundFillColor() const
{
  checkOpenForRead();
  return mtextImpl()->m_backgroundColor;
}

double QeDbMText::backgroundScaleFactor() const
{
  checkOpenForRead();
  return mtextImpl()->m_backgroundScale;
}

std::uint32_t QeDbMText::backgroundTransparency() const
{
  checkOpenForRead();
  return mtextImpl()->m_backgroundTransparency;
}

int QeDbMText::columnType() const
{
  checkOpenForRead();
  return mtextImpl()->m_columnType;
}

int QeDbMText::columnCount() const
{
  checkOpenForRead();
  return mtextImpl()->m_columnCount;
}

bool QeDbMText::columnAutoHeight() const
{
  checkOpenForRead();
  return mtextImpl()->m_columnAutoHeight != 0;
}

bool QeDbMText::columnFlowReversed() const
{
  checkOpenForRead();
  return mtextImpl()->m_columnFlowReversed != 0;
}

double QeDbMText::columnWidth() const
{
  checkOpenForRead();
  return mtextImpl()->m_columnWidth;
}

double QeDbMText::columnGutter() const
{
  checkOpenForRead();
  return mtextImpl()->m_columnGutter;
}

// The negative test must precede the cast, because -1 as an unsigned index would become
// 4294967295.
double QeDbMText::columnHeight(int index) const
{
  checkOpenForRead();
  if (index < 0)
    throw QeError(eQeInvalidIndex);
  return mtextImpl()->m_columnHeights.at(static_cast<std::uint32_t>(index));
}

// ---- Setters

namespace
{
// Empties the cached layout, so that fragments built from the old values are not used again.
void changed(QeDbMTextImpl* impl)
{
  impl->m_fragmentCache.clear();
}

// Scales a vector to length 1, for example (0, 3, 4) to (0, 0.6, 0.8). The negated comparison also
// refuses NaN, which fails every ordering test, and the second test refuses an infinite length.
QeGeVector3d unitOrThrow(const QeGeVector3d& v)
{
  const double length = v.length();
  if (!(length > kTol) || !std::isfinite(length))
    throw QeError(eQeInvalidInput);
  return QeGeVector3d(v.x / length, v.y / length, v.z / length);
}
} // namespace

int QeDbMText::setContents(const QeString& text)
{
  checkOpenForWrite();
  mtextImpl()->contents = text;
  changed(mtextImpl());
  // refreshFields() would overwrite the new contents with the text of a remaining "TEXT" field, so
  // the field has to go.
  if (hasFields() && !getFieldId(QeString(u"TEXT")).isNull())
    removeFieldByName(QeString(u"TEXT"));
  return static_cast<int>(text.length());
}

// While a scale other than the default is current, its data alone moves and the entity keeps its
// own location. The direction, width and attachment setters follow the same pattern.
void QeDbMText::setLocation(const QeGePoint3d& point)
{
  checkOpenForWrite();
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    mtextImpl()->location = point;
    changed(mtextImpl());
  }
  if (context)
    context->setLocation(point);
}

void QeDbMText::setNormal(const QeGeVector3d& vector)
{
  changed(mtextImpl());
  const QeGeVector3d unit = unitOrThrow(vector);
  checkOpenForWrite();
  mtextImpl()->normal = unit;
}

void QeDbMText::setDirection(const QeGeVector3d& vector)
{
  // A zero vector has no direction: refused rather than stored as NaN.
  const QeGeVector3d unit = unitOrThrow(vector);
  checkOpenForWrite();
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    mtextImpl()->direction = unit;
    changed(mtextImpl());
  }
  if (context)
    context->setDirection(unit);
}

// The angle is measured in the plane of the normal, so the vector is built there and turned into
// world axes. With normal (0, 0, 1) an angle of pi/2 gives the direction (0, 1, 0). The write
// check and the choice of scale are left to setDirection().
void QeDbMText::setRotation(double angle)
{
  QeGeVector3d d(std::cos(angle), std::sin(angle), 0.0);
  d.transformBy(QeGeMatrix3d::planeToWorld(mtextImpl()->normal));
  setDirection(d);
}

void QeDbMText::setWidth(double value)
{
  checkOpenForWrite();
  // Negative, tiny and NaN widths are stored as 0 instead of being refused.
  const double width = value > kTol ? value : 0.0;
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    mtextImpl()->referenceWidth = width;
    changed(mtextImpl());
  }
  if (context)
    context->setWidth(width);
}

void QeDbMText::setHeight(double value)
{
  // Zero is allowed here, unlike for the text height. The negated form turns NaN away as well.
  if (!(value >= 0.0))
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  mtextImpl()->definedHeight = value;
  changed(mtextImpl());
}

// Stores a height meant for the current scale as one for the default scale, the inverse of
// qedbMTextHeightAt(). With current scale 2 and default scale 1, a height of 1.25 is stored as
// 1.25 * 2 / 1 = 2.5, which textHeight() reads back as 1.25.
void QeDbMText::setTextHeight(double value)
{
  if (!(value > 0.0) || !std::isfinite(value))
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  if (!isAnnotative())
  {
    changed(mtextImpl());
    mtextImpl()->textHeight = value;
    return;
  }
  const QeDbMTextObjectContextData* fallback = qedbMTextDefaultContext(this);
  const QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context)
    context = fallback;
  double scale = 0.0;
  if (!context || context->isDefault() || context->getScale(scale) != 0 || std::fabs(scale) <= kTol)
  {
    mtextImpl()->textHeight = value;
    return;
  }
  double defaultScale = 1.0;
  // A default scale near zero would make the division below blow up, so it counts as 1, as does
  // one that cannot be read.
  if (!fallback || fallback->getScale(defaultScale) != 0 || std::fabs(defaultScale) <= kTol)
    defaultScale = 1.0;
  mtextImpl()->textHeight = value * scale / defaultScale;
}

void QeDbMText::setAttachment(int value)
{
  if (value < 1 || value > 9)
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbMTextObjectContextData* context = qedbMTextCurrentContext(this);
  if (!context || context->isDefault())
  {
    mtextImpl()->attachment = static_cast<std::uint8_t>(value);
    changed(mtextImpl());
  }
  if (context)
    context->setAttachment(value);
}

void QeDbMText::setFlowDirection(int value)
{
  if (value != 1 && value != 3 && value != 5)
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  mtextImpl()->flowDirection = static_cast<std::uint8_t>(value);
  changed(mtextImpl());
}

// A null style is accepted; the next textStyleId() call then settles on the database's first text
// style.
void QeDbMText::setTextStyle(const QeDbObjectId& style)
{
  checkOpenForWrite();
  mtextImpl()->m_textStyle = style;
  mtextImpl()->adoptDatabaseOf(style);
  changed(mtextImpl());
}

void QeDbMText::setLineSpacingStyle(int value)
{
  if (value != 1 && value != 2)
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  mtextImpl()->lineSpacingStyle = static_cast<std::int16_t>(value);
  changed(mtextImpl());
}

void QeDbMText::setLineSpacingFactor(double value)
{
  // Both bounds are allowed, and writing the test as a negation makes NaN fail it.
  if (!(value >= 0.25 && value <= 4.0))
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  mtextImpl()->lineSpacingFactor = value;
  changed(mtextImpl());
}

void QeDbMText::setBackgroundFill(bool on)
{
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  if (on)
  {
    m->m_backgroundFlags |= 1;
    // A fill needs a colour to show, so a colour of kind none is replaced by a light grey and bit
    // 2 is set with it, taking the flags from 0 to 3.
    if (m->m_backgroundColor.isNone())
    {
      m->m_backgroundFlags |= 2;
      m->m_backgroundColor.setRgb(200, 200, 200);
    }
  }
  else
  {
    // Clears the fill bit alone. Flags of 3 become 2, and the colour is still there when the fill
    // is switched on again.
    m->m_backgroundFlags &= static_cast<std::uint8_t>(~1u);
  }
  changed(m);
}

// Giving a colour also switches the fill on. A colour of kind none sets both bits, while a real
// one clears bit 2: flags of 2 become 1.
void QeDbMText::setBackgroundFillColor(const QeCmColor& color)
{
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  m->m_backgroundColor = color;
  if (color.isNone())
    m->m_backgroundFlags |= 3;
  else
    m->m_backgroundFlags = static_cast<std::uint8_t>((m->m_backgroundFlags & ~2u) | 1u);
  changed(m);
}

void QeDbMText::setBackgroundScaleFactor(double factor)
{
  // The negative codes are matched within 1e-10 because they are not exact in binary, and the
  // factor is stored as passed. NaN fails every comparison and is refused.
  bool valid = factor >= 1.0 && factor <= 5.0;
  for (double code : {-1.1, -2.2, -1.25, -2.5})
    valid = valid || std::fabs(factor - code) <= kTol;
  if (!valid)
    throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  mtextImpl()->m_backgroundScale = factor;
  changed(mtextImpl());
}

void QeDbMText::setBackgroundTransparency(std::uint32_t transparency)
{
  checkOpenForWrite();
  mtextImpl()->m_backgroundTransparency = transparency;
  changed(mtextImpl());
}

void QeDbMText::setUseBackgroundColor(bool on)
{
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  m->m_backgroundFlags = on ? static_cast<std::uint8_t>(m->m_backgroundFlags | 2u)
                            : static_cast<std::uint8_t>(m->m_backgroundFlags & ~2u);
  changed(m);
}

// ---- Entity operations

QeDbObjectId QeDbMText::setField(const QeString& name, QeDbObject* field)
{
  checkOpenForWrite();
  // The base class attaches the field first, so an exception there leaves the contents untouched.
  const QeDbObjectId id = QeDbEntity::setField(name, field);
  // A text field gives the contents their text.
  auto* textField = dynamic_cast<QeDbField*>(field);
  if (textField && textField->isTextField())
  {
    mtextImpl()->contents = textField->getFieldCode(FieldCodeFlags::kFcValueText);
    changed(mtextImpl());
  }
  return id;
}

int QeDbMText::removeField(const QeDbObjectId& fieldId)
{
  checkOpenForWrite();
  return QeDbEntity::removeField(fieldId);
}

int QeDbMText::getPlane(QeGePoint3d& origin, QeGeVector3d& planeNormal) const
{
  checkOpenForRead();
  origin = location();
  planeNormal = mtextImpl()->normal;
  return 0;
}

int QeDbMText::getPlane(QeGePoint3d& origin, QeGeVector3d& uAxis, QeGeVector3d& vAxis) const
{
  checkOpenForRead();
  origin = location();
  uAxis = direction();
  // Normal cross direction gives the text's up axis: (0, 0, 1) and (1, 0, 0) yield (0, 1, 0).
  vAxis = mtextImpl()->normal.crossProduct(uAxis);
  return 0;
}

int QeDbMText::getPlane(QeGePlane& plane, int& planarity) const
{
  QeGePoint3d origin;
  QeGeVector3d uAxis, vAxis;
  const int rc = getPlane(origin, uAxis, vAxis);
  planarity = planarityOf(rc);
  if (rc == 0)
    plane.set(origin, uAxis, vAxis);
  return rc;
}

QeGeMatrix3d QeDbMText::getEcs() const
{
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(mtextImpl()->normal);
}

int QeDbMText::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const
{
  // The entity has one text height and one direction, which cannot hold an uneven or skewed scale.
  // Refusing before the base call means that no copy is made.
  if (!matrix.isUniScaledOrtho())
    return eQeExplodeBeforeTransform;
  return QeDbEntity::transformedCopyImpl(matrix, copy);
}

namespace
{
// Location, direction, normal, text height and reference width carried by
// the matrix; a mirror keeps the text readable unless MIRRTEXT shows it
// mirrored. False when the matrix flattens the text.
bool transformFields(QeDbMTextImpl* m, const QeGeMatrix3d& matrix, bool mirrtext)
{
  const QeGeVector3d oldDirection = m->direction;
  // The old up axis is taken before any field changes; it is needed later to tell whether the
  // matrix mirrors.
  const QeGeVector3d oldY = m->normal.crossProduct(m->direction);
  QeGeVector3d x = oldDirection;
  x.transformBy(matrix);
  const double scale = x.length();
  // This test comes before the first write to the fields, so a false result leaves them as they
  // were.
  if (!(scale > kTol))
    return false;
  QeGeVector3d n = m->normal;
  n.transformBy(matrix);
  n.normalize();
  QeGeVector3d y = oldY;
  y.transformBy(matrix);
  m->location.transformBy(matrix);
  m->direction = QeGeVector3d(x.x / scale, x.y / scale, x.z / scale);
  m->normal = n;
  // The length of the transformed unit direction is the scale factor. A factor of 2 takes a text
  // height of 2.5 to 5 and a width of 10 to 20.
  m->textHeight *= scale;
  m->referenceWidth *= scale;
  // A positive triple product means that the axes kept their handedness and the work is done.
  // Mirroring x to -x for text in the XY plane gives x = (-1, 0, 0), y = (0, 1, 0), n = (0, 0, 1)
  // and a product of -1, so the code below takes over.
  if (x.crossProduct(y).dotProduct(n) >= 0.0)
    return true;

  // Turning the normal round restores a right-handed frame on the mirrored axes, so the text is
  // seen from behind. In the example above, normal (0, 0, -1) cross direction (-1, 0, 0) is (0, 1,
  // 0), the mirrored up axis.
  if (mirrtext)
  {
    m->normal = QeGeVector3d(-n.x, -n.y, -n.z);
    return true;
  }
  // Both directions are expressed in the same plane axes, so that the tests below can compare
  // their x and y parts.
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(n);
  QeGeVector3d d0 = oldDirection;
  d0.transformBy(toPlane);
  QeGeVector3d d1 = m->direction;
  d1.transformBy(toPlane);
  const double t = kTol;
  bool reverse = false;
  // The chain asks whether the mirror made the text read backwards. The x parts decide, and y
  // steps in for directions within 1e-10 of vertical. From (1, 0) to (-1, 0) this first test
  // matches; from (0, 1) to (0, -1) the last one does.
  if (d0.x > t && (d1.x < -t || (std::fabs(d1.x) <= t && d1.y < -t)))
    reverse = true;
  else if (d0.x < -t && d1.x > t)
    reverse = true;
  else if (d0.x < -t && std::fabs(d1.x) <= t && d1.y > t)
    reverse = true;
  else if (std::fabs(d0.x) <= t && d0.y > t && d1.x < -t)
    reverse = true;
  else if (std::fabs(d0.x) <= t && d0.y < -t && d1.x < t)
    reverse = true;
  else if (std::fabs(d1.x - d0.x) <= t && std::fabs(std::fabs(d0.y) + std::fabs(d1.y) - 2.0) <= t &&
           std::fabs(d0.y + d1.y) <= t)
    reverse = true;
  if (reverse)
  {
    m->direction = QeGeVector3d(-m->direction.x, -m->direction.y, -m->direction.z);
    // With the direction turned back, the text would extend to the other side of its location.
    // Swapping left (0) and right (2) keeps it on the mirrored side, and a centred text needs no
    // change.
    const int column = qedbMTextHorizontalMode(m->attachment);
    if (column == 0)
      ::setHorizontalMode(*m, 2);
    else if (column == 2)
      ::setHorizontalMode(*m, 0);
  }
  else
  {
    // The reading direction survived, so the mirror exchanged top and bottom instead. Swapping
    // rows 1 and 3 keeps the text on the correct side of its location, while a middle row stays.
    const int row = qedbMTextVerticalMode(m->attachment);
    if (row == 1)
      ::setVerticalMode(*m, 3);
    else if (row == 3)
      ::setVerticalMode(*m, 1);
  }
  return true;
}

// The columns of the text, which a scale's data replaces for the time of a
// transform.
struct OwnColumns
{
  // The snapshot has to be taken before applyContextData() overwrites the columns. Column entities
  // and column texts are left out because that method does not touch them.
  explicit OwnColumns(const QeDbMTextImpl* m)
    : type(m->m_columnType), count(m->m_columnCount), autoHeight(m->m_columnAutoHeight),
      flowReversed(m->m_columnFlowReversed), gutter(m->m_columnGutter), width(m->m_columnWidth),
      heights(m->m_columnHeights)
  {
  }
  void restore(QeDbMTextImpl* m) const
  {
    m->m_columnType = type;
    m->m_columnCount = count;
    m->m_columnAutoHeight = autoHeight;
    m->m_columnFlowReversed = flowReversed;
    m->m_columnGutter = gutter;
    m->m_columnWidth = width;
    m->m_columnHeights = heights;
  }
  // Taking the types from the implementation's members keeps the saved copies in step if a
  // member's type changes.
  decltype(QeDbMTextImpl::m_columnType) type;
  decltype(QeDbMTextImpl::m_columnCount) count;
  decltype(QeDbMTextImpl::m_columnAutoHeight) autoHeight;
  decltype(QeDbMTextImpl::m_columnFlowReversed) flowReversed;
  decltype(QeDbMTextImpl::m_columnGutter) gutter;
  decltype(QeDbMTextImpl::m_columnWidth) width;
  decltype(QeDbMTextImpl::m_columnHeights) heights;
};
} // namespace

// Overwrites the placement and column fields with those of one scale; the normal, contents and
// style stay. The type checks come before the first write, so a wrong kind of data raises an error
// with the text unchanged.
void QeDbMTextImpl::applyContextData(const QeDbObjectContextData* data, const QeDbObjectContextData* applied)
{
  const auto* wanted = dynamic_cast<const QeDbMTextObjectContextData*>(data);
  if (!wanted)
    QeThrowNotThatKindOfClass(data ? data->classDescriptor() : nullptr, QeDbMTextObjectContextData::desc());
  const auto* held = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(applied);
  if (applied && !held)
    QeThrowNotThatKindOfClass(applied->classDescriptor(), QeDbAnnotScaleObjectContextData::desc());
  const QeDbMTextObjectContextDataImpl* d = wanted->mtextImpl();
  double s1 = 0.0, s2 = 0.0;
  // The height is converted only if both scales can be read and neither is near zero. Going from a
  // held scale of 1 to a wanted scale of 2 multiplies it by 1 / 2, so 2.5 becomes 1.25.
  if (held && wanted->scaleFactor(s1) == 0 && std::fabs(s1) > 1e-10 && held->scaleFactor(s2) == 0 &&
      std::fabs(s2) > 1e-10)
    textHeight *= s2 / s1;
  attachment = d->m_attachment;
  direction = d->m_direction;
  location = d->m_location;
  referenceWidth = d->m_referenceWidth;
  definedHeight = d->m_definedHeight;
  m_columnType = d->m_columnType;
  // For data without columns the type alone is set and the other column fields keep their old
  // values, which is why a caller that wants them back has to save them first.
  if (m_columnType != 0)
  {
    m_columnCount = d->m_columnCount;
    m_columnWidth = d->m_columnWidth;
    m_columnGutter = d->m_columnGutter;
    m_columnAutoHeight = d->m_columnAutoHeight;
    m_columnFlowReversed = d->m_columnFlowReversed;
    // The old heights are dropped even with automatic height, where none are added again.
    // Otherwise there is one height per column, with 0 for those the data lacks: a count of 3 with
    // heights {5, 4} gives {5, 4, 0}.
    m_columnHeights.setLogicalLength(0);
    if (!m_columnAutoHeight)
      for (int i = 0; i < m_columnCount; ++i)
        m_columnHeights.append(i < static_cast<int>(d->m_columnHeights.size()) ? d->m_columnHeights[i] : 0.0);
  }
  m_fragmentCache.clear();
}

int QeDbMText::transformByImpl(const QeGeMatrix3d& matrix)
{
  if (!matrix.isUniScaledOrtho())
    return eQeExplodeBeforeTransform;
  checkOpenForWrite();
  QeDbMTextImpl* m = mtextImpl();
  QeDbDatabase* db = database();
  // The mirror rule is the drawing's.
  if (!db)
    return eQeNoDatabase;
  const bool mirrtext = db->getMIRRTEXT() != 0;
  changed(m);
  // Each scale's placement goes through the same transform as the text's
  // own, on the text's fields, and is copied back; then the text's own.
  const QeDbContextDataManager* manager = m->contextData();
  const QeDbContextDataSet* set = manager ? manager->dataSetFor(QeString(kQeDbAnnotationScales)) : nullptr;
  if (set && set->count() > 0 && isAnnotative())
  {
    // The renderer data are copied as a base-class part that does not include the columns, hence
    // the second snapshot beside it.
    const QeMTextRendererData own = *m;
    const OwnColumns ownColumns(m);
    for (int i = 0; i < set->count(); ++i)
    {
      auto* data = dynamic_cast<QeDbMTextObjectContextData*>(set->entryAt(i).data.get());
      if (!data)
        continue;
      // With null as the applied data the text height is not converted, so the loop works with the
      // entity's own height.
      m->applyContextData(data, nullptr);
      if (transformFields(m, matrix, mirrtext))
      {
        // The scaled text height is not copied back, since a scale's height is derived from the
        // entity's. It therefore grows once, in the entity's own transform below.
        QeDbMTextObjectContextDataImpl* d = data->mtextImpl();
        d->m_location = m->location;
        d->m_direction = m->direction;
        d->m_attachment = m->attachment;
        d->m_referenceWidth = m->referenceWidth;
      }
      // The entity's values are put back after each scale, also when the transform failed, so the
      // next scale and the final transform start from the original fields.
      static_cast<QeMTextRendererData&>(*m) = own;
      ownColumns.restore(m);
    }
  }
  // Runs after the loop because the loop borrows these same fields. When the matrix flattens the
  // text, the extended data are left untransformed.
  if (!transformFields(m, matrix, mirrtext))
    return eQeInvalidInput;
  transformXData(matrix);
  return 0;
}

// ---------------------------------------------------------------------------
// Escapes

void qedbMTextDecodeUnicodeEscapes(QeString& contents)
{
  // Contents without an escape return here and are neither copied nor assigned.
  if (contents.find(u"\\U+") < 0)
    return;
  // The view points into contents, so the result is collected in a separate string and assigned
  // once the scan is over.
  const std::u16string_view in = contents.view();
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();)
  {
    uint16_t value = 0;
    // The prefix is tested before the parser is called, and the parser receives the remaining
    // length so that it can respect the end of the string. When it fails, the backslash is copied
    // like an ordinary character and the scan goes on behind it.
    if (in[i] == u'\\' && i + 2 < in.size() && in[i + 1] == u'U' && in[i + 2] == u'+' &&
        parseUnicodeEscape(in.data() + i, static_cast<int>(in.size() - i), value))
    {
      out.push_back(static_cast<char16_t>(value));
      // An escape spans seven characters: backslash, U, plus and four digits. In "A\U+0041B" it
      // starts at index 1, adds "A" and resumes at index 8, giving "AAB".
      i += 7;
      continue;
    }
    out.push_back(in[i]);
    ++i;
  }
  contents = QeString(std::u16string_view(out));
}
