// The fixed-size table records of release 12 and older drawings. Each
// table's part is one walk that the reader and the writer share, so the
// two cannot drift apart; record names are made usable and unique here.

#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "database/core/QeDbLoadWarning.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "fileio/dwg/r12/QeDwgR12Support.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbUcsRecords.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeError.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Record flag bit for a record the file marks as unused. Such a record gets no colour report, and
// it gives up its name when another record claims it.
constexpr uint8_t kNotInUse = 0x80;
// Dash slots in a linetype record. recordSize counts all twelve, so a longer pattern has to be cut
// on both reading and writing.
constexpr int kMaxDashes = 12;

using R12RecordWalk = QeR12FieldWalk;

// Prefers the record's own database and falls back to the controller's when the record is null or
// belongs to no database yet.
QeDbDatabase* databaseOf(const QeDbObject* record, QeDwgFileController* controller)
{
  return record && record->database() ? record->database() : controller->database();
}

// The layer colour check: anything outside 1..255 becomes 7, reported.
void checkLayerColor(int& index, const QeDbObject* record, QeDbDatabase* db, QeAuditInfo* audit)
{
  // Callers pass the colour without its sign, so 0 and 256 both fail here: 0 is no layer colour,
  // and 256 lies just past the last index.
  if (index >= 1 && index <= 255)
    return;
  const QeString text = qedbFormatMessage(db, 521, index);
  // With audit information the problem counts as found and fixed at once, because the replacement
  // follows below. Without it, the host only gets a warning that nothing was lost.
  if (audit)
  {
    audit->printErrorForObject(record, text, qedbFormatMessage(db, 524), qedbFormatMessage(db, 506, 7));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  }
  else
    qedbLoadWarning(db ? db->appServices() : nullptr, auditObjectText(record) + u": " + text,
                    QeDbWarningLoss::kNothingLost);
  index = 7;
}

// Builds the flags byte for the file. For a text style, the shape-file and vertical states are
// added as bits 0x01 and 0x04; a record of another kind fails the cast and keeps its flags
// unchanged.
uint8_t textStyleFileFlags(QeDbSymbolTableRecordImpl* impl)
{
  uint8_t flags = impl->recordFlags();
  if (auto* style = dynamic_cast<QeDbTextStyleTableRecordImpl*>(impl))
  {
    if (style->isShapeFile())
      flags |= 0x01;
    if (style->isVertical())
      flags |= 0x04;
  }
  return flags;
}

// ---- the table parts

void ltypePart(R12RecordWalk& w, QeDbLinetypeTableRecordImpl* impl)
{
  // Field order here is the file layout, for reading as well as writing, so a field that is moved
  // or resized changes both directions and must be matched in recordSize.
  w.name(impl->description, 48);
  w.u8(impl->alignment);
  // In a read this first value is meaningless and is replaced by the byte from the file; in a
  // write it limits what goes out.
  int count = std::min(impl->numDashes(), kMaxDashes);
  w.u8(count);
  if (w.rd)
  {
    // The byte from the file can be anything up to 255. A count of 20 becomes 12, so the loop
    // below never reads more dashes than the record has slots for.
    count = std::min(count, kMaxDashes);
    impl->clearDashes();
    if (count != 0)
    {
      impl->invalidateLength();
      // The dash array must have its size before the loop below fills it through dashAt. A count
      // of 0 leaves it cleared.
      impl->setNumDashes(count);
    }
    // The total comes from the file and is not added up from the dashes, which have not been read
    // yet.
    impl->setPatternLength(w.f->rdDouble());
  }
  else
    w.f->wrDouble(impl->patternLength());
  for (int i = 0; i < count; ++i)
    w.d(impl->dashAt(i).length);
}

// Fields that have a setter pass through local copies. A write leaves the record untouched, and a
// read applies the values only after the whole part has been walked.
void stylePart(R12RecordWalk& w, QeDbTextStyleTableRecordImpl* impl)
{
  w.d(impl->textSize);
  double width = impl->widthFactor;
  w.d(width);
  double oblique = impl->obliquingAngle;
  w.d(oblique);
  // Bit 0x02 means backward and 0x04 upside down, so a style with both has the value 6. The byte
  // is built only for writing; a read overwrites the 0.
  uint8_t generation = 0;
  if (!w.rd)
    generation = uint8_t(((impl->styleFlags & QeGiTextStyle::kBackward) ? 0x02 : 0) |
                         ((impl->styleFlags & QeGiTextStyle::kUpsideDown) ? 0x04 : 0));
  w.u8(generation);
  w.d(impl->priorSize);
  QeString font = impl->fileName;
  w.name(font, 64);
  QeString bigFont = impl->bigFontFileName;
  // A shape file has no big font field in this walk. The shape-file state must therefore be
  // settled before this part is read, or the bytes taken from the record would differ.
  if (!impl->isShapeFile())
    w.name(bigFont, 64);
  if (!w.rd)
    return;
  // From here on only a read continues: the setters store what the walk left in the locals.
  impl->setXScale(width);
  impl->setObliquingAngle(oblique);
  impl->setStyleFlag(QeGiTextStyle::kBackward, (generation & 0x02) != 0);
  impl->setStyleFlag(QeGiTextStyle::kUpsideDown, (generation & 0x04) != 0);
  impl->setFileName(font);
  if (!impl->isShapeFile())
    impl->setBigFontFileName(bigFont);
}

