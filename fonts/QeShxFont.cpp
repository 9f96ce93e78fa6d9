/*
 * Reads shape fonts and turns their stroke commands into polylines, arcs and circles. The
 * signature at the head of the data picks the font class, whose initialize maps each character
 * code to the offset of its commands. Drawing and measuring both go through buildGlyph, which runs
 * ShxInterpreter over those bytes and can keep the result in the entry's cache. The scale one
 * character leaves behind carries into the next, held in the caller's sequence or, without one, in
 * the font. A font has to be initialized before glyphs are asked of it.
 */
#include "fonts/QeShxFont.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiGeometry.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

// "QeFont" is one of the interface classes the engine's run-time registers
// at its start; the fonts find it by name rather than register it again.
QeRxClass* QeFont::desc() {
  // Looked up on each call and not kept, so the answer is null while there is no class dictionary.
  QeRxDictionary* classes = RootClassDictionary();
  if (!classes) return nullptr;
  return static_cast<QeRxClass*>(QeRxClass::cast(classes->objectByKey(QeString(u"QeFont")).get()).get());
}
QeRxClass* QeFont::classDescriptor() const { return desc(); }
QeRxObject* QeFont::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, desc(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}
void QeFont::rxInit() {}
void QeFont::rxUninit() {}

namespace {
QeRxObjectPtr newShxFont() { return QeRxObjectImpl<QeShxFont, QeRxObject>::createObject(); }
QeRxObjectPtr newShxBigFont() { return QeRxObjectImpl<QeShxBigFont, QeRxObject>::createObject(); }
}  // namespace

QE_RX_DEFINE_MEMBERS(QeShxFont, QeFont, u"QeShxFont", &newShxFont)
QE_RX_DEFINE_MEMBERS(QeShxBigFont, QeShxFont, u"QeShxBigFont", &newShxBigFont)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Limit on nested shapes: the character itself and three levels of subshapes below it. It also
// ends a shape that calls itself.
constexpr int kMaxDepth = 4;

