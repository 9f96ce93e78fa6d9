// Stored graphics made by the saver replay with every push popped, whole or
// damaged, and values no draw could use arrive as 0.0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "../../entity_drawing_support.h"

namespace {

// Counts what is pushed and popped, and keeps the last circle's radius.
class BalanceLog : public EntDrawLog {
public:
  int pushes = 0;
  int pops = 0;
  double radius = -1.0;
  void pushModelTransformMatrix(const QeGeMatrix3d& m) override {
    // A push by normal may arrive here through the base: counted once.
    if (!m_inNormal) ++pushes;
    EntDrawLog::pushModelTransformMatrix(m);
  }
  void pushModelTransformNormal(const QeGeVector3d& n) override {
    ++pushes;
    m_inNormal = true;
    EntDrawLog::pushModelTransformNormal(n);
    m_inNormal = false;
  }
  void popModelTransform() override {
    ++pops;
    EntDrawLog::popModelTransform();
  }
  void pushClipBoundary(QeGiClipBoundary* boundary) override {
    ++pushes;
    EntDrawLog::pushClipBoundary(boundary);
  }
  void popClipBoundary() override {
    ++pops;
    EntDrawLog::popClipBoundary();
  }
  void circle(const QeGePoint3d& c, double r, const QeGeVector3d& n) override {
    radius = r;
    EntDrawLog::circle(c, r, n);
  }

private:
  bool m_inNormal = false;
};

struct Fixture {
  const char* name;
  std::function<void(QeGrDataSaver&)> draw;
};

std::vector<Fixture> fixtures() {
  const QeGeVector3d z(0, 0, 1);
  static const QeGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  return {
      {"extents", [](QeGrDataSaver& s) { s.extents(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1)); }},
      {"circle", [z](QeGrDataSaver& s) { s.circle(QeGePoint3d(1, 1, 0), 2.0, z); }},
      {"circle3p", [](QeGrDataSaver& s) { s.circle3p(square[0], square[1], square[2]); }},
      {"arc", [z](QeGrDataSaver& s) { s.circularArc(QeGePoint3d(), 1.0, z, QeGeVector3d(1, 0, 0), 1.5, 0); }},
      {"arc3p", [](QeGrDataSaver& s) { s.circularArc3p(square[0], square[1], square[2], 1); }},
      {"polyline", [](QeGrDataSaver& s) { s.polyline(4, square); }},
      {"polyline with normal", [z](QeGrDataSaver& s) { s.polyline(4, square, &z); }},
      {"polygon", [](QeGrDataSaver& s) { s.polygon(4, square); }},
      {"mesh", [](QeGrDataSaver& s) { s.mesh(2, 2, square, nullptr, nullptr, nullptr); }},
      {"shell",
       [](QeGrDataSaver& s) {
         static const std::int32_t faces[] = {4, 0, 1, 2, 3, -3, 0, 1, 2};
         s.shell(4, square, 9, faces, nullptr, nullptr, nullptr);
       }},
      {"text", [z](QeGrDataSaver& s) { s.text(QeGePoint3d(), z, QeGeVector3d(1, 0, 0), 1, 1, 0, QeString(u"T")); }},
      {"styled text",
       [z](QeGrDataSaver& s) {
         QeGiTextStyle style;
         s.textStyled(QeGePoint3d(), z, QeGeVector3d(1, 0, 0), QeString(u"Hi"), -1, false, style);
       }},
      {"xline", [](QeGrDataSaver& s) { s.xline(square[0], square[1]); }},
      {"ray", [](QeGrDataSaver& s) { s.ray(square[0], square[1]); }},
      {"traits",
       [](QeGrDataSaver& s) {
         s.subEntityTraits().setColor(1);
         s.subEntityTraits().setLineWeight(50);
         s.subEntityTraits().setLineTypeScale(2.0);
         s.subEntityTraits().setThickness(3.0);
         s.subEntityTraits().setFillType(1);
         s.selectionMarker(7);
         s.polyline(2, square);
       }},
      {"clip",
       [](QeGrDataSaver& s) {
         QeGiClipBoundary clip;
         clip.points = {{0, 0}, {1, 0}, {1, 1}};
         s.pushClipBoundary(&clip);
         s.polyline(2, square);
         s.popClipBoundary();
       }},
      {"transforms",
       [z](QeGrDataSaver& s) {
         s.pushModelTransformMatrix(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 5)));
         s.pushModelTransformNormal(z);
         s.polyline(2, square);
         s.popModelTransform();
         s.popModelTransform();
       }},
      // A push the drawing never popped: the replay pops it.
      {"open push", [](QeGrDataSaver& s) { s.pushModelTransformMatrix(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))); }},
  };
}

