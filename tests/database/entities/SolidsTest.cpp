// Solids, regions and bodies without a modeler, and with a fake one the
// tests register: where inline SAB data ends, how SAT text is cut into DWG
// blocks and DXF groups, how wires are thinned, what the dummy answers and
// how the on-demand object and the Boolean forward to a modeler.
#include <gtest/gtest.h>
#include <array>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/RaisedCode.h"
#include "BlockReferenceTestSupport.h"
#include "database/entities/QeDbGsPath.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/QeGiHostSettings.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/objects/QeDbColor.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbSurface.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiMapper.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "tests/database/core/HostVariablesScope.h"

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

std::string sabHeader(std::uint32_t version) {
  std::string head = "ACIS BinaryFile";
  for (int i = 0; i < 4; ++i) head += static_cast<char>((version >> (8 * i)) & 0xFF);
  return head;
}

// A stream that gives its bytes one at a time, as a record's data does.
class ByteStream : public QeStreamBuf {
public:
  explicit ByteStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  void addRef() override {}
  void release() override {}
  std::uint64_t tell() override { return m_at; }
  std::uint64_t length() override { return m_bytes.size(); }
  std::uint8_t readByte() override {
    if (m_at >= m_bytes.size()) throw QeError(eQeEndOfFile);
    return m_bytes[m_at++];
  }
  // Like a record's data: a run past the end is refused before anything is read.
  void readBytes(void* buffer, std::uint64_t n) override {
    if (n > m_bytes.size() - m_at) throw QeError(eQeEndOfFile);
    for (std::uint64_t i = 0; i < n; ++i) static_cast<std::uint8_t*>(buffer)[i] = readByte();
  }

private:
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_at = 0;
};

// Findings of an audit of the object alone.
int findings(QeDbObject* object) {
  QeAuditInfo audit;
  object->audit(&audit);
  return audit.errorsFound();
}

class SolidsTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
  }
};

// ---------------------------------------------------------------------------
// The end of inline SAB, read from memory (in chunks) and from a record's
// data (byte by byte): the kept bytes run through the marker, the input
// stands right after it.

TEST_F(SolidsTest, SabEndMarkerScan) {
  const std::string tagged = std::string("End\x0e\x02of\x0e\x04") + "ACIS" + "\x0d\x04" + "data";
  const std::string asmTagged = std::string("End\x0e\x02of\x0e\x03") + "ASM" + "\x0d\x04" + "data";
  struct Row {
    const char* name;
    std::uint32_t version;
    std::string body;   // after the 19-byte header
    std::string after;  // bytes that must stay unread
    bool found;
  };
  const Row rows[] = {
      {"tags 13 and 14 with lengths", 21500, "\x11\x22" "body" + tagged, "next field", true},
      {"text separators", 20800, "xx End-of-ACIS-data", "\x01\x02", true},
      {"ASM from 21800", 21800, "q" + asmTagged, "z", true},
      {"ASM before 21800 is no marker", 21700, "q" + asmTagged, "", false},
      {"ACIS from 21800 is no marker", 21800, "q" + tagged, "", false},
      {"a mismatching byte starts a new match", 20800, "EEnd-of-ACIS-data", "tail", true},
      {"a broken token starts over", 20800, "End-of-AC" + tagged, "", true},
      {"no marker", 20800, "End-of-ACIS-dat", "", false},
  };
  for (const Row& row : rows) {
    for (bool inMemory : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (inMemory ? " in memory" : " byte by byte"));
      const std::vector<std::uint8_t> input = bytesOf(sabHeader(row.version) + row.body + row.after);
      QeFlatMemStreamPtr flat = QeFlatMemStream::createNew(const_cast<std::uint8_t*>(input.data()), input.size());
      ByteStream bytes(input);
      QeStreamBuf* stream = inMemory ? static_cast<QeStreamBuf*>(flat.get()) : &bytes;
      QeSmartPtr<QeDummyModelerGeometry> dummy = QeDummyModelerGeometry::cast(qedbCreateDummyModeler().get());
      ASSERT_TRUE(dummy);
      std::uint32_t word = 1;
      int code = 0;
      try {
        dummy->in(stream, &word, true);
      } catch (const QeError& error) {
        code = error.code();
      }
      if (row.found) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(word, QeAcisWord::kSab | row.version);
        EXPECT_EQ(dummy->keptBytes(), bytesOf(sabHeader(row.version) + row.body));
        EXPECT_EQ(stream->tell(), input.size() - row.after.size());
      } else {
        EXPECT_EQ(code, eQeObjectImproperlyRead);
        EXPECT_TRUE(dummy->missingEndMarker());
        EXPECT_EQ(word, 0u);
        EXPECT_EQ(dummy->keptBytes(), input);  // everything to the end is kept
      }
    }
  }
  // Fourteen bytes are too few to tell the kind: nothing is kept.
  const std::vector<std::uint8_t> short14 = bytesOf("ACIS BinaryFil");
  QeFlatMemStreamPtr flat = QeFlatMemStream::createNew(const_cast<std::uint8_t*>(short14.data()), short14.size());
  QeSmartPtr<QeDummyModelerGeometry> dummy = QeDummyModelerGeometry::cast(qedbCreateDummyModeler().get());
  std::uint32_t word = 1;
  EXPECT_EQ(dummy->in(flat.get(), &word, true), 0);
  EXPECT_EQ(word, 0u);
  EXPECT_TRUE(dummy->keptBytes().empty());
}

TEST_F(SolidsTest, DummyKeepsSatAndWritesOnlyItsOwnKind) {
  const std::string sat = "21200 0 1 0\nbody $-1 #\nEnd-of-ACIS-data\n";
  QeMemoryStreamPtr in = QeMemoryStream::createNew();
  in->writeBytes(sat.data(), sat.size());
  in->rewind();
  QeModelerGeometryPtr dummy = qedbCreateDummyModeler();
  std::uint32_t word = 0;
  dummy->in(in.get(), &word, true);
  EXPECT_EQ(word, QeAcisWord::kSat | 21200);
  for (std::uint32_t asked : {0u, QeAcisWord::kSat, QeAcisWord::kSat | 400u, QeAcisWord::kSab}) {
    QeMemoryStreamPtr out = QeMemoryStream::createNew();
    EXPECT_EQ(dummy->out(out.get(), asked, true), 0);
    EXPECT_EQ(out->length(), asked == QeAcisWord::kSab ? 0u : sat.size()) << asked;
  }
  // Text without a number reads as version 0xFFFFFF.
  const std::string odd = "no version here\n";
  QeMemoryStreamPtr oddIn = QeMemoryStream::createNew();
  oddIn->writeBytes(odd.data(), odd.size());
  oddIn->rewind();
  dummy->in(oddIn.get(), &word, true);
  EXPECT_EQ(word, QeAcisWord::kSat | 0xFFFFFF);
  // Clearing is not the dummy's to do.
  EXPECT_EQ(dummy->clear(), eQeNotImplementedYet);
}

// ---------------------------------------------------------------------------
// The interface table and the dummy's fixed answers.

TEST_F(SolidsTest, InterfaceTableHasEverySlotOnce) {
  std::vector<int> slots;
#define QE_COLLECT(slot, name, also, Ret, Params, Args, Answer) slots.push_back(slot);
  QE_MODELER_SLOTS(QE_COLLECT)
#undef QE_COLLECT
  ASSERT_EQ(slots.size(), static_cast<std::size_t>(kQeModelerSlotCount - 11));
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], static_cast<int>(i) + 11);

  QeModelerGeometryPtr dummy = qedbCreateDummyModeler();
  QeModelerArgs args;
  EXPECT_FALSE(dummy->setDeviation(0.5));
  EXPECT_TRUE(dummy->worldDraw(nullptr, 1, nullptr));
  EXPECT_TRUE(dummy->drawSilhouettes(nullptr));
  std::vector<QeDbEntityPtr> pieces;
  EXPECT_FALSE(dummy->explode(pieces));
  QeGeMatrix3d m;
  EXPECT_FALSE(dummy->getBrepTransform(m));
  EXPECT_FALSE(dummy->hasSubentTrueColors());
  EXPECT_EQ(dummy->bodyKind(), 0);
  EXPECT_EQ(dummy->booleanOper(0, qedbCreateDummyModeler()), eQeNotImplementedYet);
  std::uint32_t a = 7, b = 7;
  dummy->wordPair(a, b);
  EXPECT_EQ(a + b, 0u);
  EXPECT_EQ(dummy->modelerCall40(args), eQeNotImplementedYet);
  EXPECT_EQ(dummy->lastSlot(args), eQeNotImplementedYet);
}

// ---------------------------------------------------------------------------
// Data blocks, DXF lines and wires.

TEST_F(SolidsTest, SatBlocksLinesAndWireThinning) {
  // 10,000 bytes of SAT go as blocks of 4096, 4096 and 1808, then 0.
  std::string sat(10000, 'a');
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  stream->writeBytes(sat.data(), sat.size());
  stream->rewind();
  QeDbCopyFiler filer(nullptr, QeDbFilerType::kFile);
  qedbWriteSatBlocks(&filer, stream.get());
  filer.rewind();
  std::vector<std::int32_t> blocks;
  for (std::int32_t n = filer.rdInt32();; n = filer.rdInt32()) {
    blocks.push_back(n);
    if (n == 0) break;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    filer.rdBytes(bytes.data(), static_cast<std::uint32_t>(n));
    EXPECT_EQ(bytes.front(), 0x9F - 'a');  // mirrored in files
  }
  EXPECT_EQ(blocks, (std::vector<std::int32_t>{4096, 4096, 1808, 0}));
  filer.rewind();
  QeMemoryStreamPtr back = qedbReadSatBlocks(&filer);
  EXPECT_EQ(back->length(), 10000u);

  // A block longer than the data left is refused, not allocated.
  QeDbCopyFiler bad(nullptr, QeDbFilerType::kFile);
  bad.wrInt32(0x7FFFFFF0);
  bad.rewind();
  EXPECT_THROW(qedbReadSatBlocks(&bad), QeError);

  // Mirroring: "!" and "~" swap, tab becomes blank, high bytes stay.
  std::uint8_t chars[] = {'!', '~', '\t', 0x80, 0xFF, '0'};
  qedbMirrorSat(chars, sizeof chars);
  EXPECT_EQ(std::vector<std::uint8_t>(chars, chars + 6), (std::vector<std::uint8_t>{'~', '!', ' ', 0x80, 0xFF, 'o'}));

  // Wires: up to 255 points whole, more thinned keeping both ends.
  EXPECT_EQ(qedbWirePointsWritten(255).size(), 255u);
  const std::vector<std::uint32_t> of256 = qedbWirePointsWritten(256);
  EXPECT_EQ(of256.size(), 129u);
  EXPECT_EQ(of256[1], 2u);
  EXPECT_EQ(of256.back(), 255u);
  const std::vector<std::uint32_t> of1000 = qedbWirePointsWritten(1000);
  EXPECT_EQ(of1000.size(), 251u);
  EXPECT_EQ(of1000[250], 999u);
  EXPECT_EQ(of1000[249], 996u);
  EXPECT_TRUE(qedbWirePointsWritten(0).empty());
}

// A DXF filer of another kind than the file's: nothing is mirrored.
class CopyDxfFiler : public MemoryDxfFiler {
public:
  int filerType() const override { return QeDbFilerType::kCopy; }
};

// The groups a SAT text becomes through the DXF stream, as (code, bytes).
std::vector<std::pair<int, std::string>> satGroups(MemoryDxfFiler& filer, const std::string& sat) {
  {
    DxfOutSatStream out;
    out.attachFiler(&filer);
    out.writeBytes(sat.data(), sat.size());
  }  // the last line goes out as the stream ends
  std::vector<std::pair<int, std::string>> groups;
  for (const DxfGroup& g : filer.groups) groups.emplace_back(g.code, std::get<QeString>(g.value).toUtf8());
  return groups;
}

