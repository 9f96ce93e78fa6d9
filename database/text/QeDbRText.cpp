/*
 * Computes the text of a reactive text entity, lays it out and caches the result, and files the
 * entity in DWG and DXF. The accessors and drawing go through layOut, which asks displayedText for
 * the expression's value or the file's contents and leaves fragments, width and height in the impl
 * object. Setters, transforms, reads and a modifying close call changed, which drops that cache,
 * so the next request lays out again. Filing is driven by one table of field entries, with hooks
 * where DXF differs from DWG.
 */
#include "database/text/QeDbRText.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/evaluators/QeDiesel.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

#include <cmath>
#include <filesystem>

namespace
{
// Heights no larger than this count as zero, and the style's own size is used instead.
constexpr double kTol = 1e-10;
// Contents shorter than this go into one DXF group; from this length on they pass through the
// piece loop.
constexpr int kPieceLength = 250;

QeRxObjectPtr makeRText()
{
  return QeRxObjectPtr(QeObjectWithImpl<QeDbRText, QeDbRTextImpl>::createInstance());
}


QeDbRTextImpl* rt(const QeDbObject* o)
{
  return static_cast<QeDbRTextImpl*>(o->impl());
}

// A file's text, or nothing with the reason.
bool readTextFile(QeDbDatabase* db, const QeString& name, QeString& text, QeString& reason)
{
  // Only where the host finds it: the drawing names the file, the host
  // decides which files a drawing may show.
  QeString path;
  // Without a database or host services the path stays empty, so the file counts as not found.
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    path = host->locateFile(name, db);
  if (path.isEmpty())
  {
    reason = QeString(u"file not found: ") + name;
    return false;
  }
  // A regular file only: a device or a pipe named by a drawing would
  // block the read.
  std::error_code ec;
  // The overload with an error code returns false on a failure instead of throwing, so a bad path
  // ends in this branch too.
  if (!std::filesystem::is_regular_file(std::filesystem::path(path.toUtf8()), ec))
  {
    reason = QeString(u"not a readable file: ") + name;
    return false;
  }
  constexpr unsigned int kReadAccess = 0x80000000u;
  constexpr int kShareDenyNone = 64;
  constexpr int kOpenExisting = 3;
  QeStreamBufPtr stream;
  // A failure to open is swallowed here because it leaves the stream null, and the null test below
  // reports it together with a missing system service.
  try
  {
    QeRxSystemServices* system = GetSystemServices();
    if (system)
      stream = QeStreamBufPtr::cast(system->openStream(path, kReadAccess, kShareDenyNone, kOpenExisting).get());
  }
  catch (const QeError&)
  {
  }
  if (stream.isNull())
  {
    reason = QeString(u"file cannot be read: ") + name;
    return false;
  }
  const std::uint64_t size = stream->length();
  // Tested before the buffer is allocated, so an oversized file costs no memory. 65536 bytes still
  // pass, 65537 do not.
  if (size > QeDbRTextImpl::kMaxFileSize)
  {
    reason = QeString(u"file larger than 64 KiB: ") + name;
    return false;
  }
  // An empty file skips the read below and succeeds with an empty text, which is not an error.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  try
  {
    if (size > 0)
      stream->readBytes(bytes.data(), size);
  }
  catch (const QeError&)
  {
    reason = QeString(u"file cannot be read: ") + name;
    return false;
  }
  // The narrowing to int loses nothing, as the size is at most 65536 here.
  text = QeString(QeAnsiString(bytes.data(), static_cast<int>(bytes.size())));
  return true;
}

} // namespace

void QeDbRTextImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version)
{
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // Later versions keep the entity itself; only AC1014 and older get the block, and only for an
  // entity that is in a database.
  if (version > QeDbVersion::kAC1014 || !database())
    return;
  auto* entity = dynamic_cast<QeDbEntity*>(object);
  if (!entity)
    QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbEntity::desc());
  QeDbEntity::decomposeToAnonymousBlock(entity, version, true);
}