// Files up to AC1004 end the view after its direction, 56 bytes into this part. The remaining
// fields then keep the values the record already had.
void viewPart(R12RecordWalk& w, QeDbViewTableRecordImpl* impl, int version)
{
  w.d(impl->viewHeight);
  w.p2(impl->viewCenter);
  w.d(impl->viewWidth);
  w.v3(impl->viewDirection);
  if (version <= QeDbVersion::kAC1004)
    return;
  // Bit 0x10 has the opposite sense in the file, so it is flipped on the way out and again on the
  // way in. A file value of 0x01 becomes 0x11 in the record, and 0x11 becomes 0x01.
  int16_t mode = int16_t(impl->viewMode ^ 0x10);
  w.i16(mode);
  if (w.rd)
    impl->viewMode = uint8_t(mode ^ 0x10);
  w.p3(impl->viewTarget);
  w.d(impl->lensLength);
  w.d(impl->twistAngle);
  w.d(impl->frontClipDistance);
  w.d(impl->backClipDistance);
  int16_t render = impl->renderMode;
  w.i16(render);
  // Render modes run from 0 to 6; a value outside that range, negative ones included, falls back
  // to 0.
  if (w.rd)
    impl->renderMode = render >= 0 && render < 7 ? uint8_t(render & 0xFF) : 0;
}

// Three triples of doubles, the 72 bytes that recordSize counts for this table.
void ucsPart(R12RecordWalk& w, QeDbUCSTableRecordImpl* impl)
{
  w.p3(impl->m_origin);
  w.v3(impl->m_xAxis);
  w.v3(impl->m_yAxis);
}

void vportPart(R12RecordWalk& w, QeDbViewportRecordImpl* impl)
{
  QeViInfo& v = impl->view;
  w.p2(impl->lowerLeftCorner);
  w.p2(impl->upperRightCorner);
  w.p3(v.viewTarget);
  w.v3(v.viewDirection);
  w.d(v.twistAngle);
  // The height has to be walked before the aspect ratio below, because a read derives the width
  // from both.
  w.d(v.viewHeight);
  w.p2(v.viewCenter);
  // Width over height, as group 41 of the DXF form holds it.
  double aspect = v.viewHeight != 0.0 ? impl->viewWidth / v.viewHeight : 0.0;
  w.d(aspect);
  // A height of 10 with an aspect of 1.5 gives a width of 15. An aspect of practically 0 would
  // give a view without width, so the view is then taken as square.
  if (w.rd)
    impl->viewWidth = std::abs(aspect) > 1e-10 ? v.viewHeight * aspect : v.viewHeight;
  w.d(v.lensLength);
  w.d(v.frontClipDistance);
  w.d(v.backClipDistance);
  // Same inverted bit 0x10 as in viewPart.
  int16_t mode = int16_t(v.viewMode ^ 0x10);
  w.i16(mode);
  if (w.rd)
    v.viewMode = uint8_t(mode ^ 0x10);
  int16_t circle = int16_t(impl->circleSides);
  w.i16(circle);
  if (w.rd)
    impl->circleSides = uint16_t(circle);
  w.flag(impl->fastZoom);
  // Two booleans share one 16-bit value: 1 for the icon being on, 2 for it sitting at the origin,
  // 3 for both.
  int16_t icon = int16_t((impl->ucsIconOn ? 1 : 0) | (impl->ucsIconAtOrigin ? 2 : 0));
  w.i16(icon);
  if (w.rd)
  {
    impl->ucsIconOn = (icon & 1) != 0;
    impl->ucsIconAtOrigin = (icon & 2) != 0;
  }
  w.flag(impl->snapOn);
  w.flag(impl->gridOn);
  w.flag(impl->snapIsometric);
  w.i16(impl->snapIsoPair);
  w.d(impl->snapAngle);
  w.p2(impl->snapBase);
  w.p2(impl->snapSpacing);
  w.p2(impl->gridSpacing);
}

