// Sections: the settings with their defaults and both file forms, the
// section's plane, vertices, filing and drawing, and the manager that keeps
// the list of sections and the one live section as sections close.

#include "DwgLoadSupport.h"
#include "tests/database/core/CoreTestFilers.h"

#include <string>
#include <vector>

#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/render/QeDbSection.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"

namespace {

// Compares sections and their settings by turning an object's state into one line of text, so a
// single string comparison covers many fields at once. The filing tests write an object to DWG
// bytes or DXF groups in memory, read them into a fresh object and compare the two texts. The
// drawing tests pass in a world draw that logs primitives as strings. The later tests use a
// database, where closing or erasing a section is what updates the section manager, so their
// scopes decide when a change can be seen. A DWG read must be given the version the bytes were
// written with.
std::string sectionText(const QeString& s) { return s.toUtf8(); }

// Everything a settings object keeps, as text.
std::string sectionStateOf(const QeDbSectionSettingsImpl* s) {
  // Source objects go in as a count, so two settings with different sources but equally many look
  // the same here. Floating-point values are printed with six decimals, so a smaller difference
  // does not show either.
  std::string out = "current " + std::to_string(s->currentSectionType);
  // The map key is printed beside the type stored in the entry, as in "type 2/2", so an entry
  // filed under the wrong key changes the text. The geometry records below do the same with their
  // kind.
  for (const auto& [type, t] : s->typeSettings) {
    out += " | type " + std::to_string(type) + "/" + std::to_string(t.sectionType) + " options " +
           std::to_string(t.generationOptions) + " sources " + std::to_string(t.sourceObjects.length()) +
           " file '" + sectionText(t.destinationFile) + "'";
    for (const auto& [kind, g] : t.geometry) {
      out += " [" + std::to_string(kind) + ":" + std::to_string(g.geometryKind) + " pt" +
             std::to_string(g.patternType) + " '" + sectionText(g.patternName) + "' f" + std::to_string(g.flags) + " c" +
             std::to_string(g.color.color()) + " ls" + std::to_string(g.linetypeScale) + " '" +
             sectionText(g.plotStyleName) + "' '" + sectionText(g.layer) + "' '" + sectionText(g.linetype) + "' lw" +
             std::to_string(g.lineWeight) + " " + std::to_string(g.value70) + "/" + std::to_string(g.value71) +
             " " + std::to_string(g.patternAngle) + "/" + std::to_string(g.patternScale) + "/" +
             std::to_string(g.patternSpacing) + "]";
    }
  }
  return out;
}

// Covers what the filing tests set by hand. The ids of the settings object and the visual style
// are left out, and the vertical direction gives just its z, so a change in those does not alter
// the text.
std::string sectionStateOf(const QeDbSectionImpl* s) {
  std::string out = std::to_string(s->state) + (s->live ? " live" : "") + (s->normalSide ? " normal" : "") + " '" +
                    sectionText(s->name) + "' v" + std::to_string(s->verticalDirection.z) + " h" +
                    std::to_string(s->topHeight) + "/" + std::to_string(s->bottomHeight) + " t" +
                    std::to_string(s->indicatorTransparency) + " c" + std::to_string(s->indicatorColor.color()) +
                    " k" + std::to_string(s->sectionLineCount);
  for (const QeGePoint3d& p : s->vertices)
    out += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
  return out;
}

// The DWG list of a class, or of its row's description.
template <class T>
const QeDbFieldStepList& dwgListOf() {
  // Serves classes that carry one field list of their own, as QeDbSection does; the DXF tests use
  // that same list.
  return T::fieldList();
}
template <>
const QeDbFieldStepList& dwgListOf<QeDbSectionSettings>() {
  // The settings have a description with separate DWG and DXF sides, so the generic fieldList() is
  // not used for them. The DXF tests take dxf() from the same description.
  return qedbSectionSettingsFields().dwg();
}

// Files the object into memory with no database behind the filer. The version has to be set before
// the fields are walked, because what is written depends on it: settings colours, for one, are a
// mere index below version 24.
template <class T>
std::vector<std::uint8_t> sectionDwgBytes(const T* object, int version) {
  QeDbCopyFiler filer(nullptr, QeDbFilerType::kFile);
  filer.setVersion(version, 8);
  qedbFieldsWriteDwg(dwgListOf<T>(), object, &filer);
  return filer.bytes();
}

// The counterpart of sectionDwgBytes: it walks the same field list over the bytes, with the filer
// set to the same version. The closing check that no byte remains catches a reader that takes less
// than the writer put down, even when the fields it did read look right.
template <class T>
void sectionReadDwg(T* object, const std::vector<std::uint8_t>& bytes, int version) {
  QeDbCopyFiler in(nullptr, QeDbFilerType::kFile);
  in.setVersion(version, 8);
  in.wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // Filling the filer leaves its position at the end of the data; without going back, the read
  // would start where there is nothing left.
  in.rewind();
  qedbFieldsReadDwg(dwgListOf<T>(), object, &in);
  EXPECT_EQ(in.bytesRemaining(), 0);
}

// Keeps the group codes in filing order and drops the values, so a test can check order and
// repetition apart from content.
std::vector<int> sectionCodesOf(const MemoryDxfFiler& dxf) {
  std::vector<int> codes;
  for (const DxfGroup& g : dxf.groups) codes.push_back(g.code);
  return codes;
}

QeCmColor sectionAci(std::uint16_t index) {
  QeCmColor c;
  c.setColorIndex(index);
  return c;
}

// A world draw that logs each primitive with the marker, colour and
// transparency it was drawn with.
class SectionDrawLog : public QeGiWorldDrawImpl {
public:
  std::vector<std::string> calls;
  // One entry per shell in both lists, pushed together, so the same index in each speaks of the
  // same shell.
  std::vector<std::uint32_t> shellColors, shellTransparencies;
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    std::string call = "m" + std::to_string(traitsData().selectionMarker) + " line";
    for (std::int32_t i = 0; i < n; ++i) call += " " + std::to_string(int(p[i].x)) + "," + std::to_string(int(p[i].y)) + "," + std::to_string(int(p[i].z));
    calls.push_back(call);
  }
  void shell(std::int32_t n, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
             const QeGiFaceData*, const QeGiVertexData*) override {
    calls.push_back("m" + std::to_string(traitsData().selectionMarker) + " shell" + std::to_string(n));
    // The traits are read during the call, since the section puts the colour back before it draws
    // its lines and a look afterwards would miss what the plane had.
    shellColors.push_back(traitsData().color.rawColor());
    shellTransparencies.push_back(traitsData().transparency);
  }
};

}  // namespace

