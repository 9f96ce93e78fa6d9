// The attribute chain of a block reference and the vertex chain of a 3D
// polyline in a release 2000 file, damaged at bit level as real files are:
// a wrong first or last pointer, a link that skips a member or leads into
// another reference's chain. Every member stays its owner's, in the file's
// order, and the damage is said once, with the claim its loss deserves.

#include "DwgLoadSupport.h"
#include "DwgRecordPatch.h"

#include <functional>
#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/core/QeDbFileLoadHook.h"

namespace {

using OwnedChainBytes = std::vector<uint8_t>;

// The sample's reference 79C (my_block_v2) holds the attributes 79D, 79F,
// 7A0; the reference 704 holds 705, the reference 783 none. Its 3D polyline
// 42B holds the vertices 42C to 430, its polyface mesh 422 the vertices and
// face records 423 to 429. 79A is a dictionary, 77F the block record of
// my_block_v2.
struct OwnedChainCase {
  const char* name;
  std::function<OwnedChainBytes(const OwnedChainBytes&)> patch;
  std::uint64_t owner;
  std::vector<std::uint64_t> members;
  const char* said;  // "" when nothing is said
  bool claimsLoss;
  const char* recoverSaid;
};

std::vector<std::uint64_t> ownedChainMembers(QeDbDatabase* db, std::uint64_t handle) {
  std::vector<std::uint64_t> members;
  QeDbObjectPtr object = db->objectIdOfHandle(QeDbHandle(handle), false).openObjectOrThrow(QeDb::kForRead);
  QeDbObjectIteratorPtr it;
  if (auto* reference = dynamic_cast<QeDbBlockReference*>(object.get()))
    it = reference->attributeIterator();
  else if (auto* mesh = dynamic_cast<QeDbPolyFaceMesh*>(object.get()))
    it = mesh->vertexIterator();
  else
    it = static_cast<QeDb3dPolyline*>(object.get())->vertexIterator();
  for (; !it->done() && members.size() < 20; it->step()) members.push_back(it->objectId().handle().value());
  return members;
}

// Each member names the owner that holds it.
void expectOwnedBy(QeDbDatabase* db, std::uint64_t owner, const std::vector<std::uint64_t>& members) {
  for (const std::uint64_t handle : members)
    EXPECT_EQ(db->objectIdOfHandle(QeDbHandle(handle), false).openObjectOrThrow(QeDb::kForRead)->ownerId().handle().value(),
              owner)
        << std::hex << handle;
}

class OwnedChainAudit : public QeAuditInfo {
public:
  // The test host gives every coded message as "message": those of the
  // chains are texts of their own.
  void printErrorForObject(const QeDbObject*, const QeString& text, const QeString&, const QeString&) override {
    if (text != u"message") lines.push_back(text.toUtf8());
  }
  std::vector<std::string> lines;
};

using DwgOwnedChain = DwgLoadTest;

TEST_F(DwgOwnedChain, EveryMemberStaysItsOwnersAndTheDamageIsSaidOnce) {
  const OwnedChainBytes bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty()) GTEST_SKIP() << "sample_AC1015.dwg is missing";
  const std::vector<std::uint64_t> attributes{0x79D, 0x79F, 0x7A0};
  const std::vector<std::uint64_t> vertices{0x42C, 0x42D, 0x42E, 0x42F, 0x430};
  const std::vector<std::uint64_t> meshMembers{0x423, 0x424, 0x425, 0x426, 0x427, 0x428, 0x429};
  const OwnedChainCase cases[] = {
      {"as the file has it", [](const OwnedChainBytes& b) { return b; }, 0x79C, attributes, "", false, ""},
      // The last pointer on the middle attribute, whose next link is cut.
      {"last pointer short",
       [](const OwnedChainBytes& b) {
         return withObjectHandleBits(withReferenceRedirected(b, 0x79C, 0x7A0, 0x79F), 0x79F, 40, 4, 4);
       },
       0x79C, attributes, "(79C): 1 owned entity(ies) listed nowhere in it: taken back", false,
       "1 owned entity(ies) listed nowhere in it: taken back"},
      // The first attribute's link steps past the second, whose links stand.
      {"link skips one",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x79D, 0x79F, 0x7A0, true); }, 0x79C,
       attributes, "(79C): the entity chain leads from (79D) to (7A0) past 1 of its entities: taken back", false,
       "the entity chain leads from (79D) to (7A0) past 1 of its entities"},
      {"first pointer on the second",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x79C, 0x79D, 0x79F); }, 0x79C, attributes,
       "(79C): 1 owned entity(ies) listed nowhere in it: taken back", false,
       "1 owned entity(ies) listed nowhere in it: taken back"},
      // Into the other reference's chain: 705 stays 704's.
      {"link into another chain",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x79D, 0x79F, 0x705, true); }, 0x79C,
       attributes, "(79C): the entity chain leads from (79D) to (705) of (704), which it leaves to its owner", false,
       "the entity chain leads from (79D) to (705) of (704), which it leaves to its owner"},
      // A member whose own owner handle names another object, which does
      // not hold it: the chain that holds it keeps it.
      {"owner handle on a reference that holds none",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x79F, 0x79C, 0x783, true); }, 0x79C,
       attributes, "(79C): the owner (783) of (79F) is not the owner whose chain holds it: set to (79C)", false,
       "the owner (783) of (79F) is not the owner whose chain holds it"},
      {"last member's owner handle on a reference that holds none",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x7A0, 0x79C, 0x783, true); }, 0x79C,
       attributes, "(79C): the owner (783) of (7A0) is not the owner whose chain holds it: set to (79C)", false,
       "the owner (783) of (7A0) is not the owner whose chain holds it"},
      {"owner handle on a dictionary",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x79F, 0x79C, 0x79A, true); }, 0x79C,
       attributes, "(79C): the owner (79A) of (79F) is not the owner whose chain holds it: set to (79C)", false,
       "the owner (79A) of (79F) is not the owner whose chain holds it"},
      {"owner handle on the block record",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x79F, 0x79C, 0x77F, true); }, 0x79C,
       attributes, "(79C): the owner (77F) of (79F) is not the owner whose chain holds it: set to (79C)", false,
       "the owner (77F) of (79F) is not the owner whose chain holds it"},
      {"polyline as the file has it", [](const OwnedChainBytes& b) { return b; }, 0x42B, vertices, "", false, ""},
      {"vertex first pointer on the second",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x42B, 0x42C, 0x42D); }, 0x42B, vertices,
       "AcDb3dPolyline (42B): 1 owned entity(ies) listed nowhere in it: taken back", false,
       "1 owned entity(ies) listed nowhere in it: taken back"},
      {"vertex last pointer short",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x42B, 0x430, 0x42F); }, 0x42B, vertices,
       // The walk runs on past the recorded last: every vertex stays. The
       // coded message names the chain's ends; the warning names the polyline.
       "AcDb3dPolyline (42B): ", false, ""},
      {"vertex owner handle on the polyface mesh",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x42D, 0x42B, 0x422, true); }, 0x42B, vertices,
       "AcDb3dPolyline (42B): the owner (422) of (42D) is not the owner whose chain holds it: set to (42B)", false,
       "the owner (422) of (42D) is not the owner whose chain holds it"},
      {"face record owner handle on the 3D polyline",
       [](const OwnedChainBytes& b) { return withReferenceRedirected(b, 0x428, 0x422, 0x42B, true); }, 0x422,
       meshMembers, "AcDbPolyFaceMesh (422): the owner (42B) of (428) is not the owner whose chain holds it: set to (422)",
       false, "the owner (42B) of (428) is not the owner whose chain holds it"},
  };
  for (const OwnedChainCase& row : cases) {
    SCOPED_TRACE(row.name);
    const OwnedChainBytes patched = row.patch(bytes);
    ASSERT_FALSE(patched.empty());
    {
      host().texts.clear();
      host().losses.clear();
      QeDbDatabasePtr db = dwgNewDatabase();
      QeStreamBufPtr stream = dwgMemoryStream(patched);
      ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
      EXPECT_EQ(ownedChainMembers(db.get(), row.owner), row.members);
      expectOwnedBy(db.get(), row.owner, row.members);
      EXPECT_EQ(ownedChainMembers(db.get(), 0x704), std::vector<std::uint64_t>{0x705});
      EXPECT_EQ(ownedChainMembers(db.get(), 0x783), std::vector<std::uint64_t>{});
      std::vector<std::string> said;
      for (const std::string& text : host().texts)
        if (text.find("(79C)") != std::string::npos || text.find("(42B)") != std::string::npos ||
            text.find("(422)") != std::string::npos)
          said.push_back(text);
      if (*row.said) {
        ASSERT_EQ(said.size(), 1u) << (said.empty() ? "" : said[0]);
        EXPECT_NE(said[0].find(row.said), std::string::npos) << said[0];
      } else {
        EXPECT_TRUE(said.empty()) << said[0];
      }
      EXPECT_EQ(host().losses.size(), row.claimsLoss ? 1u : 0u);
    }
    // Recover says it to its report, as found and mended.
    OwnedChainAudit audit;
    audit.setFixing(true);
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(patched);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), false, &audit); }), 0);
    EXPECT_EQ(ownedChainMembers(db.get(), row.owner), row.members);
    expectOwnedBy(db.get(), row.owner, row.members);
    EXPECT_EQ(ownedChainMembers(db.get(), 0x783), std::vector<std::uint64_t>{});
    std::vector<std::string> expected;
    if (*row.recoverSaid) expected.push_back(row.recoverSaid);
    EXPECT_EQ(audit.lines, expected);
  }
}

}  // namespace
