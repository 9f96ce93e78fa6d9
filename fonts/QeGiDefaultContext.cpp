/*
 * Lays out text character by character, either to draw it or to measure it. walkText is the shared
 * core: it steps through the text, keeps one pen matrix for the main font and one for the big
 * font, and hands each character to a CharacterSink that draws it or collects its box. measureText
 * and drawTextWd resolve the fonts with styleFonts, fill a WalkSetup and start the walk;
 * textExtents puts a cache in front of measuring. The drawText overloads place the text by two
 * axis vectors and then go through drawTextWd, the conveyor one by way of a ConveyorPen and a
 * small chain of transform and extrusion nodes.
 */
#include "fonts/QeGiDefaultContext.h"
#include "fonts/QeGiDefaultContextClass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include "fonts/QeShxFont.h"
#include "fonts/QeTextIterator.h"
#include "fonts/QeTrueTypeFont.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiXform.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {

// x' = a x + b y + tx, y' = c x + d y + ty: text stays in its plane.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine shift(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // this after o.
  Affine operator*(const Affine& o) const {
    // The right operand acts first, so the order matters: shift(10, 0) * scale(2, 2) takes x = 1
    // to 12, while scale(2, 2) * shift(10, 0) takes it to 22. The walk relies on this: multiplying
    // a pen matrix by a shift on the right moves the pen in font units, with scale, lean and flips
    // applied to the step as well.
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
            a * o.tx + b * o.ty + tx, c * o.tx + d * o.ty + ty};
  }
  void apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + b * y + tx;
    oy = c * x + d * y + ty;
  }
  // Only the entries of the x and y rows that matter in the plane are written; the rest keep what
  // a default-constructed matrix holds.
  QeGeMatrix3d matrix() const {
    QeGeMatrix3d m;
    m.entry[0][0] = a;
    m.entry[0][1] = b;
    m.entry[0][3] = tx;
    m.entry[1][0] = c;
    m.entry[1][1] = d;
    m.entry[1][3] = ty;
    return m;
  }
};

// The result is used as a divisor. No font, or a height of practically zero, gives 1.0, so a text
// size of 2.5 then simply becomes a scale of 2.5 instead of a division by zero.
double safeAbove(const QeFont* font) {
  const double above = font ? font->getAbove() : 1.0;
  return std::abs(above) < 1e-10 ? 1.0 : above;
}

constexpr double kMaxOblique = 1.4835298641951802;  // 85 degrees

// Receives each character with its placement; answers the advance.
class CharacterSink {
public:
  virtual ~CharacterSink() = default;
  // second is 0 unless code is the first half of a surrogate pair. The advance is answered in the
  // font's own units, before m, because the walk multiplies it into the pen matrix that m came
  // from. sequence belongs to the font being drawn and is the same object for all its characters
  // in one walk.
  virtual void character(QeFont* font, QeShxSequence* sequence, char16_t code, char16_t second, const Affine& m,
                         const QeTextProperties& props, QeGePoint2d& advance) = 0;
  // A code of shaped or reordered text: QeTrueTypeFont::kGlyphCode + a
  // glyph index, or a character.
  virtual void glyph(QeTrueTypeFont* font, char32_t code, const Affine& m, const QeTextProperties& props,
                     QeGePoint2d& advance) = 0;
};

// Draws into a geometry, each character under its own model transform.
class DrawSink : public CharacterSink {
public:
  // Text going down a conveyor is drawn character by character into it;
  // other geometry is a draw object, which takes their outlines.
  explicit DrawSink(QeGiGeometry& geometry)
      : m_geometry(geometry), m_conveyor(dynamic_cast<QeFontConveyorPen*>(&geometry) != nullptr) {}
  // The SHX test comes first because only drawGlyph takes the sequence. After that the choice is
  // between the plain calls for a conveyor and the Outline calls for a draw object, each with a
  // pair form for surrogates.
  void character(QeFont* font, QeShxSequence* sequence, char16_t code, char16_t second, const Affine& m,
                 const QeTextProperties& props, QeGePoint2d& advance) override {
    m_geometry.pushModelTransform(m.matrix());
    // A font may throw while drawing. The transform is popped on that way out too, otherwise
    // whatever is drawn next into the geometry would still sit at this character's place.
    try {
      auto* shx = dynamic_cast<QeShxFont*>(font);
      auto* trueType = dynamic_cast<QeTrueTypeFont*>(font);
      if (shx) shx->drawGlyph(code, advance, &m_geometry, props, sequence);
      else if (trueType && second && m_conveyor)
        trueType->drawCharacterPair(code, second, advance, &m_geometry, props);
      else if (trueType && second)
        trueType->drawCharacterOutlinePair(code, second, advance, &m_geometry, props);
      else if (m_conveyor) font->drawCharacter(code, advance, &m_geometry, props);
      else font->drawCharacterOutline(code, advance, &m_geometry, props);
    } catch (...) {
      m_geometry.popModelTransform();
      throw;
    }
    m_geometry.popModelTransform();
  }
  void glyph(QeTrueTypeFont* font, char32_t code, const Affine& m, const QeTextProperties& props,
             QeGePoint2d& advance) override {
    m_geometry.pushModelTransform(m.matrix());
    try {
      // The last argument asks for outlines, which is what a draw object takes; a conveyor gets
      // the glyph itself.
      font->drawShaped(code, advance, &m_geometry, props, !m_conveyor);
    } catch (...) {
      m_geometry.popModelTransform();
      throw;
    }
    m_geometry.popModelTransform();
  }

private:
  // Held by reference, so the geometry must outlive the sink.
  QeGiGeometry& m_geometry;
  bool m_conveyor;
};