// SAT lines cut into groups 3 (255 bytes, the line goes on) and 1 (its last
// piece), with each way of ending a line, and mirrored only for files.
TEST_F(SolidsTest, DxfOutSatStreamCutsLinesIntoGroups) {
  using Groups = std::vector<std::pair<int, std::string>>;
  const std::string x255(255, 'x');
  struct Case {
    const char* what;
    std::string sat;
    Groups groups;
  } cases[] = {
      {"255 bytes are one group 1", x255 + "\n", {{1, x255}}},
      {"256 are a group 3 and a group 1", x255 + "yz\n", {{3, x255}, {1, "yz"}}},
      {"600 are 255, 255 and 90", std::string(600, 'x') + "\n", {{3, x255}, {3, x255}, {1, std::string(90, 'x')}}},
      {"a blank at the cut goes on the next piece", x255 + " y\n", {{3, x255}, {1, " y"}}},
      {"empty lines give no group", "\r\n\n", {}},
      {"CR LF, LF CR, CR CR and LF LF each end one line", "a\r\nb\n\rc\r\rd\n\ne", {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {1, "e"}}},
      {"a tab is a blank", "a\tb", {{1, "a b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyDxfFiler copy;
    EXPECT_EQ(satGroups(copy, c.sat), c.groups);
  }
  // Files mirror every byte up to 0x7E but blanks; bytes above stay.
  MemoryDxfFiler file;
  const std::string zhe = QeString(u"\u0416").toUtf8();
  EXPECT_EQ(satGroups(file, "!~ 0o\t" + zhe + "#\n"), (Groups{{1, "~! o0 " + zhe + "|"}}));

  // Without a modeler only group 70; a modeler that writes no SAT gives the
  // five lines of an empty body.
  CopyDxfFiler none;
  qedbWriteDxfSat(&none, nullptr);
  ASSERT_EQ(none.groups.size(), 1u);
  EXPECT_EQ(none.groups[0].code, 70);
  EXPECT_EQ(std::get<std::int64_t>(none.groups[0].value), 1);
  class Failing : public QeDummyModelerGeometry {
  public:
    int out(QeStreamBuf*, std::uint32_t, bool) override { return 1; }
  };
  QeModelerGeometryPtr failing(QeRxObjectImpl<Failing, QeModelerGeometry>::createObject());
  CopyDxfFiler empty;
  qedbWriteDxfSat(&empty, failing.get());
  std::string lines;
  for (std::size_t i = 1; i < empty.groups.size(); ++i) {
    EXPECT_EQ(empty.groups[i].code, 1);
    lines += std::get<QeString>(empty.groups[i].value).toUtf8() + (i + 1 < empty.groups.size() ? "\n" : "");
  }
  EXPECT_EQ(empty.groups.size(), 6u);
  EXPECT_EQ(lines, qedbEmptyBodySat());

  // Without a filer the text goes nowhere, however long its lines.
  {
    DxfOutSatStream loose;
    const std::string long600(600, 'x');
    loose.writeBytes(long600.data(), long600.size());
  }

  // Write only.
  DxfOutSatStream out;
  out.attachFiler(&file);
  std::uint8_t byte = 0;
  EXPECT_EQ(raisedCode([&] { out.readBytes(&byte, 1); }), eQeNotApplicable);
  EXPECT_EQ(raisedCode([&] { out.readByte(); }), eQeNotApplicable);
  EXPECT_EQ(raisedCode([&] { out.seek(0, kQeSeekFromStart); }), eQeNotApplicable);
  EXPECT_EQ(raisedCode([&] { out.length(); }), eQeNotApplicable);
  EXPECT_EQ(raisedCode([&] { out.truncate(); }), eQeNotApplicable);
  EXPECT_EQ(raisedCode([&] { out.tell(); }), eQeNotApplicable);
}

// A byte view of a DWG filer: positions from where it was set up, reads
// kept inside the range, so what follows stays for the record's next field.
TEST_F(SolidsTest, DwgAcisStreamIsAByteViewOfItsFiler) {
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kCopy);
  filer.wrBytes("xxabcdefghtail", 14);
  filer.rewind();
  std::uint8_t skip[2];
  filer.rdBytes(skip, 2);
  DwgAcisStream view;
  view.setReadRange(&filer, 1, 8);
  EXPECT_EQ(view.tell(), 0u);
  EXPECT_EQ(view.length(), 8u);
  char got[9] = {};
  view.readBytes(got, 3);
  EXPECT_STREQ(got, "abc");
  EXPECT_EQ(view.readByte(), 'd');
  EXPECT_EQ(view.seek(1, kQeSeekFromCurrent), 5u);
  EXPECT_EQ(view.readByte(), 'f');
  EXPECT_EQ(view.seek(2, kQeSeekFromStart), 2u);
  EXPECT_EQ(view.readByte(), 'c');
  view.rewind();
  view.readBytes(got, 8);
  EXPECT_STREQ(got, "abcdefgh");
  EXPECT_TRUE(view.atEnd());
  EXPECT_EQ(raisedCode([&] { view.readByte(); }), eQeEndOfFile);
  EXPECT_EQ(raisedCode([&] { view.seek(0, kQeSeekFromEnd); }), eQeNotApplicable);
  EXPECT_EQ(raisedCode([&] { view.truncate(); }), eQeNotApplicable);
  EXPECT_EQ(view.shareMode(), 0);
  EXPECT_TRUE(view.streamName().isEmpty());
  char tail[5] = {};
  filer.rdBytes(tail, 4);
  EXPECT_STREQ(tail, "tail");

  // Units of the filer: a range of 64 bits is 8 bytes.
  view.setReadRange(&filer, 8, 64);
  EXPECT_EQ(view.length(), 8u);

  // Writing goes to the filer's raw bytes; a counted view starts with one reference.
  QeDbCopyFiler out(db.get(), QeDbFilerType::kCopy);
  out.wrInt16(7);
  QeSmartPtr<DwgAcisStream> counted = createDwgAcisStream();
  EXPECT_EQ(counted->referenceCount(), 1);
  counted->setWriteTarget(&out);
  EXPECT_EQ(counted->length(), 65535u);
  counted->writeBytes("SAB", 3);
  counted->writeByte('!');
  EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{7, 0, 'S', 'A', 'B', '!'}));
}

// SAB data counted in a copy go to the modeler as they stand; bytes the
// modeler leaves of the count are passed over, so the next field reads
// where it stands. The undo data are copied for the modeler to keep.
TEST_F(SolidsTest, CountedSabDataLeaveTheNextFieldInPlace) {
  const std::string sab = sabHeader(20800) + "body End-of-ACIS-data";
  for (int type : {QeDbFilerType::kCopy, QeDbFilerType::kUndo}) {
    SCOPED_TRACE(type);
    QeDbCopyFiler filer(db.get(), type);
    filer.wrBool(false);
    filer.wrBool(false);
    filer.wrInt16(2);
    filer.wrInt32(static_cast<std::int32_t>(sab.size() + 3));
    filer.wrBytes(sab.data(), static_cast<std::uint32_t>(sab.size()));
    filer.wrBytes("pad", 3);
    filer.wrInt32(1234);
    filer.rewind();
    QeModelerGeometryPtr modeler;
    const auto acquire = [](void* owner) -> QeModelerGeometry* {
      auto& held = *static_cast<QeModelerGeometryPtr*>(owner);
      held = qedbCreateDummyModeler();
      return held.get();
    };
    ASSERT_TRUE(qedbReadModelerData(&filer, acquire, &modeler, true));
    EXPECT_EQ(QeDummyModelerGeometry::cast(modeler.get())->keptBytes(), bytesOf(sab));
    EXPECT_EQ(filer.rdInt32(), 1234);
  }
}

TEST_F(SolidsTest, DxfGroupsReadBackWithTheBlankRule) {
  MemoryDxfFiler filer;
  filer.add(70, std::int64_t(1));
  filer.add(3, QeString(std::u16string(255, u'a').c_str()));
  filer.add(1, QeString(u"b"));
  filer.add(3, QeString(u"ends with a blank "));
  filer.add(70, std::int64_t(1));  // anywhere among the text
  filer.add(3, QeString(u"goes on"));
  filer.add(1, QeString(u" here"));
  filer.add(100, QeString(u"AcDb3dSolid"));
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  qedbReadDxfSat(&filer, out.get());
  std::string text(static_cast<std::size_t>(out->length()), '\0');
  out->rewind();
  out->readBytes(text.data(), text.size());
  // File filers mirror: compare against the mirrored expectation.
  std::string expected = std::string(255, 'a') + "b\n" + "ends with a blank \n" + "goes on" + " here\n";
  std::vector<std::uint8_t> mirrored(expected.begin(), expected.end());
  qedbMirrorSat(mirrored.data(), mirrored.size());
  EXPECT_EQ(std::vector<std::uint8_t>(text.begin(), text.end()), mirrored);
  EXPECT_EQ(filer.nextItem(), 100);  // the next subclass stays unread
}

// The DXF groups the writer gives a SAT text (through the dummy modeler),
// and the text the reader makes of groups.
void writeSatGroups(const std::string& sat, MemoryDxfFiler& written) {
  QeMemoryStreamPtr in = QeMemoryStream::createNew();
  in->writeBytes(sat.data(), sat.size());
  in->rewind();
  QeModelerGeometryPtr dummy = qedbCreateDummyModeler();
  dummy->in(in.get(), nullptr, true);
  qedbWriteDxfSatText(&written, dummy.get(), QeAcisWord::kSat | 21200);
}

std::string readSatGroups(MemoryDxfFiler& filer) {
  filer.pos = 0;
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  qedbReadDxfSat(&filer, out.get());
  std::string text(static_cast<std::size_t>(out->length()), '\0');
  out->rewind();
  out->readBytes(text.data(), text.size());
  return text;
}

// SAT text in DXF groups goes through the application's 8-bit text, so a
// name in a script past Latin-1 survives both ways.
TEST_F(SolidsTest, DxfSatTextKeepsCharactersPastLatin1) {
  const QeString name(u"\u0416\u044E\u043B\u044C");
  const std::string utf8 = name.toUtf8();
  MemoryDxfFiler read;
  read.add(1, QeString(u"@4 ") + name);
  std::string expected = "@4 " + utf8 + "\n";
  qedbMirrorSat(reinterpret_cast<std::uint8_t*>(expected.data()), expected.size());
  EXPECT_EQ(readSatGroups(read), expected);

  const std::string sat = "21200 0 1 0\n@4 " + utf8 + " #\nEnd-of-ACIS-data\n";
  MemoryDxfFiler written;
  writeSatGroups(sat, written);
  ASSERT_EQ(written.groups.size(), 3u);
  const QeString line = std::get<QeString>(written.groups[1].value);
  EXPECT_EQ(line.right(name.length() + 2), name + QeString(u" \u007C"));  // "#" mirrored
  EXPECT_EQ(readSatGroups(written), sat);
}

