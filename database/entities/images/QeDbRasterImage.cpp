/*
 * Stores raster image definitions, the images and wipeouts that place them in a drawing, and the
 * variables that control their frames. An image refers to its definition by id; the definition
 * finds and loads the picture, takes size and resolution from it, and the image copies that size
 * when its vertices are asked for. Clip boundaries are kept in pixel coordinates and reach model
 * space through one pixel matrix, which outlines and wipeout fills share. A reactor object owned
 * by the image ties it to the definition and is made when a new image is closed. Described field
 * lists drive DWG and DXF filing.
 */
#include "database/entities/images/QeDbRasterImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldListFiling.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/entities/clip/QeDbInvertedOutline.h"
#include "database/entities/QeDbText.h"
#include "database/entities/images/QeDbUnderlay.h"
#include "database/layouts/QeDbLayout.h"
#include "database/text/QeDbMTextSupport.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePolygon.h"
#include "geometry/planar/QeGeClipPolygon.h"
#include "graphics/gi/QeGiBackground.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeError.h"

namespace {

// The cast is unchecked: the object must be of the class whose field list holds the hook. The same
// goes for imageOf().
QeDbRasterImageDefImpl* defOf(const QeDbObject* o) { return static_cast<QeDbRasterImageDefImpl*>(o->impl()); }
QeDbRasterImageImpl* imageOf(const QeDbObject* o) { return static_cast<QeDbRasterImageImpl*>(o->impl()); }

// Counts the loads that reached the picture loader, over all definitions of the process.
std::atomic<std::uint64_t> g_loadAttempts{0};

// Opens an entry of the named-objects dictionary; null when absent. An
// entry of another class than `T` raises eQeNotThatKindOfClass.
template <class T>
QeSmartPtr<T> openNamedEntry(QeDbDatabase* db, const QeString& key, int mode, QeDbObjectId* dictionaryId = nullptr) {
  QeDbObjectPtr root;
  if (db->namedObjectsDictionaryId().openObject(root, QeDb::kForRead) != 0) return QeSmartPtr<T>();
  auto* dictionary = dynamic_cast<QeDbDictionary*>(root.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  // Set as soon as the dictionary is open. A caller that gets a null entry can thus tell a missing
  // entry, where the id is set, from a missing dictionary, where it stays null.
  if (dictionaryId) *dictionaryId = root->objectId();
  const QeDbObjectId id = dictionary->getIdAt(key);
  if (id.isNull()) return QeSmartPtr<T>();
  QeDbObjectPtr entry;
  if (id.openObject(entry, mode) != 0) return QeSmartPtr<T>();
  T* typed = dynamic_cast<T*>(entry.get());
  if (!typed) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<T>(typed);
}

// Puts a new object under a key of the named-objects dictionary.
void putNamedEntry(QeDbDatabase* db, const QeString& key, QeDbObject* object) {
  QeDbObjectPtr root;
  db->namedObjectsDictionaryId().openObject(root, QeDb::kForWrite);
  // A null root fails this cast too, so a dictionary that could not be opened also ends in the
  // error below.
  auto* dictionary = dynamic_cast<QeDbDictionary*>(root.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  dictionary->putByName(key, object);
}

// A null id or an object that cannot be opened gives a null pointer, which callers treat as having
// no picture. An object of another class raises an error instead.
QeSmartPtr<QeDbRasterImageDef> openDefinition(const QeDbObjectId& id) {
  if (id.isNull()) return QeSmartPtr<QeDbRasterImageDef>();
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0) return QeSmartPtr<QeDbRasterImageDef>();
  auto* def = dynamic_cast<QeDbRasterImageDef*>(object.get());
  if (!def) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<QeDbRasterImageDef>(def);
}

// ---------------------------------------------------------------------------
// Filing hooks

using T = QeDbFieldType;
using K = QeDwgKind;
using W = QeDbFieldWhen;

// Definition: the file name sets the active name too; the undo filer
// keeps the active name of its own.
void dwgInSource(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbRasterImageDefImpl* d = defOf(o);
  d->m_sourceFileName = filer->rdString();
  // Loading replaces the active name by the located path. Undo has to bring that path back, while
  // a file read starts again from the source name.
  d->m_activeFileName = filer->filerType() == QeDbFilerType::kUndo ? filer->rdString() : d->m_sourceFileName;
}
void dwgOutSource(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeDbRasterImageDefImpl* d = defOf(o);
  filer->wrString(d->m_sourceFileName);
  // Must be written under the same condition as dwgInSource() reads it, or the fields that follow
  // would be read from the wrong place.
  if (filer->filerType() == QeDbFilerType::kUndo) filer->wrString(d->m_activeFileName);
}
void dxfInSource(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  QeDbRasterImageDefImpl* d = defOf(o);
  filer->rdString(d->m_sourceFileName);
  d->m_activeFileName = d->m_sourceFileName;
}
void dxfOutSource(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrString(1, defOf(o)->m_sourceFileName);
}
// The order of the functions is DWG in, DWG out, DXF in, DXF out; a null stands where a format has
// nothing to do.
const QeDbFieldHook kSourceHook{dwgInSource, dwgOutSource, dxfInSource, dxfOutSource};

// Two doubles of a 2D vector member.
template <QeGeVector2d QeDbRasterImageDefImpl::*M>
void dwgInVec(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // The member is a template argument, so the size and the pixel size share these functions. DWG
  // stores the vector as a plain 2D point.
  const QeGePoint2d p = filer->rdPoint2d();
  defOf(o)->*M = QeGeVector2d(p.x, p.y);
}
template <QeGeVector2d QeDbRasterImageDefImpl::*M>
void dwgOutVec(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeGeVector2d& v = defOf(o)->*M;
  filer->wrPoint2d(QeGePoint2d(v.x, v.y));
}
template <QeGeVector2d QeDbRasterImageDefImpl::*M>
void dxfInVec(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  // DXF reading delivers a 3D point; its z is dropped.
  const QeGePoint3d p = filer->rdPoint3d();
  defOf(o)->*M = QeGeVector2d(p.x, p.y);
}
template <QeGeVector2d QeDbRasterImageDefImpl::*M, int Code>
void dxfOutVec(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrVector2d(Code, defOf(o)->*M);
}
const QeDbFieldHook kDefSizeHook{dwgInVec<&QeDbRasterImageDefImpl::m_size>,
                                 dwgOutVec<&QeDbRasterImageDefImpl::m_size>,
                                 dxfInVec<&QeDbRasterImageDefImpl::m_size>,
                                 dxfOutVec<&QeDbRasterImageDefImpl::m_size, 10>};
const QeDbFieldHook kPixelSizeHook{dwgInVec<&QeDbRasterImageDefImpl::m_pixelSize>,
                                   dwgOutVec<&QeDbRasterImageDefImpl::m_pixelSize>,
                                   dxfInVec<&QeDbRasterImageDefImpl::m_pixelSize>,
                                   dxfOutVec<&QeDbRasterImageDefImpl::m_pixelSize, 11>};

// Image: the picture size as a 2D vector.
void dwgInImageSize(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // Written out by hand because the templates above take members of the definition, and this size
  // belongs to the image.
  const QeGePoint2d p = filer->rdPoint2d();
  imageOf(o)->m_size = QeGeVector2d(p.x, p.y);
}
void dwgOutImageSize(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeGeVector2d& v = imageOf(o)->m_size;
  filer->wrPoint2d(QeGePoint2d(v.x, v.y));
}
void dxfInImageSize(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  const QeGePoint3d p = filer->rdPoint3d();
  imageOf(o)->m_size = QeGeVector2d(p.x, p.y);
}
void dxfOutImageSize(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrVector2d(13, imageOf(o)->m_size);
}
const QeDbFieldHook kImageSizeHook{dwgInImageSize, dwgOutImageSize, dxfInImageSize, dxfOutImageSize};

// The clip boundary. DWG: a type, then two corners or a counted polygon
// without its closing point (appended on reading). DXF: the type (written
// only), the count of the points as kept and each point.
void dwgInClip(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  std::vector<QeGePoint2d>& clip = imageOf(o)->m_clip;
  // Cleared first, so a type other than 1 or 2 leaves the image without a boundary.
  clip.clear();
  const int type = filer->rdInt16();
  if (type == 1) {
    const QeGePoint2d first = filer->rdPoint2d();
    const QeGePoint2d second = filer->rdPoint2d();
    clip = {first, second};
  } else if (type == 2) {
    // Each point takes 16 bytes: a count the data cannot hold is damage.
    const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 16);
    // Without points there is no front() to close the polygon with.
    if (count < 1) return;
    clip.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) clip.push_back(filer->rdPoint2d());
    // Four stored points become five in memory, the last equal to the first.
    clip.push_back(clip.front());
  }
}
void dwgOutClip(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeDbRasterImageImpl* im = imageOf(o);
  const int type = im->clipType();
  filer->wrInt16(static_cast<std::int16_t>(type));
  if (type == 1) {
    filer->wrPoint2d(im->m_clip[0]);
    filer->wrPoint2d(im->m_clip[1]);
  } else if (type == 2) {
    // Leaves out the closing point, which dwgInClip() appends again. A polygon in memory must
    // therefore end with its first point, or a real corner would be lost.
    const int count = static_cast<int>(im->m_clip.size()) - 1;
    filer->wrInt32(count);
    for (int i = 0; i < count; ++i) filer->wrPoint2d(im->m_clip[static_cast<std::size_t>(i)]);
  }
}
// Works for DWG alone; DXF files the type and the points as separate groups.
const QeDbFieldHook kDwgClipHook{dwgInClip, dwgOutClip, nullptr, nullptr};

