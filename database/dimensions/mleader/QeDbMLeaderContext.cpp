// The multileader's context record: its value semantics and its filing,
// shared by the entity's own record and the per-scale context data.

#include <algorithm>

#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderFiling.h"
#include "kernel/QeError.h"

// Copies a multileader context record by value and moves it to and from DWG and DXF. A record owns
// its leaders, their lines and at most one content object, block or text, and contentKind,
// hasBlock and hasMText say which. The DWG half is a bare sequence of values, so each read routine
// must mirror its write routine step by step. The DXF half is keyed by group code, and since one
// code means different things at different depths, dxfIn tracks its place among nested brackets.
// Helpers file the content for both.
void CMLContent::copyFrom(const CMLContent& other) {
  location = other.location;
  normal = other.normal;
  rotation = other.rotation;
}

// The kind is compared before the static_cast, which does no check of its own. A mismatch throws
// with this object still unchanged; a match assigns the whole block content, not just the three
// base fields.
void MLContent_Block::copyFrom(const CMLContent& other) {
  if (other.kind != kind) throw QeError(eQeIllegalEntityType);
  *this = static_cast<const MLContent_Block&>(other);
}

// Gives the record's assignment a deep copy through the base pointer without its having to know
// the concrete type.
std::unique_ptr<CMLContent> MLContent_Block::clone() const { return std::make_unique<MLContent_Block>(*this); }

// Same contract as the block version: only another text content is accepted, and then every text
// field is taken over.
void MLContent_Text::copyFrom(const CMLContent& other) {
  if (other.kind != kind) throw QeError(eQeIllegalEntityType);
  *this = static_cast<const MLContent_Text&>(other);
}

std::unique_ptr<CMLContent> MLContent_Text::clone() const { return std::make_unique<MLContent_Text>(*this); }

// The new line takes the leader's index as it stands at this moment, so the index has to be set
// before lines are appended. Both readers do so, and both fill the returned line before they
// append another.
MLLeaderLine& MLLeader::appendLine() {
  lines.emplace_back();
  lines.back().leaderIndex = leaderIndex;
  return lines.back();
}

// Assignment does the work, so a member added to the record needs its copy step in operator= only.
// Without that step both forms of copying lose it.
QeDbMLeaderAnnotContextImpl::QeDbMLeaderAnnotContextImpl(const QeDbMLeaderAnnotContextImpl& other) { *this = other; }

// Leaders are copied by value and the content is cloned, so the two records share no content and
// either can be edited or destroyed alone.
QeDbMLeaderAnnotContextImpl& QeDbMLeaderAnnotContextImpl::operator=(const QeDbMLeaderAnnotContextImpl& other) {
  if (this == &other) return *this;
  leaders = other.leaders;
  overallScale = other.overallScale;
  contentBasePoint = other.contentBasePoint;
  textHeight = other.textHeight;
  arrowheadSize = other.arrowheadSize;
  landingGap = other.landingGap;
  textLeftAttachment = other.textLeftAttachment;
  textRightAttachment = other.textRightAttachment;
  textAlignment = other.textAlignment;
  blockConnectionType = other.blockConnectionType;
  hasMText = other.hasMText;
  hasBlock = other.hasBlock;
  planeOrigin = other.planeOrigin;
  planeXAxis = other.planeXAxis;
  planeYAxis = other.planeYAxis;
  planeNormalReversed = other.planeNormalReversed;
  textTopAttachment = other.textTopAttachment;
  textBottomAttachment = other.textBottomAttachment;
  content = other.content ? other.content->clone() : nullptr;
  // The kind is taken from the clone rather than from the other record, so it cannot disagree with
  // the content held here: a cloned text gives 2, no content gives 0.
  contentKind = content ? content->kind : std::int16_t(0);
  return *this;
}

// The second half of the test catches a kind and a pointer that disagree. With contentKind 2 but
// no content, asking for 2 compares false with true and builds a text; asking for 0 when nothing
// is held compares true with true and does nothing.
void QeDbMLeaderAnnotContextImpl::setContentKind(int kind) {
  // The same kind keeps its content; the flags follow the kind either way
  // (a reader clears them before it reads the record again).
  if (kind != contentKind || (kind == 0) != !content) {
    switch (kind) {
      case 1: content = std::make_unique<MLContent_Block>(); break;
      case 2: content = std::make_unique<MLContent_Text>(); break;
      // An unknown kind, say 5, is turned into 0 here, so that the stored kind and both flags
      // below come out as "no content".
      default: content.reset(); kind = 0; break;
    }
    contentKind = static_cast<std::int16_t>(kind);
  }
  hasBlock = kind == 1;
  hasMText = kind == 2;
}