// A piece of 255 bytes never ends inside a character: the cut moves before
// it (and before the blanks in front of it), and the text reads back whole.
TEST_F(SolidsTest, DxfSatPiecesNeverSplitACharacter) {
  const std::string zhe = QeString(u"\u0416").toUtf8();  // two bytes
  const std::string euro = QeString(u"\u20AC").toUtf8();  // three bytes
  struct Case {
    const char* what;
    std::string line;
    std::size_t firstPiece;
  } cases[] = {
      {"two bytes across the cut", std::string(254, 'a') + zhe + "b", 254},
      {"three bytes, two before the cut", std::string(253, 'a') + euro + "b", 253},
      {"blanks before the character", std::string(252, 'a') + "  " + zhe + "b", 252},
      {"a character ending at the cut", std::string(253, 'a') + zhe + "b", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sat = "21200 0 1 0\n" + c.line + "\nEnd-of-ACIS-data\n";
    MemoryDxfFiler written;
    writeSatGroups(sat, written);
    ASSERT_EQ(written.groups.size(), 4u);
    EXPECT_EQ(written.groups[1].code, 3);
    EXPECT_EQ(std::get<QeString>(written.groups[1].value).toUtf8().size(), c.firstPiece);
    EXPECT_EQ(written.groups[2].code, 1);
    EXPECT_EQ(readSatGroups(written), sat);
  }
}

// Whatever the modeler throws while writing, the block is written empty and
// the drawing goes on.
// A solid's history link through a file of a release without it: kept in
// the round-trip record, taken back by the solid whose handle it names.
TEST_F(SolidsTest, SolidHistoryGoesThroughOlderFilesInItsRoundTripRecord) {
  const bool registered = !QeDbProxyObject::desc();
  if (registered) qedbProxyInitClasses();
  QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
  db->addObject(solid.get(), modelSpace->objectId());
  auto* impl = static_cast<QeDb3dSolidImpl*>(solid->impl());
  QeDbXrecordPtr history = QeDbXrecord::createObject();
  const QeDbObjectId historyId = db->addObject(history.get(), solid->objectId());
  history.release();

  impl->historyId = historyId;
  impl->saveRoundTripData(solid.get(), 0, QeDbVersion::kAC1018);
  ASSERT_FALSE(solid->extensionDictionaryId().isNull());
  impl->historyId = QeDbObjectId();
  impl->restoreRoundTripData(solid.get(), 0, QeDbVersion::kAC1018);
  EXPECT_EQ(solid->historyId(), historyId);
  EXPECT_TRUE(solid->extensionDictionaryId().isNull()) << "the emptied dictionary goes";

  // Without SAVEROUNDTRIP the link is not written.
  {
    HostVariablesScope hostVars(db.get());
    hostVars.setSaveRoundTrip(false);
    impl->saveRoundTripData(solid.get(), 0, QeDbVersion::kAC1018);
  }
  EXPECT_TRUE(solid->extensionDictionaryId().isNull());
  EXPECT_EQ(solid->historyId(), historyId);

  // A history kept as a proxy of newer data than the target loses its link.
  struct Case {
    int dataVersion, target;
    bool kept;
  };
  for (const Case& c : {Case{31, 28, false}, Case{27, 28, true}, Case{31, 31, true}}) {
    QeDbProxyObjectPtr proxy = QeDbProxyObject::createObject();
    proxy->proxyStuff()->originalClass = QeRxClassPtr(QeDbXrecord::desc());
    proxy->proxyStuff()->dataVersion = c.dataVersion;
    const QeDbObjectId proxyId = db->addObject(proxy.get(), solid->objectId());
    proxy.release();
    impl->historyId = proxyId;
    impl->saveRoundTripData(solid.get(), 0, c.target);
    EXPECT_EQ(solid->historyId() == proxyId, c.kept) << c.dataVersion << " to " << c.target;
  }
  if (registered) qedbProxyUninitClasses();
}

// The history is prepared for the file with its solid, once however often
// the solid is; a DWG load still reading takes the restored link among the
// references it resolves and owns.
TEST_F(SolidsTest, SolidHistoryIsPreparedWithItsSolidAndOwnedWhenRestored) {
  const bool registered = !QeDbProxyObject::desc();
  if (registered) qedbProxyInitClasses();
  QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
  db->addObject(solid.get(), modelSpace->objectId());
  auto* impl = static_cast<QeDb3dSolidImpl*>(solid->impl());
  const auto roundTripItems = [](const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    int n = 0;
    for (QeResBufPtr rb = object->xdataFor(QeString(u"ACAD")); rb; rb = rb->next())
      n += rb->restype() == 1000 && rb->getString() == QeString(u"AcadProxyRoundTripData");
    return n;
  };

  const auto proxyHistory = [&](int dataVersion) {
    QeDbProxyObjectPtr proxy = QeDbProxyObject::createObject();
    proxy->proxyStuff()->originalClass = QeRxClassPtr(QeDbXrecord::desc());
    proxy->proxyStuff()->dataVersion = dataVersion;
    return db->addObject(proxy.get(), solid->objectId());
  };

  // A proxy history of 2007 data saved to release 14 records its class
  // for the way back, once.
  const QeDbObjectId proxyId = proxyHistory(QeDbVersion::kAC1021);
  impl->historyId = proxyId;
  impl->saveRoundTripData(solid.get(), 0, QeDbVersion::kAC1014);
  impl->saveRoundTripData(solid.get(), 0, QeDbVersion::kAC1014);
  EXPECT_EQ(solid->historyId(), proxyId);
  EXPECT_EQ(roundTripItems(proxyId), 1);

  // From 2010 on the history is prepared as the target asks.
  const QeDbObjectId historyId = proxyHistory(QeDbVersion::kAC1027);
  impl->historyId = historyId;
  impl->saveRoundTripData(solid.get(), 0, QeDbVersion::kAC1027);
  EXPECT_TRUE(historyId.stub()->hasFlag(QeDbStubFlags::kPreparedForSave));

  // Restored while a DWG load reads, the link is queued as owned; a DXF
  // load queues nothing.
  struct Loading : QeDbFilerController {
    QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  };
  for (int fromDxf : {1, 0}) {
    SCOPED_TRACE(fromDxf);
    QeStaticRxObject<Loading> load;
    qedbSetCurrentController(db.get(), &load);
    impl->historyId = proxyId;
    impl->saveRoundTripData(solid.get(), 0, QeDbVersion::kAC1018);
    impl->historyId = QeDbObjectId();
    impl->restoreRoundTripData(solid.get(), fromDxf, QeDbVersion::kAC1018);
    qedbSetCurrentController(db.get(), nullptr);
    EXPECT_EQ(solid->historyId(), proxyId);
    QeDbObjectId queued;
    int kind = -1;
    EXPECT_EQ(load.takeOwnedReference(queued, &kind), fromDxf == 0);
    if (fromDxf == 0) {
      EXPECT_EQ(queued, proxyId);
      EXPECT_EQ(kind, QeDbReferenceKind::kHardOwnership);
    }
  }
  if (registered) qedbProxyUninitClasses();
}

TEST_F(SolidsTest, ModelerThrowingOnWriteGivesAnEmptyBlock) {
  class Throwing : public QeDummyModelerGeometry {
  public:
    int out(QeStreamBuf*, std::uint32_t, bool) override { throw std::runtime_error("modeler failed"); }
  };
  QeModelerGeometryPtr modeler(QeRxObjectImpl<Throwing, QeModelerGeometry>::createObject());
  QeDbCopyFiler filer(nullptr, QeDbFilerType::kFile);
  EXPECT_FALSE(qedbWriteModelerData(&filer, modeler.get(), false));
  filer.rewind();
  EXPECT_TRUE(filer.rdBool());
}

// The ACIS version each file version is written with, never newer than the
// data held from 2007 on and never below 400; a modeler that cannot write
// binary data gets its text blocks written instead.
TEST_F(SolidsTest, FilesGetTheAcisVersionOfTheirReleaseCappedByTheData) {
  const auto holding = [](const char* version) {
    const std::string sat = std::string(version) + " 0 1 0\nbody $-1 #\nEnd-of-ACIS-data\n";
    QeMemoryStreamPtr in = QeMemoryStream::createNew();
    in->writeBytes(sat.data(), sat.size());
    in->rewind();
    QeModelerGeometryPtr dummy = qedbCreateDummyModeler();
    std::uint32_t word = 0;
    dummy->in(in.get(), &word, true);
    return dummy;
  };
  const QeModelerGeometryPtr old = holding("106"), r21 = holding("21200"), r218 = holding("21800");
  struct Case {
    int fileVersion;
    std::uint32_t forFiler, with106, with21200, with21800;
  } cases[] = {
      {QeDbVersion::kAC1014, 106, 106, 106, 106},       {QeDbVersion::kAC1014 + 1, 400, 400, 400, 400},
      {QeDbVersion::kAC1015, 400, 400, 400, 400},       {QeDbVersion::kAC1015 + 1, 20800, 20800, 20800, 20800},
      {QeDbVersion::kAC1018, 20800, 20800, 20800, 20800}, {QeDbVersion::kAC1021 - 1, 21200, 400, 21200, 21200},
      {QeDbVersion::kAC1021, 21200, 400, 21200, 21200}, {QeDbVersion::kAC1024, 21500, 400, 21200, 21500},
      {QeDbVersion::kAC1027 - 1, 21500, 400, 21200, 21500}, {QeDbVersion::kAC1027, 21800, 400, 21200, 21800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileVersion);
    QeDbCopyFiler file(nullptr, QeDbFilerType::kFile);
    file.setVersion(c.fileVersion, 0);
    EXPECT_EQ(qedbAcisVersionForFiler(&file), c.forFiler);
    EXPECT_EQ(qedbAcisVersionToWrite(&file, old.get()), c.with106);
    EXPECT_EQ(qedbAcisVersionToWrite(&file, r21.get()), c.with21200);
    EXPECT_EQ(qedbAcisVersionToWrite(&file, r218.get()), c.with21800);
  }
  QeDbCopyFiler newer(nullptr, QeDbFilerType::kFile);
  newer.setVersion(QeDbVersion::kAC1027 + 1, 0);
  EXPECT_EQ(raisedCode([&] { qedbAcisVersionForFiler(&newer); }), eQeInvalidInput);
  // Copies and undo keep the data's own version.
  QeDbCopyFiler copy(nullptr, QeDbFilerType::kCopy);
  EXPECT_EQ(qedbAcisVersionToWrite(&copy, r218.get()), 0u);

  // The dummy writes text only: a 2013 file gets format 1 blocks.
  QeDbCopyFiler file(nullptr, QeDbFilerType::kFile);
  ASSERT_TRUE(qedbWriteModelerData(&file, r21.get(), false));
  file.rewind();
  EXPECT_FALSE(file.rdBool());
  EXPECT_TRUE(file.rdBool());
  EXPECT_EQ(file.rdInt16(), 1);
}

TEST_F(SolidsTest, GuidTextRoundTripsAndRefusesOtherShapes) {
  QeDbModelerGuid g;
  g.data1 = 1;
  g.data2 = 2;
  g.data3 = 3;
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(4 + i);
  const QeString text = qedbFormatGuid(g);
  EXPECT_EQ(text, QeString(u"{00000001-0002-0003-0405-060708090A0B}"));
  EXPECT_TRUE(qedbParseGuid(text) == g);
  EXPECT_THROW(qedbParseGuid(QeString(u"{00000001-0002-0003-0405-060708090A0B")), QeError);
  EXPECT_THROW(qedbParseGuid(QeString(u"{00000001-0002-0003-0405+060708090A0B}")), QeError);
}

// ---------------------------------------------------------------------------
// A modeler of the tests' own: Booleans answer what the test sets, bodies
// take colours and materials.

int g_booleanAnswer = 0;
int g_bodyColors = 0;
int g_bodyMappers = 0;
int g_bodyMaterials = 0;
int g_creations = 0;
int g_bodiesPerStream = 1;
std::vector<QeGeMatrix3d> g_transforms;
int g_transformThrows = 0;  // 1: out of memory, 2: anything else
std::array<int, 3> g_clears{};  // colours, materials, mappers taken off the faces

// What the modeler last received through a pass-through operation.
struct PassedCall {
  const char* name = nullptr;
  QeModelerArgs args;
  int value = 0;
  QeRxObject* object = nullptr;
};
PassedCall g_passed;
int g_passAnswer = 0;
QeGeVector3d g_passedVector;
bool g_passedTrailing = false;
bool g_passedFace = false;  // the entity handed on was a region

class FakeModeler : public QeDummyModelerGeometry {
public:
#define QE_FAKE_PASS(name)                                                                                             \
  int name(QeModelerArgs& args) override {                                                                           \
    g_passed = {#name, args, 0, nullptr};                                                                              \
    return g_passAnswer;                                                                                             \
  }
  QE_FAKE_PASS(modelerCall01)
  QE_FAKE_PASS(modelerCall02)
  QE_FAKE_PASS(modelerCall03)
  QE_FAKE_PASS(modelerCall04)
  QE_FAKE_PASS(modelerCall05)
  QE_FAKE_PASS(modelerCall06)
  QE_FAKE_PASS(modelerCall07)
  QE_FAKE_PASS(modelerCall08)
  QE_FAKE_PASS(modelerCall09)
  QE_FAKE_PASS(modelerCall10)
  QE_FAKE_PASS(modelerCall11)
  QE_FAKE_PASS(modelerCall13)
  QE_FAKE_PASS(modelerCall14)
  QE_FAKE_PASS(modelerCall17)
  QE_FAKE_PASS(modelerCall18)
  QE_FAKE_PASS(modelerCall19)
  QE_FAKE_PASS(modelerCall22)
  QE_FAKE_PASS(modelerCall23)
  QE_FAKE_PASS(modelerCall24)
  QE_FAKE_PASS(modelerCall25)
  QE_FAKE_PASS(modelerCall26)
  QE_FAKE_PASS(modelerCall27)
  QE_FAKE_PASS(modelerCall28)
  QE_FAKE_PASS(modelerCall29)
  QE_FAKE_PASS(modelerCall30)
  QE_FAKE_PASS(modelerCall33)
  QE_FAKE_PASS(modelerCall34)
  QE_FAKE_PASS(modelerCall35)
  QE_FAKE_PASS(modelerCall36)
  QE_FAKE_PASS(modelerCall37)
  QE_FAKE_PASS(getSubentPathsAtGsMarker)
#undef QE_FAKE_PASS
  // The entity, the vector and the trailing flag live only through the call.
  int modelerCall12(QeModelerArgs& args) override {
    g_passed = {"modelerCall12", args, 0, nullptr};
    if (args.holds(4)) {
      g_passedVector = args.at<QeGeVector3d>(1);
      g_passedTrailing = args.at<bool>(3);
    }
    return passedEntity(args);
  }
  int modelerCall15(QeModelerArgs& args) override {
    g_passed = {"modelerCall15", args, 0, nullptr};
    return passedEntity(args);
  }
  int modelerCall16(QeModelerArgs& args) override {
    g_passed = {"modelerCall16", args, 0, nullptr};
    return passedEntity(args);
  }
  static int passedEntity(QeModelerArgs& args) {
    g_passedFace = args.holds(1) && dynamic_cast<const QeDbRegion*>(static_cast<const QeDbEntity*>(args.values[0]));
    return g_passAnswer;
  }
  // Face 1 only, a region lying in the plane z = 0.
  int subentityAt(QeModelerArgs& args) override;
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) override {
    origin = QeGePoint3d();
    normal = QeGeVector3d(0, 0, 1);
    return 0;
  }
  int modelerCall32(int value, QeRxObjectPtr object, QeModelerArgs& args) override {
    g_passed = {"modelerCall32", args, value, object.get()};
    return g_passAnswer;
  }
  int booleanOper(int, QeModelerGeometryPtr) override { return g_booleanAnswer; }
  int setSubentColor(int, int, const QeEntityColor&) override { return g_passAnswer; }
  int setBodyColor(const QeEntityColor&) override {
    ++g_bodyColors;
    return 0;
  }
  int setBodyMaterial(const QeDbObjectId&) override {
    ++g_bodyMaterials;
    return 0;
  }
  void transformBy(const QeGeMatrix3d& matrix) override {
    if (g_transformThrows == 1) throw std::bad_alloc();
    if (g_transformThrows == 2) throw std::runtime_error("modeler failed");
    g_transforms.push_back(matrix);
  }
  void clearSubentColors() override { ++g_clears[0]; }
  void clearSubentMaterials() override { ++g_clears[1]; }
  void clearSubentMaterialMappers() override { ++g_clears[2]; }
  int setBodyMaterialMapper(QeModelerArgs& args) override {
    if (!args.holds(1)) return eQeInvalidInput;
    g_bodyMappers += args.at<QeGiMapper>(0).projection;
    return 0;
  }
};

class FakeCreator : public QeModelerGeometryCreator {
  QE_RX_DECLARE_MEMBERS(FakeCreator)
public:
  int createModelers(std::vector<QeModelerGeometryPtr>& modelers, QeStreamBuf* stream, bool option) override {
    ++g_creations;
    for (int i = 0; i < g_bodiesPerStream; ++i) {
      QeModelerGeometryPtr m(QeRxObjectImpl<FakeModeler, QeModelerGeometry>::createObject());
      stream->rewind();
      m->in(stream, nullptr, option);
      modelers.push_back(m);
    }
    return 0;
  }
};

int FakeModeler::subentityAt(QeModelerArgs& args) {
  if (!args.holds(3)) return eQeInvalidInput;
  if (args.at<int>(0) != 1 || args.at<int>(1) != 1) return eQeInvalidInput;
  QeDbRegionPtr face = QeDbRegion::createObject();
  face->setModelerObject(QeModelerGeometryPtr(QeRxObjectImpl<FakeModeler, QeModelerGeometry>::createObject()));
  args.at<QeDbEntityPtr>(2) = face;
  return 0;
}

QeRxObjectPtr newFakeCreator() {
  return QeRxObjectPtr(QeRxObjectImpl<FakeCreator, QeModelerGeometryCreator>::createObject());
}

}  // namespace

QE_RX_DEFINE_MEMBERS(FakeCreator, QeModelerGeometryCreator, u"FakeCreator", newFakeCreator)

namespace {

class SolidsWithModelerTest : public SolidsTest {
protected:
  void SetUp() override {
    SolidsTest::SetUp();
    if (!FakeCreator::desc()) {
      FakeCreator::rxInit();
      m_registered = true;
    }
    GetServiceDictionary()->storeByKey(QeString(u"QeModelerGeometryCreator"), FakeCreator::desc());
    g_booleanAnswer = 0;
    g_bodyColors = 0;
    g_bodyMappers = 0;
    g_bodyMaterials = 0;
    g_creations = 0;
    g_bodiesPerStream = 1;
    g_passed = PassedCall();
    g_passAnswer = 0;
  }
  void TearDown() override {
    GetServiceDictionary()->removeByKey(QeString(u"QeModelerGeometryCreator"));
    SolidsTest::TearDown();
    if (m_registered) FakeCreator::rxUninit();
  }
  bool m_registered = false;

  // A solid in model space holding SAT data read as a file would.
  QeDb3dSolidPtr addSolid(std::uint16_t colorIndex) {
    QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
    fill(solid.get());
    solid->setColorIndex(colorIndex);
    return solid;
  }