void dxfOutClipType(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrInt16(71, static_cast<std::int16_t>(imageOf(o)->clipType()));
}
// The value is read just to move past it; nothing keeps it.
void dxfInClipType(QeDbObject*, QeDbDxfFiler* filer, int, QeDbFieldWalk&) { filer->rdInt16(); }
// Run at the start of DXF reading, so a file without boundary groups leaves the boundary empty
// instead of keeping the old one. DWG reading clears it in dwgInClip().
void dxfClearClip(QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { imageOf(o)->m_clip.clear(); }
const QeDbFieldHook kClipTypeHook{nullptr, nullptr, dxfInClipType, dxfOutClipType};
const QeDbFieldHook kClearClipHook{nullptr, nullptr, dxfClearClip, nullptr};

// Reactor: its owner's id under 330, taken only by a reactor without one.
void dxfInReactorOwner(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  // The id is read in either case to keep the filer in step, but an owner that is already set
  // wins.
  const QeDbObjectId id = filer->rdObjectId();
  if (o->ownerId().isNull() && !id.isNull()) o->setOwnerId(id);
}
void dxfOutReactorOwner(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrObjectId(330, o->ownerId());
}
const QeDbFieldHook kReactorOwnerHook{nullptr, nullptr, dxfInReactorOwner, dxfOutReactorOwner};

}  // namespace


// ---------------------------------------------------------------------------
// Unit factors

double qedbRasterUnitFactor(int units) {
  // Millimetres per unit, indexed by the raster unit code: code 1 gives 1.0 and code 5 gives 25.4.
  // The table has 21 entries, so the range test below has to stay in step with it.
  static constexpr double kMillimetres[] = {
      0.0,       1.0,   10.0,  1000.0, 1e6,  25.4, 304.79999999999995, 914.3999999999999, 1609343.9999999998,
      2.5399999999999997e-5, 0.0254, 1.0000000000000001e-7, 1e-6, 0.001, 100.0, 1e4, 1e5, 1e12,
      1.495978707e14, 9.4607304725808e18, 3.08567758146719e19};
  // Code 0 means no unit and has no length. setImage() tests for it before calling; other callers
  // must do so too.
  if (units == 0) throw QeError(eQeInvalidInput);
  // Unknown codes count as millimetres, with the factor 1.
  if (units < 0 || units > 20) return 1.0;
  return kMillimetres[units];
}

// ---------------------------------------------------------------------------
// Classes

QEDB_DEFINE_MEMBERS(QeDbRasterImageDef, QeDbObject, u"AcDbRasterImageDef", (qedbMakeWithImpl<QeDbRasterImageDef, QeDbRasterImageDefImpl>))
QEDB_DEFINE_MEMBERS(QeDbRasterImageDefReactor, QeDbObject, u"AcDbRasterImageDefReactor", (qedbMakeWithImpl<QeDbRasterImageDefReactor, QeDbRasterImageDefReactorImpl>))
QEDB_DEFINE_MEMBERS(QeDbRasterVariables, QeDbObject, u"AcDbRasterVariables", (qedbMakeWithImpl<QeDbRasterVariables, QeDbRasterVariablesImpl>))
QEDB_DEFINE_MEMBERS(QeDbImage, QeDbEntity, u"AcDbImage", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbRasterImage, QeDbImage, u"AcDbRasterImage", (qedbMakeWithImpl<QeDbRasterImage, QeDbRasterImageImpl>))
QEDB_DEFINE_MEMBERS(QeDbWipeout, QeDbRasterImage, u"AcDbWipeout", (qedbMakeWithImpl<QeDbWipeout, QeDbWipeoutImpl>))
QEDB_DEFINE_MEMBERS(QeDbWipeoutVariables, QeDbObject, u"AcDbWipeoutVariables", (qedbMakeWithImpl<QeDbWipeoutVariables, QeDbWipeoutVariablesImpl>))

// ---------------------------------------------------------------------------
// Definition

