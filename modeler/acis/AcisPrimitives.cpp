/*
 * Builds boxes, wedges, spheres, tori and frusta by composing a model's text and parsing it back
 * through File. A builder checks its sizes, lays down body, lump and shell with frame, then
 * appends faces and whatever loops, coedges, edges and vertices bound them to a ModelText. Records
 * name each other by index and point at each other in circles, so a pointer is often reserved as a
 * slot and filled once its target exists. ModelText::write numbers what the body reaches, and
 * readTemplateText hands the result to the File. The order in which fields are appended to a
 * record is its layout.
 */
#include "modeler/acis/AcisPrimitives.h"

#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <queue>
#include <vector>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "geometry/surfaces/QeGeTorus.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisFile.h"

namespace ACIS {

std::string formatNumber(double value) {
  char text[64];
  // No "-0".
  auto [end, ec] = std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::general, 17);
  return ec == std::errc() ? std::string(text, end) : "0";
}

// Both ways of failing, a false result and an ABException, end the same: the file is reset again,
// so nothing of a partly read model stays in it. Exceptions of other types pass through to the
// caller.
bool readTemplateText(File& file, const std::string& text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  file.reset();
  bool ok = false;
  try {
    ok = file.read(bytes, nullptr, true, true);
  } catch (const ABException&) {
    ok = false;
  }
  if (!ok) file.reset();
  return ok;
}

namespace {

// The number ahead of each string is its length in characters, so an edit to the text has to
// change the count as well.
constexpr const char* kHeaderBox = "16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004";
constexpr const char* kHeaderWedge = "16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Mon May 17 12:27:31 2004";
constexpr const char* kResolutions = "1 9.9999999999999995e-007 1e-010";

std::string num(double v) { return formatNumber(v); }
std::string point(const QeGePoint3d& p) { return num(p.x) + " " + num(p.y) + " " + num(p.z); }
std::string vec(const QeGeVector3d& v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); }

// A model text under construction: records whose pointer fields name other
// records; numbered breadth-first from the body when written out.
class ModelText {
public:
  // The target is an index into m_records, negative for a null pointer; the number that appears in
  // the text is looked up in write.
  struct Field {
    bool pointer;
    int target;
    std::string text;
  };
  // The index returned stays valid while records are added, whereas a reference into m_records
  // could dangle when the vector grows.
  int add(std::string keyword) {
    m_records.push_back({std::move(keyword), {}});
    return int(m_records.size()) - 1;
  }
  void ref(int record, int target) { m_records[std::size_t(record)].fields.push_back({true, target, {}}); }
  // One text field may carry several values separated by blanks, so slot numbers count fields and
  // not values.
  void text(int record, const std::string& t) { m_records[std::size_t(record)].fields.push_back({false, -1, t}); }
  // The entity fields: attribute pointer, history, and for most records
  // the pattern pointer.
  int entity(std::string keyword, int attribute = -1, bool pattern = true) {
    // The attribute pointer is field 0 of the record, which is what callers rely on when they
    // attach a colour with fill(r, 0, ...).
    const int r = add(std::move(keyword));
    ref(r, attribute);
    text(r, "-1");
    if (pattern) ref(r, -1);
    return r;
  }
  // Pointer fields that are filled in once the target exists.
  std::size_t slot(int record) {
    // The slot is the field's position in its record. Fields are only appended, so it stays valid;
    // a slot left unfilled is written as a null pointer.
    ref(record, -1);
    return m_records[std::size_t(record)].fields.size() - 1;
  }
  void fill(int record, std::size_t slot, int target) { m_records[std::size_t(record)].fields[slot].target = target; }
  // The colour points back to its owner, but the owner's attribute pointer is left to the caller.
  // Without that link the walk in write would not reach the colour.
  int colour(int owner) {
    const int c = entity("color-adesk-attrib", -1, false);
    ref(c, -1);
    ref(c, -1);
    ref(c, owner);
    text(c, "256");
    return c;
  }