// Collects the boxes of the characters as the fonts' extents give them.
class ExtentsSink : public CharacterSink {
public:
  // The bounds start inverted, so the first point added replaces both ends. Until then minX >
  // maxX, and valid() answers false.
  double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;

  void character(QeFont* font, QeShxSequence* sequence, char16_t code, char16_t second, const Affine& m,
                 const QeTextProperties& props, QeGePoint2d& advance) override {
    char32_t full = code;
    // Joins the two halves of a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600.
    if (second) full = 0x10000 + ((char32_t(code) - 0xD800) << 10) + (char32_t(second) - 0xDC00);
    if (auto* trueType = dynamic_cast<QeTrueTypeFont*>(font)) {
      // Codes below 32 add no box and leave the advance as the caller set it, which is zero in
      // walkText.
      if (full >= 32) glyph(trueType, full, m, props, advance);
      return;
    }
    if (auto* shx = dynamic_cast<QeShxFont*>(font)) {
      const QeShxGlyph* g = shx->buildGlyph(code, props, true, sequence);
      if (!g) {
        advance = QeGePoint2d(0, 0);
        return;
      }
      // For SHX fonts tracking multiplies the advance: 10 units at a factor of 1.5 move the pen by
      // 15. The box below stays that of the strokes, so the extra space after the last character
      // shows in the end point but not in the extents.
      advance = QeGePoint2d(g->advance.x * props.trackingFactor, g->advance.y);
      // A glyph without strokes has inverted extents; it moves the pen but adds no box.
      if (g->extMax.x >= g->extMin.x && g->extMax.y >= g->extMin.y)
        box(m, g->extMin.x, g->extMin.y, g->extMax.x, g->extMax.y);
      std::array<QeShxFont::DecorationLine, 3> lines;
      // The lines are laid out from the glyph's own advance, before tracking; props goes along
      // with it. Each line is added as a box of no height, which is enough to stretch the bounds.
      const int count = QeShxFont::decorationLines(shx->getAbove(), g->advance.x, props, lines);
      for (int i = 0; i < count; ++i) box(m, lines[i].x0, lines[i].y, lines[i].x1, lines[i].y);
      return;
    }
    // Another kind of font: its metrics only.
    advance = QeGePoint2d(0, 0);
    font->getCharacterMetrics(code, advance, nullptr, nullptr, props);
    box(m, 0.0, 0.0, advance.x, font->getAbove());
  }

  // Serves shaped glyph codes as well as the plain TrueType characters that character() passes on.
  void glyph(QeTrueTypeFont* trueType, char32_t code, const Affine& m, const QeTextProperties& props,
             QeGePoint2d& advance) override {
    const QeTrueTypeGlyph* g = trueType->buildGlyph(code, props);
    if (!g) {
      advance = QeGePoint2d(0, 0);
      return;
    }
    // TrueType tracking adds a share of the average width instead of multiplying. With a factor of
    // 1.2 and an average width of 0.5, an advance of 0.6 becomes 0.7, and narrow and wide glyphs
    // gain the same 0.1.
    advance = QeGePoint2d(g->advance.x + (props.trackingFactor - 1.0) * trueType->averageWidth(), g->advance.y);
    // A glyph without an outline, such as a blank, counts with the span of its advance, so blanks
    // at the end of a text still widen the extents.
    if (!g->vertices.empty()) box(m, g->extMin.x, g->extMin.y, g->extMax.x, g->extMax.y);
    else if (g->advance.x != 0.0 || g->advance.y != 0.0) box(m, 0.0, 0.0, g->advance.x, g->advance.y);
    if (!g->vertices.empty()) {
      // One point at the left edge is enough: it pulls the bounds down to the underline or up to
      // the overline, and the glyph's box has already covered the width.
      if (props.has(QeTextProperties::kUnderline)) add(m, g->extMin.x, trueType->getBelow());
      if (props.has(QeTextProperties::kOverline)) add(m, g->extMin.x, 1.2 * trueType->getAbove());
    }
  }

  bool valid() const { return minX <= maxX && minY <= maxY; }

private:
  void add(const Affine& m, double x, double y) {
    double ox, oy;
    m.apply(x, y, ox, oy);
    minX = std::min(minX, ox);
    minY = std::min(minY, oy);
    maxX = std::max(maxX, ox);
    maxY = std::max(maxY, oy);
  }
  // All four corners are needed because m may lean or mirror. A unit square sheared by -0.5
  // reaches from -0.5 (upper left) to 1 (lower right), while the corners (0,0) and (1,1) alone
  // would give 0 to 0.5.
  void box(const Affine& m, double x0, double y0, double x1, double y1) {
    add(m, x0, y0);
    add(m, x1, y0);
    add(m, x1, y1);
    add(m, x0, y1);
  }
};

