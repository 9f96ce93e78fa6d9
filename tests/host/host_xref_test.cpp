// External references: drawings written into a scratch folder, attached
// through their blocks, bound into the host and unloaded again.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbIdMapping.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeFileDependency.h"
#include "database/layouts/QeDbScale.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbXrefOperations.h"
#include "host/ExHostAppServices.h"
#include "kernel/QeRxClass.h"
#include "host_test_support.h"

// Lets GoogleTest print strings as readable text in failure messages. It stands outside the
// unnamed namespace because the lookup goes by the argument's own namespace.
inline void PrintTo(const QeString& text, std::ostream* os)
{
  *os << '"' << text.toUtf8() << '"';
}

namespace
{

// One external reference of a drawing to be written: its block, the path stored in it, and whether
// the model space shows it.
struct XrefBlock
{
  std::string name;
  std::string path;
  // When false the block is defined but no INSERT is written for it, so the host has a reference
  // that nothing places.
  bool placed = true;
};

// A release-12 drawing: layer "0" and one named layer with a dashed
// linetype, a line on that layer and the given external references.
std::string drawing(const std::string& layer, const std::vector<XrefBlock>& xrefs)
{
  // The text is pairs of lines, a group code and then its value. Names and paths are pasted in as
  // they are, so they must not contain line breaks.
  std::string text =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n"
    "0\nTABLE\n2\nLTYPE\n70\n2\n"
    "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n0\n40\n0.0\n"
    "0\nLTYPE\n2\nDASHED\n70\n0\n3\n__ __\n72\n65\n73\n2\n40\n0.75\n49\n0.5\n49\n-0.25\n"
    "0\nENDTAB\n"
    "0\nTABLE\n2\nLAYER\n70\n2\n"
    "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\n" + layer + "\n70\n0\n62\n1\n6\nDASHED\n"
    "0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nBLOCKS\n";
  // Flag 4 in group 70 makes the block an external reference and group 1 carries its path. The
  // block has no entities of its own, since its content comes from the other drawing.
  for (const XrefBlock& xref : xrefs)
    text += "0\nBLOCK\n8\n0\n2\n" + xref.name + "\n70\n4\n10\n0.0\n20\n0.0\n30\n0.0\n3\n" + xref.name + "\n1\n" +
            xref.path + "\n0\nENDBLK\n8\n0\n";
  // The line gives the drawing an entity on the named layer, and through that layer a use of the
  // dashed linetype.
  text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
          "0\nLINE\n8\n" + layer + "\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n31\n0.0\n";
  for (const XrefBlock& xref : xrefs)
    if (xref.placed)
      text += "0\nINSERT\n8\n0\n2\n" + xref.name + "\n10\n0.0\n20\n0.0\n30\n0.0\n";
  text += "0\nENDSEC\n0\nEOF\n";
  return text;
}

// A release-2000 drawing for binding: layers (each with its linetype and
// plot style name), a text style, plot style names, materials, annotation
// scales and external references. Handles are given by the writer.
struct Drawing2000
{
  // The defaults let a layer be given by its name alone: {"0"} is a continuous layer with the plot
  // style Normal.
  struct Layer
  {
    std::string name, linetype = "Continuous", plotStyle = "Normal";
  };
  struct Scale
  {
    std::string name;
    // The two sides of the scale are written separately, so 1 and 50 stand for 1:50 whatever the
    // name says.
    double paper = 1.0, drawing = 1.0;
  };
  std::vector<Layer> layers;
  std::vector<std::string> linetypes;   // besides Continuous
  std::vector<std::string> plotStyles;  // besides Normal
  std::vector<std::string> materials;
  std::vector<Scale> scales;
  std::vector<XrefBlock> xrefs;
  std::string textStyle = "Notes";
  std::string shapeFile;  // a shape-file style "Shapes" when set

