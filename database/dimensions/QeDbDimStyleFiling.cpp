// The DWG, DXF and release-12 forms of the dimension style record, from one
// description built over the variable table of QeDimensionInfo.

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"

namespace {

using QeDimVar::Kind;

// Per variable, in block order: name, kind and imperial default.
#define QEDIM_X_NAME(NAME, CODE, KIND, IMP, MET) #NAME,
constexpr const char* kNames[] = {QEDIM_VARIABLES(QEDIM_X_NAME)};
#undef QEDIM_X_NAME
#define QEDIM_X_KIND(NAME, CODE, KIND, IMP, MET) Kind::KIND,
// The KIND column holds bare words such as Real or Id. Pasting Kind:: in front turns each into an
// enumerator, so a kind misspelt in the list stops the build.
constexpr Kind kKinds[] = {QEDIM_VARIABLES(QEDIM_X_KIND)};
#undef QEDIM_X_KIND
#define QEDIM_X_DEF(NAME, CODE, KIND, IMP, MET) static_cast<double>(IMP),
// Defaults of reals, integers and flags share one array, so each is cast to double. The metric
// column is not kept: DXF output compares against the imperial value whatever units the drawing
// uses.
constexpr double kImperial[] = {QEDIM_VARIABLES(QEDIM_X_DEF)};
#undef QEDIM_X_DEF

// The cast is unchecked, so the object must be a QeDbDimStyleRecord. It also takes a const object
// and gives back a writable impl, which lets the read hooks, whose walk carries a const object,
// share it with the write hooks. The filing methods call mustImpl before a walk, so a null impl is
// caught there and not here.
QeDbDimStyleTableRecordImpl* dim(const QeDbObject* o) {
  return static_cast<const QeDbDimStyleRecord*>(o)->dimStyleImpl();
}

// The member of each variable, by its index.
template <int I>
struct VarMember;
// Each specialisation ties a variable's number to the pointer of its m_ member. The member types
// differ, hence auto. A variable in the list without a matching member in QeDimensionInfo does not
// compile.
#define QEDIM_X_MEMBER(NAME, CODE, KIND, IMP, MET)            \
  template <>                                                 \
  struct VarMember<QeDimVar::k##NAME> {                       \
    static constexpr auto kMember = &QeDimensionInfo::m_##NAME; \
  };
// The primary template has no definition, so an index outside the list is a compile error and not
// a wrong member at run time.
QEDIM_VARIABLES(QEDIM_X_MEMBER)
#undef QEDIM_X_MEMBER

template <int I>
auto* memberAt(const QeDbObject* o) {
  // The member pointers belong to QeDimensionInfo, so the impl is first seen through a reference
  // of that type. The address returned points into the record itself: writing through it changes
  // the style directly, without the setters.
  QeDimensionInfo& info = *dim(o);
  return &(info.*VarMember<I>::kMember);
}

// Wraps memberAt in the accessor form a field step takes. The lambda needs no capture because the
// variable is fixed by the template argument, and it ignores its integer argument because each
// variable is a single value.
template <int I>
QEFW_CHECKED auto refAt() {
  return qefw::ref([](const QeDbObject* o, int) { return memberAt<I>(o); });
}

