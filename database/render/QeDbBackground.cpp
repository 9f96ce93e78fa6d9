/*
 * Stores, audits and displays the five kinds of drawing background. Each class has a static table
 * of its filed fields, which describes the DWG order and the DXF group codes together, and a
 * setTraitsImpl that copies the same members into the matching traits object. The sky differs: it
 * holds only the id of a sun, files it through a hook, and opens that sun whenever traits are
 * wanted. The classes have to be registered by qedbBackgroundsInitClasses before an object can be
 * created.
 */
#include "database/render/QeDbBackground.h"

#include <algorithm>
#include <iterator>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldListFiling.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/render/QeDbRenderFiling.h"
#include "database/render/QeDbSun.h"
#include "graphics/gs/QeGsTraits.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// The record's version: written as 1; a later one is kept as a proxy.
using ClassVersion = qefwkind::ClassVersion<QeDwgKind::kBL, 1, false>;

// A colour member of a background's implementation.
#define QEBG_COLOUR(Impl, member) qefw::ref([](const QeDbObject* o, int) { return &qedbrender::implOf<Impl>(o)->member; })

// The sky's sun: an erased one reads as none. While a drawing loads, a sun
// not read yet is no erased one: the id stays.
void dwgInSun(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // Takes the id as it comes, without asking whether the object is erased.
  qedbrender::implOf<QeDbSkyBackgroundImpl>(o)->sunId = filer->rdHardPointerId();
}
void dwgOutSun(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  filer->wrHardPointerId(qedbrender::implOf<QeDbSkyBackgroundImpl>(o)->sunId);
}
void dxfInSun(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  const QeDbObjectId id = filer->rdObjectId();
  QeDbDatabase* db = filer->database();
  const bool loading = db && db->isBeingLoaded();
  // Without a database the filer counts as not loading, so an erased or null id is then stored as
  // null. During a load the object behind the id may simply not have been read yet, and clearing
  // the id would lose the link for good.
  qedbrender::implOf<QeDbSkyBackgroundImpl>(o)->sunId = !loading && id.isErasedOrNull() ? QeDbObjectId() : id;
}
void dxfOutSun(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  filer->wrObjectId(340, qedbrender::implOf<QeDbSkyBackgroundImpl>(o)->sunId);
}
// Entries go by position: DWG in, DWG out, DXF in, DXF out.
const QeDbFieldHook kSunHook{dwgInSun, dwgOutSun, dxfInSun, dxfOutSun};

using T = QeDbFieldType;
using K = QeDwgKind;

}  // namespace

// The base class is registered without a maker and so serves only as a parent. The concrete
// classes each pass a maker that pairs the object with its own implementation type.
QEDB_DEFINE_MEMBERS(QeDbBackground, QeDbObject, u"AcDbBackground", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbSolidBackground, QeDbBackground, u"AcDbSolidBackground", (qedbMakeWithImpl<QeDbSolidBackground, QeDbSolidBackgroundImpl>))
QEDB_DEFINE_MEMBERS(QeDbGradientBackground, QeDbBackground, u"AcDbGradientBackground", (qedbMakeWithImpl<QeDbGradientBackground, QeDbGradientBackgroundImpl>))
QEDB_DEFINE_MEMBERS(QeDbImageBackground, QeDbBackground, u"AcDbImageBackground", (qedbMakeWithImpl<QeDbImageBackground, QeDbImageBackgroundImpl>))
// Stored files name it by the gradient's record name; only a class section
// that names this class maps the record to it.
QEDB_DEFINE_MEMBERS(QeDbGroundPlaneBackground, QeDbBackground, u"AcDbGroundPlaneBackground", (qedbMakeWithImpl<QeDbGroundPlaneBackground, QeDbGroundPlaneBackgroundImpl>))
QEDB_DEFINE_MEMBERS(QeDbSkyBackground, QeDbBackground, u"AcDbSkyBackground", (qedbMakeWithImpl<QeDbSkyBackground, QeDbSkyBackgroundImpl>))

QeDbBackground::QeDbBackground(QeDbObjectImpl* impl) : QeDbObject(impl) {}

// Generates what the five classes have in common. createObject raises eQeNotInitializedYet while
// the class has no descriptor, that is, before registration or after it was undone. drawableKind
// needs the object open for reading, although its answer is a constant of the class.
#define QEDB_BACKGROUND_FILING(Class, Kind)                    \
  Class::Class(QeDbObjectImpl* impl) : QeDbBackground(impl) {} \
  QeSmartPtr<Class> Class::createObject() {                    \
    if (!desc()) throw QeError(eQeNotInitializedYet);          \
    return qedbCreateObject<Class>();                          \
  }                                                            \
  int Class::drawableKind() const {                            \
    checkOpenForRead();                                        \
    return Kind;                                               \
  }