  std::string write(const std::string& header, bool indexes, bool endMarker) const {
    // A number of -1 marks a record not met yet, which also keeps the walk from circling. It
    // starts at record 0, so the body has to be added first. Fields are followed in order: in a
    // box, body, lump and shell get 0 to 2, the first face 3, its colour 4, the next face 5, its
    // loop 6 and its plane 7.
    std::vector<int> number(m_records.size(), -1);
    std::vector<int> order;
    std::queue<int> queue;
    number[0] = 0;
    order.push_back(0);
    queue.push(0);
    while (!queue.empty()) {
      const int r = queue.front();
      queue.pop();
      for (const Field& f : m_records[std::size_t(r)].fields)
        if (f.pointer && f.target >= 0 && number[std::size_t(f.target)] < 0) {
          number[std::size_t(f.target)] = int(order.size());
          order.push_back(f.target);
          queue.push(f.target);
        }
    }
    // The count covers the records the walk reached, not all that were added, so it is known only
    // after the numbering.
    std::string out = "700 " + std::to_string(order.size()) + " 1 0 \n" + header + " \n" + kResolutions + " \n";
    for (int r : order) {
      if (indexes) out += "-" + std::to_string(number[std::size_t(r)]) + " ";
      out += m_records[std::size_t(r)].keyword;
      for (const Field& f : m_records[std::size_t(r)].fields)
        out += " " + (f.pointer ? "$" + std::to_string(f.target < 0 ? -1 : number[std::size_t(f.target)]) : f.text);
      out += " #\n";
    }
    if (endMarker) out += markers().endOfAcisData + "\n";
    return out;
  }

private:
  struct Record {
    std::string keyword;
    std::vector<Field> fields;
  };
  std::vector<Record> m_records;
};

// Body, lump and shell; the shell's first face is filled in by the caller.
struct Frame {
  int body, lump, shell;
  std::size_t shellFace;
};

// Must run on an empty ModelText, because write starts from record 0. The null pointers are
// appended too, since a field is known by its position alone.
Frame frame(ModelText& t) {
  Frame f{};
  f.body = t.entity("body");
  const std::size_t lumpSlot = t.slot(f.body);
  t.ref(f.body, -1);
  t.ref(f.body, -1);
  f.lump = t.entity("lump");
  t.fill(f.body, lumpSlot, f.lump);
  t.ref(f.lump, -1);
  const std::size_t shellSlot = t.slot(f.lump);
  t.ref(f.lump, f.body);
  f.shell = t.entity("shell");
  t.fill(f.lump, shellSlot, f.shell);
  t.ref(f.shell, -1);
  t.ref(f.shell, -1);
  f.shellFace = t.slot(f.shell);
  t.ref(f.shell, -1);
  t.ref(f.shell, f.lump);
  return f;
}

// Only face is a record index; the other members are field positions inside that record.
struct FaceSlots {
  int face;
  std::size_t next, loop, surface;
};

// A face without a colour unless asked; its next, loop and surface are
// filled in by the caller.
FaceSlots face(ModelText& t, int shell, bool reversed, bool coloured) {
  FaceSlots s{};
  s.face = t.entity("face");
  s.next = t.slot(s.face);
  s.loop = t.slot(s.face);
  t.ref(s.face, shell);
  t.ref(s.face, -1);
  s.surface = t.slot(s.face);
  t.text(s.face, reversed ? "reversed" : "forward");
  t.text(s.face, "single");
  if (coloured) t.fill(s.face, 0, t.colour(s.face));
  return s;
}

int plane(ModelText& t, const QeGePoint3d& root, const QeGeVector3d& normal, const QeGeVector3d& u) {
  const int p = t.entity("plane-surface");
  t.text(p, point(root) + " " + vec(normal) + " " + vec(u) + " forward_v I I I I");
  return p;
}

// Vertex and edge point at each other, so the edge is left as a slot for the caller. It precedes
// the point pointer in the record and is therefore reserved first.
int vertexOn(ModelText& t, const QeGePoint3d& at, std::size_t& edgeSlot) {
  const int v = t.entity("vertex");
  edgeSlot = t.slot(v);
  const int p = t.entity("point");
  t.text(p, point(at));
  t.ref(v, p);
  return v;
}

