// Stored graphics made by the saver replay with every push popped, whole or
// damaged, with the traits they record applied; values no draw could use
// arrive as 0.0, and a value the draw refuses costs only its record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/database/entities/EntityGraphicsDataSupport.h"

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
  QeString lastText;
  void text(const QeGePoint3d& p, const QeGeVector3d& n, const QeGeVector3d& d, double h, double w, double o,
            const QeString& s) override {
    lastText = s;
    EntDrawLog::text(p, n, d, h, w, o, s);
  }
  void textStyled(const QeGePoint3d& p, const QeGeVector3d& n, const QeGeVector3d& d, const QeString& s,
                  std::int32_t length, bool raw, const QeGiTextStyle& style) override {
    lastText = s;
    EntDrawLog::textStyled(p, n, d, s, length, raw, style);
  }

private:
  bool m_inNormal = false;
};

struct Fixture {
  const char* name;
  std::function<void(QeGrDataSaver&)> draw;
  // The version recorded for, the record the row is about (0: any) and
  // what the whole replay must have left in the draw.
  int version = 31;
  std::int32_t record = 0;
  std::function<void(const BalanceLog&)> check = nullptr;
};

const QeString kUmlauts(u"Gr\u00f6\u00dfe");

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
       },
       31, QeGrRecord::kColor,
       [](const BalanceLog& log) {
         const QeGiTraitsData& t = log.traitsData();
         EXPECT_EQ(t.color.paletteIndex(), 1);
         EXPECT_EQ(t.lineWeight, 50);
         EXPECT_EQ(t.linetypeScale, 2.0);
         EXPECT_EQ(t.thickness, 3.0);
         EXPECT_EQ(t.fillType, 1);
         EXPECT_EQ(t.selectionMarker, 7);
       }},
      {"true colour",
       [](QeGrDataSaver& s) {
         s.subEntityTraits().setTrueColor(QeEntityColor(0xC2FF8000u));
         s.polyline(2, square);
       },
       31, QeGrRecord::kTrueColor,
       [](const BalanceLog& log) { EXPECT_EQ(log.traitsData().color.rawColor(), 0xC2FF8000u); }},
      // Without a database no position names a record: the records are
      // written and stepped over (see LayerAndLinetypePositionsNameTheRecords).
      {"layer position",
       [](QeGrDataSaver& s) {
         s.traits().layerIndex = 2;
         s.polyline(2, square);
       },
       31, QeGrRecord::kLayer},
      {"linetype position",
       [](QeGrDataSaver& s) {
         s.traits().linetypeIndex = 1;
         s.polyline(2, square);
       },
       31, QeGrRecord::kLinetype},
      {"8-bit text",
       [z](QeGrDataSaver& s) { s.text(QeGePoint3d(), z, QeGeVector3d(1, 0, 0), 1, 1, 0, kUmlauts); }, 25,
       QeGrRecord::kText, [](const BalanceLog& log) { EXPECT_EQ(log.lastText, kUmlauts); }},
      {"8-bit styled text",
       [z](QeGrDataSaver& s) {
         QeGiTextStyle style;
         s.textStyled(QeGePoint3d(), z, QeGeVector3d(1, 0, 0), kUmlauts, -1, false, style);
       },
       25, QeGrRecord::kTextStyled, [](const BalanceLog& log) { EXPECT_EQ(log.lastText, kUmlauts); }},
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
    QeGrDataSaver saver(fixture.version);
    fixture.draw(saver);
    const QeBinaryData blob = saver.blob();
    ASSERT_GT(blob.size(), 8u);
    if (fixture.record != 0) {
      const std::vector<std::int32_t> types = entDrawTypes(blob);
      EXPECT_NE(std::find(types.begin(), types.end(), fixture.record), types.end()) << fixture.record;
    }
    {
      BalanceLog log;
      EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &log, fixture.version));
      EXPECT_EQ(log.pushes, log.pops);
      if (fixture.check) fixture.check(log);
    }
    // Each record's size field set to values that break the walk, and each
    // prefix of the blob: the replay stops, whatever it pushed is popped.
    for (const EntDrawRecord& record : entDrawRecords(blob)) {
      for (std::int32_t size : {0, 4, 9, static_cast<std::int32_t>(record.size) - 4, 0x7FFFFFFF, -8}) {
        std::vector<std::uint8_t> bytes(blob.data(), blob.data() + blob.size());
        std::memcpy(bytes.data() + record.offset, &size, 4);
        BalanceLog log;
        qeGrDataDraw(bytes.data(), bytes.size(), &log, fixture.version);
        EXPECT_EQ(log.pushes, log.pops) << "size " << size;
      }
    }
    for (std::size_t cut = 0; cut < blob.size(); cut += 4) {
      BalanceLog log;
      qeGrDataDraw(blob.data(), cut, &log, fixture.version);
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

namespace {

// The traits records a saver writes for plot styles, materials and
// mappers reach the traits of the draw that replays them.
TEST(ProxyGraphicsReplay, PlotStyleMaterialAndMapperRecordsSetTheTraits) {
  QeGrDataSaver saver(31);
  saver.traits().plotStyleType = 3;
  saver.traits().plotStyleIndex = 0;
  saver.traits().materialHandle = 0x1234;
  saver.traits().hasMapper = true;
  saver.traits().mapperProjection = 2;
  saver.traits().mapperUTiling = 3;
  saver.traits().mapperAutoTransform = 4;
  saver.traits().mapperTransform = QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3));
  static const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
  saver.polyline(2, line);
  const QeBinaryData blob = saver.blob();
  std::vector<std::int32_t> types;
  for (const EntDrawRecord& record : entDrawRecords(blob)) types.push_back(record.type);
  for (std::int32_t type : {QeGrRecord::kPlotStyleName, QeGrRecord::kMaterial, QeGrRecord::kMapper})
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;

  EntDrawLog log;
  EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &log, 31));
  const QeGiTraitsData& traits = log.traitsData();
  // Without a database no style or material can be named: null ids.
  EXPECT_EQ(traits.plotStyleType, 3);
  EXPECT_TRUE(traits.plotStyleId.isNull());
  EXPECT_TRUE(traits.material.isNull());
  EXPECT_EQ(traits.mapper.projection, 2);
  EXPECT_EQ(traits.mapper.uTiling, 3);
  EXPECT_EQ(traits.mapper.vTiling, 3);
  EXPECT_EQ(traits.mapper.autoTransform, 4);
  EXPECT_EQ(traits.mapper.transform, QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3)));
  EXPECT_EQ(log.calls, std::vector<std::string>{"polyline2"});
}

