/*
 * Holds the behaviour of a page setup object: checked access to its values, its filing in DWG and
 * DXF, and the paper geometry derived from it. The values live in a QeDbPlotSettingsImpl, which
 * the accessors reach after an open check. One field table drives reading and writing in both
 * formats, with hooks for the view name, the shade plot defaults and the file dependencies. Shade
 * plot values that an older release has no field for travel in a round trip chain, saved and
 * restored by position. The functions at the end fill in a default sheet and compute the corners
 * of the paper and its printable area.
 */
#include "database/layouts/QeDbPlotSettings.h"

#include "database/core/QeDbClassRegistry.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeCachedCast.h"

QEDB_DEFINE_MEMBERS(QeDbPlotSettings, QeDbObject, u"AcDbPlotSettings", QE_RX_NO_CONS)

namespace {
// The throwing way to the implementation, for code that cannot go on without one. The close, erase
// and hand-over hooks use plotImpl instead and skip their work when it is null.
QeDbPlotSettingsImpl* mustImpl(const QeDbObject* object) {
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(object);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == QeDbFilerType::kFile; }

}  // namespace

// Accepts a null object and gives null for it, so callers can test one result for both cases.
QeDbPlotSettingsImpl* qedbPlotSettingsImpl(const QeDbObject* object) {
  return object ? qeCachedCast<QeDbPlotSettingsImpl>(object->impl()) : nullptr;
}

// Compares the last four characters without regard to case, so "Plotter.PC3" passes and "pc3" is
// too short. The lowering works on the copied tail, not on the name.
bool qedbIsPlotConfigFile(const QeString& name) {
  if (name.length() < 4) return false;
  QeString tail = name.right(4);
  tail.toLowerInPlace();
  return tail == u".pc3";
}

QeDbPlotSettingsImpl::QeDbPlotSettingsImpl() = default;

QeDbPlotSettingsImpl* QeDbPlotSettings::plotImpl() const { return qedbPlotSettingsImpl(this); }

// ---------------------------------------------------------------------------
// Getters

QeString QeDbPlotSettings::plotSettingsName() const {
  checkOpenForRead();
  return mustImpl(this)->plotSettingsName;
}

QeString QeDbPlotSettings::plotConfigName() const {
  checkOpenForRead();
  const QeString& name = mustImpl(this)->plotConfigName;
  // The stored name stays "none_device", the value qedbApplyPaperDefaults sets; the getter alone
  // presents it as "None". The field table and the dependency code read the member directly and
  // see the stored form.
  if (name.compareIgnoringCase(u"none_device") == 0) return QeString(u"None");
  return name;
}

QeString QeDbPlotSettings::canonicalMediaName() const {
  checkOpenForRead();
  return mustImpl(this)->canonicalMediaName;
}

QeString QeDbPlotSettings::currentStyleSheet() const {
  checkOpenForRead();
  return mustImpl(this)->currentStyleSheet;
}

// The order is left, bottom, right, top. All four are doubles, so the compiler will not notice
// arguments passed in another order.
void QeDbPlotSettings::paperMargins(double& left, double& bottom, double& right, double& top) const {
  checkOpenForRead();
  const QeDbPlotSettingsImpl* impl = mustImpl(this);
  left = impl->leftMargin;
  bottom = impl->bottomMargin;
  right = impl->rightMargin;
  top = impl->topMargin;
}

double QeDbPlotSettings::leftMargin() const {
  checkOpenForRead();
  return mustImpl(this)->leftMargin;
}
double QeDbPlotSettings::bottomMargin() const {
  checkOpenForRead();
  return mustImpl(this)->bottomMargin;
}
double QeDbPlotSettings::rightMargin() const {
  checkOpenForRead();
  return mustImpl(this)->rightMargin;
}
double QeDbPlotSettings::topMargin() const {
  checkOpenForRead();
  return mustImpl(this)->topMargin;
}

// Gives the sheet as stored, before any rotation; qedbPreparePlot and qedbPaperGeometry exchange
// the two sides themselves for a quarter turn.
void QeDbPlotSettings::paperSize(double& width, double& height) const {
  checkOpenForRead();
  width = mustImpl(this)->paperWidth;
  height = mustImpl(this)->paperHeight;
}

void QeDbPlotSettings::plotOrigin(double& x, double& y) const {
  checkOpenForRead();
  x = mustImpl(this)->plotOrigin.x;
  y = mustImpl(this)->plotOrigin.y;
}

void QeDbPlotSettings::plotWindowArea(double& xmin, double& ymin, double& xmax, double& ymax) const {
  checkOpenForRead();
  const QeDbPlotSettingsImpl* impl = mustImpl(this);
  xmin = impl->plotWindowMin.x;
  ymin = impl->plotWindowMin.y;
  xmax = impl->plotWindowMax.x;
  ymax = impl->plotWindowMax.y;
}

