// DWG and DXF filing of multiline text.

#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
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

// End of the piece that starts at `start`: at least 250 units, then
// on to the end of a surrogate pair or of an escape that the cut would split.
size_t qedbMTextPieceEnd(std::u16string_view text, size_t start)
{
  size_t end = start + 250;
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


// ---------------------------------------------------------------------------
// The field lists

namespace
{
QeDbMTextImpl* mt(const QeDbObject* o) { return static_cast<QeDbMTextImpl*>(o->impl()); }

#define QEMT_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &mt(o)->member; })

// Switch bits of the DWG list.
constexpr std::uint32_t kBackground = 1;
constexpr std::uint32_t kColumns = 2;
constexpr std::uint32_t kAutoHeight = 4;



// A recover's controller carries the audit of the load.
const QeDbFieldHook kFileHeightHook{[](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  const QeDbFilerController* controller = f->controller();
  repairHeight(mt(o), o, f, controller ? controller->auditInfo() : nullptr);
}};

const QeDbFieldHook kNoColumnsHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { mt(o)->m_columnType = QeDbMTextColumns::kNone; }};

// ---- DXF

const QeDbFieldHook kBodyStartHook{nullptr, nullptr,
                                   [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { mt(o)->contents = QeString(); }};

// The contents: in DWG one text, which files before 2007 hold in the
// drawing's code page; in DXF pieces of group 3, the last in group 1.
struct MTextContents {
  using Member = QeString;
  static constexpr const char* kName = "multiline text contents";
  static constexpr int kMoreCodes[] = {qedxfcode::kContentsPiece};
  static void dwgIn(QeString& contents, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    contents = f->rdString();
  }
  static void dwgOut(const QeString& contents, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbMTextImpl* m = mt(w.object);
    if (f->dwgVersion() >= QeDbVersion::kAC1021)
      f->wrString(contents);
    else
      f->wrString(QeString(mtextToAnsiString(contents, m->textStyleId(), databaseOf(m, f))));
  }
  // The file's bytes are kept where it has them: a big font's text is
  // decoded again from them after the load.
  static void dxfIn(QeString& contents, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    contents = qedbTextAsReadJoined(contents, f->rdStringAsRead());
  }
  static void dxfOut(const QeString& contents, const QeDbFieldStep&, QeDbDxfFiler* filer, QeDbFieldWalk& w) {
    QeDbMTextImpl* m = mt(w.object);
    if (filer->dwgVersion() >= QeDbVersion::kAC1021) {
      const std::u16string_view text = contents.view();
      if (text.size() < kPieceLength) {
        filer->wrString(qedxfcode::kText, contents);
        return;
      }
      for (size_t start = 0; start < text.size();) {
        const size_t end = qedbMTextPieceEnd(text, start);
        filer->wrString(end < text.size() ? qedxfcode::kContentsPiece : qedxfcode::kText,
                        QeString(text.substr(start, end - start)));
        start = end;
      }
      return;
    }
    const int codePage = qedbMTextCodePage(databaseOf(m, filer));
    const QeAnsiString ansi = mtextToAnsiString(contents, m->textStyleId(), databaseOf(m, filer));
    const std::string_view bytes = ansi.view();
    if (bytes.size() < kPieceLength) {
      filer->wrString(qedxfcode::kText, QeString(ansi));
      return;
    }
    for (size_t start = 0; start < bytes.size();) {
      const size_t end = bytePieceEnd(bytes, start, codePage);
      const QeAnsiString piece(bytes.data() + start, static_cast<int>(end - start), ansi.codePageId());
      filer->wrString(end < bytes.size() ? qedxfcode::kContentsPiece : qedxfcode::kText, QeString(piece));
      start = end;
    }
  }
};

const QeDbFieldHook kHeightDxfHook{nullptr, nullptr, nullptr,
                                   [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                     const double h = mt(o)->textHeight;
                                     f->wrDouble(qedxfcode::kHeight, h < 1e-16 ? 0.0 : h);
                                   }};

// The text style: written as the text resolves it; DXF leaves out the
// table's first style unless asked for every value.
struct TextStyles {
  static void byName(QeDbObjectId& style, QeDbObject* o, QeDbDxfFiler* f, const QeString& name) {
    qedbMTextSetStyleByName(o, databaseOf(mt(o), f), name, f->auditInfo(), style);
  }
  static QeString nameOf(const QeDbObjectId& id) { return qedbMTextStyleName(id); }
  static QeDbObjectId filed(const QeDbObjectId&, const QeDbObject* o) { return mt(o)->textStyleId(); }
  static bool dxfNamed(const QeDbObjectId& style, const QeDbObject* o, QeDbDxfFiler* f) {
    QeDbDatabase* db = databaseOf(mt(o), f);
    return f->includesDefaultValues() || (db && style != db->firstTextStyleId());
  }
};

// The normal, made safe as it is read (a recover tells its audit); DXF
// writes one not along z.
struct MTextNormal {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "multiline text normal";
  static void dwgIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbObject* o = qefwkind::readObject(w);
    const QeDbFilerController* controller = f->controller();
    n = qedbMTextNormalizeSafe(qedbMTextReadNormal(f), controller ? controller->auditInfo() : nullptr,
                               databaseOf(mt(o), f), o);
  }
  static void dwgOut(const QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrVector3d(n);
  }
  static void dxfIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeDbObject* o = qefwkind::readObject(w);
    n = qedbMTextNormalizeSafe(f->rdVector3d(), f->auditInfo(), databaseOf(mt(o), f), o);
  }
  static void dxfOut(const QeGeVector3d& n, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if (f->filerType() == kBagFiler || f->includesDefaultValues() || !n.isEqualTo(QeGeVector3d(0.0, 0.0, 1.0)))
      f->wrVector3d(s.dxf, n);
  }
};

