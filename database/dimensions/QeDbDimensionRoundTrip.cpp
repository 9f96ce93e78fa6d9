// What older files cannot hold of a dimension: overrides of the newer
// variables and the arrow flips as "ACAD_DSTYLE_*" records (2000 to 2004),
// the single DIMUNIT/DIMFIT settings and arrowheads by name (release 14 and
// older), strike-through codes and the constraint display in the
// "ACAD_XREC_ROUNDTRIP" xrecord. The save writes these forms, the restore
// takes them back and removes them.

#include <cmath>
#include <string>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDimVarConversions.h"
#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/dimensions/QeDimRecordSupport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"

namespace {

using namespace QeDimVar;

// Strike-through data and the constraint display both use the xrecord under this key. Its first
// item, a string of group 102, tells which of the two it holds.
const QeString kRoundTripKey(u"ACAD_XREC_ROUNDTRIP");
const QeString kStrikeThrough(u"ACAD_STRIKETHROUGH_RT");
const QeString kDynamic(u"ISDYNAMIC");
const char16_t kFlipSymbol[] = u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL";
const char16_t kFlipWhich[] = u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL";
const char16_t kTextFill[] = u"ACAD_DSTYLE_DIMTEXT_FILL";
const char16_t kJagPosition[] = u"ACAD_DSTYLE_DIMJAG_POSITION";

// One record of one marker and one value; the value's group is checked on
// reading.
struct Record {
  // The registered application name under which the extended data is kept, repeated as the leading
  // 1001 item.
  const char16_t* app;
  // The number stored in group 1070 just before the value; readOne ignores a value that follows
  // any other number.
  int marker;
  // The variable concerned: readOne picks the setter by it, and writeRecords uses it to fetch
  // linetype ids.
  int index;
  // The group of the value item: 1070 for an integer, 1040 for a real, 1005 for a handle.
  int group;
};
const Record kArcSymbol{u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", 379, kDIMARCSYM, 1070};
const Record kJogAngle{u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", 384, kDIMJOGANG, 1040};
const Record kExtEnabled{u"ACAD_DSTYLE_DIMEXT_ENABLED", 383, kDIMFXLON, 1070};
const Record kExtLength{u"ACAD_DSTYLE_DIMEXT_LENGTH", 378, kDIMFXL, 1040};
const Record kLinetype{u"ACAD_DSTYLE_DIM_LINETYPE", 380, kDIMLTYPE, 1005};
const Record kExt1Linetype{u"ACAD_DSTYLE_DIM_EXT1_LINETYPE", 381, kDIMLTEX1, 1005};
const Record kExt2Linetype{u"ACAD_DSTYLE_DIM_EXT2_LINETYPE", 382, kDIMLTEX2, 1005};

// Null for an object of another class. The save raises on that, while the restore simply returns.
QeDbDimension* dimensionOf(QeDbObject* object) { return QeDbDimension::cast(object).get(); }

// Converting overrides to and from an older form is no change of the picture. Dropping the flag
// keeps the conversion from passing as one.
void clearGraphicsModified(QeDbObject* object) {
  object->impl()->setFlag(QeDbObjectFlags::kGraphicsModified, false);
}

// The style record of the dimension, open for read; null without one.
QeDbObjectPtr openStyle(const QeDbDimension* dimension) {
  // The returned pointer keeps the style open, so a caller must hold it for as long as it uses the
  // record inside.
  const QeDbObjectId id = dimension->dimensionStyle();
  QeDbObjectPtr style;
  if (id.isNull() || id.openObject(style, QeDb::kForRead) != 0 || !qedbDimStyle(style.get())) return QeDbObjectPtr();
  return style;
}

// ---- Record writers.

void writeOne(QeDbDimension* dimension, const Record& record, const QeResBufPtr& value) {
  // For example, an arc symbol value of 1 becomes 1001 with the application name, 1070 with 379,
  // then 1070 with 1.
  const QeString app(record.app);
  qedimWriteRecord(dimension, app,
                   qedimChainOf({QeResBuf::newString(1001, app),
                                 QeResBuf::newInt16(1070, static_cast<std::int16_t>(record.marker)), value}));
}

// A null id is stored as a default handle, so a dimension can record that it has no linetype where
// its style has one.
QeResBufPtr handleItem(const QeDbObjectId& id) {
  QeResBufPtr item = QeResBuf::newWithRestype(1005);
  item->setHandle(id.isNull() ? QeDbHandle() : id.handle());
  return item;
}

void writeRecords(QeDbDimension* d) {
  if (!d->database()) return;
  QeDbObjectPtr styleObject = openStyle(d);
  // Without a style there is nothing to compare with, and each test below then writes its record
  // unconditionally.
  const QeDimensionInfo* style = styleObject ? qedbDimStyle(styleObject.get())->dimStyleImpl() : nullptr;
  // The values as drawn, read as one block: a variable read alone gives a
  // colour as its index only.
  QeSmartPtr<QeDbDimStyleTableRecord> effective = qedbNewDimStyleContainer();
  applyDimVarOverrides(d->dimensionStyle(), d, effective.get());
  const QeDimensionInfo& own = *qedbDimStyle(effective.get())->dimStyleImpl();

  // A record is written where the dimension departs from its style: 1 against the style's 0 is
  // stored, equal values leave no record.
  if (!style || own.m_DIMARCSYM != style->m_DIMARCSYM)
    writeOne(d, kArcSymbol, QeResBuf::newInt16(1070, own.m_DIMARCSYM));
  if (!style || own.m_DIMJOGANG != style->m_DIMJOGANG)
    writeOne(d, kJogAngle, QeResBuf::newDouble(1040, own.m_DIMJOGANG));

  // Fill mode and fill colour share one record, so a difference in either writes both.
  if (!style || own.m_DIMTFILL != style->m_DIMTFILL || !own.m_DIMTFILLCLR.isEqual(style->m_DIMTFILLCLR)) {
    const QeString app(kTextFill);
    // Only mode 2 carries a colour. In the other modes the chunk is null and its marker 377 is
    // left out with it, so the marker is not written without a value.
    QeResBufPtr chunk = own.m_DIMTFILL == 2 ? qedimFillColorChunk(own.m_DIMTFILLCLR) : QeResBufPtr();
    qedimWriteRecord(d, app,
                     qedimChainOf({QeResBuf::newString(1001, app), QeResBuf::newInt16(1070, 376),
                                   QeResBuf::newInt16(1070, own.m_DIMTFILL),
                                   chunk ? QeResBuf::newInt16(1070, 377) : QeResBufPtr(), chunk}));
  }

  const bool extOn = own.m_DIMFXLON.isSet();
  if (!style || extOn != style->m_DIMFXLON.isSet()) writeOne(d, kExtEnabled, QeResBuf::newInt16(1070, extOn ? 1 : 0));
  // Given a style, the length counts only while the switch is on: on with 5.0 against the style's
  // 3.0 is written, off with the same lengths is not.
  if (!style || (extOn && own.m_DIMFXL != style->m_DIMFXL))
    writeOne(d, kExtLength, QeResBuf::newDouble(1040, own.m_DIMFXL));

  for (const Record* record : {&kLinetype, &kExt1Linetype, &kExt2Linetype}) {
    const QeDbObjectId id = own.idAt(record->index);
    if (!style || id != style->idAt(record->index)) writeOne(d, *record, handleItem(id));
  }

  // Flips have no counterpart in the style, so the test is simply whether either arrow is flipped.
  const bool flip1 = d->isArrowFlipped1(), flip2 = d->isArrowFlipped2();
  if (flip1 || flip2) {
    const QeString symbol(kFlipSymbol), which(kFlipWhich);
    // This record holds a constant 0; the flips themselves are in the second record, as 1 for the
    // first arrow, 2 for the second and 3 for both.
    qedimWriteRecord(d, symbol,
                     qedimChainOf({QeResBuf::newString(1001, symbol), QeResBuf::newInt16(1070, 385),
                                   QeResBuf::newInt16(1070, 0)}));
    qedimWriteRecord(d, which,
                     qedimChainOf({QeResBuf::newString(1001, which), QeResBuf::newInt16(1070, 386),
                                   QeResBuf::newInt16(1070, static_cast<std::int16_t>((flip1 ? 1 : 0) |
                                                                                     (flip2 ? 2 : 0)))}));
  }
}

// ---- Record readers: the first pair right after the application item, of
// the groups the record is written with; anything else is passed over. The
// record goes in every case.

void readOne(QeDbDimension* d, const Record& record) {
  const QeString app(record.app);
  QeResBufPtr head = d->xdataFor(app);
  if (!head) return;
  QeResBufPtr marker = head->next();
  QeResBufPtr value = marker ? marker->next() : QeResBufPtr();
  if (value && marker->restype() == 1070 && marker->getInt16() == record.marker && value->restype() == record.group) {
    // Handles are resolved to ids in the dimension's own database before they are set.
    switch (record.index) {
      case kDIMFXLON: d->setDimfxlon(value->getInt16() != 0); break;
      case kDIMARCSYM: d->setDimarcsym(value->getInt16()); break;
      case kDIMFXL: d->setDimfxl(value->getDouble()); break;
      case kDIMJOGANG: d->setDimjogang(value->getDouble()); break;
      case kDIMLTYPE: d->setDimltype(qedimIdOfItem(value.get(), d->database())); break;
      case kDIMLTEX1: d->setDimltex1(qedimIdOfItem(value.get(), d->database())); break;
      case kDIMLTEX2: d->setDimltex2(qedimIdOfItem(value.get(), d->database())); break;
      default: break;
    }
  }
  qedimClearRecord(d, app);
}

void readTextFill(QeDbDimension* d) {
  const QeString app(kTextFill);
  QeResBufPtr head = d->xdataFor(app);
  if (!head) return;
  // Walks marker and value pairs. In the chain 376, 2, 377, chunk the item jumps from 376 to its
  // value 2 at the end of the pass, and the loop step then reaches 377. Without that jump a value
  // could be taken for a marker.
  for (QeResBufPtr item = head->next(); item; item = item->next()) {
    if (item->restype() != 1070) continue;
    const int marker = item->getInt16();
    if (marker != 376 && marker != 377) continue;
    QeResBufPtr value = item->next();
    // A marker without its value: the record stays as it is.
    if (!value) return;
    if (marker == 376 && value->restype() == 1070) d->setDimtfill(value->getInt16());
    if (marker == 377 && value->restype() == 1004) {
      QeCmColor color;
      // A chunk that does not decode leaves the colour as it is; the record is still removed
      // afterwards.
      if (qedimFillColorFromChunk(value->getBinaryChunk(), color)) d->setDimtfillclr(color);
    }
    item = value;
  }
  qedimClearRecord(d, app);
}

void readFlips(QeDbDimension* d) {
  const QeString symbol(kFlipSymbol), which(kFlipWhich);
  QeResBufPtr head = d->xdataFor(which);
  // Bit 1 is the first arrow and bit 2 the second, so 3 flips both and 0 sets both back to
  // unflipped. A malformed record changes neither flag but is removed all the same.
  if (head) {
    QeResBufPtr marker = head->next();
    QeResBufPtr value = marker ? marker->next() : QeResBufPtr();
    if (value && marker->restype() == 1070 && marker->getInt16() == 386 && value->restype() == 1070) {
      const int flags = value->getInt16();
      d->setArrowFlipped1((flags & 1) != 0);
      d->setArrowFlipped2((flags & 2) != 0);
    }
    qedimClearRecord(d, which);
  }
  // Nothing is read from this companion record; it only has to go.
  if (d->xdataFor(symbol)) qedimClearRecord(d, symbol);
}

// Covers the records writeRecords can produce. One written there without a reader here would stay
// in the dimension's extended data after a load.
void readRecords(QeDbDimension* d) {
  readOne(d, kArcSymbol);
  readOne(d, kJogAngle);
  readTextFill(d);
  readOne(d, kExtEnabled);
  readOne(d, kExtLength);
  readOne(d, kLinetype);
  readOne(d, kExt1Linetype);
  readOne(d, kExt2Linetype);
  readFlips(d);
}

// ---- Release 14 forms.

void arrowheadsByName(QeDbDimension* d) {
  for (int i = 0; i < 3; ++i) {
    try {
      // The overrides 342, 343 and 344 hold block ids, and their older forms 5, 6 and 7 hold
      // names: for i = 1, override 343 becomes override 6.
      const int code = 342 + i;
      QeResBufPtr value = findDimVarOverride(d, code);
      if (!value) continue;
      QeString name = arrowheadBlockName(qedimIdOfItem(value.get(), d->database()));
      name.toUpperInPlace();
      // The name is written before the id is removed, so an invalid value that raises on the way
      // leaves the id override in place.
      writeDimVarOverride(d, 5 + i, QeResBuf::newString(1000, name).get());
      removeDimVarOverride(d, code);
    } catch (const QeError_InvalidResBuf&) {
      // This arrowhead stays as it was; the next is converted.
    }
  }
}

// An override value may carry the extended data group 1070 or the plain group 70. Null answers
// false, so the result of a failed lookup can be passed straight in.
bool readsAsInt16(const QeResBufPtr& value) { return value && (value->restype() == 1070 || value->restype() == 70); }

void restoreUnitsAndFit(QeDbDimension* d, int version) {
  // Override 270 is the single unit setting that the save derives from the pair 277 and 276. It is
  // removed even when its value is unreadable or not used.
  if (QeResBufPtr unit = findDimVarOverride(d, 270)) {
    // A pair that already gives this value is kept: the single setting
    // holds less than the pair.
    if (version > QeDbVersion::kAC1009 && readsAsInt16(unit) && unit->getInt16() != dimunitFromDimlunit(d->dimlunit(), d->dimfrac())) {
      const std::int16_t lunit = dimlunitFromDimunit(unit->getInt16());
      const std::int16_t frac = dimfracFromDimunit(unit->getInt16());
      // Each half is set only where it differs from the value in effect, so no override is added
      // that merely repeats the style.
      if (lunit != d->dimlunit()) d->setDimlunit(lunit);
      if (frac != d->dimfrac()) d->setDimfrac(frac);
    }
    removeDimVarOverride(d, 270);
  }
  // Files newer than kAC1014 leave here with any override 287 untouched, though 270 was handled
  // for them as well.
  if (version > QeDbVersion::kAC1014) return;
  if (QeResBufPtr fit = findDimVarOverride(d, 287)) {
    // Same rule as for the units: if the current DIMATFIT and DIMTMOVE already convert to this
    // single value, the pair is kept as it is.
    if (readsAsInt16(fit) && fit->getInt16() != dimfitFromDimatfit(d->dimatfit(), d->dimtmove())) {
      const std::int16_t atfit = dimatfitFromDimfit(fit->getInt16());
      const std::int16_t move = dimtmoveFromDimfit(fit->getInt16());
      if (atfit != d->dimatfit()) d->setDimatfit(atfit);
      if (move != d->dimtmove()) d->setDimtmove(move);
    }
    removeDimVarOverride(d, 287);
  }
}

// Angular dimensions of older files had no decimals or zero suppression of
// their own: they took the linear ones.
void restoreAngularFormat(QeDbDimension* d) {
  const int type = d->dimensionImpl()->dimensionType();
  if (type != 2 && type != 5) return;
  // An override 179 of the dimension's own wins. Failing that, a readable linear override 271 is
  // taken, and failing that the drawing's DIMDEC.
  if (!findDimVarOverride(d, 179)) {
    if (QeResBufPtr dec = findDimVarOverride(d, 271); readsAsInt16(dec))
      d->setDimadec(dec->getInt16());
    else if (QeDbDatabase* db = d->database())
      d->setDimadec(static_cast<std::int16_t>(db->getDIMDEC()));
  }
  if (!findDimVarOverride(d, 79)) {
    // Drops the two lowest bits of the low byte of DIMZIN and keeps the rest: 12 gives 3, 8 gives
    // 2, and 3 gives 0, for which no override is written.
    const std::int16_t azin = static_cast<std::int16_t>((d->dimzin() & 0xFF) >> 2);
    if (azin != 0) d->setDimazin(azin);
  }
}

// ---- Strike-through and the constraint display.

QeString stripStrikeThrough(const QeString& text) {
  std::u16string c(text.c_str(), static_cast<std::size_t>(text.length()));
  auto replaceAll = [](std::u16string& s, std::u16string_view from, std::u16string_view to) {
    int count = 0;
    // The search resumes behind the text just inserted, so a replacement is not scanned again.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::u16string::npos; at += to.size(), ++count)
      s.replace(at, from.size(), to);
    return count;
  };
  // Escaped backslashes are parked under a placeholder first, because the second backslash of such
  // a pair followed by K would otherwise look like a code. Thus \Kabc\k becomes abc, while \\K
  // comes out unchanged.
  const int escaped = replaceAll(c, u"\\\\", u"\uFFFE\uEFFE");
  replaceAll(c, u"\\K", u"");
  replaceAll(c, u"\\k", u"");
  if (escaped != 0) replaceAll(c, u"\uFFFE\uEFFE", u"\\\\");
  return QeString(std::u16string_view(c));
}

void setRoundTripContent(QeDbObject* object, const QeResBufPtr& chain) {
  QeDbXrecordPtr xrecord = openXrecordAtKey(object, kRoundTripKey, true, 1);
  if (xrecord) xrecord->setFromRbChain(chain.get());
}

void saveStrikeThrough(QeDbDimension* d, QeDbDimensionImpl* impl) {
  const QeString& text = impl->m_userText;
  // A quick test that also matches an escaped \\K. Such text strips to itself, and the comparison
  // below then stores nothing.
  if (text.find(u"\\K") < 0) return;
  const QeString stripped = stripStrikeThrough(text);
  if (stripped != text) {
    // The sum is taken over the stripped text, the form the older file will hold. On loading,
    // restoreStrikeThrough compares it with the text it finds to learn whether that was edited in
    // between.
    setRoundTripContent(d, qedimChainOf({QeResBuf::newString(102, kStrikeThrough),
                                         QeResBuf::newDouble(40, WeightedCharSum(stripped)),
                                         QeResBuf::newString(1, text)}));
    impl->m_userText = stripped;
  }
  clearGraphicsModified(d);
}

// The xrecord of the dimension's extension dictionary, open for write; null
// when there is none.
QeDbXrecordPtr roundTripRecord(QeDbObject* object) {
  // Without an extension dictionary the lookup is not even tried, and an error during the lookup
  // counts as having no record.
  if (object->extensionDictionaryId().isNull()) return QeDbXrecordPtr();
  try {
    return openXrecordAtKey(object, kRoundTripKey, false, 1);
  } catch (const QeError&) {
    return QeDbXrecordPtr();
  }
}

// The caller's pointer is cleared too, and before the dictionary is released, so the erased
// xrecord is no longer held when an emptied dictionary goes. The pointer must not be used
// afterwards.
void eraseRecord(QeDbObject* object, QeDbXrecordPtr& xrecord) {
  xrecord->erase(true);
  xrecord = nullptr;
  object->releaseEmptyExtensionDictionary();
}

void restoreStrikeThrough(QeDbDimension* d, QeDbDimensionImpl* impl) {
  QeDbXrecordPtr xrecord = roundTripRecord(d);
  if (!xrecord) return;
  QeResBufPtr first = xrecord->rbChain();
  // A record with another tag, such as ISDYNAMIC, is left for restoreConstraintDisplay. One that
  // does not have the expected sequence 102, 40, 1 is erased below without being used.
  if (first && first->restype() == 102 && first->getString() != kStrikeThrough) return;
  QeResBufPtr sum = first ? first->next() : QeResBufPtr();
  QeResBufPtr full = sum ? sum->next() : QeResBufPtr();
  if (!first || first->restype() != 102 || !sum || sum->restype() != 40 || !full || full->restype() != 1) {
    eraseRecord(d, xrecord);
    return;
  }
  // Objects named by 340 items behind the text are erased with the record. The chain written by
  // saveStrikeThrough has no such items; ids that are null or do not open are passed over.
  for (QeResBufPtr item = full->next(); item; item = item->next()) {
    if (item->restype() != 340) continue;
    const QeDbObjectId id = item->getObjectId(d->database());
    QeDbObjectPtr named;
    if (!id.isNull() && id.openObject(named, QeDb::kForWrite) == 0 && named) named->erase(true);
  }
  // Kept only when the older release left the text as it was saved.
  if (std::fabs(sum->getDouble() - WeightedCharSum(impl->m_userText)) <= 1e-10) impl->m_userText = full->getString();
  eraseRecord(d, xrecord);
}

// Has to run after restoreStrikeThrough, since it erases whatever record it finds, with or without
// the expected tag. The dimension is made visible again only for the tag ISDYNAMIC with a non-zero
// flag.
void restoreConstraintDisplay(QeDbDimension* d) {
  QeDbXrecordPtr xrecord = roundTripRecord(d);
  if (!xrecord) return;
  QeResBufPtr first = xrecord->rbChain();
  QeResBufPtr flag = first ? first->next() : QeResBufPtr();
  if (first && first->restype() == 102 && first->getString() == kDynamic && flag && flag->restype() == 70 &&
      flag->getInt16() != 0)
    d->setVisibility(QeDb::kVisible, true);
  eraseRecord(d, xrecord);
}

}  // namespace

void QeDbDimensionImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  if (object->objectId().isNull()) return;
  QeDbDimension* d = dimensionOf(object);
  if (!d) throw QeError(eQeNotThatKindOfClass);
  // Done before the conversions below rewrite the overrides. Dimensions on the constraints layer
  // are left out.
  if (saveArg != 0 && version < QeDbVersion::kAC1012 && (m_blockId.isNull() || m_blockId.isErased()) && !d->isOnConstraintsLayer())
    d->recomputeBlock();
  // This band and the next exclude each other, while the later tests overlap: a save as kAC1018
  // writes the records, the strike-through data and the constraint display, and one as kAC1024
  // just the strike-through data.
  if (version <= QeDbVersion::kAC1014) {
    arrowheadsByName(d);
    // One overridden half of the pair is enough; the getters supply the other half from the style.
    if (findDimVarOverride(d, 277) || findDimVarOverride(d, 276))
      writeDimVarOverride(d, 270, QeResBuf::newInt16(1070, dimunitFromDimlunit(d->dimlunit(), d->dimfrac())).get());
    if (findDimVarOverride(d, 279) || findDimVarOverride(d, 289))
      writeDimVarOverride(d, 287, QeResBuf::newInt16(1070, dimfitFromDimatfit(d->dimatfit(), d->dimtmove())).get());
    clearGraphicsModified(d);
  }
  if (version > QeDbVersion::kAC1014 && version <= QeDbVersion::kAC1018) {
    writeRecords(d);
    clearGraphicsModified(d);
  }
  if (version <= QeDbVersion::kAC1024) saveStrikeThrough(d, this);
  if (version <= QeDbVersion::kAC1021 && d->isOnConstraintsLayer()) {
    setRoundTripContent(d, qedimChainOf({QeResBuf::newString(102, kDynamic), QeResBuf::newInt16(70, 1)}));
    // The older file shows the dimension as hidden, and the tag stored just before lets
    // restoreConstraintDisplay undo that.
    d->setVisibility(QeDb::kInvisible, true);
    clearGraphicsModified(d);
  }
  // The file gets a block to show: one is built when the dimension has none.
  d->blockForDrawing(true);
  clearGraphicsModified(d);
}

void QeDbDimensionImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  QeDbDimension* d = dimensionOf(object);
  if (!d) return;
  restoreUnitsAndFit(d, version);
  if (version <= QeDbVersion::kAC1014 && loadArg == 0) restoreAngularFormat(d);
  // This also runs for release 14 and older, for which the save writes no such records; each
  // reader returns at once when its record is absent.
  if (version <= QeDbVersion::kAC1018) readRecords(d);
  if (version <= QeDbVersion::kAC1024) restoreStrikeThrough(d, this);
  if (version <= QeDbVersion::kAC1021) restoreConstraintDisplay(d);
  // Follows restoreStrikeThrough on purpose: the sum there is compared with the text as it was
  // read, and a text taken back from the xrecord then goes through the same conversion.
  if (version < QeDbVersion::kAC1021 && loadArg == 0) refreshFields();
  // A dimension the file gave no block gets one built; the file's own
  // block stays. Either is kept through a purge of the load.
  if (m_blockId.isNull() && !m_inMemoryBlock && d->isWriteEnabled()) d->recomputeBlock();
  if (QeDbStub* stub = m_blockId.stub()) stub->setFlags(QeDbStubFlags::kHardReferenced);
  clearGraphicsModified(d);
}

