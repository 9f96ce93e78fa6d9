/*
 * Moves the header variables of a drawing between a DWG filer and the database, in either
 * direction, through a single walk over the fields in file order. Each step reads into or writes
 * from the same field, and the filer's version decides which steps take place. Dimension variables
 * travel as result buffers keyed by DXF group code, with the extras as a fallback where the
 * database does not take or have one. Filers that collect references get the ids and none of the
 * plain values. The loader reaches the reading side through an installed function, which also
 * passes old arrowhead names on to the controller.
 */
#include "fileio/dwg/QeDwgHeaderVars.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/tables/QeDbTableIndexHelpers.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "kernel/QeError.h"

#include <algorithm>

// Returns the first buffer with this code, or null. The pointer is borrowed: it holds until
// setDimVar replaces that entry or the extras go away.
const QeResBuf* QeDwgHeaderExtras::dimVar(int groupCode) const
{
  for (const QeResBufPtr& rb : dimVars)
    if (rb && rb->restype() == groupCode)
      return rb.get();
  return nullptr;
}

// Replaces an entry of the same code instead of adding a second one, so dimVar finds the latest
// value. The value must not be null, as its code is read for the comparison.
void QeDwgHeaderExtras::setDimVar(QeResBuf* value)
{
  for (QeResBufPtr& rb : dimVars)
    if (rb && rb->restype() == value->restype())
    {
      rb = value;
      return;
    }
  dimVars.emplace_back(value);
}

namespace
{
// Filer types that receive references only.
bool isReferenceCollector(int filerType)
{
  return filerType == 7 || filerType == 8;
}

// A dimension variable in transit between its DWG encoding and the result
// buffer of its DXF group code.
struct DimValue
{
  // One of the four members carries the value, picked by the value type of the group code; the
  // others stay zero, empty or null.
  int64_t i = 0;
  double d = 0.0;
  QeString s;
  QeDbObjectId id;
};

// The value type of the group code, not the DWG encoding, picks the member and the setter.
// DIMALTD, a byte in old files and a short in later ones, therefore ends in the same kind of
// buffer.
QeResBufPtr dimToResBuf(int code, const DimValue& v)
{
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  switch (groupCodeValueType(code))
  {
  case DxfValueType::Bool:
    rb->setBool(v.i != 0);
    break;
  case DxfValueType::Int8:
    rb->setInt8(int8_t(v.i));
    break;
  case DxfValueType::Int16:
    rb->setInt16(int16_t(v.i));
    break;
  case DxfValueType::Int32:
    rb->setInt32(int32_t(v.i));
    break;
  case DxfValueType::Int64:
    rb->setInt64(v.i);
    break;
  case DxfValueType::Double:
  case DxfValueType::Angle:
    rb->setDouble(v.d);
    break;
  case DxfValueType::Name:
  case DxfValueType::String:
  case DxfValueType::LayerName:
    rb->setString(v.s);
    break;
  // Types not listed above are taken as references, which is where the handle codes such as 340
  // for DIMTXSTY belong.
  default:
    rb->setObjectId(v.id);
    break;
  }
  return rb;
}

// References of a database's block come as handles: the database turns
// them back into ids.
DimValue dimFromResBuf(const QeResBuf* rb, QeDbDatabase* db)
{
  // A null buffer gives the zero value, so a dimension variable that nobody holds is written as 0,
  // 0.0, an empty string or a null id, and its place in the file is still filled.
  DimValue v;
  if (!rb)
    return v;
  switch (groupCodeValueType(rb->restype()))
  {
  case DxfValueType::Bool:
    v.i = rb->getBool() ? 1 : 0;
    break;
  case DxfValueType::Int8:
    v.i = rb->getInt8();
    break;
  case DxfValueType::Int16:
    v.i = rb->getInt16();
    break;
  case DxfValueType::Int32:
    v.i = rb->getInt32();
    break;
  case DxfValueType::Int64:
    v.i = rb->getInt64();
    break;
  case DxfValueType::Double:
  case DxfValueType::Angle:
    v.d = rb->getDouble();
    break;
  case DxfValueType::Name:
  case DxfValueType::String:
  case DxfValueType::LayerName:
    v.s = rb->getString();
    break;
  default:
    v.id = rb->getObjectId(db);
    break;
  }
  return v;
}

// DXF group codes of the dimension variables.
enum DimCode : int
{
  // Each number is also the key for the extras, for the database's own lookup and for the value
  // type, so changing one redirects the variable and may change the member of DimValue that
  // carries it.
  kDIMPOST = 3, kDIMAPOST = 4, kDIMSCALE = 40, kDIMASZ = 41, kDIMEXO = 42, kDIMDLI = 43, kDIMEXE = 44,
  kDIMRND = 45, kDIMDLE = 46, kDIMTP = 47, kDIMTM = 48, kDIMFXL = 49, kDIMJOGANG = 50, kDIMTFILL = 69,
  kDIMTFILLCLR = 70, kDIMTOL = 71, kDIMLIM = 72, kDIMTIH = 73, kDIMTOH = 74, kDIMSE1 = 75, kDIMSE2 = 76,
  kDIMTAD = 77, kDIMZIN = 78, kDIMAZIN = 79, kDIMARCSYM = 90, kDIMTXT = 140, kDIMCEN = 141, kDIMTSZ = 142,
  kDIMALTF = 143, kDIMLFAC = 144, kDIMTVP = 145, kDIMTFAC = 146, kDIMGAP = 147, kDIMALTRND = 148,
  kDIMALT = 170, kDIMALTD = 171, kDIMTOFL = 172, kDIMSAH = 173, kDIMTIX = 174, kDIMSOXD = 175,
  kDIMCLRD = 176, kDIMCLRE = 177, kDIMCLRT = 178, kDIMADEC = 179, kDIMUNIT = 270, kDIMDEC = 271,
  kDIMTDEC = 272, kDIMALTU = 273, kDIMALTTD = 274, kDIMAUNIT = 275, kDIMFRAC = 276, kDIMLUNIT = 277,
  kDIMDSEP = 278, kDIMTMOVE = 279, kDIMJUST = 280, kDIMSD1 = 281, kDIMSD2 = 282, kDIMTOLJ = 283,
  kDIMTZIN = 284, kDIMALTZ = 285, kDIMALTTZ = 286, kDIMFIT = 287, kDIMUPT = 288, kDIMATFIT = 289,
  kDIMFXLON = 290, kDIMTXTDIRECTION = 294, kDIMTXSTY = 340, kDIMLDRBLK = 341, kDIMBLK = 342,
  kDIMBLK1 = 343, kDIMBLK2 = 344, kDIMLTYPE = 345, kDIMLTEX1 = 346, kDIMLTEX2 = 347, kDIMLWD = 371,
  kDIMLWE = 372,
};

// The direction is fixed at construction and tested in the helpers, so run() states the field
// order once for reading and writing. A field added there joins both directions under the same
// version test.
class HeaderWalk
{
public:
  // The filer must not be null, since its version and type are taken here. refsOnly is set for
  // writes alone: a read through a filer of type 7 or 8 still takes the values.
  HeaderWalk(QeDbDwgFiler* pFiler, QeDbDatabase* pDb, QeDwgHeaderExtras* pExtras, bool reading)
    : f(pFiler), db(pDb), impl(QeDbDatabaseImpl::getImpl(pDb)), x(pExtras), rd(reading),
      N(pFiler->dwgVersion()), type(pFiler->filerType()), file(type == 0),
      refsOnly(!reading && isReferenceCollector(type)), h(impl->m_header)
  {
    // Without a record of its own the walk writes what the database kept.
    if (!x && !rd)
      takeReserved(m_defaults, qedbFileRecords(db).headerReserved);
  }