  // Writes the sections in file order and gives out handles on the way. Objects that refer to each
  // other across sections have their handles drawn first and kept in locals, because a table may
  // name an object that is written much later. The result depends on the lists alone, so equal
  // drawings give equal text.
  std::string text() const
  {
    std::string out;
    // Handles start at hexadecimal 100, above the fixed ones used for the tables and the root
    // dictionary (1, 2, 3, 5 and C), so the two groups cannot collide. They must stay below the
    // FFFF announced as the next free handle.
    int next = 0x100;
    // Each call uses up a handle, so a value needed in two places has to be stored: the first call
    // gives "100", the second "101".
    auto handle = [&next]() {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%X", next++);
      return std::string(buffer);
    };
    // Appends one code and value pair to the output. The calls below are joined by the comma
    // operator, which runs them left to right, so the pairs land in the order written.
    auto g = [&out](int code, const std::string& value) { out += std::to_string(code) + "\n" + value + "\n"; };
    std::map<std::string, std::string> styleHandles;
    // Drawn before any section is written: layers point at plot style names in the tables, while
    // the dictionary and its placeholders follow only in the objects section.
    const std::string plotStyleDict = handle(), normal = handle();
    // Normal is entered here and must not be listed in plotStyles again, or the map would hold
    // another handle for it than the one written as the dictionary's default.
    styleHandles["Normal"] = normal;
    for (const std::string& name : plotStyles)
      styleHandles[name] = handle();
    g(0, "SECTION"), g(2, "HEADER"), g(9, "$ACADVER"), g(1, "AC1015"), g(9, "$HANDSEED"), g(5, "FFFF"),
      g(0, "ENDSEC");
    g(0, "SECTION"), g(2, "TABLES");
    g(0, "TABLE"), g(2, "LTYPE"), g(5, "5"), g(100, "AcDbSymbolTable"), g(70, "1");
    std::map<std::string, std::string> ltypeHandles;
    // The list is built by a lambda called on the spot, with Continuous put before the drawing's
    // own linetypes. The loop keeps the returned vector alive until it ends.
    for (const std::string& name : [&] {
           std::vector<std::string> all{"Continuous"};
           all.insert(all.end(), linetypes.begin(), linetypes.end());
           return all;
         }())
    {
      ltypeHandles[name] = handle();
      g(0, "LTYPE"), g(5, ltypeHandles[name]), g(100, "AcDbSymbolTableRecord"), g(100, "AcDbLinetypeTableRecord"),
        g(2, name), g(70, "0"), g(3, name == "Continuous" ? "Solid line" : "__ __"), g(72, "65");
      // Continuous has no pattern elements. Any other linetype gets a dash of 0.5 and a gap of
      // 0.25, which add up to the pattern length of 0.75 in group 40; in this format each element
      // is followed by its own group 74.
      if (name == "Continuous")
        g(73, "0"), g(40, "0.0");
      else
        g(73, "2"), g(40, "0.75"), g(49, "0.5"), g(74, "0"), g(49, "-0.25"), g(74, "0");
    }
    g(0, "ENDTAB");
    g(0, "TABLE"), g(2, "LAYER"), g(5, "2"), g(100, "AcDbSymbolTable"), g(70, "1");
    // Layer "0" goes first and the drawing's own layers after it. The last of the list later
    // carries the line, so a drawing without layers of its own has its line on "0".
    std::vector<Layer> all{{"0"}};
    all.insert(all.end(), layers.begin(), layers.end());
    // A layer may name only Normal or a style listed in plotStyles; for another name the lookup
    // throws std::out_of_range instead of writing a dangling handle.
    for (const Layer& layer : all)
      g(0, "LAYER"), g(5, handle()), g(100, "AcDbSymbolTableRecord"), g(100, "AcDbLayerTableRecord"), g(2, layer.name),
        g(70, "0"), g(62, "7"), g(6, layer.linetype), g(390, styleHandles.at(layer.plotStyle));
    g(0, "ENDTAB");
    g(0, "TABLE"), g(2, "STYLE"), g(5, "3"), g(100, "AcDbSymbolTable"), g(70, "1");
    g(0, "STYLE"), g(5, handle()), g(100, "AcDbSymbolTableRecord"), g(100, "AcDbTextStyleTableRecord"),
      g(2, textStyle), g(70, "0"), g(40, "0.0"), g(41, "1.0"), g(50, "0.0"), g(71, "0"), g(42, "0.2"), g(3, "txt"),
      g(4, "");
    // Flag 1 in group 70 makes this style a shape-file entry, with the file in group 3. An
    // ordinary text style is written above in either case.
    if (!shapeFile.empty())
      g(0, "STYLE"), g(5, handle()), g(100, "AcDbSymbolTableRecord"), g(100, "AcDbTextStyleTableRecord"),
        g(2, "Shapes"), g(70, "1"), g(40, "0.0"), g(41, "1.0"), g(50, "0.0"), g(71, "0"), g(42, "0.2"),
        g(3, shapeFile), g(4, "");
    g(0, "ENDTAB");
    g(0, "TABLE"), g(2, "BLOCK_RECORD"), g(5, "1"), g(100, "AcDbSymbolTable"), g(70, "2");
    // Kept because the block records, the BLOCK entries and the entities all name these two as
    // owners.
    const std::string model = handle(), paper = handle();
    // Runs parallel to xrefs: the handle at an index belongs to the reference at the same index,
    // and the blocks section relies on that.
    std::vector<std::string> xrefHandles;
    g(0, "BLOCK_RECORD"), g(5, model), g(100, "AcDbSymbolTableRecord"), g(100, "AcDbBlockTableRecord"),
      g(2, "*Model_Space");
    g(0, "BLOCK_RECORD"), g(5, paper), g(100, "AcDbSymbolTableRecord"), g(100, "AcDbBlockTableRecord"),
      g(2, "*Paper_Space");
    for (const XrefBlock& xref : xrefs)
    {
      xrefHandles.push_back(handle());
      g(0, "BLOCK_RECORD"), g(5, xrefHandles.back()), g(100, "AcDbSymbolTableRecord"),
        g(100, "AcDbBlockTableRecord"), g(2, xref.name);
    }
    g(0, "ENDTAB"), g(0, "ENDSEC");
    g(0, "SECTION"), g(2, "BLOCKS");
    // Writes a BLOCK and its ENDBLK, both owned by the given block record and each with a handle
    // of its own. The path is left out when empty, as it is for the two layout blocks.
    auto block = [&](const std::string& owner, const std::string& name, int flags, const std::string& path) {
      g(0, "BLOCK"), g(5, handle()), g(330, owner), g(100, "AcDbEntity"), g(8, "0"), g(100, "AcDbBlockBegin"),
        g(2, name), g(70, std::to_string(flags)), g(10, "0.0"), g(20, "0.0"), g(30, "0.0"), g(3, name);
      if (!path.empty())
        g(1, path);
      g(0, "ENDBLK"), g(5, handle()), g(330, owner), g(100, "AcDbEntity"), g(8, "0"), g(100, "AcDbBlockEnd");
    };
    block(model, "*Model_Space", 0, "");
    block(paper, "*Paper_Space", 0, "");
    // The owner is the block record written for the same reference in the tables; flag 4 marks the
    // block as external.
    for (std::size_t i = 0; i < xrefs.size(); ++i)
      block(xrefHandles[i], xrefs[i].name, 4, xrefs[i].path);
    g(0, "ENDSEC");
    g(0, "SECTION"), g(2, "ENTITIES");
    // Placed on the last layer of the list so that a layer of the drawing's own is in use.
    g(0, "LINE"), g(5, handle()), g(330, model), g(100, "AcDbEntity"), g(8, all.back().name), g(100, "AcDbLine"),
      g(10, "0.0"), g(20, "0.0"), g(30, "0.0"), g(11, "1.0"), g(21, "1.0"), g(31, "0.0");
    // Only placed references get an INSERT, owned by the model space record; the others remain as
    // bare blocks.
    for (const XrefBlock& xref : xrefs)
      if (xref.placed)
        g(0, "INSERT"), g(5, handle()), g(330, model), g(100, "AcDbEntity"), g(8, "0"), g(100, "AcDbBlockReference"),
          g(2, xref.name), g(10, "0.0"), g(20, "0.0"), g(30, "0.0");
    g(0, "ENDSEC");
    g(0, "SECTION"), g(2, "OBJECTS");
    // Drawn ahead because the root dictionary written next names both dictionaries before they
    // appear.
    const std::string materialDict = handle(), scaleDict = handle();
    g(0, "DICTIONARY"), g(5, "C"), g(330, "0"), g(100, "AcDbDictionary"), g(281, "1");
    g(3, "ACAD_MATERIAL"), g(350, materialDict), g(3, "ACAD_PLOTSTYLENAME"), g(350, plotStyleDict);
    g(3, "ACAD_SCALELIST"), g(350, scaleDict);
    // This dictionary has a default entry: group 340 names the placeholder of Normal, which must
    // therefore be among the entries.
    g(0, "ACDBDICTIONARYWDFLT"), g(5, plotStyleDict), g(330, "C"), g(100, "AcDbDictionary"), g(281, "1");
    // The map yields the names sorted, not in the order given. The loop for the placeholders walks
    // the same map, so an entry and its object agree on the handle.
    for (const auto& [name, h] : styleHandles)
      g(3, name), g(350, h);
    g(100, "AcDbDictionaryWithDefault"), g(340, normal);
    for (const auto& entry : styleHandles)
      g(0, "ACDBPLACEHOLDER"), g(5, entry.second), g(330, plotStyleDict);
    // Filled while the dictionary's entries are written and read by index for the objects after
    // it, since the dictionary has to be complete before its first object begins.
    std::vector<std::string> materialHandles;
    g(0, "DICTIONARY"), g(5, materialDict), g(330, "C"), g(100, "AcDbDictionary"), g(281, "1");
    for (const std::string& name : materials)
      materialHandles.push_back(handle()), g(3, name), g(350, materialHandles.back());
    for (std::size_t i = 0; i < materials.size(); ++i)
      g(0, "MATERIAL"), g(5, materialHandles[i]), g(330, materialDict), g(100, "AcDbMaterial"), g(1, materials[i]);
    std::vector<std::string> scaleHandles;
    g(0, "DICTIONARY"), g(5, scaleDict), g(330, "C"), g(100, "AcDbDictionary"), g(281, "1");
    // The entries are keyed A0, A1 and so on, while the scale's visible name is stored in the
    // object. Two scales can thus share a name without clashing as keys.
    for (std::size_t i = 0; i < scales.size(); ++i)
      scaleHandles.push_back(handle()), g(3, "A" + std::to_string(i)), g(350, scaleHandles.back());
    // std::to_string writes six decimals, so 50 becomes "50.000000".
    for (std::size_t i = 0; i < scales.size(); ++i)
      g(0, "SCALE"), g(5, scaleHandles[i]), g(330, scaleDict), g(100, "AcDbScale"), g(70, "0"), g(300, scales[i].name),
        g(140, std::to_string(scales[i].paper)), g(141, std::to_string(scales[i].drawing)), g(290, "0");
    g(0, "ENDSEC"), g(0, "EOF");
    return out;
  }
};

// Hears the external-reference load events, in order.
class LoadEvents : public QeRxEventReactor
{
public:
  // Counting does nothing because the reactor is a member of the test fixture, which decides how
  // long it lives; a release from the engine must not delete it.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  // Every handler adds its word with a space after it, so a complete load reads "begin cloned end
  // " and one comparison checks both the events and their order.
  void xrefLoadBegin(QeDbDatabase*, const QeString&, QeDbDatabase*) override { heard += "begin "; }
  void xrefLoadCloned(QeDbDatabase*, QeDbDatabase*) override { heard += "cloned "; }
  void xrefLoadAbort(QeDbDatabase*) override { heard += "abort "; }
  void xrefLoadEnd(QeDbDatabase*) override { heard += "end "; }
  std::string heard;
};

// Declared ahead because the fixture's openHost takes it by reference, while its definition stands
// after the fixture.
struct HostAndPart;

// Gives each test an empty scratch folder, a list of the warnings raised and, on request, the load
// events. The static helpers read tables and dictionaries into plain sets of names, so a test can
// compare a database's state before and after an operation.
class XrefTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The sink captures this fixture but is stored in the services object, which outlives it.
    // TearDown has to clear it, or a later warning would write into a destroyed test.
    testServices().setWarningSink([this](QeResult, const QeString& text) { warnings.push_back(text.toUtf8()); });
  }
  void TearDown() override { testServices().setWarningSink(nullptr); }

  // The name is taken below the scratch folder. The returned pointer adopts the reference that
  // opening hands out, so the database goes when the last pointer to it does.
  QeDbDatabasePtr open(const std::string& name)
  {
    return QeDbDatabasePtr(testServices().openDrawingFile(QeString::fromUtf8(folder.file(name))), kQeAdoptRef);
  }
  // Finds a block by name and opens it, for writing unless told otherwise. The result is null when
  // the name is not there or the block cannot be opened, so tests also use it to ask whether a
  // block exists. Callers release the pointer before they open the same block in another mode.
  static QeSmartPtr<QeDbBlockTableRecord> block(QeDbDatabase* db, const char16_t* name,
                                                int mode = QeDb::kForWrite)
  {
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId id = QeDbSymbolTable::cast(table.get())->getIdAt(QeString(name));
    QeDbObjectPtr object;
    // The null test comes first, so a name that was not found is not opened at all.
    if (id.isNull() || id.openObject(object, mode) != 0)
      return QeSmartPtr<QeDbBlockTableRecord>();
    return QeDbBlockTableRecord::cast(object.get());
  }
  // The names of the live records of a table.
  static std::set<std::string> names(const QeDbObjectId& tableId)
  {
    // A set makes the comparison independent of the order in the table.
    std::set<std::string> out;
    QeDbObjectPtr object = tableId.openObjectOrThrow(QeDb::kForRead);
    QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get()); !it->done(); it->step())
      out.insert(it->getRecord()->getName().toUtf8());
    return out;
  }
  // Joins the layer, linetype and block names into one snapshot. The tables are not kept apart, so
  // a name present in two of them counts once, and text styles and dictionaries are not covered.
  static std::set<std::string> everyName(QeDbDatabase* db)
  {
    std::set<std::string> out;
    for (const QeDbObjectId& table : {db->layerTableId(), db->linetypeTableId(), db->blockTableId()})
      for (const std::string& name : names(table))
        out.insert(name);
    return out;
  }

  // The names of a dictionary's entries.
  static std::set<std::string> entries(const QeDbObjectId& dictionaryId)
  {
    // Collects the keys under which the objects are stored, which need not be the objects' own
    // names: the scales written above are keyed A0 and A1.
    std::set<std::string> out;
    QeDbObjectPtr object = dictionaryId.openObjectOrThrow(QeDb::kForRead);
    QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary.get(), 1); !it->done(); it->next())
      out.insert(it->name().toUtf8());
    return out;
  }
  // The names of the scales of the scale list, in storage order.
  static std::vector<std::string> scaleNames(QeDbDatabase* db)
  {
    // Reads the name from each scale object, not its key. A vector is used so that two scales of
    // the same name would both show up.
    std::vector<std::string> out;
    QeDbObjectPtr object = db->scaleListDictionaryId().openObjectOrThrow(QeDb::kForRead);
    QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary.get(), 1); !it->done(); it->next())
      out.push_back(QeDbScalePtr::cast(it->getObject().get())->name().toUtf8());
    return out;
  }
  // Gives the id without opening the record, so a test can choose which database's table to ask
  // and then see where the id leads.
  static QeDbObjectId recordId(const QeDbObjectId& tableId, const char16_t* name)
  {
    QeDbObjectPtr table = tableId.openObjectOrThrow(QeDb::kForRead);
    return QeDbSymbolTable::cast(table.get())->getIdAt(QeString(name));
  }
  // The three drawings written (the inner one in "sub") and the host opened.
  QeDbDatabasePtr openHost(const HostAndPart& drawings);
  // The assertion returns from this function alone, leaving the flag false, so a reactor that was
  // not added is not removed later either.
  void attachEvents()
  {
    QeSmartPtr<QeRxEvent> service = GetRxEventService();
    ASSERT_TRUE(service);
    service->addReactor(&events);
    listening = true;
  }
  // The body runs before the members are destroyed, so the reactor is taken off the engine's list
  // while it still exists. This happens even after a test that stopped at a failed assertion.
  ~XrefTest() override
  {
    if (listening)
      GetRxEventService()->removeReactor(&events);
  }

  // The databases are locals of the test bodies and so are closed before the fixture removes the
  // folder with their files.
  TempFolder folder;
  std::vector<std::string> warnings;
  LoadEvents events;
  bool listening = false;
};