void QeDbDimensionImpl::refreshFields() {
  if (m_userText.isEmpty()) return;
  QeDbDatabase* db = database();
  // The id is asked for only when there is a stub. The dimension is opened because its text style
  // comes from dimtxsty, which considers overrides; if any step fails, the text stays as read.
  const QeDbObjectId id = stub() ? objectId() : QeDbObjectId();
  QeDbObjectPtr opened;
  if (!db || id.isNull() || id.openObject(opened, QeDb::kForRead) != 0 || !dimensionOf(opened.get())) return;
  m_userText = qedimWideText(db, dimensionOf(opened.get())->dimtxsty(), m_userText);
}

// ---------------------------------------------------------------------------
// Records only read: per-dimension data of newer features

namespace {

// The value after the marker, of the group the accessor reads; 68 when it
// is of another group.
QeResBufPtr typedValue(const QeDbDimension* d, const char16_t* app, int marker, int group) {
  // A missing record or marker gives null, which the accessors turn into their defaults. Only a
  // value that is present with another group raises.
  QeResBufPtr value = qedimValueAfterMarker(d, app, marker);
  if (value && value->restype() != group) throw QeError_InvalidResBuf();
  return value;
}

}  // namespace

bool QeDbDimension::jagPositionFlags() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, kJagPosition, 387, 1070);
  // Reports bit 1 alone. Bit 2, which setJagPosition adds, does not count: 1 and 3 answer true, 2
  // answers false.
  return value && (value->getInt16() & 1) != 0;
}