  void run();

private:
  // ---- values (left out for reference collectors)
  template <class T>
  void B(T& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = T(f->rdBool());
    else
      f->wrBool(bool(v));
  }
  // Serves a place in the file that no field backs. A write sends the given constant; a read takes
  // the value from the stream and drops it, which keeps the fields after it in step. BSi, BLi and
  // BDi work the same way.
  void Bi(bool written)
  {
    bool v = written;
    B(v);
  }
  template <class T>
  void BS(T& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = T(f->rdInt16());
    else
      f->wrInt16(int16_t(v));
  }
  void BSi(int16_t written)
  {
    int16_t v = written;
    BS(v);
  }
  template <class T>
  void BL(T& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = T(f->rdInt32());
    else
      f->wrInt32(int32_t(v));
  }
  void BLi(int32_t written)
  {
    int32_t v = written;
    BL(v);
  }
  void BLL(int64_t& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = f->rdInt64();
    else
      f->wrInt64(v);
  }
  void BD(double& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = f->rdDouble();
    else
      f->wrDouble(v);
  }
  void BDi(double written)
  {
    double v = written;
    BD(v);
  }
  template <class T>
  void RC(T& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = T(f->rdUInt8());
    else
      f->wrUInt8(uint8_t(v));
  }
  template <class T>
  void RCsigned(T& v)
  {
    // The signed call matters for negative settings: a byte of 0xFF arrives as -1 here, but as 255
    // through RC.
    if (refsOnly)
      return;
    if (rd)
      v = T(f->rdInt8());
    else
      f->wrInt8(int8_t(v));
  }
  void T_(QeString& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = f->rdString();
    else
      f->wrString(v);
  }
  void date(QeTimeStamp& v)
  {
    if (refsOnly)
      return;
    if (rd)
    {
      // Two statements, because C++ does not fix the order in which the arguments of one call are
      // evaluated and the day comes first in the file. The second number counts milliseconds from
      // midnight, so noon is 43200000.
      const uint32_t day = uint32_t(f->rdInt32());
      const uint32_t msecs = uint32_t(f->rdInt32());
      v.setRaw(day, msecs);
    }
    else
    {
      f->wrInt32(int32_t(v.julianDay()));
      f->wrInt32(int32_t(v.msecsPastMidnight()));
    }
  }
  void CMC(QeCmColor& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v.dwgIn(f);
    else
      v.dwgOut(f);
  }
  void RD2(QeGePoint2d& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = f->rdPoint2d();
    else
      f->wrPoint2d(v);
  }
  void BD3(QeGePoint3d& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = f->rdPoint3d();
    else
      f->wrPoint3d(v);
  }
  void BD3(QeGeVector3d& v)
  {
    if (refsOnly)
      return;
    if (rd)
      v = f->rdVector3d();
    else
      f->wrVector3d(v);
  }

  // ---- references (every filer)
  void Hptr(QeDbObjectId& v)
  {
    if (rd)
      v = f->rdHardPointerId();
    else
      f->wrHardPointerId(v);
  }
  // Takes temporaries and const ids, while a plain variable goes to the overload above. It works
  // on a copy, so writing a looked-up id cannot touch a field, and a read hands the id back
  // without storing it.
  QeDbObjectId Hptr(const QeDbObjectId& written)
  {
    QeDbObjectId v = written;
    Hptr(v);
    return v;
  }
  void Hown(QeDbObjectId& v)
  {
    if (rd)
      v = f->rdHardOwnershipId();
    else
      f->wrHardOwnershipId(v);
  }

