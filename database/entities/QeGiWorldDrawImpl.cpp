// World draws of the database side.

#include "database/entities/QeGiWorldDrawImpl.h"

#include "database/entities/QeGiPlotStyleServices.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeGiHostSettings.h"
#include "graphics/gi/QeGiContextualColors.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Nested drawables deeper than this are a damaged drawing, not a design.
constexpr std::size_t kMaxNesting = 256;
}  // namespace

// The generation counter is raised with the data, so code that remembers a generation can tell
// that the traits have changed since.
void QeGiTraitsRecorder::setColor(std::uint16_t index) {
  QeEntityColor color;
  color.setPaletteIndex(index);
  data.color = color;
  ++generation;
}

// The marker leaves the generation alone and is reported to the owner directly. The world draw
// sets itself as owner in its constructor; a recorder without one just stores the marker.
void QeGiTraitsRecorder::setSelectionMarker(std::int32_t marker) {
  data.selectionMarker = marker;
  if (owner) owner->selectionMarkerChanged(marker);
}

// The mapper is copied, so the caller's object need not outlive the call. Null resets the stored
// mapper to a default one as well as clearing the flag.
void QeGiTraitsRecorder::setMapper(const QeGiMapper* mapper) {
  data.hasMapper = mapper != nullptr;
  data.mapper = mapper ? *mapper : QeGiMapper();
  ++generation;
}

// ---------------------------------------------------------------------------
// The context of a database

QeGiContextForDbDatabase::QeGiContextForDbDatabase() : QeGiDefaultContext(nullptr) {}

// The holder is a member and dies with the context, so the database must let go of it first or it
// would keep a dangling reactor pointer.
QeGiContextForDbDatabase::~QeGiContextForDbDatabase() {
  if ((m_flags & kReactorAttached) && m_database && m_holder) m_database->removeReactor(m_holder.get());
  m_database = nullptr;
}

void QeGiContextForDbDatabase::setDatabase(QeDbDatabase* database, bool attachReactor) {
  // The flag still describes the old database here, so the detaching has to come before m_database
  // and m_flags change. Setting the same database again therefore does not register the holder
  // twice.
  if (m_database && (m_flags & kReactorAttached) && m_holder) m_database->removeReactor(m_holder.get());
  m_database = database;
  if (database && attachReactor) {
    if (!m_holder) m_holder = std::make_unique<DatabaseHolder>(*this);
    database->addReactor(m_holder.get());
  }
  m_flags = attachReactor ? (m_flags | kReactorAttached) : (m_flags & ~kReactorAttached);
}

namespace {
// Not owned: an installed reader must stay alive until it is replaced or null is set.
const QeGiHostSettings* g_hostSettings = nullptr;
}  // namespace

bool QeGiHostSettings::value(QeDbHostAppServices*, const char16_t*, std::int32_t&) const { return false; }

const QeGiHostSettings& qeGiHostSettings() {
  static const QeGiHostSettings none;
  return g_hostSettings ? *g_hostSettings : none;
}

void qeGiSetHostSettings(const QeGiHostSettings* settings) { g_hostSettings = settings; }

std::int32_t QeGiContextForDbDatabase::hostValue(const char16_t* name, std::int32_t fallback) const {
  return qeGiHostValue(database(), name, fallback);
}

// The reader's answer wins over the system variable even when it is 0. An unknown variable, a null
// buffer or a value of none of the tried types ends in the fallback.
std::int32_t qeGiHostValue(QeDbDatabase* db, const char16_t* name, std::int32_t fallback) {
  if (!db) return fallback;
  std::int32_t kept = 0;
  if (qeGiHostSettings().value(db->appServices(), name, kept)) return kept;
  QeResBufPtr value;
  try {
    value = db->getSysVar(QeString(name));
  } catch (const QeError&) {
    return fallback;
  }
  if (!value) return fallback;
  // The host keeps each as its own width; read whichever it is.
  for (int kind = 0; kind < 4; ++kind) {
    // A getter of the wrong type throws, which merely moves the loop on to the next type. A 16-bit
    // 25 returns on the first pass; a boolean true fails three times and then gives 1.
    try {
      switch (kind) {
        case 0: return value->getInt16();
        case 1: return value->getInt32();
        case 2: return value->getInt8();
        default: return value->getBool() ? 1 : 0;
      }
    } catch (const QeError&) {
    }
  }
  return fallback;
}