// Adds nothing to DwgLoadTest but a name of its own to group the tests; SectionInDrawing builds on
// it with a database.
class SectionFiling : public DwgLoadTest {};

// ---------------------------------------------------------------------------
// Settings

TEST_F(SectionFiling, SettingsDefaults) {
  QeSmartPtr<QeDbSectionSettings> s = QeDbSectionSettings::createObject();
  EXPECT_EQ(s->currentSectionType(), 2);
  struct Case {
    int type, kind;
    std::uint16_t colorIndex;  // 256: by layer
    const char* layer;
    const char* linetype;
    int lineWeight;
  } cases[] = {
      {1, 1, 8, "", "Continuous", -3},       {1, 8, 1, "", "DASHED", -3},
      {2, 8, 1, "0", "DASHED", -1},          {4, 4, 256, "0", "Continuous", -1},
      {2, 1, 256, "0", "Continuous", -1},  // no record: the plain defaults
  };
  // The last case asks for kind 1 of type 2, which the new settings lack. It must answer by layer,
  // "Continuous" and -1 rather than fail, and it is told apart from type 1, whose records start at
  // lineweight -3.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.kind));
    EXPECT_EQ(s->color(c.type, c.kind).colorIndex(), c.colorIndex);
    EXPECT_EQ(sectionText(s->layer(c.type, c.kind)), c.layer);
    EXPECT_EQ(sectionText(s->linetype(c.type, c.kind)), c.linetype);
    EXPECT_EQ(s->lineWeight(c.type, c.kind), c.lineWeight);
    EXPECT_EQ(sectionText(s->plotStyleName(c.type, c.kind)), "ByColor");
    EXPECT_EQ(s->linetypeScale(c.type, c.kind), 1.0);
  }
  EXPECT_EQ(s->value70(1, 8), 50);
  EXPECT_EQ(s->value71(1, 8), 50);
  const QeDbSectionGeometrySettings fill = s->geometrySettings(2, 2);
  EXPECT_EQ(fill.flags, 3u);
  EXPECT_EQ(sectionText(fill.patternName), "SOLID");
  EXPECT_EQ(s->geometrySettings(2, 1).flags, 8u);
  // Type 2 has no kind 1 record; asking for it through the write open of a
  // new object adds it with the plain defaults.
  EXPECT_EQ(s->settingsImpl()->typeSettings.at(2).geometry.count(1), 1u);
  // The count has to come before the lineWeight question: asking about type 7 creates its entry,
  // with the stored type equal to the key, and answers the plain -1.
  EXPECT_EQ(s->settingsImpl()->typeSettings.count(7), 0u);
  EXPECT_EQ(s->lineWeight(7, 2), -1);
  EXPECT_EQ(s->settingsImpl()->typeSettings.at(7).sectionType, 7);
}

// Questions asked through a read open change nothing: a drawing's settings
// stay as they were read.
TEST_F(SectionFiling, SettingsQueriesUnderReadAccessAddNothing) {
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(1);
  QeSmartPtr<QeDbSectionSettings> made = QeDbSectionSettings::createObject();
  const QeDbObjectId id = db->addObject(made.get());
  const std::string before = sectionStateOf(made->settingsImpl());
  // Dropping this pointer closes the new object, which was open for writing until now. The block
  // below needs it closed to ask its questions through a read open.
  made = QeSmartPtr<QeDbSectionSettings>();
  {
    QeSmartPtr<QeDbSectionSettings> read = QeDbSectionSettings::cast(id.openObjectOrThrow(QeDb::kForRead).get());
    // Two different gaps are asked for: type 2 exists but has no kind 1, while type 9 is missing
    // altogether. Both must answer with the plain defaults and leave the map as it was.
    EXPECT_EQ(read->color(2, 1).colorIndex(), 256);
    EXPECT_EQ(sectionText(read->linetype(9, 16)), "Continuous");
    EXPECT_EQ(sectionStateOf(read->settingsImpl()), before);
    EXPECT_FALSE(read->isModified());
  }
  QeSmartPtr<QeDbSectionSettings> written = QeDbSectionSettings::cast(id.openObjectOrThrow(QeDb::kForWrite).get());
  // The same question with the same answer as under the read open, but here the missing record is
  // added, which is why the state text must now differ.
  EXPECT_EQ(written->color(2, 1).colorIndex(), 256);
  EXPECT_NE(sectionStateOf(written->settingsImpl()), before);
}