// The face of the drawing interface the fonts draw into when text goes
// into a conveyor: each primitive goes to the entry point as drawn, and
// the transform node behind it takes the placement of each character.
class ConveyorPen : public QeGiGeometry, public QeFontConveyorPen {
public:
  // The stack starts with the base matrix and is never empty afterwards, which is what lets the
  // other methods call back() without a test. The constructor does not hand the base to the
  // transform node; the node first learns it with the push that DrawSink makes before each
  // character.
  ConveyorPen(QeGiConveyorEntryPoint& entry, QeGiXform& xform, const QeGeMatrix3d& base)
      : m_entry(entry), m_xform(xform), m_stack{base} {}

  QeGiConveyorGeometry& conveyor() override { return out(); }

  QeGeMatrix3d getModelToWorldTransform() const override { return m_stack.back(); }
  QeGeMatrix3d getWorldToModelTransform() const override { return m_stack.back().inverse(); }
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override {
    // The new matrix goes on the right, so it acts before those already on the stack: a
    // character's placement first, then the base. The node has to be told at every change, since
    // primitives are sent on in model coordinates and are transformed only there.
    m_stack.push_back(m_stack.back() * matrix);
    m_xform.setTransform(m_stack.back());
  }
  void pushModelTransformNormal(const QeGeVector3d& normal) override {
    pushModelTransformMatrix(QeGeMatrix3d::planeToWorld(normal));
  }
  void popModelTransform() override {
    // The base stays at the bottom even if there is one pop too many, and the node is set back to
    // whatever is now on top.
    if (m_stack.size() > 1) m_stack.pop_back();
    m_xform.setTransform(m_stack.back());
  }
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override {
    // No extrusion is given here or in the other primitives that have an argument for one; where
    // one is wanted, the AddExtrusion node further down the chain supplies it.
    out().circleProc(center, radius, normal, nullptr);
  }
  void circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) override {
    out().circle3ptProc(a, b, c, nullptr);
  }
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal, const QeGeVector3d& start,
                   double sweep, std::int32_t arcType) override {
    out().circularArcProc(center, radius, normal, start, sweep, arcType, nullptr);
  }
  void circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t arcType) override {
    out().circularArc3ptProc(a, b, c, arcType, nullptr);
  }
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override {
    out().polylineProc(count, points, normal, nullptr, marker);
  }
  void polygon(std::int32_t count, const QeGePoint3d* points) override { out().polygonProc(count, points); }
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edges,
            const QeGiFaceData* faces, const QeGiVertexData* vertexData) override {
    out().meshProc(rows, columns, vertices, edges, faces, vertexData);
  }
  void shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t size, const std::int32_t* faceList,
             const QeGiEdgeData* edges, const QeGiFaceData* faces, const QeGiVertexData* vertexData) override {
    out().shellProc(count, vertices, size, faceList, edges, faces, vertexData);
  }
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) override {
    out().ellipArcProc(arc, endPoints, arcType, nullptr);
  }
  void xline(const QeGePoint3d& a, const QeGePoint3d& b) override { out().xlineProc2(a, b); }
  void ray(const QeGePoint3d& a, const QeGePoint3d& b) override { out().rayProc2(a, b); }
  // Fonts draw neither text nor drawables.
  void text(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, double, double, double,
            const QeString&) override {}
  void textStyled(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                  const QeGiTextStyle&) override {}
  void worldLine(const QeGePoint3d*) override {}
  bool draw(const QeGiDrawable*) override { return false; }
  void pushClipBoundary(QeGiClipBoundary*) override {}
  void popClipBoundary() override {}

private:
  // Asked for at each call and not stored, so the primitive goes wherever the entry point leads at
  // that moment.
  QeGiConveyorGeometry& out() { return m_entry.destGeometry(); }

  QeGiConveyorEntryPoint& m_entry;
  QeGiXform& m_xform;
  std::vector<QeGeMatrix3d> m_stack;
};

// The input of one walk. style is null by default and is dereferenced at once, so it must be set
// first and stay alive until walkText returns. fonts has to be kept as long, because the walk
// works with plain pointers taken from it.
struct WalkSetup {
  QeStyleFonts fonts;
  const QeGiTextStyle* style = nullptr;
  std::uint32_t flags = 0;
  std::int32_t quality = 50;
  bool draft = false;
  bool flag80 = false;
  // Lets the style's underline, overline and strike-through bits apply at the start even when the
  // text is not raw.
  bool extents = false;
  bool centerVertical = false;
};