  void fill(QeDbModelerEntity* solid) {
    db->addObject(solid, modelSpace->objectId());
    const std::string sat = "400 1 1 0\nbody $-1 #\nEnd-of-ACIS-data\n";
    MemoryDxfFiler groups;
    groups.add(100, QeString(u"AcDbModelerGeometry"));
    groups.add(70, std::int64_t(1));
    std::vector<std::uint8_t> line;
    for (char c : sat) {
      if (c == '\n') {
        qedbMirrorSat(line.data(), line.size());
        groups.add(1, QeString(std::u16string(line.begin(), line.end()).c_str()));
        line.clear();
      } else {
        line.push_back(static_cast<std::uint8_t>(c));
      }
    }
    groups.version = 23;
    EXPECT_EQ(solid->modelerImpl()->readDxfModeler(&groups), 0);
  }
};

// The surface's operations that only the modeler understands: each hands
// its arguments on as they came and returns the modeler's answer; those
// that change the body count a change only when the modeler succeeded, and
// two of them add whether the surface is a plain one.
TEST_F(SolidsWithModelerTest, SurfacePassesTheModelersOwnOperationsThrough) {
  QeSmartPtr<QeDbSurface> plain = QeDbSurface::createObject();
  QeSmartPtr<QeDbExtrudedSurface> extruded = QeDbExtrudedSurface::createObject();
  fill(plain.get());
  fill(extruded.get());
  QeRxObjectPtr object = modelSpace;
  int a = 1, b = 2;
  const QeModelerArgs two = QeModelerArgs::of(&a, &b);
  const struct {
    const char* name;
    std::function<int(QeDbSurface&)> call;
    bool changing;
    int passed;   // arguments the modeler sees
    int flagAt;   // where the plain flag is, -1 none
  } cases[] = {
      {"modelerCall18", [&](QeDbSurface& s) { return s.modelerCall18(two); }, false, 2, -1},
      {"modelerCall19", [&](QeDbSurface& s) { return s.modelerCall19(two); }, false, 2, -1},
      {"modelerCall01", [&](QeDbSurface& s) { return s.modelerCall01(two); }, false, 2, -1},
      {"modelerCall27", [&](QeDbSurface& s) { return s.modelerCall27(two); }, false, 2, -1},
      {"modelerCall28", [&](QeDbSurface& s) { return s.modelerCall28(two); }, false, 2, -1},
      {"modelerCall32", [&](QeDbSurface& s) { return s.modelerCall32(7, object, two); }, false, 2, -1},
      {"modelerCall03", [&](QeDbSurface& s) { return s.modelerCall03(object); }, true, 1, -1},
      {"modelerCall29", [&](QeDbSurface& s) { return s.modelerCall29(two); }, true, 2, -1},
      {"modelerCall30", [&](QeDbSurface& s) { return s.modelerCall30(two); }, true, 2, -1},
      {"modelerCall37", [&](QeDbSurface& s) { return s.modelerCall37(two); }, true, 2, -1},
      {"modelerCall33", [&](QeDbSurface& s) { return s.modelerCall33(two); }, true, 3, 2},
      {"modelerCall34", [&](QeDbSurface& s) { return s.modelerCall34(object, two); }, true, 4, 3},
  };
  for (const auto& c : cases)
    for (QeDbSurface* surface : {static_cast<QeDbSurface*>(plain.get()), static_cast<QeDbSurface*>(extruded.get())})
      for (int answer : {0, int(eQeNotImplementedYet)}) {
        SCOPED_TRACE(std::string(c.name) + " answering " + std::to_string(answer));
        g_passAnswer = answer;
        g_passed = PassedCall();
        const std::int32_t changes = surface->changeCount();
        EXPECT_EQ(c.call(*surface), answer);
        ASSERT_NE(g_passed.name, nullptr);
        EXPECT_STREQ(g_passed.name, c.name);
        EXPECT_EQ(g_passed.args.count, c.passed);
        // The caller's own values, not copies; an object comes first.
        const bool objectFirst = c.passed == 1 || c.flagAt == 3;
        if (objectFirst) {
          EXPECT_EQ(g_passed.args.values[0], static_cast<void*>(object.get()));
        }
        if (c.passed > 1) {
          EXPECT_EQ(g_passed.args.values[objectFirst ? 1 : 0], static_cast<void*>(&a));
        }
        if (c.flagAt >= 0) {
          EXPECT_EQ(g_passed.args.at<bool>(c.flagAt), surface == plain.get());
        }
        EXPECT_EQ(surface->changeCount(), changes + (c.changing && answer == 0 ? 1 : 0));
      }
  EXPECT_EQ(g_passed.value, 0);
  plain->modelerCall32(7, object, two);
  EXPECT_EQ(g_passed.value, 7);
  EXPECT_EQ(g_passed.object, object.get());
  g_passed = PassedCall();
  EXPECT_EQ(plain->modelerCall03(QeRxObjectPtr()), eQeInvalidInput);
  EXPECT_EQ(g_passed.name, nullptr);
}

// The solid's, body's and region's operations that only the modeler
// understands: each asks for the open state it needs, hands on the
// caller's values (a face of a solid in place of the solid), and counts a
// change only for those that change the body.
TEST_F(SolidsWithModelerTest, SolidsBodiesAndRegionsPassTheModelersOwnOperationsThrough) {
  QeDb3dSolidPtr solid = addSolid(1);
  QeDbBodyPtr body = QeDbBody::createObject();
  QeDbRegionPtr region = QeDbRegion::createObject();
  fill(body.get());
  fill(region.get());
  QeDb3dSolidPtr other = addSolid(2);
  QeRxObjectPtr object = modelSpace;
  QeDbModelerMark mark;
  int a = 1, b = 2;
  const QeModelerArgs two = QeModelerArgs::of(&a, &b);
  const QeDbSubentId face{1, 1}, edge{2, 1}, lostFace{1, 9};
  const QeGeVector3d up(0, 0, 1);
  const QeDbEntity* line = other.get();
  std::vector<QeDbFullSubentPath> paths;
  enum Check { kRead, kWrite };
  const struct {
    const char* name;
    std::function<int(QeDbModelerEntity&)> call;
    const char* passedAs;  // null: the modeler is not asked
    int answer;            // when the modeler answers 0
    Check check;
    int passed;            // values the modeler sees
  } cases[] = {
      {"solid modelerCall01", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall01(two); }, "modelerCall01", 0, kRead, 2},
      {"solid modelerCall03", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall03(object); }, "modelerCall03", 0, kWrite, 1},
      {"solid modelerCall03 of nothing", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall03(QeRxObjectPtr()); }, nullptr, eQeInvalidInput, kWrite, 0},
      {"solid modelerCall04", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall04(two); }, "modelerCall04", 0, kRead, 2},
      {"solid modelerCall05", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall05(two); }, "modelerCall05", 0, kRead, 2},
      {"solid modelerCall06", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall06(two); }, "modelerCall06", 0, kRead, 2},
      {"solid modelerCall07", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall07(two); }, "modelerCall07", 0, kWrite, 2},
      {"solid modelerCall08", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall08(two); }, "modelerCall08", 0, kWrite, 2},
      {"solid modelerCall10", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall10(0.5); }, "modelerCall10", 0, kWrite, 1},
      {"solid modelerCall11", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall11(two); }, "modelerCall11", 0, kWrite, 2},
      {"solid modelerCall12", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall12(line, up, false); }, "modelerCall12", 0, kWrite, 4},
      {"solid modelerCall12Face", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall12Face(other.get(), face, up, false); }, "modelerCall12", 0, kWrite, 4},
      {"solid modelerCall12Face of an edge", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall12Face(other.get(), edge, up, false); }, nullptr, eQeInvalidInput, kWrite, 0},
      {"solid modelerCall12Face of a body", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall12Face(body.get(), face, up, false); }, nullptr, eQeInvalidInput, kWrite, 0},
      {"solid modelerCall12Face of a lost face", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall12Face(other.get(), lostFace, up, false); }, nullptr, eQeInvalidInput, kWrite, 0},
      {"solid modelerCall12FaceByDistance", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall12FaceByDistance(other.get(), face, 3, true); }, "modelerCall12", 0, kWrite, 4},
      {"solid modelerCall12FaceByDistance of nothing", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall12FaceByDistance(nullptr, face, 3, true); }, nullptr, eQeInvalidInput, kWrite, 0},
      {"solid modelerCall13", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall13(two); }, "modelerCall13", 0, kWrite, 3},
      {"solid modelerCall14", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall14(two); }, "modelerCall14", 0, kWrite, 2},
      {"solid modelerCall15", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall15(line, two); }, "modelerCall15", 0, kWrite, 4},
      {"solid modelerCall15Face", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall15Face(other.get(), face, two); }, "modelerCall15", 0, kWrite, 4},
      {"solid modelerCall15Face of an edge", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall15Face(other.get(), edge, two); }, nullptr, eQeInvalidInput, kWrite, 0},
      {"solid modelerCall16", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall16(line, two, mark); }, "modelerCall16", 0, kWrite, 5},
      {"solid modelerCall16Face", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall16Face(other.get(), face, two, mark); }, "modelerCall16", 0, kWrite, 5},
      {"solid modelerCall16Face of a lost face", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall16Face(other.get(), lostFace, two, mark); }, nullptr, eQeInvalidInput, kWrite, 0},
      {"solid modelerCall17", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall17(two); }, "modelerCall17", 0, kWrite, 2},
      {"solid modelerCall22", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall22(two); }, "modelerCall22", 0, kWrite, 2},
      {"solid modelerCall23", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall23(two); }, "modelerCall23", 0, kWrite, 2},
      {"solid modelerCall24", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall24(two); }, "modelerCall24", 0, kWrite, 2},
      {"solid modelerCall25", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall25(two); }, "modelerCall25", 0, kWrite, 2},
      {"solid modelerCall26", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall26(two); }, "modelerCall26", 0, kWrite, 2},
      {"solid modelerCall27", [&](auto& e) { return e.modelerCall27(two); }, "modelerCall27", 0, kRead, 2},
      {"solid modelerCall28", [&](auto& e) { return e.modelerCall28(two); }, "modelerCall28", 0, kRead, 2},
      {"solid modelerCall29", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall29(two); }, "modelerCall29", 0, kWrite, 2},
      {"solid modelerCall30", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall30(two); }, "modelerCall30", 0, kWrite, 2},
      {"solid modelerCall35", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall35(two, -1e-9, 0); }, "modelerCall35", 0, kWrite, 4},
      {"solid modelerCall36", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).modelerCall36(two); }, "modelerCall36", 0, kWrite, 2},
      {"solid readCheckOnly", [&](auto& e) { return static_cast<QeDb3dSolid&>(e).readCheckOnly(two); }, nullptr, 0, kRead, 0},
      {"body modelerCall27", [&](auto& e) { return e.modelerCall27(two); }, "modelerCall27", 0, kRead, 2},
      {"body modelerCall28", [&](auto& e) { return e.modelerCall28(two); }, "modelerCall28", 0, kRead, 2},
      {"region modelerCall01", [&](auto& e) { return static_cast<QeDbRegion&>(e).modelerCall01(two); }, "modelerCall01", 0, kRead, 2},
      {"region modelerCall02", [&](auto& e) { return static_cast<QeDbRegion&>(e).modelerCall02(two); }, "modelerCall02", 0, kRead, 2},
      {"region modelerCall27", [&](auto& e) { return e.modelerCall27(two); }, "modelerCall27", 0, kRead, 2},
      {"region modelerCall28", [&](auto& e) { return e.modelerCall28(two); }, "modelerCall28", 0, kRead, 2},
      // The region asks the modeler only for the kinds it answers.
      {"region paths at an edge marker", [&](auto& e) { return e.subentPathsAtGsMarkerImpl(2, 6, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr); }, "getSubentPathsAtGsMarker", 0, kRead, 6},
      {"region paths at a marker of no kind", [&](auto& e) { return e.subentPathsAtGsMarkerImpl(4, 6, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr); }, nullptr, eQeNotImplementedYet, kRead, 0},
      {"solid paths at a marker of no kind", [&](auto& e) { return e.subentPathsAtGsMarkerImpl(4, 6, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr); }, "getSubentPathsAtGsMarker", 0, kRead, 6},
  };
  const QeDbObjectId ids[] = {solid->objectId(), body->objectId(), region->objectId()};
  solid.release();
  body.release();
  region.release();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QeDbObjectId id = ids[c.name[0] == 's' ? 0 : c.name[0] == 'b' ? 1 : 2];
    auto* closed = static_cast<QeDbModelerEntity*>(static_cast<QeDbObject*>(id.stub()->object()));
    EXPECT_EQ(raisedCode([&] { c.call(*closed); }), eQeNotOpenForRead);
    for (QeDb::OpenMode mode : {QeDb::kForRead, QeDb::kForWrite}) {
      QeDbObjectPtr opened;
      ASSERT_EQ(id.openObject(opened, mode), 0);
      auto& entity = static_cast<QeDbModelerEntity&>(*opened);
      const std::int32_t changes = entity.modelerImpl()->changeCount;
      g_passed = PassedCall();
      g_passAnswer = 0;
      mark.flag = 0;
      // Cached wires, and on a solid a history link, that a change drops.
      auto* solidPart = dynamic_cast<QeDb3dSolidImpl*>(entity.modelerImpl());
      auto cache = [&] {
        entity.modelerImpl()->wireIsolineCount = 4;
        if (solidPart) solidPart->historyId = modelSpace->objectId();
      };
      auto cached = [&] {
        return entity.modelerImpl()->wireIsolineCount == 4 && (!solidPart || !solidPart->historyId.isNull());
      };
      cache();
      if (mode == QeDb::kForRead && c.check == kWrite) {
        EXPECT_EQ(raisedCode([&] { c.call(entity); }), eQeNotOpenForWrite);
        EXPECT_EQ(g_passed.name, nullptr);
        continue;
      }
      EXPECT_EQ(c.call(entity), c.answer);
      if (!c.passedAs) {
        EXPECT_EQ(g_passed.name, nullptr);
        EXPECT_EQ(entity.modelerImpl()->changeCount, changes);
        EXPECT_TRUE(cached());
        continue;
      }
      ASSERT_NE(g_passed.name, nullptr);
      EXPECT_STREQ(g_passed.name, c.passedAs);
      EXPECT_EQ(g_passed.args.count, c.passed);
      EXPECT_EQ(entity.modelerImpl()->changeCount, changes + (c.check == kWrite ? 1 : 0));
      // The face stands in for the solid that gave it; a trailing flag is set.
      const bool faced = std::string(c.name).find("Face") != std::string::npos;
      const std::string as = c.passedAs;
      if (as == "modelerCall12" || as == "modelerCall15" || as == "modelerCall16") {
        EXPECT_EQ(g_passedFace, faced);
      }
      if (c.passedAs == std::string("modelerCall12")) {
        EXPECT_TRUE(g_passedTrailing);
        EXPECT_EQ(g_passedVector, std::string(c.name).ends_with("Distance") ? QeGeVector3d(0, 0, 3) : up);
      }
      if (c.passedAs == std::string("modelerCall16")) {
        EXPECT_EQ(mark.flag, 1);
        EXPECT_EQ(g_passed.args.values[3], static_cast<void*>(&mark));
      }
      // A change drops the caches; a query, or a change the modeler
      // refuses, keeps them, and the refusal is not counted.
      if (c.check == kRead) {
        EXPECT_TRUE(cached());
      }
      if (c.check == kWrite) {
        EXPECT_EQ(entity.modelerImpl()->wireIsolineCount, -1);
        if (solidPart) {
          EXPECT_TRUE(solidPart->historyId.isNull());
        }
        g_passAnswer = eQeNotImplementedYet;
        cache();
        EXPECT_EQ(c.call(entity), eQeNotImplementedYet);
        EXPECT_EQ(entity.modelerImpl()->changeCount, changes + 1);
        EXPECT_TRUE(cached());
      }
    }
  }
  // A distance of nothing is refused before the open state is looked at.
  QeDbObjectPtr reading;
  ASSERT_EQ(ids[0].openObject(reading, QeDb::kForRead), 0);
  auto& readSolid = static_cast<QeDb3dSolid&>(*reading);
  EXPECT_EQ(readSolid.modelerCall35(two, 1e-10, 1), eQeInvalidInput);
  EXPECT_EQ(readSolid.modelerCall35(two, std::nan(""), 1), eQeInvalidInput);
  EXPECT_FALSE(readSolid.solidQueryA());
  EXPECT_FALSE(readSolid.solidQueryB());
  for (int answer : {readSolid.solidReservedA(two), readSolid.solidReservedB(two), readSolid.solidReservedC(two)})
    EXPECT_EQ(answer, eQeNotImplementedYet);
  // The solid's change count asks for read; the body's and region's do not.
  reading.release();
  auto* closedSolid = static_cast<QeDb3dSolid*>(static_cast<QeDbObject*>(ids[0].stub()->object()));
  auto* closedBody = static_cast<QeDbBody*>(static_cast<QeDbObject*>(ids[1].stub()->object()));
  EXPECT_EQ(raisedCode([&] { closedSolid->changeCount(); }), eQeNotOpenForRead);
  EXPECT_EQ(raisedCode([&] { closedBody->changeCount(); }), 0);
}

