#include "database/text/QeDbMTextSupport.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbRecordNames.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/entities/QeDbText.h"
#include "graphics/gi/QeGiTextStyle.h"

#include <cmath>
#include <string>

namespace
{
QeSmartPtr<QeDbTextStyleTableRecord> openStyle(const QeDbObjectId& id)
{
  if (id.isNull())
    return QeSmartPtr<QeDbTextStyleTableRecord>();
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0)
    return QeSmartPtr<QeDbTextStyleTableRecord>();
  return QeSmartPtr<QeDbTextStyleTableRecord>::cast(object.get());
}
} // namespace

QeString qedbMTextStyleName(const QeDbObjectId& styleId)
{
  QeSmartPtr<QeDbTextStyleTableRecord> style = openStyle(styleId);
  return style ? style->getName() : QeString();
}

void qedbMTextSetStyleByName(const QeDbObject* object, QeDbDatabase* db, const QeString& name,
                             QeAuditInfo* auditInfo, QeDbObjectId& styleId)
{
  if (!db)
    return;
  const QeDbObjectId id = db->textStyleIdByName(name);
  if (!id.isNull())
  {
    styleId = id;
    return;
  }
  if (!auditInfo)
    return;
  const QeDbObjectId kept = styleId.isNull() ? db->firstTextStyleId() : styleId;
  auditInfo->printErrorForObject(object, qedbFormatMessage(db, 664, name.c_str()), qedbFormatMessage(db, 497),
                                 qedbMTextStyleName(kept));
  auditInfo->addErrorsFound(1);
  auditInfo->addErrorsFixed(1);
}

QeString qedbMTextBigFontFile(const QeDbObjectId& styleId)
{
  QeSmartPtr<QeDbTextStyleTableRecord> style = openStyle(styleId);
  if (!style)
    return QeString();
  QeDbTextStyleRecord* record = qedbTextStyle(style.get());
  return record ? record->bigFontFileName() : QeString();
}

QeString qedbMTextBigFontFile(const QeDbObjectId& styleId, const QeDbDatabase* db)
{
  QeSmartPtr<QeDbTextStyleTableRecord> style;
  try
  {
    style = openStyle(styleId);
    if (!style)
    {
      if (!db)
        db = styleId.database();
      if (db)
        style = openStyle(db->firstTextStyleId());
    }
  }
  catch (const QeError&)
  {
    return QeString();
  }
  if (!style)
    return QeString();
  QeDbTextStyleRecord* record = qedbTextStyle(style.get());
  return record ? record->bigFontFileName() : QeString();
}

QeDbObjectId qedbTextStyleWithFontsOf(QeDbDatabase* db, const QeGiTextStyle& style)
{
  if (!db)
    return QeDbObjectId();
  QeDbObjectPtr table;
  if (db->textStyleTableId().openObject(table, QeDb::kForRead) != 0)
    return QeDbObjectId();
  auto* styles = dynamic_cast<QeDbSymbolTable*>(table.get());
  if (!styles)
    return QeDbObjectId();
  constexpr std::uint16_t kFlags = QeGiTextStyle::kVertical | QeGiTextStyle::kUpsideDown | QeGiTextStyle::kBackward;
  auto same = [&](const QeDbObjectId& id, bool needFont) {
    const QeGiTextStyle other = qedbGiTextStyleOf(id);
    if (needFont && other.fileName.isEmpty() && other.bigFontFileName.isEmpty() && other.typeface.isEmpty())
      return false;
    return QeCompareNoCase(other.fileName.c_str(), style.fileName.c_str()) == 0 &&
           QeCompareNoCase(other.bigFontFileName.c_str(), style.bigFontFileName.c_str()) == 0 &&
           other.typeface == style.typeface && (other.styleFlags & kFlags) == (style.styleFlags & kFlags);
  };
  if (!style.styleName.isEmpty())
  {
    const QeDbObjectId id = styles->getIdAt(style.styleName);
    if (!id.isNull() && same(id, false))
      return id;
  }
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(styles, true, true); it && !it->done(); it->step())
    if (same(it->getRecordId(), true))
      return it->getRecordId();
  return QeDbObjectId();
}