// Walks the text through the iterator, placing each character for the
// font it is drawn with and carrying the other font's pen along; answers
// the end position. base places the text (scaled for the main font).
QeGePoint2d walkText(const WalkSetup& w, const char16_t* text, int length, const Affine& placement,
                     CharacterSink& sink) {
  const QeGiTextStyle& style = *w.style;
  QeFont* font = w.fonts.font.get();
  QeFont* bigFont = w.fonts.bigFont.get();
  const double aboveMain = safeAbove(font);
  const double aboveBig = safeAbove(bigFont);
  const double size = style.textSize;
  // A width factor of zero or less counts as 1, so the text does not collapse or turn around.
  const double width = style.widthFactor > 0.0 ? style.widthFactor : 1.0;
  // Font units to text size: a size of 2.5 with capitals 10 units high gives 0.25, and a width
  // factor of 0.8 makes that 0.2 along x. The big font gets a scale from its own capital height,
  // so both fonts' capitals come out equally high.
  const double s = size / aboveMain;
  Affine mainM = Affine::scale(s * width, s);
  Affine bigM = bigFont ? Affine::scale(size / aboveBig * width, size / aboveBig) : Affine();
  double angle = style.obliquingAngle;
  // Angles are taken as lying in the range from 0 to a full turn, so a lean to the left arrives
  // as, say, 350 degrees: the distance to the full turn is 10 degrees, and its tangent of about
  // -0.18 shears to the left. An upright 90 degrees is more than 85 from both ends and is ignored,
  // as its tangent would blow the text up.
  if (angle != 0.0 && (angle <= kMaxOblique || 2.0 * std::numbers::pi - angle <= kMaxOblique)) {
    Affine shear;
    shear.b = std::tan(angle);
    // The shear goes on after the scaling, so the lean is the same whatever the width factor is.
    mainM = shear * mainM;
    bigM = shear * bigM;
  }
  const bool backward = (style.styleFlags & QeGiTextStyle::kBackward) != 0;
  const bool upsideDown = (style.styleFlags & QeGiTextStyle::kUpsideDown) != 0;
  if (backward || upsideDown) {
    // Mirrors about the text's origin, not about its middle. Since later advances pass through the
    // flip as well, backward text runs to the left of the origin.
    const Affine flip = Affine::scale(backward ? -1.0 : 1.0, upsideDown ? -1.0 : 1.0);
    mainM = flip * mainM;
    bigM = flip * bigM;
  }
  // From here on the two matrices double as pens: placement is the outermost step, and every later
  // shift is multiplied on the right in font units.
  mainM = placement * mainM;
  bigM = placement * bigM;

  const bool raw = (w.flags & QeGiDefaultContext::kTextRaw) != 0;
  QeTextProperties props;
  if (style.isVertical()) props.flags |= QeTextProperties::kVertical;
  if (w.flag80) props.flags |= QeTextProperties::kNoFaceData;
  if (w.flags & QeGiDefaultContext::kTextPenUps) props.flags |= QeTextProperties::kIncludePenUps;
  if (w.draft) props.flags |= QeTextProperties::kDraftQuality;
  props.trackingFactor = style.tracking;
  props.textQuality = w.quality;
  auto setDecoration = [&](std::uint16_t bit, bool on) {
    props.flags = static_cast<std::uint16_t>(on ? (props.flags | bit) : (props.flags & ~bit));
  };
  // These settings last for raw text and for shaped glyphs. In the character loop below, text that
  // is not raw replaces them with the iterator's state at each character.
  if (raw || w.extents) {
    setDecoration(QeTextProperties::kUnderline, (style.styleFlags & 0x8) != 0);
    setDecoration(QeTextProperties::kOverline, (style.styleFlags & 0x10) != 0);
    setDecoration(QeTextProperties::kStrikeThrough, (style.styleFlags & 0x200) != 0);
  }
  // Each font has its own sequence for the whole walk, so changing to the big font and back does
  // not mix their states.
  QeShxSequence mainSequence, bigSequence;
  const bool shxMain = font && font->isShxFont();
  auto* trueTypeMain = dynamic_cast<QeTrueTypeFont*>(font);

  std::vector<char32_t> shaped;
  bool glyphs = false;
  // The iterator is run once beforehand to gather the plain characters, since shaping needs the
  // whole text and not one character at a time. When shapedCodes answers false, the text falls
  // through to the branches below, and the loop there starts a fresh iterator.
  if (trueTypeMain && trueTypeMain->usesGlyphIndices()) {
    QeTextIterator it(text, length, raw, style.codePage, font, bigFont);
    std::vector<char16_t> chars;
    it.appendAllChars(chars);
    glyphs = trueTypeMain->shapedCodes(std::u16string(chars.begin(), chars.end()), shaped);
  }
  if (glyphs) {
    // The whole text shaped (or reordered) at once: its glyphs in visual
    // order, neither decorated by control codes nor taken from the big font.
    for (char32_t code : shaped) {
      QeGePoint2d advance(0.0, 0.0);
      sink.glyph(trueTypeMain, code, mainM, props, advance);
      mainM = mainM * Affine::shift(advance.x, advance.y);
    }
  } else if ((w.flags & QeGiDefaultContext::kTextShape) && shxMain) {
    // The first code unit is the shape number and goes to the font directly, without the iterator.
    // A number of 0 draws nothing and leaves the end at the origin.
    if (text && length != 0 && text[0]) {
      QeGePoint2d advance;
      sink.character(font, &mainSequence, text[0], 0, mainM, props, advance);
      mainM = mainM * Affine::shift(advance.x, advance.y);
    }
  } else {
    // Vertical TrueType text: each character centred on the column, the
    // column starting one capital below the origin, a capital per step.
    // A shape font without vertical forms stands its characters in a column
    // the same way, centred on the pen.
    const bool uprightShapes = style.isVertical() && shxMain && !font->hasVerticalForms();
    const bool centred = (w.centerVertical && style.isVertical() && font && !shxMain) || uprightShapes;
    bool first = true;
    QeTextIterator it(text, length, raw, style.codePage, font, bigFont);
    for (;;) {
      // Only what stepped() reports is drawn. The mark is cleared before each read so that one
      // left from the previous round does not count for this one.
      it.clearStepped();
      char16_t code = it.nextChar();
      if (!raw) {
        setDecoration(QeTextProperties::kUnderline, it.underline());
        setDecoration(QeTextProperties::kOverline, it.overline());
        setDecoration(QeTextProperties::kStrikeThrough, it.strikethrough());
      }
      char16_t second = 0;
      // The second half is read only when the main font can draw pairs, and not past the end: a
      // lone half at the very end goes on with second = 0.
      if (code >= 0xD800 && code <= 0xDFFF && trueTypeMain && trueTypeMain->supportsSurrogatePairs() &&
          !it.atEnd())
        second = it.nextChar();
      // A zero code ends the text before anything is drawn for it.
      if (code == 0) break;
      if (it.stepped()) {
        const bool big = it.inBigFont() && bigFont;
        QeFont* chosen = big ? bigFont : font;
        // A reference, not a copy: the centring shift below changes mainM, and the sink has to see
        // that through m.
        Affine& m = big ? bigM : mainM;
        QeGePoint2d advance(0.0, 0.0);
        double inset = 0.0, drop = 0.0;
        if (centred && !big) {
          QeGePoint2d metrics(0.0, 0.0);
          font->getCharacterMetrics(code, metrics, nullptr, nullptr, props);
          // With capitals 1 high and a character 0.6 wide, TrueType gets an inset of 0.5 - 0.3 =
          // 0.2, which centres it on a column half a capital right of the origin. An upright shape
          // gets -0.3, which centres it on the pen itself. The drop applies to every upright
          // shape, but for TrueType only to the first character, because there it stays in the
          // pen.
          inset = (uprightShapes ? 0.0 : aboveMain / 2.0) - metrics.x / 2.0;
          drop = uprightShapes || first ? -aboveMain : 0.0;
          mainM = mainM * Affine::shift(inset, drop);
        }
        first = false;
        if (chosen) sink.character(chosen, big ? &bigSequence : &mainSequence, code, second, m, props, advance);
        // The inset is taken back after each character, otherwise the column would drift sideways
        // by the sum of the insets.
        if (centred && !big) {
          // Shape characters hang below their pen, so the column ends a
          // capital per character below the origin.
          mainM = mainM * Affine::shift(-inset, uprightShapes ? -drop : 0.0);
          // The font's own advance is replaced by one capital downwards. With capitals 1 high, two
          // characters are drawn at y = -1 and -2 in either case; the pen ends at -3 for TrueType,
          // which kept its first drop, and at -2 for upright shapes.
          advance = QeGePoint2d(0.0, -aboveMain);
        }
        m = m * Affine::shift(advance.x, advance.y);
        if (big) {
          // The other pen has to cover the same distance in its own units. With capitals 8 high in
          // the big font and 10 in the main one, an advance of 8 there is 10 here, and both come
          // to one text height once scaled.
          mainM = mainM * Affine::shift(advance.x * aboveMain / aboveBig, advance.y * aboveMain / aboveBig);
        } else if (bigFont) {
          bigM = bigM * Affine::shift(advance.x * aboveBig / aboveMain, advance.y * aboveBig / aboveMain);
        }
      }
      // Tested after drawing, so that the last character is not lost.
      if (it.atEnd()) break;
    }
  }
  double x, y;
  // The end position is where the main font's pen origin lands, so it includes width, flips and
  // placement. It is right after big font characters too, as mainM was carried along with them.
  mainM.apply(0.0, 0.0, x, y);
  return QeGePoint2d(x, y);
}

}  // namespace

