// The file header and header variables of release 12 and older drawings:
// one walk serves the reader and the writer, so that a field cannot be
// added to one side only. Afterwards the reader turns the kept table
// indexes and names into ids and makes sure the standard records exist.

#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "fileio/dwg/r12/QeDwgR12Support.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "fileio/dwg/QeDwgHeaderVars.h"
#include "kernel/QeError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double kTiny = 1e-10;

// Only such a header is sure to end in a check value.
bool qeR12HeaderIsChecked(int version, int16_t revision)
{
  return version > QeDbVersion::kAC1009 || revision == 205;
}

// Where the walk reads to or writes from.
struct R12HeaderSide
{
  QeR12DwgFiler* filer = nullptr;
  QeDbDatabase* db = nullptr;
  DwgR12FileInfo* info = nullptr;
  QeDwgR12FileWriter* writer = nullptr;  // null: reading
  QeAuditInfo* audit = nullptr;
  int version = 16;
  int16_t revision = 205;
};

class R12HeaderWalk : public QeR12FieldWalk
{
public:
  explicit R12HeaderWalk(const R12HeaderSide& side)
    : QeR12FieldWalk(side.filer, side.writer), s(side), N(side.version),
      impl(QeDbDatabaseImpl::getImpl(side.db)), h(impl->m_header), dim(impl->dimInfo()), x(*side.info)
  {
  }

  // Bytes 6 (after the version text) to the end of the header variables.
  void run();
  int16_t revision() const { return s.revision; }
  // Where the block of the release's layout that runs into the file's
  // first section would have ended; 0 when the whole layout was read.
  int64_t cutBefore() const { return m_cutBefore; }
  int64_t firstSection() const { return m_firstSection; }

private:
  // Whether the walk goes on with the block of the layout that ends at
  // `end`. A header without a check value is only sure to end before the
  // first section its file names: a block that would run into it is not
  // the file's, and neither is any after it.
  bool reaches(int64_t end)
  {
    if (!rd || end <= m_firstSection)
      return true;
    m_cutBefore = end;
    return false;
  }
  // The first section the file header names, past the shortest header of
  // any release; no bound for a header with a check value.
  void boundBySections();
  // Read always, stored only when the file can hold it.
  void flagIf(bool& v, bool stored)
  {
    bool read = v;
    flag(read);
    if (rd && stored)
      v = read;
  }
  // Creation and update dates are local time in the file.
  void date(QeTimeStamp& v, bool local)
  {
    if (rd)
    {
      const uint32_t day = uint32_t(f->rdInt32());
      uint32_t msecs = uint32_t(f->rdInt32());
      if (msecs >= QeTimeStamp::kMsPerDay)
        msecs = QeTimeStamp::kMsPerDay - 1;
      v.setRaw(day, msecs);
      if (local)
        v.localToUniversal();
      return;
    }
    QeTimeStamp t = v;
    if (local)
      t.universalToLocal();
    f->wrInt32(int32_t(t.julianDay()));
    f->wrInt32(int32_t(t.msecsPastMidnight()));
  }
  void color(QeCmColor& v, const char16_t* variable);
  void descriptor(R12TableInfo& t, bool stored = true)
  {
    if (!rd)
    {
      f->wrInt16(int16_t(t.recordSize));
      f->wrInt32(t.count);
      f->wrInt32(t.start);
      return;
    }
    const uint16_t size = uint16_t(f->rdInt16());
    int32_t count = f->rdInt32();
    const int32_t start = f->rdInt32();
    if (N <= 10)
      count &= 0xFFFF;
    if (!stored)
      return;
    t.recordSize = size;
    t.count = count;
    t.start = start;
  }

  R12HeaderSide s;
  int N;
  QeDbDatabaseImpl* impl;
  QeDbHeaderVariables& h;
  QeDimensionInfo& dim;
  DwgR12FileInfo& x;
  int64_t m_firstSection = INT64_MAX;
  int64_t m_cutBefore = 0;
};