// Dimension blocks are named in the file; the record holds their ids.
void dimBlock(R12RecordWalk& w, QeDbObjectId& id, QeDbDatabase* db)
{
  // A write turns the id into a name first, and a read turns the name back into an id afterwards.
  // The field is 33 bytes wide, one more than a record name.
  QeString name = w.rd ? QeString() : arrowheadBlockName(id);
  w.name(name, 33);
  if (w.rd)
    id = arrowheadBlockIdByName(db, name);
}

void dimStylePart(R12RecordWalk& w, QeDbDimStyleTableRecordImpl* s, QeDbDatabase* db, const QeDbObject* record,
                  QeAuditInfo* audit)
{
  // The order of these lists is the order in the file. Sorting or regrouping the variables would
  // still compile but would assign values to the wrong ones.
  for (double* v : {&s->m_DIMSCALE, &s->m_DIMASZ, &s->m_DIMEXO, &s->m_DIMDLI, &s->m_DIMEXE, &s->m_DIMRND,
                    &s->m_DIMDLE, &s->m_DIMTP, &s->m_DIMTM, &s->m_DIMTXT, &s->m_DIMCEN, &s->m_DIMTSZ, &s->m_DIMALTF,
                    &s->m_DIMLFAC, &s->m_DIMTVP})
    w.d(*v);
  // These six flags, the four single bytes after them and the four flags of the next list make up
  // the 14 bytes that recordSize counts.
  for (QeBoolByte* v : {&s->m_DIMTOL, &s->m_DIMLIM, &s->m_DIMTIH, &s->m_DIMTOH, &s->m_DIMSE1, &s->m_DIMSE2})
    w.b8(*v);
  w.u8(s->m_DIMTAD);
  w.u8(s->m_DIMZIN);
  w.b8(s->m_DIMALT);
  w.u8(s->m_DIMALTD);
  for (QeBoolByte* v : {&s->m_DIMTOFL, &s->m_DIMSAH, &s->m_DIMTIX, &s->m_DIMSOXD})
    w.b8(*v);
  w.name(s->m_DIMPOST, 16);
  w.name(s->m_DIMAPOST, 16);
  dimBlock(w, s->m_DIMBLK, db);
  dimBlock(w, s->m_DIMBLK1, db);
  dimBlock(w, s->m_DIMBLK2, db);
  const std::pair<QeCmColor*, const char16_t*> colors[] = {
      {&s->m_DIMCLRD, u"DIMCLRD"}, {&s->m_DIMCLRE, u"DIMCLRE"}, {&s->m_DIMCLRT, u"DIMCLRT"}};
  for (const auto& [color, variable] : colors)
  {
    if (!w.rd)
    {
      w.f->wrInt16(int16_t(color->colorIndex()));
      continue;
    }
    // The two bytes are consumed before the range check, so a bad colour such as -1 or 258 is
    // reported without shifting the fields that follow.
    const int16_t index = w.f->rdInt16();
    if (index >= 0 && index <= 257)
      color->setColorIndex(uint16_t(index));
    else
      qeR12ReportBadColor(db, audit, record, variable, index);
  }
  w.d(s->m_DIMTFAC);
  w.d(s->m_DIMGAP);
}

// Lets callers use the result without a null test: a record without an implementation object
// raises an error instead.
QeDbSymbolTableRecordImpl* recordImplOf(const QeDbObject* record)
{
  QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record);
  if (!impl)
    throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// As recordImplOf, but it also demands the implementation type of one table. A null implementation
// and one of another type both end in the same error.
template <class Impl>
Impl* partImpl(const QeDbObject* record)
{
  auto* impl = dynamic_cast<Impl*>(qedbRecordImpl(record));
  if (!impl)
    throw QeError(eQeNotThatKindOfClass);
  return impl;
}
} // namespace

// ---------------------------------------------------------------------------
// Reader

void QeDwgR12FileLoader::readRecordCommon(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  // The common part must be read before the table's own part, since readers such as
  // readLayerRecord look at the flags and the name stored here.
  QeDbSymbolTableRecordImpl* impl = recordImplOf(record);
  // Bit 0x20 of the file's flags byte is dropped and does not reach the record.
  uint8_t flags = uint8_t(filer->rdUInt8() & ~0x20);
  const QeString name = filer->rdFixedString(32);
  impl->setNameRaw(name);
  // Files up to AC1006 have no xref field, so reading it there would take two bytes of the table's
  // own part.
  if (m_fileVersion > QeDbVersion::kAC1006)
  {
    const int16_t xref = filer->rdInt16();
    // The number is used only when its sign bit is clear and the name has a bar after its first
    // character. "PLAN|WALL" qualifies with the bar at position 4; "|WALL" does not. The writer
    // puts -1 for no xref, which fails the first test.
    if ((xref & 0x8000) == 0 && name.find(u'|') >= 1)
    {
      QeDbObjectId block;
      tableRecordId(kR12Block, xref, block);
      impl->setXrefBlockIdRaw(block);
      flags |= QeDbRecordFlags::kDependent;
    }
  }
  // Stored last because the xref branch may have added the dependent flag.
  impl->setRecordFlags(flags);
}