// Gives the type of the value in memory, not its form in the file, which the DWG kind or the DXF
// code decides. DIMLWD, for example, is a 32-bit value here but is filed as kBS in DWG.
constexpr QeDbFieldType typeOf(Kind kind) {
  switch (kind) {
    case Kind::Real: return QeDbFieldType::kDouble;
    case Kind::Int: return QeDbFieldType::kInt16;
    case Kind::Byte: return QeDbFieldType::kUInt8;
    case Kind::Flag: return QeDbFieldType::kBool;
    case Kind::Text: return QeDbFieldType::kString;
    case Kind::Id: return QeDbFieldType::kId;
    case Kind::LineWeight: return QeDbFieldType::kInt32;
    // Colours have no plain field type. Their entries in the description use the colour hooks
    // (DwgColorIndex, DwgColor, DxfColor and TextFill) instead of dwgVar or dxfVar.
    case Kind::Color: return QeDbFieldType::kNone;
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler can still warn when a new kind is not handled.
  return QeDbFieldType::kNone;
}

int version(const QeDbFiler* f) { return f->dwgVersion(); }
// Only kFile counts as a file. Any other filer type fails this test, whatever version it reports,
// and that decides both the DWG layout and how arrowhead names are read.
bool isFile(const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kFile; }
bool isBag(const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kBag; }

// DWG: files up to release 14 have a layout of their own; every other
// filer takes the later one.
const QeDbFieldBand kOldLayout{"release 14 file", [](const QeDbFiler* f) { return isFile(f) && version(f) <= QeDbVersion::kAC1014; }};
// The exact opposite of kOldLayout, so one and only one of the two holds for any filer. A file at
// AC1014 takes the old layout, a file after it the new one, and a filer that is not a file takes
// the new one even when its version is AC1014. Changing one condition without the other would file
// fields twice or not at all.
const QeDbFieldBand kNewLayout{"release 2000 layout", [](const QeDbFiler* f) { return !isFile(f) || version(f) > QeDbVersion::kAC1014; }};
// DXF.
const QeDbFieldBand kFromAC1010UpToAC1014{"from AC1010 up to AC1014", [](const QeDbFiler* f) { return version(f) >= QeDbVersion::kAC1010 && version(f) <= QeDbVersion::kAC1014; }};

// Builds a DWG-only step for a plain variable. The -1 stands in the place of the DXF code, since
// the DXF forms have entries of their own further down the list.
template <int I>
QEFW_CHECKED QeDbFieldStep dwgVar(QeDwgKind kind, const QeDbFieldBand& band) {
  QeDbFieldStep s = qefw::value(kNames[I], typeOf(kKinds[I]), kind, -1, refAt<I>());
  // The step keeps the address of the band, not a copy, so a band passed here must outlive the
  // description. Those used are constants at namespace scope.
  s.band = &band;
  return s;
}

// Builds a DXF-only step, with kNone as its DWG kind. The imperial default goes along for the
// conditions that leave out a value equal to it; with kAlways it has no effect on whether the
// value is written.
template <int I>
QEFW_CHECKED QeDbFieldStep dxfVar(int code, QeDbFieldWhen when, const QeDbFieldBand& band) {
  QeDbFieldStep s = qefw::value(kNames[I], typeOf(kKinds[I]), QeDwgKind::kNone, code, refAt<I>(), when, kImperial[I]);
  s.band = &band;
  return s;
}

// The DWG kind is given per layout because the same variable can have a different width in each.
// DIMALTD, for instance, is kRC in the release 14 layout and kBS in the later one, so an entry
// cannot simply be moved between the two.
#define QEDIM_OLD(NAME, KIND) dwgVar<QeDimVar::k##NAME>(QeDwgKind::KIND, kOldLayout)
#define QEDIM_NEW(NAME, KIND) dwgVar<QeDimVar::k##NAME>(QeDwgKind::KIND, kNewLayout)
// For variables added after the release 2000 layout. They sit among the QEDIM_NEW entries at their
// place in the file, so the band alone decides whether the field is there, and an older file goes
// straight on to the next entry.
#define QEDIM_NEW26(NAME, KIND) dwgVar<QeDimVar::k##NAME>(QeDwgKind::KIND, qefwband::kAfterAC1018)
#define QEDIM_NEW28(NAME, KIND) dwgVar<QeDimVar::k##NAME>(QeDwgKind::KIND, qefwband::kAfterAC1021)
// WHEN sets the condition for writing and BAND the versions the entry belongs to. The same code
// may appear in several entries as long as their bands do not overlap.
#define QEDIM_DXF(NAME, CODE, WHEN, BAND) dxfVar<QeDimVar::k##NAME>(CODE, QeDbFieldWhen::WHEN, BAND)
// Written always up to version 21, later unless at the default.
#define QEDIM_OLDX(NAME, CODE) QEDIM_DXF(NAME, CODE, kAlways, qefwband::kUpToAC1014)
// The counterpart of QEDIM_OLDX. DIMSCALE, for example, has group 40 in both, but with kAlways up
// to AC1014 and kNotDefaultOrBag after it, so a later file leaves out a scale equal to the
// imperial default while a bag filer still gets it.
#define QEDIM_NEWX(NAME, CODE) QEDIM_DXF(NAME, CODE, kNotDefaultOrBag, qefwband::kAfterAC1014)

// ---------------------------------------------------------------------------
// Hooks

// Release 14: eight flags in one byte, most significant first.
const int kFlagOrder[8] = {QeDimVar::kDIMTOL, QeDimVar::kDIMLIM, QeDimVar::kDIMTIH, QeDimVar::kDIMTOH,
                           QeDimVar::kDIMSE1, QeDimVar::kDIMSE2, QeDimVar::kDIMALT, QeDimVar::kDIMTOFL};
// Entry i of kFlagOrder has bit 7 - i of the byte. With only DIMTOL (entry 0) and DIMTOH (entry 3)
// on, the byte is 0x80 | 0x10 = 0x90. Both directions go through the same array, so reordering it
// changes how existing files are read.
struct FlagByte {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "flag byte";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const std::uint8_t byte = f->rdUInt8();
    // Sets all eight flags, also to 0, so no value from before the read survives. A byte of 0x22
    // has bits 5 and 1 set, which gives entries 2 and 6: DIMTIH and DIMALT are on, the other six
    // off.
    for (int i = 0; i < 8; ++i) dim(w.object)->setNumberAt(kFlagOrder[i], (byte >> (7 - i)) & 1);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    std::uint8_t byte = 0;
    // Any value other than zero counts as on, and 0x80 >> i is the same bit that the read takes
    // with byte >> (7 - i).
    for (int i = 0; i < 8; ++i)
      if (dim(w.object)->numberAt(kFlagOrder[i]) != 0.0) byte |= static_cast<std::uint8_t>(0x80 >> i);
    f->wrUInt8(byte);
  }
};

// DIMFIT and DIMUNIT, which the style keeps as the later variables they
// stand for. DWG files the fit as a byte; DXF reads the unit at 270 and
// writes it as read, so that a file written here reads back as it was.
struct DwgFit {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "DIMFIT";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // There is no DIMFIT member to store into. setDimfit turns the code into the later variables,
    // and dimfit() works it out again from them on writing.
    dim(w.object)->setDimfit(f->rdUInt8());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrUInt8(static_cast<std::uint8_t>(dim(w.object)->dimfit()));
  }
};
// The unit is a 16-bit integer here, where the fit is a single byte. DWG fields carry no tags, so
// reading and writing must keep to the same width: one byte more or less would shift every field
// after it.
struct DwgUnit {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "DIMUNIT";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    dim(w.object)->setDimunit(f->rdInt16());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrInt16(dim(w.object)->dimunit());
  }
};

// An arrowhead named in a release 14 file: an empty name keeps the id. A
// file's name waits for the end of the record's read (the restore after
// the load), so that no block is looked up in the middle of the data.
void setArrowByName(QeDbObject* o, QeDbDwgFiler* f, int index, const QeString& name) {
  QeDbDatabase* db = o->database();
  // An empty name is the normal case for a style with the default arrowhead, and it must not
  // overwrite anything. Without a database there is no block table to look in, so the name is
  // dropped.
  if (name.isEmpty() || !db) return;
  // The slot is the distance from kDIMBLK, so DIMBLK, DIMBLK1 and DIMBLK2 must keep consecutive
  // numbers in that order: they give slots 0, 1 and 2 of the three in pendingArrow.
  if (isFile(f))
    dim(o)->pendingArrow[index - QeDimVar::kDIMBLK] = name;
  else
    dim(o)->setIdAt(index, arrowheadBlockIdByName(db, name));
}