// Settings that differ from the defaults in the current type, in type 2 and in kind 8 of type 4.
// The at() calls throw if a new object does not come with those entries, so the sample rests on
// the defaults that createObject makes.
QeSmartPtr<QeDbSectionSettings> sampleSettings() {
  QeSmartPtr<QeDbSectionSettings> s = QeDbSectionSettings::createObject();
  QeDbSectionSettingsImpl* impl = s->settingsImpl();
  impl->currentSectionType = 4;
  impl->typeSettings.at(2).destinationFile = QeString(u"out.dwg");
  impl->typeSettings.at(2).generationOptions = 5;
  QeDbSectionGeometrySettings& g = impl->typeSettings.at(4).geometry.at(8);
  // An index colour is chosen because version 21 files the colour as an index; an RGB value could
  // not be expected to come back from it unchanged.
  g.color = sectionAci(3);
  g.lineWeight = 25;
  g.patternAngle = 0.5;
  g.layer = QeString(u"Cuts");
  g.flags = 9;
  return s;
}

TEST_F(SectionFiling, SettingsComeBackFromDwgAndDxf) {
  QeSmartPtr<QeDbSectionSettings> s = sampleSettings();
  const std::string expected = sectionStateOf(s->settingsImpl());
  for (int version : {21, 27}) {
    SCOPED_TRACE(version);
    const std::vector<std::uint8_t> bytes = sectionDwgBytes(s.get(), version);
    QeSmartPtr<QeDbSectionSettings> back = QeDbSectionSettings::createObject();
    // A new object already holds default entries. Clearing them first means that whatever is
    // compared afterwards came from the bytes, and an entry the reader skipped cannot be covered
    // up by a default.
    back->settingsImpl()->typeSettings.clear();
    sectionReadDwg(back.get(), bytes, version);
    // Colours below version 24 are an index: ACI colours survive.
    EXPECT_EQ(sectionStateOf(back->settingsImpl()), expected);
    // Writing the object again must give the same bytes. This also covers what the state text
    // leaves out, such as the source objects beyond their count.
    EXPECT_EQ(sectionDwgBytes(back.get(), version), bytes);
  }
  // Files of version 21 and older carry no lineweight: each stays -1.
  QeSmartPtr<QeDbSectionSettings> without370 = sampleSettings();
  // Builds the expected state for version 21. Setting each lineweight is needed since the records
  // start from different values: type 1 has -3 and the sample's own record 25, while a record read
  // without group 370 has -1.
  for (auto& [type, t] : without370->settingsImpl()->typeSettings)
    for (auto& [kind, g] : t.geometry) g.lineWeight = -1;
  for (int version : {21, 27}) {
    SCOPED_TRACE(version);
    MemoryDxfFiler dxf;
    dxf.version = version;
    qedbFieldsWriteDxf(qedbSectionSettingsFields().dxf(), s.get(), &dxf);
    const std::vector<int> codes = sectionCodesOf(dxf);
    // Version 27 files 14 lineweight groups for these settings, version 21 none.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 370), version > 21 ? 14 : 0);
    // The run opens with the class marker, the current type, the number of type entries and the
    // group 1 that starts the first entry. The reader relies on this order, as the out-of-sequence
    // cases below show.
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 4), (std::vector<int>{100, 90, 91, 1}));
    QeSmartPtr<QeDbSectionSettings> back = QeDbSectionSettings::createObject();
    back->settingsImpl()->typeSettings.clear();
    EXPECT_EQ(back->readDxfFields(&dxf), 0);
    EXPECT_EQ(sectionStateOf(back->settingsImpl()), version > 21 ? expected : sectionStateOf(without370->settingsImpl()));
  }
}

// Pattern type 1 without a name is the solid pattern, in both forms; the
// flags travel as one word.
TEST_F(SectionFiling, SettingsUnnamedSolidPatternAndFlags) {
  QeSmartPtr<QeDbSectionSettings> s = QeDbSectionSettings::createObject();
  QeDbSectionGeometrySettings& g = s->settingsImpl()->typeSettings.at(1).geometry.at(1);
  // The name is emptied along with setting the type, so the "SOLID" expected below can only come
  // from the rule for unnamed patterns and not from a name that was filed.
  g.patternType = 1;
  g.patternName = QeString();
  g.flags = 9;
  const std::vector<std::uint8_t> bytes = sectionDwgBytes(s.get(), 27);
  MemoryDxfFiler dxf;
  qedbFieldsWriteDxf(qedbSectionSettingsFields().dxf(), s.get(), &dxf);
  QeSmartPtr<QeDbSectionSettings> fromDwg = QeDbSectionSettings::createObject();
  sectionReadDwg(fromDwg.get(), bytes, 27);
  QeSmartPtr<QeDbSectionSettings> fromDxf = QeDbSectionSettings::createObject();
  ASSERT_TRUE(qedbFieldsReadDxf(qedbSectionSettingsFields().dxf(), fromDxf.get(), &dxf));
  // Unlike in the round trip above, both targets kept their default entries, so the record that
  // was read must win over the one already there.
  for (QeDbSectionSettings* back : {fromDwg.get(), fromDxf.get()}) {
    const QeDbSectionGeometrySettings r = back->geometrySettings(1, 1);
    EXPECT_EQ(sectionText(r.patternName), "SOLID");
    // Compares the low four bits: 9 is 8 + 1, so one flag at each end of that range has to
    // survive.
    EXPECT_EQ(r.flags & 0xF, 9u);
  }
}