MLLeader& QeDbMLeaderAnnotContextImpl::appendLeader() {
  leaders.emplace_back();
  return leaders.back();
}

// Turns a raw 32-bit colour, as a DXF group carries it, into a colour object. The cast to unsigned
// comes first because these values are negative as signed numbers, and a signed shift would smear
// the sign over the top byte. 0x00000007 has top byte 0, matches no case and becomes ByLayer.
QeCmColor qedbMLeaderColorFromRaw(std::int32_t raw) {
  const auto value = static_cast<std::uint32_t>(raw);
  switch (value >> 24) {
    // The index limit looks at the low 16 bits of 0xC3 and 0xC5 values only: 0xC3000007 gives 7
    // and is kept, 0xC3000107 gives 263 and becomes ByLayer. The other accepted top bytes go to
    // setColor whole.
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC8: {
      // An index past the palette is no colour: ByLayer, as an audit
      // would set it, rather than a record that fails to load.
      if ((value >> 24 == 0xC3 || value >> 24 == 0xC5) && (value & 0xFFFF) > 257) return QeCmColor(QeCm::kByLayer);
      QeCmColor color;
      color.setColor(value);
      return color;
    }
    default: return QeCmColor(QeCm::kByLayer);
  }
}

namespace qemleader {

// Measures a count from the file against the data left, before a caller loops or reserves by it.
// With 10 bytes left and items of at least 16 bits, the limit is 80 / 16 = 5. A negative remainder
// means the size is not known and is passed on as -1. The 64-bit type keeps the multiplication by
// 8 from overflowing, and minBits must not be zero.
int checkedDwgCount(QeDbDwgFiler* filer, std::int32_t count, int minBits) {
  const std::int64_t bytes = filer->bytesRemaining();
  return qedbFieldCheckedCount(count, bytes < 0 ? -1 : bytes * 8 / minBits, 1);
}

}  // namespace qemleader

// ---------------------------------------------------------------------------
// DWG

namespace {

int checkedCount(QeDbDwgFiler* filer, std::int32_t count, int minBits) {
  return qemleader::checkedDwgCount(filer, count, minBits);
}

// The values carry no tags, so the order of these reads is the format itself. A field added, moved
// or read with another type here must change in the same way in writeTextContent, or everything
// after it in the record is misread.
void readTextContent(QeDbDwgFiler* f, MLContent_Text& t) {
  t.text = f->rdString();
  t.normal = f->rdVector3d();
  t.textStyleId = f->rdHardPointerId();
  t.location = f->rdPoint3d();
  t.direction = f->rdVector3d();
  t.rotation = f->rdDouble();
  t.width = f->rdDouble();
  t.height = f->rdDouble();
  t.lineSpacingFactor = f->rdDouble();
  t.lineSpacingStyle = f->rdInt16();
  t.color.dwgIn(f);
  t.attachment = f->rdInt16();
  t.flowDirection = f->rdInt16();
  t.backgroundColor.dwgIn(f);
  t.backgroundScaleFactor = f->rdDouble();
  // The unsigned field is filed as a signed 32-bit value; the casts in reader and writer keep its
  // bit pattern.
  t.backgroundTransparency = static_cast<std::uint32_t>(f->rdInt32());
  t.backgroundFillOn = f->rdBool();
  t.backgroundUseWindowColor = f->rdBool();
  t.columnType = f->rdInt16();
  t.columnAutoHeight = f->rdBool();
  t.columnWidth = f->rdDouble();
  t.columnGutter = f->rdDouble();
  t.columnFlowReversed = f->rdBool();
  // A double in DWG takes at least 2 bits, so 3 remaining bytes allow at most 24 / 2 = 12 heights.
  // The check precedes the reserve, which would otherwise ask for memory by an untested number.
  const int heights = checkedCount(f, f->rdInt32(), 2);
  t.columnHeights.clear();
  t.columnHeights.reserve(static_cast<std::size_t>(heights));
  for (int i = 0; i < heights; ++i) t.columnHeights.push_back(f->rdDouble());
  t.wordBreak = f->rdBool();
  t.dwgTextFlag = f->rdBool();
}

void writeTextContent(QeDbDwgFiler* f, const MLContent_Text& t) {
  f->wrString(t.text);
  f->wrVector3d(t.normal);
  f->wrHardPointerId(t.textStyleId);
  f->wrPoint3d(t.location);
  f->wrVector3d(t.direction);
  f->wrDouble(t.rotation);
  f->wrDouble(t.width);
  f->wrDouble(t.height);
  f->wrDouble(t.lineSpacingFactor);
  f->wrInt16(t.lineSpacingStyle);
  t.color.dwgOut(f);
  f->wrInt16(t.attachment);
  f->wrInt16(t.flowDirection);
  t.backgroundColor.dwgOut(f);
  f->wrDouble(t.backgroundScaleFactor);
  f->wrInt32(static_cast<std::int32_t>(t.backgroundTransparency));
  f->wrBool(t.backgroundFillOn);
  f->wrBool(t.backgroundUseWindowColor);
  f->wrInt16(t.columnType);
  f->wrBool(t.columnAutoHeight);
  f->wrDouble(t.columnWidth);
  f->wrDouble(t.columnGutter);
  f->wrBool(t.columnFlowReversed);
  f->wrInt32(static_cast<std::int32_t>(t.columnHeights.size()));
  for (double h : t.columnHeights) f->wrDouble(h);
  f->wrBool(t.wordBreak);
  f->wrBool(t.dwgTextFlag);
}

// The block is referenced by a soft pointer, while the text style above is a hard one; the writer
// has to use the same kind of reference. The scale is filed as three separate doubles.
void readBlockContent(QeDbDwgFiler* f, MLContent_Block& b) {
  b.blockRecordId = f->rdSoftPointerId();
  b.normal = f->rdVector3d();
  b.location = f->rdPoint3d();
  b.scale.x = f->rdDouble();
  b.scale.y = f->rdDouble();
  b.scale.z = f->rdDouble();
  b.rotation = f->rdDouble();
  b.color.dwgIn(f);
  // Sixteen doubles, row by row: the fifth value read lands in entry[1][0].
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) b.transform.entry[row][col] = f->rdDouble();
}