// Both parts are returned as stored, even a denominator of 0, so a caller has to test it before
// dividing, as qedbPreparePlot does.
void QeDbPlotSettings::customPrintScale(double& numerator, double& denominator) const {
  checkOpenForRead();
  numerator = mustImpl(this)->customScaleNumerator;
  denominator = mustImpl(this)->customScaleDenominator;
}

QeGePoint2d QeDbPlotSettings::paperImageOrigin() const {
  checkOpenForRead();
  return mustImpl(this)->paperImageOrigin;
}

int QeDbPlotSettings::plotPaperUnits() const {
  checkOpenForRead();
  return mustImpl(this)->plotPaperUnits;
}
int QeDbPlotSettings::plotRotation() const {
  checkOpenForRead();
  return mustImpl(this)->plotRotation;
}
int QeDbPlotSettings::plotType() const {
  checkOpenForRead();
  return mustImpl(this)->plotType;
}
int QeDbPlotSettings::standardScaleType() const {
  checkOpenForRead();
  return mustImpl(this)->standardScaleType;
}
double QeDbPlotSettings::standardScaleFactor() const {
  checkOpenForRead();
  return mustImpl(this)->standardScaleFactor;
}
int QeDbPlotSettings::shadePlot() const {
  checkOpenForRead();
  return mustImpl(this)->shadePlotMode;
}
QeDbObjectId QeDbPlotSettings::shadePlotId() const {
  checkOpenForRead();
  return mustImpl(this)->shadePlotId;
}
std::uint16_t QeDbPlotSettings::plotLayoutFlags() const {
  checkOpenForRead();
  return mustImpl(this)->plotLayoutFlags;
}

// Each use defines one getter that tests a single bit of plotLayoutFlags after the read check. A
// new flag needs a line in the list below and its declaration in the class.
#define QE_PLOT_FLAG_GETTER(Name, Bit)                         \
  bool QeDbPlotSettings::Name() const {                        \
    checkOpenForRead();                                        \
    return (mustImpl(this)->plotLayoutFlags & (Bit)) != 0;     \
  }
QE_PLOT_FLAG_GETTER(showPlotStyles, QePlotFlags::kShowPlotStyles)
QE_PLOT_FLAG_GETTER(plotCentered, QePlotFlags::kPlotCentered)
QE_PLOT_FLAG_GETTER(plotHidden, QePlotFlags::kPlotHidden)
QE_PLOT_FLAG_GETTER(useStandardScale, QePlotFlags::kUseStandardScale)
QE_PLOT_FLAG_GETTER(plotPlotStyles, QePlotFlags::kPlotPlotStyles)
QE_PLOT_FLAG_GETTER(scaleLineweights, QePlotFlags::kScaleLineweights)
QE_PLOT_FLAG_GETTER(printLineweights, QePlotFlags::kPrintLineweights)
QE_PLOT_FLAG_GETTER(drawViewportsFirst, QePlotFlags::kDrawViewportsFirst)
QE_PLOT_FLAG_GETTER(modelType, QePlotFlags::kModelType)
#undef QE_PLOT_FLAG_GETTER

QeDbObjectId QeDbPlotSettings::plotViewId() const {
  checkOpenForRead();
  return mustImpl(this)->plotViewId;
}

QeString QeDbPlotSettings::plotViewName() const {
  checkOpenForRead();
  // The name is looked up through the id at each call and not stored, so it follows the record. A
  // null id, a record that does not open or an object that is not a symbol table record gives an
  // empty name. The view name hook writes this result to files.
  const QeDbObjectId id = mustImpl(this)->plotViewId;
  if (id.isNull()) return QeString();
  QeDbObjectPtr view = qedbTablesOpen(id);
  QeDbSymbolTableRecord* record = view ? dynamic_cast<QeDbSymbolTableRecord*>(view.get()) : nullptr;
  return record ? record->getName() : QeString();
}

// ---------------------------------------------------------------------------
// Setters

void QeDbPlotSettings::setPlotHidden(bool on) {
  checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = mustImpl(this);
  // Sets or clears this one bit and keeps the others, since a single word holds all the flags.
  impl->plotLayoutFlags = on ? (impl->plotLayoutFlags | QePlotFlags::kPlotHidden)
                             : (impl->plotLayoutFlags & ~QePlotFlags::kPlotHidden);
}

void QeDbPlotSettings::setModelType(bool on) {
  checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = mustImpl(this);
  impl->plotLayoutFlags = on ? (impl->plotLayoutFlags | QePlotFlags::kModelType)
                             : (impl->plotLayoutFlags & ~QePlotFlags::kModelType);
}

