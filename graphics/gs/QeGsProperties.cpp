/*
 * Keeps copies of what drawables report through their traits and decides when those copies are
 * stale. An update goes through updateCache, which compares the drawable with the one remembered,
 * asks isChanged to read it again, and calls dropCache and buildCache where needed. The viewport's
 * object fills its own record first, then opens the ids found there and updates one member for
 * each flagged kind. Display works from these copies, so an update has to come before it. Creation
 * by kind and by class name share a single table.
 */
#include "graphics/gs/QeGsProperties.h"

#include <string_view>

#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

// ---------------------------------------------------------------------------
// The shared base.

QeSmartPtr<QeGsProperties> QeGsProperties::propertiesOfKind(std::uint32_t) const { return nullptr; }

// Binds this object to a drawable, or clears the binding for null. Null also drops the open
// function, so a caller relying on one has to set it again before the next use. The drawable and
// the opener are kept as plain pointers and nothing here extends their lives.
void QeGsProperties::setUnderlyingDrawable(const QeGiDrawable* drawable, QeGsDrawableSource* opener) {
  if (!drawable) {
    m_id = QeOpaqueId();
    m_pointer = nullptr;
    m_given = nullptr;
    m_opener = nullptr;
    m_open = nullptr;
    m_heldById = false;
    return;
  }
  // A persistent drawable is remembered by id and opened again when needed, so m_pointer stays
  // null for it. Any other drawable is remembered by address and must outlive the binding.
  m_heldById = drawable->isPersistentDrawable();
  m_id = m_heldById ? drawable->drawableId() : QeOpaqueId();
  m_pointer = m_heldById ? nullptr : drawable;
  m_opener = opener;
  // Kept for both sorts of drawable, because isDifferentDrawable compares addresses;
  // underlyingDrawable does not read through it.
  m_given = drawable;
  m_drawableKind = drawable->drawableKind();
}

bool QeGsProperties::hasDrawable() const { return m_given && (m_heldById ? !m_id.isNull() : m_pointer != nullptr); }

// The result owns whatever was opened by id, so the caller must keep the Opened object for as long
// as it uses the drawable pointer inside. A null id, no means of opening, or a failed open all
// give an Opened that tests false.
QeGsProperties::Opened QeGsProperties::underlyingDrawable() const {
  Opened opened;
  if (!m_heldById) {
    opened.drawable = m_pointer;
    return opened;
  }
  if (m_id.isNull()) return opened;
  // The open function wins outright: when it is set and returns nothing, the opener is not tried
  // as a second choice.
  if (m_open)
    opened.held = m_open(m_id);
  else if (m_opener)
    opened.held = m_opener->open(m_id);
  if (opened.held) opened.drawable = opened.held->drawable();
  return opened;
}

// The steps depend on their order. The staleness test needs the old binding, so the new drawable
// is bound only after it, and a cache that is still good returns before the binding or the build
// count is touched.
bool QeGsProperties::updateCache(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) {
  if (!(flags & propertiesKind())) return false;
  // The address comparison comes first because isChanged opens the drawable and reads all its
  // traits again. A null drawable differs from any bound one, so passing null drops the cache.
  if (hasDrawable() && (isDifferentDrawable(drawable) || isChanged())) dropCache();
  if (hasCache()) return false;
  setUnderlyingDrawable(drawable, view ? view->drawableOpener() : nullptr);
  if (!drawable) return false;
  // An exception from here leaves the build uncounted while the drawable is already bound. The
  // next update with the same drawable finds no complete cache and tries again.
  buildCache(*drawable);
  ++m_builds;
  return true;
}