// A host and the part it attaches, each with its own plot style names,
// materials and scales.
struct HostAndPart
{
  // The host attaches the part and the part attaches the inner drawing. Names overlap on purpose,
  // so that one load meets objects that are new, equal and in conflict.
  Drawing2000 host, part, inner;
  HostAndPart()
  {
    host.layers = {{"Walls"}};
    // The part has this name too, so it must be shared, while its "Steel" is new to the host.
    host.materials = {"Shared"};
    // The host's "1:50" really is 1 to 100 and the part's is 1 to 50: the same name for different
    // scales, which forces a renamed copy. "1:1" is equal in both.
    host.scales = {{"1:1", 1, 1}, {"1:50", 1, 100}};
    host.xrefs = {{"part", "part.dxf"}};
    // Layer1 uses the plot style the host lacks; Layer2 falls back to Normal and is the one layer
    // using DOTTED.
    part.layers = {{"Layer1", "DASHED", "Thin"}, {"Layer2", "DOTTED"}};
    part.linetypes = {"DASHED", "DOTTED"};
    part.plotStyles = {"Thin"};
    part.materials = {"Steel", "Shared"};
    part.scales = {{"1:1", 1, 1}, {"1:50", 1, 50}};
    part.xrefs = {{"inner", "sub/inner.dxf"}};
    inner.layers = {{"InnerLayer"}};
  }
};