std::int32_t QeGiContextForDbDatabase::defaultLineWeight() const { return hostValue(u"LWDEFAULT", 25); }

double QeGiContextForDbDatabase::commonLineTypeScale() const {
  const QeDbDatabase* db = database();
  return db ? db->getLTSCALE() : 1.0;
}

bool QeGiContextForDbDatabase::fillTrueTypeText() const { return hostValue(u"TEXTFILL", 1) != 0; }

QeOpaqueId QeGiContextForDbDatabase::materialQuery(std::uint64_t handle) const {
  if (!m_database || handle == 0) return QeOpaqueId();
  return m_database->objectIdOfHandle(QeDbHandle(handle));
}

std::uint32_t QeGiContextForDbDatabase::numberOfIsolines() const {
  const QeDbDatabase* db = database();
  // The clamp must come before the cast to unsigned: a stored -1 would otherwise turn into
  // 4294967295 isolines, whereas now it gives 0, and 5000 gives 2047.
  if (!db) return 4;
  // The range ISOLINES is set in; a file may hold anything.
  return static_cast<std::uint32_t>(std::clamp<std::int32_t>(db->getISOLINES(), 0, 2047));
}

bool QeGiContextForDbDatabase::quickTextMode() const {
  const QeDbDatabase* db = database();
  return db ? db->getQTEXTMODE() : false;
}

std::int32_t QeGiContextForDbDatabase::textQuality() const {
  const QeDbDatabase* db = database();
  // The cast drops the sign: a stored -1 is answered as 65535.
  return db ? static_cast<std::uint16_t>(db->getTEXTQLTY()) : 50;
}

std::int32_t QeGiContextForDbDatabase::xrefFadePercent() const {
  // Unlike textQuality, the narrowing here is signed, so a setting of -50 stays -50 and callers
  // must expect negative values.
  return static_cast<std::int16_t>(hostValue(u"XFADECTL", 50));
}