// The direction, set through the text's check of it (a DXF read tells the
// audit); DXF writes one not along x.
struct MTextDirection {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "multiline text direction";
  static void dwgIn(QeGeVector3d&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbObject* o = qefwkind::readObject(w);
    mt(o)->setDirectionChecked(o, f->rdVector3d(), nullptr);
  }
  static void dwgOut(const QeGeVector3d& d, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrVector3d(d);
  }
  static void dxfIn(QeGeVector3d&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeDbObject* o = qefwkind::readObject(w);
    mt(o)->setDirectionChecked(o, f->rdVector3d(), f->auditInfo());
  }
  static void dxfOut(const QeGeVector3d& d, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if (f->filerType() == kBagFiler || f->includesDefaultValues() || !d.isEqualTo(QeGeVector3d(1.0, 0.0, 0.0)))
      f->wrVector3d(s.dxf, d);
  }
};

// Group 50: the direction as an angle in the plane of the normal.
const QeDbFieldHook kRotationDxfHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                       QeDbMTextImpl* m = mt(o);
                                       const double angle = f->rdAngle();
                                       QeGeVector3d d(std::cos(angle), std::sin(angle), 0.0);
                                       d.transformBy(QeGeMatrix3d::planeToWorld(m->normal));
                                       m->direction = d;
                                     }};

// A bag holds the size of the laid-out text and the direction's angle too.
const QeDbFieldHook kBagLayoutHook{nullptr, nullptr, nullptr,
                                   [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                     QeDbMTextImpl* m = mt(o);
                                     qedbMTextUpdateLayout(dynamic_cast<const QeDbMText*>(o));
                                     f->wrDouble(qedxfcode::kActualWidth, m->actualWidth);
                                     f->wrDouble(qedxfcode::kActualHeight, m->actualHeight);
                                     QeGeVector3d d = m->direction;
                                     d.transformBy(QeGeMatrix3d::worldToPlane(m->normal));
                                     double angle = std::atan2(d.y, d.x);
                                     if (angle < -1e-10)
                                       angle += 6.28318530717958647692;
                                     f->wrAngle(qedxfcode::kRotation, angle);
                                   }};