  // ---- dimension variables by their DXF group code
  enum class Enc
  {
    B,
    BS,
    RC,
    BD,
    T,
    CMC,
    H,
  };
  // A read decodes by enc, wraps the value in a buffer of the group code and passes it to
  // deliverDim; a write goes the opposite way, from fetchDim to the filer. Encoding and code are
  // independent: the first says how the value lies in the file, the second where it is kept.
  void dim(Enc enc, int code)
  {
    if (refsOnly && enc != Enc::H)
      return;
    if (enc == Enc::CMC)
    {
      // Colours go whole: from AC1018 on they carry more than an index.
      if (QeCmColor* field = dimColor(code))
      {
        CMC(*field);
        return;
      }
    }
    if (rd)
    {
      DimValue v;
      switch (enc)
      {
      case Enc::B:
        v.i = f->rdBool() ? 1 : 0;
        break;
      case Enc::BS:
        v.i = f->rdInt16();
        break;
      case Enc::RC:
        v.i = f->rdUInt8();
        break;
      case Enc::BD:
        v.d = f->rdDouble();
        break;
      case Enc::T:
        v.s = f->rdString();
        break;
      case Enc::CMC:
      {
        // Taken for a code without a colour field of its own. The buffer then holds the index
        // alone, so whatever else the colour carries is not kept.
        QeCmColor color;
        color.dwgIn(f);
        v.i = color.colorIndex();
        break;
      }
      case Enc::H:
        v.id = f->rdHardPointerId();
        break;
      }
      deliverDim(dimToResBuf(code, v));
      return;
    }
    // The temporary buffer lives until the end of this statement, which is long enough for its
    // value to be taken out.
    const DimValue v = dimFromResBuf(fetchDim(code).get(), db);
    switch (enc)
    {
    case Enc::B:
      f->wrBool(v.i != 0);
      break;
    case Enc::BS:
      f->wrInt16(int16_t(v.i));
      break;
    case Enc::RC:
      f->wrUInt8(uint8_t(v.i));
      break;
    case Enc::BD:
      f->wrDouble(v.d);
      break;
    case Enc::T:
      f->wrString(v.s);
      break;
    case Enc::CMC:
    {
      QeCmColor color;
      color.setColorIndex(uint16_t(v.i));
      color.dwgOut(f);
      break;
    }
    case Enc::H:
      f->wrHardPointerId(v.id);
      break;
    }
  }
  // Returns the address of the database's own field, so that the caller can fill it as well as
  // write from it; null sends the caller on to the index form.
  QeCmColor* dimColor(int code)
  {
    switch (code)
    {
    case kDIMCLRD:
      return &impl->m_DIMCLRD;
    case kDIMCLRE:
      return &impl->m_DIMCLRE;
    case kDIMCLRT:
      return &impl->m_DIMCLRT;
    case kDIMTFILLCLR:
      return &impl->m_DIMTFILLCLR;
    default:
      return nullptr;
    }
  }
  // Offers the value to the database first and uses the extras just when that raises a QeError.
  // With no extras given, a refused value is dropped and the read goes on.
  void deliverDim(const QeResBufPtr& rb)
  {
    try
    {
      impl->setDimVarByCode(rb.get(), db);
      return;
    }
    catch (const QeError&)
    {
      // The database's dimension block cannot take it (yet): keep it.
    }
    if (x)
      x->setDimVar(rb.get());
  }
  // Looks in the same two places as deliverDim and in the same order, so a value the database
  // refused on reading is found again on writing. A QeError from the database counts as not found;
  // null means neither place has it.
  QeResBufPtr fetchDim(int code)
  {
    try
    {
      if (QeResBufPtr rb = impl->dimVarByCode(code))
        return rb;
    }
    catch (const QeError&)
    {
    }
    if (x)
      if (const QeResBuf* kept = x->dimVar(code))
        return QeResBufPtr(const_cast<QeResBuf*>(kept));
    return QeResBufPtr();
  }
  // Gives 0 both for a variable that is found nowhere and for one whose type is not an integer.
  int64_t dimInt(int code)
  {
    return dimFromResBuf(fetchDim(code).get(), db).i;
  }

  void oldDimBlock();
  void flagsWord();

  // Members are initialised in the order they stand here: impl must precede h, and type must
  // precede file and refsOnly, because the later ones are computed from the earlier.
  QeDbDwgFiler* f;
  QeDbDatabase* db;
  QeDbDatabaseImpl* impl;
  QeDwgHeaderExtras* x;
  QeDwgHeaderExtras m_defaults;
  bool rd;
  int N;
  int type;
  bool file;
  bool refsOnly;
  QeDbHeaderVariables& h;

public:
  // The caller's extras win; m_defaults stands in when there are none, so run() need not test for
  // null.
  QeDwgHeaderExtras& extras() { return x ? *x : m_defaults; }