// The exact edges travel with the body through copies and undo (filers of
// other types), never into a file.
TEST_F(SolidsWithModelerTest, EdgesBodyIsWrittenOnlyForFilersOtherThanFiles) {
  class TypedDxfFiler : public MemoryDxfFiler {
  public:
    int type = 0;
    int filerType() const override { return type; }
  };
  QeDb3dSolidPtr solid = addSolid(1), edges = addSolid(2);
  QeDbModelerGeometryImpl* d = solid->modelerImpl();
  const struct {
    const char* name;
    int type;
    bool withEdges;
    bool written;
  } rows[] = {
      {"file with an edges body", 0, true, false},
      {"copy with an edges body", 3, true, true},
      {"undo with an edges body", 2, true, true},
      {"copy without one", 3, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    d->edgesBody = row.withEdges ? edges->modelerImpl()->realModeler() : QeModelerGeometryPtr();
    if (row.withEdges) {
      ASSERT_TRUE(d->edgesBody);
    }
    TypedDxfFiler filer;
    filer.type = row.type;
    filer.version = 23;
    d->writeDxfModeler(&filer);
    std::size_t marker = filer.groups.size();
    for (std::size_t i = 0; i < filer.groups.size(); ++i) {
      const auto* text = std::get_if<QeString>(&filer.groups[i].value);
      if (filer.groups[i].code == 1 && text && *text == QeString(u"EDGES CACHED DATA")) marker = i;
    }
    ASSERT_EQ(marker < filer.groups.size(), row.written);
    if (!row.written) continue;
    // The edges body's own SAT text follows, as text (not mirrored).
    std::string after;
    for (std::size_t i = marker + 1; i < filer.groups.size(); ++i)
      after += std::get<QeString>(filer.groups[i].value).toUtf8() + (filer.groups[i].code == 1 ? "\n" : "");
    EXPECT_EQ(after, "400 1 1 0\nbody $-1 #\nEnd-of-ACIS-data\n");
  }
}

// Both bodies take their entities' looks before the modeler is asked; this
// solid gives up its colour, material and mapper, its caches and history
// link only when the bodies merge, and the faces keep what they were given
// either way. The other solid keeps its own looks.
TEST_F(SolidsWithModelerTest, ASolidGivesUpItsLooksAndCachesOnlyWhenTheUnionMerges) {
  // Any objects stand in for the material and the history the solids link to.
  const QeDbObjectId material = layerZero, byLayer = db->byLayerMaterialId(), history = modelSpace->objectId();
  ASSERT_NE(material, byLayer);
  for (const int answer : {int(eQeNotImplementedYet), 0}) {
    SCOPED_TRACE(answer);
    const bool merged = answer == 0;
    g_bodyColors = g_bodyMaterials = g_bodyMappers = g_creations = 0;
    QeDb3dSolidPtr a = addSolid(1), b = addSolid(3);
    ASSERT_EQ(a->setMaterial(material), 0);
    ASSERT_EQ(b->setMaterial(material), 0);
    QeGiMapper box, sphere;
    box.projection = 2;
    sphere.projection = 4;
    ASSERT_EQ(a->setMaterialMapper(&box), 0);
    ASSERT_EQ(b->setMaterialMapper(&sphere), 0);
    auto* d = static_cast<QeDb3dSolidImpl*>(a->modelerImpl());
    d->historyId = history;
    d->wireIsolineCount = 4;
    g_clears = {0, 0, 0};
    g_booleanAnswer = answer;
    const std::int32_t changes = a->changeCount();

    EXPECT_EQ(a->booleanOper(0, b.get()), answer);
    EXPECT_EQ(g_bodyColors, 2);
    EXPECT_EQ(g_bodyMaterials, 2);
    EXPECT_EQ(g_bodyMappers, 6);
    EXPECT_EQ(g_clears, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(a->colorIndex(), merged ? 256 : 1);
    EXPECT_EQ(a->materialId(), merged ? byLayer : material);
    if (merged) {
      EXPECT_EQ(a->materialMapper(), nullptr);
      EXPECT_FALSE(a->xdataFor(QeString(u"ACAD_MATERIAL_MAPPER")));
    } else {
      ASSERT_NE(a->materialMapper(), nullptr);
      EXPECT_EQ(a->materialMapper()->projection, 2);
      EXPECT_TRUE(a->xdataFor(QeString(u"ACAD_MATERIAL_MAPPER")));
    }
    EXPECT_EQ(a->historyId(), merged ? QeDbObjectId() : history);
    EXPECT_EQ(d->wireIsolineCount, merged ? -1 : 4);
    EXPECT_EQ(a->changeCount(), changes + (merged ? 1 : 0));
    EXPECT_EQ(b->colorIndex(), 3);
    EXPECT_EQ(b->materialId(), material);
    ASSERT_NE(b->materialMapper(), nullptr);
    EXPECT_EQ(b->materialMapper()->projection, 4);
    EXPECT_EQ(b->modelerImpl()->modeler.get() == nullptr, merged);  // consumed only by a merge
    // Each on-demand object built its modeler once.
    EXPECT_EQ(g_creations, 2);
  }
}

// ByBlock and Global name no material of the solid's own: a merge puts none
// on the faces and leaves the solid's choice as it was.
TEST_F(SolidsWithModelerTest, AMaterialByBlockOrGlobalStaysOffTheBodies) {
  const QeDbObjectId material = layerZero;  // any object stands in for the record
  for (const int mode : {QeDbMaterialMode::kByBlock, QeDbMaterialMode::kGlobal}) {
    SCOPED_TRACE(mode);
    g_bodyMaterials = 0;
    g_booleanAnswer = 0;
    QeDb3dSolidPtr a = addSolid(1), b = addSolid(3);
    for (const QeDb3dSolidPtr& solid : {a, b}) {
      ASSERT_EQ(solid->setMaterial(material), 0);
      solid->modelerImpl()->setMaterialMode(mode);  // as a file names it
    }
    EXPECT_EQ(a->booleanOper(0, b.get()), 0);
    EXPECT_EQ(g_bodyMaterials, 0);
    EXPECT_EQ(a->materialId(), material);
  }
}

TEST_F(SolidsWithModelerTest, SuccessfulUnionMovesColoursOntoTheBody) {
  QeDb3dSolidPtr a = addSolid(1), b = addSolid(3);
  QeGiMapper box, sphere;
  box.projection = 2;
  sphere.projection = 4;
  ASSERT_EQ(a->setMaterialMapper(&box), 0);
  ASSERT_EQ(b->setMaterialMapper(&sphere), 0);
  const std::int32_t changes = a->changeCount();
  EXPECT_EQ(a->booleanOper(0, b.get()), 0);
  EXPECT_EQ(g_bodyColors, 2);
  // Both mappers went onto the bodies; only this solid gives its own up.
  EXPECT_EQ(g_bodyMappers, 6);
  EXPECT_EQ(a->materialMapper(), nullptr);
  ASSERT_NE(b->materialMapper(), nullptr);
  EXPECT_EQ(b->materialMapper()->projection, 4);
  EXPECT_EQ(a->colorIndex(), 256);  // ByLayer: the faces carry the colour
  EXPECT_EQ(b->colorIndex(), 3);
  EXPECT_EQ(b->modelerImpl()->modeler.get(), nullptr);  // its body was consumed
  EXPECT_GT(a->changeCount(), changes);
  // The on-demand object gave its place to the modeler it built.
  EXPECT_EQ(dynamic_cast<QeModelerGeometryOnDemand*>(a->modelerImpl()->modeler.get()), nullptr);
  EXPECT_EQ(a->booleanOper(0, nullptr), eQeInvalidInput);
  EXPECT_EQ(a->booleanOper(3, b.get()), eQeInvalidInput);
}

// Data holding two bodies gives the first, on the on-demand path as on the
// stream path, and the audit says so; the modeler is built once.
TEST_F(SolidsWithModelerTest, SeveralBodiesGiveTheFirstWithANote) {
  QeDb3dSolidPtr clean = addSolid(1);
  g_bodiesPerStream = 2;
  g_creations = 0;
  QeDb3dSolidPtr solid = addSolid(1);
  double perimeter = 0;
  solid->modelerImpl()->acquireModeler()->getPerimeter(perimeter);
  solid->modelerImpl()->acquireModeler()->getPerimeter(perimeter);
  EXPECT_EQ(dynamic_cast<QeModelerGeometryOnDemand*>(solid->modelerImpl()->modeler.get()), nullptr);
  EXPECT_EQ(g_creations, 1);
  EXPECT_EQ(findings(solid.get()), findings(clean.get()) + 1);

  const std::string sat = "400 1 1 0\nbody $-1 #\nEnd-of-ACIS-data\n";
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  stream->writeBytes(sat.data(), sat.size());
  stream->rewind();
  int bodies = 0;
  EXPECT_TRUE(qedbCreateModelerFromStream(stream.get(), true, &bodies));
  EXPECT_EQ(bodies, 2);
}

// Writing with the option the data was read with copies the kept bytes and
// reads their format back with option 1: the next write with the old option
// then differs from it and builds the modeler.
TEST_F(SolidsWithModelerTest, AKeptWriteTakesTheOptionOfItsReadBack) {
  const std::string sat = "400 1 1 0\nbody $-1 #\nEnd-of-ACIS-data\n";
  QeModelerGeometryPtr owner = QeModelerGeometryOnDemand::createFor(&owner);
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  stream->writeBytes(sat.data(), sat.size());
  stream->rewind();
  std::uint32_t format = 0;
  ASSERT_EQ(owner->in(stream.get(), &format, false), 0);
  g_creations = 0;
  QeMemoryStreamPtr first = QeMemoryStream::createNew();
  ASSERT_EQ(owner->out(first.get(), 0, false), 0);
  EXPECT_EQ(g_creations, 0);
  EXPECT_EQ(first->length(), sat.size());
  QeMemoryStreamPtr second = QeMemoryStream::createNew();
  owner->out(second.get(), 0, false);
  EXPECT_EQ(g_creations, 1);
}

// A creator that builds nothing leaves the kept bytes in place and is asked
// again by the next operation; once it builds, the modeler takes the owner's
// place. loadNow builds without an operation.
TEST_F(SolidsWithModelerTest, ABuildThatGaveNothingIsTriedAgain) {
  const std::string sat = "400 1 1 0\nbody $-1 #\nEnd-of-ACIS-data\n";
  auto kept = [&](QeModelerGeometryPtr& owner) {
    owner = QeModelerGeometryOnDemand::createFor(&owner);
    QeMemoryStreamPtr stream = QeMemoryStream::createNew();
    stream->writeBytes(sat.data(), sat.size());
    stream->rewind();
    ASSERT_EQ(owner->in(stream.get(), nullptr, true), 0);
  };
  QeModelerGeometryPtr owner;
  kept(owner);
  g_bodiesPerStream = 0;
  g_creations = 0;
  double perimeter = 0;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    owner->getPerimeter(perimeter);
    EXPECT_EQ(g_creations, attempt);
    EXPECT_TRUE(dynamic_cast<QeModelerGeometryOnDemand*>(owner.get()));
  }
  g_bodiesPerStream = 1;
  owner->getPerimeter(perimeter);
  EXPECT_EQ(g_creations, 3);
  EXPECT_FALSE(dynamic_cast<QeModelerGeometryOnDemand*>(owner.get()));

  QeModelerGeometryPtr loaded;
  kept(loaded);
  auto* onDemand = dynamic_cast<QeModelerGeometryOnDemand*>(loaded.get());
  ASSERT_TRUE(onDemand);
  onDemand->loadNow();
  EXPECT_EQ(g_creations, 4);
  EXPECT_FALSE(dynamic_cast<QeModelerGeometryOnDemand*>(loaded.get()));
}

TEST_F(SolidsWithModelerTest, ExtrudeChecksItsArguments) {
  QeDb3dSolidPtr solid = addSolid(1);
  QeDbRegionPtr empty = QeDbRegion::createObject();
  db->addObject(empty.get(), modelSpace->objectId());
  EXPECT_EQ(solid->extrude(nullptr, 1.0, 0.0), eQeInvalidInput);
  EXPECT_EQ(solid->extrude(empty.get(), 1.0, 0.0), eQeInvalidInput);
  // A height of next to nothing or a taper of a right angle is out of range,
  // and nothing is asked or counted.
  QeDbRegionPtr region = QeDbRegion::createObject();
  fill(region.get());
  auto* d = static_cast<QeDb3dSolidImpl*>(solid->modelerImpl());
  d->wireIsolineCount = 4;
  const std::int32_t changes = solid->changeCount();
  for (const auto& [height, taper] : {std::pair{1e-7, 0.0}, {-1e-7, 0.0}, {1.0, 1.5707963}, {1.0, -1.5707963}})
    EXPECT_EQ(solid->extrude(region.get(), height, taper), eQeOutOfRange) << height << " " << taper;
  EXPECT_EQ(solid->revolve(nullptr, QeGePoint3d(), QeGeVector3d(0, 0, 1), 1.0), eQeInvalidInput);
  EXPECT_EQ(solid->revolve(empty.get(), QeGePoint3d(), QeGeVector3d(0, 0, 1), 1.0), eQeInvalidInput);
  EXPECT_EQ(solid->changeCount(), changes);
  EXPECT_EQ(d->wireIsolineCount, 4);
  // In range, the modeler is asked; this one refuses, and the caches stay.
  EXPECT_EQ(solid->extrude(region.get(), 1e-5, 1.5707), eQeNotImplementedYet);
  EXPECT_EQ(solid->changeCount(), changes);
  EXPECT_EQ(d->wireIsolineCount, 4);
}

// An operand without a body: intersecting with it empties this solid,
// uniting with it or subtracting it changes nothing; an empty solid united
// with another takes its body, and the other gives its body up whatever the
// operation.
TEST_F(SolidsWithModelerTest, BooleansWithAnEmptyOperandMoveBodiesWithoutTheModeler) {
  auto emptySolid = [&] {
    QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
    db->addObject(solid.get(), modelSpace->objectId());
    return solid;
  };
  auto body = [](const QeDb3dSolidPtr& solid) { return solid->modelerImpl()->modeler.get(); };
  g_booleanAnswer = eQeNotImplementedYet;  // the modeler is never asked
  for (int operation : {0, 1, 2}) {
    SCOPED_TRACE(operation);
    QeDb3dSolidPtr full = addSolid(1), none = emptySolid();
    QeModelerGeometry* before = body(full);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(full->booleanOper(operation, none.get()), 0);
    EXPECT_EQ(body(full), operation == 1 ? nullptr : before);
    EXPECT_EQ(full->colorIndex(), 1);

    QeDb3dSolidPtr other = addSolid(3), taker = emptySolid();
    QeModelerGeometry* theirs = body(other);
    EXPECT_EQ(taker->booleanOper(operation, other.get()), 0);
    EXPECT_EQ(body(taker), operation == 0 ? theirs : nullptr);
    EXPECT_EQ(body(other), nullptr);
  }
  EXPECT_EQ(g_bodyColors, 0);
}

}  // namespace