// Every release's variables reach this far (those before AC1004 skip what
// later ones keep there): the walk bounds only the blocks after it.
constexpr int64_t kShortestHeaderEnd = 0x3D5;

void R12HeaderWalk::boundBySections()
{
  if (!rd || qeR12HeaderIsChecked(N, s.revision))
    return;
  // An address inside the shortest header bounds nothing: it is refused
  // when the sections are judged.
  auto named = [&](int32_t at) {
    if (int64_t(at) >= kShortestHeaderEnd)
      m_firstSection = std::min(m_firstSection, int64_t(at));
  };
  named(x.entityStart);
  if (x.blockSize != 0)
    named(x.blockStart);
  if (x.extraSize != 0)
    named(x.extraStart);
  for (int table : {kR12Block, kR12Layer, kR12Style, kR12Ltype, kR12View})
    if (x.tables[table].count != 0)
      named(x.tables[table].start);
}

void R12HeaderWalk::color(QeCmColor& v, const char16_t* variable)
{
  if (!rd)
  {
    f->wrInt16(int16_t(v.colorIndex()));
    return;
  }
  const int16_t index = f->rdInt16();
  if (index >= 0 && index <= 257)
    v.setColorIndex(uint16_t(index));
  else
    qeR12ReportBadColor(s.db, s.audit, nullptr, variable, index);
}