const QeDbFieldHook kFlowDxfHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                   const int flow = f->rdInt16();
                                   mt(o)->flowDirection = static_cast<std::uint8_t>(flow <= 0 || flow > 5 ? 5 : flow);
                                 }};

// An embedded object (the column data of newer files) runs to the end of
// the subclass; its groups would otherwise overwrite the text's own.
const QeDbFieldHook kEmbeddedDxfHook{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                       f->rdStringValue();
                                       while (!f->atSubclassDataEnd() && !f->atEOF())
                                         f->nextItem();
                                     }};

const QeDbFieldHook kBackgroundDxfHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      QeDbMTextImpl* m = mt(o);
      if (f->dwgVersion() <= QeDbVersion::kAC1015 || m->m_backgroundFlags == 0)
        return;
      f->wrInt32(qedxfcode::kBackgroundFlags, m->m_backgroundFlags);
      if (m->m_backgroundFlags == 2)
        return;
      m->m_backgroundColor.writeDxfFields(f, 1);
      f->wrDouble(qedxfcode::kBackgroundScale, m->m_backgroundScale);
      f->wrInt32(qedxfcode::kBackgroundTransparency, static_cast<std::int32_t>(m->m_backgroundTransparency));
    }};

const QeDbFieldHook kBodyFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                      repairHeight(mt(o), o, f, f->auditInfo());
                                    }};

void otherEntityGroup(QeDbObject* o, QeDbDxfFiler* f, int code) { mt(o)->readDxfCommonGroup(o, f, code); }

} // namespace