// The variables' values of their own forms, as kinds filed through the
// style (qefw::ofObject): `I` is the variable.
template <int I>
struct DwgArrowName {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "arrowhead name";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // setArrowByName takes a writable QeDbObject, which readObject supplies from the walk. The
    // string is read before any test is made, so the filer moves past the field even when the name
    // is then ignored.
    setArrowByName(qefwkind::readObject(w), f, I, f->rdString());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbObjectId id = dim(w.object)->idAt(I);
    // A null id is written as an empty string, not left out, because the field has a fixed place
    // in the record. On reading, that empty name leaves the id as it is.
    f->wrString(id.isNull() ? QeString() : qedbSymbolTableRecordName(id));
  }
};

// The release 14 layout has room for a colour index only. Whatever else the colour holds beyond
// its index is not written in this form.
template <int I>
struct DwgColorIndex {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "colour index";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const std::int16_t index = f->rdInt16();
    // A negative index is stored as 0, the by-block index: -3 becomes 0, while 7 stays 7.
    dim(w.object)->setNumberAt(I, index < 0 ? 0 : index);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrInt16(static_cast<std::int16_t>(dim(w.object)->colorAt(I).colorIndex()));
  }
};

// Leaves the form to QeCmColor, which reads and writes itself through the filer. The colour is
// read whole into a local first and then set through setColorAt, so the style changes only once
// the read has succeeded.
template <int I>
struct DwgColor {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "colour";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeCmColor color;
    color.dwgIn(f);
    dim(w.object)->setColorAt(I, color);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    dim(w.object)->colorAt(I).dwgOut(f);
  }
};

// DIMPOST and DIMAPOST: files before 2007 hold the 8-bit form the fonts of
// DIMTXSTY give; what is read stays as read until the restore after the
// load widens it.
template <int I>
QeString& postText(const QeDbObject* o) {
  // Returns a writable reference even for a const object, since memberAt does; the read hooks
  // assign through it. It compiles only for variables held as a QeString.
  return *memberAt<I>(o);
}

// Gives the text in the form the filer's version needs. It returns by value because the narrowed
// text is a new string, and the style's own member stays unchanged.
template <int I>
QeString postTextFor(const QeDbObject* o, const QeDbFiler* f) {
  const QeString& text = postText<I>(o);
  // From AC1021 on the text goes out as it is. An empty text needs no conversion either, so it
  // returns before a database is looked for.
  if (version(f) >= QeDbVersion::kAC1021 || text.isEmpty()) return text;
  // A record that is not in a database yet uses the filer's, so that DIMTXSTY can still be used to
  // find the fonts.
  QeDbDatabase* db = o->database() ? o->database() : f->database();
  return QeString(qedimNarrowText(db, dim(o)->m_DIMTXSTY, text));
}

// On reading, the text cannot be widened here: DIMPOST and DIMAPOST come near the start or middle
// of the record, while the DIMTXSTY reference that names the fonts comes after the handles mark
// near the end.
template <int I>
struct DwgPostText {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "post text";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // Stores the string exactly as the filer gives it, so until the later widening the member may
    // hold the 8-bit form.
    postText<I>(w.object) = f->rdString();
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrString(postTextFor<I>(w.object, f));
  }
};

// Up to version 21 always written; later only when not empty, unless the
// filer asks for defaults or is a bag filer.
template <int I, bool Always>
struct DxfPostText {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "post text";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    postText<I>(w.object) = f->rdStringValue();
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // The test looks at the stored text, not the converted one. With Always false, an empty text
    // is left out unless the filer is a bag or wants defaults; with Always true, the group is
    // written even when empty.
    if (!Always && postText<I>(w.object).isEmpty() && !isBag(f) && !f->includesDefaultValues()) return;
    f->wrString(s.dxf, postTextFor<I>(w.object, f));
  }
};

// What a DXF read notes for its later steps: the names wait for the
// resolver run after the load; a text style was read.
constexpr std::uint32_t kNamesWaitSwitch = 1u << 30;
// The two notes are separate bits of the walk's switches, so setting one leaves the other alone.
// Being kept in the walk and not in the style, they last for one read: the start hook or a field
// sets them and a later step of the same walk tests them.
constexpr std::uint32_t kTextStyleReadSwitch = 1u << 31;

// DXF arrowhead names (5, 6, 7): looked up at once when the drawing has its
// block table, else kept for the resolver run after the load.
template <int I>
struct DxfArrowName {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "arrowhead name";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    const QeString name = f->rdStringValue();
    QeDbObject* o = qefwkind::readObject(w);
    QeDbDatabase* db = o->database();
    const int slot = I - QeDimVar::kDIMBLK;
    // All four conditions must hold for a lookup now. Otherwise the name goes to its slot, and
    // that includes an empty name: it clears the slot, the finish hook sees nothing waiting there,
    // and the id stays as it is. In release 12 the switch is set from the start, so names there
    // wait even when the block table exists.
    if (!(w.switches & kNamesWaitSwitch) && db && !db->blockTableId().isNull() && !name.isEmpty())
      dim(o)->setIdAt(I, arrowheadBlockIdByName(db, name));
    else
      dim(o)->pendingArrow[slot] = name;
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // Later files hold the arrowheads as ids in groups 342 to 344, so the names are written only
    // for a bag filer there.
    if (version(f) > QeDbVersion::kAC1014 && !isBag(f)) return;
    f->wrString(s.dxf, arrowheadBlockName(dim(w.object)->idAt(I)));
  }
};

// Colour indices 176-178: up to version 21 always, later unless by block.
template <int I>
struct DxfColor {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "colour index";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    // The index is checked before it is stored, with the record passed along so that the check
    // knows which object it concerns. What the check returns is stored, not the raw number from
    // the file.
    const int index = QeCmColor::auditColorIndex(f->rdInt16(), f, const_cast<QeDbObject*>(w.object));
    dim(w.object)->setNumberAt(I, index);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeCmColor color = dim(w.object)->colorAt(I);
    // A missing group stands for by block in later versions. A bag filer gets the value all the
    // same, and up to AC1014 the test never applies.
    if (version(f) > QeDbVersion::kAC1014 && !isBag(f) && color.isByBlock()) return;
    f->wrInt16(s.dxf, static_cast<std::int16_t>(color.colorIndex()));
  }
};

