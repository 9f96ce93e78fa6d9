// The vertex chain of a polyline read from a release 2000 file: the owner
// names its first and last vertex, each vertex links to the next. A link
// that names an entity of another kind (here a LINE of model space, as a
// damaged file would) must not pull that entity into the polyline nor take
// it from model space, and the vertices after it must stay.

#include "DwgLoadSupport.h"

#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QePolylineBase.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

using DwgVertexChain = DwgLoadTest;

class CountingAudit : public QeAuditInfo
{
public:
  void printErrorForObject(const QeDbObject* object, const QeString&, const QeString& validation,
                           const QeString& fix) override
  {
    reports.push_back(object ? object->classDescriptor()->className().toUtf8() + ": " + validation.toUtf8() +
                                   " | " + fix.toUtf8()
                             : std::string("(none)"));
  }
  std::vector<std::string> reports;
};

std::vector<QeDbObjectId> modelSpaceEntities(QeDbDatabase* db)
{
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr object = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  auto* record = static_cast<QeDbBlockTableRecord*>(object.get());
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record, true, true); !it->done(); it->step(true, true))
    ids.push_back(it->objectId());
  return ids;
}

TEST_F(DwgVertexChain, ALinkToAnEntityOfAnotherKindLeavesItWhereItIsAndKeepsEveryVertex)
{
  for (bool recovering : {false, true})
  {
    SCOPED_TRACE(recovering ? "audited" : "plain load");
    QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_2000.dwg");
    if (!db)
      GTEST_SKIP() << "sample_2000.dwg is missing";
    std::vector<QeDbObjectPtr> polylines = dwgObjectsOfClasses(db.get(), {"AcDb3dPolyline"});
    std::vector<QeDbObjectPtr> lines = dwgObjectsOfClasses(db.get(), {"AcDbLine"});
    ASSERT_FALSE(polylines.empty());
    ASSERT_FALSE(lines.empty());
    const QeDbObjectId polylineId = polylines[0]->objectId();
    const QeDbObjectId lineId = lines[0]->objectId();
    ASSERT_EQ(lines[0]->ownerId(), db->modelSpaceId());
    polylines.clear();
    lines.clear();
    const std::vector<QeDbObjectId> space = modelSpaceEntities(db.get());

    // The vertices as the file links them, before anything walks the chain.
    QeDbObjectPtr owner = polylineId.openObjectOrThrow(QeDb::kForWrite);
    QePolylineBaseImpl* chain = qedbVertexChainOf(owner.get());
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(chain->hasPendingChain());
    std::vector<QeDbObjectId> vertices;
    for (QeDbObjectId id = chain->chainFirst(); !id.isNull() && vertices.size() < 100;)
    {
      vertices.push_back(id);
      QeDbObjectPtr vertex = id.openObjectOrThrow(QeDb::kForRead);
      id = qedbEntityNextLink(vertex.get());
    }
    ASSERT_GE(vertices.size(), 3u);
    ASSERT_EQ(vertices.back(), chain->chainLast());
    {
      // The second vertex's next link names the LINE.
      QeDbObjectPtr second = vertices[1].openObjectOrThrow(QeDb::kForWrite);
      qedbSetEntityLinks(second.get(), vertices[0], lineId);
    }

    host().texts.clear();
    const int warningsBefore = host().warnings;
    CountingAudit audit;
    audit.setFixing(true);
    if (recovering)
      owner->audit(&audit);
    std::vector<QeDbObjectId> walked;
    QeDbObjectIteratorPtr it = static_cast<QeDb3dPolyline*>(owner.get())->vertexIterator();
    for (; !it->done(); it->step())
      walked.push_back(it->objectId());
    EXPECT_EQ(walked, vertices);
    if (recovering)
    {
      EXPECT_EQ(audit.reports, std::vector<std::string>{"AcDb3dPolyline: message | message"});
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), 1);
      EXPECT_EQ(host().warnings, warningsBefore);
    }
    else
    {
      EXPECT_EQ(host().texts.size(), 1u);
      EXPECT_EQ(host().warnings, warningsBefore + 1);
    }
    owner.release();
    // The LINE is model space's as before, and model space keeps all it had.
    QeDbObjectPtr line = lineId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(line->ownerId(), db->modelSpaceId());
    EXPECT_FALSE(line->isErased());
    EXPECT_EQ(modelSpaceEntities(db.get()), space);
  }
}

}  // namespace