QeDbDatabasePtr XrefTest::openHost(const HostAndPart& drawings)
{
  // The path of the inner drawing is relative to the part, which lies beside the host, so the
  // folder has to be below that one.
  std::filesystem::create_directories(folder.path() / "sub");
  folder.write("host.dxf", drawings.host.text());
  folder.write("part.dxf", drawings.part.text());
  folder.write("sub/inner.dxf", drawings.inner.text());
  return open("host.dxf");
}

} // namespace

// The part's layers and what they use come into the host as records of the
// part; the part's own ids lead to them; its nested reference becomes a
// host block with a path relative to the host; unloading takes it all away.
TEST_F(XrefTest, ResolvingBindsThePartAndUnloadingGivesItBack)
{
  std::filesystem::create_directories(folder.path() / "sub");
  folder.write("host.dxf", drawing("Walls", {{"part", "part.dxf"}}));
  // The nested path is written with a backslash; further down it is expected back with a forward
  // slash.
  folder.write("part.dxf", drawing("Layer1", {{"inner", "sub\\inner.dxf"}}));
  folder.write("sub/inner.dxf", drawing("InnerLayer", {}));
  QeDbDatabasePtr host = open("host.dxf");
  ASSERT_TRUE(host);
  // With VISRETAIN off, unloading erases the part's layers and linetypes. With it on they would
  // stay and the comparison with the first snapshot would fail.
  host->setVISRETAIN(false);
  // Taken before the part is resolved, as the state that the unload has to restore.
  const std::set<std::string> before = everyName(host.get());

  QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
  ASSERT_TRUE(part);
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  // The load must not leave a transaction open on the host.
  EXPECT_EQ(host->numActiveTransactions(), 0);
  QeDbDatabase* loaded = qedbblock::xrefDatabase(part.get());
  ASSERT_TRUE(loaded);
  // In these tests the status is 1 for a resolved reference, 2 for an unloaded one and 4 for one
  // whose file was not found.
  EXPECT_EQ(qedbblock::xrefStatus(part.get()), 1);
  const std::set<std::string> layers = names(host->layerTableId());
  EXPECT_TRUE(layers.count("part|Layer1"));
  // Layer "0" is not copied under the part's prefix; the part's own id for it leads to the host's
  // layer "0", as the loop below shows.
  EXPECT_FALSE(layers.count("part|0"));
  EXPECT_TRUE(names(host->linetypeTableId()).count("part|DASHED"));
  EXPECT_TRUE(warnings.empty());

  // The part's own layer ids open the host's records of them.
  {
    // The inner scope lets go of the part's table and the layers before the part is unloaded.
    std::set<std::string> seen;
    QeDbObjectPtr table = loaded->layerTableId().openObjectOrThrow(QeDb::kForRead);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(QeDbSymbolTable::cast(table.get()).get());
         !it->done(); it->step())
    {
      QeDbObjectPtr layer = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
      // The id comes from the part's table, yet the object opened through it belongs to the host:
      // ids of bound records are redirected.
      EXPECT_EQ(layer->database(), host.get());
      seen.insert(QeDbSymbolTableRecord::cast(layer.get())->getName().toUtf8());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"0", "part|Layer1"}));
  }

  QeSmartPtr<QeDbBlockTableRecord> inner = block(host.get(), u"inner");
  ASSERT_TRUE(inner);
  EXPECT_TRUE(qedbblock::isExternalReference(inner.get()));
  EXPECT_EQ(qedbblock::xrefPath(inner.get()), QeString(u"sub/inner.dxf"));
  EXPECT_EQ(qedbblock::nestedReferenceIds(part.get()), std::vector<QeDbObjectId>{inner->objectId()});
  // Unloading erases this block, which came in with the part, so the test must not still hold it.
  inner.release();

  ASSERT_EQ(qedbUnloadXrefBlock(part.get()), 0);
  EXPECT_EQ(qedbblock::xrefDatabase(part.get()), nullptr);
  EXPECT_EQ(qedbblock::xrefStatus(part.get()), 2);
  // Layers, linetypes and the nested block have all gone, while the host's own names are
  // untouched.
  EXPECT_EQ(everyName(host.get()), before);
  // Loading again after the unload brings the part back.
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  EXPECT_TRUE(names(host->layerTableId()).count("part|Layer1"));
}

