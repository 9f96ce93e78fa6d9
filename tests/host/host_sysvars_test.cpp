// Variables by name on the started engine: the host's own settings and the
// computed variables over drawings of the corpus.

#include "host_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeSysVarInfo.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbFontTable.h"
#include "host/ExHostAppServices.h"
#include "host/ExSystemServices.h"

namespace
{

std::string textOf(const QeDbDatabase* db, const char16_t* name, bool shown = true)
{
  QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(QeString(name));
  QeResBufPtr value = info->getFn(db);
  if (shown && info->convertFn) info->convertFn(const_cast<QeDbDatabase*>(db), value.get(), 0);
  if (value->restype() == 5005) return value->getString().toUtf8();
  if (value->restype() == 5001) return std::to_string(value->getDouble());
  if (value->restype() == 5009 || value->restype() == 5002)
  {
    const QeGePoint3d p = value->getPoint3d();
    return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
  }
  return std::to_string(value->getInt32());
}

std::string loginName()
{
  FILE* pipe = ::popen("id -un", "r");
  if (!pipe) return std::string();
  char line[256] = {0};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  std::string name = read ? line : "";
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

} // namespace

// Every host setting by name: the stored code, set and read back, and the
// values each refuses with nothing stored.
TEST(HostSysVars, HostSettingsAreReadAndSetByName)
{
  ExServices& host = testServices();
  QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
  db->initializeNew(1);
  struct Case
  {
    const char16_t* name;
    int code;
    QeResBufPtr value;
    int error; // 0 stored
    const char* shown;
  };
  auto i16 = [](int v) { return QeResBuf::newInt16(5003, static_cast<std::int16_t>(v)); };
  const Case cases[] = {
    {u"ATTREQ", 5003, i16(0), 0, "0"},
    {u"OSMODE", 5003, i16(-1), 5, "37"},
    {u"PICKBOX", 5003, i16(51), 5, "3"},
    {u"LWDEFAULT", 5003, i16(35), 0, "35"},
    {u"LWDEFAULT", 5003, i16(36), 5, "35"},
    {u"LWDISPSCALE", 5001, QeResBuf::newDouble(5001, 0.05), 5, "0.550000"},
    {u"FONTALT", 5005, QeResBuf::newString(5005, QeString(u"txt.shx")), 0, "txt.shx"},
    {u"FONTALT", 5005, i16(1), 68, "txt.shx"},
    {u"saveroundtrip", 290, i16(0), 0, "0"},
    {u"MAXHATCHDENSITY", 5010, QeResBuf::newInt32(5010, 200000), 0, "200000"},
    {u"AcisProxyMode", 280, i16(2), 5, "1"},
    {u"GRIPCOLOR", 5003, i16(0), 5, "160"},
    {u"R12SaveDeviation", 5001, QeResBuf::newDouble(5001, 0.25), 0, "0.250000"},
    {u"MTMODE", 5003, i16(3), 0, "3"},
  };
  for (const Case& c : cases)
  {
    const QeString name(c.name);
    SCOPED_TRACE(name.toUtf8());
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
    ASSERT_TRUE(info);
    EXPECT_EQ(qedbGetSysVarByName(db.get(), name)->restype(), c.code);
    EXPECT_EQ(raisedCode([&] { db->setSysVar(name, c.value.get()); }), c.error);
    EXPECT_EQ(textOf(db.get(), c.name), c.shown);
  }
  // What the host's own readers see.
  EXPECT_EQ(host.getATTREQ(), 0);
  EXPECT_EQ(host.getLWDEFAULT(), 35);
  EXPECT_EQ(host.fallbackFontName().toUtf8(), "txt.shx");
  // Put back what other tests of this program rely on.
  host.setATTREQ(1);
  host.setLWDEFAULT(25);
  host.setFONTALT(QeString(u"simplex.shx"));
  host.setSAVEROUNDTRIP(1);
  host.setMAXHATCHDENSITY(1000000);
  host.setR12SaveDeviation(0.0);
  host.setMultiThreadMode(1);
}

#ifdef LUMETRA_CORPUS_DIR
// The computed variables of drawings as read, against what each file holds:
// the layout, the viewport, the file, the user, the dimension unit and the
// space-dependent extents; then the same with paper space made current.
TEST(HostSysVars, ComputedVariablesOfCorpusDrawings)
{
  ExServices& host = testServices();
  const std::string login = loginName();
  struct Drawing
  {
    const char* file;
    const char* dimunit;
    QeGePoint3d extmin;
    // The layout of "*Paper_Space", which turning TILEMODE off makes current.
    const char* paperLayout;
    QeGePoint3d pextmin;
  };
  const Drawing drawings[] = {
    {"sample_2000.dwg", "2", {1.3944, -14.6255, -5.09169}, "Layout1", {1.05, 0.8, 0}},
    {"sample_2018_ascii.dxf", "2", {1.3944, -14.6255, -5.09169}, "Layout1", {1.05, 0.8, 0}},
    {"sample_R12_ascii.dxf", "2", {1.35088, -14.6319, -5.09201}, "Layout1", {1.05, 0.8, 0}},
    // Its "*Paper_Space" is the third tab's.
    {"sample_AC1027.dwg", "2", {0, -566.169, -5.09169}, "MyLayout", {1.136, 0.793333, 0}},
  };
  // To the places the values are given.
  auto near = [](const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) < 1e-3; };
  for (const Drawing& d : drawings)
  {
    SCOPED_TRACE(d.file);
    const std::string path = std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + d.file;
    QeDbDatabasePtr db;
    try
    {
      db = QeDbDatabasePtr(host.openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
    }
    catch (const QeError& error)
    {
      ADD_FAILURE() << "cannot read: " << error.resultCode();
      continue;
    }
    const std::string slash = path.substr(0, path.rfind('/') + 1);
    EXPECT_EQ(textOf(db.get(), u"DWGNAME"), d.file);
    EXPECT_EQ(textOf(db.get(), u"DWGPREFIX"), slash);
    EXPECT_EQ(textOf(db.get(), u"DWGTITLED"), "1");
    if (!login.empty()) {
      EXPECT_EQ(textOf(db.get(), u"LOGINNAME"), login);
    }
    // Every drawing was saved with model space current.
    EXPECT_EQ(textOf(db.get(), u"TILEMODE"), "1");
    EXPECT_EQ(textOf(db.get(), u"CTAB"), "Model");
    EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"CTAB"))->restype(), 330);
    EXPECT_EQ(textOf(db.get(), u"CVPORT"), "2");
    EXPECT_EQ(textOf(db.get(), u"DIMUNIT"), d.dimunit);
    EXPECT_EQ(textOf(db.get(), u"DIMUNIT"), std::to_string(db->getDIMUNIT()));
    EXPECT_PRED2(near, qedbGetSysVarByName(db.get(), QeString(u"EXTMIN"))->getPoint3d(), d.extmin);

    // Paper space current: its layout, its viewport and its extents.
    EXPECT_PRED2(near, db->getPEXTMIN(), d.pextmin);
    db->setTILEMODE(false);
    EXPECT_EQ(textOf(db.get(), u"TILEMODE"), "0");
    EXPECT_EQ(textOf(db.get(), u"CTAB"), d.paperLayout);
    EXPECT_EQ(textOf(db.get(), u"CVPORT"), "1");
    EXPECT_PRED2(near, qedbGetSysVarByName(db.get(), QeString(u"EXTMIN"))->getPoint3d(), db->getPEXTMIN());
    // The file's paper extents, also where the layout was made before the
    // header was read (release 12).
    EXPECT_PRED2(near, db->getPEXTMIN(), d.pextmin);
    EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"LIMMAX"))->getPoint2d(), db->getPLIMMAX());
  }
}

