#pragma once
// One solid model: its header, its records in order (position = index) and
// the subtype objects they own; import and export in SAT and SAB.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modeler/acis/AcisBrepInterfaces.h"
#include "modeler/acis/AcisEntity.h"

class QeGeCurve3d;

namespace ACIS {

class SUBTYPE_OBJECT;
class Body;
class Face;
class Edge;
class Vertex;

// Body kinds.
enum BodyKind { kBodyNone = 0, kBodyWire = 1, kBodySolid = 2, kBodyRegion = 3, kBodySheet = 4 };
// Kinds of numbered entities.
enum SubentKind { kSubentFace = 1, kSubentEdge = 2, kSubentVertex = 3 };

// Format word: low 24 bits the version.
constexpr std::uint32_t kFormatText = 0x1000000;
constexpr std::uint32_t kFormatBinary = 0x2000000;
constexpr std::uint32_t kFormatIndexes = 0x80000000;

bool isAcceptedVersion(int version);

// Where an export takes its date: the C library's ctime form of the local
// time without the line end. A test puts a fixed clock in its place; null
// puts the local clock back. Answers the source it replaced.
using DateSource = std::string (*)();
DateSource setDateSource(DateSource source);

}  // namespace ACIS

// What reads and writes one solid model and gives its boundary.
class ISATConverter {
public:
  virtual ~ISATConverter() = default;
  virtual bool importSat(std::span<const std::uint8_t> bytes, std::uint32_t* format = nullptr,
                         bool compactRecords = true) = 0;
  virtual bool exportSat(std::string& out, std::uint32_t flags, bool compactRecords = true) = 0;
  virtual QeIBrFile* brFile() = 0;
};

namespace ACIS {

class File : public ISATConverter, public QeIBrFile {
public:
  File();
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Catch every failure: false, with the message in lastError().
  bool importSat(std::span<const std::uint8_t> bytes, std::uint32_t* format = nullptr,
                 bool compactRecords = true) override;
  bool exportSat(std::string& out, std::uint32_t flags, bool compactRecords = true) override;
  QeIBrFile* brFile() override { return this; }

  // QeIBrFile, over the walks below.
  QeIBrFile* brepFile() const override { return const_cast<File*>(this); }
  QeIBrComplex* nextLump(QeIBrComplex* first, QeIBrComplex*& current) override;
  QeIBrEdge* nextEdge(QeIBrEdge* first, QeIBrEdge*& current) override;
  QeIBrFace* nextFace(QeIBrFace* first, QeIBrFace*& current) override;
  QeIBrShell* nextShell(QeIBrShell* first, QeIBrShell*& current) override;
  QeIBrVertex* nextVertex(QeIBrVertex* first, QeIBrVertex*& current) override;
  QeIBrBrep* nextBody(QeIBrBrep* first, QeIBrBrep*& current) override;
  QeIBrEntity* brepEntityAt(int kind, int number) override;
  bool flagC() const override { return false; }
  int getSubentityId(int& kind, int& number) const override {
    kind = 0;
    number = 0;
    return 3;
  }
  // Let failures pass as ABException.
  bool read(std::span<const std::uint8_t> bytes, std::uint32_t* format, bool compactRecords,
            bool singleBody);
  void write(std::string& out, std::uint32_t flags, bool compactRecords);
  void reset();

  const std::string& lastError() const { return m_lastError; }
  // NaN and infinities the last import read as 0.0.
  int nonFiniteCount() const { return m_nonFinite; }

  int version() const { return m_counts[0]; }
  void setVersion(int v) { m_counts[0] = v; }
  const int* headerCounts() const { return m_counts; }
  HeaderInfo& header() { return m_header; }
  double units() const { return m_header.units; }
  void setUnits(double u) { m_header.units = u; }

  int recordCount() const { return int(m_records.size()); }
  ENTITY* recordAt(int index) const;
  int addRecord(ENTITY* record);
  // Deletes a record and closes its slot.
  void eraseRecord(ENTITY* record);
  void addSubtype(SUBTYPE_OBJECT* object);
  // Hands a subtype made for one write back to its maker.
  std::unique_ptr<SUBTYPE_OBJECT> releaseSubtype(SUBTYPE_OBJECT* object);
  int subtypeCount() const { return int(m_subtypes.size()); }
  SUBTYPE_OBJECT* subtypeByNumber(int n) const;
  int nextSubtypeNumber() { return m_nextSubtype++; }
  ENTITY* firstBody() const;
  static bool isBody(const ENTITY* record);

  // Write subsets: records handed over while the mode is nonzero.
  void setCollectionMode(int mode) { m_collectionMode = mode; }
  int collectionMode() const { return m_collectionMode; }
  void collectForWrite(ENTITY* record);
  const std::vector<int>& collected() const { return m_collected; }
  void clearCollected() { m_collected.clear(); }
  // Numbers the collected records by their place in the collection, every
  // other record -1; answers how many were collected.
  int numberCollected();
  // The collected records as SAT text with index prefixes.
  std::string writeSubsetToMemory();
  // A new file from SAT text (also when reading failed: see lastError()).
  static std::unique_ptr<File> readFromMemory(std::span<const std::uint8_t> bytes);

  // Where a pointer index leads while pointers are restored.
  ENTITY* resolveIndex(int index) const;

  // Counts every change of the record list or of a record's links, so that
  // what was handed out before can tell it is stale.
  std::uint64_t generation() const { return *m_stamp; }
  void touch() { ++*m_stamp; }
  // The counter itself, shared with what was handed out: 0 once the file
  // is gone.
  std::shared_ptr<const std::uint64_t> stamp() const { return m_stamp; }