void R12HeaderWalk::run()
{
  int16_t& rev = s.revision;
  skip(11);
  i16(rev);
  if (rd && (N == 12 || N == 13) && rev < 160)
    rev = 160;
  skip(1);
  i32(x.entityStart);
  i32(x.entityEnd);
  i32(x.blockStart);
  i32(x.blockSize);
  i32(x.extraStart);
  i32(x.extraSize);
  if (rd)
  {
    x.blockSize &= 0x3FFFFFFF;
    x.extraSize &= 0x3FFFFFFF;
    if (x.extraStart == 0)
      x.extraStart = int32_t(uint32_t(x.blockStart) + uint32_t(x.blockSize));
  }
  descriptor(x.tables[kR12Block]);
  descriptor(x.tables[kR12Layer]);
  descriptor(x.tables[kR12Style]);
  descriptor(x.tables[kR12Ltype]);
  descriptor(x.tables[kR12View]);
  boundBySections();

  p3(h.m_INSBASE);
  flagIf(h.m_PLINEGEN, N > 13);
  p3(h.m_EXTMIN);
  p3(h.m_EXTMAX);
  p2(h.m_LIMMIN);
  p2(h.m_LIMMAX);
  p2(x.viewCenter);
  skip(8);
  d(x.viewSize);
  i16(x.snapMode);
  p2(x.snapUnit);
  p2(x.snapBase);
  d(x.snapAngle);
  i16(x.snapStyle);
  i16(x.snapIsoPair);
  i16(x.gridMode);
  p2(x.gridUnit);
  flag(h.m_ORTHOMODE);
  flag(h.m_REGENMODE);
  flag(h.m_FILLMODE);
  flag(h.m_QTEXTMODE);
  skip(2);
  d(h.m_LTSCALE);
  d(h.m_TEXTSIZE);
  d(h.m_TRACEWID);
  i16As(x.layerIndex);
  skip(10);
  b8(h.m_PSLTSCALE);
  skip(1);
  i16(h.m_TREEDEPTH);
  skip(10);
  i16(h.m_LUNITS);
  i16(h.m_LUPREC);
  skip(2 + 16);
  d(h.m_SKETCHINC);
  d(h.m_FILLETRAD);
  i16(h.m_AUNITS);
  i16(h.m_AUPREC);
  i16As(x.textStyleIndex);
  skip(2);
  i16(h.m_ATTMODE);
  // MENU is split over two fields of 15 and 45 bytes.
  QeString menu[2];
  if (!rd)
  {
    menu[0] = h.m_MENUNAME.left(15);
    menu[1] = h.m_MENUNAME.mid(15);
  }
  name(menu[0], 15);
  for (double* v : {&dim.m_DIMSCALE, &dim.m_DIMASZ, &dim.m_DIMEXO, &dim.m_DIMDLI, &dim.m_DIMEXE, &dim.m_DIMTP,
                    &dim.m_DIMTM, &dim.m_DIMTXT, &dim.m_DIMCEN, &dim.m_DIMTSZ})
    d(*v);
  for (QeBoolByte* v : {&dim.m_DIMTOL, &dim.m_DIMLIM, &dim.m_DIMTIH, &dim.m_DIMTOH, &dim.m_DIMSE1, &dim.m_DIMSE2})
    b8(*v);
  u8(dim.m_DIMTAD);
  flag(h.m_LIMCHECK);
  name(menu[1], 45);
  if (rd)
    h.m_MENUNAME = menu[0] + menu[1];
  d(h.m_ELEVATION);
  d(h.m_THICKNESS);
  v3(x.viewDir);
  skip(146 + 2);
  u8(dim.m_DIMZIN);
  d(dim.m_DIMRND);
  d(dim.m_DIMDLE);
  name(x.dimBlockNames[0], 31);
  skip(4 + 2);
  color(h.m_CECOLOR, u"CECOLOR");
  i16As(x.linetypeIndex);
  date(h.m_TDUCREATE, true);
  date(h.m_TDUUPDATE, true);
  date(h.m_TDINDWG, false);
  date(h.m_TDUSRTIMER, false);
  flag(h.m_USRTIMER);
  i16(x.fastZoom);
  flag(h.m_SKPOLY);
  skip(14);
  d(h.m_ANGBASE);
  flag(h.m_ANGDIR);
  i16(h.m_PDMODE);
  d(h.m_PDSIZE);
  d(h.m_PLINEWID);
  int16_t* const useri[] = {&h.m_USERI1, &h.m_USERI2, &h.m_USERI3, &h.m_USERI4, &h.m_USERI5};
  double* const userr[] = {&h.m_USERR1, &h.m_USERR2, &h.m_USERR3, &h.m_USERR4, &h.m_USERR5};
  if (N <= 9 && rev <= 104)
  {
    skip(50);
    for (int i = 0; i < 5; ++i)
    {
      *useri[i] = 0;
      *userr[i] = 0.0;
    }
  }
  else
  {
    for (int16_t* v : useri)
      i16(*v);
    for (double* v : userr)
      d(*v);
  }
  if (N <= 9)
  {
    skip(52);
    return;
  }
  b8(dim.m_DIMALT);
  u8(dim.m_DIMALTD);
  b8(h.m_DIMASO);
  b8(h.m_DIMSHO);
  name(dim.m_DIMPOST, 16);
  name(dim.m_DIMAPOST, 16);
  d(dim.m_DIMALTF);
  d(dim.m_DIMLFAC);
  if (N <= 10 || !reaches(0x3EF))
    return;
  i16(h.m_SPLINESEGS);
  flag(h.m_SPLFRAME);
  skip(4);
  d(h.m_CHAMFERA);
  d(h.m_CHAMFERB);
  flagIf(h.m_MIRRTEXT, rev >= 81);
  if (N <= 11 || !reaches(0x512))
    return;
  descriptor(x.tables[kR12Ucs]);
  {
    int16_t codePage = int16_t(h.m_DWGCODEPAGE);
    i16(codePage);
    if (rd && N > 13 && codePage >= 1 && codePage <= 44)
      h.m_DWGCODEPAGE = codePage;
  }
  p3(h.m_UCSORG);
  v3(h.m_UCSXDIR);
  v3(h.m_UCSYDIR);
  p3(x.target);
  d(x.lensLength);
  d(x.viewTwist);
  d(x.frontZ);
  d(x.backZ);
  skip(2);
  b8(dim.m_DIMTOFL);
  name(x.dimBlockNames[1], 32);
  skip(1);
  name(x.dimBlockNames[2], 32);
  skip(1);
  b8(dim.m_DIMSAH);
  b8(dim.m_DIMTIX);
  b8(dim.m_DIMSOXD);
  d(dim.m_DIMTVP);
  skip(32 + 1);
  {
    int16_t seedFlag = 1;
    i16(seedFlag);
    if (rd)
    {
      const QeDbHandle seed = f->rdDbHandle();
      s.db->setStoredHandseed((seedFlag & 0xFF) != 0 ? seed : QeDbHandle(0));
    }
    else
      f->wrDbHandle(s.db->handseed());
  }
  i16(h.m_SURFU);
  i16(h.m_SURFV);
  i16(h.m_SURFTYPE);
  i16(h.m_SURFTAB1);
  i16(h.m_SURFTAB2);
  descriptor(x.tables[kR12Vport]);
  skip(2);
  i16(h.m_SPLINETYPE);
  i16(x.ucsIcon);
  i16As(x.ucsIndex);
  // The releases before AC1007 end here: their files have no APPID table.
  if (N <= 13 || !reaches(0x6BD))
    return;
  descriptor(x.tables[kR12AppId], rev > 159);
  skip(2 + 4);
  descriptor(x.tables[kR12DimStyle]);
  i16As(x.dimStyleIndex);
  skip(3);
  color(dim.m_DIMCLRD, u"DIMCLRD");
  color(dim.m_DIMCLRE, u"DIMCLRE");
  color(dim.m_DIMCLRT, u"DIMCLRT");
  i16(h.m_SHADEDGE);
  i16(h.m_SHADEDIF);
  i16(h.m_UNITMODE);
  skip(2);
  {
    // The database keeps no reserved values: a new drawing's are written.
    QeDwgHeaderExtras reserved;
    for (double& v : reserved.reservedReals)
      d(v);
    for (QeString& v : reserved.reservedTexts)
      name(v, 32);
  }
  d(dim.m_DIMTFAC);
  p3(h.m_PUCSORG);
  v3(h.m_PUCSXDIR);
  v3(h.m_PUCSYDIR);
  i16As(x.paperUcsIndex);
  flag(h.m_TILEMODE);
  flag(h.m_PLIMCHECK);
  i16(x.cvport);
  p3(h.m_PEXTMIN);
  p3(h.m_PEXTMAX);
  p2(h.m_PLIMMIN);
  p2(h.m_PLIMMAX);
  p3(h.m_PINSBASE);
  descriptor(x.tables[kR12Vx]);
  i16(h.m_MAXACTVP);
  d(dim.m_DIMGAP);
  d(h.m_PELEVATION);
  flagIf(h.m_VISRETAIN, rev > 204);
}