  static void takeReserved(QeDwgHeaderExtras& e, const QeDbHeaderReservedValues& kept)
  {
    // The source's length drives each copy, here and the other way round in keepReserved, so the
    // arrays of the two structs must keep equal lengths.
    std::copy(std::begin(kept.reals), std::end(kept.reals), e.reservedReals);
    std::copy(std::begin(kept.texts), std::end(kept.texts), e.reservedTexts);
    std::copy(std::begin(kept.longs), std::end(kept.longs), e.reservedLongs);
    e.reservedShort = kept.shortValue;
    e.reservedDictionaryId = kept.dictionaryId;
  }
  // What was read is the database's to keep, whichever loader read it.
  static void keepReserved(const QeDwgHeaderExtras& e, QeDbHeaderReservedValues& kept)
  {
    std::copy(std::begin(e.reservedReals), std::end(e.reservedReals), kept.reals);
    std::copy(std::begin(e.reservedTexts), std::end(e.reservedTexts), kept.texts);
    std::copy(std::begin(e.reservedLongs), std::end(e.reservedLongs), kept.longs);
    kept.shortValue = e.reservedShort;
    kept.dictionaryId = e.reservedDictionaryId;
  }
};

// R13-R14 dimension block (items 153-182), whose DIMFIT and DIMUNIT the
// database keeps as DIMATFIT/DIMTMOVE and DIMLUNIT/DIMFRAC.
void HeaderWalk::oldDimBlock()
{
  // The calls follow the order of the items in the file, so this list and those below cannot be
  // sorted or merged by encoding.
  for (int code : {kDIMTOL, kDIMLIM, kDIMTIH, kDIMTOH, kDIMSE1, kDIMSE2, kDIMALT, kDIMTOFL, kDIMSAH, kDIMTIX,
                   kDIMSOXD})
    dim(Enc::B, code);
  dim(Enc::RC, kDIMALTD);
  dim(Enc::RC, kDIMZIN);
  dim(Enc::B, kDIMSD1);
  dim(Enc::B, kDIMSD2);
  dim(Enc::RC, kDIMTOLJ);
  dim(Enc::RC, kDIMJUST);
  // DIMFIT
  if (rd)
  {
    // One old number is split in two. Values 0 to 3 become DIMATFIT with DIMTMOVE 0; 4 becomes
    // DIMATFIT 3 with DIMTMOVE 1, and 5 becomes 3 with 2. Anything larger, such as 9, is read as 3
    // with 0.
    const int fit = f->rdUInt8();
    DimValue atfit, tmove;
    atfit.i = fit <= 3 ? fit : 3;
    tmove.i = fit == 4 ? 1 : fit == 5 ? 2 : 0;
    deliverDim(dimToResBuf(kDIMATFIT, atfit));
    deliverDim(dimToResBuf(kDIMTMOVE, tmove));
  }
  else if (!refsOnly)
  {
    const int64_t tmove = dimInt(kDIMTMOVE);
    // DIMTMOVE has precedence, as the old number cannot hold both. DIMATFIT 1 with DIMTMOVE 1 is
    // written as 4 and reads back as DIMATFIT 3 with DIMTMOVE 1; an out-of-range DIMATFIT is
    // clamped to 0 to 3.
    const int64_t fit = tmove == 1 ? 4 : tmove == 2 ? 5 : std::clamp<int64_t>(dimInt(kDIMATFIT), 0, 3);
    f->wrUInt8(uint8_t(fit));
  }
  dim(Enc::B, kDIMUPT);
  dim(Enc::RC, kDIMTZIN);
  dim(Enc::RC, kDIMALTZ);
  dim(Enc::RC, kDIMALTTZ);
  dim(Enc::RC, kDIMTAD);
  // DIMUNIT
  if (rd)
  {
    const int unit = f->rdInt16();
    DimValue lunit, frac;
    // Values 6 and 7 are formats 4 and 5 with DIMFRAC 2, and 8 is format 6. Values 1 to 5 pass
    // unchanged with DIMFRAC 0, and a number outside 1 to 8 falls back to 2.
    switch (unit)
    {
    case 6:
      lunit.i = 4;
      frac.i = 2;
      break;
    case 7:
      lunit.i = 5;
      frac.i = 2;
      break;
    case 8:
      lunit.i = 6;
      break;
    default:
      lunit.i = unit >= 1 && unit <= 5 ? unit : 2;
      break;
    }
    deliverDim(dimToResBuf(kDIMLUNIT, lunit));
    deliverDim(dimToResBuf(kDIMFRAC, frac));
  }
  else if (!refsOnly)
  {
    const int64_t lunit = dimInt(kDIMLUNIT);
    const int64_t frac = dimInt(kDIMFRAC);
    // Reverses the split above, where just DIMFRAC 2 has a number of its own: format 4 with
    // DIMFRAC 2 gives 6, but format 4 with DIMFRAC 1 gives 4 and comes back with DIMFRAC 0.
    int16_t unit = int16_t(lunit);
    if (lunit == 4 && frac == 2)
      unit = 6;
    else if (lunit == 5 && frac == 2)
      unit = 7;
    else if (lunit == 6)
      unit = 8;
    f->wrInt16(unit);
  }
  dim(Enc::BS, kDIMAUNIT);
  dim(Enc::BS, kDIMDEC);
  dim(Enc::BS, kDIMTDEC);
  dim(Enc::BS, kDIMALTU);
  dim(Enc::BS, kDIMALTTD);
  // The one reference in this block, and so the one item of it that a reference collector
  // receives.
  dim(Enc::H, kDIMTXSTY);
}

void HeaderWalk::flagsWord()
{
  if (refsOnly)
    return;
  if (rd)
  {
    // Bits 0 to 4 hold the lineweight index, 5 and 6 ENDCAPS, 7 and 8 JOINSTYLE; the rest are
    // single flags. For 0x2A3D the index is 29, ENDCAPS 1 and JOINSTYLE 0, with EXTNAMES and
    // PSTYLEMODE on.
    const uint32_t flags = uint32_t(f->rdInt32());
    h.m_CELWEIGHT = indexToLineweight(int8_t(flags & 0x1F));
    h.m_ENDCAPS = int32_t((flags >> 5) & 3);
    h.m_JOINSTYLE = int32_t((flags >> 7) & 3);
    // This flag and the next are stored inverted: a set bit means off. In 0x2A3D the bit 0x200 is
    // set, so LWDISPLAY is off, and 0x400 is clear, so XEDIT is on.
    h.m_LWDISPLAY = (flags & 0x200) == 0;
    h.m_XEDIT = (flags & 0x400) == 0;
    h.m_EXTNAMES = (flags & 0x800) != 0;
    h.m_PSTYLEMODE = (flags & 0x2000) != 0;
    h.m_OLESTARTUP = (flags & 0x4000) != 0;
    return;
  }
  // The masks keep an oversized value from spilling into its neighbour's bits. A bit that no field
  // claims, such as 0x1000, is dropped on a read and written clear.
  uint32_t flags = lineweightToIndex(h.m_CELWEIGHT) & 0x1F;
  flags |= uint32_t(h.m_ENDCAPS & 3) << 5;
  flags |= uint32_t(h.m_JOINSTYLE & 3) << 7;
  if (!h.m_LWDISPLAY)
    flags |= 0x200;
  if (!h.m_XEDIT)
    flags |= 0x400;
  if (h.m_EXTNAMES)
    flags |= 0x800;
  if (h.m_PSTYLEMODE)
    flags |= 0x2000;
  if (h.m_OLESTARTUP)
    flags |= 0x4000;
  f->wrInt32(int32_t(flags));
}

// The fields carry no tags, so position alone identifies them: one step too many or too few for a
// version misplaces the values after it. Steps that look independent cannot be reordered for the
// same reason.
void HeaderWalk::run()
{
  QeDwgHeaderExtras& e = extras();
  // Older releases keep a few of the host's settings in the header: a save
  // writes the host's values, a read leaves the host as it is.
  const QeDbHostAppServices* app = rd ? nullptr : db->appServices();
  // Without a host the default given at the call is written. On a read app is null as well, and Bi
  // drops the result, so neither host nor database changes.
  auto hostFlag = [app](std::uint8_t (QeDbHostAppServices::*get)() const, bool byDefault) {
    return app ? (app->*get)() != 0 : byDefault;
  };
  auto hostShort = [app](std::int16_t (QeDbHostAppServices::*get)() const, std::int16_t byDefault) {
    return app ? (app->*get)() : byDefault;
  };

  if (N >= 30)
    BLL(h.m_REQUIREDVERSIONS);
  // These loops run over the whole arrays, which makes the array lengths part of the file layout.
  for (double& v : e.reservedReals)
    BD(v);
  for (QeString& v : e.reservedTexts)
    T_(v);
  for (int32_t& v : e.reservedLongs)
    BL(v);
  if (N <= 21)
    BS(e.reservedShort);
  if (N <= 23)
  {
    // A file names the database's current viewport-entity record here.
    if (file && !rd)
      Hptr(impl->m_currentVxRecordId);
    else
      Hptr(e.reservedId);
    // Just a file's id reaches the database; one read through another kind of filer stays in the
    // extras.
    if (rd && file)
      impl->m_currentVxRecordId = e.reservedId;
  }
  B(h.m_DIMASO);
  B(h.m_DIMSHO);
  if (N <= 21)
    Bi(false);
  B(h.m_PLINEGEN);
  B(h.m_ORTHOMODE);
  B(h.m_REGENMODE);
  B(h.m_FILLMODE);
  B(h.m_QTEXTMODE);
  B(h.m_PSLTSCALE);
  B(h.m_LIMCHECK);
  if (N <= 21)
    Bi(hostFlag(&QeDbHostAppServices::getBLIPMODE, false));
  if (N >= 24)
    Bi(false);
  B(h.m_USRTIMER);
  B(h.m_SKPOLY);
  B(h.m_ANGDIR);
  B(h.m_SPLFRAME);
  if (N <= 21)
  {
    Bi(hostFlag(&QeDbHostAppServices::getATTREQ, true));
    Bi(hostFlag(&QeDbHostAppServices::getATTDIA, false));
  }
  B(h.m_MIRRTEXT);
  B(h.m_WORLDVIEW);
  if (N <= 21)
    Bi(false);
  B(h.m_TILEMODE);
  B(h.m_PLIMCHECK);
  B(h.m_VISRETAIN);
  if (N <= 21)
    Bi(hostFlag(&QeDbHostAppServices::getDELOBJ, true));
  B(h.m_DISPSILH);
  B(h.m_PELLIPSE);
  BS(h.m_PROXYGRAPHICS);
  if (N <= 21)
    BSi(hostShort(&QeDbHostAppServices::getDRAGMODE, 2));
  BS(h.m_TREEDEPTH);
  BS(h.m_LUNITS);
  BS(h.m_LUPREC);
  BS(h.m_AUNITS);
  BS(h.m_AUPREC);
  if (N <= 21)
    BSi(hostShort(&QeDbHostAppServices::getOSMODE, 37));
  BS(h.m_ATTMODE);
  if (N <= 21)
    BSi(hostShort(&QeDbHostAppServices::getCOORDS, 1));
  BS(h.m_PDMODE);
  if (N <= 21)
    BSi(hostShort(&QeDbHostAppServices::getPICKSTYLE, 1));
  // Three longs with no field behind them: zeros on a write, dropped on a read. The same happens
  // between the dates below.
  if (N >= 24)
    for (int i = 0; i < 3; ++i)
      BLi(0);
  BS(h.m_USERI1);
  BS(h.m_USERI2);
  BS(h.m_USERI3);
  BS(h.m_USERI4);
  BS(h.m_USERI5);
  BS(h.m_SPLINESEGS);
  BS(h.m_SURFU);
  BS(h.m_SURFV);
  BS(h.m_SURFTYPE);
  BS(h.m_SURFTAB1);
  BS(h.m_SURFTAB2);
  BS(h.m_SPLINETYPE);
  BS(h.m_SHADEDGE);
  BS(h.m_SHADEDIF);
  BS(h.m_UNITMODE);
  BS(h.m_MAXACTVP);
  BS(h.m_ISOLINES);
  BS(h.m_CMLJUST);
  BS(h.m_TEXTQLTY);
  BD(h.m_LTSCALE);
  BD(h.m_TEXTSIZE);
  BD(h.m_TRACEWID);
  BD(h.m_SKETCHINC);
  BD(h.m_FILLETRAD);
  BD(h.m_THICKNESS);
  BD(h.m_ANGBASE);
  BD(h.m_PDSIZE);
  BD(h.m_PLINEWID);
  BD(h.m_USERR1);
  BD(h.m_USERR2);
  BD(h.m_USERR3);
  BD(h.m_USERR4);
  BD(h.m_USERR5);
  BD(h.m_CHAMFERA);
  BD(h.m_CHAMFERB);
  BD(h.m_CHAMFERC);
  BD(h.m_CHAMFERD);
  BD(h.m_FACETRES);
  BD(h.m_CMLSCALE);
  BD(h.m_CELTSCALE);
  T_(h.m_MENUNAME);
  date(h.m_TDUCREATE);
  date(h.m_TDUUPDATE);
  if (N >= 24)
    for (int i = 0; i < 3; ++i)
      BLi(0);
  date(h.m_TDINDWG);
  date(h.m_TDUSRTIMER);
  CMC(h.m_CECOLOR);
  if (file)
  {
    // A read keeps the seed in both the extras and the database, but a write asks the database for
    // it, so the seed in the extras is not sent back out. Other filers neither send nor receive
    // one here.
    if (rd)
    {
      e.handseed = f->rdDbHandle();
      db->setStoredHandseed(e.handseed);
    }
    else
      f->wrDbHandle(db->handseed());
  }
  Hptr(h.m_CLAYER);
  Hptr(h.m_TEXTSTYLE);
  Hptr(h.m_CELTYPE);
  if (N >= 26)
    Hptr(h.m_CMATERIAL);
  Hptr(h.m_DIMSTYLE);
  Hptr(h.m_CMLSTYLE);
  if (N >= 22)
    BD(h.m_PSVPSCALE);
  BD3(h.m_PINSBASE);
  BD3(h.m_PEXTMIN);
  BD3(h.m_PEXTMAX);
  RD2(h.m_PLIMMIN);
  RD2(h.m_PLIMMAX);
  BD(h.m_PELEVATION);
  BD3(h.m_PUCSORG);
  BD3(h.m_PUCSXDIR);
  BD3(h.m_PUCSYDIR);
  Hptr(h.m_PUCSNAME);
  if (N >= 22)
  {
    Hptr(h.m_curPUcsOrthoRefId);
    BS(h.m_PUCSORTHOVIEW);
    Hptr(h.m_PUCSBASE);
    BD3(h.m_PUCSORGTOP);
    BD3(h.m_PUCSORGBOTTOM);
    BD3(h.m_PUCSORGLEFT);
    BD3(h.m_PUCSORGRIGHT);
    BD3(h.m_PUCSORGFRONT);
    BD3(h.m_PUCSORGBACK);
  }
  BD3(h.m_INSBASE);
  BD3(h.m_EXTMIN);
  BD3(h.m_EXTMAX);
  RD2(h.m_LIMMIN);
  RD2(h.m_LIMMAX);
  BD(h.m_ELEVATION);
  BD3(h.m_UCSORG);
  BD3(h.m_UCSXDIR);
  BD3(h.m_UCSYDIR);
  Hptr(h.m_UCSNAME);
  if (N >= 22)
  {
    Hptr(h.m_curUcsOrthoRefId);
    BS(h.m_UCSORTHOVIEW);
    Hptr(h.m_UCSBASE);
    BD3(h.m_UCSORGTOP);
    BD3(h.m_UCSORGBOTTOM);
    BD3(h.m_UCSORGLEFT);
    BD3(h.m_UCSORGRIGHT);
    BD3(h.m_UCSORGFRONT);
    BD3(h.m_UCSORGBACK);
    // The two strings stand here from 22 on, while files up to 21 have them after the DIMGAP group
    // below; the version tests exclude each other, so they are moved once.
    dim(Enc::T, kDIMPOST);
    dim(Enc::T, kDIMAPOST);
  }
  // The old block puts the switches ahead of the scales and sizes; later versions spread them over
  // the groups that follow. Both forms share the calls that stand outside a version test.
  if (N <= 21)
    oldDimBlock();
  for (int code : {kDIMSCALE, kDIMASZ, kDIMEXO, kDIMDLI, kDIMEXE, kDIMRND, kDIMDLE, kDIMTP, kDIMTM})
    dim(Enc::BD, code);
  if (N >= 26)
  {
    dim(Enc::BD, kDIMFXL);
    dim(Enc::BD, kDIMJOGANG);
    dim(Enc::BS, kDIMTFILL);
    dim(Enc::CMC, kDIMTFILLCLR);
  }
  if (N >= 22)
  {
    for (int code : {kDIMTOL, kDIMLIM, kDIMTIH, kDIMTOH, kDIMSE1, kDIMSE2})
      dim(Enc::B, code);
    dim(Enc::BS, kDIMTAD);
    dim(Enc::BS, kDIMZIN);
    dim(Enc::BS, kDIMAZIN);
  }
  if (N >= 26)
    dim(Enc::BS, kDIMARCSYM);
  for (int code : {kDIMTXT, kDIMCEN, kDIMTSZ, kDIMALTF, kDIMLFAC, kDIMTVP, kDIMTFAC, kDIMGAP})
    dim(Enc::BD, code);
  if (N <= 21)
  {
    dim(Enc::T, kDIMPOST);
    dim(Enc::T, kDIMAPOST);
    // Old files name the arrowhead blocks by text, so the names wait in the extras and no id is
    // set here. A write takes them from the extras too, and without extras it sends empty names.
    for (QeString& name : e.arrowNames)
      T_(name);
  }
  if (N >= 22)
  {
    dim(Enc::BD, kDIMALTRND);
    dim(Enc::B, kDIMALT);
    dim(Enc::BS, kDIMALTD);
    for (int code : {kDIMTOFL, kDIMSAH, kDIMTIX, kDIMSOXD})
      dim(Enc::B, code);
  }
  for (int code : {kDIMCLRD, kDIMCLRE, kDIMCLRT})
    dim(Enc::CMC, code);
  if (N >= 22)
  {
    for (int code : {kDIMADEC, kDIMDEC, kDIMTDEC, kDIMALTU, kDIMALTTD, kDIMAUNIT, kDIMFRAC, kDIMLUNIT, kDIMDSEP,
                     kDIMTMOVE})
      dim(Enc::BS, code);
    // Shorts from here on for several variables that oldDimBlock moves as bytes, among them
    // DIMJUST, DIMTOLJ and DIMTZIN. DIMATFIT and DIMTMOVE likewise have places of their own and
    // need no folding into one number.
    dim(Enc::BS, kDIMJUST);
    dim(Enc::B, kDIMSD1);
    dim(Enc::B, kDIMSD2);
    for (int code : {kDIMTOLJ, kDIMTZIN, kDIMALTZ, kDIMALTTZ})
      dim(Enc::BS, code);
    dim(Enc::B, kDIMUPT);
    dim(Enc::BS, kDIMATFIT);
  }
  if (N >= 26)
    dim(Enc::B, kDIMFXLON);
  if (N >= 28)
  {
    dim(Enc::B, kDIMTXTDIRECTION);
    // Values B and A are the sub-unit factors and suffixes, alternate first.
    BD(impl->m_DIMALTMZF);
    T_(impl->m_DIMALTMZS);
    BD(impl->m_DIMMZF);
    T_(impl->m_DIMMZS);
    // The extras get copies for the caller; a write takes all four from the database.
    if (rd)
    {
      e.dimValueB = impl->m_DIMALTMZF;
      e.dimTextB = impl->m_DIMALTMZS;
      e.dimValueA = impl->m_DIMMZF;
      e.dimTextA = impl->m_DIMMZS;
    }
  }
  if (N >= 22)
  {
    dim(Enc::H, kDIMTXSTY);
    dim(Enc::H, kDIMLDRBLK);
    dim(Enc::H, kDIMBLK);
    dim(Enc::H, kDIMBLK1);
    dim(Enc::H, kDIMBLK2);
  }
  if (N >= 26)
  {
    dim(Enc::H, kDIMLTYPE);
    dim(Enc::H, kDIMLTEX1);
    dim(Enc::H, kDIMLTEX2);
  }
  if (N >= 22)
  {
    dim(Enc::BS, kDIMLWD);
    dim(Enc::BS, kDIMLWE);
  }

  // The nine tables, in file order.
  static const QeDbDatabase::FixedId kTables[] = {
    QeDbDatabase::kBlockTable,  QeDbDatabase::kLayerTable,   QeDbDatabase::kTextStyleTable,
    QeDbDatabase::kLinetypeTable, QeDbDatabase::kViewTable, QeDbDatabase::kUCSTable,
    QeDbDatabase::kViewportTable, QeDbDatabase::kRegAppTable, QeDbDatabase::kDimStyleTable,
  };
  for (QeDbDatabase::FixedId table : kTables)
  {
    // A read starts from a null id and installs what the file gives, a null one included; a write
    // starts from the database's id.
    QeDbObjectId id = rd ? QeDbObjectId() : db->fixedId(table);
    Hown(id);
    if (rd)
      db->setFixedId(table, id);
    // Collectors also receive the font table's id, straight after the text styles; a file gets no
    // such entry at this place.
    if (!rd && refsOnly && table == QeDbDatabase::kTextStyleTable)
      f->wrHardOwnershipId(impl->m_fontTableId);
  }
  if ((N <= 23 && file) || refsOnly)
  {
    // The database's own table id: kept aside, a loaded table was unreachable.
    QeDbObjectId vx = rd ? QeDbObjectId() : db->fixedId(QeDbDatabase::kVXTable);
    Hown(vx);
    if (rd)
      db->setFixedId(QeDbDatabase::kVXTable, vx);
  }

  // Ids the writer looks up; a database without the table or dictionary
  // that holds one writes what it keeps.
  auto lookedUp = [&](auto lookup, const QeDbObjectId& kept) {
    try
    {
      // Both returns yield a plain QeDbObjectId by value, which selects the Hptr overload that
      // works on a copy.
      return lookup();
    }
    catch (const QeError&)
    {
      return kept;
    }
  };
  auto dictionary = [&](QeDbObjectId& cached, QeDbObjectId (QeDbDatabase::*lookup)(bool)) {
    // A read fills the cached id directly. A write asks the database again and uses the cached id
    // just when the lookup raises a QeError.
    if (rd)
      Hptr(cached);
    else
      Hptr(lookedUp([&] { return (db->*lookup)(false); }, cached));
  };
  dictionary(impl->m_groupDictionaryId, &QeDbDatabase::groupDictionaryId);
  dictionary(impl->m_mlineStyleDictionaryId, &QeDbDatabase::mlineStyleDictionaryId);
  {
    QeDbObjectId nod = rd ? QeDbObjectId() : db->namedObjectsDictionaryId();
    // This dictionary goes out as an ownership reference, unlike the ones before and after it,
    // which are pointers.
    Hown(nod);
    if (rd)
      db->setFixedId(QeDbDatabase::kNamedObjectsDictionary, nod);
  }
  if (N >= 22)
  {
    BS(h.m_TSTACKALIGN);
    BS(h.m_TSTACKSIZE);
    T_(h.m_HYPERLINKBASE);
    T_(h.m_STYLESHEET);
    dictionary(impl->m_layoutDictionaryId, &QeDbDatabase::layoutDictionaryId);
    dictionary(impl->m_plotSettingsDictionaryId, &QeDbDatabase::plotSettingsDictionaryId);
    dictionary(impl->m_plotStyleNameDictionaryId, &QeDbDatabase::plotStyleNameDictionaryId);
  }
  if (N >= 24)
  {
    dictionary(impl->m_materialDictionaryId, &QeDbDatabase::materialDictionaryId);
    dictionary(impl->m_colorDictionaryId, &QeDbDatabase::colorDictionaryId);
  }
  if (N >= 26)
    dictionary(impl->m_visualStyleDictionaryId, &QeDbDatabase::visualStyleDictionaryId);
  if (N >= 30)
    Hptr(e.reservedDictionaryId);
  // Must follow the reserved dictionary id, the last reserved value in the stream: placed earlier,
  // it would save that id before it was read.
  if (rd)
    keepReserved(e, qedbFileRecords(db).headerReserved);
  if (N >= 22)
  {
    flagsWord();
    BS(h.m_INSUNITS);
    BS(h.m_CEPSNTYPE);
    // The id is present in the stream for type 3 alone. A read has just filled the type, so the
    // file's own value decides; a collector was not sent the type, but the test uses the
    // database's.
    if (h.m_CEPSNTYPE == 3)
      Hptr(h.m_CEPSNID);
    T_(h.m_FINGERPRINTGUID);
    T_(h.m_VERSIONGUID);
  }
  if (N >= 24)
  {
    RC(h.m_SORTENTS);
    RC(h.m_INDEXCTL);
    RC(h.m_HIDETEXT);
    RCsigned(h.m_XCLIPFRAME);
    RC(h.m_DIMASSOC);
    RC(h.m_HALOGAP);
    BS(h.m_OBSCUREDCOLOR);
    BS(h.m_INTERSECTIONCOLOR);
    RC(h.m_OBSCUREDLTYPE);
    RC(h.m_INTERSECTIONDISPLAY);
    T_(h.m_PROJECTNAME);
  }
  {
    // Paper space: the database keeps what a file names; a copy's is not kept.
    QeDbObjectId& kept = qedbFileRecords(db).paperSpaceId;
    // The caller's extras take precedence over the id the database kept from a file.
    const QeDbObjectId named = e.paperSpaceId.isNull() ? kept : e.paperSpaceId;
    QeDbObjectId paper = rd ? QeDbObjectId() : lookedUp([&] { return db->paperSpaceId(); }, named);
    // The lookup can fail in two ways: a QeError is handled in lookedUp, a null result here.
    // Either way the named id is written.
    if (!rd && paper.isNull())
      paper = named;
    Hptr(paper);
    // With another filer the id is still taken from the stream, to keep the next ones in place,
    // but it is then dropped.
    if (rd && file)
      e.paperSpaceId = kept = paper;
  }
  if (rd)
  {
    Hptr(impl->m_modelSpaceId);
    // Files name the ByLayer record first: read the other way round, every
    // entity's ByLayer linetype turned ByBlock and the reverse.
    Hptr(impl->m_byLayerLinetypeId);
    Hptr(impl->m_byBlockLinetypeId);
    Hptr(impl->m_continuousLinetypeId);
  }
  else
  {
    // Writing passes looked-up copies and so leaves the four cached ids unchanged; their order
    // must match the reads above.
    Hptr(lookedUp([&] { return db->modelSpaceId(); }, impl->m_modelSpaceId));
    Hptr(lookedUp([&] { return db->byLayerLinetypeId(); }, impl->m_byLayerLinetypeId));
    Hptr(lookedUp([&] { return db->byBlockLinetypeId(); }, impl->m_byBlockLinetypeId));
    Hptr(lookedUp([&] { return db->continuousLinetypeId(); }, impl->m_continuousLinetypeId));
  }
  if (N >= 26)
  {
    B(h.m_CAMERADISPLAY);
    // These three places have no field: a write sends the constants shown, and a read ignores what
    // it finds there.
    BLi(0);
    BLi(10);
    BDi(1.0);
    BD(h.m_STEPSPERSEC);
    BD(h.m_STEPSIZE);
    BD(h.m_3DDWFPREC);
    BD(h.m_LENSLENGTH);
    BD(h.m_CAMERAHEIGHT);
    RC(h.m_SOLIDHIST);
    RC(h.m_SHOWHIST);
    BD(h.m_PSOLWIDTH);
    BD(h.m_PSOLHEIGHT);
    BD(h.m_LOFTANG1);
    BD(h.m_LOFTANG2);
    BD(h.m_LOFTMAG1);
    BD(h.m_LOFTMAG2);
    BS(h.m_LOFTPARAM);
    RC(h.m_LOFTNORMALS);
    BD(h.m_LATITUDE);
    BD(h.m_LONGITUDE);
    BD(h.m_NORTHDIRECTION);
    BL(h.m_TIMEZONE);
    RC(h.m_LIGHTGLYPHDISPLAY);
    RC(h.m_TILEMODELIGHTSYNCH);
    RC(h.m_DWFFRAME);
    RC(h.m_DGNFRAME);
    Bi(true);
    CMC(h.m_INTERFERECOLOR);
    Hptr(h.m_INTERFEREOBJVS);
    Hptr(h.m_INTERFEREVPVS);
    Hptr(h.m_DRAGVS);
    RC(h.m_CSHADOW);
    BD(h.m_SHADOWPLANELOCATION);
  }
  // A wblock clone takes the engine's registered application along.
  if (!rd && type == 9)
  {
    const QeDbObjectId acad = lookedUp([&] { return db->regAppAcadId(); }, impl->m_regAppAcadId);
    // The id is null when the lookup finds nothing or fails with nothing kept; no reference is
    // added then.
    if (!acad.isNull())
      f->addReference(acad, 1);
  }
}
} // namespace