namespace {
// The class an object is, or stands for when it is kept as a stand-in.
bool isOfClass(const QeDbObject* object, const char16_t* className) {
  // A class name that is not registered matches nothing, so the answer is false and not an error.
  QeRxClass* wanted = qedbClassByName(QeString(className));
  if (!wanted) return false;
  if (QeRxClass* original = object->impl()->proxyOriginalClass()) return original->inheritsFrom(wanted);
  QeRxClass* cls = object->classDescriptor();
  return cls && cls->inheritsFrom(wanted);
}
}  // namespace

bool QeDbPlotSettings::isShadePlotWireframe() const {
  checkOpenForRead();
  const QeDbObjectId id = mustImpl(this)->shadePlotId;
  // Without a usable shade plot object the plot counts as wireframe. Any other id is opened and
  // judged by its class and style, which can throw.
  if (id.isNull() || !id.isValid()) return true;
  return qedbIsWireframeShadePlotObject(id);
}

bool qedbIsWireframeShadePlotObject(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  // The order of the tests matters: render settings are answered before the visual style test,
  // which would throw for them. Anything that is neither throws.
  if (isOfClass(object.get(), u"AcDbRenderSettings")) return false;
  if (!isOfClass(object.get(), u"AcDbVisualStyle")) throw QeError(eQeNotThatKindOfClass);
  // A visual style kept as a stand-in counts as shaded.
  const auto* style = dynamic_cast<const QeDbVisualStyle*>(object.get());
  if (!style) return false;
  const QeGiVisualStyleImpl& s = style->styleImpl()->style;
  // Two style types are wireframe by themselves. Other types qualify when both properties match: a
  // face shading model of 0 together with an edge model of 1.
  if (s.type() == 4 || s.type() == 5) return true;
  return s.intValue(QeGiVisualStyleProperties::kFaceShadingModel) == 0 &&
         s.intValue(QeGiVisualStyleProperties::kEdgeModel) == 1;
}

int QeDbPlotSettings::setShadePlot(int mode) {
  // These two modes are accepted only by the overload that also takes an object id. The refusal
  // comes as a returned code, before the write check, so the object is left untouched.
  if (mode == 4 || mode == 5) return eQeInvalidInput;
  checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = mustImpl(this);
  impl->shadePlotMode = static_cast<std::int16_t>(mode);
  // Clearing the id keeps an object chosen for an earlier mode from staying attached to the new
  // one.
  impl->shadePlotId = QeDbObjectId();
  return 0;
}

// Stores mode and object together, as given; choosing a pair that fits is up to the caller.
int QeDbPlotSettings::setShadePlot(int mode, const QeDbObjectId& id) {
  checkOpenForWrite(true, true);
  QeDbPlotSettingsImpl* impl = mustImpl(this);
  impl->shadePlotMode = static_cast<std::int16_t>(mode);
  impl->shadePlotId = id;
  return 0;
}

void QeDbPlotSettings::setPlotViewName(QeDbDatabase* db, const QeString& name) {
  QeDbPlotSettingsImpl* impl = mustImpl(this);
  // The old view is dropped before the lookup, so a missing database, an empty name or a null view
  // table leaves no view set. When the field hook calls this, readDwgFields or readDxfFields has
  // already made the write check.
  impl->plotViewId = QeDbObjectId();
  if (!db || name.isEmpty()) return;
  const QeDbObjectId tableId = db->viewTableId();
  if (tableId.isNull()) return;
  QeDbObjectPtr object = tableId.openObjectOrThrow(QeDb::kForRead);
  QeDbSymbolTable* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  impl->plotViewId = table->getIdAt(name);
}

// ---------------------------------------------------------------------------
// Hooks

void QeDbPlotSettings::onClose() {
  // The device file is registered before the base class finishes the close.
  if (QeDbPlotSettingsImpl* impl = plotImpl()) impl->plotConfigDependency.registerOnClose(database());
  QeDbObject::onClose();
}

// The flag is passed on, so the dependency is updated both when the object is erased and when the
// erasing is undone.
int QeDbPlotSettings::onErase(bool erasing) {
  if (QeDbPlotSettingsImpl* impl = plotImpl()) impl->plotConfigDependency.updateOnErase(erasing, database());
  return 0;
}

// For its dependency this object counts as erased, because another one takes its place.
void QeDbPlotSettings::onHandOver(QeDbObject* replacement) {
  // The replacement registers the device file at its own close.
  if (QeDbPlotSettingsImpl* impl = plotImpl()) impl->plotConfigDependency.updateOnErase(true, database());
  QeDbObject::onHandOver(replacement);
}