QeDbRasterImageDef::QeDbRasterImageDef(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbRasterImageDef::~QeDbRasterImageDef() = default;
QeSmartPtr<QeDbRasterImageDef> QeDbRasterImageDef::createObject() { return qedbCreateObject<QeDbRasterImageDef>(); }

std::uint64_t QeDbRasterImageDef::loadAttempts() { return g_loadAttempts.load(); }

// Returns 0 when a picture is held afterwards, else an error code. With modify false an object
// open for read is enough, which lets image() load while drawing.
int QeDbRasterImageDef::load(bool modify) {
  if (modify)
    checkOpenForWrite();
  else
    checkOpenForRead();
  QeDbRasterImageDefImpl* d = defImpl();
  // A held picture is kept even if the file name has changed since; unload() has to come first to
  // read the file again.
  if (d->m_image) return 0;
  // Set before the attempt and left on when it fails: the flag says that the picture is wanted,
  // while m_loadFailed says that it could not be had.
  d->m_loaded = true;
  // The active name, which an earlier load may have resolved to a path, goes before the source
  // name.
  QeString name = d->m_activeFileName.isEmpty() ? d->m_sourceFileName : d->m_activeFileName;
  QeDbDatabase* db = database();
  if (db && db->appServices())
    name = db->appServices()->locateFile(name, db, QeFindFileHint::EmbeddedImageFile);
  d->m_activeFileName = name;
  ++g_loadAttempts;
  try {
    QeGiRasterImagePtr picture = qegiLoadRasterImage(name);
    // Passes false because the open state was checked at the top; true would demand write access
    // during a load for reading.
    if (picture) setImage(picture.get(), false);
  } catch (const QeError& error) {
    // Remembered so that image() does not try a bad file again at each drawing.
    d->m_loadFailed = true;
    return error.code();
  }
  // The loader may also return no picture without raising an error; that counts as a failure too.
  d->m_loadFailed = !d->m_image;
  return d->m_image ? 0 : eQeInvalidInput;
}

// Write access is asked for only when there is something to unload. The size and resolution stay,
// so images keep their place in the drawing.
void QeDbRasterImageDef::unload(bool modify) {
  checkOpenForRead();
  QeDbRasterImageDefImpl* d = defImpl();
  if (!d->m_loaded && !d->m_image) return;
  if (modify) checkOpenForWrite();
  d->m_loaded = false;
  // Clearing the failure lets the next load() and the drawing after it start afresh.
  d->m_loadFailed = false;
  d->m_image.release();
}

// Reports the wish, not the picture: it stays true after a failed load. Code that needs the
// picture has to test image() as well.
bool QeDbRasterImageDef::isLoaded() const {
  checkOpenForRead();
  return defImpl()->m_loaded;
}

QeGeVector2d QeDbRasterImageDef::size() const {
  checkOpenForRead();
  return defImpl()->m_size;
}

QeGeVector2d QeDbRasterImageDef::pixelSize() const {
  checkOpenForRead();
  return defImpl()->m_pixelSize;
}

void QeDbRasterImageDef::setPixelSize(const QeGeVector2d& size) {
  checkOpenForWrite();
  defImpl()->m_pixelSize = size;
}

std::uint8_t QeDbRasterImageDef::resolutionUnits() const {
  checkOpenForRead();
  return defImpl()->m_resolutionUnits;
}

void QeDbRasterImageDef::setResolutionUnits(std::uint8_t units) {
  checkOpenForWrite();
  defImpl()->m_resolutionUnits = units;
}

// With load true, a definition that is flagged as loaded but has no picture yet, as after reading
// a drawing, loads it at first use. An unloaded definition, or one whose load failed, gives null.
QeGiRasterImagePtr QeDbRasterImageDef::image(bool load) const {
  checkOpenForRead();
  QeDbRasterImageDefImpl* d = defImpl();
  // A read of the picture is no change of the drawing: the object stays
  // open as it is.
  if (load && d->m_loaded && !d->m_loadFailed && !d->m_image)
    const_cast<QeDbRasterImageDef*>(this)->load(false);
  return d->m_image;
}

// Takes over the picture and derives the size in pixels, the unit code and the size of one pixel
// from it. A null picture just removes the old one and leaves these values alone.
void QeDbRasterImageDef::setImage(QeGiRasterImage* picture, bool modify) {
  if (modify)
    checkOpenForWrite();
  else
    checkOpenForRead();
  QeDbRasterImageDefImpl* d = defImpl();
  d->m_image = QeGiRasterImagePtr(picture);
  if (!picture) return;
  d->m_loaded = true;
  const double width = picture->widthInPixels();
  d->m_size = QeGeVector2d(width, picture->heightInPixels());
  double xPerUnit = 0.0, yPerUnit = 0.0;
  const int units = picture->resolution(xPerUnit, yPerUnit);
  d->m_resolutionUnits = static_cast<std::uint8_t>(units);
  if (units != 0 && xPerUnit > 0.0 && yPerUnit > 0.0) {
    // With unit code 5 and 300 pixels per unit, one pixel measures 25.4 / 300 = 0.0847
    // millimetres.
    const double factor = qedbRasterUnitFactor(units);
    d->m_pixelSize = QeGeVector2d(factor / xPerUnit, factor / yPerUnit);
  } else {
    // Without a usable resolution the pixels are square and the whole picture is one unit wide:
    // 800 pixels give 1 / 800 = 0.00125. A width of zero gives 0 instead of a division by zero.
    const double each = std::fabs(width) <= 1e-10 ? 0.0 : 1.0 / width;
    d->m_pixelSize = QeGeVector2d(each, each);
  }
}

QeString QeDbRasterImageDef::sourceFileName() const {
  checkOpenForRead();
  return defImpl()->m_sourceFileName;
}

void QeDbRasterImageDef::setSourceFileName(const QeString& name) {
  checkOpenForWrite();
  defImpl()->m_sourceFileName = name;
  // The old resolved path belongs to the old file, so the active name is reset along with the
  // source name.
  defImpl()->m_activeFileName = name;
  // Outside a database there is no list to tell; onClose() catches up once the definition has a
  // database.
  if (QeDbDatabase* db = database()) defImpl()->m_dependency.setFileName(name, db, true);
}

// The readers set the name directly: the database's list learns of it when
// the definition is closed.
void QeDbRasterImageDef::onClose() {
  QeDbObject::onClose();
  QeDbRasterImageDefImpl* d = defImpl();
  QeDbDatabase* db = database();
  // An empty source name alone does not end this: when the dependency still holds a name, it has
  // to follow and become empty as well.
  if (!db || isErased() || (d->m_sourceFileName.isEmpty() && d->m_dependency.fileName().isEmpty())) return;
  if (d->m_dependency.fileName() != d->m_sourceFileName)
    d->m_dependency.setFileName(d->m_sourceFileName, db, true);
  else
    d->m_dependency.registerOnClose(db);
}

// Called for erasing and for taking an erase back; the flag tells the dependency which of the two
// it is.
int QeDbRasterImageDef::onErase(bool erasing) {
  if (QeDbDatabase* db = database()) defImpl()->m_dependency.updateOnErase(erasing, db);
  return QeDbObject::onErase(erasing);
}

void QeDbRasterImageDef::onHandOver(QeDbObject* replacement) {
  // Empties the dependency's file name while this object still has its database, before the base
  // class hands over.
  if (QeDbDatabase* db = database()) defImpl()->m_dependency.setFileName(QeString(), db, true);
  QeDbObject::onHandOver(replacement);
}

QeString QeDbRasterImageDef::activeFileName() const {
  checkOpenForRead();
  return defImpl()->m_activeFileName;
}

bool QeDbRasterImageDef::loadFailed() const {
  checkOpenForRead();
  return defImpl()->m_loadFailed;
}

std::int32_t QeDbRasterImageDef::classVersion() const {
  checkOpenForRead();
  return defImpl()->m_classVersion;
}

// Looks the dictionary up without creating it. The id is null when the named-objects dictionary
// cannot be opened.
QeDbObjectId QeDbRasterImageDef::imageDictionary(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNoDatabase);
  QeDbObjectPtr root;
  if (db->namedObjectsDictionaryId().openObject(root, QeDb::kForRead) != 0) return QeDbObjectId();
  auto* dictionary = dynamic_cast<QeDbDictionary*>(root.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary->getIdAt(QeString(u"ACAD_IMAGE_DICT"));
}

#define QEID_MEMBER(member) QEFW_MEMBER(QeDbRasterImageDef, defImpl, member)

namespace {
// The entries stand in DWG order, and dxfBefore gives an entry another place in DXF: there the
// file name comes before the image size and the pixel size before the loaded flag. Moving an entry
// changes the file format. The list is built once, at first use.
const QeDbDescribedFields& imageDefFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbRasterImageDef"),
      qefw::value("class version", T::kInt32, K::kBL, 90, QEID_MEMBER(m_classVersion)),
      qefw::hook("image size", kDefSizeHook, 10),
      qefw::dxfBefore("image size", qefw::hook("file name", kSourceHook, 1)),
      qefw::value("loaded", T::kBool, K::kB, 280, QEID_MEMBER(m_loaded)),
      qefw::value("resolution units", T::kUInt8, K::kRC, 281, QEID_MEMBER(m_resolutionUnits)),
      qefw::dxfBefore("loaded", qefw::hook("pixel size", kPixelSizeHook, 11)),
  };
  static const QeDbDescribedFields fields({"AcDbRasterImageDef", "AcDbRasterImageDef", entries});
  return fields;
}
}  // namespace

const QeDbFieldStepList& QeDbRasterImageDef::dwgFieldList() { return imageDefFields().dwg(); }
const QeDbFieldStepList& QeDbRasterImageDef::dxfFieldList() { return imageDefFields().dxf(); }

#undef QEID_MEMBER

void QeDbRasterImageDef::audit(QeAuditInfo* auditInfo) {
  QeDbObject::audit(auditInfo);
  std::int32_t& version = defImpl()->m_classVersion;
  // Versions up to 127 are accepted as they are.
  if (version <= 127) return;
  QeDbDatabase* db = database();
  // Reported before the repair, because version is a reference to the stored value and the message
  // has to show the old one.
  auditInfo->printErrorForObject(this, qedbFormatMessage(db, 538, version), qedbFormatMessage(db, 497),
                                 qedbFormatMessage(db, 503, 0));
  auditInfo->addErrorsFound(1);
  // A plain audit ends here with the error counted and nothing changed, so it needs no write
  // access.
  if (!auditInfo->isFixing()) return;
  checkOpenForWrite();
  version = 0;
  auditInfo->addErrorsFixed(1);
}

void QeDbRasterImageDef::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The base class's data comes first in the stream, so this call has to stay ahead of the own
  // fields, as in writeDwgFields().
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbRasterImageDef::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbRasterImageDef::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // An error of the base class ends the reading before the own fields.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  return qedbReadFieldListDxf(dxfFieldList(), this, filer);
}

void QeDbRasterImageDef::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// Reactor

QeDbRasterImageDefReactor::QeDbRasterImageDefReactor(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbRasterImageDefReactor::~QeDbRasterImageDefReactor() = default;
QeSmartPtr<QeDbRasterImageDefReactor> QeDbRasterImageDefReactor::createObject() {
  return qedbCreateObject<QeDbRasterImageDefReactor>();
}

std::int32_t QeDbRasterImageDefReactor::classVersion() const {
  checkOpenForRead();
  return reactorImpl()->m_classVersion;
}

// The owner entry has functions for DXF alone, so this class adds nothing but its version to DWG.
const QeDbDescribedFields& QeDbRasterImageDefReactor::fields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbRasterImageDefReactor"),
      qefw::value("class version", T::kInt32, K::kBL, 90,
                  QEFW_MEMBER(QeDbRasterImageDefReactor, reactorImpl, m_classVersion)),
      qefw::hook("owner", kReactorOwnerHook, 330),
  };
  static const QeDbDescribedFields described({"AcDbRasterImageDefReactor", "AcDbRasterImageDefReactor", entries});
  return described;
}

const QeDbDescribedFields& qedbRasterImageDefReactorFields() { return QeDbRasterImageDefReactor::fields(); }

// ---------------------------------------------------------------------------
// Raster variables