namespace {

// DWG order. DXF reads some values before the steps that write them (read,
// never written, then written in their band), gives the background and the
// heights hooks of their own, and has no columns.
const QeDbDescribedFields& bodyFields()
{
  using T = QeDbFieldType;
  using K = QeDwgKind;
  namespace c = qedxfcode;
  using qefw::onlyIf;
  using qefw::unless;
  const QeDbFieldBand& notFile = qefwband::kNotFile;
  static const QeDbFieldStep heightSteps[] = {
      qefw::value("column height", T::kDouble, K::kBD, -1,
                  qefw::ref([](const QeDbObject* o, int i) { return &mt(o)->m_columnHeights[i]; })),
  };
  static const QeDbFieldStepList heights{"column heights", heightSteps};
  static const QeDbFieldEntry entries[] = {
      qefw::start("contents cleared", kBodyStartHook),
      qefw::value("location", T::kPoint3d, K::k3BD, c::kFirstPoint, QEMT_MEMBER(location)),
      qefw::readOnly(qefw::value("text height", T::kDouble, K::kNone, c::kHeight, QEMT_MEMBER(textHeight))),
      qefw::hook("text height", kHeightDxfHook),
      qefw::dxfBefore("actual width", qefw::value<MTextNormal>("normal", c::kNormal, QEMT_MEMBER(normal))),
      qefw::dxfBefore("actual width", qefw::value<MTextDirection>("direction", c::kDirection, QEMT_MEMBER(direction))),
      qefw::value("reference width", T::kDouble, K::kBD, c::kReferenceWidth, QEMT_MEMBER(referenceWidth)),
      qefw::readOnly(qefw::value("defined height", T::kDouble, K::kNone, c::kDefinedHeight, QEMT_MEMBER(definedHeight))),
      qefw::in(qefwband::kAfterAC1018,
               qefw::value("defined height", T::kDouble, K::kBD, c::kDefinedHeight, QEMT_MEMBER(definedHeight))),
      qefw::value("text height", T::kDouble, K::kBD, -1, QEMT_MEMBER(textHeight)),
      qefw::value("attachment", T::kUInt8, K::kBS, c::kAttachment, QEMT_MEMBER(attachment)),
      qefw::hook("flow direction", kFlowDxfHook, c::kFlowDirection),
      qefw::value("flow direction", T::kUInt8, K::kBS, c::kFlowDirection, QEMT_MEMBER(flowDirection)),
      qefw::value("actual height", T::kDouble, K::kBD, -1, QEMT_MEMBER(actualHeight)),
      qefw::value("actual width", T::kDouble, K::kBD, -1, QEMT_MEMBER(actualWidth)),
      qefw::value<MTextContents>("contents", c::kText, QEMT_MEMBER(contents)),
      qefw::only(kQeDbFieldDwg, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("style", -1, QEMT_MEMBER(m_textStyle))),
      qefw::only(kQeDbFieldDxf | kQeDbFieldR12, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("style", c::kStyleName, QEMT_MEMBER(m_textStyle))),
      qefw::readOnly(qefw::value("actual width", T::kDouble, K::kNone, c::kActualWidth, QEMT_MEMBER(actualWidth))),
      qefw::readOnly(qefw::value("actual height", T::kDouble, K::kNone, c::kActualHeight, QEMT_MEMBER(actualHeight))),
      qefw::hook("rotation", kRotationDxfHook, c::kRotation),
      qefw::hook("laid out", kBagLayoutHook, -1, qefwband::kBag),
      qefw::readOnly(qefw::value("line spacing style", T::kInt16, K::kNone, c::kLineSpacingStyle, QEMT_MEMBER(lineSpacingStyle))),
      qefw::readOnly(qefw::value("line spacing factor", T::kDouble, K::kNone, c::kLineSpacingFactor, QEMT_MEMBER(lineSpacingFactor))),
      qefw::dwgIn(qefwband::kAfterAC1014, qefw::in(qefwband::kAfterAC1014, qefw::value("line spacing style", T::kInt16, K::kBS,
                                                                            c::kLineSpacingStyle,
                                                                            QEMT_MEMBER(lineSpacingStyle)))),
      qefw::dwgIn(qefwband::kAfterAC1014, qefw::in(qefwband::kAfterAC1014, qefw::value("line spacing factor", T::kDouble,
                                                                            K::kBD, c::kLineSpacingFactor,
                                                                            QEMT_MEMBER(lineSpacingFactor)))),
      qefw::in(qefwband::kAfterAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("unused")),
      qefw::in(qefwband::kAfterAC1015, qefw::masked(0xFF, qefw::switchOn("background flags", K::kBL, 0, T::kUInt8,
                                                                     QEMT_MEMBER(m_backgroundFlags)))),
      // Only the first bit of the flags brings the background's fields.
      qefw::in(qefwband::kAfterAC1015, qefw::masked(1, qefw::switchOn("background", K::kNone, kBackground, T::kUInt8,
                                                                  QEMT_MEMBER(m_backgroundFlags)))),
      onlyIf(kBackground, qefw::in(qefwband::kAfterAC1015, qefw::value("background scale", T::kDouble, K::kBD, -1,
                                                                   QEMT_MEMBER(m_backgroundScale)))),
      // DXF reads the colour here and writes it with the background.
      qefw::dwgIn(qefwband::kAfterAC1015,
                  onlyIf(kBackground, qefw::readOnly(qefw::value<qefwkind::FullColor>(
                                          "background color", c::kBackgroundColor, QEMT_MEMBER(m_backgroundColor))))),
      onlyIf(kBackground, qefw::in(qefwband::kAfterAC1015, qefw::value("background transparency", T::kUInt32, K::kBL, -1,
                                                                   QEMT_MEMBER(m_backgroundTransparency)))),
      qefw::hook("height of a file", kFileHeightHook, -1, qefwband::kFile),
      // In-memory filers carry the columns.
      qefw::in(notFile, qefw::switchOn("columns", K::kB, kColumns, T::kNone, nullptr, [](const QeDbObject* o) {
                 return mt(o)->m_columnType != QeDbMTextColumns::kNone ? 1 : 0;
               })),
      unless(kColumns, qefw::hook("no columns", kNoColumnsHook, -1, notFile)),
      onlyIf(kColumns, qefw::in(notFile, qefw::value("column type", T::kInt32, K::kBS, -1, QEMT_MEMBER(m_columnType)))),
      onlyIf(kColumns, qefw::in(notFile, qefw::switchOn("auto height", K::kB, kAutoHeight, T::kUInt8,
                                                        QEMT_MEMBER(m_columnAutoHeight)))),
      onlyIf(kColumns, qefw::in(notFile, qefw::value("column count", T::kInt32, K::kBL, -1, QEMT_MEMBER(m_columnCount)))),
      onlyIf(kColumns, qefw::in(notFile, qefw::value("flow reversed", T::kUInt8, K::kB, -1,
                                                     QEMT_MEMBER(m_columnFlowReversed)))),
      onlyIf(kColumns, qefw::in(notFile, qefw::value("column width", T::kDouble, K::kBD, -1, QEMT_MEMBER(m_columnWidth)))),
      onlyIf(kColumns, qefw::in(notFile, qefw::value("column gutter", T::kDouble, K::kBD, -1,
                                                     QEMT_MEMBER(m_columnGutter)))),
      onlyIf(kColumns, unless(kAutoHeight, qefw::in(notFile, qefw::masked(0xFFFF, qefw::count(
                                                                 "column heights", K::kBS, -1,
                                                                 [](const QeDbObject* o) {
                                                                   return static_cast<int>(mt(o)->m_columnHeights.length());
                                                                 },
                                                                 [](QeDbObject* o, int n) {
                                                                   mt(o)->m_columnHeights.setLogicalLength(
                                                                       static_cast<QeArray<double>::size_type>(n));
                                                                 },
                                                                 heights, 8))))),
      qefw::readOnly(qefw::value("background flags", T::kUInt8, K::kNone, c::kBackgroundFlags, QEMT_MEMBER(m_backgroundFlags))),
      qefw::readOnly(qefw::value("background scale", T::kDouble, K::kNone, c::kBackgroundScale, QEMT_MEMBER(m_backgroundScale))),
      qefw::readOnly(qefw::value("background transparency", T::kUInt32, K::kNone, c::kBackgroundTransparency,
                                 QEMT_MEMBER(m_backgroundTransparency))),
      qefw::hook("background", kBackgroundDxfHook),
      qefw::hook("embedded object", kEmbeddedDxfHook, c::kEmbeddedObject),
      qefw::finish("height", kBodyFinishHook),
  };
  static const QeDbDescribedFields fields({"AcDbMText", "MTEXT", entries, otherEntityGroup});
  return fields;
}

const QeDbDescribedFields& mtextFields()
{
  static const QeDbFieldEntry entries[] = {qefw::subclass(u"AcDbMText"), qefw::part(bodyFields())};
  static const QeDbDescribedFields fields({"AcDbMText", "MTEXT", entries, otherEntityGroup});
  return fields;
}

} // namespace