// A wblock of a reference to an attached drawing brings the drawing's nested
// reference with it, and the copied block still names it as nested.
TEST_F(XrefTest, AWblockedReferenceBringsItsNestedReferenceAlong)
{
  std::filesystem::create_directories(folder.path() / "sub");
  folder.write("host.dxf", drawing("Walls", {{"part", "part.dxf"}}));
  folder.write("part.dxf", drawing("Layer1", {{"inner", "sub/inner.dxf"}}));
  folder.write("sub/inner.dxf", drawing("InnerLayer", {}));
  QeDbDatabasePtr host = open("host.dxf");
  ASSERT_TRUE(host);
  // The ids outlive the scope below, so the blocks can be closed before cloning and still be
  // looked up in the mapping afterwards.
  QeDbObjectId partId, innerId;
  {
    QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
    ASSERT_TRUE(part);
    ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
    partId = part->objectId();
    innerId = recordId(host->blockTableId(), u"inner");
    ASSERT_EQ(qedbblock::nestedReferenceIds(part.get()), std::vector<QeDbObjectId>{innerId});
  }
  QeDbObjectIdArray references;
  {
    // The model space holds a line and one INSERT; the cast passes over the line, so exactly one
    // reference is collected. Neither block is put in the list, so both have to come along through
    // the reference.
    QeDbObjectPtr space = host->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    for (auto it = qedbblock::makeIterator(QeDbBlockTableRecord::cast(space.get()).get()); !it->done(); it->step())
      if (QeDbBlockReference::cast(it->entity().get()))
        references.append(it->objectId());
  }
  ASSERT_EQ(references.length(), 1u);

  QeDbDatabasePtr other(new QeDbDatabase(&testServices()), kQeAdoptRef);
  other->initializeNew(1);
  QeDbIdMapping map;
  host->wblockCloneObjects(references, other->modelSpaceId(), map, 1);
  // Looks up the counterpart of a host id and gives a null id when the mapping has none. The
  // pair's value is read only after the lookup has succeeded.
  const auto cloneIn = [&map](const QeDbObjectId& id) {
    QeDbIdPair pair(id);
    return map.compute(pair) ? pair.value() : QeDbObjectId();
  };
  const QeDbObjectId partCopy = cloneIn(partId), innerCopy = cloneIn(innerId);
  // A block left out of the copy, or mapped to itself, would not have the new database here.
  ASSERT_EQ(partCopy.database(), other.get());
  ASSERT_EQ(innerCopy.database(), other.get());
  // The block found by name is the very one the mapping gives, so the name leads to the clone.
  EXPECT_EQ(recordId(other->blockTableId(), u"inner"), innerCopy);
  QeSmartPtr<QeDbBlockTableRecord> copy = block(other.get(), u"part", QeDb::kForRead);
  ASSERT_TRUE(copy);
  // The nested list has to name the copy of the inner block; the host's id carried over unchanged
  // would fail here.
  EXPECT_EQ(qedbblock::nestedReferenceIds(copy.get()), std::vector<QeDbObjectId>{innerCopy});
  QeSmartPtr<QeDbBlockTableRecord> innerBlock = block(other.get(), u"inner", QeDb::kForRead);
  ASSERT_TRUE(innerBlock);
  EXPECT_TRUE(qedbblock::isExternalReference(innerBlock.get()));
  EXPECT_EQ(qedbblock::xrefPath(innerBlock.get()), QeString(u"sub/inner.dxf"));
}