// ---------------------------------------------------------------------------
// Fields

namespace {

// Binds a table entry to a member of the implementation, reached through plotImpl.
#define QEPS_MEMBER(member) QEFW_MEMBER(QeDbPlotSettings, plotImpl, member)


// The cast is unchecked: the hooks below run from this class's own field table, so the object is a
// QeDbPlotSettings.
const QeDbPlotSettings* settingsOf(const QeDbObject* o) { return static_cast<const QeDbPlotSettings*>(o); }

// Before version 24 the view is named, not referenced; DXF always names it.
void readViewName(QeDbObject* o, QeDbFiler* f, const QeString& name) {
  auto* settings = const_cast<QeDbPlotSettings*>(settingsOf(o));
  // The filer's database comes first, as it is the one being read; the object's own serves when
  // the filer has none. The view is looked up by name there and kept as an id.
  settings->setPlotViewName(f->database() ? f->database() : o->database(), name);
}
// The four functions are, in order, DWG read, DWG write, DXF read and DXF write. DXF carries the
// name under group code 6.
const QeDbFieldHook kViewNameHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { readViewName(o, f, f->rdString()); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrString(settingsOf(o)->plotViewName()); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { readViewName(o, f, f->rdStringValue()); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrString(6, settingsOf(o)->plotViewName()); }};

// Files without shade plot values plot as displayed, at the normal level.
void shadePlotDefaults(QeDbObject* o) {
  QeDbPlotSettingsImpl* impl = mustImpl(o);
  impl->shadePlotMode = 0;
  impl->shadePlotResLevel = 2;
  impl->shadePlotCustomDpi = 300;
}
// This hook is the first step after the subclass marker, so shade plot values found later in the
// file replace the defaults. When a file has none, values from an earlier read do not survive.
// Nothing is done on writing.
const QeDbFieldHook kDefaultsHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { shadePlotDefaults(o); }, nullptr,
                                  [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { shadePlotDefaults(o); }};

// A drawing file's device and style sheet are the files it depends on.
void noteDependencies(QeDbObject* o, const QeDbFiler* f) {
  // Reading through any other kind of filer leaves the dependencies alone.
  if (!isFileFiler(f)) return;
  QeDbPlotSettingsImpl* impl = mustImpl(o);
  QeDbDatabase* db = o->database();
  // A device counts as a file only when its name ends in .pc3; other names, such as "none_device",
  // are not recorded. The style sheet below is passed on without such a test.
  if (qedbIsPlotConfigFile(impl->plotConfigName)) impl->plotConfigDependency.setFileName(impl->plotConfigName, db, true);
  impl->plotStyleDependency.setFileName(impl->currentStyleSheet, db, true);
}
// Runs as the last step of reading, when both names are already in place; the write slot is empty.
const QeDbFieldHook kDependenciesHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { noteDependencies(o, f); }, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { noteDependencies(o, f); }};

// A shade plot value DXF writes from version 24.
template <class M>
QEFW_CHECKED QeDbFieldStep dxfShadeValue(const char* name, int code, QeDbFieldMemberRef<M> ref) {
  // The DWG kind is kNone because the DWG form of these values has its own entries in the table.
  return qefw::in(qefwband::kAfterAC1015, qefw::value(name, QeDbFieldType::kInt16, QeDwgKind::kNone, code, ref));
}

}  // namespace