// Must stay in step with readBlockContent, including the row-by-row order of the transform.
void writeBlockContent(QeDbDwgFiler* f, const MLContent_Block& b) {
  f->wrSoftPointerId(b.blockRecordId);
  f->wrVector3d(b.normal);
  f->wrPoint3d(b.location);
  f->wrDouble(b.scale.x);
  f->wrDouble(b.scale.y);
  f->wrDouble(b.scale.z);
  f->wrDouble(b.rotation);
  b.color.dwgOut(f);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) f->wrDouble(b.transform.entry[row][col]);
}

// Break points are not kept: read and dropped.
void skipBreakPairs(QeDbDwgFiler* f, int count) {
  // The points still have to be read although nothing keeps them, because the next value starts
  // right behind them.
  for (int i = 0; i < count; ++i) {
    f->rdPoint3d();
    f->rdPoint3d();
  }
}

}  // namespace

// Rebuilds the record from the stream. Versions up to kAC1021 lack the per-line properties, the
// attachment direction and the top and bottom attachments. For those, new leaders and lines keep
// their initial values, and the two attachments keep whatever this record held before the call.
void QeDbMLeaderAnnotContextImpl::dwgIn(QeDbDwgFiler* f) {
  const bool newer = f->dwgVersion() > QeDbVersion::kAC1021;
  leaders.clear();
  hasMText = false;
  hasBlock = false;
  const int leaderCount = checkedCount(f, f->rdInt32(), 16);
  for (int i = 0; i < leaderCount; ++i) {
    MLLeader& leader = appendLeader();
    leader.hasConnectionPoint = f->rdBool();
    leader.hasDoglegVector = f->rdBool();
    leader.connectionPoint = f->rdPoint3d();
    leader.doglegVector = f->rdVector3d();
    // A break pair is two points, six doubles of at least 2 bits each, hence 12.
    skipBreakPairs(f, checkedCount(f, f->rdInt32(), 12));
    // Read ahead of the lines, since each line is given this index.
    leader.leaderIndex = f->rdInt32();
    leader.doglegLength = f->rdDouble();
    const int lineCount = checkedCount(f, f->rdInt32(), 8);
    for (int j = 0; j < lineCount; ++j) {
      MLLeaderLine& line = leader.appendLine();
      const int vertexCount = checkedCount(f, f->rdInt32(), 6);
      line.vertices.reserve(static_cast<std::size_t>(vertexCount));
      for (int k = 0; k < vertexCount; ++k) line.vertices.push_back(f->rdPoint3d());
      const int breaks = checkedCount(f, f->rdInt32(), 4);
      // Each break entry is a number and its own list of pairs; both are consumed to keep the
      // stream aligned.
      for (int k = 0; k < breaks; ++k) {
        f->rdInt32();
        skipBreakPairs(f, checkedCount(f, f->rdInt32(), 12));
      }
      line.lineIndex = f->rdInt32();
      line.leaderIndex = leader.leaderIndex;
      if (newer) {
        line.lineType = f->rdInt16();
        line.lineColor.dwgIn(f);
        line.linetypeId = f->rdHardPointerId();
        line.lineWeight = f->rdInt32();
        line.arrowheadSize = f->rdDouble();
        line.arrowheadId = f->rdHardPointerId();
        line.lineOverrideFlags = static_cast<std::uint32_t>(f->rdInt32());
      }
    }
    if (newer) leader.attachmentDirection = f->rdInt16();
  }
  overallScale = f->rdDouble();
  contentBasePoint = f->rdPoint3d();
  textHeight = f->rdDouble();
  arrowheadSize = f->rdDouble();
  landingGap = f->rdDouble();
  textLeftAttachment = f->rdInt16();
  textRightAttachment = f->rdInt16();
  textAlignment = f->rdInt16();
  blockConnectionType = f->rdInt16();
  // The block flag exists in the stream only when the text flag is false, so at most one content
  // can follow. The content is created anew, unlike in the DXF reader, so nothing of an earlier
  // content survives, and it has to exist before textContent() or blockContent() is dereferenced.
  if (f->rdBool()) {
    content = std::make_unique<MLContent_Text>();
    contentKind = 2;
    hasMText = true;
    readTextContent(f, *textContent());
  } else if (f->rdBool()) {
    content = std::make_unique<MLContent_Block>();
    contentKind = 1;
    hasBlock = true;
    readBlockContent(f, *blockContent());
  } else {
    content.reset();
    contentKind = 0;
  }
  planeOrigin = f->rdPoint3d();
  planeXAxis = f->rdVector3d();
  planeYAxis = f->rdVector3d();
  planeNormalReversed = f->rdBool();
  if (newer) {
    textTopAttachment = f->rdInt16();
    textBottomAttachment = f->rdInt16();
  }
}