// The DWG data is the body's alone.
const QeDbFieldStepList& QeDbMText::dwgFieldList() { return bodyFields().dwg(); }
const QeDbFieldStepList& QeDbMText::dxfBodyList() { return bodyFields().dxf(); }
const QeDbFieldStepList& QeDbMText::dxfFieldList() { return mtextFields().dxf(); }

#undef QEMT_MEMBER

// ---------------------------------------------------------------------------
// DWG

void QeDbMTextImpl::readMTextDwg(QeDbObject* object, QeDbDwgFiler* filer)
{
  qedbFieldsReadDwg(QeDbMText::dwgFieldList(), object, filer);
}

void QeDbMTextImpl::writeMTextDwg(const QeDbObject* object, QeDbDwgFiler* filer)
{
  qedbFieldsWriteDwg(QeDbMText::dwgFieldList(), object, filer);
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

// ---------------------------------------------------------------------------
// DXF

int QeDbMTextImpl::readMTextDxf(QeDbObject* object, QeDbDxfFiler* filer)
{
  qedbFieldsReadDxf(QeDbMText::dxfBodyList(), object, filer);
  return 0;
}

void QeDbMTextImpl::writeMTextDxf(const QeDbObject* object, QeDbDxfFiler* filer)
{
  qedbFieldsWriteDxf(QeDbMText::dxfBodyList(), object, filer);
}

int QeDbMText::readDxfFields(QeDbDxfFiler* filer)
{
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer))
    return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbMText::writeDxfFields(QeDbDxfFiler* filer) const
{
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}