void QeDwgR12FileLoader::readBlockRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  // Only the low 30 bits are the offset, so 0x40001234 gives 0x1234. One entry is added per record
  // read, which keeps the list in record order.
  blockOffsets.push_back(filer->rdInt32() & 0x3FFFFFFF);
}

void QeDwgR12FileLoader::readLinetypeRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  R12RecordWalk w(filer, nullptr, record->objectId());
  ltypePart(w, partImpl<QeDbLinetypeTableRecordImpl>(record));
}

void QeDwgR12FileLoader::readLayerRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  auto* impl = partImpl<QeDbLayerTableRecordImpl>(record);
  // The sign says whether the layer is off: -5 is colour 5 on a layer that is off. The value is
  // widened to int, so abs also holds for -32768.
  int color = filer->rdInt16();
  impl->off = color < 0;
  color = std::abs(color);
  // An unused layer gets colour 7 without a report, since a bad value there is no damage worth
  // mentioning.
  if (impl->recordFlags() & kNotInUse)
    color = 7;
  else
    checkLayerColor(color, record, databaseOf(record, this), auditInfo());
  impl->color.setColorIndex(uint16_t(color));
  // The colour was set directly on the field, so values cached from the old colour have to go.
  impl->clearCaches();

  const int16_t linetype = filer->rdInt16();
  // Newer files have one more 16-bit value here. It is read only to step over it; the writer fills
  // it with 0.
  if (m_fileVersion > QeDbVersion::kAC1006)
    filer->rdInt16();
  // The linetype stays as it is when the index is negative, or when the layer's name has an xref
  // bar and m_visRetain is off.
  if (linetype < 0 || (!m_visRetain && impl->getName().find(u'|') >= 1))
    return;
  QeDbDatabase* db = databaseOf(record, this);
  QeDbObjectId id;
  // 32766 and 32767 stand for ByBlock and ByLayer, which have no record in the file. Other values
  // index the linetype table, whose ids must be known by now; one that cannot be resolved leaves
  // the linetype alone.
  if (linetype == 32766)
    id = db->byBlockLinetypeId();
  else if (linetype == 32767)
    id = db->byLayerLinetypeId();
  else if (!tableRecordId(kR12Ltype, linetype, id))
    return;
  impl->setLinetypeId(id, true);
}

void QeDwgR12FileLoader::readTextStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  R12RecordWalk w(filer, nullptr, record->objectId());
  stylePart(w, partImpl<QeDbTextStyleTableRecordImpl>(record));
}

void QeDwgR12FileLoader::readViewRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  R12RecordWalk w(filer, nullptr, record->objectId());
  viewPart(w, partImpl<QeDbViewTableRecordImpl>(record), m_fileVersion);
}

void QeDwgR12FileLoader::readUcsRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  R12RecordWalk w(filer, nullptr, record->objectId());
  ucsPart(w, partImpl<QeDbUCSTableRecordImpl>(record));
}

void QeDwgR12FileLoader::readViewportRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  QeDbViewportRecord* vport = qedbViewportRecord(record);
  if (!vport)
    throw QeError(eQeNotThatKindOfClass);
  QeDbViewportRecordImpl* impl = vport->viewportImpl();
  impl->ucsPerViewport = false;
  R12RecordWalk w(filer, nullptr, record->objectId());
  vportPart(w, impl);
  // The check needs both corners, so it has to follow the walk.
  vport->checkCorners(filer);
}

void QeDwgR12FileLoader::readRegAppRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  // The record has no fields beyond the common part. What remains is to clear the dependent and
  // resolved flags, including a dependent flag that readRecordCommon derived from the name.
  QeDbSymbolTableRecordImpl* impl = recordImplOf(record);
  impl->setRecordFlags(uint8_t(impl->recordFlags() & ~(QeDbRecordFlags::kDependent | QeDbRecordFlags::kResolved)));
}