namespace
{
// The direction of the text: the plane's x axis turned by the rotation.
QeGeVector3d directionOf(const QeDbRTextImpl* r, const QeGeVector3d& normal)
{
  // With the normal along +z, a rotation of 0 gives (1, 0, 0) and a quarter turn gives (0, 1, 0).
  QeGeVector3d x(std::cos(r->m_rotation), std::sin(r->m_rotation), 0.0);
  x.transformBy(QeGeMatrix3d::planeToWorld(normal));
  return x;
}

// The file readers store a normal as it comes, so its length is not assured and is put right at
// each use.
QeGeVector3d unitNormal(const QeDbRTextImpl* r)
{
  const double length = r->m_normal.length();
  // Written as a negated comparison so that a NaN length is refused along with a zero one.
  if (!(length > 1e-12))
    throw QeError(eQeInvalidInput);
  return r->m_normal / length;
}

// Width and laid-out height keep their old values here; they are valid only while m_laidOut is
// set, which is why their getters lay out first.
void changed(QeDbRTextImpl* r)
{
  r->m_fragments.clear();
  r->m_laidOut = false;
}

// Fills the cache through a const entity, since the impl pointer is not const. A zero normal
// throws before anything is stored, so the cache stays marked as stale.
void layOut(const QeDbRText* text)
{
  QeDbRTextImpl* r = text->rtextImpl();
  if (r->m_laidOut)
    return;
  const QeGeVector3d normal = unitNormal(r);
  QeGiTextStyle g;
  const QeDbObjectId styleId = r->textStyleId();
  if (!styleId.isNull())
    qedbTextStyleFromId(styleId, g);
  // Both flags of the style are cleared, so a style drawn upside down or backward still gives
  // upright, forward text.
  g.setStyleFlag(QeGiTextStyle::kUpsideDown, false);
  g.setStyleFlag(QeGiTextStyle::kBackward, false);
  // A height of 0.2 is used as it is; a height of 0, which setHeight accepts, takes the text size
  // of the style.
  const double height = std::fabs(r->m_height) > kTol ? r->m_height : g.textSize;
  g.textSize = height;
  QeMTextRendererData block;
  // One answer for the direction serves both the style flag and the block's layout mode below, so
  // the two cannot disagree.
  const bool vertical = block.runsDownwards(g.isVertical());
  TextProps style;
  qeMTextStyleFromGi(g, style);
  QeMTextFontServices::defaultServices().loadFonts(style);
  style.setFlag(QeMTextStyleState::kVertical, vertical);
  block.location = r->m_position;
  block.normal = normal;
  block.direction = directionOf(r, normal);
  block.textHeight = height;
  // The expression is evaluated or the file read at this point, once per layout. A later change in
  // the file shows only after the cache has been dropped.
  block.contents = text->displayedText();
  block.verticalLayout = vertical ? 1 : 0;
  QeMTextLayoutOptions options;
  // With flags 1 the value of an expression is laid out as plain characters; with flags 3 its
  // formatting codes are interpreted.
  options.plainMode = (r->m_flags & QeDbRTextImpl::kInterpretCodes) == 0;
  options.codePage = qedbMTextCodePage(text->database());
  QeMTextMeasure measure(text->database());
  r->m_fragments.clear();
  try
  {
    layoutAny(measure, block, style, options, r->m_fragments);
  }
  catch (const QeError&)
  {
    // A layout that fails part way may have left some fragments; none of them are kept.
    r->m_fragments.clear();
  }
  r->m_width = block.actualWidth;
  r->m_laidHeight = block.actualHeight;
  // Set after a failed layout as well, so the failure is not repeated on every draw but stands
  // until the next change.
  r->m_laidOut = true;
}

// ---- Filing

#define QERT_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &rt(o)->member; })


const QeDbFieldHook kStartHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { changed(rt(o)); }, nullptr,
                               [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                 changed(rt(o));
                                 // The DXF reader appends each piece it meets, so without this a
                                 // second read into the same object would add to the old contents.
                                 rt(o)->m_contents = QeString();
                               }};

// The reader serves the last piece and the earlier ones alike by appending. The writer splits at
// qedbMTextPieceEnd: 600 units without an escape or surrogate pair at a cut go out as 250, 250 and
// 100.
const QeDbFieldHook kContentsDxfHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { rt(o)->m_contents += f->rdStringValue(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const std::u16string_view text = rt(o)->m_contents.view();
      if (text.size() < kPieceLength)
      {
        f->wrString(qedxfcode::kText, rt(o)->m_contents);
        return;
      }
      for (size_t start = 0; start < text.size();)
      {
        const size_t end = qedbMTextPieceEnd(text, start);
        // Only the piece that reaches the end of the text gets the kText group. A text of exactly
        // 250 units is therefore a single kText group, just like a shorter one.
        f->wrString(end < text.size() ? qedxfcode::kContentsPiece : qedxfcode::kText,
                    QeString(text.substr(start, end - start)));
        start = end;
      }
    }};