namespace {

// The history link of a solid goes through releases that cannot hold it as
// an "ACAD_XREC_ROUNDTRIP" xrecord, and comes back only to the solid it was
// written for.
TEST_F(SolidsTest, HistoryLinkRoundTripsThroughOlderReleases) {
  QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
  db->addObject(solid.get(), modelSpace->objectId());
  auto* d = static_cast<QeDb3dSolidImpl*>(solid->modelerImpl());
  const QeDbObjectId history = modelSpace->objectId();
  d->historyId = history;
  d->saveRoundTripData(solid.get(), 0, 25);
  QeDbXrecordPtr xrecord = solid->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"));
  ASSERT_TRUE(xrecord);
  QeResBufPtr items = xrecord->rbChain();
  ASSERT_TRUE(items);
  EXPECT_EQ(items->getString(), QeString(u"ACAD_SOLID_HIST"));
  xrecord = QeDbXrecordPtr();

  d->historyId = QeDbObjectId();
  d->restoreRoundTripData(solid.get(), 0, 25);
  EXPECT_EQ(solid->historyId(), history);
  // The xrecord is gone once read.
  EXPECT_TRUE(qedbExtensionXrecordData(solid.get(), QeString(u"ACAD_XREC_ROUNDTRIP")).isNull());

  // Written for another solid: not taken, still removed.
  d->saveRoundTripData(solid.get(), 0, 25);
  QeDbXrecordPtr other = solid->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"));
  QeResBufPtr chain = other->rbChain();
  QeResBuf* last = chain.get();
  while (last->nextPtr()) last = last->nextPtr();
  last->setInt32(last->getInt32() + 1);
  other->setFromRbChain(chain.get());
  other = QeDbXrecordPtr();
  d->historyId = QeDbObjectId();
  d->restoreRoundTripData(solid.get(), 0, 25);
  EXPECT_TRUE(solid->historyId().isNull());
  EXPECT_TRUE(qedbExtensionXrecordData(solid.get(), QeString(u"ACAD_XREC_ROUNDTRIP")).isNull());
}

// Change identifiers of older releases come from extended data; items of
// the wrong types leave the solid as read and are reported by the audit.
TEST_F(SolidsTest, ChangeGuidExtendedData) {
  db->addRegAppName(QeString(u"ACAD_OBJECT_CHANGE_GUID"));
  QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
  db->addObject(solid.get(), modelSpace->objectId());
  auto* d = solid->modelerImpl();
  d->changeGuidFlag = true;
  d->changeGuid.data1 = 0x12345678;
  d->changeGuid.data4[7] = 9;
  d->saveRoundTripData(solid.get(), 0, 25);
  ASSERT_TRUE(solid->xdataFor(QeString(u"ACAD_OBJECT_CHANGE_GUID")));
  d->changeGuid = QeDbModelerGuid();
  d->changeGuidFlag = false;
  d->restoreRoundTripData(solid.get(), 0, 25);
  EXPECT_TRUE(d->changeGuidFlag);
  EXPECT_EQ(d->changeGuid.data1, 0x12345678u);
  EXPECT_EQ(d->changeGuid.data4[7], 9);
  EXPECT_FALSE(d->malformedChangeGuid);

  // A string where Data1 belongs.
  QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD_OBJECT_CHANGE_GUID"));
  QeResBufPtr flag = QeResBuf::newInt16(1070, 1);
  QeResBufPtr wrong = QeResBuf::newString(1000, QeString(u"not a number"));
  head->setNext(flag.get());
  flag->setNext(wrong.get());
  solid->setExtendedData(head.get());
  d->restoreRoundTripData(solid.get(), 0, 25);
  EXPECT_TRUE(d->malformedChangeGuid);
  EXPECT_EQ(d->changeGuid.data1, 0x12345678u);
  EXPECT_TRUE(solid->xdataFor(QeString(u"ACAD_OBJECT_CHANGE_GUID")));
  // One finding more than a solid without it.
  QeDb3dSolidPtr clean = QeDb3dSolid::createObject();
  db->addObject(clean.get(), modelSpace->objectId());
  EXPECT_EQ(findings(solid.get()), findings(clean.get()) + 1);
}

}  // namespace

namespace {

class WireCounter : public BlkWorldRecorder {
public:
  int polylines = 0, circles = 0, arcs = 0;
  // Circles and arcs by centre, as a modeler draws them.
  int centredCircles = 0, centredArcs = 0;
  std::vector<std::int32_t> markers;
  void polyline(std::int32_t n, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override { polylines += n > 1; }
  void circle3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&) override { ++circles; }
  void circularArc3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, std::int32_t) override { ++arcs; }
  void circle(const QeGePoint3d&, double, const QeGeVector3d&) override { ++centredCircles; }
  void circularArc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double,
                   std::int32_t) override {
    ++centredArcs;
  }
};

wrWire wireOf(std::uint8_t kind, int points, std::int32_t marker) {
  wrWire w;
  w.kind = kind;
  w.marker = marker;
  w.color.setPaletteIndex(3);
  for (int i = 0; i < points; ++i) w.points.emplace_back(i, 2.0 * i, 0.0);
  return w;
}

// A solid holding SAT data as a load leaves it: no modeler built.
QeDb3dSolidPtr solidHoldingSat(QeDbDatabase* db, const QeDbObjectId& owner) {
  QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
  db->addObject(solid.get(), owner);
  const std::string sat = "400 1 1 0\nbody $-1 #\nEnd-of-ACIS-data\n";
  QeMemoryStreamPtr in = QeMemoryStream::createNew();
  in->writeBytes(sat.data(), sat.size());
  in->rewind();
  solid->modelerImpl()->acquireModeler()->in(in.get(), nullptr, true);
  return solid;
}

// Wires and silhouettes a file caches: written and read back through a file
// filer and a copy filer, and drawn without any modeler.
TEST_F(SolidsTest, CachedWiresFileAndDrawWithoutAModeler) {
  QeDb3dSolidPtr solid = solidHoldingSat(db.get(), modelSpace->objectId());
  QeDbModelerGeometryImpl* d = solid->modelerImpl();
  d->wireIsolineCount = 4;
  for (int i = 0; i < 10; ++i) d->cachedWires.push_back(wireOf(wrWire::kPolyline, 2, -i));
  d->cachedWires.push_back(wireOf(wrWire::kCircle, 3, 12));
  d->cachedWires.push_back(wireOf(wrWire::kArc, 3, 0));
  d->cachedWires.back().transform = std::make_unique<wrWireTransform>();
  d->cachedWires.back().transform->xAxis = QeGeVector3d(1, 0, 0);
  d->cachedWires.back().transform->yAxis = QeGeVector3d(0, 1, 0);
  d->cachedWires.back().transform->zAxis = QeGeVector3d(0, 0, 1);
  wrSilhouette view;
  view.cameraLocation = QeGePoint3d(0, 0, 10);
  view.wires.push_back(wireOf(wrWire::kPolyline, 300, -1));
  d->silhouetteCache.silhouettes.push_back(view);
  view.persistent = 0;  // captured under a rotated view: never written
  d->silhouetteCache.silhouettes.push_back(view);

  const std::uint64_t builds = qedbModelerBuildCount();
  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kCopy}) {
    SCOPED_TRACE(type);
    QeDbCopyFiler filer(db.get(), type);
    filer.setVersion(25, 0);
    d->writeDwgModeler(&filer);
    filer.rewind();
    QeDb3dSolidPtr back = QeDb3dSolid::createObject();
    db->addObject(back.get(), modelSpace->objectId());
    QeDbModelerGeometryImpl* b = back->modelerImpl();
    b->readDwgModeler(back.get(), &filer);
    EXPECT_EQ(filer.bytesRemaining(), 0);
    ASSERT_EQ(b->cachedWires.size(), 12u);
    EXPECT_EQ(b->cachedWires[10].marker, -12);  // stored positive, read negated
    EXPECT_EQ(b->cachedWires[10].color.paletteIndex(), 3);
    EXPECT_TRUE(b->cachedWires[11].transform);
    ASSERT_EQ(b->silhouetteCache.silhouettes.size(), 1u);
    EXPECT_EQ(b->silhouetteCache.silhouettes[0].wires[0].points.size(), 151u);  // thinned

    WireCounter draw;
    draw.db = db.get();
    back->drawWorld(&draw);
    EXPECT_EQ(draw.polylines, 10);
    EXPECT_EQ(draw.circles, 1);
    EXPECT_EQ(draw.arcs, 1);
  }
  EXPECT_EQ(qedbModelerBuildCount(), builds);

  // A new colour reaches the cached wires, which stay.
  solid->setColorIndex(5);
  EXPECT_EQ(d->cachedWires.size(), 12u);
  for (const wrWire& w : d->cachedWires) EXPECT_EQ(w.color.paletteIndex(), 5);
  EXPECT_EQ(solid->changeCount(), 1);  // nothing else changed it

  // A wire count the data cannot hold is refused without allocating it.
  QeDbCopyFiler bad(db.get(), QeDbFilerType::kCopy);
  bad.wrUInt8(1);
  bad.wrInt32(0);
  bad.wrInt32(0);
  bad.wrInt32(0);
  bad.wrInt32(0x7FFFFFFF);
  bad.rewind();
  wrWire w;
  EXPECT_THROW(qedbReadWire(&bad, w), QeError);
}

int g_wireframePasses = 0, g_otherPasses = 0;

// A modeler whose wireframe is a circle, a quarter arc and a polyline drawn
// under selection marker 9, and a nested NURBS curve that is not a wire.
class DrawingModeler : public FakeModeler {
public:
  bool worldDraw(QeGiCommonDraw* draw, std::uint32_t flags, const std::uint32_t*) override {
    if (flags != 1) {
      ++g_otherPasses;
      return true;
    }
    ++g_wireframePasses;
    draw->subEntityTraits().setSelectionMarker(9);
    QeGiGeometry* g = draw->rawGeometry();
    g->circle(QeGePoint3d(0, 0, 0), 2.0, QeGeVector3d(0, 0, 1));
    g->circularArc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), std::numbers::pi / 2, 0);
    const QeGePoint3d square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    g->polyline(4, square, nullptr, -1);
    g->nurbs(QeGeNurbCurve3d());
    return true;
  }
};

// With a modeler at hand, a draw whose cached wireframe does not serve
// captures the modeler's wireframe as it passes; the next draw at the same
// isoline count draws the cache and asks the modeler only for the edges;
// another count captures again.
TEST_F(SolidsWithModelerTest, WireframeIsCapturedAsTheModelerDrawsIt) {
  QeDb3dSolidPtr solid = addSolid(1);
  ASSERT_EQ(solid->setModelerObject(QeModelerGeometryPtr(QeRxObjectImpl<DrawingModeler, QeModelerGeometry>::createObject())), 0);
  QeDbModelerGeometryImpl* d = solid->modelerImpl();
  g_wireframePasses = g_otherPasses = 0;
  db->setISOLINES(4);

  auto drawn = [&] {
    auto counter = std::make_unique<WireCounter>();
    counter->db = db.get();
    solid->drawWorld(counter.get());
    return counter;
  };
  const auto first = drawn();
  EXPECT_EQ(g_wireframePasses, 1);
  EXPECT_EQ(g_otherPasses, 1);
  // The draw saw the modeler's own calls...
  EXPECT_EQ(first->centredCircles, 1);
  EXPECT_EQ(first->centredArcs, 1);
  EXPECT_EQ(first->polylines, 1);
  // ...and the cache kept them as wires.
  EXPECT_EQ(d->wireIsolineCount, 4);
  ASSERT_EQ(d->cachedWires.size(), 3u);
  const wrWire& circle = d->cachedWires[0];
  EXPECT_EQ(circle.kind, wrWire::kCircle);
  EXPECT_EQ(circle.marker, -2);
  ASSERT_EQ(circle.points.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(circle.points[i].distanceTo(QeGePoint3d(0, 0, 0)), 2.0, 1e-12);
    EXPECT_NEAR(circle.points[i].distanceTo(circle.points[(i + 1) % 3]), 2.0 * std::sqrt(3.0), 1e-12);
  }
  const wrWire& arc = d->cachedWires[1];
  EXPECT_EQ(arc.kind, wrWire::kArc);
  ASSERT_EQ(arc.points.size(), 3u);
  EXPECT_LT(arc.points[0].distanceTo(QeGePoint3d(1, 0, 0)), 1e-12);
  EXPECT_LT(arc.points[1].distanceTo(QeGePoint3d(std::sqrt(0.5), std::sqrt(0.5), 0)), 1e-12);
  EXPECT_LT(arc.points[2].distanceTo(QeGePoint3d(0, 1, 0)), 1e-12);
  EXPECT_EQ(d->cachedWires[2].kind, wrWire::kPolyline);
  EXPECT_EQ(d->cachedWires[2].points.size(), 4u);

  const auto second = drawn();
  EXPECT_EQ(g_wireframePasses, 1);
  EXPECT_EQ(g_otherPasses, 2);
  EXPECT_EQ(second->circles, 1);
  EXPECT_EQ(second->arcs, 1);
  EXPECT_EQ(second->polylines, 1);
  EXPECT_EQ(second->centredCircles + second->centredArcs, 0);

  db->setISOLINES(8);
  drawn();
  EXPECT_EQ(g_wireframePasses, 2);
  EXPECT_EQ(d->wireIsolineCount, 8);
  EXPECT_EQ(d->cachedWires.size(), 3u);
}