// A missing database, dictionary or entry answers 1, but an object of the wrong class throws. The
// entry is only looked up, never made, and any nonzero quality is answered as 1.
std::int32_t QeGiContextForDbDatabase::imageQuality() const {
  QeDbDatabase* db = database();
  if (!db) return 1;
  QeDbObjectPtr root;
  if (db->namedObjectsDictionaryId().openObject(root, QeDb::kForRead) != 0) return 1;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(root.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId id = dictionary->getIdAt(QeString(u"ACAD_IMAGE_VARS"));
  QeDbObjectPtr entry;
  if (id.isNull() || id.openObject(entry, QeDb::kForRead) != 0) return 1;
  auto* vars = dynamic_cast<QeDbRasterVariables*>(entry.get());
  if (!vars) throw QeError(eQeNotThatKindOfClass);
  return vars->imageQuality() == 0 ? 0 : 1;
}

void QeGiContextForDbDatabase::fillViewInfo(const QeDbObjectId& viewportId, QeGsViewInfo& info) const {
  info.viewportObjectId = viewportId;
  info.objectId = QeOpaqueId();
  // Without the flag the function stops here and info.contextualColors keeps whatever the caller
  // had in it.
  if (!(m_flags & kContextualColors)) return;
  QeRxClass* cls = qegiLiveClass(kQeGiClassContextualColorsImpl);
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  // The cast also fails on a null instance, so a class that cannot make an object throws as well;
  // the requested class is then the one named in the error.
  if (!dynamic_cast<QeGiContextualColors*>(made.get()))
    throw QeError_NotThatKindOfClass(made ? made->classDescriptor() : cls, QeGiContextualColors::desc());
  info.contextualColors = made;
}

void QeGiContextForDbDatabase::updateContextualColors(QeGsViewImpl* view) const {
  if (!view) return;
  QeGsViewInfo info;
  view->getViewInfo(info);
  auto* colors = dynamic_cast<QeGiContextualColorsImpl*>(info.contextualColors.get());
  if (!colors) return;
  // The order of the tests matters: an enclosing view is 1 whatever its mode, a 2D optimized view
  // is 0 even if it is in perspective, and only then does perspective choose between 3 and 2.
  const std::int32_t kind = (info.flags & QeGsViewInfo::kEnclosing) ? 1
                            : view->mode() == QeGsViewImpl::k2DOptimized ? 0
                            : view->isPerspective()                      ? 3
                                                                         : 2;
  // The colours are worked out again only when the scheme really changes, so calling this
  // repeatedly for an unchanged view costs little.
  if (kind == colors->scheme()) return;
  colors->setScheme(kind);
  contextualColorsChanged(*colors);
}

void QeGiContextForDbDatabase::contextualColorsChanged(QeGiContextualColorsImpl& colors) const {
  colors.applyScheme();
}

// Both a layout viewport and a viewport table record are accepted. An id that is null or cannot be
// opened answers 100, while an open object of another class throws.
std::uint16_t QeGiContextForDbDatabase::viewportPercent(const QeOpaqueId& opaqueId) const {
  const QeDbObjectId viewportId(opaqueId);
  QeDbObjectPtr object;
  if (viewportId.isNull() || viewportId.openObject(object, QeDb::kForRead) != 0 || !object) return 100;
  if (auto* viewport = dynamic_cast<QeDbViewport*>(object.get()))
    return static_cast<std::uint16_t>(viewport->circleSides());
  if (auto* record = dynamic_cast<QeDbViewportRecord*>(object.get())) return record->circleSides();
  throw QeError(eQeNotThatKindOfClass);
}

double QeGiContextForDbDatabase::plotStyleLineweight(std::int32_t entryLineweight,
                                                     const std::vector<double>& tableLineweights) {
  // Entry 2 of the lineweights {0.10, 0.25} becomes index 1 and gives 0.25. Entry 0 becomes -1 and
  // is returned as such, a negative result meaning the object's own lineweight. The sign is tested
  // before the cast to size_t, where -1 would become a huge index.
  const std::int32_t n = entryLineweight - 1;
  if (n < 0) return n;
  // An index past the table's end is a damaged table: the object's own.
  if (static_cast<std::size_t>(n) >= tableLineweights.size()) return -1.0;
  return tableLineweights[static_cast<std::size_t>(n)];
}

namespace {
const QeGiPlotStyleServices* g_plotStyleServices = nullptr;

// The entry with its lineweight index made the table's lineweight; false
// when there is no entry.
bool applyPlotStyleTableEntry(const QeGiPlotStyleTable& table, bool found, QeGiPlotStyleData& entry) {
  // The entry comes in with an index in its lineweight field and leaves with a lineweight in the
  // same field, so it must pass through here exactly once. Callers fetch the entry within the
  // argument list, which is complete before this body runs.
  if (!found) return false;
  entry.lineweight =
      QeGiContextForDbDatabase::plotStyleLineweight(static_cast<std::int32_t>(entry.lineweight), table.lineweights());
  return true;
}
}  // namespace

const QeGiPlotStyleServices* qeGiPlotStyleServices() { return g_plotStyleServices; }
void qeGiSetPlotStyleServices(const QeGiPlotStyleServices* services) { g_plotStyleServices = services; }

QE_RX_DEFINE_MEMBERS(QePsPlotStyleServices, QeRxModule, u"QePsPlotStyleServices", QE_RX_NO_CONS)

namespace {
// The run-time's start registers the class through these.
const bool s_plotStyleServicesHook = [] {
  QeSetRuntimeClassHook(u"QePsPlotStyleServices", &QePsPlotStyleServices::rxInit, &QePsPlotStyleServices::rxUninit);
  return true;
}();
}  // namespace

// A module that loads has the last word: its table is stored even when null, and the host's reader
// is not asked. With neither a module nor a reader, the table already held stays.
void QeGiContextForDbDatabase::loadPlotStyleTable(QeStreamBuf& stream) {
  QeRxDynamicLinker* linker = GetDynamicLinker();
  const QeRxModulePtr module =
      linker ? linker->loadApplicationModule(QeString(u"PlotStyleServices"), true) : QeRxModulePtr();
  if (module) {
    auto* services = dynamic_cast<QePsPlotStyleServices*>(module.get());
    if (!services) throw QeError(eQeNotThatKindOfClass);
    m_plotStyleTable = services->loadPlotStyleTable(stream);
    return;
  }
  // Without the module, a reader the host installed.
  if (const QeGiPlotStyleServices* installed = qeGiPlotStyleServices()) m_plotStyleTable = installed->loadTable(stream);
}

std::int32_t QeGiContextForDbDatabase::plotStyleType() const {
  if (!m_plotStyleTable) return 0;
  // The condition groups as (no database or PSTYLEMODE set), so a table without a database counts
  // as type 1. Type 2 needs a database with PSTYLEMODE off.
  return !m_database || m_database->getPSTYLEMODE() ? 1 : 2;
}

// Colour 7 reads entry 6 of the table. With no table, an index below 1 or no such entry, data is
// filled with the defaults.
void QeGiContextForDbDatabase::plotStyleByIndex(std::int32_t colorIndex, QeGiPlotStyleData& data) const {
  // Colour indices run from 1: index 0 (ByBlock) has no entry.
  if (m_plotStyleTable && colorIndex >= 1 &&
      applyPlotStyleTableEntry(*m_plotStyleTable, m_plotStyleTable->entryAt(colorIndex - 1, data), data))
    return;
  defaultPlotStyleData(data);
}

// The id is turned into a name through the drawing's own dictionary, and the table is then
// searched by that name. Whichever step finds nothing, the query ends in the defaults; only a
// dictionary of the wrong class throws.
void QeGiContextForDbDatabase::plotStyleByName(const QeOpaqueId& nameId, QeGiPlotStyleData& data) const {
  if (m_plotStyleTable && m_database && !nameId.isNull()) {
    // A query leaves the drawing as it is: no dictionary of names is made.
    QeDbObjectPtr object;
    const QeDbObjectId namesId = m_database->plotStyleNameDictionaryId(false);
    if (!namesId.isNull() && namesId.openObject(object, QeDb::kForRead) == 0) {
      auto* names = dynamic_cast<QeDbDictionary*>(object.get());
      if (!names) throw QeError(eQeNotThatKindOfClass);
      const QeString name = names->nameAt(nameId);
      if (!name.isEmpty() &&
          applyPlotStyleTableEntry(*m_plotStyleTable, m_plotStyleTable->entryNamed(name, data), data))
        return;
    }
  }
  defaultPlotStyleData(data);
}

namespace {
// A layer record as the drawable it is to the drawing side: its traits
// and flags, no geometry.
class LayerAsDrawable final : public QeGiDrawable {
public:
  explicit LayerAsDrawable(QeDbObjectPtr held, const QeDbLayerRecord& layer)
      : m_held(std::move(held)), m_layer(layer) {}
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    return m_layer.setAttributes(traits);
  }
  QeOpaqueId drawableId() const override { return m_layer.objectId(); }

private:
  // Keeps the record open: m_layer refers to the same object and is valid only while this pointer
  // holds it.
  QeDbObjectPtr m_held;
  const QeDbLayerRecord& m_layer;
};
}  // namespace