QeDbRasterVariables::QeDbRasterVariables(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbRasterVariables::~QeDbRasterVariables() = default;
QeSmartPtr<QeDbRasterVariables> QeDbRasterVariables::createObject() {
  return qedbCreateObject<QeDbRasterVariables>();
}

int QeDbRasterVariables::imageFrame() const {
  checkOpenForRead();
  return varsImpl()->m_imageFrame;
}

void QeDbRasterVariables::setImageFrame(int frame) {
  checkOpenForWrite();
  // Minus one is refused; drawViewportImpl() uses that value for having no setting. Other numbers
  // are stored as 16 bits, and those unknown to shouldDrawFrame() show no frame.
  if (frame == -1) throw QeError(eQeInvalidInput);
  varsImpl()->m_imageFrame = static_cast<std::int16_t>(frame);
}

int QeDbRasterVariables::imageQuality() const {
  checkOpenForRead();
  return varsImpl()->m_imageQuality;
}

void QeDbRasterVariables::setImageQuality(int quality) {
  checkOpenForWrite();
  varsImpl()->m_imageQuality = static_cast<std::int16_t>(quality);
}

int QeDbRasterVariables::units() const {
  checkOpenForRead();
  return varsImpl()->m_units;
}

void QeDbRasterVariables::setUnits(int units) {
  checkOpenForWrite();
  varsImpl()->m_units = static_cast<std::int16_t>(units);
}

// Creates the entry when it is missing, even when asked for reading, so a call may change the
// database. openWipeoutVariables() creates for writing only.
QeSmartPtr<QeDbRasterVariables> QeDbRasterVariables::openRasterVariables(QeDbDatabase* db, int mode) {
  if (!db) return QeSmartPtr<QeDbRasterVariables>();
  const QeString key(u"ACAD_IMAGE_VARS");
  QeDbObjectId rootId;
  QeSmartPtr<QeDbRasterVariables> vars = openNamedEntry<QeDbRasterVariables>(db, key, mode, &rootId);
  // Either the entry was found, or there is no dictionary to put a new one in.
  if (vars || rootId.isNull()) return vars;
  // INSUNITS to the raster unit codes.
  static constexpr int kUnits[] = {0, 5, 6, 8, 1, 2, 3, 4, 9, 10, 7};
  const int insunits = db->getINSUNITS();
  // The result indexes the table of qedbRasterUnitFactor(): INSUNITS 1 gives code 5 (25.4 mm) and
  // 4 gives code 1 (1 mm). Values from 11 to 20 are the same in both numberings, and larger ones
  // become 0.
  const int units = insunits >= 0 && insunits <= 10 ? kUnits[insunits] : insunits <= 20 ? insunits : 0;
  QeSmartPtr<QeDbRasterVariables> created = createObject();
  created->setUnits(units);
  putNamedEntry(db, key, created.get());
  // The new object is open for writing; a caller who asked for reading gets it back in that mode.
  if (mode == QeDb::kForRead && created->isWriteEnabled()) created->downgradeFromWrite();
  return created;
}

const QeDbDescribedFields& QeDbRasterVariables::fields() {
#define QERV_MEMBER(member) QEFW_MEMBER(QeDbRasterVariables, varsImpl, member)
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbRasterVariables"),
      qefw::value("class version", T::kInt32, K::kBL, 90, QERV_MEMBER(m_classVersion)),
      qefw::value("image frame", T::kInt16, K::kBS, 70, QERV_MEMBER(m_imageFrame)),
      qefw::value("image quality", T::kInt16, K::kBS, 71, QERV_MEMBER(m_imageQuality)),
      qefw::value("units", T::kInt16, K::kBS, 72, QERV_MEMBER(m_units)),
  };
#undef QERV_MEMBER
  static const QeDbDescribedFields described({"AcDbRasterVariables", "AcDbRasterVariables", entries});
  return described;
}

const QeDbDescribedFields& qedbRasterVariablesFields() { return QeDbRasterVariables::fields(); }

// ---------------------------------------------------------------------------
// Image

QeDbImage::QeDbImage(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbImage::~QeDbImage() = default;

QeDbRasterImage::QeDbRasterImage(QeDbObjectImpl* impl) : QeDbImage(impl) {}
QeDbRasterImage::~QeDbRasterImage() = default;
QeSmartPtr<QeDbRasterImage> QeDbRasterImage::createObject() { return qedbCreateObject<QeDbRasterImage>(); }

// Maps pixel coordinates, with y running down and whole numbers at pixel centres, to model space.
// Pixel (x, y) goes to origin + u * (x + 0.5) + v * (height - 0.5 - y), so with a height of 100
// the pixel (0, 0) lands at 0.5 u and 99.5 v from the origin, in the upper left.
QeGeMatrix3d QeDbRasterImageImpl::pixelToModel(const QeGeVector2d& size) const {
  QeGeMatrix3d m;
  m.setCoordSystem(m_origin + m_v * (size.y - 0.5) + m_u * 0.5, m_u, -m_v, m_u.crossProduct(m_v));
  return m;
}

// Two corners become a closed rectangle: (0, 0) and (10, 5) give (0, 0), (0, 5), (10, 5), (10, 0),
// (0, 0). Other boundaries are returned as they are kept.
std::vector<QeGePoint2d> QeDbRasterImageImpl::closedClip() const {
  if (clipType() != 1) return m_clip;
  const QeGePoint2d& a = m_clip[0];
  const QeGePoint2d& b = m_clip[1];
  return {a, QeGePoint2d(a.x, b.y), b, QeGePoint2d(b.x, a.y), a};
}

void QeDbRasterImageImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if (version <= QeDbVersion::kAC1009) {
    // For these versions the image is erased instead of being prepared for saving.
    object->setErased(true);
    return;
  }
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // The inverted flag is filed only for versions after AC1021. For older ones an inverted clip is
  // turned into an ordinary boundary around the part that stays visible, and the real boundary is
  // put aside as round-trip data.
  if (version > QeDbVersion::kAC1021 || !m_clipInverted || !qedbSaveRoundTrip(object->database())) return;
  auto* image = dynamic_cast<QeDbRasterImage*>(object);
  if (!image) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbRasterImage::desc());
  // The outline is kept between calls and worked out just when it is missing.
  if (m_invertedOutline.size() < 2) image->computeInvertedClipOutline(m_invertedOutline);
  if (m_invertedOutline.size() < 2) return;
  const std::vector<QeGePoint2d> outline = m_invertedOutline;
  // Has to run before the boundary is replaced below, since closedClip() must still give the
  // original one.
  qedbWriteInvertedClipRoundTrip(object, closedClip(), outline);
  image->setClipBoundaryPoints(outline);
  image->setClipInverted(false);
}

// Undoes the exchange made when saving: the boundary from the file was the inverted outline, and
// the one put aside becomes the clip again.
void QeDbRasterImageImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  std::vector<QeGePoint2d> restored;
  if (!qedbTakeInvertedClipRoundTrip(object, m_clip, restored)) return;
  // The outline takes the current boundary first, because the next line overwrites it.
  m_invertedOutline = m_clip;
  m_clip = restored;
  m_clipInverted = true;
}

void QeDbWipeoutImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // Calls the entity's version directly, past the one of the raster image, so a wipeout gets no
  // exchange of an inverted clip.
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  if (version <= QeDbVersion::kAC1009) object->setErased(true);
}

// Appends a closed outline in model space and leaves earlier points in place. The clip is used
// when clipping is on, a boundary exists and the display bits ask for it; otherwise it is the
// whole picture. An inverted clip is outlined by its own boundary too.
void QeDbRasterImageImpl::outline(const QeGeVector2d& size, std::vector<QeGePoint3d>& points) const {
  const QeGeMatrix3d toModel = pixelToModel(size);
  auto add = [&](double x, double y) {
    QeGePoint3d p(x, y, 0.0);
    p.transformBy(toModel);
    points.push_back(p);
  };
  if (m_clipping && clipType() != 0 && (m_display & kUseClip)) {
    for (const QeGePoint2d& p : closedClip()) add(p.x, p.y);
    return;
  }
  const double w = size.x, h = size.y;
  // The frame runs along the outer pixel edges, half a pixel beyond the centres. For 4 by 3 pixels
  // this first point is (-0.5, 2.5), which maps to the origin itself, and the next lies at origin
  // + 4 u.
  add(-0.5, h - 0.5);
  add(w - 0.5, h - 0.5);
  add(w - 0.5, -0.5);
  add(-0.5, -0.5);
  add(-0.5, h - 0.5);
}

QeDbObjectId QeDbRasterImage::imageDefId() const {
  checkOpenForRead();
  return imageImpl()->m_definition;
}

// Sets the id alone. The reactor that ties the image to its definition is made in onClose(), and
// there for new images only.
void QeDbRasterImage::setImageDefId(const QeDbObjectId& id) {
  checkOpenForWrite();
  imageImpl()->m_definition = id;
}

QeDbObjectId QeDbRasterImage::reactorId() const {
  checkOpenForRead();
  return imageImpl()->m_reactor;
}

void QeDbRasterImage::setReactorId(const QeDbObjectId& id) {
  checkOpenForWrite();
  imageImpl()->m_reactor = id;
}

