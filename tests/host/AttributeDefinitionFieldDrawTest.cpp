// Attribute definitions standing in model space whose text shows a field,
// read from a DXF drawing: a field marked as standing in for the attribute's
// value leaves the definition showing its tag; an unmarked one (no mark, or
// a mark of 0) shows the field's value; a definition without a field shows
// its tag.

#include "host_test_support.h"

#include <map>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"

namespace {

const std::string kAttdefFieldFixture =
    std::string(LUMETRA_SOURCE_DIR) + "/tests/database/text/attdef_text_field.dxf";

std::map<std::string, QeDbAttributeDefinitionPtr> definitionsByTag(QeDbDatabase* db) {
  std::map<std::string, QeDbAttributeDefinitionPtr> out;
  QeDbObjectPtr spaceObject = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> space = QeDbBlockTableRecord::cast(spaceObject.get());
  for (auto it = qedbblock::makeIterator(space.get()); !it->done(); it->step()) {
    QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
    if (QeDbAttributeDefinitionPtr definition = QeDbAttributeDefinition::cast(object.get()))
      out[definition->tag().toUtf8()] = definition;
  }
  return out;
}

}  // namespace

TEST(AttdefFieldDraw, AMarkedTextFieldLeavesTheDefinitionShowingItsTag) {
  QeDbDatabasePtr db(testServices().openDrawingFile(QeString::fromUtf8(kAttdefFieldFixture)), kQeAdoptRef);
  ASSERT_TRUE(db);
  std::map<std::string, QeDbAttributeDefinitionPtr> definitions = definitionsByTag(db.get());
  ASSERT_EQ(definitions.size(), 4u);

  struct Case {
    const char* tag;
    const char* shown;  // at a standard regeneration, in world and viewport
  } cases[] = {
      {"MARKED", "MARKED"},    // mark 1
      {"ZERO", "VALUE2"},      // mark 0
      {"UNMARKED", "VALUE3"},  // no mark
      {"PLAIN", "PLAIN"},      // no field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    QeDbAttributeDefinition* definition = definitions.at(c.tag).get();
    BlkWorldRecorder world;
    world.db = db.get();
    EXPECT_TRUE(definition->drawWorld(&world));
    EXPECT_EQ(world.textsDrawn(), std::vector<std::string>{c.shown});

    BlkViewportRecorder viewport;
    viewport.db = db.get();
    definition->drawViewport(&viewport);
    EXPECT_EQ(viewport.textsDrawn(), std::vector<std::string>{c.shown});

    // Extents are always those of the tag.
    BlkWorldRecorder extents;
    extents.db = db.get();
    extents.regen = kQeGiForExtents;
    definition->drawWorld(&extents);
    EXPECT_EQ(extents.textsDrawn(), std::vector<std::string>{c.tag});
  }
}