namespace {

// Makes a fresh traits object at each call and lets the drawable write into it. Comparisons rely
// on this: the new values never land in the object that holds the cached ones. The class name has
// to match T.
template <class T>
QeSmartPtr<T> traitsFilledBy(const QeGiDrawable& drawable, const char16_t* className) {
  QeSmartPtr<T> traits = qegsNewTraits<T>(className);
  drawable.setTraits(traits.get());
  return traits;
}

bool sameColor(const QeEntityColor& a, const QeEntityColor& b) { return a.rawColor() == b.rawColor(); }

// The kind must be equal, not merely share a bit, so a mask of several kinds gives null. The
// const_cast lets a const lookup hand out an object that can be modified.
template <class T>
QeSmartPtr<QeGsProperties> selfIf(const T* self, std::uint32_t kind) {
  return kind == self->propertiesKind() ? QeSmartPtr<QeGsProperties>(const_cast<T*>(self)) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Backgrounds.

QeSmartPtr<QeGsProperties> QeGsBackgroundProperties::propertiesOfKind(std::uint32_t kind) const {
  return selfIf(this, kind);
}

void QeGsBackgroundProperties::update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) {
  updateCache(drawable, view, flags);
}

// Both go together, since m_background was created for the kind of data held in m_data.
void QeGsBackgroundProperties::dropCache() {
  m_data = nullptr;
  m_background = nullptr;
}

// An unknown kind throws before either field is set, so hasCache stays false after the error.
void QeGsBackgroundProperties::buildCache(const QeGiDrawable& drawable) {
  const int kind = drawable.drawableKind();
  const int index = qegsBackgroundKindIndex(kind);
  if (index < 0) throw QeError(eQeInvalidInput);
  m_data = qegsBackgroundTraitsOf(drawable, qegsBackgroundTraitsClassName(kind));
  m_background = qegsCreateBackground(index);
}

// Reads the drawable again and compares only the fields that the cached kind uses. Anything that
// prevents the comparison, such as no cache or a drawable that cannot be opened, counts as
// changed.
bool QeGsBackgroundProperties::isChanged() const {
  if (!m_data || !hasDrawable()) return true;
  Opened opened = underlyingDrawable();
  if (!opened) return true;
  // The class name comes from the cached kind, so both sides of the comparison are of the same
  // traits class.
  const QeSmartPtr<QeGiBackgroundTraitsImpl> now =
      qegsBackgroundTraitsOf(*opened.drawable, qegsBackgroundTraitsClassName(m_data->kind()));
  const QeGiBackgroundTraitsImpl& was = *m_data;
  const auto colorsEqual = [&](int count) {
    for (int i = 0; i < count; ++i)
      if (!sameColor(now->colors[i], was.colors[i])) return false;
    return true;
  };
  const auto valuesEqual = [&](int count) {
    for (int i = 0; i < count; ++i)
      if (now->values[i] != was.values[i]) return false;
    return true;
  };
  // The counts are the number of leading array entries that matter to each kind: a gradient
  // compares three colours and three values, a solid one colour, so a difference in the second
  // colour of a solid background causes no rebuild.
  switch (was.kind()) {
    case QeGiBackgroundTraitsImpl::kSolid:
      return !colorsEqual(1);
    case QeGiBackgroundTraitsImpl::kGradient:
      return !(colorsEqual(3) && valuesEqual(3));
    case QeGiBackgroundTraitsImpl::kImage:
      return !(now->imageFileName == was.imageFileName && now->imageFlags[0] == was.imageFlags[0] &&
               now->imageFlags[1] == was.imageFlags[1] && now->imageFlags[2] == was.imageFlags[2] &&
               valuesEqual(4));
    case QeGiBackgroundTraitsImpl::kGroundPlane:
      return !colorsEqual(6);
    case QeGiBackgroundTraitsImpl::kSky: {
      // The sun's direction counts as a vector, within the tolerance.
      QeGiSkyRecord a = now->sky, b = was.sky;
      const QeGeVector3d sunA(a.sunDirection[0], a.sunDirection[1], a.sunDirection[2]);
      const QeGeVector3d sunB(b.sunDirection[0], b.sunDirection[1], b.sunDirection[2]);
      // The directions are zeroed in the two local copies so that the exact record comparison
      // covers all the other fields, while the direction is compared separately as a vector.
      for (int i = 0; i < 3; ++i) a.sunDirection[i] = b.sunDirection[i] = 0.0;
      return !(a == b && sunA.isEqualTo(sunB));
    }
    default:
      return true;
  }
}

void QeGsBackgroundProperties::display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer,
                                       QeGsBackgroundOutput* output, std::uint32_t flags) {
  if (!(flags & kBackground)) return;
  QeGiVisualStyleDataContainer style;
  const bool hasStyle = view.testKind4Value(style);
  // A view without a style draws its background; only a style that is present and lacks this bit
  // suppresses it.
  if (hasStyle && !style.traitFlag(QeGiVisualStyleProperties::kDisplaySettings, 0x1)) return;
  if (!m_background || !m_data) return;
  // The drawing uses the cached data, but the drawable must still open, and it is held open until
  // the background has been drawn.
  Opened opened = underlyingDrawable();
  if (!opened) return;
  m_background->display(view, *m_data, output, vectorizer);
}