// A lightweight polyline record whose bits do not read as a polyline draws
// nothing, and what follows it still draws.
TEST(ProxyGraphicsReplay, AnUnreadableLightweightPolylineIsSkipped) {
  std::vector<std::uint8_t> bytes;
  auto put = [&](std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto putDouble = [&](double d) {
    std::uint8_t raw[8];
    std::memcpy(raw, &d, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
  };
  put(0);
  put(2);
  put(8 + 4 + 4 + 4);  // a record of four bytes of bits and its padding
  put(QeGrRecord::kLwPolyline);
  put(4);
  put(-1);
  put(0);
  put(8 + 56);
  put(QeGrRecord::kCircle);
  for (double d : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0}) putDouble(d);
  const std::int32_t total = static_cast<std::int32_t>(bytes.size());
  std::memcpy(bytes.data(), &total, 4);
  EntDrawLog log;
  qeGrDataDraw(bytes.data(), bytes.size(), &log, 31);
  EXPECT_EQ(log.calls, std::vector<std::string>{"circle"});
}

}  // namespace

namespace {

// A true-colour record means what its method byte says: a method alone for
// by-layer, by-block and foreground, the whole value for an RGB colour, an
// index for an index colour; a method no colour has is ignored. A colour
// index past the palette costs its record only: the circle after it draws.
TEST(ProxyGraphicsReplay, ColourRecordsFollowTheirMethod) {
  struct Case {
    std::int32_t type;
    std::uint32_t stored;
    std::uint32_t drawn;
  };
  const std::uint32_t untouched = QeGiTraitsData().color.rawColor();
  const std::int32_t kTrue = QeGrRecord::kTrueColor;
  for (const Case& c : {Case{kTrue, 0xC2123456u, 0xC2123456u}, Case{kTrue, 0xC1ABCDEFu, 0xC1000000u},
                        Case{kTrue, 0xC0000101u, 0xC0000000u}, Case{kTrue, 0xC5000009u, 0xC5000000u},
                        Case{kTrue, 0xC3000005u, 0xC3000005u}, Case{kTrue, 0x12345678u, untouched},
                        Case{kTrue, 0xC8000000u, untouched}, Case{kTrue, 0xC3000400u, untouched},
                        Case{QeGrRecord::kColor, 1000, untouched}, Case{QeGrRecord::kColor, 3, 0xC3000003u}}) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.stored));
    QeGrDataSaver saver(31);
    saver.circle(QeGePoint3d(), 1.0, QeGeVector3d(0, 0, 1));
    const QeBinaryData circle = saver.blob();
    const EntDrawRecord drawn = entDrawRecords(circle).back();
    std::vector<std::uint8_t> bytes(20);
    const std::int32_t words[5] = {0, 2, 12, c.type, static_cast<std::int32_t>(c.stored)};
    std::memcpy(bytes.data(), words, sizeof words);
    bytes.insert(bytes.end(), circle.data() + drawn.offset, circle.data() + drawn.offset + drawn.size);
    const std::int32_t total = static_cast<std::int32_t>(bytes.size());
    std::memcpy(bytes.data(), &total, 4);
    EntDrawLog log;
    qeGrDataDraw(bytes.data(), bytes.size(), &log, 31);
    EXPECT_EQ(log.traitsData().color.rawColor(), c.drawn);
    EXPECT_EQ(log.calls, std::vector<std::string>{"circle"});
  }
}

}  // namespace
