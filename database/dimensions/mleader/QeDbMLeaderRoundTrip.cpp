// After a drawing of an older version is loaded: the version marker, and
// what the older format could not hold taken back from the round-trip
// xrecord.

#include <cmath>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeResBuf.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderFiling.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeArrays.h"
#include "kernel/QeError.h"

namespace {

// Application name under which the version marker is kept in the extended data.
const QeStaticString kVersionApp(u"ACAD_MLEADERVER");

// Group 102 opens a section and holds its name. Null is accepted, so loops can test the end of the
// chain and the next header in one call.
bool isSection(const QeResBuf* rb) { return rb && rb->restype() == 102; }

// The section's value groups, up to the next section.
template <class Apply>
const QeResBuf* walkSection(const QeResBuf* rb, Apply apply) {
  // Begins with the group after rb, so the group passed in never reaches `apply`. This suits a
  // section header, and also the leader line sections, where the caller has read the first value
  // itself.
  for (rb = rb->next().get(); rb && !isSection(rb); rb = rb->next().get()) apply(rb);
  return rb;
}

// An integer group of any width (flags read as 0 or 1).
std::int32_t intOf(const QeResBuf* rb) {
  // The group code decides which member of the buffer holds the number: 290 to 299 a flag, 60 to
  // 79, 170 to 179, 270 to 289 and 1070 a 16-bit value, the rest 32 bits. So 272 is read with
  // getInt16 and 91 with getInt32.
  const int t = rb->restype();
  if (t >= 290 && t <= 299) return rb->getBool() ? 1 : 0;
  if ((t >= 60 && t <= 79) || (t >= 170 && t <= 179) || (t >= 270 && t <= 289) || t == 1070) return rb->getInt16();
  return rb->getInt32();
}
std::int16_t int16Of(const QeResBuf* rb) { return static_cast<std::int16_t>(intOf(rb)); }

// Text box of the content: corners 0, 1, 2 of the multiline text the
// content stands for; false without text content.
struct TextBox {
  QeGePoint3d topLeft;
  QeGePoint3d bottomLeft;
  QeGeVector3d j;  // along the top edge, unit
  double p = 0.0;  // its length
  QeGeVector3d o;  // from the top down, unit
};

bool textBox(const QeDbMLeaderImpl* m, const QeDbMLeaderAnnotContextImpl& c, TextBox& box) {
  QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(m, c);
  if (!text) return false;
  QeGePoint3dArray corners;
  text->boundingCorners(corners);
  if (corners.size() < 3) return false;
  box.topLeft = corners[0];
  // In the order boundingCorners uses, index 2 is the bottom left; this differs from
  // getTextBoxCorners, which returns the corners running round the box.
  box.bottomLeft = corners[2];
  box.j = corners[1] - corners[0];
  box.p = box.j.length();
  // A box without width or height keeps a zero vector here, which turns the shifts along it into
  // no movement and avoids a division by zero.
  if (box.p > 0.0) box.j /= box.p;
  box.o = corners[2] - corners[0];
  if (box.o.length() > 0.0) box.o = box.o.normal();
  return true;
}

// The vertical attachment an older file kept horizontal, converted back: the
// content moves to the text's side and the dog-legs back into the leaders.
// Without text content only the leaders change.
void convertAttachmentBack(const QeDbMLeaderImpl* m, QeDbMLeaderAnnotContextImpl& c) {
  TextBox box;
  if ((c.textBottomAttachment == 10 || c.textTopAttachment == 10) && textBox(m, c, box)) {
    c.contentBasePoint += box.j * (box.p / 2.0 + c.landingGap);
    if (c.textTopAttachment == 10) {
      const QeGePoint3d top = box.topLeft + box.j * (box.p / 2.0);
      const QeGePoint3d bottom = box.bottomLeft + box.j * (box.p / 2.0);
      // One leader nearer to the bottom is enough to set this. With no leaders, or with equal
      // distances, it stays false and the content counts as attached at the top.
      bool nearerBottom = false;
      for (const MLLeader& leader : c.leaders)
        nearerBottom = nearerBottom || leader.connectionPoint.distanceTo(bottom) < leader.connectionPoint.distanceTo(top);
      const double h = c.textHeight;
      // The step is 1.2 text heights, a line plus a tenth of its height on both sides: 12 for a
      // height of 10. convertAttachmentForOlder takes off the same amount, so the two formulas
      // must change together.
      if (!nearerBottom) c.contentBasePoint += box.o * (2.0 * 0.1 * h + h);
    }
  }
  // Done last, because the nearness test above has to see the connection points with the dog-legs
  // still in them, as the test on saving does.
  for (MLLeader& leader : c.leaders) leader.connectionPoint -= leader.doglegVector * leader.doglegLength;
}

// The other way, for a file that knows only horizontal attachment: the
// dog-legs go into the connection points and the content to the left of
// the text. Without text content only the leaders and attachments change,
// as the restore expects.
void convertAttachmentForOlder(QeDbMLeaderImpl* m, QeDbMLeaderAnnotContextImpl& c) {
  for (MLLeader& leader : c.leaders) {
    leader.connectionPoint += leader.doglegVector * leader.doglegLength;
    // The length is now part of the connection point; keeping it as well would count the dog-leg
    // twice. The old lengths have to be written to the round-trip chain before this runs.
    leader.doglegLength = 0.0;
  }
  TextBox box;
  const bool hasBox = textBox(m, c, box);
  c.textLeftAttachment = c.textBottomAttachment == 10 ? 5 : 4;
  c.textRightAttachment = 0;
  if (c.textTopAttachment == 10 && hasBox) {
    const QeGePoint3d top = box.topLeft + box.j * (box.p / 2.0);
    const QeGePoint3d bottom = box.bottomLeft + box.j * (box.p / 2.0);
    bool nearerBottom = false;
    for (const MLLeader& leader : c.leaders)
      nearerBottom = nearerBottom || leader.connectionPoint.distanceTo(bottom) < leader.connectionPoint.distanceTo(top);
    // The 6 also serves as a mark within this function: the last step reads it to decide whether
    // the content moves up by 1.2 text heights as well.
    if (!nearerBottom) c.textRightAttachment = 6;
  }
  // Marks both attachments as set on the multileader itself, so the values chosen above count in
  // place of the style's.
  m->overrideFlags |= kMLeaderTextLeftAttachment | kMLeaderTextRightAttachment;
  m->doglegLength = 0.0;
  if ((c.textBottomAttachment == 10 || c.textTopAttachment == 10) && hasBox) {
    c.contentBasePoint -= box.j * (box.p / 2.0 + c.landingGap);
    if (c.textRightAttachment == 6) c.contentBasePoint -= box.o * (2.0 * 0.1 * c.textHeight + c.textHeight);
  }
}

// A chain built group by group.
struct SectionChain {
  QeResBufPtr head;
  QeResBufPtr tail;
  // Takes a single group. The next call sets the tail's successor, so anything already linked
  // behind rb would be cut off.
  void add(const QeResBufPtr& rb) {
    if (tail)
      tail->setNext(rb.get());
    else
      head = rb;
    tail = rb;
  }
  void add(const QeResBufPtr& a, const QeResBufPtr& b) {
    add(a);
    add(b);
  }
  void section(const QeString& name) { add(QeResBuf::newString(102, name)); }
  QeResBufPtr id(int code, const QeDbObjectId& value) {
    QeResBufPtr rb = QeResBuf::newWithRestype(code);
    rb->setObjectId(value);
    return rb;
  }
  // Drops a trailing section header that no value followed.
  void dropEmptySection(const QeResBufPtr& before) {
    // `before` is the tail as it was before the section was opened. If the tail is still a header,
    // no value was added, and the chain is cut back to `before`; a null `before` means the header
    // was the only group, so the chain becomes empty.
    if (!tail || tail->restype() != 102) return;
    if (before) {
      before->setNext(nullptr);
      tail = before;
    } else {
      head = tail = QeResBufPtr();
    }
  }
};

// Appends the sections to whatever the object's round-trip xrecord holds.
void writeRoundTripChain(QeDbObject* object, const QeResBufPtr& chain) {
  if (!chain) return;
  QeResBufPtr existing = qedbReadRoundTrip(object);
  if (existing) {
    // The new sections are linked behind the existing ones, so data other code left in the xrecord
    // stays in front and is kept.
    QeResBuf::last(existing.get())->setNext(chain.get());
    qedbWriteRoundTrip(object, existing.get());
  } else {
    qedbWriteRoundTrip(object, chain.get());
  }
}

// Collects what the target version cannot hold and returns null if there is nothing. Versions
// after kAC1021 get at most the section for extendLeaderToText. For earlier ones the call may also
// convert the default context and the multileader in place, so the object has to be open for
// write.
QeResBufPtr mleaderSections(QeDbMLeaderImpl* m, int version) {
  SectionChain out;
  if (m->extendLeaderToText) {
    out.section(QeString(u"ACAD_ROUNDTRIP_2012_MLEADER"));
    out.add(QeResBuf::newBool(295, true));
  }
  if (version > QeDbVersion::kAC1021) return out.head;
  QeDbMLeaderAnnotContextImpl& c = m->defaultContext;
  if (!c.leaders.empty() && c.leaders.front().attachmentDirection != 0) {
    out.section(QeString(u"ROUNDTRIP_MLCONTEXT"));
    out.add(QeResBuf::newInt16(272, c.leaders.front().attachmentDirection));
    // The attachments go into the chain before the conversion below overwrites them with values
    // for horizontal attachment.
    out.add(QeResBuf::newInt16(174, c.textLeftAttachment));
    out.add(QeResBuf::newInt16(175, c.textRightAttachment));
    // In this section 273 is the top and 274 the bottom attachment; in ACAD_ROUNDTRIP_2010_MLEADER
    // the two codes are the other way round. The reader follows both orders, so neither side can
    // be changed alone. A 9 is not written, and a missing group leaves the field as it was loaded.
    if (c.textTopAttachment != 9) out.add(QeResBuf::newInt16(273, c.textTopAttachment));
    if (c.textBottomAttachment != 9) out.add(QeResBuf::newInt16(274, c.textBottomAttachment));
    // Written as pairs, because the reader remembers the last 91 as the leader that the following
    // 40 belongs to.
    for (std::size_t i = 0; i < c.leaders.size(); ++i)
      out.add(QeResBuf::newInt32(91, static_cast<std::int32_t>(i)), QeResBuf::newDouble(40, c.leaders[i].doglegLength));
    convertAttachmentForOlder(m, c);
  }
  int position = 0;
  int section = 0;
  for (const MLLeader& leader : c.leaders) {
    for (const MLLeaderLine& line : leader.lines) {
      // Counts every line over all leaders, with or without overrides, since lineAt finds the line
      // again by this position. The number in the section name counts only the sections written:
      // if just the third line has overrides, it is stored in Leaderline0 with 91 = 2.
      const int n = position++;
      const std::uint32_t bits = line.lineOverrideFlags;
      if (bits == 0) continue;
      out.section(QeString::fromUtf8("Leaderline" + std::to_string(section++)));
      // Has to come straight after the header, as the reader looks for the position in the first
      // group only.
      out.add(QeResBuf::newInt32(91, n));
      if (bits & kMLLineType) out.add(QeResBuf::newInt16(170, line.lineType));
      if (bits & kMLLineColor) out.add(QeResBuf::newInt32(92, static_cast<std::int32_t>(line.lineColor.color())));
      if (bits & kMLLineLinetype) out.add(out.id(340, line.linetypeId));
      if (bits & kMLLineWeight) out.add(QeResBuf::newInt16(171, static_cast<std::int16_t>(line.lineWeight)));
      if (bits & kMLLineArrowSize) out.add(QeResBuf::newDouble(40, line.arrowheadSize));
      if (bits & kMLLineArrowhead) out.add(out.id(341, line.arrowheadId));
      out.add(QeResBuf::newInt32(93, static_cast<std::int32_t>(bits)));
    }
  }
  // Remembered so that the header added next can be taken off again if all its values turn out to
  // be defaults.
  const QeResBufPtr before = out.tail;
  out.section(QeString(u"ACAD_ROUNDTRIP_2010_MLEADER"));
  if (m->textAttachmentDirection != 0) {
    out.add(QeResBuf::newInt16(272, m->textAttachmentDirection));
    out.add(QeResBuf::newInt16(173, c.textLeftAttachment));
    out.add(QeResBuf::newInt16(174, c.textRightAttachment));
    out.add(QeResBuf::newDouble(41, m->doglegLength));
  }
  if (c.textBottomAttachment != 9) out.add(QeResBuf::newInt16(273, c.textBottomAttachment));
  if (c.textTopAttachment != 9) out.add(QeResBuf::newInt16(274, c.textTopAttachment));
  out.dropEmptySection(before);
  return out.head;
}

// The counterpart for styles. It only reads the style and converts nothing, and it too returns
// null when every value is a default.
QeResBufPtr styleSections(const QeDbMLeaderStyleImpl* s, int version) {
  SectionChain out;
  if (s->extendLeaderToText) {
    out.section(QeString(u"ACAD_ROUNDTRIP_2012_MLEADER_STYLE"));
    out.add(QeResBuf::newBool(298, true));
  }
  if (version > QeDbVersion::kAC1021) return out.head;
  const QeResBufPtr before = out.tail;
  out.section(QeString(u"ACAD_ROUNDTRIP_2010_MLEADER_STYLE"));
  if (s->textAttachmentDirection != 0) out.add(QeResBuf::newInt16(272, s->textAttachmentDirection));
  if (s->textBottomAttachment != 9) out.add(QeResBuf::newInt16(273, s->textBottomAttachment));
  if (s->textTopAttachment != 9) out.add(QeResBuf::newInt16(274, s->textTopAttachment));
  out.dropEmptySection(before);
  return out.head;
}

void clearGraphicsChange(QeDbObject* object) { object->impl()->setFlag(QeDbObjectFlags::kGraphicsModified, false); }

// Counts down through the lines in the order in which mleaderSections numbered them. A negative
// position or one past the last line gives null.
MLLeaderLine* lineAt(QeDbMLeaderAnnotContextImpl& c, int position) {
  for (MLLeader& leader : c.leaders)
    for (MLLeaderLine& line : leader.lines)
      if (position-- == 0) return &line;
  return nullptr;
}

// Applies the sections it knows; returns the first section it does not
// know (null when all were taken).
const QeResBuf* restoreSections(QeDbObject* object, QeDbMLeaderImpl* m, const QeResBuf* rb) {
  QeDbMLeaderAnnotContextImpl& c = m->defaultContext;
  while (isSection(rb)) {
    const QeString name = rb->getString();
    if (name == QeString(u"ACAD_ROUNDTRIP_2010_MLEADER")) {
      rb = walkSection(rb, [&](const QeResBuf* v) {
        switch (v->restype()) {
          case 41: m->doglegLength = v->getDouble(); break;
          case 173: c.textLeftAttachment = int16Of(v); break;
          case 174: c.textRightAttachment = int16Of(v); break;
          case 272: m->textAttachmentDirection = int16Of(v); break;
          case 273: c.textBottomAttachment = int16Of(v); break;
          case 274: c.textTopAttachment = int16Of(v); break;
          default: break;
        }
      });
    } else if (name == QeString(u"ACAD_ROUNDTRIP_2012_MLEADER")) {
      rb = walkSection(rb, [&](const QeResBuf* v) {
        if (v->restype() == 295) m->extendLeaderToText = intOf(v) != 0;
      });
    } else if (name.length() >= 10 && name.left(10) == QeString(u"Leaderline")) {
      const QeResBuf* first = rb->next().get();
      MLLeaderLine* line = first && first->restype() == 91 ? lineAt(c, intOf(first)) : nullptr;
      if (!line) return nullptr;
      // Starts from the position group, so the walk covers only the values behind it. The override
      // bits in 93 replace the line's flags as a whole and are not merged with them.
      rb = walkSection(first, [&](const QeResBuf* v) {
        switch (v->restype()) {
          case 40: line->arrowheadSize = v->getDouble(); break;
          case 92: line->lineColor = qedbMLeaderColorFromRaw(intOf(v)); break;
          case 93: line->lineOverrideFlags = static_cast<std::uint32_t>(intOf(v)); break;
          case 170: line->lineType = int16Of(v); break;
          case 171: line->lineWeight = intOf(v); break;
          // Object ids are resolved against the database the object now belongs to.
          case 340: line->linetypeId = v->getObjectId(object->database()); break;
          case 341: line->arrowheadId = v->getObjectId(object->database()); break;
          default: break;
        }
      });
    } else if (name == QeString(u"ROUNDTRIP_MLCONTEXT")) {
      std::size_t leader = 0;
      rb = walkSection(rb, [&](const QeResBuf* v) {
        switch (v->restype()) {
          case 91: leader = static_cast<std::size_t>(intOf(v)); break;
          case 40:
            // The bounds test also catches negative numbers: -1 cast to std::size_t becomes the
            // largest value and is ignored.
            if (leader < c.leaders.size()) c.leaders[leader].doglegLength = v->getDouble();
            break;
          case 174: c.textLeftAttachment = int16Of(v); break;
          case 175: c.textRightAttachment = int16Of(v); break;
          case 272:
            // Only the first leader's direction was written, so all leaders receive the same one.
            for (MLLeader& l : c.leaders) l.attachmentDirection = int16Of(v);
            break;
          case 273: c.textTopAttachment = int16Of(v); break;
          case 274: c.textBottomAttachment = int16Of(v); break;
          default: break;
        }
      });
      // Has to wait until the whole section is read, because the conversion uses the top and
      // bottom attachments and the dog-leg lengths that were just restored.
      convertAttachmentBack(m, c);
    } else {
      // Reading stops at the first unknown name, so known sections behind it are not applied
      // either and stay in the chain together with it.
      return rb;
    }
  }
  return nullptr;
}

// The same walk for a style. As in the style writer, 273 is the bottom and 274 the top attachment.
const QeResBuf* restoreStyleSections(QeDbMLeaderStyleImpl* s, const QeResBuf* rb) {
  while (isSection(rb)) {
    const QeString name = rb->getString();
    if (name == QeString(u"ACAD_ROUNDTRIP_2010_MLEADER_STYLE")) {
      rb = walkSection(rb, [&](const QeResBuf* v) {
        if (v->restype() == 272) s->textAttachmentDirection = int16Of(v);
        if (v->restype() == 273) s->textBottomAttachment = int16Of(v);
        if (v->restype() == 274) s->textTopAttachment = int16Of(v);
      });
    } else if (name == QeString(u"ACAD_ROUNDTRIP_2012_MLEADER_STYLE")) {
      rb = walkSection(rb, [&](const QeResBuf* v) {
        if (v->restype() == 298) s->extendLeaderToText = intOf(v) != 0;
      });
    } else {
      return rb;
    }
  }
  return nullptr;
}

// Takes the chain of the object's round-trip xrecord through `restore`;
// the xrecord goes when everything in it was taken, else it keeps what
// was not.
template <class Restore>
void takeRoundTripChain(QeDbObject* object, Restore restore) {
  QeResBufPtr chain = qedbReadRoundTrip(object);
  if (!chain) return;
  const QeResBuf* rest = restore(chain.get());
  // Nothing was taken, so the xrecord is left as it is, without a needless write.
  if (rest == chain.get()) return;
  // `rest` points into the chain, which `chain` keeps alive until the write is done. Since the
  // write comes after `restore`, an error thrown there leaves the xrecord unchanged.
  qedbWriteRoundTrip(object, const_cast<QeResBuf*>(rest));
}

}  // namespace