// Picks the layout from the filer's version; the two-argument form lets a caller choose it
// instead.
void QeDbMLeaderAnnotContextImpl::dwgOut(QeDbDwgFiler* f) const { dwgOut(f, f->dwgVersion() > QeDbVersion::kAC1021); }

void QeDbMLeaderAnnotContextImpl::dwgOut(QeDbDwgFiler* f, bool newer) const {
  // Both contents are looked up before the first value is written, so a flag without a matching
  // content throws without leaving half a record in the stream. If both flags are set, the text
  // wins and the block is not filed.
  const MLContent_Text* text = hasMText ? dynamic_cast<const MLContent_Text*>(content.get()) : nullptr;
  const MLContent_Block* block = !hasMText && hasBlock ? dynamic_cast<const MLContent_Block*>(content.get()) : nullptr;
  if ((hasMText && !text) || (!hasMText && hasBlock && !block)) throw QeError(eQeIllegalEntityType);
  f->wrInt32(static_cast<std::int32_t>(leaders.size()));
  for (const MLLeader& leader : leaders) {
    f->wrBool(leader.hasConnectionPoint);
    f->wrBool(leader.hasDoglegVector);
    f->wrPoint3d(leader.connectionPoint);
    f->wrVector3d(leader.doglegVector);
    // The reader expects a count of break pairs in this place; none are held, so it is zero.
    f->wrInt32(0);
    f->wrInt32(leader.leaderIndex);
    f->wrDouble(leader.doglegLength);
    f->wrInt32(static_cast<std::int32_t>(leader.lines.size()));
    for (const MLLeaderLine& line : leader.lines) {
      f->wrInt32(static_cast<std::int32_t>(line.vertices.size()));
      for (const QeGePoint3d& p : line.vertices) f->wrPoint3d(p);
      // No break entries are kept, so none are announced.
      f->wrInt32(0);
      f->wrInt32(line.lineIndex);
      if (newer) {
        f->wrInt16(line.lineType);
        line.lineColor.dwgOut(f);
        f->wrHardPointerId(line.linetypeId);
        f->wrInt32(line.lineWeight);
        f->wrDouble(line.arrowheadSize);
        f->wrHardPointerId(line.arrowheadId);
        f->wrInt32(static_cast<std::int32_t>(line.lineOverrideFlags));
      }
    }
    if (newer) f->wrInt16(leader.attachmentDirection);
  }
  f->wrDouble(overallScale);
  f->wrPoint3d(contentBasePoint);
  f->wrDouble(textHeight);
  f->wrDouble(arrowheadSize);
  f->wrDouble(landingGap);
  f->wrInt16(textLeftAttachment);
  f->wrInt16(textRightAttachment);
  f->wrInt16(textAlignment);
  f->wrInt16(blockConnectionType);
  // Mirrors the reader's choice: after a true text flag comes the text and no block flag at all.
  // The check at the top has made sure that text is set whenever hasMText is.
  f->wrBool(hasMText);
  if (text) {
    writeTextContent(f, *text);
  } else {
    f->wrBool(hasBlock);
    if (block) writeBlockContent(f, *block);
  }
  f->wrPoint3d(planeOrigin);
  f->wrVector3d(planeXAxis);
  f->wrVector3d(planeYAxis);
  f->wrBool(planeNormalReversed);
  // Here the top attachment comes first; the DXF form writes the bottom one first, which does no
  // harm there because each has its own code.
  if (newer) {
    f->wrInt16(textTopAttachment);
    f->wrInt16(textBottomAttachment);
  }
}

