/*
 * Implements the face, edge and display parts of a graphics visual style: their starting colors,
 * their flag words and their answers to run-time class queries. A value setter stores its value
 * and, when asked, also raises the matching modifier bit, so value and bit can be changed apart.
 * The three class pointers are shared by the whole file: the init function at the end fills them
 * from the class table, and the descriptor and protocol methods read them. Until then
 * classDescriptor falls back to the static class of the part.
 */
#include "database/render/QeGiVisualStyleParts.h"

#include "database/core/QeDbClassRows.h"
#include "kernel/QeRxClass.h"

namespace {

namespace B = QeGiVisualStyleModifierBits;

QeRxClass* g_faceClass = nullptr;
QeRxClass* g_edgeClass = nullptr;
QeRxClass* g_displayClass = nullptr;

// Changes just the bits in flag and keeps the rest, so flag may hold several bits. With word 5 and
// flag 3, on gives 7 and off gives 4.
void setBits(std::uint32_t& word, std::uint32_t flag, bool on) {
  if (on) word |= flag;
  else word &= ~flag;
}

// Asks for a protocol on the part's own row class first and on its graphics class second, so an
// answer found on the row class wins. Null means neither had one, and the callers then go on to
// the QeRxObject lookup.
QeRxObject* partProtocol(const QeRxObject* part, const QeRxClass* own, const QeRxClass* face,
                         const QeRxClass* asked) {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(part, own, asked)) return answer;
  return QeRxQueryOwnProtocol(part, face, asked);
}

// These three are passed to the class rows as creators, so they share one signature and return the
// base pointer.
QeRxObjectPtr makeFace() { return QeRxObjectImpl<QeGiFaceStyleImpl>::createObject(); }
QeRxObjectPtr makeEdge() { return QeRxObjectImpl<QeGiEdgeStyleImpl>::createObject(); }
QeRxObjectPtr makeDisplay() { return QeRxObjectImpl<QeGiDisplayStyleImpl>::createObject(); }

}  // namespace

// ---------------------------------------------------------------------------
// Face

QeGiFaceStyleImpl::QeGiFaceStyleImpl() { m_monoColor.setRgb(255, 255, 255); }