// Lists whose entries do not start as they must answer eQeBadDxfSequence and
// keep what was read before; a record without the marker reads nothing.
TEST_F(SectionFiling, SettingsDxfOutOfSequence) {
  // Builds a DXF run from code and value pairs, so a broken sequence can be written out by hand.
  // Integers are added as 64-bit values and texts as QeString, in the order given.
  const auto groups = [](std::initializer_list<std::pair<int, std::variant<int, const char16_t*>>> items) {
    MemoryDxfFiler in;
    for (const auto& [code, value] : items) {
      if (std::holds_alternative<int>(value)) in.add(code, std::int64_t(std::get<int>(value)));
      else in.add(code, QeString(std::get<const char16_t*>(value)));
    }
    return in;
  };
  // A result of 69 is the sequence error and 0 is success. In the second case the lower-case
  // "sectiontypesettings" is still accepted as a start; type 9 announces two geometry entries, one
  // is read, and group 1 stands where group 2 is due. The answer is 69, with type 9 and its one
  // kind kept. In the last case five types are announced and one follows, which is no error.
  struct Case {
    const char* name;
    MemoryDxfFiler in;
    int result;
    int current;
    int typeCount;
    // -1 means that type 9 is not expected at all; the check is then skipped, as at(9) would
    // throw.
    int kindsOfType9;
  } cases[] = {
      {"type entry without group 1",
       groups({{100, u"AcDbSectionSettings"}, {90, 1}, {91, 1}, {2, u"SectionTypeSettings"}}), 69, 1, 0, -1},
      {"geometry entry without group 2",
       groups({{100, u"AcDbSectionSettings"}, {90, 9}, {91, 1}, {1, u"sectiontypesettings"}, {90, 9}, {93, 2},
               {2, u"SectionGeometrySettings"}, {91, 4}, {3, u"SectionGeometrySettingsEnd"}, {1, u"x"}}),
       69, 9, 1, 1},
      {"no marker", groups({{90, 9}, {91, 0}}), 0, 2, 0, -1},
      {"count larger than the entries",
       groups({{100, u"AcDbSectionSettings"}, {90, 9}, {91, 5}, {1, u"SectionTypeSettings"}, {90, 9},
               {3, u"SectionTypeSettingsEnd"}}),
       0, 9, 1, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeSmartPtr<QeDbSectionSettings> s = QeDbSectionSettings::createObject();
    // With the defaults gone, the sizes below count just what the run supplied. The current type
    // is not reset, so the case without a marker still shows the default 2.
    s->settingsImpl()->typeSettings.clear();
    EXPECT_EQ(s->readDxfFields(&c.in), c.result);
    EXPECT_EQ(s->settingsImpl()->currentSectionType, c.current);
    EXPECT_EQ(static_cast<int>(s->settingsImpl()->typeSettings.size()), c.typeCount);
    if (c.kindsOfType9 >= 0) {
      EXPECT_EQ(static_cast<int>(s->settingsImpl()->typeSettings.at(9).geometry.size()), c.kindsOfType9);
    }
  }
}

// ---------------------------------------------------------------------------
// Section entity

TEST_F(SectionFiling, PlaneNormalAndVertices) {
  // The normal is the vertical crossed with the direction from the first vertex to the second, at
  // unit length: z (0,0,1) crossed with x gives (0,1,0), although the segment is 10 long. Where
  // the two vertices coincide or the segment runs along the vertical there is no such direction
  // and the answer is zero; a usable third vertex is not tried instead.
  struct Case {
    const char* name;
    std::vector<QeGePoint3d> vertices;
    QeGeVector3d vertical;
    QeGeVector3d normal;
  } cases[] = {
      {"along x", {{0, 0, 0}, {10, 0, 0}}, {0, 0, 1}, {0, 1, 0}},
      {"one vertex", {{1, 2, 3}}, {0, 0, 1}, {0, 0, 0}},
      {"first two coincide", {{1, 1, 0}, {1, 1, 0}, {5, 1, 0}}, {0, 0, 1}, {0, 0, 0}},
      {"parallel to the vertical", {{0, 0, 0}, {0, 0, 4}}, {0, 0, 1}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbSectionPtr s = QeDbSection::createObject();
    s->setVerticalDirection(c.vertical);
    s->setVertices(c.vertices, static_cast<std::int32_t>(c.vertices.size()));
    EXPECT_TRUE(s->planeNormal().isEqualTo(c.normal));
    // Turning the normal side off reverses the viewing normal while the plane normal stays. For
    // the zero normals the reversed vector is zero as well.
    s->setNormalSide(false);
    EXPECT_TRUE(s->viewingNormal().isEqualTo(-c.normal));
  }

  QeDbSectionPtr s = QeDbSection::createObject();
  // The second argument is how many of the vertices belong to the section line; the rest form the
  // back line. Before a state is set here, numVertices gives the section line's 2 and index 2 is
  // refused. In states 2 and 4 the same four vertices are counted in full and index 3 is valid.
  s->setVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2);
  QeGePoint3d p;
  EXPECT_EQ(s->numVertices(), 2);
  EXPECT_EQ(s->vertex(2, p), eQeInvalidInput);
  EXPECT_EQ(s->vertex(-1, p), eQeInvalidInput);
  for (int state : {2, 4}) {
    s->setState(state);
    EXPECT_EQ(s->numVertices(), 4);
    EXPECT_EQ(s->vertex(3, p), 0);
    EXPECT_EQ(p, QeGePoint3d(0, 1, 0));
  }
  // A section-line count above the vertices passes the count test in state
  // 1 and then finds no vertex.
  s->setState(1);
  // One vertex with a count of 3: index 2 passes as less than 3, then the fetch fails. The lambda
  // drops the return value, so the result compared here is one that was thrown, unlike the
  // eQeInvalidInput returned above.
  s->setVertices({{0, 0, 0}}, 3);
  EXPECT_EQ(dwgResultOf([&] { s->vertex(2, p); }), eQeInvalidIndex);
}

TEST_F(SectionFiling, SectionComesBackFromDwgAndDxf) {
  QeDbSectionPtr s = QeDbSection::createObject();
  s->setState(2);
  s->setName(QeString(u"A-A"));
  s->setLive(true);
  s->setNormalSide(false);
  s->setVerticalDirection(QeGeVector3d(0, 0, 1));
  s->setTopHeight(3.0);
  s->setBottomHeight(1.5);
  s->setIndicatorTransparency(40);
  // An RGB colour this time: the section's indicator colour must come back whole at version 21
  // too, where the settings keep an index.
  QeCmColor rgb;
  rgb.setRgb(10, 20, 30);
  s->setIndicatorColor(rgb);
  s->setVertices({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}}, 2);
  const std::string expected = sectionStateOf(s->sectionImpl());
  for (int version : {21, 27, 31}) {
    SCOPED_TRACE(version);
    const std::vector<std::uint8_t> bytes = sectionDwgBytes(s.get(), version);
    QeDbSectionPtr back = QeDbSection::createObject();
    sectionReadDwg(back.get(), bytes, version);
    EXPECT_EQ(sectionStateOf(back->sectionImpl()), expected);
  }
  MemoryDxfFiler dxf;
  qedbFieldsWriteDxf(QeDbSection::fieldList(), s.get(), &dxf);
  // Four vertices with a section-line count of 2 split into two runs: group 92 with two points
  // under 11, then 93 with two points under 12. Code 360 at the end is the settings object's id.
  EXPECT_EQ(sectionCodesOf(dxf), (std::vector<int>{100, 90, 91, 1, 10, 40, 41, 70, 62, 420, 92, 11, 11, 93, 12, 12, 360}));
  QeDbSectionPtr back = QeDbSection::createObject();
  back->setVertices({{9, 9, 9}}, 1);  // cleared by the read
  ASSERT_TRUE(qedbFieldsReadDxf(QeDbSection::fieldList(), back.get(), &dxf));
  EXPECT_EQ(sectionStateOf(back->sectionImpl()), expected);

  // A stored section-line count above the vertices files them all on the
  // section line, with no back line.
  s->setVertices({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 7);
  MemoryDxfFiler over;
  qedbFieldsWriteDxf(QeDbSection::fieldList(), s.get(), &over);
  EXPECT_EQ(sectionCodesOf(over), (std::vector<int>{100, 90, 91, 1, 10, 40, 41, 70, 62, 420, 92, 11, 11, 11, 93, 360}));
  QeDbSectionPtr fromDwg = QeDbSection::createObject();
  sectionReadDwg(fromDwg.get(), sectionDwgBytes(s.get(), 27), 27);
  EXPECT_EQ(fromDwg->sectionImpl()->sectionLineCount, 3);
  EXPECT_EQ(fromDwg->sectionImpl()->vertices.size(), 3u);

  // A DXF run shorter than its count ends at the first other group.
  MemoryDxfFiler shortRun;
  // Group 92 announces five points but one follows. The 93 that ends the run must still be taken
  // as the back line's count, or its point would be lost and the total would not be 2. The top
  // height at the end, after the vertices instead of before them as in a written file, shows that
  // reading went on properly.
  shortRun.add(100, QeString(u"AcDbSection"));
  shortRun.add(92, std::int64_t(5));
  shortRun.groups.push_back({11, QeGePoint3d(1, 2, 3)});
  shortRun.add(93, std::int64_t(1));
  shortRun.groups.push_back({12, QeGePoint3d(4, 5, 6)});
  shortRun.add(40, 2.0);
  QeDbSectionPtr fromShort = QeDbSection::createObject();
  ASSERT_TRUE(qedbFieldsReadDxf(QeDbSection::fieldList(), fromShort.get(), &shortRun));
  EXPECT_EQ(fromShort->sectionImpl()->vertices.size(), 2u);
  EXPECT_EQ(fromShort->topHeight(), 2.0);
}

// A DWG count beyond the data is refused before anything is sized.
TEST_F(SectionFiling, DamagedVertexCountIsRefused) {
  QeDbSectionPtr s = QeDbSection::createObject();
  s->setVertices({{0, 0, 0}, {1, 0, 0}}, 2);
  std::vector<std::uint8_t> bytes = sectionDwgBytes(s.get(), 27);
  QeDbCopyFiler filer(nullptr, QeDbFilerType::kFile);
  filer.setVersion(27, 8);
  // The fields are written by hand in the order of the section's DWG list, up to the section-line
  // count, which then is the last thing in the data. Leaving one out would shift the rest, and the
  // read would stumble before it reached the count.
  filer.wrInt32(1);
  filer.wrInt32(0);
  filer.wrString(QeString());
  filer.wrPoint3d(QeGePoint3d());
  filer.wrDouble(5.0);
  filer.wrDouble(5.0);
  filer.wrInt16(70);
  QeCmColor().dwgOutFullColor(&filer);
  // About 2.1 billion vertices, which at three doubles each would take more than 51 billion bytes,
  // while no data follows. The read must end with eQeEndOfFile and leave the vertex list empty.
  filer.wrInt32(0x7FFFFFF0);
  filer.rewind();
  QeDbSectionPtr back = QeDbSection::createObject();
  EXPECT_EQ(dwgResultOf([&] { qedbFieldsReadDwg(QeDbSection::fieldList(), back.get(), &filer); }), eQeEndOfFile);
  EXPECT_TRUE(back->sectionImpl()->vertices.empty());
}

TEST_F(SectionFiling, DrawingByState) {
  // Here count is the number of section-line vertices and calls is the whole log in order. Planes
  // come first, one shell per section-line segment, so a count of 3 gives two and a count of 2
  // gives one. They share marker 1, and the lines count on from 2.
  struct Case {
    const char* name;
    int state;
    int count;
    std::vector<QeGePoint3d> vertices;
    std::vector<std::string> calls;
  } cases[] = {
      {"boundary: one section line, back lines and the closing line on the last marker",
       2,
       2,
       {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}},
       {"m1 shell4", "m2 line 0,0,0 10,0,0", "m3 line 10,0,0 10,5,0", "m4 line 10,5,0 0,5,0",
        "m4 line 0,5,0 0,0,0"}},
      {"plane: planes and section lines only",
       1,
       3,
       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}},
       {"m1 shell4", "m1 shell4", "m2 line 0,0,0 4,0,0",
        "m3 line 4,0,0 4,4,0"}},
      {"volume: top and bottom rings and two verticals",
       4,
       2,
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}},
       {"m1 shell4", "m2 line 0,0,0 2,0,0", "m3 line 2,0,0 2,2,0", "m3 line 2,2,0 0,0,0",
        "m4 line 0,0,2 2,0,2", "m5 line 2,0,2 2,2,2", "m6 line 2,2,2 0,0,2", "m7 line 0,0,-1 2,0,-1",
        "m8 line 2,0,-1 2,2,-1", "m9 line 2,2,-1 0,0,-1", "m10 line 2,2,2 2,2,-1", "m11 line 2,0,2 2,0,-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbSectionPtr s = QeDbSection::createObject();
    s->setState(c.state);
    s->setVerticalDirection(QeGeVector3d(0, 0, 1));
    // The heights are distances from the vertices along the vertical, top upwards and bottom
    // downwards. With vertices at z 0 the volume's rings lie at z 2 and z -1, as the expected
    // lines show.
    s->setTopHeight(2.0);
    s->setBottomHeight(1.0);
    s->setVertices(c.vertices, c.count);
    SectionDrawLog draw;
    // The extents regeneration draws the planes whatever the render mode, so these sections need
    // no drawing or viewport around them.
    draw.setRegenType(kQeGiForExtents);
    EXPECT_TRUE(s->drawWorld(&draw));
    EXPECT_EQ(draw.calls, c.calls);
    for (std::size_t i = 0; i < draw.shellColors.size(); ++i) {
      EXPECT_EQ(draw.shellColors[i], sectionAci(9).color());
      EXPECT_EQ(draw.shellTransparencies[i], QeCmTransparency::fromFraction(0.3).serializeOut());
    }
    // The colour the planes changed is given back for the lines.
    EXPECT_EQ(draw.traitsData().color.rawColor(), QeEntityColor(0xC0000000u).rawColor());
  }
}