// Null is the answer for an id that cannot be opened and for an object that does not draw. Layers
// are tested first and wrapped. For other objects the shared pointer's deleter destroys nothing
// itself; it only drops the database pointer it captured.
QeGiDrawablePtr QeGiContextForDbDatabase::openDrawable(const QeOpaqueId& id) const {
  QeDbObjectPtr object;
  if (id.isNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead, false) != 0 || !object) return nullptr;
  if (const QeDbLayerRecord* layer = qedbLayer(object.get()))
    return std::make_shared<const LayerAsDrawable>(object, *layer);
  const auto* drawable = dynamic_cast<const QeGiDrawable*>(object.get());
  if (!drawable) return nullptr;
  // The drawable stays open as long as the pointer handed out lives.
  return QeGiDrawablePtr(drawable, [held = object](const QeGiDrawable*) mutable { held = QeDbObjectPtr(); });
}

QeOpaqueId QeGiContextForDbDatabase::drawableIdOfHandle(std::uint64_t handle) const {
  QeDbDatabase* db = database();
  if (!db || handle == 0) return QeDbObjectId();
  return db->objectIdOfHandle(QeDbHandle(handle), false);
}

// ---------------------------------------------------------------------------

QeGiWorldDrawImpl::QeGiWorldDrawImpl() { m_traits.owner = this; }
QeGiWorldDrawImpl::~QeGiWorldDrawImpl() = default;