// A database passed in wins over the filer's, and having neither raises eQeNoDatabase before
// anything is read. The extras may be null: the reserved values still reach the database, but
// arrowhead names and refused dimension variables are then lost to the caller.
void readHeaderVariables(QeDbDwgFiler* pFiler, QeDwgHeaderExtras* pExtras, QeDbDatabase* pDb)
{
  if (!pDb)
    pDb = pFiler->database();
  if (!pDb)
    throw QeError(eQeNoDatabase);
  HeaderWalk(pFiler, pDb, pExtras, true).run();
}

// Chooses the database as the read does. Extras that are given supply the reserved values even
// where the database kept others; null extras make the walk use the kept ones.
void writeHeaderVariables(QeDbDwgFiler* pFiler, const QeDwgHeaderExtras* pExtras, QeDbDatabase* pDb)
{
  if (!pDb)
    pDb = pFiler->database();
  if (!pDb)
    throw QeError(eQeNoDatabase);
  // The walk writes from the extras; it changes nothing in them.
  HeaderWalk(pFiler, pDb, const_cast<QeDwgHeaderExtras*>(pExtras), false).run();
}

double unitsConversionFactor(int from, int to)
{
  // Codes outside 1 to 20 have no known length, so the factor is 1.0 and sizes stay as they are.
  // Otherwise metres cancel out: inches (1) to millimetres (4) gives 0.0254 / 0.001 = 25.4.
  if (from < 1 || from > 20 || to < 1 || to > 20)
    return 1.0;
  return qedbMetresPerUnit(from) / qedbMetresPerUnit(to);
}