void QeGiDefaultContext::getDefaultTextStyle(QeGiTextStyle& style) const {
  style = QeGiTextStyle();
  style.setFileName(QeString(u"simplex.shx"));
  style.textSize = 1.0;
  style.widthFactor = 1.0;
  style.obliquingAngle = 0.0;
  style.tracking = 0.75;
}

// Tries the fonts already in the style, then the font services, then the services' default font.
// The font in the result may still be null, when the runtime is down or no services are
// registered, and each caller tests for that.
QeStyleFonts QeGiDefaultContext::styleFonts(const QeGiTextStyle& style) const {
  QeStyleFonts fonts;
  if (style.fontsLoaded() && style.loadedFont) {
    // Resolved once already (loadFonts): no second search.
    fonts.font = QeFontPtr(dynamic_cast<QeFont*>(style.loadedFont.get()));
    fonts.bigFont = QeFontPtr(dynamic_cast<QeFont*>(style.loadedBigFont.get()));
    fonts.fontPath = style.fontPath;
    fonts.bigFontPath = style.bigFontPath;
    // If the loaded object is not a QeFont the cast gives null, and the search goes on as if
    // nothing had been loaded.
    if (fonts.font) return fonts;
  }
  QeRxDictionary* root = QeIsRuntimeUp() ? GetRootDictionary() : nullptr;
  QeRxObjectPtr object = root ? root->objectByKey(QeString(kQeFontServicesKey)) : QeRxObjectPtr();
  auto* services = dynamic_cast<QeDbFontServices*>(object.get());
  if (!services) return fonts;
  try {
    fonts = services->loadStyleFonts(style, database());
  } catch (const QeError&) {
    // No host to find files with: the default font draws.
  }
  // Reached after a failed load and also after one that found no main font. A big font that was
  // found is kept.
  if (!fonts.font) fonts.font = services->defaultFont();
  return fonts;
}