void QeDwgR12FileLoader::readDimStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  auto* impl = partImpl<QeDbDimStyleTableRecordImpl>(record);
  QeDbDatabase* db = databaseOf(record, this);
  // The record in the file names no text style for dimensions, so the style is pointed at
  // "Standard".
  if (auto styles = db->textStyleTableId().openObjectOrThrow(QeDb::kForRead))
    if (auto* table = dynamic_cast<QeDbSymbolTable*>(styles.get()))
      impl->m_DIMTXSTY = table->getIdAt(QeString(u"Standard"));
  R12RecordWalk w(filer, nullptr, record->objectId());
  dimStylePart(w, impl, db, record, auditInfo());
}

void QeDwgR12FileLoader::readVxRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  int32_t offset = filer->rdInt32();
  // A value below -1 has its top bit set, and its low 31 bits count from extraStart: 0x80000010
  // with extraStart 0x2000 gives 0x2010. -1 itself is kept, as the writer uses it for an entry
  // without a viewport. The sum is unsigned to avoid signed overflow.
  if (offset < -1)
    offset = int32_t(uint32_t(offset & 0x7FFFFFFF) + uint32_t(extraStart));
  const int16_t number = filer->rdInt16();
  // A number other than 0 becomes the name. With 0 the name from the common part stays, and
  // fixRecordName deals with it if it is empty.
  if (number != 0)
    recordImplOf(record)->setNameRaw(QeString().format(u"%d", int(number)));
  // The offset is kept with the record's id, so the record needs its id before this part is read.
  vxEntries.push_back({record->objectId(), offset});
}

namespace
{
// Indexed by table number, so the order must match the kR12 table constants. Entry 0 is no table
// and has no reader.
const QeR12RecordReader kRecordReaders[kR12TableCount] = {
  nullptr,
  &QeDwgR12FileLoader::readBlockRecord,
  &QeDwgR12FileLoader::readLinetypeRecord,
  &QeDwgR12FileLoader::readLayerRecord,
  &QeDwgR12FileLoader::readTextStyleRecord,
  &QeDwgR12FileLoader::readViewRecord,
  &QeDwgR12FileLoader::readUcsRecord,
  &QeDwgR12FileLoader::readViewportRecord,
  &QeDwgR12FileLoader::readRegAppRecord,
  &QeDwgR12FileLoader::readDimStyleRecord,
  &QeDwgR12FileLoader::readVxRecord,
};
} // namespace

std::span<const QeR12RecordReader> qeR12RecordReaders()
{
  return kRecordReaders;
}

void QeDwgR12FileLoader::readTableRecordPart(int table, QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  // A number out of range and the empty entry 0 are both refused here, before the member pointer
  // is called.
  const std::span<const QeR12RecordReader> readers = qeR12RecordReaders();
  if (table < 0 || std::size_t(table) >= readers.size() || !readers[std::size_t(table)])
    throw QeError(eQeInvalidIndex);
  (this->*readers[std::size_t(table)])(filer, record);
}

// Runs once the name has been read. Each kind of table has its own rule for empty and repeated
// names: VX and block records are handled first and return, and the other tables share the end.
void QeDwgR12FileLoader::fixRecordName(QeDbSymbolTable* symbolTable, QeDbSymbolTableRecord* record, int table,
                                       int index)
{
  QeDbSymbolTableRecordImpl* impl = recordImplOf(record);
  if (table == kR12Vx)
  {
    // Other programs leave VX names empty (the number or the viewport names
    // the record later); the table takes no empty name, so such a record
    // is named as in the other tables until then.
    if (impl->getName().isEmpty())
    {
      // The record's index makes the name, so index 3 gives "$TEMP_REC3". That can still collide
      // with a name from the file, hence the call that follows.
      impl->setNameRaw(QeString().format(u"%ls%d", u"$TEMP_REC", index));
      makeUniqueRecordName(symbolTable, record, index);
    }
    return;
  }
  if (table == kR12Block)
  {
    auto* block = dynamic_cast<QeDbBlockTableRecordImpl*>(impl);
    auto* blockRecord = dynamic_cast<QeDbBlockTableRecord*>(record);
    if (!block || !blockRecord)
      throw QeError(eQeNotThatKindOfClass);
    if (impl->getName().isEmpty())
    {
      // Anonymous blocks of the file all come as "*U": they may repeat.
      block->setNameRaw(QeString(u"*U"));
      block->setFlag(QeDbBlockFlags::kAnonymous, true);
      return;
    }
    // The name is fetched again below because this call sets it from the file's form and may leave
    // a different one.
    qedbblock::setNameFromFile(blockRecord, impl->getName(), m_fileVersion, auditInfo() != nullptr);
    block->setState(QeDbBlockState::kNameNeedsNumber, true);
    // Names with a leading star may repeat, like the anonymous ones above, so they skip the search
    // for a free name.
    if (impl->getName().charAt(0) == u'*')
      return;
    return makeUniqueRecordName(symbolTable, record, index);
  }
  if (impl->getName().isEmpty())
    impl->setNameRaw(QeString().format(u"%ls%d", u"$TEMP_REC", index));
  // Viewport names may repeat: a configuration of several viewports has several records of one
  // name.
  if (table != kR12Vport)
    makeUniqueRecordName(symbolTable, record, index);
}