// Every way a drawing comes in names it in the one place the file variables,
// the file name field (QeDbDatabase::fileName) and the file search read.
TEST(HostSysVars, EveryWayInNamesTheDrawing)
{
  ExServices& host = testServices();
  const std::string folder = std::string(LUMETRA_CORPUS_DIR) + "/drawings/";
  auto streamOf = [](const std::string& path) { return ExOpenHostFile(QeString::fromUtf8(path), kExFileRead); };
  struct Way
  {
    const char* name;
    const char* file;
    std::function<QeDbDatabase*(const std::string&)> open;
  };
  const Way ways[] = {
    {"openDrawingFile", "sample_2000.dwg",
     [&](const std::string& p) { return host.openDrawingFile(QeString::fromUtf8(p)); }},
    {"openDrawingStream", "sample_2018_ascii.dxf",
     [&](const std::string& p) { return host.openDrawingStream(streamOf(p).get()); }},
    {"recoverDrawingFile", "sample_AC1018.dwg",
     [&](const std::string& p) { return host.recoverDrawingFile(streamOf(p).get(), nullptr, QeString()); }},
    {"readFile", "sample_R12_ascii.dxf",
     [&](const std::string& p) {
       QeDbDatabasePtr db(host.newDrawingDatabase(false), kQeAdoptRef);
       db->readFile(QeString::fromUtf8(p));
       return db.detach();
     }},
  };
  for (const Way& way : ways)
  {
    SCOPED_TRACE(way.name);
    const std::string path = folder + way.file;
    QeDbDatabasePtr db(way.open(path), kQeAdoptRef);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->fileName().toUtf8(), path);
    EXPECT_EQ(qedbDatabaseFileName(db.get()).toUtf8(), path);
    EXPECT_EQ(textOf(db.get(), u"DWGNAME"), way.file);
    EXPECT_EQ(textOf(db.get(), u"DWGPREFIX"), folder);
    EXPECT_EQ(textOf(db.get(), u"DWGTITLED"), "1");
  }
  // A new drawing has no file.
  QeDbDatabasePtr fresh(host.newDrawingDatabase(true), kQeAdoptRef);
  EXPECT_EQ(textOf(fresh.get(), u"DWGTITLED"), "0");
  EXPECT_EQ(textOf(fresh.get(), u"DWGNAME"), "");
}