// Described in DWG order; DXF names the media and view first, the flags and
// plot placement after the scale, and the shade plot values before the
// standard scale. DXF reads the shade plot values of any release and writes
// them from version 24 (the id from 26, when set).
const QeDbDescribedFields& QeDbPlotSettings::fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using qefwband::kAfterAC1015;
  using qefwband::kAfterAC1018;
  // These names are shared constants because dxfBefore finds its anchor by name: the entry and
  // those that refer to it must use the same text.
  constexpr const char* kLeftMargin = "left margin";
  constexpr const char* kStyleSheet = "plot style sheet";
  constexpr const char* kScaleFactor = "standard scale factor";
  // Array order is DWG order, so moving an entry changes the binary layout, while dxfBefore moves
  // an entry in DXF alone. Plot rotation, for example, follows the paper units in DWG but stands
  // before the style sheet in DXF. The shade plot values appear twice because their DXF reading
  // and writing cover different releases. A new member needs an entry here to be filed, and
  // assignFrom copies through the same table.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbPlotSettings"),
      qefw::start("shade plot defaults", kDefaultsHook),
      qefw::in(qefwband::kNotFile,
               qefw::value("remembered media name", T::kString, K::kTV, -1, QEPS_MEMBER(rememberedMediaName))),
      qefw::value("page setup name", T::kString, K::kTV, 1, QEPS_MEMBER(plotSettingsName)),
      qefw::value("plot configuration", T::kString, K::kTV, 2, QEPS_MEMBER(plotConfigName)),
      qefw::dxfBefore(kStyleSheet,
                      qefw::value("plot layout flags", T::kUInt16, K::kBS, 70, QEPS_MEMBER(plotLayoutFlags))),
      qefw::value(kLeftMargin, T::kDouble, K::kBD, 40, QEPS_MEMBER(leftMargin)),
      qefw::value("bottom margin", T::kDouble, K::kBD, 41, QEPS_MEMBER(bottomMargin)),
      qefw::value("right margin", T::kDouble, K::kBD, 42, QEPS_MEMBER(rightMargin)),
      qefw::value("top margin", T::kDouble, K::kBD, 43, QEPS_MEMBER(topMargin)),
      qefw::value("paper width", T::kDouble, K::kBD, 44, QEPS_MEMBER(paperWidth)),
      qefw::value("paper height", T::kDouble, K::kBD, 45, QEPS_MEMBER(paperHeight)),
      qefw::dxfBefore(kLeftMargin,
                      qefw::value("canonical media name", T::kString, K::kTV, 4, QEPS_MEMBER(canonicalMediaName))),
      qefw::value("plot origin x", T::kDouble, K::kBD, 46, QEPS_MEMBER(plotOrigin.x)),
      qefw::value("plot origin y", T::kDouble, K::kBD, 47, QEPS_MEMBER(plotOrigin.y)),
      qefw::dxfBefore(kStyleSheet, qefw::value("plot paper units", T::kInt16, K::kBS, 72, QEPS_MEMBER(plotPaperUnits))),
      qefw::dxfBefore(kStyleSheet, qefw::value("plot rotation", T::kInt16, K::kBS, 73, QEPS_MEMBER(plotRotation))),
      qefw::dxfBefore(kStyleSheet, qefw::value("plot type", T::kInt16, K::kBS, 74, QEPS_MEMBER(plotType))),
      qefw::value("window min x", T::kDouble, K::kBD, 48, QEPS_MEMBER(plotWindowMin.x)),
      qefw::value("window min y", T::kDouble, K::kBD, 49, QEPS_MEMBER(plotWindowMin.y)),
      qefw::value("window max x", T::kDouble, K::kBD, 140, QEPS_MEMBER(plotWindowMax.x)),
      qefw::value("window max y", T::kDouble, K::kBD, 141, QEPS_MEMBER(plotWindowMax.y)),
      qefw::dwgIn(kAfterAC1015, qefw::only(kQeDbFieldDwg, qefw::value("plot view", T::kId, K::kHardPointer, -1,
                                                                  QEPS_MEMBER(plotViewId)))),
      qefw::dwgIn(qefwband::kUpToAC1015, qefw::dxfBefore(kLeftMargin, qefw::hook("plot view name", kViewNameHook, 6))),
      qefw::value("custom scale numerator", T::kDouble, K::kBD, 142, QEPS_MEMBER(customScaleNumerator)),
      qefw::value("custom scale denominator", T::kDouble, K::kBD, 143, QEPS_MEMBER(customScaleDenominator)),
      qefw::value(kStyleSheet, T::kString, K::kTV, 7, QEPS_MEMBER(currentStyleSheet)),
      qefw::value("standard scale type", T::kInt16, K::kBS, 75, QEPS_MEMBER(standardScaleType)),
      qefw::value(kScaleFactor, T::kDouble, K::kBD, 147, QEPS_MEMBER(standardScaleFactor)),
      qefw::value("paper image origin x", T::kDouble, K::kBD, 148, QEPS_MEMBER(paperImageOrigin.x)),
      qefw::value("paper image origin y", T::kDouble, K::kBD, 149, QEPS_MEMBER(paperImageOrigin.y)),
      qefw::dwgIn(kAfterAC1015, qefw::readOnly(qefw::value("shade plot mode", T::kInt16, K::kBS, 76,
                                                       QEPS_MEMBER(shadePlotMode)))),
      qefw::dwgIn(kAfterAC1015, qefw::readOnly(qefw::value("shade plot resolution", T::kInt16, K::kBS, 77,
                                                       QEPS_MEMBER(shadePlotResLevel)))),
      qefw::dwgIn(kAfterAC1015, qefw::readOnly(qefw::value("shade plot dpi", T::kInt16, K::kBS, 78,
                                                       QEPS_MEMBER(shadePlotCustomDpi)))),
      qefw::only(kQeDbFieldDxf, qefw::dxfBefore(kScaleFactor, dxfShadeValue("shade plot mode", 76,
                                                                             QEPS_MEMBER(shadePlotMode)))),
      qefw::only(kQeDbFieldDxf, qefw::dxfBefore(kScaleFactor, dxfShadeValue("shade plot resolution", 77,
                                                                             QEPS_MEMBER(shadePlotResLevel)))),
      qefw::only(kQeDbFieldDxf, qefw::dxfBefore(kScaleFactor, dxfShadeValue("shade plot dpi", 78,
                                                                             QEPS_MEMBER(shadePlotCustomDpi)))),
      qefw::dwgIn(kAfterAC1018, qefw::readOnly(qefw::value("shade plot", T::kId, K::kSoftPointer, 333,
                                                       QEPS_MEMBER(shadePlotId)))),
      qefw::only(kQeDbFieldDxf, qefw::in(kAfterAC1018, qefw::value("shade plot", T::kId, K::kNone, 333,
                                                               QEPS_MEMBER(shadePlotId),
                                                               QeDbFieldWhen::kNotDefaultStrict))),
      qefw::finish("file dependencies", kDependenciesHook),
  };
  // Built once, at the first call, and shared by all objects of the class; it can refer to entries
  // because that array is static too.
  static const QeDbDescribedFields described({"AcDbPlotSettings", "AcDbPlotSettings", entries});
  return described;
}