// ---------------------------------------------------------------------------
// Visual styles.

QeSmartPtr<QeGsProperties> QeGsVisualStyleProperties::propertiesOfKind(std::uint32_t kind) const {
  return selfIf(this, kind);
}

void QeGsVisualStyleProperties::update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) {
  updateCache(drawable, view, flags);
}

// The id is copied out before the temporary traits object is released at the end of the statement.
void QeGsVisualStyleProperties::buildCache(const QeGiDrawable& drawable) {
  m_styleId = traitsFilledBy<QeGiVisualStyleTraitsImpl>(drawable, u"QeGiVisualStyleTraitsImpl")->visualStyle;
}

// Compares only which style the id refers to. An edit inside the style that keeps its id does not
// show up here.
bool QeGsVisualStyleProperties::isChanged() const {
  if (!m_styleId || !hasDrawable()) return true;
  Opened opened = underlyingDrawable();
  if (!opened) return true;
  const QeOpaqueId now =
      traitsFilledBy<QeGiVisualStyleTraitsImpl>(*opened.drawable, u"QeGiVisualStyleTraitsImpl")->visualStyle;
  return now.stub() != m_styleId->stub();
}

void QeGsVisualStyleProperties::display(QeGsViewImpl&, QeGiBaseVectorizerImpl* vectorizer, QeGsBackgroundOutput*,
                                        std::uint32_t flags) {
  if ((flags & kVisualStyle) && m_styleId && vectorizer) vectorizer->setViewVisualStyle(*m_styleId);
}

// This style is stored apart from the cached id: dropCache clears the id and leaves the style in
// place.
void QeGsVisualStyleProperties::setStyle(const QeGiVisualStyle& style) {
  QeGiVisualStyle::assign(m_style, style);
  m_hasStyle = true;
}

// Without a stored style the output is left as the caller passed it, so hasStyle tells whether it
// was written.
void QeGsVisualStyleProperties::copyStyleTo(QeGiVisualStyle& out) const {
  if (m_hasStyle) QeGiVisualStyle::assign(out, m_style);
}

// ---------------------------------------------------------------------------
// Viewports.

bool QeGsViewportRecord::sameAs(const QeGsViewportRecord& other) const {
  // Ids are compared by stub and numbers exactly, so a brightness going from 50.0 to 50.001 counts
  // as a change.
  return background.stub() == other.background.stub() && defaultLightingOn == other.defaultLightingOn &&
         defaultLightingType == other.defaultLightingType && sameColor(ambientLightColor, other.ambientLightColor) &&
         brightness == other.brightness && contrast == other.contrast &&
         renderEnvironment.stub() == other.renderEnvironment.stub() &&
         renderSettings.stub() == other.renderSettings.stub() && visualStyle.stub() == other.visualStyle.stub();
}