void QeGiWorldDrawImpl::worldLine(const QeGePoint3d points[2]) {
  // A world line ignores the model transform.
  const QeGeMatrix3d toModel = getWorldToModelTransform();
  // The points are taken back into model space so that the transform applied to polylines cancels
  // out. Under a shift of 10 along x, world x = 12 is passed on as 2 and lands on 12 again.
  const QeGePoint3d model[2] = {toModel * points[0], toModel * points[1]};
  polyline(2, model, nullptr, -1);
}

bool QeGiWorldDrawImpl::draw(const QeGiDrawable* drawable) {
  if (!mayDrawNested(drawable)) return false;
  DrawingScope drawing(*this, drawable);
  // Traits are set before the drawing because the primitives take those in force. An invisible
  // drawable stops here and answers false, like one refused by mayDrawNested.
  if (drawable->setTraits(&m_traits) & QeGiDrawable::kDrawableIsInvisible) return false;
  drawable->drawWorld(this);
  return true;
}

// A drawable still being drawn further up may not be entered again, so a block that contains
// itself ends instead of recursing without end. The comparison is by address, and drawing the same
// drawable twice in succession is allowed.
bool QeGiWorldDrawImpl::mayDrawNested(const QeGiDrawable* drawable) const {
  return drawable && m_drawing.size() < kMaxNesting &&
         std::find(m_drawing.begin(), m_drawing.end(), drawable) == m_drawing.end();
}

// Unlike draw, this ignores the invisible flag, so an invisible entity still yields its
// primitives. Being on the m_drawing stack, the drawable is refused if its own contents try to
// draw it again.
bool QeGiWorldDrawImpl::drawTopLevel(const QeGiDrawable* drawable) {
  if (!drawable) return false;
  const QeGiTraitsData saved = m_traits.data;
  m_drawing.push_back(drawable);
  try {
    drawable->setTraits(&m_traits);
    drawable->drawWorld(this);
  } catch (...) {
    m_drawing.pop_back();
    m_traits.data = saved;
    // The generation moves forward rather than back to its saved value, since the traits have
    // changed once more. The exception path repeats the normal clean-up, so a receiver used again
    // starts with the stack and traits it had before.
    ++m_traits.generation;
    throw;
  }
  m_drawing.pop_back();
  m_traits.data = saved;
  ++m_traits.generation;
  return true;
}

// ---------------------------------------------------------------------------
// Geometry helpers