QeGePoint3d QeDbDimension::jagPosition() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, kJagPosition, 389, 1010);
  return value ? value->getPoint3d() : QeGePoint3d();
}

double QeDbDimension::dimjag() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMJAG", 388, 1040);
  return value ? value->getDouble() : 0.0;
}

double qedimEffectiveDimjag(const QeDbDimension* dimension) {
  const double own = dimension->dimjag();
  // Anything within 1e-10 of zero counts as not given, so an own size of 0 with a style size of
  // 2.0 yields 2.0. A negative size is returned with its sign.
  if (std::fabs(own) > 1e-10) return own;
  QeDbObjectPtr style;
  const QeDbObjectId styleId = dimension->dimensionStyle();
  if (styleId.isNull() || styleId.openObject(style, QeDb::kForRead) != 0) return 1.5;
  const QeDbDimStyleRecord* record = qedbDimStyle(style.get());
  if (!record) return 1.5;
  const double styled = record->dimjag();
  return std::fabs(styled) > 1e-10 ? styled : 1.5;
}

bool QeDbDimension::angularExtensionOn() const {
  checkOpenForRead();
  // Marker numbers have a meaning only within their application: 387 also occurs in the jog
  // position and radial extension records.
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMANGULAR_EXTENSION", 387, 1070);
  return value && value->getInt16() != 0;
}