// Settles a name clash by renaming one of the two records. The one marked unused gives way if it
// is the record already in the table; otherwise the new record is renamed. The new record must not
// be in the table under this name yet, or it would clash with itself.
void QeDwgR12FileLoader::makeUniqueRecordName(QeDbSymbolTable* symbolTable, QeDbSymbolTableRecord* record,
                                              int index)
{
  QeDbSymbolTableRecordImpl* impl = recordImplOf(record);
  const QeString name = impl->getName();
  const QeDbObjectId existingId = symbolTable->getIdAt(name, true);
  if (existingId.isNull())
    return;
  QeString unique = name;
  // The index is appended until the name is free: for "WALL" and index 4, first "WALL_4", then
  // "WALL_4_4". The loop ends because the name grows each time.
  while (!symbolTable->getIdAt(unique, true).isNull())
    unique = QeString().format(u"%ls_%d", unique.c_str(), index);

  QeDbObjectPtr existing = existingId.openObjectOrThrow(QeDb::kForWrite, true);
  QeDbSymbolTableRecordImpl* existingImpl = recordImplOf(existing.get());
  if (existingImpl->recordFlags() & kNotInUse)
  {
    // The record the file marks unused gives way; the table holds it
    // already, so its entry moves with it.
    if (QeDbSymbolTableImpl* tableImpl = qedbTableImpl(symbolTable))
    {
      // Must come before setNameRaw below, since the entry is looked up by the old name. A table
      // that has no entry under that name is accepted; other failures are raised.
      const int rc = tableImpl->renameEntry(existingImpl->getName(), unique, existingId);
      if (rc != 0 && rc != eQeKeyNotFound)
        throw QeError(QeResult(rc));
    }
    existingImpl->setNameRaw(unique);
    return;
  }
  impl->setNameRaw(unique);
  // Renaming a record that is itself unused is not worth a report.
  if (impl->recordFlags() & kNotInUse)
    return;

  QeDbDatabase* db = databaseOf(symbolTable, this);
  const QeString clash = qedbFormatMessage(db, 620, name.c_str());
  // An audit counts the clash as found and fixed. Otherwise the host gets a warning that objects
  // may be lost, as references by name can now reach the other record.
  if (QeAuditInfo* audit = auditInfo())
  {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorForObject(record, clash, qedbFormatMessage(db, 497), qedbFormatMessage(db, 518));
  }
  else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    qedbLoadWarning(host, auditObjectText(record) + u": " + clash + u" - " + qedbFormatMessage(db, 518),
                    QeDbWarningLoss::kMayLoseObjects);
}

// ---------------------------------------------------------------------------
// Writer

uint16_t QeDwgR12FileWriter::recordSize(int table)
{
  // Flags byte, 32-byte name and 16-bit xref index: the 35 bytes of writeRecordCommon.
  constexpr uint16_t common = 1 + 32 + 2;
  // Each sum follows the fields of the table's part in order and must change together with it. A
  // linetype has 35 + 48 + 1 + 1 + 8 + 96 = 189 bytes, whatever its dash count.
  switch (table)
  {
  case kR12Block:
    return common + 4;
  case kR12Ltype:
    return common + 48 + 1 + 1 + 8 + kMaxDashes * 8;
  case kR12Layer:
    // Colour, linetype index and the extra 16-bit value that is written as 0.
    return common + 3 * 2;
  case kR12Style:
    return common + 3 * 8 + 1 + 8 + 64 + 64;
  case kR12View:
    return common + 8 + 16 + 8 + 24 + 2 + 24 + 4 * 8 + 2;
  case kR12Ucs:
    return common + 3 * 24;
  case kR12Vport:
    return common + 2 * 16 + 2 * 24 + 2 * 8 + 16 + 4 * 8 + 8 * 2 + 8 + 3 * 16;
  case kR12AppId:
    return common;
  case kR12DimStyle:
    // 15 doubles, 14 single bytes, two 16-byte texts, three 33-byte block names, three colours and
    // two closing doubles: 322 bytes with the common part.
    return common + 15 * 8 + 14 + 2 * 16 + 3 * 33 + 3 * 2 + 2 * 8;
  case kR12Vx:
    return common + 4 + 2;
  default:
    throw QeError(eQeInvalidIndex);
  }
}