template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id, int mode)
{
  if (id.isNull())
    return QeSmartPtr<T>();
  QeDbObjectPtr object;
  if (id.openObject(object, mode) != 0)
    return QeSmartPtr<T>();
  return QeSmartPtr<T>(dynamic_cast<T*>(object.get()));
}

QeDbObjectId defaultPlotStyle(QeDbDatabase* db)
{
  auto styles = openAs<QeDbDictionaryWithDefault>(db->plotStyleNameDictionaryId(false), QeDb::kForRead);
  return styles ? styles->defaultId() : QeDbObjectId();
}
} // namespace

void QeDwgR12FileLoader::loadR12File()
{
  QeDbDatabase* db = database();
  QeDbDatabaseImpl* impl = QeDbDatabaseImpl::getImpl(db);
  const int32_t codePage = impl->m_header.m_DWGCODEPAGE;
  impl->setDefaults(0);
  impl->m_header.m_DWGCODEPAGE = codePage;

  QeStreamBuf* file = stream();
  file->seek(0, 0);
  seedCrc(0);
  QeStaticRxObject<QeR12DwgFiler> filer(file, this);
  uint8_t versionText[6];
  filer.rdBytes(versionText, 6);

  R12HeaderSide side;
  side.filer = &filer;
  side.db = db;
  side.info = this;
  side.audit = auditInfo();
  side.version = m_fileVersion;
  R12HeaderWalk walk(side);
  walk.run();
  m_revision = walk.revision();

  QeDbHeaderVariables& h = impl->m_header;
  if (m_fileVersion < QeDbVersion::kAC1009)
  {
    h.m_PSLTSCALE = false;
    h.m_TREEDEPTH = 0;
  }
  if (h.m_TREEDEPTH == 0)
    h.m_TREEDEPTH = 3020;
  m_visRetain = h.m_VISRETAIN;
  setCodePage(h.m_DWGCODEPAGE);

  // The stored value is the CRC of every byte before it XOR 0x6718.
  if (isCrcStream())
    m_crcStream->crc ^= 0x6718;
  const int64_t variablesEnd = int64_t(file->tell());
  // Only a header that is checked is sure to carry the check value: the
  // releases before it start their first section right after the variables,
  // whose length depends on the release.
  if (qeR12HeaderIsChecked(m_fileVersion, m_revision))
  {
    filer.rdInt16();
    headerEnd = int64_t(file->tell());
    checkSectionCrc(QeString(u"Header"));
  }
  else if (walk.cutBefore() != 0 && walk.firstSection() != variablesEnd)
  {
    // The first section starts inside what the release lays out as header.
    headerEnd = walk.cutBefore();
  }
  else
  {
    headerEnd = variablesEnd;
  }
}