namespace {

// Both buildCache and isChanged read through this function, so a field added to the record is
// filled the same way on both sides. It takes part in change detection only once sameAs compares
// it too.
QeGsViewportRecord viewportRecordOf(const QeGiDrawable& drawable) {
  const QeSmartPtr<QeGiViewportTraitsImpl> traits =
      traitsFilledBy<QeGiViewportTraitsImpl>(drawable, u"QeGiViewportTraitsImpl");
  QeGsViewportRecord record;
  record.background = traits->background;
  record.defaultLightingOn = traits->defaultLightingOn;
  record.defaultLightingType = traits->defaultLightingType;
  record.ambientLightColor = traits->ambientLightColor;
  record.brightness = traits->brightness;
  record.contrast = traits->contrast;
  record.renderEnvironment = traits->renderEnvironment;
  record.renderSettings = traits->renderSettings;
  record.visualStyle = traits->visualStyle;
  record.toneOperatorParameters = traits->toneOperatorParameters;
  return record;
}

// The order is shared with m_members, with the ids array in update and with the fixed indexes in
// display. Reordering one means reordering all of them.
constexpr std::uint32_t kMemberKinds[4] = {QeGsProperties::kBackground, QeGsProperties::kVisualStyle,
                                           QeGsProperties::kRenderEnvironment, QeGsProperties::kRenderSettings};

}  // namespace

// Looks for an exact kind, not a mask: 4 gives 1, while 6 or the viewport's own kind 1 gives -1.
int QeGsViewportProperties::memberIndex(std::uint32_t kind) {
  for (int i = 0; i < 4; ++i)
    if (kMemberKinds[i] == kind) return i;
  return -1;
}

// A known kind may still give null when its member has not been updated yet or its id was null.
QeSmartPtr<QeGsProperties> QeGsViewportProperties::propertiesOfKind(std::uint32_t kind) const {
  if (kind == kViewport) return selfIf(this, kind);
  const int index = memberIndex(kind);
  return index < 0 ? nullptr : m_members[index];
}

// Members go with the record, so a change to any compared viewport value makes every member start
// afresh, even one whose id stayed the same.
void QeGsViewportProperties::dropCache() {
  m_record.reset();
  for (QeGsPropertiesPtr& member : m_members) member = nullptr;
}

void QeGsViewportProperties::buildCache(const QeGiDrawable& drawable) { m_record = viewportRecordOf(drawable); }

bool QeGsViewportProperties::isChanged() const {
  if (!m_record || !hasDrawable()) return true;
  Opened opened = underlyingDrawable();
  if (!opened) return true;
  return !viewportRecordOf(*opened.drawable).sameAs(*m_record);
}

// The viewport bit is required even to refresh a member: flags 3 update the record and the
// background, flags 2 alone do nothing. If the record was rebuilt, members whose bits are missing
// stay null until an update asks for them.
void QeGsViewportProperties::update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) {
  if (!(flags & kViewport)) return;
  updateCache(drawable, view, flags);
  // With neither a view nor an open function there is no way to turn the recorded ids into
  // drawables, so the members are left as they are.
  if (!m_record || !hasDrawable() || (!view && !openFunction())) return;
  const QeOpaqueId ids[4] = {m_record->background, m_record->visualStyle, m_record->renderEnvironment,
                             m_record->renderSettings};
  for (int i = 0; i < 4; ++i)
    if (flags & kMemberKinds[i]) updateMember(kMemberKinds[i], ids[i], view, flags);
}

// The kind must come from kMemberKinds, since the index is used unchecked, and its bit must be
// among the flags or the member's own update returns at once.
void QeGsViewportProperties::updateMember(std::uint32_t kind, const QeOpaqueId& id, QeGsViewImpl* view,
                                          std::uint32_t flags) {
  QeGsPropertiesPtr& member = m_members[memberIndex(kind)];
  if (id.isNull()) {
    member = nullptr;
    return;
  }
  // Lives to the end of the function, which keeps the opened drawable valid while the member reads
  // its traits.
  std::unique_ptr<Held> held;
  if (openFunction())
    held = openFunction()(id);
  else if (QeGsDrawableSource* opener = view ? view->drawableOpener() : nullptr)
    held = opener->open(id);
  const QeGiDrawable* opened = held ? held->drawable() : nullptr;
  // A member whose object can no longer be opened is removed, so display does not go on showing
  // its old values.
  if (!opened) {
    member = nullptr;
    return;
  }
  if (!member) member = qegsNewProperties(kind);
  // Set before the update, because the member's isChanged may have to open its drawable by id
  // during that call. An empty function is passed on too, which sends the member back to the
  // view's opener.
  member->setOpenFunction(openFunction());
  member->update(opened, view, flags);
}