bool QeDbDimension::radialExtensionOn() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMRADIAL_EXTENSION", 387, 1070);
  return value && value->getInt16() != 0;
}

double QeDbDimension::radialExtensionReal388() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMRADIAL_EXTENSION", 388, 1040);
  return value ? value->getDouble() : 0.0;
}

double QeDbDimension::radialExtensionReal390() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMRADIAL_EXTENSION", 390, 1040);
  return value ? value->getDouble() : 0.0;
}

bool QeDbDimension::inspectionOn() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMINSPECT", 393, 1070);
  // Exactly 1 means on here, unlike the extension flags above, which accept any non-zero value.
  return value && value->getInt16() == 1;
}

std::int16_t QeDbDimension::inspectionValue394() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMINSPECT", 394, 1070);
  return value ? value->getInt16() : 0;
}

QeString QeDbDimension::inspectionText395() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMINSPECT", 395, 1000);
  return value ? value->getString() : QeString();
}

QeString QeDbDimension::inspectionText396() const {
  checkOpenForRead();
  QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMINSPECT", 396, 1000);
  return value ? value->getString() : QeString();
}

bool QeDbDimension::dimtaln() const {
  checkOpenForRead();
  // A record that holds 0 settles the matter as false; the style is asked only when the record or
  // its marker is absent.
  if (QeResBufPtr value = typedValue(this, u"ACAD_DSTYLE_DIMTALN", 392, 1070)) return value->getInt16() != 0;
  QeDbObjectPtr style = openStyle(this);
  return style && qedbDimStyle(style.get())->dimtaln();
}