// The loops of a face, chained one after the other: each new one is the
// face's first loop or the previous loop's next.
class LoopChain {
public:
  // Use one chain for all loops of a face: a second chain on the same face would overwrite its
  // first-loop pointer instead of linking on.
  LoopChain(ModelText& t, int face, std::size_t faceLoop) : m_t(t), m_face(face), m_faceLoop(faceLoop) {}
  // The new loop and the slot of its coedge.
  std::pair<int, std::size_t> add() {
    const int loop = m_t.entity("loop");
    if (m_previous < 0) m_t.fill(m_face, m_faceLoop, loop);
    else m_t.fill(m_previous, m_previousNext, loop);
    m_previous = loop;
    m_previousNext = m_t.slot(loop);
    const std::size_t coedge = m_t.slot(loop);
    m_t.ref(loop, m_face);
    return {loop, coedge};
  }

private:
  ModelText& m_t;
  int m_face;
  std::size_t m_faceLoop;
  int m_previous = -1;
  std::size_t m_previousNext = 0;
};

// A polyhedron: faces given by their corners counter-clockwise about the
// outward normal, each on a plane with its sense.
struct PlaneFace {
  QeGePoint3d root;
  QeGeVector3d normal;
  // True when the outward side is against the plane's normal: the bottom of the box has the normal
  // (0, 0, 1) but faces down. The corners follow the outward direction, not the plane's normal.
  bool reversed;
  std::vector<int> corners;
};

