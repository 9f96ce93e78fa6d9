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

#include <cmath>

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