// Each member depends on its own bit, and the viewport bit is not looked at. The visual style is
// handed to the vectorizer before the background is drawn.
void QeGsViewportProperties::display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer,
                                     QeGsBackgroundOutput* output, std::uint32_t flags) {
  const QeGsPropertiesPtr& background = m_members[0];
  if ((flags & kVisualStyle) && m_members[1]) m_members[1]->display(view, vectorizer, output, flags);
  if ((flags & kBackground) && background) {
    bool skip = view.userGiContext() && view.contextFlag1();
    // An image background may ask to be left out.
    if (!skip && background->drawableKind() == QeGiBackgroundTraitsImpl::kImage) {
      // Only the returned flags matter here, so no traits object is passed. The drawable has to be
      // opened for this question because the answer is not part of the cache.
      Opened opened = background->underlyingDrawable();
      skip = opened && (opened.drawable->setTraits(nullptr) & 0x1);
    }
    if (!skip) background->display(view, vectorizer, output, flags);
  }
  if ((flags & kRenderEnvironment) && m_members[2]) m_members[2]->display(view, vectorizer, output, flags);
  if ((flags & kRenderSettings) && m_members[3]) m_members[3]->display(view, vectorizer, output, flags);
}

// ---------------------------------------------------------------------------
// Render settings and environment.

QeSmartPtr<QeGsProperties> QeGsRenderSettingsProperties::propertiesOfKind(std::uint32_t kind) const {
  return selfIf(this, kind);
}

void QeGsRenderSettingsProperties::update(const QeGiDrawable* drawable, QeGsViewImpl* view, std::uint32_t flags) {
  updateCache(drawable, view, flags);
}

void QeGsRenderSettingsProperties::buildCache(const QeGiDrawable& drawable) {
  m_record = traitsFilledBy<QeGiMentalRayRenderSettingsTraitsImpl>(drawable, u"QeGiMentalRayRenderSettingsTraitsImpl")
                 ->record;
}

bool QeGsRenderSettingsProperties::isChanged() const {
  if (!m_record || !hasDrawable()) return true;
  Opened opened = underlyingDrawable();
  if (!opened) return true;
  const QeSmartPtr<QeGiMentalRayRenderSettingsTraitsImpl> now = traitsFilledBy<QeGiMentalRayRenderSettingsTraitsImpl>(
      *opened.drawable, u"QeGiMentalRayRenderSettingsTraitsImpl");
  return qegsRenderSettingsDiffer(now->record, *m_record);
}

// Splits the view's device rectangle into 8 by 8 cells. For a rectangle of 800 by 400, across is
// 100 long and up is 50; the cell at row 1, column 2 starts 200 across and 50 up, and its colour
// index is (1 + 2 + 3) % 5 = 1, navy.
void QeGsRenderSettingsProperties::display(QeGsViewImpl& view, QeGiBaseVectorizerImpl* vectorizer,
                                           QeGsBackgroundOutput* output, std::uint32_t flags) {
  (void)vectorizer;
  if (!(flags & kRenderSettings) || !m_record || !m_record->extraFlag) return;
  QeGePoint3d corners[5];
  qegsViewDeviceRectangle(view, corners);
  const QeGeVector3d across = (corners[1] - corners[0]) / 8.0;
  const QeGeVector3d up = (corners[3] - corners[0]) / 8.0;
  // A view with no width or no height on the device has no cells to fill.
  if (across.length() <= 1e-300 || up.length() <= 1e-300) return;
  // Green, navy, black, grey, maroon by (row + column + 3) modulo 5.
  static constexpr std::uint32_t kColors[5] = {0xC2008000u, 0xC2000080u, 0xC2000000u, 0xC2808080u, 0xC2800000u};
  // Cells are sent only to an output that says it takes polygons of one colour.
  const bool direct = output && (output->backgroundFlags() & QeGsBackgroundOutput::kOneColorPolygons);
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const QeGePoint3d origin = corners[0] + across * column + up * row;
      const QeGePoint3d cell[4] = {origin, origin + across, origin + across + up, origin + up};
      const QeEntityColor color(kColors[(row + column + 3) % 5]);
      if (direct) output->polygon(4, cell, color);
    }
  }
}