QEDB_BACKGROUND_FILING(QeDbSolidBackground, 5)
QEDB_BACKGROUND_FILING(QeDbGradientBackground, 6)
QEDB_BACKGROUND_FILING(QeDbImageBackground, 7)
QEDB_BACKGROUND_FILING(QeDbGroundPlaneBackground, 8)
QEDB_BACKGROUND_FILING(QeDbSkyBackground, 11)
#undef QEDB_BACKGROUND_FILING

const QeDbDescribedFields& QeDbSolidBackground::fields() {
  using I = QeDbSolidBackgroundImpl;
  // The order of the entries matters: a field in DWG data is known by its position alone, so
  // moving one would make stored drawings read wrongly. The group codes are what tells the fields
  // apart in DXF.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbSolidBackground"),
      qefw::constant<ClassVersion>("class version"),
      qefw::value<qefwkind::RawColor>("colour", 90, QEBG_COLOUR(I, color)),
  };
  // Built on the first call and shared from then on, so callers get a reference to one object that
  // lasts.
  static const QeDbDescribedFields described({"AcDbSolidBackground", "AcDbSolidBackground", steps, nullptr, nullptr, true});
  return described;
}

#define GB(member) QEFW_MEMBER(QeDbGradientBackground, gradientImpl, member)
const QeDbDescribedFields& QeDbGradientBackground::fields() {
  using I = QeDbGradientBackgroundImpl;
  // The three colours take the 32-bit codes 90 to 92 and the reals 140 to 142. Each code occurs
  // once in the table, so a new field needs a code of its own.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbGradientBackground"),
      qefw::constant<ClassVersion>("class version"),
      qefw::value<qefwkind::RawColor>("top colour", 90, QEBG_COLOUR(I, colorTop)),
      qefw::value<qefwkind::RawColor>("middle colour", 91, QEBG_COLOUR(I, colorMiddle)),
      qefw::value<qefwkind::RawColor>("bottom colour", 92, QEBG_COLOUR(I, colorBottom)),
      qefw::value("horizon", T::kDouble, K::kBD, 140, GB(horizon)),
      qefw::value("height", T::kDouble, K::kBD, 141, GB(height)),
      qefw::value("rotation", T::kDouble, K::kBD, 142, GB(rotation)),
  };
  static const QeDbDescribedFields described({"AcDbGradientBackground", "AcDbGradientBackground", steps, nullptr, nullptr, true});
  return described;
}
#undef GB

#define IB(member) QEFW_MEMBER(QeDbImageBackground, imageImpl, member)
const QeDbDescribedFields& QeDbImageBackground::fields() {
  // The codes follow the value types: 300 for the text, 290 to 292 for the switches, 140 to 143
  // for the reals. Code and type must be changed together, because a DXF reader derives the form
  // of a value from its code.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbImageBackground"),
      qefw::constant<ClassVersion>("class version"),
      qefw::value("image file", T::kString, K::kTV, 300, IB(imageFileName)),
      qefw::value("fit to screen", T::kBool, K::kB, 290, IB(fitToScreen)),
      qefw::value("keep aspect ratio", T::kBool, K::kB, 291, IB(maintainAspectRatio)),
      qefw::value("tiled", T::kBool, K::kB, 292, IB(useTiling)),
      qefw::value("x offset", T::kDouble, K::kBD, 140, IB(xOffset)),
      qefw::value("y offset", T::kDouble, K::kBD, 141, IB(yOffset)),
      qefw::value("x scale", T::kDouble, K::kBD, 142, IB(xScale)),
      qefw::value("y scale", T::kDouble, K::kBD, 143, IB(yScale)),
  };
  static const QeDbDescribedFields described({"AcDbImageBackground", "AcDbImageBackground", steps, nullptr, nullptr, true});
  return described;
}
#undef IB