TEST(ProxyGraphicsReplay, EveryFixtureReplaysBalancedWholeAndDamaged) {
  for (const Fixture& fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    QeGrDataSaver saver(31);
    fixture.draw(saver);
    const QeBinaryData blob = saver.blob();
    ASSERT_GT(blob.size(), 8u);
    {
      BalanceLog log;
      EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &log, 31));
      EXPECT_EQ(log.pushes, log.pops);
    }
    // Each record's size field set to values that break the walk, and each
    // prefix of the blob: the replay stops, whatever it pushed is popped.
    for (const EntDrawRecord& record : entDrawRecords(blob)) {
      for (std::int32_t size : {0, 4, 9, static_cast<std::int32_t>(record.size) - 4, 0x7FFFFFFF, -8}) {
        std::vector<std::uint8_t> bytes(blob.data(), blob.data() + blob.size());
        std::memcpy(bytes.data() + record.offset, &size, 4);
        BalanceLog log;
        qeGrDataDraw(bytes.data(), bytes.size(), &log, 31);
        EXPECT_EQ(log.pushes, log.pops) << "size " << size;
      }
    }
    for (std::size_t cut = 0; cut < blob.size(); cut += 4) {
      BalanceLog log;
      qeGrDataDraw(blob.data(), cut, &log, 31);
      EXPECT_EQ(log.pushes, log.pops) << "cut " << cut;
    }
  }
}

TEST(ProxyGraphicsReplay, ValuesThatCannotBeDrawnReadAsZero) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::denorm_min()}) {
    QeGrDataSaver saver(31);
    saver.circle(QeGePoint3d(), 2.0, QeGeVector3d(0, 0, 1));
    const QeBinaryData blob = saver.blob();
    std::vector<std::uint8_t> bytes(blob.data(), blob.data() + blob.size());
    const EntDrawRecord circle = entDrawRecords(blob).back();
    ASSERT_EQ(circle.type, QeGrRecord::kCircle);
    // The radius follows the centre.
    std::memcpy(bytes.data() + circle.offset + 8 + 24, &bad, 8);
    BalanceLog log;
    EXPECT_TRUE(qeGrDataDraw(bytes.data(), bytes.size(), &log, 31));
    EXPECT_EQ(log.radius, 0.0);
  }
}

TEST(ProxyGraphicsReplay, ShellLoopSizesPastTheListDropTheShell) {
  // One shell record without vertices: a face list of eight entries whose
  // first holds the loop size under test. The smallest int has no positive
  // counterpart; none of these loops fits the list.
  for (std::int32_t first : {std::numeric_limits<std::int32_t>::min(), -8, 8, 0x7FFFFFFF}) {
    SCOPED_TRACE(first);
    std::int32_t words[14] = {56, 1, 48, QeGrRecord::kShell, 0, 8, first, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t bytes[56];
    std::memcpy(bytes, words, sizeof bytes);
    struct ShellCount : EntDrawLog {
      int shells = 0;
      void shell(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {
        ++shells;
      }
    } log;
    qeGrDataDraw(bytes, sizeof bytes, &log, 25);
    EXPECT_EQ(log.shells, 0);
    // Saved again, a list like it writes no shell either.
    QeGrDataSaver saver(25);
    const std::int32_t faces[8] = {first, 0, 0, 0, 0, 0, 0, 0};
    saver.shell(0, nullptr, 8, faces, nullptr, nullptr, nullptr);
    const QeBinaryData blob = saver.blob();
    EXPECT_TRUE(blob.size() < 8 || entDrawRecords(blob).empty());
  }
}

}  // namespace