// Has a reader but no writer, because kContentsDxfHook already writes these pieces. It copies that
// hook's reader, so it has to be defined after it.
const QeDbFieldHook kContentsPieceHook{nullptr, nullptr, kContentsDxfHook.dxfIn};

// The text style: written as the text resolves it.
struct TextStyles {
  static void byName(QeDbObjectId& style, QeDbObject* o, QeDbDxfFiler* f, const QeString& name) {
    // An object not yet in a database looks the name up in the database of the filer.
    QeDbDatabase* db = o->database() ? o->database() : f->database();
    qedbMTextSetStyleByName(o, db, name, f->auditInfo(), style);
  }
  static QeString nameOf(const QeDbObjectId& id) { return qedbMTextStyleName(id); }
  // The stored id is passed over in favour of textStyleId, so a null id is filed as the first text
  // style.
  static QeDbObjectId filed(const QeDbObjectId&, const QeDbObject* o) { return rt(o)->textStyleId(); }
};

// The normal is stored as read, neither checked nor made unit length; unitNormal does that when it
// is needed.
const QeDbFieldHook kNormalDxfHook{nullptr, nullptr,
                                   [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { rt(o)->m_normal = f->rdVector3d(); },
                                   [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                     const QeGeVector3d& n = rt(o)->m_normal;
                                     // A normal along +z is normally left out, which suits a new
                                     // entity because its member starts with that value. A filer
                                     // of type 3 gets it regardless.
                                     if (f->filerType() == 3 || !n.isEqualTo(QeGeVector3d(0.0, 0.0, 1.0)))
                                       f->wrVector3d(qedxfcode::kNormal, n);
                                   }};

void otherGroup(QeDbObject* o, QeDbDxfFiler* f, int code)
{
  rt(o)->readDxfCommonGroup(o, f, code);
}
} // namespace

QEDB_DEFINE_MEMBERS(QeDbRText, QeDbEntity, u"RText", makeRText)

void qedbRTextInitClasses()
{
  // A second call finds the class registered and does nothing, so the data extension is attached
  // once.
  if (QeDbRText::desc())
    return;
  QeDbRText::rxInit();
  qedbEntityGrDataAttach(QeDbRText::desc());
}

void qedbRTextUninitClasses()
{
  if (!QeDbRText::desc())
    return;
  // Detached while the class description still exists, the reverse of the order in which both were
  // set up.
  qedbEntityGrDataDetach(QeDbRText::desc());
  QeDbRText::rxUninit();
}

QeDbObjectId QeDbRTextImpl::textStyleId()
{
  // Without a database a null id stays null, and layOut then works with a default-constructed
  // style.
  if (m_textStyle.isNull() && database())
    m_textStyle = database()->firstTextStyleId();
  return m_textStyle;
}