QeSmartPtr<QeGsProperties> QeGsRenderEnvironmentProperties::propertiesOfKind(std::uint32_t kind) const {
  return selfIf(this, kind);
}

void QeGsRenderEnvironmentProperties::update(const QeGiDrawable* drawable, QeGsViewImpl* view,
                                             std::uint32_t flags) {
  updateCache(drawable, view, flags);
}

// Keeps the filled traits object itself rather than copying its fields, which works because
// traitsFilledBy makes a new one for each call.
void QeGsRenderEnvironmentProperties::buildCache(const QeGiDrawable& drawable) {
  m_record = traitsFilledBy<QeGiRenderEnvironmentTraitsImpl>(drawable, u"QeGiRenderEnvironmentTraitsImpl");
}

bool QeGsRenderEnvironmentProperties::isChanged() const {
  if (!m_record || !hasDrawable()) return true;
  Opened opened = underlyingDrawable();
  if (!opened) return true;
  const QeSmartPtr<QeGiRenderEnvironmentTraitsImpl> now =
      traitsFilledBy<QeGiRenderEnvironmentTraitsImpl>(*opened.drawable, u"QeGiRenderEnvironmentTraitsImpl");
  const QeGiRenderEnvironmentTraitsImpl& was = *m_record;
  if (now->fogEnabled != was.fogEnabled || now->fogBackground != was.fogBackground ||
      !sameColor(now->fogColor, was.fogColor) || now->nearDistance != was.nearDistance ||
      now->farDistance != was.farDistance || now->nearDensity != was.nearDensity ||
      now->farDensity != was.farDensity)
    return true;
  const QeGiMaterialTexture* a = was.environmentMap();
  const QeGiMaterialTexture* b = now->environmentMap();
  // If either map is missing, the pointers differ only when the other exists: two missing maps
  // count as equal, one missing map as a change.
  if (!a || !b) return a != b;
  return !a->isEqualTo(b);
}

// ---------------------------------------------------------------------------
// Creation.

namespace {

template <class T>
QeRxObjectPtr newProperties() {
  return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<T>()), kQeAdoptRef);
}

// One row serves both lookups, by kind and by class name. Each make function must produce a class
// derived from QeGsProperties, because qegsNewProperties casts the result without a check.
struct Creator {
  const char16_t* name;
  std::uint32_t kind;
  QeRxObjectPtr (*make)();
};
constexpr Creator kCreators[] = {
    {u"QeGsBackgroundProperties", QeGsProperties::kBackground, &newProperties<QeGsBackgroundProperties>},
    {u"QeGsVisualStyleProperties", QeGsProperties::kVisualStyle, &newProperties<QeGsVisualStyleProperties>},
    {u"QeGsViewportProperties", QeGsProperties::kViewport, &newProperties<QeGsViewportProperties>},
    {u"QeGsRenderEnvironmentProperties", QeGsProperties::kRenderEnvironment,
     &newProperties<QeGsRenderEnvironmentProperties>},
    {u"QeGsRenderSettingsProperties", QeGsProperties::kRenderSettings, &newProperties<QeGsRenderSettingsProperties>},
};

}  // namespace

// Matches a single exact kind; a combination of bits or an unknown value gives null.
QeGsPropertiesPtr qegsNewProperties(std::uint32_t kind) {
  for (const Creator& creator : kCreators) {
    if (creator.kind != kind) continue;
    QeRxObjectPtr made = creator.make();
    // The local pointer keeps the new object alive until the returned one has been constructed
    // from it.
    return QeGsPropertiesPtr(static_cast<QeGsProperties*>(made.get()));
  }
  return nullptr;
}

// Returns the function without calling it. Names are compared by content, so the caller's string
// need not be the one in the table; null gives null.
QeRxObjectPtr (*qegsPropertiesCreator(const char16_t* className))() {
  if (!className) return nullptr;
  for (const Creator& creator : kCreators)
    if (std::u16string_view(creator.name) == className) return creator.make;
  return nullptr;
}