// ---------------------------------------------------------------------------
// In a drawing: the manager and what a section makes on its first close

class SectionInDrawing : public SectionFiling {
protected:
  QeDbDatabasePtr db;
  void SetUp() override {
    db = dwgNewDatabase();
    db->initializeNew(1);
  }
  // Returns the id of a section in model space that has been through its first close. That close
  // happens as the function returns and s is released, and it is what enters the section in the
  // manager. Locals are released in reverse order, so model space is let go before the section
  // closes.
  QeDbObjectId add(const char16_t* name, bool live) {
    QeDbSectionPtr s = QeDbSection::createObject();
    s->setName(QeString(name));
    s->setLive(live);
    s->setVertices({{0, 0, 0}, {1, 0, 0}}, 2);
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    return qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), s.get());
  }
  // The manager's list in its own order, with "*" after the live section's name. Having no manager
  // gives an empty list and not a failure.
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    QeDbSectionManagerPtr manager = qedbOpenSectionManager(db.get(), QeDb::kForRead, false);
    if (!manager) return out;
    for (const QeDbObjectId& id : manager->sectionIds()) {
      // Tested before the open, because openObjectOrThrow throws for an object it cannot open, and
      // an erased section may still be listed.
      if (id.isErasedOrNull()) {
        out.push_back("erased");
        continue;
      }
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
      auto* section = static_cast<QeDbSection*>(object.get());
      out.push_back(sectionText(section->name()) + (section->isLive() ? "*" : ""));
    }
    return out;
  }
};