void QeDwgR12FileLoader::resolveHeaderReferences()
{
  QeDbDatabase* db = database();
  QeDbDatabaseImpl* impl = QeDbDatabaseImpl::getImpl(db);
  QeDbHeaderVariables& h = impl->m_header;

  {
    auto layers = openAs<QeDbSymbolTable>(db->layerTableId(), QeDb::kForWrite);
    QeDbObjectId zero = layers->getIdAt(QeString(u"0"));
    if (zero.isNull())
    {
      QeDbLayerTableRecordPtr layer = QeDbLayerTableRecord::createObject();
      layer->setName(QeString(u"0"));
      zero = layers->add(layer.get());
    }
    if (auto layer = openAs<QeDbLayerRecord>(zero, QeDb::kForWrite))
      layer->setPlotStyleNameId(defaultPlotStyle(db));
    h.m_CLAYER = zero;
  }

  const QeDbObjectId standard = qedbAddStandardTextStyle(db, false);
  h.m_TEXTSTYLE = standard;
  impl->m_DIMTXSTY = standard;

  db->addRegAppName(QeString(u"ACAD"));

  if (auto viewports = openAs<QeDbSymbolTable>(db->viewportTableId(), QeDb::kForWrite))
  {
    if (qedbViewportTableFindActiveRecordId(viewports.get()).isNull())
    {
      QeSmartPtr<QeDbViewportTableRecord> record = QeDbViewportTableRecord::createObject();
      record->setName(QeString(u"*Active"));
      if (auto* vport = qedbViewportRecord(record.get()))
      {
        QeDbViewportRecordImpl* v = vport->viewportImpl();
        v->view.viewCenter = viewCenter;
        // A missing or degenerate size keeps the default height rather than
        // losing the drawing; the default aspect is kept either way.
        if (viewSize > kTiny)
        {
          const double aspect = v->view.viewHeight > 0.0 ? v->viewWidth / v->view.viewHeight : 1.0;
          v->view.viewHeight = viewSize;
          v->viewWidth = viewSize * aspect;
        }
        v->snapOn = snapMode != 0;
        if (snapUnit.x > 1e-13 && snapUnit.y > 1e-13)
          v->snapSpacing = snapUnit;
        v->snapBase = snapBase;
        v->snapAngle = snapAngle;
        v->snapIsometric = snapStyle != 0;
        v->snapIsoPair = snapIsoPair;
        v->gridOn = gridMode != 0;
        v->gridSpacing = gridUnit;
        v->view.viewDirection = viewDir;
        v->fastZoom = fastZoom != 0;
        v->view.viewTarget = target;
        v->view.lensLength = lensLength;
        v->view.twistAngle = viewTwist;
        v->view.frontClipDistance = frontZ;
        v->view.backClipDistance = backZ;
        v->ucsIconOn = (ucsIcon & 1) != 0;
        v->ucsIconAtOrigin = (ucsIcon & 2) != 0;
      }
      viewports->add(record.get());
    }
  }

  impl->m_continuousLinetypeId = qedbAddLinetype(db, QeString(u"Continuous"), QeString(u"Solid line"));

  if (auto styles = openAs<QeDbSymbolTable>(db->dimStyleTableId(), QeDb::kForWrite))
  {
    QeDbObjectId style = styles->getIdAt(QeString(u"Standard"));
    if (style.isNull())
    {
      QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(styles.get(), true, true);
      for (; it && !it->done() && style.isNull(); it->step())
      {
        QeDbSymbolTableRecordImpl* record = qedbRecordImpl(it->getRecord().get());
        if (record && (record->recordFlags() & 0x80) == 0)
          style = it->getRecordId();
      }
    }
    if (style.isNull())
    {
      QeSmartPtr<QeDbDimStyleTableRecord> record = QeDbDimStyleTableRecord::createObject();
      record->setName(QeString(u"Standard"));
      if (QeDbDimStyleRecord* dimStyle = qedbDimStyle(record.get()))
        dimStyle->dimStyleImpl()->m_DIMTXSTY = standard;
      style = styles->add(record.get());
    }
    h.m_DIMSTYLE = style;
  }

  impl->m_DIMBLK = arrowheadBlockIdByName(db, dimBlockNames[0]);
  impl->m_DIMBLK1 = arrowheadBlockIdByName(db, dimBlockNames[1]);
  impl->m_DIMBLK2 = arrowheadBlockIdByName(db, dimBlockNames[2]);

  // Indexes that name no record leave their variable as it is.
  QeDbObjectId id;
  if (layerIndex >= 0 && tableRecordId(kR12Layer, layerIndex, id))
    h.m_CLAYER = id;
  if (textStyleIndex >= 0 && tableRecordId(kR12Style, textStyleIndex, id))
    h.m_TEXTSTYLE = id;
  if (dimStyleIndex >= 0 && tableRecordId(kR12DimStyle, dimStyleIndex, id))
    h.m_DIMSTYLE = id;
  if (ucsIndex >= 0 && tableRecordId(kR12Ucs, ucsIndex, id))
    h.m_UCSNAME = id;
  if (paperUcsIndex >= 0 && tableRecordId(kR12Ucs, paperUcsIndex, id))
    h.m_PUCSNAME = id;
  const bool old = m_fileVersion <= QeDbVersion::kAC1006;
  if (linetypeIndex == 32766 || (old && linetypeIndex == 255))
    h.m_CELTYPE = db->byBlockLinetypeId();
  else if (linetypeIndex >= 0 && linetypeIndex != 32767 && !(old && linetypeIndex == 256) &&
           tableRecordId(kR12Ltype, linetypeIndex, id))
    h.m_CELTYPE = id;
}