void QeDbDimension::setJagPosition(const QeGePoint3d& point) {
  checkOpenForWrite();
  const QeString app(kJagPosition);
  QeResBufPtr head = xdataFor(app);
  if (!head) {
    // The application name is registered in the drawing first, as extended data belongs to a
    // registered application.
    if (QeDbDatabase* db = database()) db->addRegAppName(app);
    head = QeResBuf::newString(1001, app);
  }
  // The chain read is a copy: changed here and set back.
  QeResBufPtr last = QeResBuf::last(head.get());
  bool haveFlags = false, havePosition = false;
  // Steps over pairs, so a value is not mistaken for a marker, and just the first pair of each
  // marker is updated.
  for (QeResBufPtr item = head->next(); item && item->next(); item = item->next()) {
    QeResBufPtr value = item->next();
    if (item->restype() == 1070 && item->getInt16() == 387 && !haveFlags) {
      // Adding bit 2 keeps the first flag: 1 becomes 3 and 0 becomes 2. A record without flags
      // gets 3 further down.
      value->setInt16(static_cast<std::int16_t>(value->getInt16() | 2));
      haveFlags = true;
    } else if (item->restype() == 1070 && item->getInt16() == 389 && !havePosition) {
      value->setPoint3d(point);
      havePosition = true;
    }
    item = value;
  }
  // The end of the chain is captured by reference and moves along with each item. A new record
  // thus reads 1001 name, 1070 387, 1070 3, 1070 389, 1010 point.
  auto append = [&last](const QeResBufPtr& item) {
    last->setNext(item.get());
    last = item;
  };
  if (!haveFlags) {
    append(QeResBuf::newInt16(1070, 387));
    append(QeResBuf::newInt16(1070, 3));
  }
  if (!havePosition) {
    append(QeResBuf::newInt16(1070, 389));
    QeResBufPtr at = QeResBuf::newWithRestype(1010);
    at->setPoint3d(point);
    append(at);
  }
  setExtendedData(head.get());
}