TEST_F(SectionInDrawing, ClosingKeepsOneLiveSectionAndTheList) {
  const QeDbObjectId a = add(u"A", true);
  EXPECT_EQ(listed(), (std::vector<std::string>{"A*"}));
  const QeDbObjectId b = add(u"B", true);
  EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B*"}));
  {
    QeDbSectionManagerPtr manager = qedbOpenSectionManager(db.get(), QeDb::kForRead, false);
    EXPECT_EQ(manager->liveSection(), b);
  }
  {
    // The block matters: the section closes at its end, and at that point A takes over and B stops
    // being live. The list is read after that.
    QeDbObjectPtr section = a.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbSection*>(section.get())->setLive(true);
  }
  EXPECT_EQ(listed(), (std::vector<std::string>{"A*", "B"}));
  {
    QeDbObjectPtr section = b.openObjectOrThrow(QeDb::kForWrite);
    EXPECT_EQ(section->erase(), 0);
  }
  EXPECT_EQ(listed(), (std::vector<std::string>{"A*"}));
}

// A manager that still owes its full update (as a new one read from a file)
// collects every section of the drawing; sections it lists already are not
// listed twice.
TEST_F(SectionInDrawing, FullUpdateListsEverySectionOnce) {
  const QeDbObjectId a = add(u"A", false);
  const QeDbObjectId b = add(u"B", true);
  // Puts the manager back into the state of still owing its update, listing just the sections
  // given. The ASSERT leaves this lambda alone and not the test. The manager is closed again on
  // return, so the flag and list are in place for the next open.
  const auto owesUpdate = [&](std::vector<QeDbObjectId> keep) {
    QeDbSectionManagerPtr manager = qedbOpenSectionManager(db.get(), QeDb::kForWrite, false);
    ASSERT_TRUE(manager);
    manager->managerImpl()->requiresFullUpdate = true;
    manager->managerImpl()->sections.clear();
    for (const QeDbObjectId& id : keep) manager->managerImpl()->sections.append(id);
  };
  owesUpdate({b});
  {
    QeDbSectionManagerPtr manager = qedbOpenSectionManager(db.get(), QeDb::kForRead, false);
    EXPECT_EQ(manager->liveSection(), b);
    EXPECT_FALSE(manager->requiresFullUpdate());
  }
  // B was kept in the list and stays first; A was found by the update and added behind it.
  EXPECT_EQ(listed(), (std::vector<std::string>{"B*", "A"}));
  // A section closing while the update is owed brings it about.
  owesUpdate({a});
  // A alone was listed when D closed. The update that this brings about finds B as well, and D
  // still appears once.
  add(u"D", false);
  EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B*", "D"}));
  // Erasing while an update is owed leaves the list to the update.
  owesUpdate({a, b});
  {
    // Without an owed update an erased section leaves the list, as the test above shows for B.
    // Here its entry stays, and listed() reports it as "erased".
    QeDbObjectPtr section = a.openObjectOrThrow(QeDb::kForWrite);
    EXPECT_EQ(section->erase(), 0);
  }
  EXPECT_EQ(listed(), (std::vector<std::string>{"erased", "B*"}));
  // The live section is found past an erased one still listed.
  QeDbSectionManagerPtr manager = qedbOpenSectionManager(db.get(), QeDb::kForRead, false);
  EXPECT_EQ(manager->liveSection(), b);
}