// With cached false the size is fetched from the definition and kept, although the image is open
// just for reading. If the definition cannot be opened, the old size stays.
QeGeVector2d QeDbRasterImage::imageSize(bool cached) {
  checkOpenForRead();
  if (!cached) {
    if (QeSmartPtr<QeDbRasterImageDef> def = openDefinition(imageImpl()->m_definition))
      imageImpl()->m_size = def->size();
  }
  return imageImpl()->m_size;
}

QeGeVector2d QeDbRasterImage::imageSize() const {
  checkOpenForRead();
  return imageImpl()->m_size;
}

QeGePoint3d QeDbRasterImage::origin() const {
  checkOpenForRead();
  return imageImpl()->m_origin;
}

QeGeVector3d QeDbRasterImage::uVector() const {
  checkOpenForRead();
  return imageImpl()->m_u;
}

QeGeVector3d QeDbRasterImage::vVector() const {
  checkOpenForRead();
  return imageImpl()->m_v;
}

// The vectors u and v span one pixel each, not the whole picture: its width in the model is u
// times the pixel width.
void QeDbRasterImage::setOrientation(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v) {
  checkOpenForWrite();
  imageImpl()->m_origin = origin;
  imageImpl()->m_u = u;
  imageImpl()->m_v = v;
}

// Two points are opposite corners of a rectangle. A polygon must repeat its first point at the
// end, because DWG writing leaves the last point out. Setting a boundary also turns clipping on.
void QeDbRasterImage::setClipBoundaryPoints(const std::vector<QeGePoint2d>& points) {
  checkOpenForWrite();
  if (points.size() < 2) throw QeError(eQeInvalidInput);
  imageImpl()->m_clip = points;
  imageImpl()->m_clipping = true;
}

// Refers to the stored points, so a later change of the boundary shows through the reference or
// may end its validity.
const std::vector<QeGePoint2d>& QeDbRasterImage::clipBoundary() const {
  checkOpenForRead();
  return imageImpl()->m_clip;
}

int QeDbRasterImage::clipBoundaryType() const {
  checkOpenForRead();
  return imageImpl()->clipType();
}

// Tells the clipping flag alone; whether the boundary shows also depends on the display bits.
bool QeDbRasterImage::isClipped() const {
  checkOpenForRead();
  return imageImpl()->m_clipping;
}

bool QeDbRasterImage::isClipInverted() const {
  checkOpenForRead();
  return imageImpl()->m_clipInverted;
}

void QeDbRasterImage::setClipInverted(bool inverted) {
  checkOpenForWrite();
  imageImpl()->m_clipInverted = inverted;
}

std::uint8_t QeDbRasterImage::displayProperties() const {
  checkOpenForRead();
  return imageImpl()->m_display;
}

// Replaces the whole set of bits. To change one of them, read the others first and pass them
// along.
void QeDbRasterImage::setDisplayProperties(std::uint8_t bits) {
  checkOpenForWrite();
  imageImpl()->m_display = bits;
}

std::uint8_t QeDbRasterImage::brightness() const {
  checkOpenForRead();
  return imageImpl()->m_brightness;
}

std::uint8_t QeDbRasterImage::contrast() const {
  checkOpenForRead();
  return imageImpl()->m_contrast;
}

std::uint8_t QeDbRasterImage::fade() const {
  checkOpenForRead();
  return imageImpl()->m_fade;
}

void QeDbRasterImage::resetClipBoundary() {
  checkOpenForWrite();
  const QeGeVector2d& s = imageImpl()->m_size;
  // The whole picture up to its outer pixel edges: 640 by 480 gives (-0.5, -0.5) and (639.5,
  // 479.5). It relies on the kept size being right, and leaves the clipping flag as it was.
  imageImpl()->m_clip = {QeGePoint2d(-0.5, -0.5), QeGePoint2d(s.x - 0.5, s.y - 0.5)};
}

// The copied image needs its copied reactor listed at the definition as well, which copying the
// image alone does not do.
QeDbObjectPtr QeDbRasterImage::deepCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  QeDbObjectPtr clone = QeDbImage::deepCloneImpl(idMap, flag);
  auto* image = dynamic_cast<QeDbRasterImage*>(clone.get());
  if (!image) return clone;
  const QeDbRasterImageImpl* im = image->imageImpl();
  // The id that the clone carries is looked up in the mapping to find the copied reactor. If the
  // reactor was not copied, the definition is left alone.
  QeDbIdPair reactor(im->m_reactor);
  if (im->m_reactor.isNull() || !idMap.compute(reactor) || reactor.value().isNull()) return clone;
  QeDbObjectPtr definition;
  // A definition that cannot be opened for writing is passed over and the clone is still returned.
  // The test for an existing reactor keeps it from being listed twice.
  if (im->m_definition.openObject(definition, QeDb::kForWrite) == 0 && definition &&
      !definition->hasPersistentReactor(reactor.value()))
    definition->addPersistentReactor(reactor.value());
  return clone;
}

void QeDbRasterImage::onClose() {
  QeDbImage::onClose();
  QeDbDatabase* db = database();
  // Nothing is linked while a drawing is loading, since its images bring their own reactor ids,
  // nor for an image outside a database or one not open for writing.
  if (!db || db->isBeingLoaded() || !isWriteEnabled() || objectId().isNull()) return;
  QeDbRasterImageImpl* im = imageImpl();
  if (isNewObject()) {
    if (QeSmartPtr<QeDbRasterImageDef> def = openDefinition(im->m_definition)) {
      if (im->m_reactor.isNull()) {
        QeSmartPtr<QeDbRasterImageDefReactor> reactor = QeDbRasterImageDefReactor::createObject();
        // The image becomes the owner of the reactor, which is why its own id had to be tested
        // above.
        im->m_reactor = db->addObject(reactor.get(), objectId(), QeDbHandle());
      }
      if (!def->hasPersistentReactor(im->m_reactor)) {
        // Gives up the read access first, so that the definition can be opened for writing on the
        // next line.
        def = nullptr;
        QeDbObjectPtr writable = im->m_definition.openObjectOrThrow(QeDb::kForWrite);
        writable->addPersistentReactor(im->m_reactor);
      }
    }
    // A new image without a usable boundary gets the whole picture.
    if (im->m_clip.size() < 2) resetClipBoundary();
  }
  // A change may have altered the clip or the size, so the kept outline is dropped; saving or
  // drawing works it out again.
  if (im->m_clipInverted && impl()->isFlagSet(QeDbObjectFlags::kModified | QeDbObjectFlags::kGraphicsModified))
    im->m_invertedOutline.clear();
}

void QeDbRasterImage::audit(QeAuditInfo* auditInfo) {
  QeDbImage::audit(auditInfo);
  QeDbDatabase* db = database();
  QeDbRasterImageImpl* im = imageImpl();
  const bool fixing = auditInfo->isFixing();
  int errors = 0;
  // Two corners are the least a boundary can have; the repair takes the whole picture.
  if (im->m_clip.size() < 2) {
    ++errors;
    auditInfo->printErrorForObject(this, qedbFormatMessage(db, 582, static_cast<int>(im->m_clip.size())),
                                   qedbFormatMessage(db, 495, 2), qedbFormatMessage(db, 514));
    if (fixing) resetClipBoundary();
  }
  // Having no reactor is not an error. One that cannot be opened or is of another class is
  // reported, and fixing sets the id to null.
  if (!im->m_reactor.isNull()) {
    QeDbObjectPtr reactor;
    const bool opened = im->m_reactor.openObject(reactor, QeDb::kForRead) == 0 && reactor;
    if (!opened || !dynamic_cast<QeDbRasterImageDefReactor*>(reactor.get())) {
      ++errors;
      // An object that could not be opened can only be named by its handle.
      const QeString named = opened ? auditObjectText(reactor.get()) : auditHandleText(im->m_reactor.handle());
      auditInfo->printErrorForObject(this, qedbFormatMessage(db, 583, named.c_str()), qedbFormatMessage(db, 497),
                                     qedbFormatMessage(db, 513));
      if (fixing) {
        checkOpenForWrite();
        im->m_reactor = QeDbObjectId();
      }
    }
  }
  auditInfo->addErrorsFound(errors);
  // Both checks repair what they report when fixing, so the two counts are equal.
  if (fixing) auditInfo->addErrorsFixed(errors);
}

QeGeMatrix3d QeDbRasterImage::pixelToModelTransform() const {
  checkOpenForRead();
  return imageImpl()->pixelToModel(imageImpl()->m_size);
}