// Copies by filing the source into memory and reading it back here, so whatever the DWG field walk
// covers is copied without a list of members. A null source or one of another class throws before
// anything changes.
void QeDbPlotSettings::assignFrom(const QeRxObject* source) {
  if (!source) throw QeError(eQeNullObjectPointer);
  const auto* from = dynamic_cast<const QeDbPlotSettings*>(source);
  if (!from) throw QeError(eQeWrongObjectType);
  QeDbDatabase* sourceDb = from->database();
  QeStaticRxObject<QeDbCopyFiler> filer(sourceDb);
  from->checkOpenForRead();
  qedbWriteXDataDwg(from, &filer);
  // The class is named in the call, so no override runs: a layout passed as the source contributes
  // just its page setup part. The read below is qualified in the same way, which keeps both sides
  // in step.
  from->QeDbPlotSettings::writeDwgFields(&filer);
  checkOpenForWrite();
  // A target outside any database joins the source's before reading, so that the filer has a
  // database to work with.
  if (!database() && sourceDb) impl()->setDatabase(sourceDb);
  filer.setDatabase(database());
  // Reading has to start at the beginning and take extended data before fields, in the order they
  // were written.
  filer.rewind();
  qedbReadXDataDwg(this, &filer);
  QeDbPlotSettings::readDwgFields(&filer);
  // Reactors expect a non-const source. They are told after the read, when the copy is complete.
  auto* notified = const_cast<QeDbPlotSettings*>(from);
  qedbFireObjectEvent(
      notified, [&](QeDbObjectReactor* r) { r->copied(notified, this); },
      [&](QeDbObject* r) { r->copied(notified, this); });
}

void QeDbPlotSettings::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbObject::readDwgFields(filer);
  // Called for its check alone: without the right implementation it throws before the field walk
  // touches a member.
  mustImpl(this);
  qedbFieldsReadDwg(fields().dwg(), this, filer);
}

void QeDbPlotSettings::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  mustImpl(this);
  // Base class data goes first here and in readDwgFields; the two must keep the same order, or the
  // reader takes values from the wrong place.
  qedbFieldsWriteDwg(fields().dwg(), this, filer);
}

int QeDbPlotSettings::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  // An error code from the base class ends the read before any plot settings field is taken.
  if (const int rc = QeDbObject::readDxfFields(filer)) return rc;
  mustImpl(this);
  qedbFieldsReadDxf(fields().dxf(), this, filer);
  return 0;
}

void QeDbPlotSettings::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(fields().dxf(), this, filer);
}

// ---------------------------------------------------------------------------
// Round trip through older versions

void QeDbPlotSettingsImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // Keeps shade plot values that the target release has no field for, as a chain of marker and
  // value pairs. The base class saves its own data first.
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  QeDbDatabase* db = database();
  if (!qedbSaveRoundTrip(db)) return;
  QeResBufPtr head;
  QeResBufPtr tail;
  // Links a buffer to the end of the chain; head stays at the first one, and a null head later
  // means that nothing was collected.
  auto append = [&](QeResBufPtr rb) {
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  };
  // The id has a field of its own only after AC1018, so up to that release it goes into the chain.
  if (version >= QeDbVersion::kAC1010 && version <= QeDbVersion::kAC1018 && !shadePlotId.isNull()) {
    append(QeResBuf::newString(102, QeString(u"SHADEPLOTID")));
    QeResBufPtr id = QeResBuf::newWithRestype(330);
    id->setObjectId(shadePlotId);
    append(id);
  }
  // Mode, resolution and dpi have fields after AC1015. The values 0, 2 and 300 are the ones
  // shadePlotDefaults sets on reading, so leaving them out loses nothing.
  if (version <= QeDbVersion::kAC1015 &&
      (shadePlotMode != 0 || shadePlotResLevel != 2 || shadePlotCustomDpi != 300)) {
    // The order is fixed because restoreRoundTripData goes by position. With both parts present
    // the restypes run 102, 330, 102, 70, 102, 70, 102, 70.
    append(QeResBuf::newString(102, QeString(u"SHADEPLOT")));
    append(QeResBuf::newInt16(70, shadePlotMode));
    append(QeResBuf::newString(102, QeString(u"SHADEPLOTRESLEVEL")));
    append(QeResBuf::newInt16(70, shadePlotResLevel));
    append(QeResBuf::newString(102, QeString(u"SHADEPLOTCUSTOMDPI")));
    append(QeResBuf::newInt16(70, shadePlotCustomDpi));
  }
  if (head) qedbWriteRoundTrip(object, head.get());
}

void QeDbPlotSettingsImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  // Without an extension dictionary there is no saved chain to look for.
  if (extensionDictionary().isNull()) return;
  QeResBufPtr chain = qedbReadRoundTrip(object);
  if (!chain) return;
  // By position: the markers are not compared. Values of another type end
  // the walk; what was taken so far stays.
  try {
    // The first buffer is a marker, so the first value is the second one. Its restype tells which
    // part the chain starts with: 330 for the id, 70 for the mode.
    QeResBufPtr rb = chain->next();
    if (rb && rb->restype() == 330) {
      shadePlotId = rb->getObjectId(database());
      // Two steps forward: one to the next marker and one past it to its value. A chain that held
      // just the id ends here with a null rb, and the block below is skipped.
      rb = rb->next();
      if (rb) rb = rb->next();
    }
    if (rb && rb->restype() == 70) {
      shadePlotMode = rb->getInt16();
      rb = rb->next();
      if (rb) rb = rb->next();
      // A chain that stops early leaves the remaining members at the values they had.
      if (rb) {
        shadePlotResLevel = rb->getInt16();
        rb = rb->next();
        if (rb) rb = rb->next();
        if (rb) shadePlotCustomDpi = rb->getInt16();
      }
    }
  } catch (const QeError_InvalidResBuf&) {
  }
  // Reached after a broken walk as well, so the stored chain is dealt with once, whether or not
  // all of its values could be used.
  qedbWriteRoundTrip(object, nullptr);
}

// ---------------------------------------------------------------------------
// Paper

bool qedbApplyPaperDefaults(QeDbPlotSettings* settings, QeDbDatabase* db) {
  QeDbPlotSettingsImpl* impl = mustImpl(settings);
  // A sheet with both sides set is kept and the result is false. If either side is practically 0,
  // the whole set of defaults is applied.
  if (std::fabs(impl->paperHeight) > 1e-10 && std::fabs(impl->paperWidth) > 1e-10) return false;
  settings->checkOpenForWrite(true, true);
  // Plot type 5 is the printable area, and rotation 1 lays the upright sheet set below on its
  // side.
  impl->plotType = 5;
  impl->plotRotation = 1;
  impl->plotConfigName = u"none_device";
  // Without a database the Letter sheet is chosen.
  const bool metric = db && db->getMEASUREMENT() == 1;
  if (metric) {
    impl->paperHeight = 297.0;
    impl->paperWidth = 210.0;
    impl->leftMargin = 7.5;
    impl->bottomMargin = 20.0;
    impl->rightMargin = 7.5;
    impl->topMargin = 20.0;
    impl->plotPaperUnits = 1;
    impl->canonicalMediaName = u"ISO_A4_(210.00_x_297.00_MM)";
    // The limits are the turned sheet measured from the corner of its printable area: the margins
    // of 20 and 7.5 give the minimum, and 297 - 20 = 277 and 210 - 7.5 = 202.5 the maximum.
    qedbSetLayoutHeaderPoint(db, u"PLIMMIN", QeGePoint3d(-20.0, -7.5, 0.0));
    qedbSetLayoutHeaderPoint(db, u"PLIMMAX", QeGePoint3d(277.0, 202.5, 0.0));
  } else {
    // Paper and margins are in millimetres here too: 279.4 by 215.9 is 11 by 8.5 inches. The
    // limits below are in inches: 11 - 0.25 = 10.75 and 8.5 - 0.25 = 8.25.
    impl->paperHeight = 279.4;
    impl->paperWidth = 215.9;
    impl->leftMargin = 6.35;
    impl->bottomMargin = 6.35;
    impl->rightMargin = 6.35001;
    impl->topMargin = 6.35001;
    impl->canonicalMediaName = u"Letter_(8.50_x_11.00_Inches)";
    qedbSetLayoutHeaderPoint(db, u"PLIMMIN", QeGePoint3d(-0.25, -0.25, 0.0));
    qedbSetLayoutHeaderPoint(db, u"PLIMMAX", QeGePoint3d(10.75, 8.25, 0.0));
  }
  return true;
}