QeDbRText::QeDbRText(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbRText::~QeDbRText() = default;

QeSmartPtr<QeDbRText> QeDbRText::createObject()
{
  return qedbCreateObject<QeDbRText>();
}

QeGePoint3d QeDbRText::position() const
{
  checkOpenForRead();
  return rtextImpl()->m_position;
}

void QeDbRText::setPosition(const QeGePoint3d& position)
{
  checkOpenForWrite();
  rtextImpl()->m_position = position;
  changed(rtextImpl());
}

QeGeVector3d QeDbRText::normal() const
{
  checkOpenForRead();
  return rtextImpl()->m_normal;
}

void QeDbRText::setNormal(const QeGeVector3d& normal)
{
  checkOpenForWrite();
  // Refuses NaN as well as a vector too short to give a direction.
  if (!(normal.length() > 1e-12))
    throw QeError(eQeInvalidInput);
  // Stored at unit length, unlike a normal that comes from a file.
  rtextImpl()->m_normal = normal.normal();
  changed(rtextImpl());
}

double QeDbRText::rotation() const
{
  checkOpenForRead();
  return rtextImpl()->m_rotation;
}

void QeDbRText::setRotation(double angle)
{
  checkOpenForWrite();
  // The angle is in radians, as directionOf passes it to cos and sin, and is not reduced to one
  // turn.
  rtextImpl()->m_rotation = angle;
  changed(rtextImpl());
}

double QeDbRText::height() const
{
  checkOpenForRead();
  return rtextImpl()->m_height;
}

void QeDbRText::setHeight(double height)
{
  checkOpenForWrite();
  // Refuses negative values and NaN. Zero is accepted and stands for the text size of the style.
  if (!(height >= 0.0))
    throw QeError(eQeInvalidInput);
  rtextImpl()->m_height = height;
  changed(rtextImpl());
}

std::uint16_t QeDbRText::flags() const
{
  checkOpenForRead();
  return rtextImpl()->m_flags;
}

void QeDbRText::setFlags(std::uint16_t flags)
{
  checkOpenForWrite();
  rtextImpl()->m_flags = flags;
  changed(rtextImpl());
}

QeString QeDbRText::contents() const
{
  checkOpenForRead();
  return rtextImpl()->m_contents;
}

void QeDbRText::setContents(const QeString& contents)
{
  checkOpenForWrite();
  // Holds an expression or a file name depending on kExpression, and is not evaluated until the
  // next layout.
  rtextImpl()->m_contents = contents;
  changed(rtextImpl());
}

QeDbObjectId QeDbRText::textStyle() const
{
  checkOpenForRead();
  // Not a plain getter: a null id is replaced by the first text style and stored, even though the
  // entity is only open for reading.
  return rtextImpl()->textStyleId();
}

void QeDbRText::setTextStyle(const QeDbObjectId& style)
{
  checkOpenForWrite();
  rtextImpl()->m_textStyle = style;
  changed(rtextImpl());
}

QeString QeDbRText::displayedText() const
{
  checkOpenForRead();
  const QeDbRTextImpl* r = rtextImpl();
  QeDbDatabase* db = database();
  // The flag is tested on each call, so switching it makes the same contents be taken as an
  // expression or as a file name.
  if (r->m_flags & QeDbRTextImpl::kExpression)
  {
    QeString out;
    dieselEvaluate(r->m_contents, out, db);
    return out;
  }
  QeString text, reason;
  if (readTextFile(db, r->m_contents, text, reason))
    return text;
  // The text says the file failed; the host's warning says why.
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    host->warningMessage(0, QeString(u"RTEXT: ") + reason);
  // This message is laid out and drawn in place of the file's text, so callers get it rather than
  // an empty string.
  return QeString(u"RTEXT: file open error");
}

MTextFragmentArray QeDbRText::fragments() const
{
  checkOpenForRead();
  layOut(this);
  return rtextImpl()->m_fragments;
}

double QeDbRText::laidOutWidth() const
{
  checkOpenForRead();
  layOut(this);
  return rtextImpl()->m_width;
}

double QeDbRText::laidOutHeight() const
{
  checkOpenForRead();
  layOut(this);
  return rtextImpl()->m_laidHeight;
}

int QeDbRText::geomExtentsImpl(QeGeExtents3d& extents) const
{
  checkOpenForRead();
  layOut(this);
  const QeDbRTextImpl* r = rtextImpl();
  const QeGeVector3d normal = unitNormal(r);
  const QeGeVector3d x = directionOf(r, normal);
  // Points from the top edge to the bottom one: (1, 0, 0) crossed with (0, 0, 1) is (0, -1, 0).
  const QeGeVector3d down = x.crossProduct(normal);
  const QeGePoint3d& p = r->m_position;
  extents = QeGeExtents3d();
  // Starts the box at the top-left corner. At position (10, 5) with no rotation, width 4 and
  // height 2, the added corners stretch it to (10, 3) and (14, 5).
  extents.set(p, p);
  extents.addPoint(p + x * r->m_width);
  extents.addPoint(p + down * r->m_laidHeight);
  extents.addPoint(p + x * r->m_width + down * r->m_laidHeight);
  return 0;
}

bool QeDbRText::drawWorldImpl(QeGiWorldDraw* worldDraw) const
{
  checkOpenForRead();
  if (!worldDraw)
    return true;
  layOut(this);
  // The diagonal from the lowest to the highest corner has the same extents as the whole text, so
  // no glyphs need drawing.
  if (worldDraw->regenType() == kQeGiForExtents)
  {
    // The box alone stands for the text.
    QeGeExtents3d box;
    geomExtentsImpl(box);
    const QeGePoint3d corners[2] = {box.minPoint(), box.maxPoint()};
    worldDraw->geometry().polyline(2, corners);
    return true;
  }
  const QeDbRTextImpl* r = rtextImpl();
  const QeGeVector3d normal = unitNormal(r);
  qedbMTextDrawFragments(worldDraw, r->m_fragments, normal, directionOf(r, normal));
  return true;
}

int QeDbRText::transformByImpl(const QeGeMatrix3d& matrix)
{
  checkOpenForWrite();
  QeDbRTextImpl* r = rtextImpl();
  changed(r);
  QeGeVector3d n = r->m_normal;
  n.transformBy(matrix);
  // A matrix that flattens the normal to nothing leaves the old one, so the entity still has a
  // plane to lie in.
  if (n.length() > 1e-12)
    r->m_normal = n.normal();
  r->m_position.transformBy(matrix);
  r->m_height *= matrix.scale();
  transformXData(matrix);
  return 0;
}

int QeDbRText::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const
{
  // Text has a single height, scaled by one factor in transformByImpl, so a matrix with unequal
  // scales could not be represented.
  if (!matrix.isUniScaledOrtho())
    return eQeCannotScaleNonUniformly;
  return QeDbEntity::transformedCopyImpl(matrix, copy);
}

void QeDbRText::onClose()
{
  QeDbEntity::onClose();
  if (!isWriteEnabled() || !isModified())
    return;
  // Drops the layout after any modification, whether or not it came through a setter of this
  // class.
  changed(rtextImpl());
  // Graphics a file kept show the text as it was: they go with the change,
  // but not while an undo or a load puts the entity back as it was.
  QeDbDatabase* db = database();
  if (!isBeingUndone() && !(db && db->isBeingLoaded()))
    entityImpl()->resizeGraphicsData(0);
}

namespace {

// DWG order; DXF gives the style before the flags, the normal checked and
// the contents in pieces. A read starts with the cached layout dropped.
const QeDbDescribedFields& rtextFields()
{
  using T = QeDbFieldType;
  using K = QeDwgKind;
  namespace c = qedxfcode;
  // The normal and the contents appear twice: the entry with group -1 serves DWG and the hook
  // serves DXF. The text style appears twice because DWG has it last while DXF has it before the
  // flags. The order of the entries is the order in the file, so moving one breaks the reading of
  // existing drawings.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"RText"),
      qefw::start("contents cleared", kStartHook),
      qefw::value("position", T::kPoint3d, K::k3BD, c::kFirstPoint, QERT_MEMBER(m_position)),
      qefw::value("normal", T::kVector3d, K::k3BD, -1, QERT_MEMBER(m_normal)),
      qefw::hook("normal", kNormalDxfHook, c::kNormal),
      qefw::value("rotation", T::kAngle, K::kBD, c::kRotation, QERT_MEMBER(m_rotation)),
      qefw::value("height", T::kDouble, K::kBD, c::kHeight, QERT_MEMBER(m_height)),
      qefw::only(kQeDbFieldDxf | kQeDbFieldR12, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("text style", c::kStyleName, QERT_MEMBER(m_textStyle))),
      qefw::value("flags", T::kUInt16, K::kBS, c::kFlags, QERT_MEMBER(m_flags)),
      qefw::value("contents", T::kString, K::kTV, -1, QERT_MEMBER(m_contents)),
      qefw::hook("contents", kContentsDxfHook, c::kText),
      qefw::hook("contents", kContentsPieceHook, c::kContentsPiece),
      qefw::only(kQeDbFieldDwg, qefw::value<qefwkind::ResolvedRecord<TextStyles>>("text style", -1, QERT_MEMBER(m_textStyle))),
  };
  // Built once, on the first call. The entries are static too, so they last as long as the table
  // made from them.
  static const QeDbDescribedFields fields({"RText", "RTEXT", entries, otherGroup});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbRText::dwgFieldList() { return rtextFields().dwg(); }
const QeDbFieldStepList& QeDbRText::dxfFieldList() { return rtextFields().dxf(); }

#undef QERT_MEMBER

void QeDbRText::readDwgFields(QeDbDwgFiler* filer)
{
  checkOpenForWrite();
  // The base class data comes first in the stream, and writeDwgFields keeps the same order.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbRText::writeDwgFields(QeDbDwgFiler* filer) const
{
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbRText::readDxfFields(QeDbDxfFiler* filer)
{
  checkOpenForWrite();
  // An error from the base class ends the read before any field of this class is touched.
  if (int rc = QeDbEntity::readDxfFields(filer))
    return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbRText::writeDxfFields(QeDbDxfFiler* filer) const
{
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}