// Works in two passes: the first makes faces and coedges, with a bare edge record when a corner
// pair is first met; the second completes the edges once the coedges on them are known. The two
// corners of an edge must differ, as its direction is divided by its length.
std::string polyhedron(const std::vector<QeGePoint3d>& corners, const std::vector<PlaneFace>& faces,
                       bool midpointCurves, const char* header) {
  ModelText t;
  Frame fr = frame(t);
  std::vector<int> vertices(corners.size(), -1);
  std::vector<std::size_t> vertexEdge(corners.size());
  struct EdgeInfo {
    int record = -1, start = -1, end = -1;
    std::size_t coedgeSlot = 0;
    std::vector<std::pair<int, std::size_t>> partnerSlots; // coedge, its partner slot
    std::vector<int> coedges;
  };
  std::map<std::pair<int, int>, EdgeInfo> edges;
  // Directs an edge by the coordinates of its ends, so both faces find the same map entry
  // whichever way they run along it. In the box the top runs from 4 to 5 and the face at y = -b
  // from 5 to 4; both use the key {4, 5}, the first coedge forward, the second reversed.
  auto lexLess = [&](int a, int b) {
    const QeGePoint3d& p = corners[std::size_t(a)];
    const QeGePoint3d& q = corners[std::size_t(b)];
    return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z < q.z;
  };
  int previousFace = -1;
  std::size_t previousNext = 0;
  for (const PlaneFace& pf : faces) {
    FaceSlots fs = face(t, fr.shell, pf.reversed, true);
    if (previousFace < 0) t.fill(fr.shell, fr.shellFace, fs.face);
    else t.fill(previousFace, previousNext, fs.face);
    previousFace = fs.face;
    previousNext = fs.next;
    const auto [loop, loopCoedge] = LoopChain(t, fs.face, fs.loop).add();
    QeGeVector3d u = pf.normal.perpVector();
    u = u / u.length();
    t.fill(fs.face, fs.surface, plane(t, pf.root, pf.normal, u));
    // The ring of coedges.
    const std::size_t n = pf.corners.size();
    std::vector<int> ring(n);
    std::vector<std::size_t> nextSlot(n), previousSlot(n);
    for (std::size_t i = 0; i < n; ++i) {
      const int a = pf.corners[i], b = pf.corners[(i + 1) % n];
      const int s = lexLess(a, b) ? a : b, e = lexLess(a, b) ? b : a;
      EdgeInfo& info = edges[{s, e}];
      const int c = t.entity("coedge");
      ring[i] = c;
      nextSlot[i] = t.slot(c);
      previousSlot[i] = t.slot(c);
      const std::size_t partner = t.slot(c);
      if (info.record < 0) {
        // Holds just the leading entity fields for now; vertices, range, coedge, curve and sense
        // are appended in that order by the second pass.
        info.record = t.entity("edge");
        info.start = s;
        info.end = e;
      }
      t.ref(c, info.record);
      t.text(c, a == s ? "forward" : "reversed");
      t.ref(c, loop);
      t.ref(c, -1);
      info.partnerSlots.emplace_back(c, partner);
      info.coedges.push_back(c);
    }
    // Linking waits until the ring is complete, since a coedge points ahead to one made after it.
    // Adding n before subtracting 1 keeps the unsigned index from wrapping: with n = 4, coedge 0
    // gets 3 as its previous.
    for (std::size_t i = 0; i < n; ++i) {
      t.fill(ring[i], nextSlot[i], ring[(i + 1) % n]);
      t.fill(ring[i], previousSlot[i], ring[(i + n - 1) % n]);
    }
    t.fill(loop, loopCoedge, ring[0]);
  }
  // Edges, their curves and vertices, once every coedge exists.
  for (auto& [key, info] : edges) {
    const QeGePoint3d& s = corners[std::size_t(info.start)];
    const QeGePoint3d& e = corners[std::size_t(info.end)];
    const double length = s.distanceTo(e);
    QeGeVector3d dir = e - s;
    dir = dir / length;
    for (int end : {info.start, info.end})
      if (vertices[std::size_t(end)] < 0) vertices[std::size_t(end)] = vertexOn(t, corners[std::size_t(end)], vertexEdge[std::size_t(end)]);
    const int r = info.record;
    t.fill(r, 0, t.colour(r));
    t.ref(r, vertices[std::size_t(info.start)]);
    // The direction has unit length, so parameters are distances from the curve's root. An edge of
    // length 10 runs from -5 to 5 about its midpoint, or from 0 to 10 from its start corner. Root
    // and range must follow the same flag, or the ends would miss their vertices.
    t.text(r, num(midpointCurves ? -length / 2 : 0));
    t.ref(r, vertices[std::size_t(info.end)]);
    t.text(r, num(midpointCurves ? length / 2 : length));
    t.ref(r, info.coedges.front());
    const int curve = t.entity("straight-curve");
    const QeGePoint3d root = midpointCurves ? s + (e - s) * 0.5 : s;
    t.text(curve, point(root) + " " + vec(dir) + " I I");
    t.ref(r, curve);
    t.text(r, "forward @7 unknown");
    for (std::size_t k = 0; k < info.partnerSlots.size(); ++k) {
      const auto& [c, slot] = info.partnerSlots[k];
      // Partners form a ring over the coedges of an edge; with two faces on it, each coedge names
      // the other.
      t.fill(c, slot, info.coedges[(k + 1) % info.coedges.size()]);
    }
  }
  for (const auto& [key, info] : edges)
    for (int end : {info.start, info.end}) {
      // A vertex names a single edge and later entries overwrite earlier ones, so the last in key
      // order stays: corner 0 of the box ends with {0, 4}, after {0, 1} and {0, 2}.
      const int v = vertices[std::size_t(end)];
      t.fill(v, vertexEdge[std::size_t(end)], info.record);
    }
  return t.write(header, false, false);
}

// Refuses NaN and infinities as well as zero and negative sizes.
bool positive(double v) { return std::isfinite(v) && v > 0; }

} // namespace