// The passes a draw asks of the modeler and the deviations it sets.
class SettingsModeler : public FakeModeler {
public:
  std::vector<std::uint32_t> passes;
  std::vector<double> deviations;
  bool setDeviation(double deviation) override {
    deviations.push_back(deviation);
    return true;
  }
  bool worldDraw(QeGiCommonDraw*, std::uint32_t flags, const std::uint32_t*) override {
    passes.push_back(flags);
    return true;
  }
};

// The host's two body settings, both asking for faces.
class FacesHost : public QeGiHostSettings {
public:
  bool value(QeDbHostAppServices*, const char16_t* name, std::int32_t& out) const override {
    const std::u16string_view asked(name);
    if (asked != u"AcisSaveAsMode" && asked != u"AcisProxyMode") return false;
    out = 0;
    return true;
  }
};

// A body is drawn with the settings of the drawing it is drawn into, not
// of the one it belongs to (an entity of no drawing, or one drawn into
// another); a draw with no drawing takes 4 isolines, sets no deviation and
// gives wires for explode and proxy graphics whatever the host says.
TEST_F(SolidsWithModelerTest, DrawsTakeTheirSettingsFromTheDrawnDatabase) {
  db->setISOLINES(9);
  db->setFACETRES(1.0);
  QeDbDatabasePtr other(new QeDbDatabase(), kQeAdoptRef);
  other->setISOLINES(7);
  other->setFACETRES(2.0);
  FacesHost faces;
  qeGiSetHostSettings(&faces);
  enum Owner { kLoose, kInDb };
  enum Context { kNone, kOther };
  constexpr int kR12 = -1;  // the release-12 explode with the receiver's hint 16
  constexpr int kR12Above = -2;  // the same with a hint above 16: isolines too
  const struct {
    const char* name;
    Owner owner;
    Context context;
    int regen;
    std::vector<std::uint32_t> passes;
    std::vector<double> deviations;
    std::int32_t isolines;
  } rows[] = {
      {"display, other drawing", kInDb, kOther, kQeGiStandardDisplay, {1, 2}, {}, 7},
      {"display, loose entity", kLoose, kOther, kQeGiStandardDisplay, {1, 2}, {}, 7},
      {"display, no drawing", kInDb, kNone, kQeGiStandardDisplay, {1, 2}, {}, 4},
      {"shade, other drawing", kInDb, kOther, kQeGiHideOrShadeCommand, {4}, {2.0}, -1},
      {"shade, no drawing", kInDb, kNone, kQeGiHideOrShadeCommand, {4}, {}, -1},
      {"explode, loose entity", kLoose, kOther, kQeGiForExplode, {4}, {2.0}, -1},
      {"explode, no drawing", kInDb, kNone, kQeGiForExplode, {1, 8}, {}, 4},
      {"proxy, loose entity", kLoose, kOther, kQeGiSaveWorldDrawForProxy, {4}, {2.0}, -1},
      {"proxy, no drawing", kInDb, kNone, kQeGiSaveWorldDrawForProxy, {1, 8}, {}, 4},
      {"release 12, loose entity", kLoose, kOther, kR12, {4}, {2.0}, -1},
      {"release 12, no drawing", kInDb, kNone, kR12, {8}, {}, -1},
      {"release 12 above hint 16, no drawing", kInDb, kNone, kR12Above, {1, 8}, {}, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QeDb3dSolidPtr solid = row.owner == kInDb ? addSolid(1) : QeDb3dSolid::createObject();
    auto modeler = QeRxObjectImpl<SettingsModeler>::createObject();
    ASSERT_EQ(solid->setModelerObject(QeModelerGeometryPtr(modeler.get())), 0);
    WireCounter draw;
    draw.db = row.context == kOther ? other.get() : nullptr;
    if (row.regen == kR12 || row.regen == kR12Above) {
      EXPECT_TRUE(solid->worldDrawForExplode(&draw, row.regen == kR12 ? 16 : 17));
    } else {
      draw.regen = static_cast<QeGiRegenType>(row.regen);
      solid->drawWorld(&draw);
    }
    EXPECT_EQ(modeler->passes, row.passes);
    EXPECT_EQ(modeler->deviations, row.deviations);
    EXPECT_EQ(solid->modelerImpl()->wireIsolineCount, row.isolines);
  }
  qeGiSetHostSettings(nullptr);
}

// The entity's colour object, material and mapper take the faces' own
// away; a colour also reaches the cached wires and silhouettes, which stay
// valid. Without a body a material changes nothing more, while a mapper
// makes the body to clear.
TEST_F(SolidsWithModelerTest, ColourObjectMaterialAndMapperClearTheFacesOwn) {
  qedbColorInitClasses();
  QeDbColorPtr named = QeDbColor::createObject();
  db->addObject(named.get());
  QeCmColor rgb;
  rgb.setRgb(10, 20, 30);
  named->setColor(rgb);
  QeGiMapper box;
  box.projection = 2;
  const struct {
    const char* name;
    bool holdsBody;
    std::function<int(QeDb3dSolid&)> set;
    std::array<int, 3> clears;  // colours, materials, mappers
    bool recoloured;
    std::int32_t changes;
  } rows[] = {
      {"colour object", true, [&](QeDb3dSolid& s) { return s.setColorId(named->objectId()); }, {1, 0, 0}, true, 1},
      {"material", true, [](QeDb3dSolid& s) { return s.setMaterial(QeDbObjectId()); }, {0, 1, 0}, false, 1},
      {"material, no body", false, [](QeDb3dSolid& s) { return s.setMaterial(QeDbObjectId()); }, {0, 0, 0}, false,
       0},
      {"mapper", true, [&](QeDb3dSolid& s) { return s.setMaterialMapper(&box); }, {0, 0, 1}, false, 1},
      {"mapper, no body", false, [&](QeDb3dSolid& s) { return s.setMaterialMapper(&box); }, {0, 0, 1}, false, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
    if (row.holdsBody) {
      fill(solid.get());
    } else {
      db->addObject(solid.get(), modelSpace->objectId());
    }
    QeDbModelerGeometryImpl* d = solid->modelerImpl();
    d->wireIsolineCount = 4;
    d->cachedWires.push_back(wireOf(wrWire::kPolyline, 2, 0));
    wrSilhouette view;
    view.wires.push_back(wireOf(wrWire::kPolyline, 2, 0));
    d->silhouetteCache.silhouettes.push_back(view);
    g_clears = {0, 0, 0};
    const std::int32_t before = solid->changeCount();

    EXPECT_EQ(row.set(*solid), 0);
    EXPECT_EQ(g_clears, row.clears);
    EXPECT_EQ(solid->changeCount() - before, row.changes);
    EXPECT_EQ(d->wireIsolineCount, 4);
    const QeEntityColor want = row.recoloured ? rgb.entityColor() : wireOf(wrWire::kPolyline, 0, 0).color;
    EXPECT_EQ(d->cachedWires.at(0).color, want);
    EXPECT_EQ(d->silhouetteCache.silhouettes.at(0).wires.at(0).color, want);
    EXPECT_EQ(d->wireColorsChecked, row.recoloured);
    EXPECT_EQ(d->silhouetteCache.silhouettes.at(0).colorsChecked, row.recoloured ? 1 : 0);
  }
  named->erase();
  qedbColorUninitClasses();
}

// A subentity's colour recolours in place the cached wires drawn for that
// index, whatever the subentity's kind, and keeps every cache; a colour the
// modeler refuses changes nothing.
TEST_F(SolidsWithModelerTest, SubentityColourRecoloursItsCachedWires) {
  QeDb3dSolidPtr solid = addSolid(1);
  auto* d = static_cast<QeDb3dSolidImpl*>(solid->modelerImpl());
  for (std::int32_t marker : {-5, -3, 5, -5}) d->cachedWires.push_back(wireOf(wrWire::kPolyline, 2, marker));
  d->wireIsolineCount = 4;
  d->historyId = modelSpace->objectId();
  QeEntityColor grey;
  grey.setPaletteIndex(2);
  for (wrWire& w : d->cachedWires) w.color = grey;
  QeCmColor red;
  red.setRgb(255, 0, 0);
  const std::int32_t changes = solid->changeCount();
  ASSERT_EQ(solid->setSubentColor(QeDbSubentId{2, 5}, red), 0);
  ASSERT_EQ(d->cachedWires.size(), 4u);
  const QeEntityColor want[] = {red.entityColor(), grey, grey, red.entityColor()};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d->cachedWires[i].color, want[i]) << i;
  EXPECT_EQ(d->wireIsolineCount, 4);
  EXPECT_FALSE(solid->historyId().isNull());
  EXPECT_EQ(solid->changeCount(), changes + 1);
  // A face of index 3 takes the wires marked -3.
  QeCmColor blue;
  blue.setRgb(0, 0, 255);
  ASSERT_EQ(solid->setSubentColor(QeDbSubentId{1, 3}, blue), 0);
  EXPECT_EQ(d->cachedWires[1].color, blue.entityColor());
  EXPECT_EQ(solid->changeCount(), changes + 2);

  g_passAnswer = eQeNotImplementedYet;
  EXPECT_EQ(solid->setSubentColor(QeDbSubentId{2, 5}, blue), eQeNotImplementedYet);
  EXPECT_EQ(d->cachedWires[0].color, red.entityColor());
  EXPECT_EQ(solid->changeCount(), changes + 2);
}

// A transform the body can take moves the body and both caches, which stay
// valid, and counts a change; a degenerate one (eQeDegenerateGeometry) or one
// that does not scale uniformly (eQeCannotScaleNonUniformly) changes nothing,
// nor does one the modeler fails to carry out, which answers why. Either way
// the solid loses its history link.
TEST_F(SolidsWithModelerTest, TransformMovesTheCachesOrRefusesItself) {
  const QeGeMatrix3d placed = QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3));
  auto axes = [](QeGeVector3d x, QeGeVector3d y, QeGeVector3d z) {
    QeGeMatrix3d m;
    m.setCoordSystem(QeGePoint3d(4, 5, 6), x, y, z);
    return m;
  };
  const QeGeVector3d X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  const struct {
    const char* name;
    QeGeMatrix3d matrix;
    int result;
    int modelerThrows = 0;
  } rows[] = {
      {"scaled by 2 and moved", QeGeMatrix3d::translation(QeGeVector3d(0, 0, 5)) * QeGeMatrix3d::scaling(2.0), 0},
      {"turned and mirrored", axes(Y, X, Z), 0},
      {"an axis of zero length", axes(X, Y, QeGeVector3d(0, 0, 0)), eQeDegenerateGeometry},
      {"two parallel axes", axes(X, 2.0 * X, Z), eQeDegenerateGeometry},
      {"stretched", axes(2.0 * X, Y, Z), eQeCannotScaleNonUniformly},
      {"skewed", axes(X, X + Y, Z), eQeCannotScaleNonUniformly},
      {"the modeler runs out of memory", axes(Y, X, Z), eQeOutOfMemory, 1},
      {"the modeler fails", axes(Y, X, Z), eQeGeneralModelingFailure, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_transformThrows = row.modelerThrows;
    QeDb3dSolidPtr solid = addSolid(1);
    auto* d = static_cast<QeDb3dSolidImpl*>(solid->modelerImpl());
    d->historyId = layerZero;
    d->wireIsolineCount = 4;
    d->cachedWires.push_back(wireOf(wrWire::kPolyline, 2, 0));
    d->wireTransform = placed;
    wrSilhouette view;
    view.transform = placed;
    d->silhouetteCache.silhouettes.push_back(view);
    g_transforms.clear();
    const std::int32_t before = solid->changeCount();

    EXPECT_EQ(solid->transformBy(row.matrix), row.result);
    const bool moved = row.result == 0;
    const QeGeMatrix3d want = moved ? row.matrix * placed : placed;
    EXPECT_TRUE(d->wireTransform.isEqualTo(want));
    EXPECT_TRUE(d->silhouetteCache.silhouettes.at(0).transform.isEqualTo(want));
    ASSERT_EQ(g_transforms.size(), moved ? 1u : 0u);
    if (moved) {
      EXPECT_TRUE(g_transforms[0].isEqualTo(row.matrix));
    }
    EXPECT_EQ(solid->changeCount() - before, moved ? 1 : 0);
    EXPECT_EQ(d->wireIsolineCount, 4);
    EXPECT_EQ(d->cachedWires.size(), 1u);
    EXPECT_TRUE(solid->historyId().isNull());
  }
  g_transformThrows = 0;
}

int g_edgeCurveQueries = 0;
bool g_edgeCurvesFail = false;

// An edges body whose curves are a NURBS curve, an elliptical arc, a line
// (never drawn) and a NURBS curve without control points (not drawn).
class EdgesModeler : public FakeModeler {
public:
  int collectEdgeCurves(QeModelerArgs& args) override {
    ++g_edgeCurveQueries;
    if (g_edgeCurvesFail) return 144;
    auto& curves = args.at<wrEdgeCurves>(0);
    const QeGeCircArc3d circle(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), 1.0);
    curves.push_back(std::make_shared<QeGeNurbCurve3d>(QeGeEllipArc3d(circle)));
    curves.push_back(std::make_shared<QeGeEllipArc3d>(circle));
    curves.push_back(std::make_shared<QeGeLineSeg3d>(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0)));
    curves.push_back(std::make_shared<QeGeNurbCurve3d>());
    return 0;
  }
};

class EdgeCounter : public WireCounter {
public:
  int nurbsCurves = 0, ellipses = 0;
  std::vector<QeGePoint3d> placedUnitX;  // where each drawn curve's model (1, 0, 0) lands
  void nurbs(const QeGeNurbCurve3d&) override {
    ++nurbsCurves;
    placedUnitX.push_back(QeGePoint3d(1, 0, 0).transformBy(modelToWorld()));
  }
  void ellipArc(const QeGeEllipArc3d&, const QeGePoint3d*, std::int32_t) override {
    ++ellipses;
    placedUnitX.push_back(QeGePoint3d(1, 0, 0).transformBy(modelToWorld()));
  }
};