// ---------------------------------------------------------------------------
// DXF

namespace {

bool atRecordEnd(QeDbDxfFiler* f) { return f->atEOF() || f->atSubclassDataEnd(); }

// A group the context record reads itself (none of them belongs to a
// content): it ends a content and is read again by the record, so a short
// content cannot take the plane or the leaders.
bool isRecordGroup(int code) {
  // These codes must stay apart from the cases of the two content readers. A code found in both
  // would be taken as content and never reach the record.
  switch (code) {
    case 10: case 40: case 41: case 110: case 111: case 112: case 140: case 145: case 174: case 175:
    case 176: case 177: case 272: case 273: case 290: case 296: case 297: case 301: case 302:
      return true;
    default:
      return false;
  }
}

// The groups of a text content, in whatever order they come; a group of
// neither the content nor the record is passed over.
void readTextContent(QeDbDxfFiler* f, MLContent_Text& t) {
  // Heights arrive as repeated 144 groups without a count and are appended. When the record is
  // read again into a content that was kept, the old heights would otherwise remain in front of
  // the new ones.
  t.columnHeights.clear();
  while (!atRecordEnd(f)) {
    const int code = f->nextItem();
    switch (code) {
      case 304: t.text = f->rdStringValue(); break;
      case 11: t.normal = f->rdVector3d(); break;
      case 340: t.textStyleId = f->rdObjectId(); break;
      case 12: t.location = f->rdPoint3d(); break;
      case 13: t.direction = f->rdVector3d(); break;
      case 42: t.rotation = f->rdDouble(); break;
      case 43: t.width = f->rdDouble(); break;
      case 44: t.height = f->rdDouble(); break;
      case 45: t.lineSpacingFactor = f->rdDouble(); break;
      case 170: t.lineSpacingStyle = f->rdInt16(); break;
      case 90: t.color = qedbMLeaderColorFromRaw(f->rdInt32()); break;
      case 171: t.attachment = f->rdInt16(); break;
      case 172: t.flowDirection = f->rdInt16(); break;
      case 91: t.backgroundColor = qedbMLeaderColorFromRaw(f->rdInt32()); break;
      case 141: t.backgroundScaleFactor = f->rdDouble(); break;
      case 92: t.backgroundTransparency = static_cast<std::uint32_t>(f->rdInt32()); break;
      case 291: t.backgroundFillOn = f->rdBool(); break;
      case 292: t.backgroundUseWindowColor = f->rdBool(); break;
      case 173: t.columnType = f->rdInt16(); break;
      case 293: t.columnAutoHeight = f->rdBool(); break;
      case 142: t.columnWidth = f->rdDouble(); break;
      case 143: t.columnGutter = f->rdDouble(); break;
      case 294: t.columnFlowReversed = f->rdBool(); break;
      case 144: t.columnHeights.push_back(f->rdDouble()); break;
      case 295: t.wordBreak = f->rdBool(); break;
      default:
        // In a file from dxfOut the text has no end mark; the record's 296 flag ends it. Pushing
        // the group back lets dxfIn read that flag as its own.
        if (isRecordGroup(code)) {
          f->pushBackItem();
          return;
        }
        break;
    }
  }
}

// The block content's 22 groups (six values and the sixteen of the
// transform); other groups met among them are passed over.
void readBlockContent(QeDbDxfFiler* f, MLContent_Block& b) {
  // The content ends once 6 + 16 = 22 of its own groups have been taken. A shorter one ends at a
  // group of the record or at the end of the data.
  constexpr int kBlockGroups = 22;
  int element = 0;
  int taken = 0;
  while (taken < kBlockGroups && !atRecordEnd(f)) {
    const int code = f->nextItem();
    ++taken;
    switch (code) {
      case 341: b.blockRecordId = f->rdObjectId(); break;
      case 14: b.normal = f->rdVector3d(); break;
      case 15: b.location = f->rdPoint3d(); break;
      case 16: b.scale = f->rdVector3d(); break;
      case 46: b.rotation = f->rdDouble(); break;
      case 93: b.color = qedbMLeaderColorFromRaw(f->rdInt32()); break;
      case 47: {
        const double v = f->rdDouble();
        // Value number 6 has element 5 and goes to entry[1][1]. Values beyond the sixteenth are
        // read but not stored, which keeps the index in range.
        if (element < 16) b.transform.entry[element / 4][element % 4] = v;
        ++element;
        break;
      }
      default:
        // Takes back the count made above, so that foreign groups do not use up the 22.
        --taken;
        if (isRecordGroup(code)) {
          f->pushBackItem();
          return;
        }
        break;
    }
  }
}

// Colours go out as their raw value, which qedbMLeaderColorFromRaw turns back on reading. Each
// column height gets its own 144 group, with no count in front.
void writeTextContent(QeDbDxfFiler* f, const MLContent_Text& t) {
  f->wrString(304, t.text);
  f->wrVector3d(11, t.normal);
  f->wrObjectId(340, t.textStyleId);
  f->wrPoint3d(12, t.location);
  f->wrVector3d(13, t.direction);
  f->wrDouble(42, t.rotation);
  f->wrDouble(43, t.width);
  f->wrDouble(44, t.height);
  f->wrDouble(45, t.lineSpacingFactor);
  f->wrInt16(170, t.lineSpacingStyle);
  f->wrInt32(90, static_cast<std::int32_t>(t.color.color()));
  f->wrInt16(171, t.attachment);
  f->wrInt16(172, t.flowDirection);
  f->wrInt32(91, static_cast<std::int32_t>(t.backgroundColor.color()));
  f->wrDouble(141, t.backgroundScaleFactor);
  f->wrInt32(92, static_cast<std::int32_t>(t.backgroundTransparency));
  f->wrBool(291, t.backgroundFillOn);
  f->wrBool(292, t.backgroundUseWindowColor);
  f->wrInt16(173, t.columnType);
  f->wrBool(293, t.columnAutoHeight);
  f->wrDouble(142, t.columnWidth);
  f->wrDouble(143, t.columnGutter);
  f->wrBool(294, t.columnFlowReversed);
  for (double h : t.columnHeights) f->wrDouble(144, h);
  f->wrBool(295, t.wordBreak);
}

// Writes exactly the 22 groups the reader counts; a group added here needs kBlockGroups and a case
// there changed with it. The scale is one vector group, not three doubles as in DWG.
void writeBlockContent(QeDbDxfFiler* f, const MLContent_Block& b) {
  f->wrObjectId(341, b.blockRecordId);
  f->wrVector3d(14, b.normal);
  f->wrPoint3d(15, b.location);
  f->wrVector3d(16, b.scale);
  f->wrDouble(46, b.rotation);
  f->wrInt32(93, static_cast<std::int32_t>(b.color.color()));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) f->wrDouble(47, b.transform.entry[row][col]);
}