void QeGiDefaultContext::measureText(const QeGiTextStyle& style, const char16_t* text, int length,
                                     std::uint32_t flags, QeGiTextExtentsValue& out) const {
  out = QeGiTextExtentsValue();
  WalkSetup w;
  w.fonts = styleFonts(style);
  if (!w.fonts.font) {
    // Nothing to measure with: the cells of the base context.
    QeGiContext::textExtents(style, text, length, flags, out.minimum, out.maximum, &out.endPoint);
    return;
  }
  w.style = &style;
  w.flags = flags;
  w.quality = 50;
  w.extents = true;
  w.flag80 = textDrawFlag80();
  w.centerVertical = centerVerticalTrueType();
  ExtentsSink sink;
  // Walks with an identity placement, so the box and the end point are relative to the text's
  // origin and in the units of the style's text size.
  const QeGePoint2d end = walkText(w, text, length, Affine(), sink);
  // Text that left no box, for instance only control codes, keeps the bounds of a fresh value; the
  // end point is still the pen's.
  if (sink.valid()) {
    out.minimum = QeGePoint3d(sink.minX, sink.minY, 0.0);
    out.maximum = QeGePoint3d(sink.maxX, sink.maxY, 0.0);
  }
  out.endPoint = QeGePoint3d(end.x, end.y, 0.0);
}

void QeGiDefaultContext::textExtents(const QeGiTextStyle& style, const char16_t* text, int length,
                                     std::uint32_t flags, QeGePoint3d& minPoint, QeGePoint3d& maxPoint,
                                     QeGePoint3d* endPosition) const {
  QeGiTextExtentsValue value;
  // Empty text is answered with zeros before a key is built, so it takes no place in the cache.
  // Any other length is passed on as it is.
  if (!text || length == 0) {
    minPoint = maxPoint = QeGePoint3d(0.0, 0.0, 0.0);
    if (endPosition) *endPosition = QeGePoint3d(0.0, 0.0, 0.0);
    return;
  }
  const QeGiTextExtentsKey key(style, text, length, flags);
  if (!textExtentsCacheFind(key, value)) {
    measureText(style, text, length, flags, value);
    textExtentsCacheStore(key, value);
  }
  minPoint = value.minimum;
  maxPoint = value.maximum;
  if (endPosition) *endPosition = value.endPoint;
}

// Measures the shape as a text of one code unit: shape 132 travels as the single character 132.
// The flags send an SHX font to the branch of walkText that draws the number directly; the extents
// cache is not used.
void QeGiDefaultContext::shapeExtents(const QeGiTextStyle& style, std::int32_t shapeNumber, QeGePoint3d& minPoint,
                                      QeGePoint3d& maxPoint) const {
  const char16_t one[2] = {static_cast<char16_t>(shapeNumber), 0};
  QeGiTextExtentsValue value;
  measureText(style, one, 1, kTextRaw | kTextShape, value);
  minPoint = value.minimum;
  maxPoint = value.maximum;
}

// Answers false and leaves both results untouched when there is no font or it is an SHX font, so
// the caller must not read them then.
bool QeGiDefaultContext::fontLinePositions(const QeGiTextStyle& style, double& underline, double& overline) const {
  const QeStyleFonts fonts = styleFonts(style);
  if (!fonts.font || fonts.font->isShxFont()) return false;
  underline = fonts.font->underlinePosition(style.textSize);
  overline = fonts.font->overlinePosition(style.textSize);
  return true;
}

namespace {
std::mutex& classLock() {
  // Made on the first call, which the language keeps to one thread, so the lock is ready even for
  // callers that run during static initialisation.
  static std::mutex lock;
  return lock;
}
QeRxClass* g_class = nullptr;
}  // namespace

QeRxClass* qeGiDefaultContextClass() {
  std::lock_guard<std::mutex> guard(classLock());
  if (!g_class) {
    // A class already registered under this name is returned but not remembered in g_class, so the
    // release below unregisters only what was registered here.
    if (QeRxClass* present = FindRxClass(u"QeGiDefaultContext")) return present;
    QeRxClass* parent = FindRxClass(u"QeGiContext");
    g_class = RegisterRxClass(u"QeGiDefaultContext", parent ? parent : QeRxObject::desc(), nullptr);
  }
  return g_class;
}

void qeGiDefaultContextReleaseClass() {
  std::lock_guard<std::mutex> guard(classLock());
  if (g_class) UnregisterRxClass(g_class);
  // Cleared so that a second release does nothing and a later request registers the class anew.
  g_class = nullptr;
}