// Ensures that the object carries a version marker. A stored 1 is raised to 2, any other existing
// content is left alone, and a missing marker is created with 2.
void qedbSetMLeaderVersionXData(QeDbObject* object) {
  QeResBufPtr xdata = object->xdataFor(QeString(kVersionApp));
  if (xdata) {
    QeResBufPtr value = xdata->next();
    if (value && value->restype() == 1070 && intOf(value.get()) == 1) {
      // Changes the value inside the chain that was read and then sets that whole chain again, so
      // further groups behind it are kept.
      value->setInt16(2);
      object->setExtendedData(xdata.get());
    }
    return;
  }
  // Extended data needs its application name registered in the database, so this comes before the
  // data is attached.
  if (QeDbDatabase* db = object->database()) db->addRegAppName(QeString(kVersionApp));
  QeResBufPtr head = QeResBuf::newString(1001, QeString(kVersionApp));
  head->setNext(QeResBuf::newInt16(1070, 2).get());
  object->setExtendedData(head.get());
}

void QeDbMLeaderImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  auto* mleader = dynamic_cast<QeDbMLeader*>(object);
  if (!mleader) throw QeError(eQeNotThatKindOfClass);
  // The branches run from the oldest format upwards and depend on that order. Up to kAC1012 the
  // multileader is decomposed into an anonymous block, for kAC1014 it is erased or replaced by a
  // proxy, and later formats up to kAC1024 get the round-trip sections. The first two return
  // early, so the graphics flag is not cleared for them.
  if (version <= QeDbVersion::kAC1012) {
    if (database()) QeDbEntity::decomposeToAnonymousBlock(mleader, version, true);
    return;
  }
  const bool roundTrip = qedbSaveRoundTrip(database());
  if (version <= QeDbVersion::kAC1014) {
    qedbEraseOrProxyForSave(object, saveArg, version, roundTrip);
    return;
  }
  if (version <= QeDbVersion::kAC1024 && roundTrip && !object->objectId().isNull()) {
    // Needed before mleaderSections, which may change connection points, attachments and dog-leg
    // lengths of this object and not just read them.
    object->checkOpenForWrite();
    writeRoundTripChain(object, mleaderSections(this, version));
  }
  clearGraphicsChange(object);
}

void QeDbMLeaderStyleImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  const bool roundTrip = qedbSaveRoundTrip(database());
  // A style has no graphics to fall back on, so it is erased for formats up to kAC1009, and up to
  // kAC1014 when round-trip data is not wanted. With round trip, the formats between them get a
  // proxy, unless saveArg is 0.
  if (version <= QeDbVersion::kAC1009 || (version <= QeDbVersion::kAC1014 && !roundTrip)) {
    object->erase(true);
    return;
  }
  if (version <= QeDbVersion::kAC1014) {
    if (saveArg != 0) qedbReplaceWithProxyForSave(object, saveArg, version);
    return;
  }
  if (version <= QeDbVersion::kAC1024 && roundTrip && !object->objectId().isNull()) writeRoundTripChain(object, styleSections(this, version));
  clearGraphicsChange(object);
}

void QeDbMLeaderImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  // A restore never fails the load: what cannot be taken back stays.
  try {
    // Inside the try as well: if setting the marker throws a QeError, the chain is not read at
    // all. Sections applied before a later error keep their effect.
    qedbSetMLeaderVersionXData(object);
    takeRoundTripChain(object, [&](const QeResBuf* chain) { return restoreSections(object, this, chain); });
  } catch (const QeError&) {
  }
  clearGraphicsChange(object);
}

void QeDbMLeaderStyleImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  try {
    qedbSetMLeaderVersionXData(object);
    takeRoundTripChain(object, [&](const QeResBuf* chain) { return restoreStyleSections(this, chain); });
  } catch (const QeError&) {
  }
  // Also reached after a caught error, so the flag is cleared whether or not the restore went
  // through.
  clearGraphicsChange(object);
}