const QeDbDescribedFields& QeDbGroundPlaneBackground::fields() {
  using I = QeDbGroundPlaneBackgroundImpl;
  // Six colours of one type follow each other, so an exchange of two entries would still read
  // without an error and merely put the colours in the wrong places.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbGroundPlaneBackground"),
      qefw::constant<ClassVersion>("class version"),
      qefw::value<qefwkind::RawColor>("sky zenith", 90, QEBG_COLOUR(I, colorSkyZenith)),
      qefw::value<qefwkind::RawColor>("sky horizon", 91, QEBG_COLOUR(I, colorSkyHorizon)),
      qefw::value<qefwkind::RawColor>("underground horizon", 92, QEBG_COLOUR(I, colorUndergroundHorizon)),
      qefw::value<qefwkind::RawColor>("underground azimuth", 93, QEBG_COLOUR(I, colorUndergroundAzimuth)),
      qefw::value<qefwkind::RawColor>("ground plane near", 94, QEBG_COLOUR(I, colorGroundPlaneNear)),
      qefw::value<qefwkind::RawColor>("ground plane far", 95, QEBG_COLOUR(I, colorGroundPlaneFar)),
  };
  static const QeDbDescribedFields described({"AcDbGroundPlaneBackground", "AcDbGroundPlaneBackground", steps, nullptr, nullptr, true});
  return described;
}

const QeDbDescribedFields& QeDbSkyBackground::fields() {
  // The sun goes through a hook and not a plain value because reading it from DXF depends on
  // whether the drawing is still loading. The 340 here has to agree with the code dxfOutSun
  // writes.
  static const QeDbFieldEntry steps[] = {
      qefw::subclass(u"AcDbSkyBackground"),
      qefw::constant<ClassVersion>("class version"),
      qefw::hook("sun", kSunHook, 340),
  };
  static const QeDbDescribedFields described({"AcDbSkyBackground", "AcDbSkyBackground", steps, nullptr, nullptr, true});
  return described;
}

void QeDbSkyBackground::audit(QeAuditInfo* auditInfo) {
  QeDbObject::audit(auditInfo);
  // Only a null id is an error here; an id that is set passes, whatever it leads to.
  if (!auditInfo || !skyImpl()->sunId.isNull()) return;
  QeDbDatabase* db = database();
  auditInfo->printErrorForObject(this, qedbFormatMessage(db, 479), qedbFormatMessage(db, 497),
                                 qedbFormatMessage(db, 516));
  // Counted whether or not the audit repairs anything, while the fixed count goes up only after
  // the erasure.
  auditInfo->addErrorsFound(1);
  if (!auditInfo->isFixing()) return;
  // An audit can come with the object open for reading only, and erasing needs write access. The
  // repair removes the whole background, since a sky without a sun has nothing else to show.
  if (!isWriteEnabled()) upgradeToWrite();
  setErased(true);
  auditInfo->addErrorsFixed(1);
}

// ---------------------------------------------------------------------------
// Backgrounds as traits: traits of another kind are left alone.

std::uint32_t QeDbSolidBackground::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  // The cast gives null for a null pointer as well as for traits of another kind, and the colour
  // is then not set. The result is 0 in either case, so a caller cannot tell from it whether
  // anything was copied.
  if (auto* solid = dynamic_cast<QeGiSolidBackgroundTraits*>(traits)) solid->setColorSolid(solidImpl()->color);
  return 0;
}

std::uint32_t QeDbGradientBackground::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  if (auto* gradient = dynamic_cast<QeGiGradientBackgroundTraits*>(traits)) {
    // Nothing is checked or converted on the way: the traits receive the stored numbers, and a
    // member added to the class has to be added here as well as to fields().
    const QeDbGradientBackgroundImpl* g = gradientImpl();
    gradient->setColorTop(g->colorTop);
    gradient->setColorMiddle(g->colorMiddle);
    gradient->setColorBottom(g->colorBottom);
    gradient->setHorizon(g->horizon);
    gradient->setHeight(g->height);
    gradient->setRotation(g->rotation);
  }
  return 0;
}

std::uint32_t QeDbImageBackground::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  if (auto* image = dynamic_cast<QeGiImageBackgroundTraits*>(traits)) {
    // Only the file name is handed over; the image itself is not opened here.
    const QeDbImageBackgroundImpl* i = imageImpl();
    image->setImageFilename(i->imageFileName);
    image->setFitToScreen(i->fitToScreen);
    image->setMaintainAspectRatio(i->maintainAspectRatio);
    image->setUseTiling(i->useTiling);
    image->setXOffset(i->xOffset);
    image->setYOffset(i->yOffset);
    image->setXScale(i->xScale);
    image->setYScale(i->yScale);
  }
  return 0;
}