// 69, then the fill colour when a 70 follows at once (elsewhere 70 is the
// record's flags).
struct TextFill {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "DIMTFILL";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeDbDimStyleTableRecordImpl* impl = dim(w.object);
    impl->m_DIMTFILL = f->rdInt16();
    // With nothing left to read in this part, there is no 70 to look for, and asking for the next
    // item would run past the end.
    if (f->atSubclassDataEnd() || f->atEOF()) return;
    // Looks one group ahead. The item is pushed back whatever its code is, so either the colour's
    // reader or the ordinary walk meets it again from its start. Without the push-back, the group
    // after a 69 would be lost.
    const bool fillColor = f->nextItem() == 70;
    f->pushBackItem();
    // The colour's own groups (70, 428, 438): its reader checks the index.
    if (fillColor) impl->m_DIMTFILLCLR.readDxfFields(f, 8);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbDimStyleTableRecordImpl* impl = dim(w.object);
    // The 69 has to go out whenever the 70 does, because a 70 without a 69 right before it would
    // be read as the record's flags. The condition here covers the next one. With defaults asked
    // for and a fill of 0, a 69 is written alone, which the reader accepts.
    if (isBag(f) || f->includesDefaultValues() || impl->m_DIMTFILL != 0) f->wrInt16(s.dxf, impl->m_DIMTFILL);
    if (impl->m_DIMTFILL != 0 || isBag(f))
      f->wrInt16(70, static_cast<std::int16_t>(impl->m_DIMTFILLCLR.colorIndex()));
  }
};

// The DXF twin of DwgUnit, sharing setDimunit and dimunit with it. The value is accepted in later
// versions too, although files of those versions do not get it on writing.
struct DxfUnit {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "DIMUNIT";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    dim(w.object)->setDimunit(f->rdInt16());
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // After AC1014 the unit is carried by its later variables, among them DIMLUNIT in group 277,
    // so only a bag filer is given the old code as well.
    if (version(f) > QeDbVersion::kAC1014 && !isBag(f)) return;
    f->wrInt16(s.dxf, dim(w.object)->dimunit());
  }
};

// Written always where it is written: a record starts at 3, so one left out
// at 0 would read back as 3. Later files write no 287 but may still hold one.
struct DxfFit {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "DIMFIT";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    // Group 287 holds an 8-bit integer in DXF, so the fit is read and written as one, unlike the
    // 16-bit unit in group 270.
    dim(w.object)->setDimfit(f->rdInt8());
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // There is no version test here, unlike in DxfUnit. The description does that work: its entry
    // for versions after AC1014 is wrapped in readOnly.
    f->wrInt8(s.dxf, static_cast<std::int8_t>(dim(w.object)->dimfit()));
  }
};

// The text style's id; its read is noted for the end of the record.
struct TextStyle {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "DIMTXSTY";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    dim(w.object)->m_DIMTXSTY = f->rdObjectId();
    // The note records that the group was there, not that the id is good: a null id counts as read
    // too. It keeps the finish hook from replacing the style with the drawing's first one.
    w.switches |= kTextStyleReadSwitch;
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrObjectId(s.dxf, dim(w.object)->m_DIMTXSTY);
  }
};

// Text style mode 1: the first style of the drawing; 2: its current one.
void resolveNames(QeDbDimStyleTableRecordImpl* impl, QeDbDatabase* db, int mode, const QeString* names) {
  // Without a database neither a text style nor a block can be found, so the record keeps what it
  // has and the names are not used.
  if (!db) return;
  // Mode 0 falls through both tests and leaves DIMTXSTY alone, for a record that read its own
  // style and only has arrowhead names waiting.
  if (mode == 1) impl->m_DIMTXSTY = db->firstTextStyleId();
  if (mode == 2) impl->m_DIMTXSTY = db->getTEXTSTYLE();
  for (int i = 0; i < 3; ++i)
    if (!names[i].isEmpty()) impl->setIdAt(QeDimVar::kDIMBLK + i, arrowheadBlockIdByName(db, names[i]));
}

// The names and the text style a DXF record leaves to the end of the load.
class DimStyleDxfLoadResolver : public QeDbEntityDxfLoadResolver {
public:
  // Copies the three names, so the resolver does not depend on the style's pendingArrow, which
  // queueResolver clears as soon as the resolver has been made. The pointer must lead to at least
  // three strings.
  DimStyleDxfLoadResolver(const QeDbObjectId& id, int mode, const QeString* names)
      : m_id(id), m_mode(mode), m_names{names[0], names[1], names[2]} {}
  void resolve() override {
    // The resolver runs later than the read that queued it, so the record may have been erased in
    // the meantime. That is not an error: there is just nothing left to fill in.
    if (m_id.isNull() || m_id.isErased()) return;
    // Opens the record anew by its id and for writing, because the read that queued the resolver
    // has long finished with it.
    QeDbObjectPtr object = qedbTablesOpen(m_id, QeDb::kForWrite, false);
    QeDbDimStyleRecord* record = qedbDimStyle(object.get());
    // An id that leads to an object of some other class is an error, unlike the erased record
    // above, which is passed over.
    if (!record) throw QeError(eQeNotThatKindOfClass);
    resolveNames(record->dimStyleImpl(), record->database(), m_mode, m_names);
  }

private:
  // An id and not a pointer, so the resolver neither owns the record nor keeps it open while it
  // waits in the queue.
  QeDbObjectId m_id;
  // 0 keeps the text style that was read, 1 takes the drawing's first, 2 its current one.
  int m_mode;
  QeString m_names[3];
};