QeDbHandle effectiveHandseed(QeDbDatabase* pDb)
{
  return pDb->handseed();
}

// Sets fixIt just when the audit is fixing; with a null audit nothing is reported and it stays
// false. The fix is counted here already, so a caller that gets true has to put the default in
// place itself.
void reportBadHeaderValueText(QeAuditInfo* pInfo, const QeString& name, const QeString& valueText,
                              const QeString& validation, const QeString& defaultText, bool& fixIt)
{
  fixIt = false;
  if (!pInfo)
    return;
  pInfo->addErrorsFound(1);
  pInfo->printError(name, valueText, validation, defaultText);
  if (pInfo->isFixing())
  {
    pInfo->addErrorsFixed(1);
    fixIt = true;
  }
}

void qeDwgReadHeaderForLoader(QeDwgInController* pController, QeDbDwgFiler* pFiler)
{
  // Used when the controller holds no extras. It ends with this call, so whatever is needed later
  // has to be copied out before the return.
  QeDwgHeaderExtras local;
  QeDwgHeaderExtras* pExtras = &local;
  if (auto* pHolder = dynamic_cast<QeDwgHeaderExtrasHolder*>(pController))
    if (QeDwgHeaderExtras* pHeld = pHolder->headerExtras())
      pExtras = pHeld;
  readHeaderVariables(pFiler, pExtras, pController->database());
  // Just the old header layout has these names; for later versions the controller's own entries
  // are left untouched.
  if (pFiler->dwgVersion() <= QeDbVersion::kAC1014)
    for (int i = 0; i < 3; ++i)
      pController->m_dimblk[i] = pExtras->arrowNames[i];
}

// Has to run before a load that is meant to read its header through this code.
void qeDwgInstallHeaderVariablesReader()
{
  qeDwgSetHeaderVariablesReader(&qeDwgReadHeaderForLoader);
}