// Where the reader is in the bracketed groups.
enum class Bracket { kRecord = 1, kLeader, kLine, kAfterLine, kAfterLeader };

// Takes the string value of the current group, so it may be called once per group. The match is
// exact, and a group with another text is simply used up.
bool isBracket(QeDbDxfFiler* f, const char16_t* text) { return f->rdStringValue() == QeString(text); }

}  // namespace

// Returns 0 or eQeInvalidInput. With insideObject the caller has already dealt with the opening,
// and reading starts at the record's values. Otherwise the first group must be the 300 opening,
// whose text is not compared, or a 40, which is a value already and is pushed back. No data at all
// counts as success with no leaders.
int QeDbMLeaderAnnotContextImpl::dxfIn(QeDbDxfFiler* f, bool insideObject) {
  hasMText = false;
  hasBlock = false;
  leaders.clear();
  if (!insideObject) {
    if (atRecordEnd(f)) return 0;
    const int first = f->nextItem();
    if (first == 40)
      f->pushBackItem();
    else if (first == 300)
      f->rdStringValue();
    else
      return eQeInvalidInput;
  }
  // The normal path is kRecord, kLeader, kLine, kAfterLine, back to kLine for a further line, then
  // kAfterLeader, and from there to the next leader or the end. The state decides what a code
  // means: 40 is the overall scale in the record, the dogleg length in a leader and the arrowhead
  // size in a line.
  Bracket state = Bracket::kRecord;
  MLLeader* leader = nullptr;
  MLLeaderLine* line = nullptr;
  while (!atRecordEnd(f)) {
    const int code = f->nextItem();
    // A leader may open in any state, and the line pointer is dropped so that no line of the
    // previous leader stays in use.
    if (code == 302) {
      if (isBracket(f, u"LEADER{")) {
        state = Bracket::kLeader;
        leader = &appendLeader();
        line = nullptr;
      }
      continue;
    }
    // Leaving kRecord takes a LEADER{ group, so leader is set whenever this branch runs.
    if (code == 304 && state != Bracket::kRecord) {
      if (isBracket(f, u"LEADER_LINE{")) {
        state = Bracket::kLine;
        line = &leader->appendLine();
      }
      continue;
    }
    if (code == 305 && state == Bracket::kLine) {
      if (isBracket(f, u"}")) state = Bracket::kAfterLine;
      continue;
    }
    if (code == 303 && (state == Bracket::kLeader || state == Bracket::kAfterLine)) {
      if (isBracket(f, u"}")) state = Bracket::kAfterLeader;
      continue;
    }
    // The closing bracket ends the loop at once and leaves any groups behind it unread for the
    // caller.
    if (code == 301 && (state == Bracket::kRecord || state == Bracket::kAfterLeader)) {
      if (isBracket(f, u"}")) break;
      continue;
    }
    switch (state) {
      case Bracket::kRecord:
        switch (code) {
          case 40: overallScale = f->rdDouble(); break;
          case 10: contentBasePoint = f->rdPoint3d(); break;
          case 41: textHeight = f->rdDouble(); break;
          case 140: arrowheadSize = f->rdDouble(); break;
          case 145: landingGap = f->rdDouble(); break;
          case 174: textLeftAttachment = f->rdInt16(); break;
          case 175: textRightAttachment = f->rdInt16(); break;
          case 176: textAlignment = f->rdInt16(); break;
          case 177: blockConnectionType = f->rdInt16(); break;
          case 110: planeOrigin = f->rdPoint3d(); break;
          case 111: planeXAxis = f->rdVector3d(); break;
          case 112: planeYAxis = f->rdVector3d(); break;
          case 297: planeNormalReversed = f->rdBool(); break;
          case 272: textBottomAttachment = f->rdInt16(); break;
          case 273: textTopAttachment = f->rdInt16(); break;
          case 290:
            if (f->rdBool()) {
              // Creates the content, or keeps one of the same kind, so that textContent() can be
              // dereferenced. In a kept content, single values whose groups are absent stay as
              // they were.
              setContentKind(2);
              readTextContent(f, *textContent());
            }
            break;
          case 296:
            if (f->rdBool()) {
              setContentKind(1);
              readBlockContent(f, *blockContent());
            }
            break;
          default: break;
        }
        break;
      case Bracket::kLeader:
        switch (code) {
          case 290: leader->hasConnectionPoint = f->rdBool(); break;
          case 291: leader->hasDoglegVector = f->rdBool(); break;
          case 10: leader->connectionPoint = f->rdPoint3d(); break;
          case 11: leader->doglegVector = f->rdVector3d(); break;
          case 90: leader->leaderIndex = f->rdInt32(); break;
          case 40: leader->doglegLength = f->rdDouble(); break;
          default: break;  // break points (12, 13) are not kept
        }
        break;
      case Bracket::kLine:
        switch (code) {
          case 10: line->vertices.push_back(f->rdPoint3d()); break;
          case 91: line->lineIndex = f->rdInt32(); break;
          case 170: line->lineType = f->rdInt16(); break;
          case 92: line->lineColor = qedbMLeaderColorFromRaw(f->rdInt32()); break;
          case 340: line->linetypeId = f->rdObjectId(); break;
          case 171: line->lineWeight = f->rdInt32(); break;
          case 40: line->arrowheadSize = f->rdDouble(); break;
          case 341: line->arrowheadId = f->rdObjectId(); break;
          case 93: line->lineOverrideFlags = static_cast<std::uint32_t>(f->rdInt32()); break;
          default: break;  // break points (11, 12, 90) are not kept
        }
        break;
      case Bracket::kAfterLine:
        if (code == 271) leader->attachmentDirection = f->rdInt16();
        break;
      // The writer puts 272 and 273 after the leaders. kRecord has the same two cases because a
      // record without leaders never leaves that state.
      case Bracket::kAfterLeader:
        if (code == 272) textBottomAttachment = f->rdInt16();
        if (code == 273) textTopAttachment = f->rdInt16();
        break;
    }
  }
  return 0;
}