  // The faces, edges and vertices of the first body (without a body: every
  // edge), each once, numbered from 1; rebuilt when the model changed.
  const std::vector<Face*>& faceList();
  const std::vector<Edge*>& edgeList();
  const std::vector<Vertex*>& vertexList();
  void rebuildBrepLists();
  // Kind 1 face, 2 edge, 3 vertex; null for another kind or number.
  ENTITY* entityAt(int kind, int number);
  int bodyKind();

  // The walks of the records: the next one of a kind after current (or
  // start when current is null), circular; the start again when there is
  // none. Faces and edges follow their lists.
  ENTITY* nextBody(ENTITY* start, ENTITY*& current);
  ENTITY* nextLump(ENTITY* start, ENTITY*& current);
  ENTITY* nextShell(ENTITY* start, ENTITY*& current);
  ENTITY* nextVertex(ENTITY* start, ENTITY*& current);
  ENTITY* nextFace(ENTITY* start, ENTITY*& current);
  ENTITY* nextEdge(ENTITY* start, ENTITY*& current);

  // Record-list edits; each renumbers and rebuilds the lists.
  void removeColors();
  void removeMaterials();
  void removeMaterialMappers();
  void setColorAll(std::int32_t trueColor, std::uint16_t colorIndex, bool removeOthers, bool onlyIfNone, int kinds);
  void setSidesAll(bool doubleSided);
  // On every face, or only where the face has none.
  void setMaterialAll(std::uint64_t id, bool onlyWhereMissing);
  void setMapperAll(int flag1, int flag2, int flag3, const std::array<double, 16>& matrix, bool onlyWhereMissing);
  // On face `number`; false for a kind other than a face or no such face.
  bool setFaceMaterial(int kind, int number, std::uint64_t id);
  bool setFaceMapper(int kind, int number, int flag1, int flag2, int flag3, const std::array<double, 16>& matrix);
  // The record's own colour; a face's also on the edges of its first loop.
  void setEntityColor(ENTITY* record, std::int32_t trueColor, std::uint16_t colorIndex, bool removeOthers,
                      bool onlyIfNone, int kinds);
  void renumberFrom(int first, bool rebuild);
  // For a subset being written: an edge whose coedge is outside it takes
  // that coedge's partner.
  void repairEdgeCoedges();
  // Every vertex without an edge takes an edge that ends at it.
  void linkEdgeVertices();

  // Splitting and extracting: new files that stand on their own.
  bool splitBodies(std::vector<std::unique_ptr<File>>& out);
  std::unique_ptr<File> extractBody(Body* body);
  std::unique_ptr<File> extractFace(Face* face);
  bool extractFaceById(int kind, int number, std::unique_ptr<File>& out);
  // Exploding: the curves of wires and of face boundaries (points for edges
  // without a curve), and one file per face.
  using CurveList = std::vector<std::unique_ptr<QeGeCurve3d>>;
  void explodeWires(CurveList& curves, std::vector<QeGePoint3d>& points);
  bool faceBoundary(Face* face, CurveList& curves, std::vector<QeGePoint3d>& points);
  // A single face with loops gives its boundary; otherwise each face its
  // own file.
  bool explodeFaces(std::vector<std::unique_ptr<File>>& files, CurveList& curves, std::vector<QeGePoint3d>& points);
  bool explodeParts(std::vector<std::unique_ptr<File>>& files, CurveList& curves, std::vector<QeGePoint3d>& points);
  // Moves the records and subtype objects of every source to the end of
  // this file (a source's leading "asmheader" record goes), then puts the
  // bodies first and renumbers. The sources are left empty; objects held
  // inside the moved records may still name their old file, so a caller
  // writes the merged file out and reads it back before the sources go.
  void mergeFiles(std::vector<std::unique_ptr<File>>& sources);
  // Every record reachable from start, except the kinds the collection
  // mode leaves out, sorted.
  void collectClosure(ENTITY* start);
  // Subtypes are written in full again after this, not as references.
  void resetSubtypeNumbers();

private:
  bool readRecords(AUXStreamIn& in, bool singleBody);
  void writeRecords(AUXStreamOut& out, bool indexes);
  void writeHeader(AUXStreamOut& out);
  void renumber();

  std::vector<std::unique_ptr<ENTITY>> m_records;
  std::vector<std::unique_ptr<SUBTYPE_OBJECT>> m_subtypes;
  std::vector<ENTITY*> m_slots; // by record index, while restoring
  bool m_useSlots = false;
  int m_nextSubtype = 0;
  int m_counts[4] = {400, 0, 1, 0};
  HeaderInfo m_header;
  // The generation a read left the model at; 0 for a model made here.
  std::uint64_t m_readGeneration = 0;
  bool m_compactRecords = true;
  int m_collectionMode = 0;
  std::vector<int> m_collected;
  std::string m_lastError;
  int m_nonFinite = 0;
  std::shared_ptr<std::uint64_t> m_stamp = std::make_shared<std::uint64_t>(1);
  std::uint64_t m_listsGeneration = 0;
  std::vector<Face*> m_faces;
  std::vector<Edge*> m_edges;
  std::vector<Vertex*> m_vertices;
  // Record indexes of each walked kind, ascending.
  std::vector<int> m_bodyIndexes, m_lumpIndexes, m_shellIndexes, m_vertexIndexes;

  void removeAttributesOf(bool (*kind)(const ENTITY*));
  ENTITY* nextOfKind(const std::vector<int>& indexes, bool (*kind)(const ENTITY*), ENTITY* start,
                     ENTITY*& current);
};

} // namespace ACIS