// Unlike classDescriptor this has no fallback, so it returns null before the classes are set up.
QeRxClass* QeGiFaceStyleImpl::implDesc() { return g_faceClass; }
QeRxClass* QeGiFaceStyleImpl::classDescriptor() const { return g_faceClass ? g_faceClass : desc(); }
QeRxObject* QeGiFaceStyleImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = partProtocol(this, g_faceClass, desc(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

void QeGiFaceStyleImpl::setModifierFlag(std::uint32_t flag, bool on) { setBits(m_modifiers, flag, on); }

// Passing false for enable stores the opacity but leaves the modifier bit as it was; it does not
// clear it. Clearing goes through setModifierFlag.
void QeGiFaceStyleImpl::setOpacity(double opacity, bool enable) {
  m_opacity = opacity;
  if (enable) m_modifiers |= B::kFaceOpacity;
}

void QeGiFaceStyleImpl::setSpecularAmount(double amount, bool enable) {
  m_specularAmount = amount;
  if (enable) m_modifiers |= B::kFaceSpecular;
}

// Without switchMode the color is stored and the current color mode stays in force.
void QeGiFaceStyleImpl::setMonoColor(const QeCmColorBase& color, bool switchMode) {
  m_monoColor = color;
  if (switchMode) m_colorMode = B::kMonoColorMode;
}

// ---------------------------------------------------------------------------
// Edge

QeGiEdgeStyleImpl::QeGiEdgeStyleImpl() {
  m_edgeColor.setColorMethod(QeCm::kForeground);
  m_silhouetteColor.setColorMethod(QeCm::kForeground);
  m_intersectionColor.setColorMethod(QeCm::kForeground);
  // The obscured color alone starts with the method kNone, where the other three start as
  // foreground.
  m_obscuredColor.setColorMethod(QeCm::kNone);
}

QeRxClass* QeGiEdgeStyleImpl::implDesc() { return g_edgeClass; }
QeRxClass* QeGiEdgeStyleImpl::classDescriptor() const { return g_edgeClass ? g_edgeClass : desc(); }
QeRxObject* QeGiEdgeStyleImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = partProtocol(this, g_edgeClass, desc(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

// The edge keeps two separate flag words. The enable argument of the setters below touches the
// modifiers only, never the styles set here.
void QeGiEdgeStyleImpl::setEdgeStyleFlag(std::uint32_t flag, bool on) { setBits(m_edgeStyles, flag, on); }
void QeGiEdgeStyleImpl::setEdgeModifierFlag(std::uint32_t flag, bool on) { setBits(m_edgeModifiers, flag, on); }

void QeGiEdgeStyleImpl::setEdgeColor(const QeCmColorBase& color, bool enable) {
  m_edgeColor = color;
  if (enable) m_edgeModifiers |= B::kEdgeColor;
}

void QeGiEdgeStyleImpl::setOpacity(double opacity, bool enable) {
  m_opacity = opacity;
  if (enable) m_edgeModifiers |= B::kEdgeOpacity;
}

void QeGiEdgeStyleImpl::setWidth(std::int32_t width, bool enable) {
  m_width = width;
  if (enable) m_edgeModifiers |= B::kEdgeWidth;
}

void QeGiEdgeStyleImpl::setOverhang(std::int32_t overhang, bool enable) {
  m_overhang = overhang;
  if (enable) m_edgeModifiers |= B::kEdgeOverhang;
}

void QeGiEdgeStyleImpl::setJitter(std::int32_t jitter, bool enable) {
  m_jitter = jitter;
  if (enable) m_edgeModifiers |= B::kEdgeJitter;
}

void QeGiEdgeStyleImpl::setPost2010Prop53(std::int32_t value, bool enable) {
  m_post2010Prop53 = value;
  if (enable) m_edgeModifiers |= B::kEdgeProp53;
}

void QeGiEdgeStyleImpl::setHaloGap(std::int32_t gap, bool enable) {
  m_haloGap = gap;
  if (enable) m_edgeModifiers |= B::kEdgeHaloGap;
}

// ---------------------------------------------------------------------------
// Display

QeRxClass* QeGiDisplayStyleImpl::implDesc() { return g_displayClass; }
QeRxClass* QeGiDisplayStyleImpl::classDescriptor() const { return g_displayClass ? g_displayClass : desc(); }
QeRxObject* QeGiDisplayStyleImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = partProtocol(this, g_displayClass, desc(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

void QeGiDisplayStyleImpl::setSettingFlag(std::uint32_t flag, bool on) { setBits(m_settings, flag, on); }

// Rows of the database's class table: the module's start makes them in the
// table's order.
void qegiStylePartsInitClasses() {
  qedbInitRowClass(g_faceClass, qedbClassRow(u"QeGiFaceStyleImpl"), QeGiFaceStyle::desc(), &makeFace);
  qedbInitRowClass(g_edgeClass, qedbClassRow(u"QeGiEdgeStyleImpl"), QeGiEdgeStyle::desc(), &makeEdge);
  qedbInitRowClass(g_displayClass, qedbClassRow(u"QeGiDisplayStyleImpl"), QeGiDisplayStyle::desc(), &makeDisplay);
}

void qegiStylePartsUninitClasses() {
  // Takes the classes down in the reverse of the order in which they were set up.
  qedbUninitRowClass(g_displayClass, qedbClassRow(u"QeGiDisplayStyleImpl"));
  qedbUninitRowClass(g_edgeClass, qedbClassRow(u"QeGiEdgeStyleImpl"));
  qedbUninitRowClass(g_faceClass, qedbClassRow(u"QeGiFaceStyleImpl"));
}