void QeDbMLeaderAnnotContextImpl::dxfOut(QeDbDxfFiler* f, bool insideObject) const {
  dxfOut(f, insideObject, f->dwgVersion() > QeDbVersion::kAC1021);
}

// Both content flags are always written here, whereas DWG leaves out the block flag after a text.
// The opening and closing brackets are written only when the record is not inside its object's own
// data, matching the same argument of dxfIn.
void QeDbMLeaderAnnotContextImpl::dxfOut(QeDbDxfFiler* f, bool insideObject, bool newer) const {
  if (!insideObject) f->wrString(300, QeString(u"CONTEXT_DATA{"));
  f->wrDouble(40, overallScale);
  f->wrPoint3d(10, contentBasePoint);
  f->wrDouble(41, textHeight);
  f->wrDouble(140, arrowheadSize);
  f->wrDouble(145, landingGap);
  f->wrInt16(174, textLeftAttachment);
  f->wrInt16(175, textRightAttachment);
  f->wrInt16(176, textAlignment);
  f->wrInt16(177, blockConnectionType);
  f->wrBool(290, hasMText);
  if (hasMText) {
    if (!textContent()) throw QeError(eQeIllegalEntityType);
    writeTextContent(f, *textContent());
  }
  f->wrBool(296, hasBlock);
  if (hasBlock) {
    if (!blockContent()) throw QeError(eQeIllegalEntityType);
    writeBlockContent(f, *blockContent());
  }
  // The plane has to precede the leaders: dxfIn reads these groups only in kRecord, a state it
  // does not return to after the first LEADER{.
  f->wrPoint3d(110, planeOrigin);
  f->wrVector3d(111, planeXAxis);
  f->wrVector3d(112, planeYAxis);
  f->wrBool(297, planeNormalReversed);
  for (const MLLeader& leader : leaders) {
    f->wrString(302, QeString(u"LEADER{"));
    f->wrBool(290, leader.hasConnectionPoint);
    f->wrBool(291, leader.hasDoglegVector);
    f->wrPoint3d(10, leader.connectionPoint);
    f->wrVector3d(11, leader.doglegVector);
    // Goes before the lines, since the reader takes 90 as the leader's index only until the first
    // line opens.
    f->wrInt32(90, leader.leaderIndex);
    f->wrDouble(40, leader.doglegLength);
    for (const MLLeaderLine& line : leader.lines) {
      f->wrString(304, QeString(u"LEADER_LINE{"));
      for (const QeGePoint3d& p : line.vertices) f->wrPoint3d(10, p);
      f->wrInt32(91, line.lineIndex);
      if (newer) {
        // The defaults given to these calls have to equal what a newly appended line holds,
        // because the reader leaves a field alone when its group is absent. Changing an initial
        // value of the line means changing it here too.
        f->wrInt16Opt(170, line.lineType, 1);
        // Left out only at the value a reader gives a line without it.
        const auto raw = static_cast<std::int32_t>(line.lineColor.color());
        f->wrInt32Opt(92, raw, static_cast<std::int32_t>(0xC1000000u));
        f->wrObjectIdOpt(340, line.linetypeId);
        f->wrInt32Opt(171, line.lineWeight, -2);
        f->wrDoubleOpt(40, line.arrowheadSize, 0.0);
        f->wrObjectIdOpt(341, line.arrowheadId);
        f->wrInt32Opt(93, static_cast<std::int32_t>(line.lineOverrideFlags), 0);
      }
      // Each level closes with its own code, 305 for a line, 303 for a leader and 301 for the
      // record, so the equal texts cannot be confused.
      f->wrString(305, QeString(u"}"));
    }
    if (newer) f->wrInt16(271, leader.attachmentDirection);
    f->wrString(303, QeString(u"}"));
  }
  if (newer) {
    f->wrInt16(272, textBottomAttachment);
    f->wrInt16(273, textTopAttachment);
  }
  if (!insideObject) f->wrString(301, QeString(u"}"));
}