namespace
{
// Same order as kRecordReaders and the table constants. The empty entry 0 is not called, because
// writeTableRecord handles that number itself.
const QeR12RecordWriter kRecordWriters[kR12TableCount] = {
  nullptr,
  &QeDwgR12FileWriter::writeBlockRecord,
  &QeDwgR12FileWriter::writeLinetypeRecord,
  &QeDwgR12FileWriter::writeLayerRecord,
  &QeDwgR12FileWriter::writeTextStyleRecord,
  &QeDwgR12FileWriter::writeViewRecord,
  &QeDwgR12FileWriter::writeUcsRecord,
  &QeDwgR12FileWriter::writeViewportRecord,
  &QeDwgR12FileWriter::writeRegAppRecord,
  &QeDwgR12FileWriter::writeDimStyleRecord,
  &QeDwgR12FileWriter::writeVxRecord,
};
} // namespace

std::span<const QeR12RecordWriter> qeR12RecordWriters()
{
  return kRecordWriters;
}

// Returns false when the record has no place in the file, in which case nothing has been written
// for it. Without a table number only the common part goes out.
bool QeDwgR12FileWriter::writeTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  if (table == kR12NoTable)
  {
    writeRecordCommon(filer, record);
    return true;
  }
  const std::span<const QeR12RecordWriter> writers = qeR12RecordWriters();
  if (table < 0 || std::size_t(table) >= writers.size())
    throw QeError(eQeInvalidIndex);
  return (this->*writers[std::size_t(table)])(filer, record);
}

void QeDwgR12FileWriter::writeRecordCommon(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  QeDbSymbolTableRecordImpl* impl = recordImplOf(record);
  filer->wrUInt8(textStyleFileFlags(impl));
  writeFixedString(filer, impl->getName(), 32, record->objectId());
  const QeDbObjectId& xref = impl->xrefBlockId();
  // -1 marks a record without an xref; its sign bit makes readRecordCommon ignore the number.
  filer->wrInt16(int16_t(xref.isNull() ? -1 : tableIndexOfId(kR12Block, xref)));
}

bool QeDwgR12FileWriter::writeBlockRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  // Model and paper space are not stored as block records, so the caller is told to skip them.
  if (isSpaceBlock(record))
    return false;
  writeRecordCommon(filer, record);
  // The position must be taken after the common part and before the placeholder, so that it points
  // at the four bytes to patch.
  blockRecordPositions.push_back(int64_t(filer->tell()));
  // The definition offset, patched once the block section is written.
  filer->wrInt32(0x40000000);
  return true;
}

bool QeDwgR12FileWriter::writeLinetypeRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  QeDbDatabase* db = databaseOf(record, this);
  const QeDbObjectId id = record->objectId();
  // These two have no record; writeLayerRecord refers to them by the numbers 32767 and 32766.
  if (id == db->byLayerLinetypeId() || id == db->byBlockLinetypeId())
    return false;
  writeRecordCommon(filer, record);
  R12RecordWalk w(filer, this, id);
  ltypePart(w, partImpl<QeDbLinetypeTableRecordImpl>(record));
  return true;
}

bool QeDwgR12FileWriter::writeLayerRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  auto* impl = partImpl<QeDbLayerTableRecordImpl>(record);
  QeDbDatabase* db = databaseOf(record, this);
  writeRecordCommon(filer, record);
  filer->wrInt16(impl->colorIndex(true));
  const QeDbObjectId& linetype = impl->linetypeIdField;
  int32_t index = 0;
  if (linetype.isNull() || linetype == db->byLayerLinetypeId())
    index = 32767;
  else if (linetype == db->byBlockLinetypeId())
    index = 32766;
  else
  {
    // The index is the position in the list of linetypes being written, so that list must be
    // complete before the first layer. A linetype not in it is replaced by the continuous one.
    index = indexOfId(tables[kR12Ltype].ids, linetype);
    if (index < 0)
      index = tableIndexOfId(kR12Ltype, db->continuousLinetypeId());
  }
  filer->wrInt16(int16_t(index));
  filer->wrInt16(0);
  return true;
}

bool QeDwgR12FileWriter::writeTextStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  // Fetched before the common part is written, so a record of the wrong kind raises an error
  // without leaving half a record in the output.
  auto* impl = partImpl<QeDbTextStyleTableRecordImpl>(record);
  writeRecordCommon(filer, record);
  R12RecordWalk w(filer, this, record->objectId());
  stylePart(w, impl);
  return true;
}