namespace qegi {

// For (0,0), (2,0), (0,2) the cross product n is (0,0,4) and n2 is 16; toCenter is (32,32,0) / 32,
// so the centre is (1,1) and the radius the square root of 2. On failure the outputs are left
// untouched.
bool circleThrough(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, QeGePoint3d& center,
                   double& radius, QeGeVector3d& normal) {
  const QeGeVector3d ab = b - a;
  const QeGeVector3d ac = c - a;
  const QeGeVector3d n = ab.crossProduct(ac);
  const double n2 = n.dotProduct(n);
  // n2 is the product of the squared side lengths times the squared sine of the angle between
  // them, so for large triangles this refuses sines up to 1e-10. For small ones the 1.0 makes the
  // limit absolute. Coincident points give zero and fail too.
  if (n2 <= 1e-20 * std::max(1.0, ab.dotProduct(ab) * ac.dotProduct(ac))) return false;
  // Circumcentre of the triangle.
  const QeGeVector3d toCenter =
      (n.crossProduct(ab) * ac.dotProduct(ac) + ac.crossProduct(n) * ab.dotProduct(ab)) / (2.0 * n2);
  center = a + toCenter;
  radius = toCenter.length();
  normal = n / std::sqrt(n2);
  return true;
}

bool arcThrough(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, QeGePoint3d& center,
                double& radius, QeGeVector3d& normal, QeGeVector3d& startVector, double& sweep) {
  if (!circleThrough(a, b, c, center, radius, normal)) return false;
  startVector = a - center;
  const QeGeVector3d endVector = c - center;
  // The normal of a→b→c already turns the arc counter-clockwise.
  sweep = std::atan2(startVector.crossProduct(endVector).dotProduct(normal), startVector.dotProduct(endVector));
  // atan2 gives the short way round, signed. For (1,0), (0,1), (0,-1) it answers -90 degrees;
  // adding a full turn gives 270, the sweep that really passes through the middle point. The
  // result is always above zero.
  if (sweep <= 0.0) sweep += kTwoPi;
  return true;
}

void textBox(const QeGiContext* context, const QeGiTextStyle& style, const QeString& message, std::int32_t length,
             const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
             QeGePoint3d corners[4]) {
  QeGePoint3d minPoint;
  QeGePoint3d maxPoint;
  // A negative length takes the whole message, and a longer one is cut to it, so the extents never
  // read past the string.
  const std::int32_t count = length < 0 ? message.length() : std::min<std::int32_t>(length, message.length());
  if (context) {
    context->textExtents(style, message.c_str(), count, 0, minPoint, maxPoint);
  } else {
    // A context without a database serves here, so its settings are the built-in fallbacks and not
    // those of a drawing.
    QeGiContextForDbDatabase plain;
    plain.textExtents(style, message.c_str(), count, 0, minPoint, maxPoint);
  }
  QeGeVector3d xAxis = direction;
  if (xAxis.length() < 1e-12) xAxis = QeGeVector3d(1.0, 0.0, 0.0);
  xAxis.normalize();
  QeGeVector3d zAxis = normal.length() < 1e-12 ? QeGeVector3d(0.0, 0.0, 1.0) : normal.normal();
  QeGeVector3d yAxis = zAxis.crossProduct(xAxis);
  // A direction along the normal leaves no cross product; a perpendicular of the normal then keeps
  // the box from collapsing and the normalizing from dividing by zero.
  if (yAxis.length() < 1e-12) yAxis = zAxis.perpVector();
  yAxis.normalize();
  // The corners run round the box from its minimum. With extents (0,0) to (4,1), position (10,5),
  // direction +Y and normal +Z, the y axis is -X and the corners are (10,5), (10,9), (9,9) and
  // (9,5).
  corners[0] = position + xAxis * minPoint.x + yAxis * minPoint.y;
  corners[1] = position + xAxis * maxPoint.x + yAxis * minPoint.y;
  corners[2] = position + xAxis * maxPoint.x + yAxis * maxPoint.y;
  corners[3] = position + xAxis * minPoint.x + yAxis * maxPoint.y;
}

}  // namespace qegi