TEST_F(SectionInDrawing, FirstCloseMakesSettingsAndVisualStyle) {
  const QeDbObjectId id = add(u"A", false);
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  auto* section = static_cast<QeDbSection*>(object.get());
  const QeDbObjectId settingsId = section->sectionImpl()->settingsId;
  ASSERT_FALSE(settingsId.isNull());
  // The settings belong to the section itself and are not kept in a shared dictionary.
  EXPECT_EQ(settingsId.openObjectOrThrow()->ownerId(), id);
  EXPECT_EQ(section->openSettings(QeDb::kForRead)->currentSectionType(), 2);
  const QeDbObjectId styleId = section->sectionImpl()->visualStyleId;
  ASSERT_FALSE(styleId.isNull());
  QeDbObjectPtr dictionary = db->visualStyleDictionaryId().openObjectOrThrow();
  // The style's key is "AcSection" followed by the section's handle, so a handle of 2F gives
  // "AcSection2F". This ties a style to one section and is what the lookup at the end of the test
  // goes by.
  EXPECT_EQ(static_cast<QeDbDictionary*>(dictionary.get())->getIdAt(QeString(u"AcSection") + section->handle().toString()),
            styleId);
  QeDbObjectPtr styleObject = styleId.openObjectOrThrow();
  auto* style = static_cast<QeDbVisualStyle*>(styleObject.get());
  EXPECT_TRUE(style->isInternalUseOnly());
  const auto& v = static_cast<const QeGiVisualStyleImpl&>(style->visualStyle());
  namespace P = QeGiVisualStyleProperties;
  EXPECT_EQ(v.type(), QeGiVisualStyle::kCustom);
  EXPECT_EQ(v.intValue(P::kFaceModifiers), 1);
  EXPECT_EQ(v.intValue(P::kEdgeModifiers), 8);
  EXPECT_NEAR(v.doubleValue(P::kFaceOpacity), 0.3, 1e-12);
  EXPECT_EQ(v.colorValue(P::kFaceMonoColor), 0xC2FFFFFFu);
  EXPECT_EQ(v.colorValue(P::kEdgeObscuredColor), 0xC8000000u);
  EXPECT_EQ(v.intValue(P::kEdgeOverhang), 6);
  // Asked again, the section finds its style by name.
  section->sectionImpl()->visualStyleId = QeDbObjectId();
  EXPECT_EQ(section->visualStyleId(false), styleId);
}