std::uint32_t QeDbGroundPlaneBackground::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  if (auto* ground = dynamic_cast<QeGiGroundPlaneBackgroundTraits*>(traits)) {
    // The six setters take values of one type, so a mix-up between them would compile and show
    // only in the picture.
    const QeDbGroundPlaneBackgroundImpl* g = groundPlaneImpl();
    ground->setColorSkyZenith(g->colorSkyZenith);
    ground->setColorSkyHorizon(g->colorSkyHorizon);
    ground->setColorUndergroundHorizon(g->colorUndergroundHorizon);
    ground->setColorUndergroundAzimuth(g->colorUndergroundAzimuth);
    ground->setColorGroundPlaneNear(g->colorGroundPlaneNear);
    ground->setColorGroundPlaneFar(g->colorGroundPlaneFar);
  }
  return 0;
}

std::uint32_t QeDbSkyBackground::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  auto* holder = dynamic_cast<QeGiSkyBackgroundTraits*>(traits);
  QeDbObjectPtr object;
  // The holder is tested first, so the sun is not opened for traits that cannot take a sky. A sun
  // that is null, erased or otherwise fails to open gives a non-zero status, and the traits keep
  // what they had.
  if (!holder || skyImpl()->sunId.openObject(object, QeDb::kForRead) != 0) return 0;
  const auto* sun = dynamic_cast<const QeDbSun*>(object.get());
  if (!sun) return 0;
  // The sun fills a parameter block whose members have neutral names, and the lines below decide
  // which one becomes which sky value. The pairing is written down nowhere else in this function,
  // so a change in the order used by skyParameters must be followed here.
  QeGiSkyParameters p;
  sun->skyParameters(p);
  QeGiSkyRecord sky;
  // The record holds numbers in place of the switches, so true becomes 1 and false 0.
  sky.status = p.flagA ? 1 : 0;
  sky.intensityFactor = p.valueA;
  sky.haze = p.valueB;
  sky.horizonHeight = p.valueC;
  sky.horizonBlur = p.valueD;
  // The colours travel as raw values, which drops the colour class.
  sky.groundColor = p.colorA.rawColor();
  sky.nightColor = p.colorB.rawColor();
  sky.aerialPerspective = p.flagB ? 1 : 0;
  sky.visibilityDistance = p.valueE;
  sky.diskScale = p.valueF;
  sky.glowIntensity = p.valueG;
  sky.diskIntensity = p.valueH;
  sky.samples = p.shortA;
  sky.sunDirection[0] = p.sunDirection.x;
  sky.sunDirection[1] = p.sunDirection.y;
  sky.sunDirection[2] = p.sunDirection.z;
  sky.redBlueShift = p.valueI;
  sky.saturation = p.valueJ;
  // Handed over in one call after all members are filled, so the traits do not see a half-filled
  // sky.
  holder->setSkyParameters(sky);
  return 0;
}

void qedbBackgroundsInitClasses() {
  // The base class's descriptor stands for the whole group, so a second call does nothing. The
  // base has to come first because the others name it as their parent.
  if (QeDbBackground::desc()) return;
  QeDbBackground::rxInit();
  QeDbSolidBackground::rxInit();
  QeDbGradientBackground::rxInit();
  QeDbImageBackground::rxInit();
  QeDbGroundPlaneBackground::rxInit();
  QeDbSkyBackground::rxInit();
}

void qedbBackgroundsUninitClasses() {
  // The reverse of the registration: the derived classes go while their parent still exists. The
  // base goes last, and its missing descriptor then makes a repeated call harmless and lets the
  // classes be registered again.
  if (!QeDbBackground::desc()) return;
  QeDbSkyBackground::rxUninit();
  QeDbGroundPlaneBackground::rxUninit();
  QeDbImageBackground::rxUninit();
  QeDbGradientBackground::rxUninit();
  QeDbSolidBackground::rxUninit();
  QeDbBackground::rxUninit();
}

// The descriptions the rows hang on the classes.
const QeDbDescribedFields& qedbSolidBackgroundFields() { return QeDbSolidBackground::fields(); }
const QeDbDescribedFields& qedbGradientBackgroundFields() { return QeDbGradientBackground::fields(); }
const QeDbDescribedFields& qedbImageBackgroundFields() { return QeDbImageBackground::fields(); }
const QeDbDescribedFields& qedbGroundPlaneBackgroundFields() { return QeDbGroundPlaneBackground::fields(); }
const QeDbDescribedFields& qedbSkyBackgroundFields() { return QeDbSkyBackground::fields(); }