namespace {

// Traits of the draw object changed for the characters and given back on
// the way out, however that is.
class GlyphTraits {
public:
  // A geometry without traits leaves m_traits null, and every other method then does nothing.
  explicit GlyphTraits(QeGiGeometry& geometry) : m_traits(dynamic_cast<QeGiSubEntityTraits*>(&geometry)) {}
  // Gives back only what was changed: a thickness that was practically zero, or a null linetype,
  // was not touched and is not written again.
  ~GlyphTraits() {
    if (!m_traits) return;
    if (m_thick) m_traits->setThickness(m_thickness);
    if (!m_linetype.isNull()) m_traits->setLineType(m_linetype);
  }
  GlyphTraits(const GlyphTraits&) = delete;
  GlyphTraits& operator=(const GlyphTraits&) = delete;
  // A linetype would break the strokes of every character.
  void dropLinetype() {
    if (!m_traits) return;
    m_linetype = m_traits->lineType();
    if (!m_linetype.isNull()) m_traits->setLineType(QeOpaqueId());
  }
  // The characters are drawn in font units: a thickness set in drawing
  // units is scaled down with them.
  void scaleThickness(double factor) {
    if (!m_traits) return;
    m_thickness = m_traits->thickness();
    m_thick = std::abs(m_thickness) > 1e-10;
    // With a text size of 2.5 and capitals 10 high the factor is 0.25: a thickness of 1 is set as
    // 4 font units, which the character's scale brings back to 1.
    if (m_thick) m_traits->setThickness(m_thickness / factor);
  }

private:
  QeGiSubEntityTraits* m_traits;
  QeOpaqueId m_linetype;
  double m_thickness = 0.0;
  bool m_thick = false;
};

}  // namespace

void QeGiDefaultContext::drawTextWd(QeGiGeometry& geometry, QeGePoint3d& endPosition, const char16_t* text,
                                    int length, const QeGiTextStyle& style, std::uint32_t flags) const {
  // Set before the early returns, so the caller gets the origin when nothing is drawn.
  endPosition = QeGePoint3d(0.0, 0.0, 0.0);
  if (!text || length == 0) return;
  WalkSetup w;
  w.fonts = styleFonts(style);
  if (!w.fonts.font) return;
  w.style = &style;
  w.flags = flags;
  // A geometry that is its own draw object, measured for extents: the text
  // takes its decorations from the style.
  const auto* draw = dynamic_cast<const QeGiCommonDraw*>(&geometry);
  w.extents = draw && draw->regenType() == kQeGiForExtents;
  // Quality and draft are the draw object's to choose: a view draws at its
  // own, whichever context lays the text out.
  const QeGiContext* drawContext = draw ? draw->context() : nullptr;
  // A geometry that is no draw object, or has no context, draws at quality 50 and not as a draft.
  w.quality = drawContext ? drawContext->textQuality() : 50;
  w.draft = drawContext && drawContext->draftTextQuality();
  w.flag80 = textDrawFlag80();
  w.centerVertical = centerVerticalTrueType();
  // Must be declared before the walk and live past it, since its destructor restores the traits.
  // The thickness is scaled by the main font's capital height, also for characters of the big
  // font.
  GlyphTraits traits(geometry);
  traits.dropLinetype();
  traits.scaleThickness(style.textSize / safeAbove(w.fonts.font.get()));
  DrawSink sink(geometry);
  // The identity is enough here: any placement has already been pushed on the geometry by the
  // caller.
  const QeGePoint2d end = walkText(w, text, length, Affine(), sink);
  endPosition = QeGePoint3d(end.x, end.y, 0.0);
}

void QeGiDefaultContext::drawTextSimple(QeGiGeometry& geometry, const QeGePoint3d& position, double height,
                                        double width, double obliquingAngle, const QeString& text) const {
  (void)width;
  (void)obliquingAngle;
  QeGiTextStyle style;
  QeRxDictionary* root = QeIsRuntimeUp() ? GetRootDictionary() : nullptr;
  QeRxObjectPtr object = root ? root->objectByKey(QeString(kQeFontServicesKey)) : QeRxObjectPtr();
  if (auto* services = dynamic_cast<QeDbFontServices*>(object.get())) {
    // The default font goes into the style as already loaded, so styleFonts can take it from there
    // without searching by file name.
    QeFontPtr font = services->defaultFont();
    if (font) {
      style.loadedFont = QeRxObjectPtr(font.get());
      style.setShxFont(font->isShxFont());
      style.setFontsLoaded(true);
    }
  }
  style.textSize = height;
  geometry.textStyled(position, QeGeVector3d(0.0, 0.0, 1.0), QeGeVector3d(1.0, 0.0, 0.0), text, -1, true, style);
}