// The reset comes before the size check, so a refusal also empties a file that already held a
// model.
int buildBox(File& file, double x, double y, double z) {
  file.reset();
  if (!positive(x) || !positive(y) || !positive(z)) return eQeInvalidInput;
  const double a = x / 2, b = y / 2, c = z / 2;
  // Corners: bit 0 x, bit 1 y, bit 2 z.
  std::vector<QeGePoint3d> p;
  // Corner 5, binary 101, is (a, -b, c).
  for (int i = 0; i < 8; ++i) p.emplace_back(i & 1 ? a : -a, i & 2 ? b : -b, i & 4 ? c : -c);
  // Only the top plane's normal points out of the box; the other five point inward and are marked
  // reversed. A normal and its flag have to change together.
  const std::vector<PlaneFace> faces = {
      {{0, 0, c}, {0, 0, 1}, false, {4, 5, 7, 6}},   {{0, 0, -c}, {0, 0, 1}, true, {0, 2, 3, 1}},
      {{0, -b, 0}, {0, 1, 0}, true, {0, 1, 5, 4}},   {{-a, 0, 0}, {1, 0, 0}, true, {0, 4, 6, 2}},
      {{0, b, 0}, {0, -1, 0}, true, {2, 6, 7, 3}},   {{a, 0, 0}, {-1, 0, 0}, true, {1, 3, 7, 5}},
  };
  return readTemplateText(file, polyhedron(p, faces, true, kHeaderBox)) ? eQeOk : eQeInvalidInput;
}

int buildWedge(File& file, double x, double y, double z) {
  file.reset();
  if (!positive(x) || !positive(y) || !positive(z)) return eQeInvalidInput;
  const double a = x / 2, b = y / 2, c = z / 2;
  // 0..3 the bottom (x, y) corners, 4 and 5 the top edge at x = -a.
  const std::vector<QeGePoint3d> p = {{-a, -b, -c}, {a, -b, -c}, {a, b, -c}, {-a, b, -c}, {-a, -b, c}, {-a, b, c}};
  // The normal is at right angles to (x, 0, -z), the direction down the slope; x = 3 and z = 4
  // give (0.8, 0, 0.6). The cut passes through the centre of the box, so the origin serves as its
  // root.
  QeGeVector3d slope(z, 0, x);
  slope = slope / slope.length();
  const std::vector<PlaneFace> faces = {
      {{0, 0, 0}, slope, false, {1, 2, 5, 4}},
      {{-a, 0, 0}, {-1, 0, 0}, false, {0, 4, 5, 3}},
      {{0, 0, -c}, {0, 0, -1}, false, {0, 3, 2, 1}},
      {{0, b, 0}, {0, -1, 0}, true, {3, 5, 2}},
      {{0, -b, 0}, {0, -1, 0}, false, {0, 1, 4}},
  };
  return readTemplateText(file, polyhedron(p, faces, false, kHeaderWedge)) ? eQeOk : eQeInvalidInput;
}

// A sphere is closed without any boundary, so the face keeps a null loop pointer and the model has
// no edges or vertices.
int buildSphere(File& file, double radius) {
  file.reset();
  if (!positive(radius)) return eQeInvalidInput;
  ModelText t;
  Frame fr = frame(t);
  FaceSlots fs = face(t, fr.shell, false, true);
  t.fill(fr.shell, fr.shellFace, fs.face);
  const int s = t.entity("sphere-surface");
  t.text(s, "0 0 0 " + num(radius) + " 1 0 0 0 0 1 forward_v I I I I");
  t.fill(fs.face, fs.surface, s);
  return readTemplateText(file, t.write(kHeaderBox, false, false)) ? eQeOk : eQeInvalidInput;
}