// In a paper layout of a drawing as read, CVPORT makes the viewport of that
// number current: a floating viewport's coordinate system becomes the
// drawing's model UCS, the overall viewport's its paper UCS.
TEST(HostSysVars, CvportInAPaperLayoutOfACorpusDrawingMovesTheUcs)
{
  ExServices& host = testServices();
  auto near = [](const QeGeVector3d& a, const QeGeVector3d& b) { return (a - b).length() < 1e-9; };
  for (const char* file : {"sample_2000.dwg", "sample_AC1027.dwg", "sample_R12_ascii.dxf"})
  {
    SCOPED_TRACE(file);
    const std::string path = std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + file;
    QeDbDatabasePtr db(host.openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
    ASSERT_TRUE(db);
    db->setTILEMODE(false);
    std::vector<QeDbObjectId> viewports;
    {
      QeDbObjectPtr layout = qedblayout::currentLayoutId(db.get()).openObjectOrThrow(QeDb::kForRead);
      viewports = qedblayout::getViewportArray(static_cast<QeDbLayout*>(layout.get()));
    }
    ASSERT_GE(viewports.size(), 2u);
    auto setUcs = [](const QeDbObjectId& id, const QeGePoint3d& origin, const QeGeVector3d& x, const QeGeVector3d& y) {
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
      auto* viewport = static_cast<QeDbViewport*>(object.get());
      viewport->setUcsPerViewport(true);
      viewport->setUcs(origin, x, y);
      return static_cast<int>(viewport->number());
    };
    const QeGeVector3d kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
    const QeGePoint3d modelOrigin = db->getUCSORG();
    const int floating = setUcs(viewports[1], QeGePoint3d(3, 4, 5), kY, kZ);
    // Not current yet: the drawing keeps its UCS.
    EXPECT_EQ(db->getUCSORG(), modelOrigin);
    EXPECT_EQ(raisedCode([&] { db->setSysVar(QeString(u"CVPORT"), QeResBuf::newInt16(5003, floating).get()); }), 0);
    EXPECT_EQ(textOf(db.get(), u"CVPORT"), std::to_string(floating));
    EXPECT_EQ(db->getUCSORG(), QeGePoint3d(3, 4, 5));
    EXPECT_TRUE(near(db->getUCSXDIR(), kY));
    EXPECT_TRUE(near(db->getUCSYDIR(), kZ));

    const int overall = setUcs(viewports[0], QeGePoint3d(1, 2, 0), kY, -kX);
    EXPECT_EQ(raisedCode([&] { db->setSysVar(QeString(u"CVPORT"), QeResBuf::newInt16(5003, overall).get()); }), 0);
    EXPECT_EQ(db->getPUCSORG(), QeGePoint3d(1, 2, 0));
    EXPECT_TRUE(near(db->getPUCSXDIR(), kY));
    // The model UCS stays the floating viewport's.
    EXPECT_EQ(db->getUCSORG(), QeGePoint3d(3, 4, 5));
  }
}
#endif

// A new drawing names the host's alternate font in its font table; an empty
// setting names none.
TEST(NewDrawing, HasTheAlternateFontRecord)
{
  ExServices& host = testServices();
  const QeString kept = host.getFONTALT();
  for (const char16_t* alternate : {u"simplex.shx", u""})
  {
    SCOPED_TRACE(QeString(alternate).toUtf8());
    host.setFONTALT(QeString(alternate));
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    QeSmartPtr<QeDbFontTable> fonts = db->fontTable();
    EXPECT_EQ(fonts->has(QeString(u"simplex.shx")), *alternate != 0);
    EXPECT_FALSE(fonts->has(QeString()));
  }
  host.setFONTALT(kept);
}

// The scratch block of the external-reference graph is one anonymous block
// until it is erased; then a new one is made.
TEST(NewDrawing, KeepsOneScratchBlockUntilItIsErased)
{
  QeDbDatabasePtr db(new QeDbDatabase(&testServices()), kQeAdoptRef);
  db->initializeNew(1);
  const QeDbObjectId first = db->scratchBlockId();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(db->scratchBlockId(), first);
  {
    QeDbObjectPtr block = first.openObjectOrThrow(QeDb::kForWrite);
    const QeString name = static_cast<QeDbBlockTableRecord*>(block.get())->getName();
    EXPECT_EQ(name.left(2), QeString(u"*U"));
    EXPECT_GT(name.length(), 2);
    ASSERT_EQ(block->erase(true), 0);
  }
  const QeDbObjectId second = db->scratchBlockId();
  EXPECT_FALSE(second.isErasedOrNull());
  EXPECT_NE(second, first);
}