// ---------------------------------------------------------------------------
// Writer

namespace
{
// The values the header keeps apart from the variables, taken from the
// database and the record lists of the file being written.
void collectKeptValues(QeDwgR12FileWriter* w, QeDbDatabase* db)
{
  QeDbDatabaseImpl* impl = QeDbDatabaseImpl::getImpl(db);
  const QeDbHeaderVariables& h = impl->m_header;
  auto index = [&](int table, const QeDbObjectId& id) { return DwgR12FileInfo::indexOfId(w->tables[table].ids, id); };
  w->layerIndex = index(kR12Layer, h.m_CLAYER);
  w->textStyleIndex = index(kR12Style, h.m_TEXTSTYLE);
  w->dimStyleIndex = index(kR12DimStyle, h.m_DIMSTYLE);
  w->ucsIndex = index(kR12Ucs, h.m_UCSNAME);
  w->paperUcsIndex = index(kR12Ucs, h.m_PUCSNAME);
  if (!h.m_CELTYPE.isNull() && h.m_CELTYPE == db->byBlockLinetypeId())
    w->linetypeIndex = 32766;
  else if (h.m_CELTYPE.isNull() || h.m_CELTYPE == db->byLayerLinetypeId())
    w->linetypeIndex = 32767;
  else
    w->linetypeIndex = index(kR12Ltype, h.m_CELTYPE);
  w->dimBlockNames[0] = arrowheadBlockName(impl->m_DIMBLK);
  w->dimBlockNames[1] = arrowheadBlockName(impl->m_DIMBLK1);
  w->dimBlockNames[2] = arrowheadBlockName(impl->m_DIMBLK2);
  if (w->viewportNumber != 0)
    w->cvport = w->viewportNumber;

  auto viewports = openAs<QeDbSymbolTable>(db->viewportTableId(), QeDb::kForRead);
  if (!viewports)
    return;
  auto active = openAs<QeDbViewportRecord>(qedbViewportTableFindActiveRecordId(viewports.get()), QeDb::kForRead);
  if (!active)
    return;
  const QeDbViewportRecordImpl* v = active->viewportImpl();
  w->viewCenter = v->view.viewCenter;
  w->viewSize = v->view.viewHeight;
  w->snapMode = v->snapOn ? 1 : 0;
  w->snapUnit = v->snapSpacing;
  w->snapBase = v->snapBase;
  w->snapAngle = v->snapAngle;
  w->snapStyle = v->snapIsometric ? 1 : 0;
  w->snapIsoPair = v->snapIsoPair;
  w->gridMode = v->gridOn ? 1 : 0;
  w->gridUnit = v->gridSpacing;
  w->viewDir = v->view.viewDirection;
  w->fastZoom = v->fastZoom ? 1 : 0;
  w->target = v->view.viewTarget;
  w->lensLength = v->view.lensLength;
  w->viewTwist = v->view.twistAngle;
  w->frontZ = v->view.frontClipDistance;
  w->backZ = v->view.backClipDistance;
  w->ucsIcon = int16_t((v->ucsIconOn ? 1 : 0) | (v->ucsIconAtOrigin ? 2 : 0));
}
} // namespace