const QeDbFieldHook kDxfStartHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
      QeDbDimStyleTableRecordImpl* impl = dim(o);
      impl->markChanged();
      // Names left from an earlier read would look to the finish hook like names of this one, so
      // the slots are emptied before the first group arrives.
      for (QeString& name : impl->pendingArrow) name = QeString();
      QeDbDatabase* db = o->database();
      // Decided once for the record: with no database, or none with a block table yet, each
      // arrowhead name waits. This must run before the fields, since DxfArrowName tests the switch
      // as it reads.
      if (!db || db->blockTableId().isNull()) walk.switches |= kNamesWaitSwitch;
    }};

void queueResolver(QeDbObject* o, QeDbDxfFiler* f, int mode) {
  QeDbDimStyleTableRecordImpl* impl = dim(o);
  // Read outside a load: the record at hand takes its values now.
  if (!qedbEntityResolverSink()) {
    // With no load going on nobody would run a queued resolver, so the same work is done here,
    // directly on the open record and with the same mode.
    resolveNames(impl, o->database(), mode, impl->pendingArrow);
    for (QeString& name : impl->pendingArrow) name = QeString();
    return;
  }
  // The resolver takes its copy of the names here, so the clearing below must stay after this
  // statement. The smart pointer keeps the object alive until it has been handed to the queue.
  QeDbEntityDxfLoadResolverPtr resolver(
      QeRxObjectImpl<DimStyleDxfLoadResolver>::createObject(o->objectId(), mode, impl->pendingArrow).get());
  for (QeString& name : impl->pendingArrow) name = QeString();
  // The filer is set before the resolver is queued, so it is complete by the time the queue has
  // it.
  resolver->setFiler(f);
  qedbQueueEntityResolver(f, resolver.get());
}

const QeDbFieldHook kDxfFinishHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      QeDbDimStyleTableRecordImpl* impl = dim(o);
      const bool names = !impl->pendingArrow[0].isEmpty() || !impl->pendingArrow[1].isEmpty() ||
                         !impl->pendingArrow[2].isEmpty();
      const bool styleRead = (walk.switches & kTextStyleReadSwitch) != 0;
      // Nothing is left to do when the style was read and no name waits, which spares a resolver
      // for the record. If group 340 was missing, one is queued even with three empty names, to
      // supply the text style.
      if (styleRead && !names) return;
      // Group 340 read and a name in group 5 still waiting gives mode 0: only the arrowhead is set
      // later. Without group 340 the mode is 1, with or without names.
      queueResolver(o, f, styleRead ? 0 : 1);
    }};

// Release 12 keeps its names for the resolver and takes the drawing's text
// style there.
const QeDbFieldHook kR12StartHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
      for (QeString& name : dim(o)->pendingArrow) name = QeString();
      // Set without looking at the block table, unlike in the DXF start hook, so each name goes to
      // pendingArrow and through the resolver.
      walk.switches |= kNamesWaitSwitch;
    }};
// Queues without any test. The release 12 entries have no group for the text style, so there is
// always one to fill in, and mode 2 takes the current style of the drawing.
const QeDbFieldHook kR12FinishHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { queueResolver(o, f, 2); }};

// ---------------------------------------------------------------------------
// The description

#define QEDIM_IN_DXF(step) qefw::only(kQeDbFieldDxf, step)
// A field of release 12 alone is marked with this, such as its start and finish hooks. Entries
// without any of these three wrappers are the DWG ones at the head of the list.
#define QEDIM_IN_R12(step) qefw::only(kQeDbFieldR12, step)
// Lets one entry serve both text forms, so the groups that release 12 shares with later files up
// to AC1014 are listed once.
#define QEDIM_LEGACY(step) qefw::only(kQeDbFieldDxf | kQeDbFieldR12, step)

