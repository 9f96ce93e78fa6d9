// DWG and DXF filing of multiline text.

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePage.h"

#include <cmath>
#include <string>
#include <string_view>

namespace
{
constexpr int kFileFiler = 0;
constexpr int kBagFiler = 3;
constexpr int kPieceLength = 250;

QeDbDatabase* databaseOf(const QeDbMTextImpl* impl, const QeDbFiler* filer)
{
  if (QeDbDatabase* db = impl->database())
    return db;
  return filer ? filer->database() : nullptr;
}

// A zero text height read from a drawing takes TEXTSIZE.
void repairHeight(QeDbMTextImpl* impl, const QeDbObject* object, const QeDbFiler* filer, QeAuditInfo* auditInfo)
{
  if (impl->textHeight != 0.0)
    return;
  QeDbDatabase* db = databaseOf(impl, filer);
  const double size = qedbMTextTextSize(db);
  if (filer->filerType() == kFileFiler && auditInfo)
  {
    auditInfo->printErrorForObject(object, qedbFormatMessage(db, 598, impl->textHeight), qedbFormatMessage(db, 488),
                                   qedbFormatMessage(db, 502, size));
    auditInfo->addErrorsFound(1);
    auditInfo->addErrorsFixed(1);
  }
  impl->textHeight = size;
}

// End of the piece that starts at `start`: at least kPieceLength units, then
// on to the end of a surrogate pair or of an escape that the cut would split.
size_t pieceEnd(std::u16string_view text, size_t start)
{
  size_t end = start + kPieceLength;
  if (end >= text.size())
    return text.size();
  // An escape of up to seven units ("\U+XXXX", "\M+nXXXX" has eight) that
  // begins before the cut and reaches past it.
  size_t from = end >= start + 8 ? end - 8 : start;
  for (size_t i = from; i < end; ++i)
  {
    if (text[i] != u'\\' || i + 1 >= text.size())
      continue;
    const char16_t c = text[i + 1];
    size_t length = 2;
    if ((c == u'U' || c == u'u') && i + 2 < text.size() && text[i + 2] == u'+')
      length = 7;
    else if ((c == u'M' || c == u'm') && i + 2 < text.size() && text[i + 2] == u'+')
      length = 8;
    if (i + length > end)
      end = std::min(text.size(), i + length);
    ++i; // the escaped unit is not a new escape
  }
  if (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
    ++end;
  return end;
}

// End of an 8-bit piece: at least kPieceLength bytes, never inside a
// two-byte character.
size_t bytePieceEnd(std::string_view bytes, size_t start, int codePage)
{
  const bool multiByte = IsMultiByteCodePage(codePage);
  size_t i = start;
  while (i < bytes.size() && i - start < static_cast<size_t>(kPieceLength))
  {
    if (multiByte && IsLeadByte(static_cast<unsigned char>(bytes[i]), codePage) && i + 1 < bytes.size())
      i += 2;
    else
      ++i;
  }
  return i;
}
} // namespace

// ---------------------------------------------------------------------------
// DWG

void QeDbMTextImpl::readMTextDwg(QeDbObject* object, QeDbDwgFiler* filer)
{
  const int version = filer->dwgVersion();
  QeDbDatabase* db = databaseOf(this, filer);
  location = filer->rdPoint3d();
  normal = qedbMTextNormalizeSafe(qedbMTextReadNormal(filer), nullptr, db, object);
  setDirectionChecked(object, filer->rdVector3d(), nullptr);
  referenceWidth = filer->rdDouble();
  if (version > 25)
    definedHeight = filer->rdDouble();
  textHeight = filer->rdDouble();
  attachment = static_cast<std::uint8_t>(filer->rdInt16());
  flowDirection = static_cast<std::uint8_t>(filer->rdInt16());
  actualHeight = filer->rdDouble();
  actualWidth = filer->rdDouble();
  contents = filer->rdString();
  m_textStyle = filer->rdHardPointerId();
  if (version > 21)
  {
    lineSpacingStyle = filer->rdInt16();
    lineSpacingFactor = filer->rdDouble();
    filer->rdBool();
  }
  if (version > 23)
  {
    m_backgroundFlags = static_cast<std::uint8_t>(filer->rdInt32());
    if (m_backgroundFlags & 1)
    {
      m_backgroundScale = filer->rdDouble();
      m_backgroundColor.dwgInFullColor(filer);
      m_backgroundTransparency = static_cast<std::uint32_t>(filer->rdInt32());
    }
  }
  if (filer->filerType() == kFileFiler)
  {
    repairHeight(this, object, filer, nullptr);
    return;
  }
  if (!filer->rdBool())
  {
    m_columnType = QeDbMTextColumns::kNone;
    return;
  }
  m_columnType = filer->rdInt16();
  m_columnAutoHeight = filer->rdBool() ? 1 : 0;
  m_columnCount = filer->rdInt32();
  m_columnFlowReversed = filer->rdBool() ? 1 : 0;
  m_columnWidth = filer->rdDouble();
  m_columnGutter = filer->rdDouble();
  m_columnHeights.clear();
  if (!m_columnAutoHeight)
  {
    const int count = static_cast<std::uint16_t>(filer->rdInt16());
    const std::int64_t left = filer->bytesRemaining();
    if (left >= 0 && static_cast<std::int64_t>(count) * 8 > left)
      throw QeError(eQeEndOfFile);
    for (int i = 0; i < count; ++i)
      m_columnHeights.append(filer->rdDouble());
  }
}

void QeDbMTextImpl::writeMTextDwg(const QeDbObject* object, QeDbDwgFiler* filer)
{
  const int version = filer->dwgVersion();
  QeDbDatabase* db = databaseOf(this, filer);
  filer->wrPoint3d(location);
  filer->wrVector3d(normal);
  filer->wrVector3d(direction);
  filer->wrDouble(referenceWidth);
  if (version > 25)
    filer->wrDouble(definedHeight);
  filer->wrDouble(textHeight);
  filer->wrInt16(attachment);
  filer->wrInt16(flowDirection);
  filer->wrDouble(actualHeight);
  filer->wrDouble(actualWidth);
  const QeDbObjectId style = textStyleId();
  if (version >= 27)
    filer->wrString(contents);
  else
    filer->wrString(QeString(mtextToAnsiString(contents, qedbMTextBigFontFile(style), qedbMTextCodePage(db))));
  filer->wrHardPointerId(style);
  if (version > 21)
  {
    filer->wrInt16(lineSpacingStyle);
    filer->wrDouble(lineSpacingFactor);
    filer->wrBool(false);
  }
  if (version > 23)
  {
    filer->wrInt32(m_backgroundFlags);
    if (m_backgroundFlags & 1)
    {
      filer->wrDouble(m_backgroundScale);
      m_backgroundColor.dwgOutFullColor(filer);
      filer->wrInt32(static_cast<std::int32_t>(m_backgroundTransparency));
    }
  }
  if (filer->filerType() == kFileFiler)
    return;
  filer->wrBool(m_columnType != QeDbMTextColumns::kNone);
  if (m_columnType == QeDbMTextColumns::kNone)
    return;
  filer->wrInt16(static_cast<std::int16_t>(m_columnType));
  filer->wrBool(m_columnAutoHeight != 0);
  filer->wrInt32(m_columnCount);
  filer->wrBool(m_columnFlowReversed != 0);
  filer->wrDouble(m_columnWidth);
  filer->wrDouble(m_columnGutter);
  if (!m_columnAutoHeight)
  {
    const std::uint16_t count = static_cast<std::uint16_t>(m_columnHeights.length());
    filer->wrInt16(static_cast<std::int16_t>(count));
    for (std::uint16_t i = 0; i < count; ++i)
      filer->wrDouble(m_columnHeights[i]);
  }
}

void QeDbMText::readDwgFields(QeDbDwgFiler* filer)
{
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  mtextImpl()->m_fragmentCache.clear();
  mtextImpl()->readMTextDwg(this, filer);
}

void QeDbMText::writeDwgFields(QeDbDwgFiler* filer) const
{
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  mtextImpl()->writeMTextDwg(this, filer);
}

void qedbMTextReadDwg(QeDbMText* mtext, QeDbDwgFiler* filer)
{
  QeDbMTextImpl* impl = mtext->mtextImpl();
  impl->m_fragmentCache.clear();
  impl->readMTextDwg(mtext, filer);
}

void qedbMTextWriteDwg(const QeDbMText* mtext, QeDbDwgFiler* filer)
{
  mtext->mtextImpl()->writeMTextDwg(mtext, filer);
}

// ---------------------------------------------------------------------------
// DXF

int QeDbMTextImpl::readMTextDxf(QeDbObject* object, QeDbDxfFiler* filer)
{
  QeDbDatabase* db = databaseOf(this, filer);
  QeAuditInfo* auditInfo = filer->auditInfo();
  contents = QeString();
  while (!filer->atSubclassDataEnd())
  {
    const int code = filer->nextItem();
    switch (code)
    {
    case 1:
    case 3:
      contents += filer->rdStringValue();
      break;
    case 7:
    {
      const QeString name = filer->rdStringValue();
      if (!db)
        break;
      const QeDbObjectId id = db->textStyleIdByName(name);
      if (!id.isNull())
      {
        m_textStyle = id;
      }
      else if (auditInfo)
      {
        auditInfo->printErrorForObject(object, qedbFormatMessage(db, 664, name.c_str()), qedbFormatMessage(db, 497),
                                       qedbMTextStyleName(textStyleId()));
        auditInfo->addErrorsFound(1);
        auditInfo->addErrorsFixed(1);
      }
      break;
    }
    case 10:
      location = filer->rdPoint3d();
      break;
    case 11:
      setDirectionChecked(object, filer->rdVector3d(), auditInfo);
      break;
    case 40:
      textHeight = filer->rdDouble();
      break;
    case 41:
      referenceWidth = filer->rdDouble();
      break;
    case 42:
      actualWidth = filer->rdDouble();
      break;
    case 43:
      actualHeight = filer->rdDouble();
      break;
    case 44:
      lineSpacingFactor = filer->rdDouble();
      break;
    case 45:
      m_backgroundScale = filer->rdDouble();
      break;
    case 46:
      definedHeight = filer->rdDouble();
      break;
    case 50:
    {
      const double angle = filer->rdAngle();
      QeGeVector3d d(std::cos(angle), std::sin(angle), 0.0);
      d.transformBy(QeGeMatrix3d::planeToWorld(normal));
      direction = d;
      break;
    }
    case 63:
      filer->pushBackItem();
      m_backgroundColor.readDxfFields(filer, 1);
      break;
    case 71:
      attachment = static_cast<std::uint8_t>(filer->rdInt16());
      break;
    case 72:
    {
      const int flow = filer->rdInt16();
      flowDirection = static_cast<std::uint8_t>(flow <= 0 || flow > 5 ? 5 : flow);
      break;
    }
    case 73:
      lineSpacingStyle = filer->rdInt16();
      break;
    case 90:
      m_backgroundFlags = static_cast<std::uint8_t>(filer->rdInt32());
      break;
    case 101:
      // An embedded object (the column data of newer files) runs to the end
      // of the subclass; its groups would otherwise overwrite the text's own.
      filer->rdStringValue();
      while (!filer->atSubclassDataEnd())
        filer->nextItem();
      break;
    case 210:
      normal = qedbMTextNormalizeSafe(filer->rdVector3d(), auditInfo, db, object);
      break;
    case 441:
      m_backgroundTransparency = static_cast<std::uint32_t>(filer->rdInt32());
      break;
    default:
      readDxfCommonGroup(object, filer, code);
      break;
    }
  }
  repairHeight(this, object, filer, auditInfo);
  return 0;
}

void QeDbMTextImpl::writeMTextDxf(const QeDbObject* object, QeDbDxfFiler* filer)
{
  const int version = filer->dwgVersion();
  const bool bag = filer->filerType() == kBagFiler;
  QeDbDatabase* db = databaseOf(this, filer);
  const QeDbObjectId style = textStyleId();
  filer->wrPoint3d(10, location);
  filer->wrDouble(40, textHeight < 1e-16 ? 0.0 : textHeight);
  filer->wrDouble(41, referenceWidth);
  if (version > 25)
    filer->wrDouble(46, definedHeight);
  filer->wrInt16(71, attachment);
  filer->wrInt16(72, flowDirection);
  if (version >= 27)
  {
    const std::u16string_view text = contents.view();
    if (text.size() < kPieceLength)
    {
      filer->wrString(1, contents);
    }
    else
    {
      for (size_t start = 0; start < text.size();)
      {
        const size_t end = pieceEnd(text, start);
        filer->wrString(end < text.size() ? 3 : 1, QeString(text.substr(start, end - start)));
        start = end;
      }
    }
  }
  else
  {
    const int codePage = qedbMTextCodePage(db);
    const QeAnsiString ansi = mtextToAnsiString(contents, qedbMTextBigFontFile(style), codePage);
    const std::string_view bytes = ansi.view();
    if (bytes.size() < kPieceLength)
    {
      filer->wrString(1, QeString(ansi));
    }
    else
    {
      for (size_t start = 0; start < bytes.size();)
      {
        const size_t end = bytePieceEnd(bytes, start, codePage);
        const QeAnsiString piece(bytes.data() + start, static_cast<int>(end - start), ansi.codePageId());
        filer->wrString(end < bytes.size() ? 3 : 1, QeString(piece));
        start = end;
      }
    }
  }
  if (filer->includesDefaultValues() || (db && style != qedbMTextFirstTextStyle(db)))
    filer->wrString(7, qedbMTextStyleName(style));
  const QeGeVector3d zAxis(0.0, 0.0, 1.0);
  const QeGeVector3d xAxis(1.0, 0.0, 0.0);
  if (bag || filer->includesDefaultValues() || !normal.isEqualTo(zAxis))
    filer->wrVector3d(210, normal);
  if (bag || filer->includesDefaultValues() || !direction.isEqualTo(xAxis))
    filer->wrVector3d(11, direction);
  if (bag)
  {
    qedbMTextUpdateLayout(this);
    filer->wrDouble(42, actualWidth);
    filer->wrDouble(43, actualHeight);
    QeGeVector3d d = direction;
    d.transformBy(QeGeMatrix3d::worldToPlane(normal));
    double angle = std::atan2(d.y, d.x);
    if (angle < -1e-10)
      angle += 6.28318530717958647692;
    filer->wrAngle(50, angle);
  }
  if (version >= 22)
  {
    filer->wrInt16(73, lineSpacingStyle);
    filer->wrDouble(44, lineSpacingFactor);
  }
  if (version >= 24 && m_backgroundFlags != 0)
  {
    filer->wrInt32(90, m_backgroundFlags);
    if (m_backgroundFlags != 2)
    {
      m_backgroundColor.writeDxfFields(filer, 1);
      filer->wrDouble(45, m_backgroundScale);
      filer->wrInt32(441, static_cast<std::int32_t>(m_backgroundTransparency));
    }
  }
}

int QeDbMText::readDxfFields(QeDbDxfFiler* filer)
{
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer))
    return rc;
  if (filer->atSubclassData(QeString(u"AcDbMText")))
    mtextImpl()->readMTextDxf(this, filer);
  return 0;
}

void QeDbMText::writeDxfFields(QeDbDxfFiler* filer) const
{
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbMText"));
  mtextImpl()->writeMTextDxf(this, filer);
}

int qedbMTextReadDxf(QeDbMText* mtext, QeDbDxfFiler* filer)
{
  return mtext->mtextImpl()->readMTextDxf(mtext, filer);
}

void qedbMTextWriteDxf(const QeDbMText* mtext, QeDbDxfFiler* filer)
{
  mtext->mtextImpl()->writeMTextDxf(mtext, filer);
}