// Wires of kind 4 draw the exact curve of their edge, taken from the edges
// body once and placed by the wire's frame; curves of other types, indexes
// past the list and an edges body that cannot answer draw nothing.
TEST_F(SolidsWithModelerTest, EdgeWiresDrawTheEdgesBodysCurves) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the edges body fails" : "the edges body answers");
    g_edgeCurvesFail = fail;
    g_edgeCurveQueries = 0;
    QeDb3dSolidPtr solid = addSolid(1);
    QeDbModelerGeometryImpl* d = solid->modelerImpl();
    d->edgesBody = QeModelerGeometryPtr(QeRxObjectImpl<EdgesModeler, QeModelerGeometry>::createObject());
    d->wireIsolineCount = 4;
    for (std::int32_t index : {0, 1, 2, 3, 9, -1}) {
      d->cachedWires.push_back(wireOf(wrWire::kEdge, 0, 0));
      d->cachedWires.back().index = index;
    }
    // A frame turning the curve a quarter about z and moving it to (5, 0, 0).
    auto frame = std::make_unique<wrWireTransform>();
    frame->xAxis = QeGeVector3d(0, 1, 0);
    frame->yAxis = QeGeVector3d(-1, 0, 0);
    frame->zAxis = QeGeVector3d(0, 0, 1);
    frame->origin = QeGePoint3d(5, 0, 0);
    d->cachedWires[1].transform = std::move(frame);
    for (int pass = 0; pass < 2; ++pass) {
      EdgeCounter draw;
      draw.db = db.get();
      solid->drawWorld(&draw);
      EXPECT_EQ(draw.nurbsCurves, fail ? 0 : 1);
      EXPECT_EQ(draw.ellipses, fail ? 0 : 1);
      if (!fail) {
        ASSERT_EQ(draw.placedUnitX.size(), 2u);
        EXPECT_TRUE(draw.placedUnitX[0].isEqualTo(QeGePoint3d(1, 0, 0)));
        EXPECT_TRUE(draw.placedUnitX[1].isEqualTo(QeGePoint3d(5, -1, 0)));
        EXPECT_EQ(draw.count("push"), draw.count("pop"));
      }
    }
    EXPECT_EQ(g_edgeCurveQueries, 1);
  }
  g_edgeCurvesFail = false;
}

// A view with its own viewport object, camera and model transform, counting
// the curves that reach it.
class SilhouetteView : public BlkViewportRecorder {
public:
  QeOpaqueId id;
  QeGePoint3d location{0, 0, 10}, target{0, 0, 0};
  QeGeVector3d up{0, 1, 0};
  bool perspective = false;
  int polylines = 0, circles = 0, centredCircles = 0;

  QeOpaqueId viewportObjectId() const override { return id; }
  QeGePoint3d getCameraLocation() const override { return location; }
  QeGePoint3d getCameraTarget() const override { return target; }
  QeGeVector3d getCameraUpVector() const override { return up; }
  bool isPerspective() const override { return perspective; }
  void polyline(std::int32_t n, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override { polylines += n > 1; }
  void circle3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&) override { ++circles; }
  void circle(const QeGePoint3d&, double, const QeGeVector3d&) override { ++centredCircles; }
  int curves() const { return polylines + circles + centredCircles; }
};

int g_silhouettePasses = 0;
QeOpaqueId g_silhouetteViewport;

// A modeler whose silhouettes are a circle and a line under marker 5.
class SilhouetteModeler : public FakeModeler {
public:
  bool drawSilhouettes(QeGiCommonDraw* draw) override {
    ++g_silhouettePasses;
    if (auto* view = dynamic_cast<QeGiViewportDraw*>(draw)) g_silhouetteViewport = view->viewportObjectId();
    draw->subEntityTraits().setSelectionMarker(5);
    draw->rawGeometry()->circle(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1));
    const QeGePoint3d edge[] = {{-1, 0, 0}, {-1, 0, 5}};
    draw->rawGeometry()->polyline(2, edge, nullptr, -1);
    return true;
  }
};

// Silhouettes are captured per viewport as the modeler draws them and
// reused while the view looks the same way; views that turn the body, views
// without a viewport and drawings that hide silhouettes cache nothing.
TEST_F(SolidsWithModelerTest, SilhouettesAreCapturedAndReusedByView) {
  QeDb3dSolidPtr solid = addSolid(1);
  ASSERT_EQ(solid->setModelerObject(QeModelerGeometryPtr(QeRxObjectImpl<SilhouetteModeler, QeModelerGeometry>::createObject())), 0);
  wrSilhouetteCache& cache = solid->modelerImpl()->silhouetteCache;
  const QeDbObjectId first = addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active")->objectId();
  const QeDbObjectId second = addRecord<QeDbViewportTableRecord>(vports.get(), u"Other")->objectId();
  g_silhouettePasses = 0;

  struct Step {
    const char* name;
    bool dispsilh;
    QeGiRegenType regen;
    QeDbObjectId viewport;
    QeGeMatrix3d modelTransform;  // pushed on the view before drawing
    bool moveTarget, perspective;
    int passes;  // the modeler's silhouette passes so far
    bool fromModeler, fromCache;
    std::size_t entries;
  };
  const QeGeMatrix3d none;
  const QeGeMatrix3d moved = QeGeMatrix3d::translation(QeGeVector3d(5, 0, 0));
  const QeGeMatrix3d turned = QeGeMatrix3d::rotation(0.5, QeGeVector3d(0, 0, 1));
  const Step steps[] = {
      {"silhouettes hidden", false, kQeGiStandardDisplay, first, none, false, false, 0, false, false, 0},
      {"shaded display", true, kQeGiShadedDisplay, first, none, false, false, 0, false, false, 0},
      {"a new view captures", true, kQeGiStandardDisplay, first, none, false, false, 1, true, false, 1},
      {"another target, same direction", true, kQeGiStandardDisplay, first, none, true, false, 1, false, true, 1},
      {"hide command uses the cache", true, kQeGiHideOrShadeCommand, first, none, false, false, 1, false, true, 1},
      {"perspective captures again", true, kQeGiStandardDisplay, first, none, false, true, 2, true, false, 1},
      {"no viewport object", true, kQeGiStandardDisplay, QeDbObjectId(), none, false, false, 2, false, false, 1},
      {"a translated view captures", true, kQeGiStandardDisplay, second, moved, false, false, 3, true, false, 2},
      {"a turned view is drawn directly", true, kQeGiStandardDisplay, second, turned, false, false, 4, true, false, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    db->setDISPSILH(step.dispsilh);
    SilhouetteView view;
    view.db = db.get();
    view.regen = step.regen;
    view.id = step.viewport;
    view.perspective = step.perspective;
    if (step.moveTarget) {
      view.location = QeGePoint3d(3, 4, 20);
      view.target = QeGePoint3d(3, 4, 0);
    }
    if (!step.modelTransform.isEqualTo(none)) view.pushModelTransform(step.modelTransform);
    g_silhouetteViewport = QeOpaqueId();
    solid->drawViewport(&view);
    EXPECT_EQ(g_silhouettePasses, step.passes);
    // The modeler draws a centred circle, the cache one through three points.
    EXPECT_EQ(view.centredCircles, step.fromModeler ? 1 : 0);
    EXPECT_EQ(view.circles, step.fromCache ? 1 : 0);
    EXPECT_EQ(view.polylines, step.fromModeler || step.fromCache ? 1 : 0);
    EXPECT_EQ(cache.silhouettes.size(), step.entries);
    if (step.fromModeler) {
      EXPECT_EQ(g_silhouetteViewport.stub(), step.viewport.stub());
    }
  }
  ASSERT_EQ(cache.silhouettes.size(), 2u);
  const wrSilhouette& front = cache.silhouettes[0];
  EXPECT_EQ(front.viewportId, first);
  EXPECT_TRUE(front.perspective);
  EXPECT_EQ(front.persistent, 1);
  ASSERT_EQ(front.wires.size(), 2u);
  EXPECT_EQ(front.wires[0].kind, wrWire::kCircle);
  EXPECT_EQ(front.wires[0].marker, -1);
  EXPECT_EQ(front.wires[1].kind, wrWire::kPolyline);
  EXPECT_EQ(cache.silhouettes[1].persistent, 0);
  EXPECT_EQ(cache.unchangedSinceReset, 0);

  // A region has no silhouettes.
  QeDbRegionPtr region = QeDbRegion::createObject();
  fill(region.get());
  SilhouetteView view;
  view.db = db.get();
  view.id = first;
  region->drawViewport(&view);
  EXPECT_EQ(view.curves(), 0);
  EXPECT_EQ(g_silhouettePasses, 4);
}

// Silhouettes a file brought come back to their viewports by place and are
// drawn without any modeler while the view looks the same way; saving after
// a change keeps only the views of viewports still there, by their new
// places, and never the views captured under a moved model.
TEST_F(SolidsTest, LoadedSilhouettesFindTheirViewportsByPlace) {
  const QeDbObjectId first = addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active")->objectId();
  const QeDbObjectId second = addRecord<QeDbViewportTableRecord>(vports.get(), u"Other")->objectId();
  db->setDISPSILH(true);
  QeDb3dSolidPtr solid = solidHoldingSat(db.get(), modelSpace->objectId());
  QeDbModelerGeometryImpl* d = solid->modelerImpl();
  for (int ordinal : {0, 1}) {
    wrSilhouette s;
    s.ordinal = ordinal;
    s.cameraLocation = QeGePoint3d(0, 0, 10);
    s.upVector = QeGeVector3d(0, 2, 0);
    for (int i = 0; i <= ordinal; ++i) s.wires.push_back(wireOf(wrWire::kPolyline, 2, -i));
    d->silhouetteCache.silhouettes.push_back(s);
  }
  // As a file leaves it: written and read back.
  QeDbCopyFiler file(db.get(), QeDbFilerType::kFile);
  file.setVersion(25, 0);
  d->writeDwgModeler(&file);
  file.rewind();
  d->readDwgModeler(solid.get(), &file);
  ASSERT_EQ(d->silhouetteCache.silhouettes.size(), 2u);
  EXPECT_TRUE(d->silhouetteCache.silhouettes[1].viewportId.isNull());

  const std::uint64_t builds = qedbModelerBuildCount();
  auto drawn = [&](const QeDbObjectId& viewport, const QeGePoint3d& location) {
    SilhouetteView view;
    view.db = db.get();
    view.id = viewport;
    view.location = location;
    solid->drawViewport(&view);
    return view.curves();
  };
  EXPECT_EQ(drawn(second, QeGePoint3d(0, 0, 3)), 2);
  EXPECT_EQ(d->silhouetteCache.silhouettes[0].viewportId, first);
  EXPECT_EQ(d->silhouetteCache.silhouettes[1].viewportId, second);
  EXPECT_EQ(drawn(first, QeGePoint3d(0, 0, 3)), 1);
  // Another direction needs a modeler.
  EXPECT_EQ(drawn(second, QeGePoint3d(0, 3, 3)), 0);
  // A true colour on the entity keeps its silhouettes from serving.
  QeDb3dSolidPtr coloured = QeDb3dSolid::createObject();
  db->addObject(coloured.get(), modelSpace->objectId());
  coloured->modelerImpl()->acquireModeler();
  coloured->modelerImpl()->silhouetteCache = d->silhouetteCache;
  QeCmColor rgb;
  rgb.setRgb(10, 20, 30);
  coloured->setColor(rgb);
  coloured->modelerImpl()->silhouetteCache.silhouettes[0].colorsChecked = 0;
  {
    SilhouetteView view;
    view.db = db.get();
    view.id = first;
    coloured->drawViewport(&view);
    EXPECT_EQ(view.curves(), 0);
  }
  EXPECT_EQ(qedbModelerBuildCount(), builds);

  // Unchanged since loading: written back as read.
  QeDbCopyFiler again(db.get(), QeDbFilerType::kFile);
  again.setVersion(25, 0);
  d->writeDwgModeler(&again);
  EXPECT_EQ(again.bytes(), file.bytes());

  // After a change the places are taken afresh: the first viewport is gone,
  // the second is now the first, and a view captured under a moved model
  // stays out of the file.
  d->silhouetteCache.markChanged();
  d->silhouetteCache.silhouettes.push_back(d->silhouetteCache.silhouettes[1]);
  d->silhouetteCache.silhouettes.back().persistent = 0;
  QeDbObjectPtr gone;
  ASSERT_EQ(first.openObject(gone, QeDb::kForWrite), 0);
  gone->erase(true);
  gone = QeDbObjectPtr();
  QeDbCopyFiler saved(db.get(), QeDbFilerType::kFile);
  saved.setVersion(25, 0);
  d->writeDwgModeler(&saved);
  saved.rewind();
  QeDb3dSolidPtr back = QeDb3dSolid::createObject();
  db->addObject(back.get(), modelSpace->objectId());
  back->modelerImpl()->readDwgModeler(back.get(), &saved);
  const std::vector<wrSilhouette>& read = back->modelerImpl()->silhouetteCache.silhouettes;
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].ordinal, 0);
  EXPECT_EQ(read[0].wires.size(), 2u);
}

// Inline SAB that runs to the end of the record without its end marker: the
// record still loads, keeps every byte and writes them back, and the audit
// reports it.
TEST_F(SolidsTest, SabWithoutEndMarkerKeepsTheRecord) {
  std::string sab = sabHeader(20800) + "body without an end";
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
  filer.setVersion(25, 0);
  filer.wrBool(false);
  filer.wrBool(false);
  filer.wrInt16(2);
  filer.wrBytes(sab.data(), static_cast<std::uint32_t>(sab.size()));
  filer.rewind();
  QeDbRegionPtr region = QeDbRegion::createObject();
  db->addObject(region.get(), modelSpace->objectId());
  region->modelerImpl()->readDwgModeler(region.get(), &filer);
  EXPECT_TRUE(region->missingEndMarker());
  QeDbCopyFiler again(db.get(), QeDbFilerType::kFile);
  again.setVersion(25, 0);
  region->modelerImpl()->writeDwgModeler(&again);
  EXPECT_EQ(again.bytes(), filer.bytes());
  QeDbRegionPtr clean = QeDbRegion::createObject();
  db->addObject(clean.get(), modelSpace->objectId());
  EXPECT_EQ(findings(region.get()), findings(clean.get()) + 1);
}

}  // namespace