void QeGiDefaultContext::drawText(QeGiGeometry& geometry, const QeGePoint3d& position, const QeGeVector3d& u,
                                  const QeGeVector3d& v, const char16_t* text, int length, bool raw,
                                  const QeGiTextStyle& style) const {
  if (!text || length == 0) return;
  // u and v carry size and width: the style is drawn at size 1.
  QeGiTextStyle unit = style;
  unit.textSize = 1.0;
  unit.widthFactor = 1.0;
  // With the style's lean removed, only a v that is not perpendicular to u slants the text.
  // Backward and upside-down stay in the style's flags and are still applied by walkText.
  unit.obliquingAngle = 0.0;
  QeGeMatrix3d placement;
  // u and v need not have unit length: u = (3,0,0) and v = (0,2,0) make capitals 2 high and all
  // widths three times as large. The third axis is their cross product, so parallel vectors would
  // give no usable plane.
  placement.setCoordSystem(position, u, v, u.crossProduct(v));
  geometry.pushModelTransform(placement);
  QeGePoint3d end;
  // As in DrawSink, the pop must happen on an exception too, or the geometry would keep this
  // placement.
  try {
    drawTextWd(geometry, end, text, length, unit, raw ? kTextRaw : 0);
  } catch (...) {
    geometry.popModelTransform();
    throw;
  }
  geometry.popModelTransform();
}

void QeGiDefaultContext::drawShape(QeGiGeometry& geometry, const QeGePoint3d& position, const QeGeVector3d& u,
                                   const QeGeVector3d& v, std::int32_t shapeNumber, const QeGiTextStyle& style) const {
  const char16_t one[2] = {static_cast<char16_t>(shapeNumber), 0};
  drawText(geometry, position, u, v, one, 1, true, style);
}

void QeGiDefaultContext::drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position,
                                  const QeGeVector3d& u, const QeGeVector3d& v, const char16_t* text, int length,
                                  bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) const {
  if (!text || length == 0) return;
  const QeStyleFonts fonts = styleFonts(style);
  if (!fonts.font) return;
  // Entry point -> transform -> extrusion -> destination.
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiXformImpl> xform;
  // Only SHX text is extruded. With a null pointer the node takes itself out of the chain through
  // linkTarget.
  QeStaticRxObject<AddExtrusion> extrude(fonts.font->isShxFont() ? extrusion : nullptr);
  extrude.output().setDestGeometry(destination);
  extrude.input().addSourceNode(xform.output());
  xform.input().addSourceNode(entry);
  QeGeMatrix3d placement;
  placement.setCoordSystem(position, u, v, u.crossProduct(v));
  // The pen keeps references to entry and xform, so it is declared after them and destroyed before
  // them. The placement becomes the base of its stack instead of being pushed on a geometry, so
  // there is nothing to pop at the end.
  ConveyorPen pen(entry, xform, placement);
  QeGiTextStyle unit = style;
  unit.textSize = 1.0;
  unit.widthFactor = 1.0;
  unit.obliquingAngle = 0.0;
  QeGePoint3d end;
  drawTextWd(pen, end, text, length, unit, raw ? kTextRaw : 0);
}

// ---------------------------------------------------------------------------
// AddExtrusion

QeGiDefaultContext::AddExtrusion::AddExtrusion(const QeGeVector3d* extrusion)
    : m_has(extrusion != nullptr), m_extrusion(extrusion ? *extrusion : QeGeVector3d()) {}

// Decides what the node before links to. With an extrusion the primitives pass through this
// object; without one they go straight to the destination, and the procs below are bypassed.
QeGiConveyorGeometry& QeGiDefaultContext::AddExtrusion::linkTarget() {
  if (m_has) return *this;
  return destGeometry();
}

// The extrusion that comes in is dropped and the stored one sent on; ConveyorPen passes null there
// anyway. The other procs below do the same. Polygons, meshes and shells take no extrusion
// argument in their procs, so they have no counterpart here.
void QeGiDefaultContext::AddExtrusion::polylineProc(std::int32_t count, const QeGePoint3d* points,
                                                    const QeGeVector3d* normal, const QeGeVector3d*,
                                                    std::int32_t marker) {
  destGeometry().polylineProc(count, points, normal, &m_extrusion, marker);
}

// Circles and arcs are passed on as curves in the form they came, not broken into polylines, so
// the destination can still treat them as curves.
void QeGiDefaultContext::AddExtrusion::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second,
                                                     const QeGePoint3d& third, const QeGeVector3d*) {
  destGeometry().circle3ptProc(first, second, third, &m_extrusion);
}

void QeGiDefaultContext::AddExtrusion::circleProc(const QeGePoint3d& center, double radius,
                                                  const QeGeVector3d& normal, const QeGeVector3d*) {
  destGeometry().circleProc(center, radius, normal, &m_extrusion);
}

void QeGiDefaultContext::AddExtrusion::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                                          const QeGePoint3d& end, std::int32_t arcType,
                                                          const QeGeVector3d*) {
  destGeometry().circularArc3ptProc(start, point, end, arcType, &m_extrusion);
}

void QeGiDefaultContext::AddExtrusion::circularArcProc(const QeGePoint3d& center, double radius,
                                                       const QeGeVector3d& normal, const QeGeVector3d& startVector,
                                                       double sweepAngle, std::int32_t arcType,
                                                       const QeGeVector3d*) {
  destGeometry().circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, &m_extrusion);
}

void QeGiDefaultContext::AddExtrusion::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                                    std::int32_t arcType, const QeGeVector3d*) {
  destGeometry().ellipArcProc(arc, endPoints, arcType, &m_extrusion);
}