QeDbObjectId qedbTextStyleForFontsOf(QeDbDatabase* db, const QeGiTextStyle& style)
{
  const QeDbObjectId found = qedbTextStyleWithFontsOf(db, style);
  if (!found.isNull() || !db)
    return found;
  // A record with the style's fonts, named into the table before anything
  // refers to it, so that a failure leaves no record without an owner.
  QeSmartPtr<QeDbTextStyleRecord> record = QeDbTextStyleRecord::createObject();
  QeString fileName = style.fileName;
  // A TrueType style names its face in the font description, not as a file.
  if (fileName.isEmpty() && (style.styleFlags & QeGiTextStyle::kShxFont))
    fileName = style.typeface;
  record->setFileName(fileName);
  record->setBigFontFileName(style.bigFontFileName);
  if (!style.typeface.isEmpty())
  {
    const std::uint32_t d = style.packedDescription;
    record->setFont(style.typeface, ((d >> 25) & 1) != 0, ((d >> 24) & 1) != 0, static_cast<int>((d >> 8) & 0xFF),
                    static_cast<int>(d & 0xFF));
  }
  record->setVertical((style.styleFlags & QeGiTextStyle::kVertical) != 0);
  record->setUpsideDown((style.styleFlags & QeGiTextStyle::kUpsideDown) != 0);
  record->setBackward((style.styleFlags & QeGiTextStyle::kBackward) != 0);
  QeDbObjectPtr tableObject;
  db->textStyleTableId().openObject(tableObject, QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table)
    throw QeError(eQeNotThatKindOfClass);
  for (int k = 0;; ++k)
  {
    const QeString name = QeString::fromUtf8("EXPLODED" + std::to_string(k));
    if (table->has(name))
      continue;
    record->setName(name);
    return table->add(record.get());
  }
}

bool qedbMTextIsUsableStyle(const QeDbObjectId& styleId)
{
  QeSmartPtr<QeDbTextStyleTableRecord> style = openStyle(styleId);
  if (!style)
    return false;
  QeDbTextStyleRecord* record = qedbTextStyle(style.get());
  return record && !record->isShapeFile();
}

int qedbMTextCodePage(const QeDbDatabase* db)
{
  return db ? static_cast<int>(db->getDWGCODEPAGE()) : qedbDatabaseCodePage(db);
}

double qedbMTextTextSize(QeDbDatabase* db)
{
  return qedbHeaderTextsize(db);
}

int qedbMTextHorizontalMode(int attachment)
{
  switch (attachment)
  {
  case 2:
  case 5:
  case 8:
    return 1;
  case 3:
  case 6:
  case 9:
    return 2;
  default:
    return 0;
  }
}

int qedbMTextVerticalMode(int attachment)
{
  if (attachment >= 4 && attachment <= 6)
    return 2;
  if (attachment >= 7 && attachment <= 9)
    return 1;
  return 3;
}

QeGeVector3d qedbMTextReadNormal(QeDbDwgFiler* filer)
{
  QeGeVector3d v = filer->rdVector3d();
  if (v.x == 0.0 && v.y == 0.0)
    v.z = v.z > 0.0 ? 1.0 : -1.0;
  return v;
}

QeGeVector3d qedbMTextNormalizeSafe(const QeGeVector3d& normal, QeAuditInfo* auditInfo, QeDbDatabase* db,
                                    const QeDbObject* object)
{
  constexpr double kTol = 1e-10;
  const double length = normal.length();
  if (std::isfinite(length) && std::fabs(length - 1.0) <= kTol)
    return normal;
  QeGeVector3d unit(0.0, 0.0, 1.0);
  if (std::isfinite(length) && length > kTol)
    unit = QeGeVector3d(normal.x / length, normal.y / length, normal.z / length);
  if (auditInfo)
  {
    auditInfo->addErrorsFound(1);
    auditInfo->addErrorsFixed(1);
    auditInfo->printErrorForObject(object, QeString(u"Normal"), qedbFormatMessage(db, 497),
                                   qedbFormatMessage(db, 718));
  }
  return unit;
}