// Without a modeler module there is no section modeler: 5, lists empty.
TEST_F(SectionInDrawing, SectionGeometryWithoutAModeler) {
  const QeDbObjectId id = add(u"A", false);
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  std::vector<QeDbEntityPtr> lists[5];
  const int rc = static_cast<QeDbSection*>(object.get())
                     ->generateSectionGeometry(nullptr, lists[0], lists[1], lists[2], lists[3], lists[4], false);
  // Either result is accepted, and the number is printed if it is neither. The loop after it
  // checks that the failed call put no entity in one of the lists.
  EXPECT_TRUE(rc == eQeInvalidInput || rc == eQeNotImplementedYet) << rc;
  for (const auto& list : lists) EXPECT_TRUE(list.empty());
}

// In model space the active viewport is the "*Active" record: below the
// extents regeneration its render mode decides whether planes are drawn.
TEST_F(SectionInDrawing, ModelSpacePlanesFollowTheActiveRecordsRenderMode) {
  ASSERT_TRUE(db->getTILEMODE());
  const QeDbObjectId id = add(u"A", false);
  QeDbObjectId activeId;
  {
    // The id is looked up once and the table closed again before the loop opens the record for
    // writing.
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    activeId = qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
  }
  ASSERT_FALSE(activeId.isNull());
  struct Case {
    // Mode 0 hides the planes in the explode regeneration and mode 2 shows them; with the extents
    // regeneration they appear in mode 0 as well.
    int renderMode;
    QeGiRegenType regen;
    bool planes;
  } cases[] = {
      {0, kQeGiForExplode, false},
      {2, kQeGiForExplode, true},
      {0, kQeGiForExtents, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.renderMode) + "/" + std::to_string(c.regen));
    {
      // The record is closed at the end of this block, so the new mode is in place before the
      // section is drawn.
      QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForWrite);
      qedbViewportRecord(record.get())->viewInfoForWrite().renderMode = static_cast<std::uint8_t>(c.renderMode);
    }
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    SectionDrawLog draw;
    draw.setRegenType(c.regen);
    EXPECT_TRUE(static_cast<QeDbSection*>(object.get())->drawWorld(&draw));
    ASSERT_FALSE(draw.calls.empty());
    // Planes are drawn before lines, so the first call tells whether there were any. The section
    // has one segment and thus one shell of four points; without planes the first call is a line.
    EXPECT_EQ(draw.calls.front() == "m1 shell4", c.planes);
  }
}

TEST_F(SectionInDrawing, TransformMovesVerticesAndRefusesDegenerateMatrices) {
  const QeDbObjectId id = add(u"A", false);
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  auto* section = static_cast<QeDbSection*>(object.get());
  section->setVerticalDirection(QeGeVector3d(0, 0, 1));
  const std::string before = sectionStateOf(section->sectionImpl());
  // A zero in the z scale flattens space, so the matrix cannot be inverted. The call still returns
  // 0; the refusal shows in the unchanged state.
  QeGeMatrix3d flat;
  flat.entry[2][2] = 0.0;
  EXPECT_EQ(section->transformBy(flat), 0);
  EXPECT_EQ(sectionStateOf(section->sectionImpl()), before);
  EXPECT_EQ(section->transformBy(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3))), 0);
  // The second vertex (1,0,0) moved by (1,2,3) is (2,2,3). The vertical is a direction, so a
  // translation leaves it as it was.
  EXPECT_EQ(section->sectionImpl()->vertices[1], QeGePoint3d(2, 2, 3));
  EXPECT_EQ(section->verticalDirection(), QeGeVector3d(0, 0, 1));
}