// Appends the outline after bringing the size up to date. It is a const method that may still
// change the kept size, the clip and the inverted outline, so code that reads those should call it
// first.
void QeDbRasterImage::getVertices(std::vector<QeGePoint3d>& vertices) const {
  checkOpenForRead();
  QeDbRasterImageImpl* im = imageImpl();
  // Held because the members below may be written here while the image is open just for reading.
  QeMutexPoolGuard guard(this, database());
  // A picture that loaded with another size than the image knew replaces
  // it: a clip in the old pixels would cut the new picture anywhere, so it
  // goes back to the whole picture.
  if (QeSmartPtr<QeDbRasterImageDef> def = openDefinition(im->m_definition)) {
    // The flag alone is not enough, as it stays set after a failed load; image(true) makes sure
    // that the picture is there.
    if (def->isLoaded() && def->image(true)) {
      const QeGeVector2d loaded = def->size();
      if (!loaded.isEqualTo(im->m_size)) {
        im->m_size = loaded;
        im->m_clip = {QeGePoint2d(-0.5, -0.5), QeGePoint2d(loaded.x - 0.5, loaded.y - 0.5)};
        im->m_invertedOutline.clear();
      }
    }
  }
  im->outline(im->m_size, vertices);
}

// Describes the frame without the clip as one closed outline. It follows the boundary to the point
// nearest to the frame, crosses to the frame, runs around it, returns over the same crossing and
// finishes the boundary. The two crossings coincide and so enclose no area.
void QeDbRasterImage::computeInvertedClipOutline(std::vector<QeGePoint2d>& outline) const {
  checkOpenForRead();
  const QeDbRasterImageImpl* im = imageImpl();
  outline.clear();
  if (im->m_clip.size() < 2) return;
  const std::vector<QeGePoint2d> b = im->closedClip();
  const double w = im->m_size.x, h = im->m_size.y;
  const QeGePoint2d corners[4] = {QeGePoint2d(-0.5, -0.5), QeGePoint2d(-0.5, h - 0.5), QeGePoint2d(w - 0.5, h - 0.5),
                                  QeGePoint2d(w - 0.5, -0.5)};
  // The boundary point nearest to a side of the frame: ties go to the
  // first point, then the first side.
  double best = std::numeric_limits<double>::max();
  std::size_t bestPoint = 0;
  int bestSide = 0;
  // Stays in use when the sides all have no length, as with a picture of zero size.
  QeGePoint2d foot = b[0];
  for (std::size_t j = 0; j < b.size(); ++j) {
    for (int k = 0; k < 4; ++k) {
      const QeGePoint2d& a = corners[k];
      const QeGePoint2d& c = corners[(k + 1) % 4];
      const double dx = c.x - a.x, dy = c.y - a.y;
      const double length2 = dx * dx + dy * dy;
      // A side without length has no direction to project on, and would divide by zero below.
      if (!(length2 > 0.0)) continue;
      // The position of the point's foot along the side: 0 at its start and 1 at its end.
      const double t = ((b[j].x - a.x) * dx + (b[j].y - a.y) * dy) / length2;
      const QeGePoint2d f(a.x + t * dx, a.y + t * dy);
      const double distance = std::hypot(b[j].x - f.x, b[j].y - f.y);
      if (distance < best) {
        best = distance;
        bestPoint = j;
        bestSide = k;
        foot = f;
      }
    }
  }
  // Seven more than the boundary: its nearest point and the foot appear twice, the four corners
  // and the first foot make up the rest. Five points give twelve.
  outline.reserve(b.size() + 7);
  outline.insert(outline.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(bestPoint) + 1);
  outline.push_back(foot);
  // Goes from the foot to the start of its side and on backwards, ending at the side's other end.
  // For side 1 the corners are 1, 0, 3, 2.
  for (int i = 0; i < 4; ++i) outline.push_back(corners[(bestSide - i + 4) % 4]);
  outline.push_back(foot);
  // Begins with the nearest point again, which closes the crossing.
  outline.insert(outline.end(), b.begin() + static_cast<std::ptrdiff_t>(bestPoint), b.end());
}

// The clip and the size are in pixels, so they stay right when the origin and the two pixel
// vectors are transformed.
int QeDbRasterImage::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbRasterImageImpl* im = imageImpl();
  im->m_u.transformBy(matrix);
  im->m_v.transformBy(matrix);
  im->m_origin.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

int QeDbRasterImage::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  const QeDbRasterImageImpl* im = imageImpl();
  QeGeExtents3d box;
  if (im->m_display & QeDbRasterImageImpl::kUseClip) {
    std::vector<QeGePoint3d> points;
    // With the clip bit set the extents follow the drawn outline, which may first update the size
    // from the loaded picture.
    getVertices(points);
    for (const QeGePoint3d& p : points) box.addPoint(p);
  } else {
    // Without it the four corners of the whole picture are taken from the kept size.
    const QeGeVector3d w = im->m_u * im->m_size.x;
    const QeGeVector3d h = im->m_v * im->m_size.y;
    for (const QeGePoint3d& p : {im->m_origin, im->m_origin + w, im->m_origin + h, im->m_origin + w + h})
      box.addPoint(p);
  }
  // Replaces the caller's box instead of growing it.
  extents = box;
  return 0;
}

// Without a database or without the variables object the frame is shown as for setting 1. The
// entry is opened and not created, so drawing does not change the database.
bool QeDbRasterImage::shouldDrawFrame(QeDbDatabase* db, const QeGiContext* context, int* frame) {
  QeSmartPtr<QeDbRasterVariables> vars;
  if (db) vars = openNamedEntry<QeDbRasterVariables>(db, QeString(u"ACAD_IMAGE_VARS"), QeDb::kForRead);
  if (!vars) {
    if (frame) *frame = 1;
    return true;
  }
  const int value = vars->imageFrame();
  if (frame) *frame = value;
  // Setting 3 shows the frame on screen but not in plots; without a context it is shown.
  if (value == 3) return !(context && context->isPlotGeneration());
  return value == 1 || value == 2;
}

namespace {

void drawOutline(QeGiGeometry& geometry, const std::vector<QeGePoint3d>& points) {
  if (!points.empty()) geometry.polyline(static_cast<std::int32_t>(points.size()), points.data(), nullptr, -1);
}

// Device pixels follow the eye's axes: a picture is drawn only where its
// axes lie along them (either way round).
bool alignedWithEye(const QeGiViewport& view, const QeGeVector3d& u, const QeGeVector3d& v) {
  QeGeMatrix3d toEye = view.getWorldToEyeTransform();
  toEye.setTranslation(QeGeVector3d());
  QeGeVector3d eu = u, ev = v;
  eu.transformBy(toEye);
  ev.transformBy(toEye);
  // The second pair covers a picture turned by a quarter, whose axes have changed places.
  return (eu.isParallelTo(QeGeVector3d::kXAxis) && ev.isParallelTo(QeGeVector3d::kYAxis)) ||
         (ev.isParallelTo(QeGeVector3d::kXAxis) && eu.isParallelTo(QeGeVector3d::kYAxis));
}

}  // namespace

// Without its picture a loaded definition shows its file name across the
// middle of the picture's place, in the drawing's first text style.
void QeDbRasterImage::drawFileName(QeGiViewportDraw* viewportDraw, const QeDbRasterImageDef& def) const {
  const QeDbRasterImageImpl* im = imageImpl();
  QeDbDatabase* db = database();
  const QeString name = def.sourceFileName();
  // Vectors without length would give no direction for the text.
  if (!db || name.isEmpty() || im->m_u.isZeroLength() || im->m_v.isZeroLength()) return;
  const QeGeVector3d wide = im->m_u * im->m_size.x;
  const QeGeVector3d high = im->m_v * im->m_size.y;
  QeGiTextStyle style = qedbGiTextStyleOf(db->firstTextStyleId());
  // A first guess that lets the name fill the width: 100 units and 20 characters give a height of
  // 5.
  style.textSize = wide.length() / name.length();
  // Written as a negated test so that a value that is not a number is turned away too.
  if (!(style.textSize > 0.0)) return;
  // These corners stand in for the text's box, one text height per character, when there is no
  // context to measure it.
  QeGePoint3d low, top(name.length() * style.textSize, style.textSize, 0.0);
  if (const QeGiContext* context = viewportDraw->context())
    context->textExtents(style, name.c_str(), name.length(), 0, low, top);
  const double halfWidth = (top.x - low.x) / 2.0;
  const QeGeVector3d uDir = im->m_u.normal();
  const QeGeVector3d vDir = im->m_v.normal();
  const QeGeVector3d normal = uDir.crossProduct(vDir).normal();
  // Starts at the middle of the picture and goes back by half the text's width and half its
  // height, so the name is centred.
  const QeGePoint3d position =
      im->m_origin + wide / 2.0 + high / 2.0 - uDir * halfWidth - vDir * (style.textSize / 2.0);
  viewportDraw->geometry().textStyled(position, normal, uDir, name, -1, false, style);
}