// Little-endian reads bounded by the data; past the end is an invalid index.
struct Reader {
  const std::vector<std::uint8_t>& data;
  std::size_t pos;
  std::uint8_t u8() {
    if (pos >= data.size()) throw QeError(eQeInvalidIndex);
    return data[pos++];
  }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::uint16_t u16() {
    std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  std::uint32_t u32() {
    std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
  }
  // Answers 0 once the position is past the end, where the plain subtraction would wrap to a huge
  // count.
  std::size_t remaining() const { return pos < data.size() ? data.size() - pos : 0; }
  // A shape's commands follow its zero-terminated name, and an unnamed shape still has the zero.
  // Data that ends before the zero raises.
  void skipName() {
    while (u8() != 0) {
    }
  }
};

// Steps for the low four bits of a stroke byte, counterclockwise from +x. They end on a square and
// not on a circle, so a diagonal stroke of length 2 moves by (2, 2).
const double kDirections[16][2] = {{1, 0},     {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1},
                                   {-1, 1},    {-1, 0.5},  {-1, 0},  {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                   {0, -1},    {0.5, -1},  {1, -1},  {1, -0.5}};

bool samePoint(const QeGePoint3d& a, const QeGePoint3d& b) {
  return std::fabs(a.x - b.x) <= 1e-10 && std::fabs(a.y - b.y) <= 1e-10;
}

// fmod keeps the sign of its argument, so a negative angle needs one more turn to land in 0 to 2
// pi.
double normalAngle(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a;
}

// One run of the shape interpreter.
class ShxInterpreter {
public:
  double scaleX = 1.0, scaleY = 1.0;
  QeGePoint2d cur;
  bool pen = true;
  // Makes moves with the pen up count for the extents and be collected like strokes. buildGlyph
  // sets no target in that case, so they are measured but not drawn.
  bool penUpsCount = false;
  bool drawn = false;
  std::uint16_t textFlags = 0;
  std::uint32_t kind = 0;
  QeShxGlyph* target = nullptr;  // polylines, arcs and circles go here when set
  // Starts inside out, so that the first point added sets both corners. Maximum below minimum
  // means that no point was added.
  QeGePoint2d extMin{1e50, 1e50}, extMax{-1e50, -1e50};

  // Runs one shape's commands from the current point and scale, and gives the point reached in
  // end. Subshapes come back through here on the same interpreter, so position, scale, pen and the
  // position stack are shared with the caller. A result other than 0 stops the calling shapes as
  // well; a missing code or too deep a nesting answers before end is touched.
  int executeShape(const QeShxFont* font, std::uint16_t code, QeGePoint2d& end, bool subShape) {
    const QeShxFont::Entry* entry = font->findEntry(code);
    if (!entry) return eQeKeyNotFound;
    if (m_depth >= kMaxDepth) return eQeKeyNotFound;
    ++m_depth;
    // Each shape starts with the pen down. After a subshape the caller goes on with whatever pen
    // state the subshape left.
    pen = true;
    const QeShxFont* saved = m_font;
    m_font = font;
    Reader r{font->shapeData(), entry->offset};
    int result = 0;
    try {
      r.skipName();
      // Only a previous command of 1 is ever tested for, so any other value serves as the start.
      std::uint8_t prev = 0xFF;
      for (;;) {
        std::uint8_t c = r.u8();
        if (c == 0) break;
        result = command(r, c, prev, subShape);
        if (result != 0) break;
        prev = c;
      }
    } catch (...) {
      // Truncated data raises from the reader; the font and depth are put back before the error
      // goes on, as on the normal way out.
      m_font = saved;
      --m_depth;
      throw;
    }
    end = cur;
    // The last stroke is still waiting in m_poly and would be lost without this.
    flush();
    m_font = saved;
    --m_depth;
    return result;
  }

  void addExtent(double x, double y) {
    extMin.x = std::min(extMin.x, x);
    extMin.y = std::min(extMin.y, y);
    extMax.x = std::max(extMax.x, x);
    extMax.y = std::max(extMax.y, y);
  }

private:
  const QeShxFont* m_font = nullptr;
  int m_depth = 0;
  std::vector<QeGePoint2d> m_stack;
  std::vector<QeGePoint3d> m_poly;

  bool visible() const { return pen || penUpsCount; }

  // Closes the pending polyline and starts a new one at p. A start point that gets no second point
  // is dropped by the next flush, which is how moves with the pen up leave nothing behind.
  void moveTo(const QeGePoint2d& p) {
    if (visible()) addExtent(p.x, p.y);
    flush();
    m_poly.assign(1, QeGePoint3d(p.x, p.y, 0.0));
  }
  void lineTo(const QeGePoint2d& p) {
    if (!visible()) return;
    addExtent(p.x, p.y);
    m_poly.emplace_back(p.x, p.y, 0.0);
  }
  // Begins again at cur each time, so commands that only change cur, such as a pop of the stack,
  // need not touch the pending polyline.
  void move(double dx, double dy) {
    moveTo(cur);
    cur = QeGePoint2d(cur.x + dx, cur.y + dy);
    lineTo(cur);
  }
  void flush() {
    if (m_poly.size() >= 2) {
      drawn = true;
      if (target) {
        std::size_t from = 0;
        // A stroke that starts where the last stored vertex lies extends that polyline. Strokes
        // (0,0)-(2,0) and (2,0)-(2,3) thus become one polyline of three vertices, not two of two.
        if (!target->vertices.empty() && !target->counts.empty() && samePoint(target->vertices.back(), m_poly[0])) {
          from = 1;
        } else {
          target->counts.push_back(0);
        }
        for (std::size_t i = from; i < m_poly.size(); ++i) {
          target->vertices.push_back(m_poly[i]);
          ++target->counts.back();
        }
      }
    }
    m_poly.clear();
  }

  // Arcs are drawn whatever the pen state.
  void emitArc(double cx, double cy, double start, double end, double radius) {
    // Bounding box: the end points and every axis crossing inside the sweep.
    addExtent(cx + radius * std::cos(start), cy + radius * std::sin(start));
    addExtent(cx + radius * std::cos(end), cy + radius * std::sin(end));
    // Eight quarter turns, 0 to 3.5 pi, are enough: the callers start the arc below 2 pi and sweep
    // at most one full turn, so it ends below 4 pi. A start below 0 stays within an eighth of a
    // turn and crosses no axis before 0.
    for (int k = 0; k < 8; ++k) {
      double a = k * kPi / 2;
      if (a >= start && a <= end) addExtent(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    drawn = true;
    flush();
    if (!target) return;
    double sweep = end - start;
    // A full turn has equal end points, from which three points could not define the circle, so it
    // is stored by centre and radius.
    if (std::fabs(sweep - kTwoPi) <= 1e-10) {
      target->circles.push_back({cx, cy, radius});
    } else {
      double mid = start + sweep / 2;
      target->arcs.push_back({cx + radius * std::cos(start), cy + radius * std::sin(start), cx + radius * std::cos(mid),
                              cy + radius * std::sin(mid), cx + radius * std::cos(end), cy + radius * std::sin(end)});
    }
  }

  // Draws an arc that begins at the current point. The octant byte holds the direction in its top
  // bit, the starting octant in the next three and the number of octants in the low four. For 0x12
  // with radius 10 from (0, 0), the arc runs from 45 to 135 degrees about (-7.07, -7.07) and ends
  // at (-14.14, 0). a and b move the start and end by 256ths of an octant.
  void octantArc(double a, double b, double r, std::int8_t octant) {
    bool clockwise = (static_cast<std::uint8_t>(octant) & 0x80) != 0;
    int s = (static_cast<std::uint8_t>(octant) >> 4) & 7;
    int n = static_cast<std::uint8_t>(octant) & 0x0F;
    // A count of 0 means all eight octants; start and end then coincide and the sweep becomes a
    // full turn below.
    if (n == 0) n = 8;
    // With an end fraction the last octant is only partly covered. Start octant 0, count 2 and b =
    // 128 end at 1.5 octants, 67.5 degrees.
    if (b != 0) n -= 1;
    double startA, endA;
    if (!clockwise) {
      int e = s + n;
      if (e >= 8) e -= 8;
      startA = (s + a / 256.0) * kPi / 4;
      endA = (e + b / 256.0) * kPi / 4;
    } else {
      int e = s - n;
      if (e < 0) e += 8;
      startA = (s - a / 256.0) * kPi / 4;
      endA = (e - b / 256.0) * kPi / 4;
    }
    double cx = cur.x - std::cos(startA) * scaleX * r;
    double cy = cur.y - std::sin(startA) * scaleY * r;
    // emitArc takes a counterclockwise sweep, so a clockwise arc goes out with its ends exchanged.
    // Clockwise from 45 to 315 degrees becomes 315 to 405, a quarter turn. The current point still
    // moves to the true end.
    double lo = clockwise ? endA : startA;
    double hi = clockwise ? startA : endA;
    if (!(lo < hi)) hi += kTwoPi;
    emitArc(cx, cy, lo, hi, r * scaleX);
    cur = QeGePoint2d(cx + std::cos(endA) * scaleX * r, cy + std::sin(endA) * scaleY * r);
    moveTo(cur);
  }

  // Draws an arc from the current point to the displaced one. The height of the arc over its chord
  // is bulge / 127 of half the chord, so 127 gives a half circle; a positive bulge runs
  // counterclockwise. For (10, 0) and 127 the height is 5, the radius 5 and the centre (5, 0), and
  // the arc passes below the chord.
  void bulgeArc(double dx, double dy, int bulge) {
    if (bulge == 0) {
      move(dx, dy);
      return;
    }
    double len = std::hypot(dx, dy);
    // Without a chord there is no direction to bend from, and the divisions by len would fail.
    if (len == 0.0) return;
    QeGePoint2d p0 = cur, p1(cur.x + dx, cur.y + dy);
    double h = len * bulge / 254.0;
    double ux = dy / len, uy = -dx / len;  // chord direction turned by -90 degrees
    double radius = (len * len / 4 + h * h) / (2 * std::fabs(h));
    // Signed distance from the chord's middle to the centre, along the chord's normal. It is 0 for
    // a half circle, and the centre changes sides when the arc is higher than that.
    double t = h - (h > 0 ? radius : -radius);
    double cx = (p0.x + p1.x) / 2 + ux * t, cy = (p0.y + p1.y) / 2 + uy * t;
    double startA = normalAngle(std::atan2(p0.y - cy, p0.x - cx));
    double endA = normalAngle(std::atan2(p1.y - cy, p1.x - cx));
    // A negative bulge runs clockwise; exchanging the angles gives emitArc the same arc
    // counterclockwise.
    if (bulge < 0) std::swap(startA, endA);
    if (endA < startA) endA += kTwoPi;
    moveTo(cur);
    emitArc(cx, cy, startA, endA, radius);
    cur = p1;
    moveTo(cur);
  }

  // Operands of a command that code 14 skips.
  void skipCommand(Reader& r) {
    std::uint8_t c = r.u8();
    switch (c) {
      case 3: case 4: r.u8(); break;
      case 7:
        if (kind & kQeFontUnifont) { r.u8(); r.u8(); }
        else if (kind & kQeFontBig) { if (r.u8() == 0) { r.u16(); r.u32(); } }
        else r.u8();
        break;
      case 8: case 10: r.u8(); r.u8(); break;
      case 9:
        for (;;) { std::int8_t x = r.i8(), y = r.i8(); if (x == 0 && y == 0) break; }
        break;
      // Two fractions, two radius bytes and the octant byte.
      case 11: for (int i = 0; i < 5; ++i) r.u8(); break;
      case 12: r.u8(); r.u8(); r.u8(); break;
      case 13:
        for (;;) { std::int8_t x = r.i8(), y = r.i8(); if (x == 0 && y == 0) break; r.u8(); }
        break;
      // A skipped code 14 takes the command it governs with it.
      case 14: skipCommand(r); break;
      default: break;
    }
  }

  int subShape(Reader& r, bool) {
    if (kind & kQeFontBig) return bigSubShape(r);
    std::uint16_t code = r.u8();
    // Unifont subshape codes are two bytes, high byte first, unlike the little-endian numbers of
    // the file's index.
    if (kind & kQeFontUnifont) code = static_cast<std::uint16_t>((code << 8) | r.u8());
    QeGePoint2d end;
    const QeShxFont* font = m_font;
    return executeShape(font, code, end, true);
  }

  // A first byte of 0 opens the extended form: a two-byte code, an offset and the width and height
  // to fit the subshape into. Any other first byte is itself the code. When this font cannot run
  // the subshape, the linked font is tried with the same code.
  int bigSubShape(Reader& r) {
    std::uint16_t code = r.u8();
    bool extended = code == 0;
    double savedX = scaleX, savedY = scaleY;
    QeGePoint2d savedCur = cur;
    const QeShxFont* font = m_font;
    if (extended) {
      code = static_cast<std::uint16_t>(r.u8() << 8);
      code = static_cast<std::uint16_t>(code | r.u8());
      double ox = r.i8(), oy = r.i8(), w = r.i8(), h = r.i8();
      cur = QeGePoint2d(cur.x + ox, cur.y + oy);
      // The box is measured against the font's own cell: a width of 8 in a font 16 wide gives a
      // scale of 0.5. A cell size of 0 leaves the scale as it was.
      if (font->charWidth() != 0.0) scaleX = w / font->charWidth();
      if (font->charHeight() != 0.0) scaleY = h / font->charHeight();
    }
    QeGePoint2d end;
    int result = executeShape(font, code, end, extended);
    if (result != 0 && font->linkedFont()) {
      const QeShxFont* linked = font->linkedFont();
      // The linked font gets an interpreter of its own because its kind decides how operands are
      // read. It shares the target, so its strokes land in the same glyph, while its extents have
      // to be merged afterwards.
      ShxInterpreter sub;
      sub.textFlags = textFlags;
      sub.penUpsCount = penUpsCount;
      sub.target = target;
      sub.kind = linked->kindFlags();
      sub.cur = cur;
      double a = font->getAbove(), la = linked->getAbove();
      if (std::fabs(a) <= 1e-10) a = 1;
      if (std::fabs(la) <= 1e-10) la = 1;
      // Brings the linked font to this one's height: 8 above the baseline here and 16 there halves
      // it. A height of about 0 counts as 1 to keep the division finite.
      sub.scaleX = a / la * scaleX;
      sub.scaleY = a / la * scaleY;
      result = sub.executeShape(linked, code, end, extended);
      cur = end;
      if (sub.drawn) {
        drawn = true;
        addExtent(sub.extMin.x, sub.extMin.y);
        addExtent(sub.extMax.x, sub.extMax.y);
      }
      moveTo(cur);
    }
    // An extended subshape is placed in its box without moving the text: scale and position return
    // to their values from before it.
    if (extended) {
      scaleX = savedX;
      scaleY = savedY;
      cur = savedCur;
      moveTo(cur);
    }
    return result;
  }

  int command(Reader& r, std::uint8_t c, std::uint8_t prev, bool subShapeFlag) {
    if (c >= 15) {
      // Other bytes are strokes, length in the high four bits and direction in the low four. 0x31
      // is length 3 in direction 1, a move of (3, 1.5) before scaling.
      int len = c >> 4;
      const double* d = kDirections[c & 0x0F];
      move(len * d[0] * scaleX, len * d[1] * scaleY);
      return 0;
    }
    switch (c) {
      case 1: pen = true; break;
      case 2:
        // Pen down and up again at once draws nothing, yet the point still widens the extents.
        if (prev == 1) addExtent(cur.x, cur.y);
        pen = false;
        break;
      case 3: {
        // A divisor of 0 would make every later coordinate infinite.
        std::uint8_t n = r.u8();
        if (n != 0) { scaleX /= n; scaleY /= n; }
        break;
      }
      case 4: {
        std::uint8_t n = r.u8();
        // A factor of 0 is passed over as well, since it would collapse the later strokes onto one
        // point.
        if (n != 0) { scaleX *= n; scaleY *= n; }
        break;
      }
      case 5: m_stack.push_back(cur); break;
      case 6:
        // A pop without a matching push is ignored.
        if (!m_stack.empty()) { cur = m_stack.back(); m_stack.pop_back(); }
        break;
      case 7: return subShape(r, subShapeFlag);
      case 8: {
        double dx = r.i8(), dy = r.i8();
        move(dx * scaleX, dy * scaleY);
        break;
      }
      case 9:
        for (;;) {
          double dx = r.i8(), dy = r.i8();
          if (dx == 0 && dy == 0) break;
          move(dx * scaleX, dy * scaleY);
        }
        break;
      case 10: {
        double radius = r.u8();
        std::int8_t octant = r.i8();
        octantArc(0, 0, radius, octant);
        break;
      }
      case 11: {
        double a = r.u8(), b = r.u8();
        double hi = r.u8(), lo = r.u8();
        std::int8_t octant = r.i8();
        octantArc(a, b, hi * 256 + lo, octant);
        break;
      }
      case 12: {
        double dx = r.i8() * scaleX, dy = r.i8() * scaleY;
        int bulge = r.i8();
        bulgeArc(dx, dy, bulge);
        break;
      }
      case 13:
        for (;;) {
          double dx = r.i8() * scaleX, dy = r.i8() * scaleY;
          if (dx == 0 && dy == 0) break;
          bulgeArc(dx, dy, r.i8());
        }
        break;
      case 14: {
        bool vertical = (textFlags & QeTextProperties::kVertical) != 0;
        // Code 14 marks the next command as meant for vertical text only. Horizontal text steps
        // over it, and so does a subshape run with the flag set.
        if (!vertical || subShapeFlag) {
          skipCommand(r);
        } else {
          std::uint8_t next = r.u8();
          // The closing 0 is handed back, so that the loop in executeShape sees it and ends the
          // shape.
          if (next == 0) { --r.pos; break; }
          return command(r, next, c, subShapeFlag);
        }
        break;
      }
      default: break;
    }
    return 0;
  }
};

// Picks the cache slot: pen-up measuring adds 1 and vertical text adds 2. A glyph that starts at a
// scale other than 1 gets slot 4, which is never marked valid.
int slotOf(const QeTextProperties& props, double sx, double sy) {
  if (std::fabs(sx - 1.0) > 1e-10 || std::fabs(sy - 1.0) > 1e-10) return 4;
  bool penUps = props.has(QeTextProperties::kIncludePenUps);
  if (props.has(QeTextProperties::kVertical)) return penUps ? 3 : 2;
  return penUps ? 1 : 0;
}

}  // namespace

std::uint32_t qeShxSignatureKind(const std::vector<std::uint8_t>& data, std::size_t* end) {
  std::string text;
  std::size_t pos = 0;
  bool found = false;
  // The mark 0x1A has to lie within the first 41 bytes. The position after it, where the font's
  // tables begin, is given out through end.
  while (pos < data.size() && pos < 41) {
    std::uint8_t b = data[pos++];
    if (b == 0x1A) {
      found = true;
      break;
    }
    text.push_back(static_cast<char>(b));
  }
  if (end) *end = pos;
  if (!found) return 0;
  if (text.find("bigfont") != std::string::npos) return kQeFontBig;
  // The longer names are tested first, since "unifont 1.0" and "shapes 1.1" also contain the bare
  // version numbers looked for below.
  if (text.find("unifont 1.0") != std::string::npos) return kQeFontUnifont;
  if (text.find("shapes 1.1") != std::string::npos) return 0x108;
  if (text.find("1.0") != std::string::npos) return kQeFontShapes10;
  if (text.find("1.1") != std::string::npos) return kQeFontShapes11;
  return 0;
}

// Null for data with no known signature. Creating through the class requires qeShxFontInitClasses
// to have run, else it raises.
QeFontPtr loadShxFont(const std::vector<std::uint8_t>& data) {
  std::uint32_t kind = qeShxSignatureKind(data);
  if (kind == 0) return QeFontPtr();
  QeRxClass* cls = (kind & kQeFontBig) ? QeShxBigFont::desc() : QeShxFont::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeFontPtr font = cls->newInstance();  // casts; raises when of another class
  font->initialize(data);
  return font;
}

void QeShxFont::addEntry(std::uint16_t code, std::uint32_t offset) {
  // The first entry of a code wins; later duplicates are ignored.
  if (m_shapes.count(code)) return;
  Entry& e = m_shapes[code];
  e.code = code;
  e.offset = offset;
}

const QeShxFont::Entry* QeShxFont::findEntry(std::uint16_t code) const {
  // The lock is recursive because buildGlyph already holds it when the interpreter comes here.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = m_shapes.find(code);
  return it == m_shapes.end() ? nullptr : &it->second;
}

void QeShxFont::readFontInfo(std::uint32_t offset) {
  Reader r{m_data, offset};
  try {
    r.skipName();
    m_above = r.u8();
    m_below = r.u8();
    m_modes = r.u8();
  } catch (const QeError&) {
    m_above = 0;
  }
  // A record that is cut short or gives no height falls back to above 1 and below 0.
  if (m_above == 0) {
    m_above = 1.0;
    m_below = 0.0;
  }
}

int QeShxFont::initialize(const std::vector<std::uint8_t>& data) {
  std::size_t start = 0;
  std::uint32_t kind = qeShxSignatureKind(data, &start);
  m_kind = kind;
  if (kind == 0) return 55;
  m_data = data;
  Reader r{m_data, start};
  bool hasInfo = false;
  std::uint32_t infoOffset = 0;
  if (kind & kQeFontUnifont) {
    std::uint16_t n = static_cast<std::uint16_t>(r.u32() & 0xFFFF);
    r.pos -= 2;  // the high half is the first record's code
    // Here each record carries its bytes right behind its code and size, so the offset is simply
    // the reader's position and the size leads to the next record.
    for (std::uint16_t i = 0; i < n; ++i) {
      std::uint16_t code = r.u16();
      std::uint16_t bytes = r.u16();
      if (bytes > r.remaining()) throw QeError(eQeInvalidIndex);
      // The information record is a shape of the map too, as shape 0 of a
      // plain file is.
      if (i == 0 && code == 0) {
        hasInfo = true;
        infoOffset = static_cast<std::uint32_t>(r.pos);
      }
      addEntry(code, static_cast<std::uint32_t>(r.pos));
      r.pos += bytes;
    }
  } else {
    m_firstShape = r.u16();
    m_lastShape = r.u16();
    std::uint16_t n = r.u16();
    if (static_cast<std::size_t>(n) * 4 > r.remaining()) throw QeError(eQeInvalidIndex);
    std::uint32_t running = 0;
    int specials = 0;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> entries;
    // A plain font lists all codes and sizes first and the shapes follow back to back, so offsets
    // are running sums. Sizes 10, 20 and 5 give 0, 10 and 30, to which the start of the shape area
    // is added.
    for (std::uint16_t i = 0; i < n; ++i) {
      std::uint16_t code = r.u16();
      std::uint16_t bytes = r.u16();
      entries.emplace_back(code, running);
      running += bytes;
      if (code == 127 || code == 248) ++specials;
    }
    std::uint32_t body = static_cast<std::uint32_t>(r.pos);
    for (auto& [code, offset] : entries) {
      if (code == 0 && !hasInfo) {
        hasInfo = true;
        infoOffset = offset + body;
      }
      addEntry(code, offset + body);
    }
    if (specials == 2 && !(m_kind & kQeFontShapesOnly)) m_kind |= kQeFontSpecialSigns;
  }
  if (hasInfo) {
    readFontInfo(infoOffset);
  } else {
    m_above = 1.0;
    m_below = 0.0;
  }
  return 0;
}

// Takes data whose index is already known: offsets count from the start of data, and no signature
// is looked for.
void QeShxFont::initializeBuiltIn(const std::vector<std::uint8_t>& data,
                                  const std::vector<std::pair<std::uint16_t, std::uint32_t>>& index, double above,
                                  double below, std::uint8_t modes, std::uint32_t kind) {
  m_data = data;
  for (auto& [code, offset] : index) addEntry(code, offset);
  m_above = above;
  m_below = below;
  m_modes = modes;
  m_kind = kind;
}

int QeShxBigFont::initialize(const std::vector<std::uint8_t>& data) {
  std::size_t start = 0;
  m_kind = qeShxSignatureKind(data, &start);
  Reader r{data, start};
  m_header = r.u16();
  std::uint16_t n = r.u16();
  std::uint16_t rangeCount = r.u16();
  if (static_cast<std::size_t>(rangeCount) * 4 > r.remaining()) throw QeError(eQeInvalidIndex);
  for (std::uint16_t i = 0; i < rangeCount; ++i) {
    std::uint16_t first = r.u16();
    m_ranges.emplace_back(first, r.u16());
  }
  std::size_t indexPos = r.pos;
  // Each index record takes 8 bytes: code, size and offset.
  std::size_t dataPos = indexPos + 8 * static_cast<std::size_t>(n);
  // A data area that starts past the end is a damaged file, not a buffer
  // of negative length.
  if (dataPos > data.size()) throw QeError(eQeInvalidIndex);
  for (std::uint16_t i = 0; i < n; ++i) {
    std::uint16_t code = r.u16();
    r.u16();
    std::uint32_t offset = r.u32();
    // Records that point into the header or past the end are left out. The others are rebased to
    // the shape area, as only that part is kept: with the area at 1000, offset 1200 becomes 200.
    if (offset < dataPos || offset >= data.size()) continue;
    addEntry(code, static_cast<std::uint32_t>(offset - dataPos));
  }
  m_data.assign(data.begin() + static_cast<std::ptrdiff_t>(dataPos), data.end());
  // The font's own data comes first in the shape area: a name, then five bytes. A height of 0
  // becomes 8, and a second byte of 0 means that the width is in the fourth.
  Reader info{m_data, 0};
  info.skipName();
  std::uint8_t b[5];
  for (auto& v : b) v = info.u8();
  m_charHeight = b[0] == 0 ? 8 : b[0];
  if (b[1] != 0) {
    m_charWidth = b[1];
    m_modes = b[2];
  } else {
    m_modes = b[2];
    m_charWidth = b[3];
  }
  m_above = m_charHeight;
  m_below = 0;
  return 0;
}

bool QeShxBigFont::isLeadByte(std::uint16_t code) const {
  for (auto& [first, last] : m_ranges)
    if (first <= code && code <= last) return true;
  return false;
}

// Finds or builds the glyph of a code. Code 0 only resets the carried scale, and an unknown code
// becomes 63; null means that there is nothing to draw. The record answered may be the sequence's
// scratch, which the next uncached glyph of that sequence overwrites.
const QeShxGlyph* QeShxFont::buildGlyph(std::uint16_t code, const QeTextProperties& props, bool extentsRequest,
                                        QeShxSequence* sequence) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  double& sx = sequence ? sequence->scaleX : m_scaleX;
  double& sy = sequence ? sequence->scaleY : m_scaleY;
  if (code == 0) {
    sx = sy = 1.0;
    return nullptr;
  }
  auto it = m_shapes.find(code);
  if (it == m_shapes.end()) {
    it = m_shapes.find(63);
    if (it == m_shapes.end()) return nullptr;
    code = 63;
  }
  int slot = slotOf(props, sx, sy);
  bool penUps = props.has(QeTextProperties::kIncludePenUps);
  QeShxGlyph& cached = it->second.cache[static_cast<std::size_t>(slot)];
  // A cached pen-up record holds extents but no strokes, so it answers only requests for extents.
  if (cached.valid && (!penUps || extentsRequest)) return &cached;
  bool notCached = slot == 4 || (penUps && !extentsRequest);
  QeShxGlyph& record = (sequence && notCached) ? sequence->scratch : cached;
  record.clear();
  ShxInterpreter interp;
  interp.textFlags = props.flags;
  interp.kind = m_kind;
  interp.penUpsCount = penUps;
  interp.scaleX = sx;
  interp.scaleY = sy;
  interp.target = penUps ? nullptr : &record;
  QeGePoint2d end;
  int result = interp.executeShape(this, code, end, false);
  if (result == 0) {
    if (!interp.drawn) {
      record.extMin = QeGePoint2d(0, 0);
      record.extMax = penUps ? end : QeGePoint2d(0, 0);
      if (penUps && interp.extMax.x >= interp.extMin.x) {
        record.extMin = interp.extMin;
        record.extMax = interp.extMax;
      }
    } else {
      record.extMin = interp.extMin;
      record.extMax = interp.extMax;
    }
    record.advance = end;
    // A glyph that ends at another scale is not kept: answering it from the cache would skip the
    // run that passes its scale to the next character.
    record.valid = slot != 4 && std::fabs(interp.scaleX - 1.0) <= 1e-10 && std::fabs(interp.scaleY - 1.0) <= 1e-10;
  }
  sx = interp.scaleX;
  sy = interp.scaleY;
  return &record;
}

int QeShxFont::decorationLines(double above, double advanceX, const QeTextProperties& props,
                               std::array<DecorationLine, 3>& lines) {
  // The lines are as long as the advance but shifted left by 0.15 of the height, so those of
  // neighbouring characters meet. With above 10 and advance 20 they run from -1.5 to 18.5, the
  // underline at -2, the overline at 12 and the strike-through at 5.
  const double x0 = -0.15 * above, x1 = advanceX - 0.15 * above;
  int count = 0;
  if (props.has(QeTextProperties::kUnderline)) lines[count++] = {x0, x1, -0.2 * above};
  if (props.has(QeTextProperties::kOverline)) lines[count++] = {x0, x1, 1.2 * above};
  if (props.has(QeTextProperties::kStrikeThrough)) lines[count++] = {x0, x1, 0.5 * above};
  return count;
}

namespace {

void shxDecorationLines(QeGiGeometry& geometry, double above, double advanceX, const QeTextProperties& props) {
  const QeGeVector3d normal(0, 0, 1);
  std::array<QeShxFont::DecorationLine, 3> lines;
  const int count = QeShxFont::decorationLines(above, advanceX, props, lines);
  for (int i = 0; i < count; ++i) {
    QeGePoint3d pts[2] = {QeGePoint3d(lines[i].x0, lines[i].y, 0), QeGePoint3d(lines[i].x1, lines[i].y, 0)};
    geometry.polyline(2, pts, &normal, -1);
  }
}

}  // namespace

// Sends out the glyph's polylines, arcs and circles and then its decoration lines. Without a
// geometry it only gives the advance. With no glyph the advance is 0 and the result 29.
int QeShxFont::drawGlyph(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                         const QeTextProperties& props, QeShxSequence* sequence) {
  const QeShxGlyph* g = buildGlyph(code, props, false, sequence);
  if (!g) {
    advance = QeGePoint2d(0, 0);
    return 29;
  }
  advance = g->advance;
  if (geometry) {
    const QeGeVector3d normal(0, 0, 1);
    std::size_t at = 0;
    for (int count : g->counts) {
      // The vertices of all polylines lie back to back, so at moves on by each count.
      geometry->polyline(count, g->vertices.data() + at, &normal, -1);
      at += static_cast<std::size_t>(count);
    }
    for (auto& a : g->arcs)
      geometry->circularArc3p(QeGePoint3d(a[0], a[1], 0), QeGePoint3d(a[2], a[3], 0), QeGePoint3d(a[4], a[5], 0),
                              kQeGiArcSimple);
    for (auto& c : g->circles) geometry->circle(QeGePoint3d(c[0], c[1], 0), c[2], normal);
    shxDecorationLines(*geometry, m_above, advance.x, props);
  }
  // Tracking is applied last, so the decoration lines keep the untracked width.
  advance.x *= props.trackingFactor;
  return 0;
}

int QeShxFont::drawGlyphOutline(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                const QeTextProperties& props, QeShxSequence* sequence) {
  const auto* draw = dynamic_cast<const QeGiCommonDraw*>(geometry);
  // A null geometry fails the cast too and goes to drawGlyph, which accepts it.
  if (!draw || draw->regenType() != kQeGiForExtents) return drawGlyph(code, advance, geometry, props, sequence);
  // Measured with the pen-up moves; only the box goes out.
  const QeShxGlyph* g = buildGlyph(code, props, true, sequence);
  if (!g) {
    advance = QeGePoint2d(0, 0);
    return 29;
  }
  advance = g->advance;
  if (g->extMax.x != 0.0 || g->extMax.y != 0.0) {
    const QeGeVector3d normal(0, 0, 1);
    // Two opposite corners are enough to carry the box to a geometry that only gathers extents.
    const QeGePoint3d box[2] = {QeGePoint3d(g->extMin.x, g->extMin.y, 0), QeGePoint3d(g->extMax.x, g->extMax.y, 0)};
    geometry->polyline(2, box, &normal, -1);
  }
  shxDecorationLines(*geometry, m_above, advance.x, props);
  advance.x *= props.trackingFactor;
  return 0;
}

int QeShxFont::drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                             const QeTextProperties& props) {
  return drawGlyph(code, advance, geometry, props, nullptr);
}

int QeShxFont::drawCharacterOutline(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                    const QeTextProperties& props) {
  return drawGlyphOutline(code, advance, geometry, props, nullptr);
}

// overline and underline, when given, must have room for two points, and are written only when the
// style asks for that line. The positions repeat those of decorationLines and have to change with
// them.
void QeShxFont::getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                                    QeGePoint3d* underline, const QeTextProperties& props) {
  if (const QeShxGlyph* g = buildGlyph(code, props, false, nullptr)) {
    advance = g->advance;
    const double x0 = -0.15 * m_above, x1 = advance.x - 0.15 * m_above;
    if (underline && props.has(QeTextProperties::kUnderline)) {
      underline[0] = QeGePoint3d(x0, -0.2 * m_above, 0);
      underline[1] = QeGePoint3d(x1, -0.2 * m_above, 0);
    }
    if (overline && props.has(QeTextProperties::kOverline)) {
      overline[0] = QeGePoint3d(x0, 1.2 * m_above, 0);
      overline[1] = QeGePoint3d(x1, 1.2 * m_above, 0);
    }
  }
  advance.x *= props.trackingFactor;
}