// A reference is loaded when it is first needed (drawing asks through
// resolveIfNeeded, holding the block open for read); one unloaded, already
// found missing or resolved is not tried. Each attached drawing is among the
// files the host lists.
TEST_F(XrefTest, AReferenceIsLoadedWhenFirstNeededAndListedAsAFile)
{
  // "part" and "off" name the same file, and "gone" is a missing file that nothing places.
  folder.write("host.dxf", drawing("Walls", {{"part", "part.dxf"}, {"off", "part.dxf"}, {"gone", "gone.dxf", false}}));
  folder.write("part.dxf", drawing("Layer1", {}));
  QeDbDatabasePtr host = open("host.dxf");
  ASSERT_TRUE(host);
  QeFileDependencyManagerPtr files = qedbFileDependencyManager(host.get());
  QeFileDependencyInfoPtr entry;
  ASSERT_EQ(files->entryByKey(QeString(u"Acad:XRef"), QeString(u"part.dxf"), entry, true), 0);
  // One entry serves both blocks that name part.dxf, and its count says two.
  EXPECT_EQ(entry->referenceCount.load(), 2);
  EXPECT_EQ(files->entryByKey(QeString(u"Acad:XRef"), QeString(u"gone.dxf"), entry, true), 0);

  // The block opened for writing is a temporary that ends with this statement, so the next line
  // can open it for reading.
  qedbblock::setUnloaded(block(host.get(), u"off").get(), true);
  QeSmartPtr<QeDbBlockTableRecord> off = block(host.get(), u"off", QeDb::kForRead);
  // Zero here means there was nothing to do, not that the drawing was loaded; the status shows it
  // is still unloaded.
  EXPECT_EQ(qedbblock::resolveIfNeeded(off.get()), 0);
  EXPECT_EQ(qedbblock::xrefStatus(off.get()), 2);
  off.release();

  QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part", QeDb::kForRead);
  ASSERT_EQ(qedbblock::resolveIfNeeded(part.get()), 0);
  EXPECT_EQ(qedbblock::xrefStatus(part.get()), 1);
  // Walking a resolved reference block yields the attached drawing's entities, so the first one
  // belongs to the loaded database and not to the host.
  auto it = qedbblock::makeIterator(part.get());
  ASSERT_FALSE(it->done());
  EXPECT_EQ(it->entity()->database(), qedbblock::xrefDatabase(part.get()));
  // Resolved: asking again loads nothing more.
  QeDbDatabase* loaded = qedbblock::xrefDatabase(part.get());
  EXPECT_EQ(qedbblock::resolveIfNeeded(part.get()), 0);
  EXPECT_EQ(qedbblock::xrefDatabase(part.get()), loaded);
  part.release();

  QeSmartPtr<QeDbBlockTableRecord> gone = block(host.get(), u"gone", QeDb::kForRead);
  // The first request tries the file and reports it missing. The second returns zero because the
  // mark now keeps it from being tried again.
  EXPECT_EQ(qedbblock::resolveIfNeeded(gone.get()), eQeFileNotFound);
  // Unreferenced (3) comes before not found in the status: the mark says it.
  EXPECT_TRUE(qedbBlockImpl(gone.get())->hasState(QeDbBlockState::kNotFound));
  EXPECT_EQ(qedbblock::resolveIfNeeded(gone.get()), 0);
  // Released from reading so that the block can be opened for writing and erased.
  gone.release();

  // An erased reference block no longer counts among the files.
  block(host.get(), u"gone")->erase();
  EXPECT_EQ(files->entryByKey(QeString(u"Acad:XRef"), QeString(u"gone.dxf"), entry, true), 26);
}

// A drawing found along the attach path is not loaded again: the nested
// reference that would close the circle is broken with one warning, both
// when it points back at the host and when two references of the host
// point at each other.
TEST_F(XrefTest, CircularReferencesAreBrokenOnce)
{
  // The smallest circle: the host is a.dxf itself, its reference b points back at it.
  folder.write("a.dxf", drawing("LA", {{"b", "b.dxf"}}));
  folder.write("b.dxf", drawing("LB", {{"a", "a.dxf"}}));
  {
    QeDbDatabasePtr host = open("a.dxf");
    ASSERT_TRUE(host);
    QeSmartPtr<QeDbBlockTableRecord> b = block(host.get(), u"b");
    ASSERT_EQ(qedbResolveXrefBlock(b.get()), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Breaking circular reference from \"current drawing\" to \"a\"");
    // The broken reference leaves neither a block in the host nor an entry in b's nested list.
    EXPECT_FALSE(block(host.get(), u"a"));
    EXPECT_TRUE(qedbblock::nestedReferenceIds(b.get()).empty());
  }
  // The first half left its warning in the list, and the counts below start from none.
  warnings.clear();
  folder.write("h.dxf", drawing("LH", {{"a", "a.dxf"}, {"b", "b.dxf"}}));
  QeDbDatabasePtr host = open("h.dxf");
  ASSERT_TRUE(host);
  QeSmartPtr<QeDbBlockTableRecord> a = block(host.get(), u"a");
  QeSmartPtr<QeDbBlockTableRecord> b = block(host.get(), u"b");
  // Resolving a meets its nested b, which the host already has as a block, so that block is used
  // and no warning is due yet.
  ASSERT_EQ(qedbResolveXrefBlock(a.get()), 0);
  EXPECT_TRUE(warnings.empty());
  // Only now is the circle closed, from b back to a, so the link from b is the one dropped while a
  // keeps its link to b.
  ASSERT_EQ(qedbResolveXrefBlock(b.get()), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Breaking circular reference from \"b\" to \"a\"");
  EXPECT_EQ(qedbblock::nestedReferenceIds(a.get()), std::vector<QeDbObjectId>{b->objectId()});
  EXPECT_TRUE(qedbblock::nestedReferenceIds(b.get()).empty());

  // The graph's node classes make their nodes as the running engine has them.
  for (QeRxClass* cls : {QeDbGraphNode::desc(), QeDbXrefGraphNode::desc()}) {
    ASSERT_TRUE(cls);
    // The instance must report the class it was made from and also be a graph node as a C++
    // object; a wrong factory could pass one check and fail the other.
    QeRxObjectPtr made = cls->newInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->classDescriptor(), cls);
    EXPECT_TRUE(dynamic_cast<QeDbGraphNode*>(made.get()));
  }
}

// A missing drawing and a damaged one fail that block only, with its state
// saying why, and leave the host as it was.
TEST_F(XrefTest, ADrawingThatCannotBeLoadedFailsItsBlockOnly)
{
  folder.write("host.dxf", drawing("Walls", {{"gone", "gone.dxf"}, {"broken", "broken.dxf"}}));
  // The file exists but breaks off inside a table, with text where a number is due, so it is found
  // and then fails in reading.
  folder.write("broken.dxf", "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\nnot a number\n");
  QeDbDatabasePtr host = open("host.dxf");
  ASSERT_TRUE(host);
  const std::set<std::string> before = everyName(host.get());
  // Attached after the host is open, so what is heard comes from resolving its references.
  attachEvents();
  QeSmartPtr<QeDbBlockTableRecord> gone = block(host.get(), u"gone");
  EXPECT_EQ(qedbResolveXrefBlock(gone.get()), eQeFileNotFound);
  EXPECT_EQ(qedbblock::xrefStatus(gone.get()), 4);
  // A file that is not found fails before the load is announced, so nothing is heard.
  EXPECT_EQ(events.heard, "");
  QeSmartPtr<QeDbBlockTableRecord> broken = block(host.get(), u"broken");
  EXPECT_NE(qedbResolveXrefBlock(broken.get()), 0);
  // The damaged file is reported by an abort without a begin before it.
  EXPECT_EQ(events.heard, "abort ");
  EXPECT_EQ(qedbblock::xrefDatabase(broken.get()), nullptr);
  EXPECT_EQ(host->numActiveTransactions(), 0);
  // Neither failure may leave a half-bound layer, linetype or block in the host.
  EXPECT_EQ(everyName(host.get()), before);
}