// False asks for a drawing per viewport. True means that the work is done, which includes an image
// without a valid definition, where nothing is drawn.
bool QeDbRasterImage::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  if (!imageImpl()->m_definition.isValid()) return true;
  const QeGiRegenType regen = worldDraw->regenType();
  // The picture needs the view: the viewport drawing draws it.
  if (regen != kQeGiSaveWorldDrawForProxy && regen != kQeGiForExtents &&
      (imageImpl()->m_display & QeDbRasterImageImpl::kShow))
    return false;
  QeGiContext* context = worldDraw->context();
  QeDbDatabase* db = context ? context->database() : nullptr;
  // Without a database the setting cannot be read and the frame is drawn.
  if (db && !shouldDrawFrame(db, context)) return true;
  std::vector<QeGePoint3d> points;
  getVertices(points);
  drawOutline(worldDraw->geometry(), points);
  return true;
}

void QeDbRasterImage::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  QeDbRasterImageImpl* im = imageImpl();
  QeGiContext* context = viewportDraw->context();
  QeDbDatabase* db = context ? context->database() : nullptr;
  // Keeps -1 when there is no database; the frame is then drawn over the picture, as for settings
  // other than 2.
  int setting = -1;
  const bool frame = db ? shouldDrawFrame(db, context, &setting) : true;
  const bool show = (im->m_display & QeDbRasterImageImpl::kShow) != 0;
  std::vector<QeGePoint3d> points;
  // Called for the picture alone as well, though its points are then not used, because it brings
  // the size and clip up to date before they are passed on below.
  if (frame || show) getVertices(points);
  // Setting 2 lays the frame under the picture, the others over it.
  if (frame && setting == 2) drawOutline(viewportDraw->geometry(), points);
  if (show) {
    QeSmartPtr<QeDbRasterImageDef> def = openDefinition(im->m_definition);
    // An unloaded definition shows neither the picture nor its file name; at most the frame
    // remains.
    if (def && def->isLoaded()) {
      if (QeGiRasterImagePtr picture = def->image(true)) {
        if ((im->m_display & QeDbRasterImageImpl::kShowUnaligned) ||
            alignedWithEye(viewportDraw->viewport(), im->m_u, im->m_v)) {
          // Stays null for an unclipped picture, which then goes out with no boundary points.
          const std::vector<QeGePoint2d>* boundary = nullptr;
          if (im->m_display & QeDbRasterImageImpl::kUseClip) {
            if (im->m_clipInverted) {
              // Worked out at each drawing, so it fits the present size and clip even if the kept
              // outline is old.
              computeInvertedClipOutline(im->m_invertedOutline);
              boundary = &im->m_invertedOutline;
            } else {
              boundary = &im->m_clip;
            }
          }
          viewportDraw->geometry().rasterImageDc(
              im->m_origin, im->m_u, im->m_v, picture.get(), boundary ? boundary->data() : nullptr,
              boundary ? static_cast<std::uint32_t>(boundary->size()) : 0,
              (im->m_display & QeDbRasterImageImpl::kTransparent) != 0, im->m_brightness, im->m_contrast, im->m_fade);
        }
      } else if (viewportDraw->regenType() == kQeGiStandardDisplay) {
        drawFileName(viewportDraw, *def);
      }
    }
  }
  if (frame && setting != 2) drawOutline(viewportDraw->geometry(), points);
}

#define QERI_MEMBER(member) QEFW_MEMBER(QeDbRasterImage, imageImpl, member)

namespace {
// DWG order; DXF writes the definition after the image size and the reactor
// before the boundary, which it writes group by group, and the class's own
// marker: "AcDbRasterImage", or "AcDbWipeout" for a wipeout.
const QeDbDescribedFields& imageFields() {
  // The start entry empties the boundary before DXF points arrive. The points under group 14 are
  // for DXF, while DWG has its own clip hook after the inverted flag, which is filed just for
  // versions after AC1021. The display bits take 16 bits in DWG, of which the low eight are kept.
  // Entries after handles() are references, and dxfBefore places them among the data in DXF.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(nullptr),
      qefw::start("empty boundary", kClearClipHook),
      qefw::value("class version", T::kInt32, K::kBL, 90, QERI_MEMBER(m_classVersion)),
      qefw::value("origin", T::kPoint3d, K::k3BD, 10, QERI_MEMBER(m_origin)),
      qefw::withPrecision(16, qefw::value("u vector", T::kVector3d, K::k3BD, 11, QERI_MEMBER(m_u))),
      qefw::withPrecision(16, qefw::value("v vector", T::kVector3d, K::k3BD, 12, QERI_MEMBER(m_v))),
      qefw::hook("image size", kImageSizeHook, 13),
      qefw::masked(0xFF, qefw::value("display", T::kUInt8, K::kBS, 70, QERI_MEMBER(m_display))),
      qefw::value("clipping", T::kBool, K::kB, 280, QERI_MEMBER(m_clipping)),
      qefw::value("brightness", T::kUInt8, K::kRC, 281, QERI_MEMBER(m_brightness)),
      qefw::value("contrast", T::kUInt8, K::kRC, 282, QERI_MEMBER(m_contrast)),
      qefw::value("fade", T::kUInt8, K::kRC, 283, QERI_MEMBER(m_fade)),
      qefw::hook("boundary type", kClipTypeHook, 71),
      qefw::dxfOnly(qefw::value<qefwkind::CountThenElements<qefwkind::Point2dElement, 14>>(
          "boundary points", 91, QERI_MEMBER(m_clip))),
      qefw::in(qefwband::kAfterAC1021, qefw::value("clip inverted", T::kBool, K::kB, 290, QERI_MEMBER(m_clipInverted))),
      qefw::hook("clip boundary", kDwgClipHook),
      qefw::handles(),
      qefw::dxfBefore("display", qefw::value("definition", T::kId, K::kHardPointer, 340, QERI_MEMBER(m_definition))),
      qefw::dxfBefore("boundary type", qefw::value("reactor", T::kId, K::kHardOwner, 360, QERI_MEMBER(m_reactor))),
  };
  static const QeDbDescribedFields fields({"AcDbRasterImage", "AcDbRasterImage", entries});
  return fields;
}
}  // namespace

const QeDbFieldStepList& QeDbRasterImage::dwgFieldList() { return imageFields().dwg(); }
const QeDbFieldStepList& QeDbRasterImage::dxfFieldList() { return imageFields().dxf(); }

#undef QERI_MEMBER

void QeDbRasterImage::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbRasterImage::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbRasterImage::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  // The entity draws itself: graphics the saving program recorded are not
  // kept (nor are they from drawing files).
  entityImpl()->resizeGraphicsData(0);
  return qedbReadFieldListDxf(dxfFieldList(), this, filer);
}

void QeDbRasterImage::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// Wipeout

QeDbWipeout::QeDbWipeout(QeDbObjectImpl* impl) : QeDbRasterImage(impl) {}
QeDbWipeout::~QeDbWipeout() = default;
QeSmartPtr<QeDbWipeout> QeDbWipeout::createObject() { return qedbCreateObject<QeDbWipeout>(); }

namespace {
// A size below half a pixel stands for one pixel.
void fixWipeoutSize(QeDbRasterImageImpl* im) {
  // A width of 0.3 becomes 1 while 0.5 stays. Without this a wipeout of size zero would have a
  // frame without area, as its outline is scaled by the size.
  if (im->m_size.x < 0.5) im->m_size.x = 1.0;
  if (im->m_size.y < 0.5) im->m_size.y = 1.0;
}
}  // namespace

void QeDbWipeout::readDwgFields(QeDbDwgFiler* filer) {
  QeDbRasterImage::readDwgFields(filer);
  fixWipeoutSize(imageImpl());
}

int QeDbWipeout::readDxfFields(QeDbDxfFiler* filer) {
  const int rc = QeDbRasterImage::readDxfFields(filer);
  // Corrected even when reading failed, so the size is usable in either case.
  fixWipeoutSize(imageImpl());
  return rc;
}

void QeDbWipeout::writeDxfFields(QeDbDxfFiler* filer) const { QeDbRasterImage::writeDxfFields(filer); }

const QeDbFieldStepList& QeDbWipeout::wipeoutDxfFieldList() { return dxfFieldList(); }