int QeShxFont::getAvailableChars(std::vector<std::uint16_t>& codes) const {
  codes.clear();
  for (auto& kv : m_shapes) codes.push_back(kv.first);
  return static_cast<int>(codes.size());
}

bool QeShxFont::hasCharacter(std::uint16_t code) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_shapes.count(code) != 0;
}

QeString QeShxFont::getFileName() const {
  // The name has its own lock, so reading it does not wait for a glyph being built.
  std::lock_guard<std::mutex> guard(m_nameLock);
  return m_fileName;
}

void QeShxFont::setFileName(const QeString& name) {
  std::lock_guard<std::mutex> guard(m_nameLock);
  m_fileName = name;
}

QeString QeShxFont::shapeName(std::uint16_t code) const {
  const Entry* e = findEntry(code);
  if (!e) return QeString();
  std::string name;
  for (std::size_t i = e->offset; i < m_data.size() && m_data[i] != 0; ++i) name.push_back(static_cast<char>(m_data[i]));
  QeString out;
  // Each byte becomes one character; going through unsigned char keeps bytes above 127 from
  // turning negative.
  for (char ch : name) out += static_cast<char16_t>(static_cast<unsigned char>(ch));
  return out;
}

// Searches all shapes for the name, ignoring case. The answer 0 stands for not found.
std::uint16_t QeShxFont::shapeNumber(const QeString& name) const {
  for (auto& kv : m_shapes)
    if (QeEqualNoCase(shapeName(kv.first).c_str(), name.c_str())) return kv.first;
  return 0;
}

void qeShxFontInitClasses() {
  // Base before derived, and the reverse when unregistering. The calls for QeFont do nothing and
  // keep its place in the order.
  QeFont::rxInit();
  QeShxFont::rxInit();
  QeShxBigFont::rxInit();
}

void qeShxFontUninitClasses() {
  QeShxBigFont::rxUninit();
  QeShxFont::rxUninit();
  QeFont::rxUninit();
}