// Relative paths with either separator are looked for beside the host
// drawing and stay relative to it.
TEST_F(XrefTest, DrawingsAreLocatedBesideTheHost)
{
  std::filesystem::create_directories(folder.path() / "sub");
  folder.write("host.dxf", drawing("Walls", {}));
  folder.write("sub/inner.dxf", drawing("InnerLayer", {}));
  // Opened the way the program opens drawings, and read by the database itself.
  QeDbDatabasePtr opened = open("host.dxf");
  ASSERT_TRUE(opened);
  // The second way builds an empty database and reads the file into it. Both must know the
  // drawing's folder, or relative paths could not be resolved beside it.
  QeDbDatabasePtr read(testServices().newDrawingDatabase(false), kQeAdoptRef);
  read->readFile(QeString::fromUtf8(folder.file("host.dxf")));
  const std::string expected = folder.file("sub/inner.dxf");
  for (QeDbDatabase* host : {opened.get(), read.get()})
  {
    SCOPED_TRACE(host == read.get() ? "readFile" : "openDrawingFile");
    for (const char16_t* given : {u"sub/inner.dxf", u"sub\\inner.dxf", u"./sub/inner.dxf", u"sub/../sub/inner.dxf"})
    {
      // A new string for each spelling, because the call rewrites the path it is given.
      QeString path(given);
      const QeString found = qedbLocateXrefDrawing(path, host, host);
      // Both sides are brought to canonical form, since the temporary folder may itself be reached
      // through a symbolic link.
      EXPECT_EQ(std::filesystem::weakly_canonical(found.toUtf8()), std::filesystem::weakly_canonical(expected))
        << QeString(given).toUtf8();
      // The path handed in is rewritten to one relative form: "sub/../sub/inner.dxf" also comes
      // back as "sub/inner.dxf".
      EXPECT_EQ(path, QeString(u"sub/inner.dxf")) << QeString(given).toUtf8();
    }
    QeString missing(u"nowhere/none.dxf");
    // A drawing that is not there gives an empty path and not an error.
    EXPECT_TRUE(qedbLocateXrefDrawing(missing, host, host).isEmpty());
  }
}

// The part's plot style names, materials and scales come with it: a name
// the host lacks gets a placeholder entry, a material the host has is
// shared and the other copied, equal scales merge and the others take the
// "_XREF" name. The load is announced begin, cloned, end.
TEST_F(XrefTest, BindingBringsPlotStyleNamesMaterialsAndScales)
{
  HostAndPart drawings;
  QeDbDatabasePtr host = openHost(drawings);
  ASSERT_TRUE(host);
  host->setVISRETAIN(false);
  attachEvents();
  QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
  ASSERT_TRUE(part);
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  EXPECT_EQ(events.heard, "begin cloned end ");
  EXPECT_EQ(host->numActiveTransactions(), 0);
  QeDbDatabase* loaded = qedbblock::xrefDatabase(part.get());
  ASSERT_TRUE(loaded);

  const std::set<std::string> layers = names(host->layerTableId());
  EXPECT_TRUE(layers.count("part|Layer1") && layers.count("part|Layer2"));
  EXPECT_TRUE(names(host->linetypeTableId()).count("part|DASHED"));

  const std::set<std::string> plotStyles = entries(host->plotStyleNameDictionaryId());
  EXPECT_TRUE(plotStyles.count("Normal") && plotStyles.count("Thin"));
  {
    // The layer's plot style must be the host's own entry for "Thin", compared by id, and not the
    // id it had in the part.
    QeDbObjectPtr layer = recordId(host->layerTableId(), u"part|Layer1").openObjectOrThrow(QeDb::kForRead);
    QeDbObjectPtr dictionary = host->plotStyleNameDictionaryId().openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbLayerRecord*>(layer.get())->plotStyleNameId(),
              QeDbDictionaryPtr::cast(dictionary.get())->getIdAt(QeString(u"Thin")));
  }

  const std::set<std::string> materials = entries(host->materialDictionaryId());
  EXPECT_TRUE(materials.count("Shared") && materials.count("Steel"));
  // The part's material ids lead to the host's materials.
  for (const char16_t* name : {u"Shared", u"Steel"})
  {
    // The name is looked up in the part's dictionary, so the id is the part's, while the material
    // opened through it is the host's.
    QeDbObjectPtr dictionary = loaded->materialDictionaryId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId id = QeDbDictionaryPtr::cast(dictionary.get())->getIdAt(QeString(name));
    QeDbObjectPtr material = id.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(material->database(), host.get()) << QeString(name).toUtf8();
  }

  std::vector<std::string> scales = scaleNames(host.get());
  // Sorted so that the check does not depend on where the new scale was put in the list.
  std::sort(scales.begin(), scales.end());
  // Four scales become three: the two "1:1" merge, while the part's "1:50" differs from the host's
  // 1 to 100 and is added as "1:50_XREF".
  EXPECT_EQ(scales, (std::vector<std::string>{"1:1", "1:50", "1:50_XREF"}));
}