// Gives the corners of the sheet and of its printable area in drawing units, both in the order
// lower left, upper left, upper right, lower right. Scale, units and rotation are applied in that
// order. With zero origins the lower left printable corner falls on (0, 0).
void qedbPaperGeometry(const QeDbPlotSettings* settings, QeGePoint3d paper[4], QeGePoint3d printable[4]) {
  const QeDbPlotSettingsImpl* impl = mustImpl(settings);
  const double s = (impl->plotLayoutFlags & QePlotFlags::kUseStandardScale)
                       ? impl->standardScaleFactor
                       : impl->customScaleNumerator / impl->customScaleDenominator;
  double W = 0, H = 0, L = 0, B = 0, R = 0, T = 0, ox = 0, oy = 0;
  // A scale of practically 0, or one that is not a number, fails this test and leaves all lengths
  // at 0. At a scale of 0.5, a paper width of 210 becomes 420.
  if (std::fabs(s) > 1e-10) {
    W = impl->paperWidth / s;
    H = impl->paperHeight / s;
    L = impl->leftMargin / s;
    B = impl->bottomMargin / s;
    R = impl->rightMargin / s;
    T = impl->topMargin / s;
    ox = impl->plotOrigin.x / s;
    oy = impl->plotOrigin.y / s;
  }
  double ix = impl->paperImageOrigin.x;
  double iy = impl->paperImageOrigin.y;
  if (impl->plotPaperUnits == 0) {
    // Paper units of 0 mean inches, so the millimetres are converted. The loop goes over pointers
    // to change the variables themselves, including the image origin, which was not divided by the
    // scale.
    for (double* v : {&W, &H, &L, &B, &R, &T, &ox, &oy, &ix, &iy}) *v /= 25.4;
  }
  // From here on X and Y are the sides as the turned sheet shows them; mx0 and mx1 are its left
  // and right margins, my0 and my1 its bottom and top ones.
  double X = W, Y = H, dx = ox, dy = oy, mx0 = L, mx1 = R, my0 = B, my1 = T;
  switch (impl->plotRotation) {
    // A quarter turn exchanges the sides and the origin's coordinates and moves each margin round
    // by one edge; here the top margin becomes the left one. A half turn keeps the sides and
    // exchanges opposite margins.
    case 1: X = H; Y = W; dx = oy; dy = ox; mx0 = T; mx1 = B; my0 = L; my1 = R; break;
    case 2: mx0 = R; mx1 = L; my0 = T; my1 = B; break;
    case 3: X = H; Y = W; dx = oy; dy = ox; mx0 = B; mx1 = T; my0 = R; my1 = L; break;
    default: break;
  }
  // The sheet's corner lies outside the origin by the margin. A4 at scale 1 with the metric
  // defaults and zero origins gives (-20, -7.5) and an upper right corner of (277, 202.5), the
  // same as the limits set by qedbApplyPaperDefaults.
  const double x0 = -(dx + ix) - mx0;
  const double y0 = -(dy + iy) - my0;
  paper[0] = QeGePoint3d(x0, y0, 0.0);
  paper[1] = QeGePoint3d(x0, y0 + Y, 0.0);
  paper[2] = QeGePoint3d(x0 + X, y0 + Y, 0.0);
  paper[3] = QeGePoint3d(x0 + X, y0, 0.0);
  // The margins are taken off the sheet's edges; in the A4 case the printable area runs from (0,
  // 0) to (257, 195).
  printable[0] = QeGePoint3d(x0 + mx0, y0 + my0, 0.0);
  printable[1] = QeGePoint3d(x0 + mx0, y0 + Y - my1, 0.0);
  printable[2] = QeGePoint3d(x0 + X - mx1, y0 + Y - my1, 0.0);
  printable[3] = QeGePoint3d(x0 + X - mx1, y0 + my0, 0.0);
}

void qedbAddPaperExtents(const QeDbPlotSettings* settings, QeGeExtents2d& extents) {
  QeGePoint3d paper[4];
  QeGePoint3d printable[4];
  qedbPaperGeometry(settings, paper, printable);
  // The sheet's corners alone are added, since the printable area lies within them for margins
  // that are not negative.
  for (const QeGePoint3d& p : paper) extents.addPoint(QeGePoint2d(p.x, p.y));
}