int buildTorus(File& file, double major, double minor) {
  file.reset();
  // A negative major radius needs a minor radius above its magnitude; otherwise no part of the
  // tube would reach a positive distance from the axis.
  if (!std::isfinite(major) || !std::isfinite(minor) || minor < 0 || (major < 0 && minor <= std::fabs(major)) ||
      minor == 0)
    return eQeInvalidInput;
  // The four forms, tested in this order.
  int form = 0;
  // As (major, minor), (2, 3) gives form 1, (-2, 3) form 2, (2, 2) form 3 and (3, 1) form 4. (0,
  // 1) matches none and is refused.
  if (major > 0 && minor > major) form = 1;
  else if (major < 0 && minor + 1e-10 > -major) form = 2;
  else if (std::fabs(std::fabs(major) - minor) <= 1e-10) form = 3;
  else if (minor + 1e-10 < std::fabs(major)) form = 4;
  if (form == 0) return eQeInvalidInput;
  const char* date = form == 1 ? "Wed Aug 24 08:54:05 2005" : form == 3 ? "Wed Aug 24 08:53:00 2005" : "Wed Aug 24 08:53:14 2005";
  const std::string header = std::string("@23 Halvergild ACIS Builder @12 ACIS 7.00 NT @24 ") + date;
  ModelText t;
  Frame fr = frame(t);
  FaceSlots fs = face(t, fr.shell, false, false);
  t.fill(fr.shell, fr.shellFace, fs.face);
  const int s = t.entity("torus-surface");
  // Radii that agree within 1e-10 are written as the same number.
  t.text(s, "0 0 0 0 0 1 " + num(major) + " " + num(form == 3 ? major : minor) + " 1 0 0 forward_v I I I I");
  t.fill(fs.face, fs.surface, s);
  // A ring torus stays clear of its axis and, like the sphere, needs no loops. The other forms
  // touch or cross the axis and go on to get a loop at each pole.
  if (form == 4) return readTemplateText(file, t.write(header, true, false)) ? eQeOk : eQeInvalidInput;
  // With equal radii the surface meets the axis only at the origin; this small offset keeps the
  // two pole vertices apart.
  double z = 0.000001;
  if (form != 3) {
    // Finds the angle round the tube where major + minor cos(angle) is zero, which is where the
    // surface crosses the axis. Radii 3 and 5 give pi - acos(0.6), about 2.214, and -3 and 5 give
    // acos(0.6), about 0.927; both crossings lie 4 from the centre plane.
    const double angle = form == 1 ? std::numbers::pi - std::acos(std::fabs(major / minor)) : std::acos(std::fabs(major / minor));
    QeGeTorus torus(major, minor, QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1));
    z = torus.evalPoint(QeGePoint2d(angle, 0)).z;
  }
  // Two loops, each one reversed coedge of a curveless edge at a pole.
  LoopChain loops(t, fs.face, fs.loop);
  for (double at : {z, -z}) {
    const auto [loop, loopCoedge] = loops.add();
    const int c = t.entity("coedge");
    // A loop of one coedge closes on itself, so next and previous are the coedge itself.
    t.ref(c, c);
    t.ref(c, c);
    t.ref(c, -1);
    const int e = t.entity("edge");
    t.ref(c, e);
    t.text(c, "reversed");
    t.ref(c, loop);
    t.ref(c, -1);
    t.fill(loop, loopCoedge, c);
    std::size_t vertexEdge = 0;
    const int v = vertexOn(t, QeGePoint3d(0, 0, at), vertexEdge);
    t.fill(v, vertexEdge, e);
    t.ref(e, v);
    t.text(e, "1");
    t.ref(e, v);
    t.text(e, "0");
    t.ref(e, c);
    t.ref(e, -1);
    t.text(e, "forward @7 unknown");
  }
  return readTemplateText(file, t.write(header, true, true)) ? eQeOk : eQeInvalidInput;
}