bool QeDwgR12FileWriter::writeViewRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  auto* impl = partImpl<QeDbViewTableRecordImpl>(record);
  writeRecordCommon(filer, record);
  R12RecordWalk w(filer, this, record->objectId());
  // The constant takes the place of a file version. It must stay above the limit in viewPart,
  // because recordSize counts the fields after the early return too.
  viewPart(w, impl, 16);
  return true;
}

bool QeDwgR12FileWriter::writeUcsRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  auto* impl = partImpl<QeDbUCSTableRecordImpl>(record);
  writeRecordCommon(filer, record);
  R12RecordWalk w(filer, this, record->objectId());
  ucsPart(w, impl);
  return true;
}

bool QeDwgR12FileWriter::writeViewportRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  QeDbViewportRecord* vport = qedbViewportRecord(record);
  if (!vport)
    throw QeError(eQeNotThatKindOfClass);
  writeRecordCommon(filer, record);
  R12RecordWalk w(filer, this, record->objectId());
  vportPart(w, vport->viewportImpl());
  return true;
}

bool QeDwgR12FileWriter::writeRegAppRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  writeRecordCommon(filer, record);
  return true;
}

bool QeDwgR12FileWriter::writeDimStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  auto* impl = partImpl<QeDbDimStyleTableRecordImpl>(record);
  writeRecordCommon(filer, record);
  R12RecordWalk w(filer, this, record->objectId());
  // No audit information is needed: colours are checked only when reading.
  dimStylePart(w, impl, databaseOf(record, this), record, nullptr);
  return true;
}

bool QeDwgR12FileWriter::writeVxRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  auto* vx = dynamic_cast<QeDbVXTableRecord*>(record);
  QeDbDatabase* db = databaseOf(record, this);
  // The type alone is not enough; the record must also belong to the VX table of this database.
  if (!vx || (db && record->ownerId() != db->vxTableId()))
    throw QeError(eQeNotThatKindOfClass);
  writeRecordCommon(filer, record);
  const QeDbVXTableRecordImpl* impl = vx->vxImpl();
  if (impl->m_viewportId.isNull())
  {
    // An entry without a viewport gets offset -1 and number 0, the pair readVxRecord takes over
    // unchanged.
    filer->wrInt32(-1);
    filer->wrInt16(0);
    return true;
  }
  // The viewport's id is kept with the position of the offset, and the 0 below only holds the
  // place.
  viewportPlaceholders.emplace_back(impl->m_viewportId, int64_t(filer->tell()));
  filer->wrInt32(0);
  int32_t linked = 0;
  if (!impl->m_hardRefId.isNull())
  {
    linked = indexOfId(tables[kR12Vx].ids, impl->m_hardRefId);
    // A link to a VX record outside the written list has no number to store, so this is an error
    // rather than a silent 0.
    if (linked < 0)
      throw QeError(eQeInvalidKey);
  }
  filer->wrInt16(int16_t(linked));
  return true;
}

void QeDwgR12FileWriter::writeFixedString(QeR12DwgFiler* filer, const QeString& text, int width,
                                          const QeDbObjectId& id)
{
  // The width counts bytes in the file's code page, not characters, so the text is converted
  // before it is measured.
  const QeAnsiString bytes(text, filer->codePage());
  int length = bytes.length();
  if (length > width)
  {
    // Text that is too long is cut and the host warned, while writing goes on. Text of exactly the
    // full width has no closing NUL.
    length = width;
    QeDbDatabase* db = database() ? database() : id.database();
    if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
      host->warningObjectOnly(eQeStringTooLong, id);
  }
  filer->wrBytes(bytes.c_str(), uint32_t(length));
  static const uint8_t zeros[64] = {};
  // Pads to the full width in pieces of up to 64 zeros, so a gap of 100 takes 64 and then 36.
  // "WALL" in a 32-byte field is followed by 28 zeros.
  for (int left = width - length; left > 0; left -= int(sizeof zeros))
    filer->wrBytes(zeros, uint32_t(std::min<int>(left, int(sizeof zeros))));
}

bool QeDwgR12FileWriter::isSpaceBlock(const QeDbObject* object) const
{
  // An object without an id or a database cannot be one of the two spaces, so it counts as an
  // ordinary block.
  if (!object || object->objectId().isNull())
    return false;
  QeDbDatabase* db = object->database();
  if (!db)
    return false;
  const QeDbObjectId id = object->objectId();
  return id == db->modelSpaceId() || id == db->paperSpaceId();
}