// DWG has a layout of release 14 files and one of the rest; each DXF form
// follows the record's name and flags, the groups of release 12 first.
const QeDbDescribedFields& dimStyleFields() {
  // The order matters. DWG fields are untagged, so their order here is their order in the file,
  // and a new one must go exactly where the format has it. In the DXF forms the start hooks come
  // before the fields and the finish hooks after them, because they prepare and then use
  // pendingArrow and the switches. DIMTXSTY has a single DWG entry under kAll, while the other
  // references belong to the later layouts only.
  static const QeDbFieldEntry entries[] = {
      // Up to release 14.
      qefw::in(kOldLayout, qefw::ofObject<FlagByte>("flags")),
      QEDIM_OLD(DIMSAH, kB),
      QEDIM_OLD(DIMTIX, kB),
      QEDIM_OLD(DIMSOXD, kB),
      QEDIM_OLD(DIMALTD, kRC),
      QEDIM_OLD(DIMZIN, kRC),
      QEDIM_OLD(DIMSD1, kB),
      QEDIM_OLD(DIMSD2, kB),
      QEDIM_OLD(DIMTOLJ, kRC),
      QEDIM_OLD(DIMJUST, kRC),
      qefw::in(kOldLayout, qefw::ofObject<DwgFit>("DIMFIT")),
      QEDIM_OLD(DIMUPT, kB),
      QEDIM_OLD(DIMTZIN, kRC),
      QEDIM_OLD(DIMALTZ, kRC),
      QEDIM_OLD(DIMALTTZ, kRC),
      QEDIM_OLD(DIMTAD, kRC),
      qefw::in(kOldLayout, qefw::ofObject<DwgUnit>("DIMUNIT")),
      QEDIM_OLD(DIMAUNIT, kBS),
      QEDIM_OLD(DIMDEC, kBS),
      QEDIM_OLD(DIMTDEC, kBS),
      QEDIM_OLD(DIMALTU, kBS),
      QEDIM_OLD(DIMALTTD, kBS),
      QEDIM_OLD(DIMSCALE, kBD),
      QEDIM_OLD(DIMASZ, kBD),
      QEDIM_OLD(DIMEXO, kBD),
      QEDIM_OLD(DIMDLI, kBD),
      QEDIM_OLD(DIMEXE, kBD),
      QEDIM_OLD(DIMRND, kBD),
      QEDIM_OLD(DIMDLE, kBD),
      QEDIM_OLD(DIMTP, kBD),
      QEDIM_OLD(DIMTM, kBD),
      QEDIM_OLD(DIMTXT, kBD),
      QEDIM_OLD(DIMCEN, kBD),
      QEDIM_OLD(DIMTSZ, kBD),
      QEDIM_OLD(DIMALTF, kBD),
      QEDIM_OLD(DIMLFAC, kBD),
      QEDIM_OLD(DIMTVP, kBD),
      QEDIM_OLD(DIMTFAC, kBD),
      QEDIM_OLD(DIMGAP, kBD),
      qefw::in(kOldLayout, qefw::ofObject<DwgPostText<QeDimVar::kDIMPOST>>("DIMPOST")),
      qefw::in(kOldLayout, qefw::ofObject<DwgPostText<QeDimVar::kDIMAPOST>>("DIMAPOST")),
      qefw::in(kOldLayout, qefw::ofObject<DwgArrowName<QeDimVar::kDIMBLK>>("DIMBLK name")),
      qefw::in(kOldLayout, qefw::ofObject<DwgArrowName<QeDimVar::kDIMBLK1>>("DIMBLK1 name")),
      qefw::in(kOldLayout, qefw::ofObject<DwgArrowName<QeDimVar::kDIMBLK2>>("DIMBLK2 name")),
      qefw::in(kOldLayout, qefw::ofObject<DwgColorIndex<QeDimVar::kDIMCLRD>>("DIMCLRD")),
      qefw::in(kOldLayout, qefw::ofObject<DwgColorIndex<QeDimVar::kDIMCLRE>>("DIMCLRE")),
      qefw::in(kOldLayout, qefw::ofObject<DwgColorIndex<QeDimVar::kDIMCLRT>>("DIMCLRT")),
      // Release 2000 and later.
      qefw::in(kNewLayout, qefw::ofObject<DwgPostText<QeDimVar::kDIMPOST>>("DIMPOST")),
      qefw::in(kNewLayout, qefw::ofObject<DwgPostText<QeDimVar::kDIMAPOST>>("DIMAPOST")),
      QEDIM_NEW(DIMSCALE, kBD),
      QEDIM_NEW(DIMASZ, kBD),
      QEDIM_NEW(DIMEXO, kBD),
      QEDIM_NEW(DIMDLI, kBD),
      QEDIM_NEW(DIMEXE, kBD),
      QEDIM_NEW(DIMRND, kBD),
      QEDIM_NEW(DIMDLE, kBD),
      QEDIM_NEW(DIMTP, kBD),
      QEDIM_NEW(DIMTM, kBD),
      QEDIM_NEW26(DIMFXL, kBD),
      QEDIM_NEW26(DIMJOGANG, kBD),
      QEDIM_NEW26(DIMTFILL, kBS),
      qefw::in(qefwband::kAfterAC1018, qefw::ofObject<DwgColor<QeDimVar::kDIMTFILLCLR>>("DIMTFILLCLR")),
      QEDIM_NEW(DIMTOL, kB),
      QEDIM_NEW(DIMLIM, kB),
      QEDIM_NEW(DIMTIH, kB),
      QEDIM_NEW(DIMTOH, kB),
      QEDIM_NEW(DIMSE1, kB),
      QEDIM_NEW(DIMSE2, kB),
      QEDIM_NEW(DIMTAD, kBS),
      QEDIM_NEW(DIMZIN, kBS),
      QEDIM_NEW(DIMAZIN, kBS),
      QEDIM_NEW26(DIMARCSYM, kBS),
      QEDIM_NEW(DIMTXT, kBD),
      QEDIM_NEW(DIMCEN, kBD),
      QEDIM_NEW(DIMTSZ, kBD),
      QEDIM_NEW(DIMALTF, kBD),
      QEDIM_NEW(DIMLFAC, kBD),
      QEDIM_NEW(DIMTVP, kBD),
      QEDIM_NEW(DIMTFAC, kBD),
      QEDIM_NEW(DIMGAP, kBD),
      QEDIM_NEW(DIMALTRND, kBD),
      QEDIM_NEW(DIMALT, kB),
      QEDIM_NEW(DIMALTD, kBS),
      QEDIM_NEW(DIMTOFL, kB),
      QEDIM_NEW(DIMSAH, kB),
      QEDIM_NEW(DIMTIX, kB),
      QEDIM_NEW(DIMSOXD, kB),
      qefw::in(kNewLayout, qefw::ofObject<DwgColor<QeDimVar::kDIMCLRD>>("DIMCLRD")),
      qefw::in(kNewLayout, qefw::ofObject<DwgColor<QeDimVar::kDIMCLRE>>("DIMCLRE")),
      qefw::in(kNewLayout, qefw::ofObject<DwgColor<QeDimVar::kDIMCLRT>>("DIMCLRT")),
      QEDIM_NEW(DIMADEC, kBS),
      QEDIM_NEW(DIMDEC, kBS),
      QEDIM_NEW(DIMTDEC, kBS),
      QEDIM_NEW(DIMALTU, kBS),
      QEDIM_NEW(DIMALTTD, kBS),
      QEDIM_NEW(DIMAUNIT, kBS),
      QEDIM_NEW(DIMFRAC, kBS),
      QEDIM_NEW(DIMLUNIT, kBS),
      QEDIM_NEW(DIMDSEP, kBS),
      QEDIM_NEW(DIMTMOVE, kBS),
      QEDIM_NEW(DIMJUST, kBS),
      QEDIM_NEW(DIMSD1, kB),
      QEDIM_NEW(DIMSD2, kB),
      QEDIM_NEW(DIMTOLJ, kBS),
      QEDIM_NEW(DIMTZIN, kBS),
      QEDIM_NEW(DIMALTZ, kBS),
      QEDIM_NEW(DIMALTTZ, kBS),
      QEDIM_NEW(DIMUPT, kB),
      QEDIM_NEW(DIMATFIT, kBS),
      QEDIM_NEW26(DIMFXLON, kB),
      QEDIM_NEW28(DIMTXTDIRECTION, kB),
      QEDIM_NEW28(DIMALTMZF, kBD),
      QEDIM_NEW28(DIMALTMZS, kTV),
      QEDIM_NEW28(DIMMZF, kBD),
      QEDIM_NEW28(DIMMZS, kTV),
      QEDIM_NEW(DIMLWD, kBS),
      QEDIM_NEW(DIMLWE, kBS),
      // Every version: the references.
      qefw::constant<qefwkind::Unused<QeDwgKind::kB>>("spare bit"),
      qefw::handles(),
      dwgVar<QeDimVar::kDIMTXSTY>(QeDwgKind::kHardPointer, qefwband::kAll),
      QEDIM_NEW(DIMLDRBLK, kHardPointer),
      QEDIM_NEW(DIMBLK, kHardPointer),
      QEDIM_NEW(DIMBLK1, kHardPointer),
      QEDIM_NEW(DIMBLK2, kHardPointer),
      QEDIM_NEW26(DIMLTYPE, kHardPointer),
      QEDIM_NEW26(DIMLTEX1, kHardPointer),
      QEDIM_NEW26(DIMLTEX2, kHardPointer),
      QEDIM_IN_DXF(qefw::readOnly(qefw::part(qedbRecordOwnPartFields()))),
      QEDIM_IN_R12(qefw::readOnly(qefw::part(qedbRecordFields()))),
      QEDIM_IN_DXF(qefw::start("dimension style", kDxfStartHook)),
      QEDIM_IN_R12(qefw::start("dimension style", kR12StartHook)),
      // Release 12, and the later files up to version 21, in that order.
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfPostText<QeDimVar::kDIMPOST, true>>("DIMPOST", 3))),
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfPostText<QeDimVar::kDIMAPOST, true>>("DIMAPOST", 4))),
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfArrowName<QeDimVar::kDIMBLK>>("DIMBLK name", 5))),
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfArrowName<QeDimVar::kDIMBLK1>>("DIMBLK1 name", 6))),
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfArrowName<QeDimVar::kDIMBLK2>>("DIMBLK2 name", 7))),
      QEDIM_LEGACY(QEDIM_OLDX(DIMSCALE, 40)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMASZ, 41)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMEXO, 42)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMDLI, 43)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMEXE, 44)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMRND, 45)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMDLE, 46)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTP, 47)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTM, 48)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTXT, 140)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMCEN, 141)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTSZ, 142)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMALTF, 143)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMLFAC, 144)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTVP, 145)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTFAC, 146)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMGAP, 147)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTOL, 71)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMLIM, 72)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTIH, 73)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTOH, 74)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMSE1, 75)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMSE2, 76)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTAD, 77)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMZIN, 78)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMALT, 170)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMALTD, 171)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTOFL, 172)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMSAH, 173)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMTIX, 174)),
      QEDIM_LEGACY(QEDIM_OLDX(DIMSOXD, 175)),
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfColor<QeDimVar::kDIMCLRD>>("DIMCLRD", 176))),
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfColor<QeDimVar::kDIMCLRE>>("DIMCLRE", 177))),
      QEDIM_LEGACY(qefw::in(qefwband::kUpToAC1014, qefw::ofObject<DxfColor<QeDimVar::kDIMCLRT>>("DIMCLRT", 178))),
      QEDIM_IN_DXF(QEDIM_DXF(DIMADEC, 179, kNotDefault, qefwband::kUpToAC1014)),
      QEDIM_IN_DXF(qefw::in(kFromAC1010UpToAC1014, qefw::ofObject<DxfUnit>("DIMUNIT", 270))),
      QEDIM_IN_DXF(QEDIM_DXF(DIMDEC, 271, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMTDEC, 272, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMALTU, 273, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMALTTD, 274, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(qefw::in(kFromAC1010UpToAC1014, qefw::ofObject<TextStyle>("DIMTXSTY", 340))),
      QEDIM_IN_DXF(QEDIM_DXF(DIMAUNIT, 275, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMJUST, 280, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMSD1, 281, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMSD2, 282, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMTOLJ, 283, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMTZIN, 284, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMALTZ, 285, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMALTTZ, 286, kAlways, kFromAC1010UpToAC1014)),
      QEDIM_IN_DXF(qefw::in(kFromAC1010UpToAC1014, qefw::ofObject<DxfFit>("DIMFIT", 287))),
      QEDIM_IN_DXF(QEDIM_DXF(DIMUPT, 288, kAlways, kFromAC1010UpToAC1014)),
      // From version 22, in the order of the table.
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfPostText<QeDimVar::kDIMPOST, false>>("DIMPOST", 3))),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfPostText<QeDimVar::kDIMAPOST, false>>("DIMAPOST", 4))),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfArrowName<QeDimVar::kDIMBLK>>("DIMBLK name", 5))),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfArrowName<QeDimVar::kDIMBLK1>>("DIMBLK1 name", 6))),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfArrowName<QeDimVar::kDIMBLK2>>("DIMBLK2 name", 7))),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMSCALE, 40)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMASZ, 41)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMEXO, 42)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMDLI, 43)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMEXE, 44)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMRND, 45)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMDLE, 46)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTP, 47)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTM, 48)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMFXL, 49, kNotDefaultOrBag, qefwband::kAfterAC1018)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMJOGANG, 50, kNotDefaultOrBag, qefwband::kAfterAC1018)),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1018, qefw::ofObject<TextFill>("DIMTFILL", 69))),
      QEDIM_IN_DXF(QEDIM_DXF(DIMARCSYM, 90, kNotDefaultOrBag, qefwband::kAfterAC1018)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMFXLON, 290, kNotDefaultOrBag, qefwband::kAfterAC1018)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTOL, 71)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMLIM, 72)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTIH, 73)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTOH, 74)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMSE1, 75)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMSE2, 76)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTAD, 77)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMZIN, 78)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMAZIN, 79)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTXT, 140)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMCEN, 141)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTSZ, 142)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALTF, 143)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMLFAC, 144)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTVP, 145)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTFAC, 146)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMGAP, 147)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALTRND, 148)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALT, 170)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALTD, 171)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTOFL, 172)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMSAH, 173)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTIX, 174)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMSOXD, 175)),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfColor<QeDimVar::kDIMCLRD>>("DIMCLRD", 176))),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfColor<QeDimVar::kDIMCLRE>>("DIMCLRE", 177))),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfColor<QeDimVar::kDIMCLRT>>("DIMCLRT", 178))),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMADEC, 179)),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<DxfUnit>("DIMUNIT", 270))),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMDEC, 271)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTDEC, 272)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALTU, 273)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALTTD, 274)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMAUNIT, 275)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMFRAC, 276)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMLUNIT, 277)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMDSEP, 278)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTMOVE, 279)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMJUST, 280)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMSD1, 281)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMSD2, 282)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTOLJ, 283)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMTZIN, 284)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALTZ, 285)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMALTTZ, 286)),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::readOnly(qefw::ofObject<DxfFit>("DIMFIT", 287)))),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMUPT, 288)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMATFIT, 289)),
      QEDIM_IN_DXF(qefw::in(qefwband::kAfterAC1014, qefw::ofObject<TextStyle>("DIMTXSTY", 340))),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMLDRBLK, 341)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMBLK, 342)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMBLK1, 343)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMBLK2, 344)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMLWD, 371)),
      QEDIM_IN_DXF(QEDIM_NEWX(DIMLWE, 372)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMLTYPE, 345, kNotDefaultOrBag, qefwband::kAfterAC1018)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMLTEX1, 346, kNotDefaultOrBag, qefwband::kAfterAC1018)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMLTEX2, 347, kNotDefaultOrBag, qefwband::kAfterAC1018)),
      // Files keep these in round-trip data; the bag filer shows them.
      QEDIM_IN_DXF(QEDIM_DXF(DIMTXTDIRECTION, 294, kBagOnly, qefwband::kAfterAC1021)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMALTMZF, 295, kBagOnly, qefwband::kAfterAC1021)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMALTMZS, 296, kBagOnly, qefwband::kAfterAC1021)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMMZF, 297, kBagOnly, qefwband::kAfterAC1021)),
      QEDIM_IN_DXF(QEDIM_DXF(DIMMZS, 298, kBagOnly, qefwband::kAfterAC1021)),
      QEDIM_IN_DXF(qefw::finish("dimension style", kDxfFinishHook)),
      QEDIM_IN_R12(qefw::finish("dimension style", kR12FinishHook)),
  };
  // Static like the entries, so the description is built at the first call and then shared by all
  // records. The filing methods take its DWG, DXF and release 12 views from this one object, so an
  // edit to the list reaches reading and writing alike.
  static const QeDbDescribedFields fields(
      {"AcDbDimStyleTableRecord", "AcDbDimStyleTableRecord", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

#undef QEDIM_IN_DXF
#undef QEDIM_IN_R12
#undef QEDIM_LEGACY

}  // namespace

// ---------------------------------------------------------------------------
// The record's filing

namespace {
// The field hooks use the impl without testing it, so each filing method calls this before
// starting a walk. A record without one ends in an exception instead of a null pointer inside a
// hook.
QeDbDimStyleTableRecordImpl* mustImpl(const QeDbDimStyleRecord* record) {
  QeDbDimStyleTableRecordImpl* impl = record->dimStyleImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

void QeDbDimStyleRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // The base part comes first in the data, so it has to be read before the style's own fields.
  // writeDwgFields keeps the same order.
  QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>::readDwgFields(filer);
  QeDbDimStyleTableRecordImpl* impl = mustImpl(this);
  // Relies on the order of the filer types: those before kIdXlate mark the style as changed, while
  // kIdXlate and the ones after it do not.
  if (filer->filerType() < QeDbFilerType::kIdXlate) impl->markChanged();
  qedbFieldsReadDwg(dimStyleFields().dwg(), this, filer);
}

void QeDbDimStyleRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>::writeDwgFields(filer);
  // Called for its exception only; the result is not needed, as the hooks reach the impl through
  // dim.
  mustImpl(this);
  qedbFieldsWriteDwg(dimStyleFields().dwg(), this, filer);
}

int QeDbDimStyleRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>::readDxfFields(filer);
  // Stops on an error from the base part and also at the end of the file, where rc may well be 0.
  // The style's walk then does not start, so neither its start hook nor its finish hook runs.
  if (rc != 0 || filer->atEOF()) return rc;
  mustImpl(this);
  // One call covers the whole read: the start hook empties the waiting names, the fields fill the
  // style, and the finish hook settles or queues what is still open.
  qedbFieldsReadDxf(dimStyleFields().dxf(), this, filer);
  return 0;
}

void QeDbDimStyleRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  // The base class writes its part of the record first, as readDxfFields expects to find it. The
  // shared parts in the description are marked read-only, so they are not written a second time by
  // the walk.
  QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>::writeDxfFields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(dimStyleFields().dxf(), this, filer);
}

int QeDbDimStyleRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  mustImpl(this);
  // The base method is not called here, unlike in the DXF read. The release 12 list has the
  // record's common fields as a part of its own, so this read covers them too. The helper is given
  // the DXF description along with the release 12 one.
  qedbrecord::readDxfR12Fields(this, filer, dimStyleFields().r12(), dimStyleFields().dxf());
  return 0;
}

void QeDbDimStyleRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  // The common fields come from the base class on writing, because their part in the release 12
  // list is read-only.
  QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>::writeDxfR12Fields(filer);
  mustImpl(this);
  // Uses the same writer as the later DXF form; only the description differs. The r12 view takes
  // in the entries marked for release 12, so groups such as 270 or 340 do not go out.
  qedbFieldsWriteDxf(dimStyleFields().r12(), this, filer);
}