void QeDwgR12FileWriter::writeR12Header(QeR12DwgFiler* filer)
{
  QeDbDatabase* db = database();
  if (!db)
    throw QeError(eQeNoDatabase);
  collectKeptValues(this, db);
  filer->wrBytes("AC1009", 6);
  R12HeaderSide side;
  side.filer = filer;
  side.db = db;
  side.info = this;
  side.writer = this;
  R12HeaderWalk(side).run();
}

// A current colour or a dimension colour out of range would fail the whole
// drawing for one setting: it is reported and keeps its default instead.
void qeR12ReportBadColor(QeDbDatabase* db, QeAuditInfo* audit, const QeDbObject* object, const char16_t* variable,
                         int16_t index)
{
  QeString value = qedbFormatMessage(db, 477, variable);
  value += u" = ";
  value += QeString().format(u"%d", int(index));
  const QeString validation = qedbFormatMessage(db, 492, 0, 257);
  const QeString name = object ? auditObjectText(object) : qedbFormatMessage(db, 452);
  if (audit)
  {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printError(name, value, validation, qedbFormatMessage(db, 646));
  }
  else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
  {
    // A colour refused in the header costs no object; one of a record is
    // the host's to judge by the record's kind.
    const QeString text = name + u": " + value + u" - " + validation;
    if (object)
      host->objectWarningText(text, object);
    else
      qedbLoadWarning(host, text, QeDbWarningLoss::kNothingLost);
  }
}