// Reresolving clones again what the attached drawing gained; releasing the
// mapping lets the drawing's ids lead to its own objects again.
TEST_F(XrefTest, ReresolvingBringsWhatThePartGainedAndReleasingEndsTheRedirect)
{
  HostAndPart drawings;
  QeDbDatabasePtr host = openHost(drawings);
  ASSERT_TRUE(host);
  QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  QeDbDatabase* loaded = qedbblock::xrefDatabase(part.get());
  ASSERT_TRUE(loaded);
  // An id of the attached drawing, kept to the end to show that the same id leads to different
  // objects before and after the mapping is released.
  QeDbObjectId extra;
  {
    // The layer is added to the loaded database in memory, not to its file. The scope closes the
    // table before the reresolve reads it.
    QeDbObjectPtr table = loaded->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(u"Extra"));
    extra = QeDbSymbolTable::cast(table.get())->add(layer.get());
  }
  part.release();
  // Adding a layer to the attached drawing does not by itself reach the host.
  EXPECT_FALSE(names(host->layerTableId()).count("part|Extra"));
  QeDbStub* space = loaded->modelSpaceId().stub();
  ASSERT_TRUE(space);
  // The flag on the model space's stub shows whether the id takes part in the mapping: clear after
  // the first load, set once the reresolve has run.
  EXPECT_FALSE(space->hasFlag(kIdMapHasPair));
  host->reresolveIntoHost(loaded);
  EXPECT_TRUE(space->hasFlag(kIdMapHasPair));
  EXPECT_EQ(host->numActiveTransactions(), 0);
  EXPECT_TRUE(names(host->layerTableId()).count("part|Extra"));
  // The id given out by the part's table now opens the host's copy.
  EXPECT_EQ(extra.openObjectOrThrow(QeDb::kForRead)->database(), host.get());

  // The standard styles' cached ids, answered through the redirects, go too.
  const QeDbObjectId& textStyle = qedbStandardTextStyleId(loaded);
  // Held by reference so that the checks after the release see the cached ids themselves being
  // cleared; copies would keep the old values.
  const QeDbObjectId& dimStyle = qedbStandardDimStyleId(loaded);
  ASSERT_FALSE(textStyle.isNull());
  host->releaseXrefMapping(loaded);
  EXPECT_TRUE(textStyle.isNull());
  EXPECT_TRUE(dimStyle.isNull());
  // The same id once more, now leading to the part's own layer with its plain name, without the
  // prefix.
  QeDbObjectPtr own = extra.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(own->database(), loaded);
  EXPECT_EQ(QeDbSymbolTableRecord::cast(own.get())->getName(), QeString(u"Extra"));
}

// Unloading takes the part's records away; undoing the unload loads the
// part again.
TEST_F(XrefTest, UndoingAnUnloadAttachesThePartAgain)
{
  HostAndPart drawings;
  QeDbDatabasePtr host = openHost(drawings);
  ASSERT_TRUE(host);
  host->setVISRETAIN(false);
  const std::set<std::string> before = everyName(host.get());
  QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  // The names with the part attached, which the undo has to bring back exactly.
  const std::set<std::string> loaded = everyName(host.get());
  part.release();

  // Recording starts after the load, so the unload is the one step that the undo can take back.
  host->setUndoRecording(true);
  host->setUndoMark();
  part = block(host.get(), u"part");
  ASSERT_EQ(qedbUnloadXrefBlock(part.get()), 0);
  // The block is let go before the undo, which has to change it, and is opened anew afterwards.
  part.release();
  EXPECT_EQ(everyName(host.get()), before);
  ASSERT_EQ(host->undo(), 0);
  part = block(host.get(), u"part", QeDb::kForRead);
  EXPECT_TRUE(qedbblock::xrefDatabase(part.get()));
  EXPECT_FALSE(qedbblock::isUnloaded(part.get()));
  // The records erased by the unload are back under the same names, so the part was truly loaded
  // and not just marked as such.
  EXPECT_EQ(everyName(host.get()), loaded);
}

// With VISRETAIN set the part's records outlive an unload; loading again
// erases those the part no longer has, but keeps a linetype that a kept
// layer still uses.
TEST_F(XrefTest, LoadingAgainWithVisretainPurgesWhatThePartLost)
{
  HostAndPart drawings;
  QeDbDatabasePtr host = openHost(drawings);
  ASSERT_TRUE(host);
  host->setVISRETAIN(true);
  QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  ASSERT_EQ(qedbUnloadXrefBlock(part.get()), 0);
  // The layer survives the unload, so its absence further down is the work of the second load and
  // not of this step.
  EXPECT_TRUE(names(host->layerTableId()).count("part|Layer2"));

  // Layer2 is dropped from the file but the linetype list stays as it was, so both linetypes are
  // still in the part.
  drawings.part.layers = {{"Layer1", "DASHED", "Thin"}};
  folder.write("part.dxf", drawings.part.text());
  ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
  const std::set<std::string> layers = names(host->layerTableId());
  EXPECT_TRUE(layers.count("part|Layer1"));
  EXPECT_FALSE(layers.count("part|Layer2"));
  const std::set<std::string> linetypes = names(host->linetypeTableId());
  // Layer1 is kept and uses DASHED, so that linetype must survive the purge.
  EXPECT_TRUE(linetypes.count("part|DASHED"));
}

// A shape-file style of the part whose file the host's shape-file style
// names exactly leads to the host's style instead of being copied; a file
// name that differs in case does not.
TEST_F(XrefTest, ShapeStylesOfThePartShareTheHostStyleOfTheSameFile)
{
  // The cases differ only in the letter case of the part's file name, which is enough to turn
  // sharing into separate styles.
  const struct
  {
    const char* hostFile;
    const char* partFile;
    bool shared;
  } cases[] = {{"shapes.shx", "shapes.shx", true}, {"shapes.shx", "SHAPES.SHX", false}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.partFile);
    Drawing2000 hostDrawing, partDrawing;
    hostDrawing.xrefs = {{"part", "part.dxf"}};
    hostDrawing.shapeFile = c.hostFile;
    partDrawing.shapeFile = c.partFile;
    // Both files are overwritten for each case; the databases of the case before are locals of the
    // loop body and already closed.
    folder.write("host.dxf", hostDrawing.text());
    folder.write("part.dxf", partDrawing.text());
    QeDbDatabasePtr host = open("host.dxf");
    ASSERT_TRUE(host);
    QeSmartPtr<QeDbBlockTableRecord> part = block(host.get(), u"part");
    ASSERT_EQ(qedbResolveXrefBlock(part.get()), 0);
    QeDbDatabase* loaded = qedbblock::xrefDatabase(part.get());
    ASSERT_TRUE(loaded);
    // Looked up in the part's table, so a shared style shows itself by opening in the host
    // instead.
    QeDbObjectPtr style = recordId(loaded->textStyleTableId(), u"Shapes").openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(style->database() == host.get(), c.shared);
    // Being in the host is not enough: a shared style must be the host's existing record and not a
    // second one beside it.
    EXPECT_EQ(style->objectId() == recordId(host->textStyleTableId(), u"Shapes"), c.shared);
    // Both drawings also have an ordinary text style of the same name and file. It stays the
    // part's own, so the sharing is a matter of shape-file styles.
    QeDbObjectPtr notes = recordId(loaded->textStyleTableId(), u"Notes").openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(notes->database(), loaded);
  }
}