namespace {

// A boundary that crosses itself says by the even-odd rule what it covers:
// its triangles, strip after strip, as shell faces in model space.
void tessellateWipeout(const std::vector<QeGePoint2d>& boundary, const QeGeMatrix3d& toModel,
                       std::vector<QeGePoint3d>& vertices, std::vector<std::int32_t>& faces) {
  // The contour below points into this array, so it has to live until the strips are made.
  std::vector<ClipVertex> corners;
  corners.reserve(boundary.size());
  for (const QeGePoint2d& p : boundary) corners.push_back(ClipVertex{p.x, p.y});
  ClipVertexList contour{static_cast<int>(corners.size()), corners.data()};
  int hole = 0;
  ClipPolygon subject{1, &hole, &contour};
  ClipPolygon nothing{0, nullptr, nullptr};
  ClipTriangleStrips strips{0, nullptr};
  // An exclusive-or with an empty polygon leaves the covered area as it is; the call serves to cut
  // it into triangle strips.
  clipToTriangleStrips(kClipXor, &subject, &nothing, &strips);
  for (int i = 0; i < strips.numStrips; ++i) {
    const ClipVertexList& strip = strips.strip[i];
    // The strips share one vertex array, so the indices of a strip start after the vertices of
    // those before it.
    const auto first = static_cast<std::int32_t>(vertices.size());
    for (int k = 0; k < strip.numVertices; ++k) {
      QeGePoint3d p(strip.vertex[k].x, strip.vertex[k].y, 0.0);
      p.transformBy(toModel);
      vertices.push_back(p);
    }
    // A strip of n vertices holds n - 2 triangles, so one with fewer than three adds no face.
    for (std::int32_t k = 0; k + 2 < strip.numVertices; ++k) {
      // A face is the number 3 and three indices. From vertex 0 on, the first triangle is 0, 1, 2
      // and the second 2, 1, 3, so that both turn the same way.
      const std::int32_t f = first + k;
      // Every other triangle of a strip turns the other way.
      faces.insert(faces.end(), {3, k % 2 ? f + 1 : f, k % 2 ? f : f + 1, f + 2});
    }
  }
  // The strips were allocated by the clipping code and have to go back to it.
  freeTriangleStrips(&strips);
}

}  // namespace

// The polygon is filled with the background, hiding what lies behind; the
// frame follows WIPEOUTFRAME (2: on screen, not in plots).
bool QeDbWipeout::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbRasterImageImpl* im = imageImpl();
  const QeGiRegenType regen = worldDraw->regenType();
  std::vector<QeGePoint3d> framePoints, shellVertices;
  std::vector<std::int32_t> faces;
  if (regen != kQeGiForExtents) {
    QeMutexPoolGuard guard(this, database());
    const std::vector<QeGePoint2d>& b = im->m_clip;
    // More than four stored points means at least four corners beside the closing one; a triangle
    // cannot cross itself. The closing point is left out of the test.
    if (im->clipType() == 2 && b.size() > 4 &&
        qeGePolygonSelfIntersects(b.data(), static_cast<int>(b.size()) - 1))
      tessellateWipeout(b, im->pixelToModel(im->m_size), shellVertices, faces);
  }
  QeGiContext* context = worldDraw->context();
  bool frame = true;
  if (regen == kQeGiForExtents) {
    // For extents the outline is enough, whatever the frame setting.
    getVertices(framePoints);
  } else {
    QeDbDatabase* db = context ? context->database() : nullptr;
    if (db) {
      const int setting = db->getWIPEOUTFRAME();
      // In plots the frame shows for setting 1 alone, on screen for anything but 0. Without a
      // database it is shown.
      frame = context->isPlotGeneration() ? setting == 1 : setting != 0;
    }
    // The outline also serves as the fill when there are no triangles, so it is needed even
    // without a frame.
    if (frame || faces.empty()) getVertices(framePoints);
  }
  QeGiWorldGeometry& geometry = worldDraw->geometry();
  if (regen != kQeGiForExtents && context) {
    QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
    // Filled whatever the fill mode, in the background's colour.
    constexpr std::uint32_t kBackgroundFill = 0x10080;
    // Kept in order to put the caller's flags back after the fill.
    const std::uint32_t flags = traits.drawFlags();
    if ((flags & kBackgroundFill) != kBackgroundFill) traits.setDrawFlags(flags | kBackgroundFill);
    // The paper's colour, so that a wipeout hides on the sheet it lies on.
    const std::uint32_t background = qedbContextBackground(context, qegiBackgroundColor(nullptr));
    QeEntityColor fill;
    // The colour is packed with red in the lowest byte, then green and blue.
    fill.setRgb(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF);
    traits.setTrueColor(fill);
    traits.setFillType(kQeGiFillAlways);
    traits.setSelectionFlags(1);
    if (!faces.empty())
      geometry.shell(static_cast<std::int32_t>(shellVertices.size()), shellVertices.data(),
                     static_cast<std::int32_t>(faces.size()), faces.data());
    else if (framePoints.size() > 1)
      geometry.polygon(static_cast<std::int32_t>(framePoints.size()) - 1, framePoints.data());
    if (frame) {
      // The fill has changed the colour, so the entity's own is set again before the frame is
      // drawn.
      traits.setTrueColor(entityColor());
      traits.setSelectionFlags(0);
    }
    if ((flags & kBackgroundFill) != kBackgroundFill) traits.setDrawFlags(flags);
  }
  // Drawn after the fill, which would otherwise cover it.
  if (frame) drawOutline(geometry, framePoints);
  return true;
}

int QeDbWipeout::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  // Refused before a copy is made, so the caller's copy stays untouched.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  return QeDbRasterImage::transformedCopyImpl(matrix, copy);
}

// ---------------------------------------------------------------------------
// Wipeout variables

QeDbWipeoutVariables::QeDbWipeoutVariables(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbWipeoutVariables::~QeDbWipeoutVariables() = default;
QeSmartPtr<QeDbWipeoutVariables> QeDbWipeoutVariables::createObject() {
  return qedbCreateObject<QeDbWipeoutVariables>();
}

bool QeDbWipeoutVariables::displayFrame() const {
  checkOpenForRead();
  // Just the value 1 counts as shown; other numbers read from a file count as hidden.
  return varsImpl()->m_displayFrame == 1;
}

void QeDbWipeoutVariables::setDisplayFrame(bool show) {
  checkOpenForWrite();
  varsImpl()->m_displayFrame = show ? 1 : 0;
}

QeSmartPtr<QeDbWipeoutVariables> QeDbWipeoutVariables::openWipeoutVariables(QeDbDatabase* db, int mode) {
  if (!db) return QeSmartPtr<QeDbWipeoutVariables>();
  const QeString key(u"ACAD_WIPEOUT_VARS");
  QeDbObjectId rootId;
  QeSmartPtr<QeDbWipeoutVariables> vars = openNamedEntry<QeDbWipeoutVariables>(db, key, mode, &rootId);
  // A missing entry is created for writing alone; a reader gets null and the database stays
  // unchanged.
  if (vars || mode != QeDb::kForWrite || rootId.isNull()) return vars;
  QeSmartPtr<QeDbWipeoutVariables> created = createObject();
  putNamedEntry(db, key, created.get());
  return created;
}

const QeDbDescribedFields& QeDbWipeoutVariables::fields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbWipeoutVariables"),
      qefw::value("display frame", T::kInt16, K::kBS, 70,
                  QEFW_MEMBER(QeDbWipeoutVariables, varsImpl, m_displayFrame)),
  };
  static const QeDbDescribedFields described({"AcDbWipeoutVariables", "AcDbWipeoutVariables", entries});
  return described;
}

const QeDbDescribedFields& qedbWipeoutVariablesFields() { return QeDbWipeoutVariables::fields(); }

// ---------------------------------------------------------------------------
// Registration

namespace {
// The picture loader's classes belong to the drawing interfaces; the
// database registers them when nobody did.
bool g_loaderClassesOurs = false;
}  // namespace

void qedbImagesInitClasses() {
  // The definition class stands for the whole group, so it is registered first and a second call
  // does nothing.
  if (QeDbRasterImageDef::desc()) return;
  if (!QeGiRasterImageLoader::desc()) {
    qegiRasterLoaderInitClasses();
    g_loaderClassesOurs = true;
  }
  QeDbRasterImageDef::rxInit();
  QeDbRasterImageDefReactor::rxInit();
  QeDbRasterVariables::rxInit();
  // Base classes go first: the image, then the raster image, then the wipeout derived from it.
  QeDbImage::rxInit();
  QeDbRasterImage::rxInit();
  QeDbWipeout::rxInit();
  QeDbWipeoutVariables::rxInit();
  qedbUnderlaysInitClasses();
}

void qedbImagesUninitClasses() {
  if (!QeDbRasterImageDef::desc()) return;
  // Takes the classes back in the reverse order, so that a derived class goes before its base.
  qedbUnderlaysUninitClasses();
  QeDbWipeoutVariables::rxUninit();
  QeDbWipeout::rxUninit();
  QeDbRasterImage::rxUninit();
  QeDbImage::rxUninit();
  QeDbRasterVariables::rxUninit();
  QeDbRasterImageDefReactor::rxUninit();
  QeDbRasterImageDef::rxUninit();
  // Loader classes that were registered elsewhere are left to whoever registered them. Resetting
  // the flag lets the next registration decide anew.
  if (g_loaderClassesOurs) qegiRasterLoaderUninitClasses();
  g_loaderClassesOurs = false;
}