int buildFrustum(File& file, double height, double baseMajor, double baseMinor, double topMajor) {
  file.reset();
  if (!positive(height) || !positive(baseMajor) || !positive(baseMinor) || !std::isfinite(topMajor) || topMajor < 0)
    return eQeInvalidInput;
  const double ratio = baseMinor / baseMajor;
  // Negative when the solid narrows upwards, zero for a cylinder. Height 4, base 5 and top 2 give
  // a sine of -0.6 and a cosine of 0.8, and the section at z = 0, where the cone has its root, has
  // the radius 3.5.
  const double half = std::atan2(topMajor - baseMajor, height);
  const double middle = (baseMajor + topMajor) / 2;
  const bool apex = std::fabs(topMajor) <= 1e-6;
  const double h = height / 2;
  ModelText t;
  Frame fr = frame(t);
  FaceSlots side = face(t, fr.shell, false, true);
  t.fill(fr.shell, fr.shellFace, side.face);
  const int cone = t.entity("cone-surface");
  t.text(cone, "0 0 0 0 0 1 " + num(middle) + " 0 0 " + num(ratio) + " I I " + num(std::sin(half)) + " " +
                   num(std::cos(half)) + " " + num(middle) + " forward I I I I");
  t.fill(side.face, side.surface, cone);
  FaceSlots bottom = face(t, fr.shell, false, true);
  t.fill(side.face, side.next, bottom.face);
  t.fill(bottom.face, bottom.surface, plane(t, {0, 0, -h}, {0, 0, -1}, {-1, 0, 0}));
  FaceSlots top{};
  if (!apex) {
    top = face(t, fr.shell, false, true);
    t.fill(bottom.face, bottom.next, top.face);
    t.fill(top.face, top.surface, plane(t, {0, 0, h}, {0, 0, 1}, {1, 0, 0}));
  }
  // One edge around the base and one around the top (or at the apex), each
  // with a coedge in the side face and one in its plane face.
  struct Rim {
    // A planeFace of -1 marks the apex, and the loop slot is then not used.
    double z, radius;
    int planeFace;
    std::size_t planeLoopSlot;
  };
  std::vector<Rim> rims = {{-h, baseMajor, bottom.face, bottom.loop}};
  rims.push_back({h, topMajor, apex ? -1 : top.face, apex ? 0 : top.loop});
  LoopChain sideLoops(t, side.face, side.loop);
  for (const Rim& rim : rims) {
    const bool degenerate = rim.planeFace < 0;
    const int e = t.entity("edge");
    t.fill(e, 0, t.colour(e));
    std::size_t vertexEdge = 0;
    // The ellipse starts at the end of its major axis, so the vertex sits there and closes the
    // full turn from 0 to 2 pi.
    const int v = vertexOn(t, QeGePoint3d(degenerate ? 0 : rim.radius, 0, rim.z), vertexEdge);
    t.fill(v, vertexEdge, e);
    // The side face's loop.
    const auto [sideLoop, sideCoedgeSlot] = sideLoops.add();
    const int sc = t.entity("coedge");
    t.fill(sideLoop, sideCoedgeSlot, sc);
    t.ref(sc, sc);
    t.ref(sc, sc);
    const std::size_t scPartner = t.slot(sc);
    t.ref(sc, e);
    // Both rims run round their plane faces along the curve, so against it
    // round the side face.
    t.text(sc, "reversed");
    t.ref(sc, sideLoop);
    t.ref(sc, -1);
    t.ref(e, v);
    t.text(e, degenerate ? "1" : "0");
    t.ref(e, v);
    t.text(e, degenerate ? "0" : num(2 * std::numbers::pi));
    t.ref(e, sc);
    if (degenerate) {
      t.ref(e, -1);
    } else {
      const int curve = t.entity("ellipse-curve");
      // The base curve turns about -z and the top one about +z, the outward normals of their plane
      // faces, so the coedge in either plane face is forward.
      t.text(curve, "0 0 " + num(rim.z) + " 0 0 " + (rim.z < 0 ? "-1 " : "1 ") + num(rim.radius) + " 0 0 " +
                        num(ratio) + " I I");
      t.ref(e, curve);
    }
    t.text(e, "forward @7 unknown");
    // The apex has no plane face, so the side coedge's partner stays null.
    if (degenerate) continue;
    const auto [planeLoop, pcSlot] = LoopChain(t, rim.planeFace, rim.planeLoopSlot).add();
    const int pc = t.entity("coedge");
    t.fill(planeLoop, pcSlot, pc);
    t.ref(pc, pc);
    t.ref(pc, pc);
    t.ref(pc, sc);
    t.ref(pc, e);
    t.text(pc, "forward");
    t.ref(pc, planeLoop);
    t.ref(pc, -1);
    t.fill(sc, scPartner, pc);
  }
  return readTemplateText(file, t.write(kHeaderBox, false, false)) ? eQeOk : eQeInvalidInput;
}

} // namespace ACIS
