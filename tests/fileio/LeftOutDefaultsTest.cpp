// A DXF writer leaves a group out only at the value its reader keeps when
// the group is missing: otherwise the value comes back changed after a save
// and load. Each row sets a value, writes the object through the text, the
// binary and the bag filer, reads it into a new object and compares.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DwgLoadSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "fileio/dxf/QeBagFiler.h"
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"
#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"
#include "kernel/QeStreamBuf.h"

namespace {

class LeftOutDefaults : public DwgLoadTest {};

// Release 12 text has a writer of its own.
enum class Form { kText, kBinary, kBag, kR12Text };

std::vector<std::uint8_t> bytesOf(QeMemoryStream* out) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(out->length()));
  out->seek(0, kQeSeekFromStart);
  if (!bytes.empty()) out->readBytes(bytes.data(), bytes.size());
  return bytes;
}

// `source` written in `form` and read into `target`: the read's answer.
int throughDxf(QeDbObject* source, QeDbObject* target, Form form, int version) {
  if (form == Form::kR12Text) version = QeDbVersion::kAC1009;
  if (form == Form::kBag) {
    QeBagFilerPtr bag = QeBagFiler::createObject();
    bag->setDatabase(source->database());
    source->writeDxfFields(bag.get());
    bag->seek(0, kQeSeekFromStart);
    return target->readDxfFields(bag.get());
  }
  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  {
    QeSmartPtr<QeDbCommonDxfFilerImpl> writer;
    if (form != Form::kBinary) {
      writer = QeDbAsciiDxfFilerImpl::create(out.get());
    } else {
      QeSmartPtr<QeDbBinaryDxfFilerImpl> binary(new QeRxObjectImpl<QeDbBinaryDxfFilerImpl>(), kQeAdoptRef);
      binary->setStream(out.get());
      writer = binary;
    }
    writer->setDatabase(source->database());
    writer->setDwgVersion(version, 0);
    if (form == Form::kR12Text)
      source->writeDxfR12Fields(writer.get());
    else
      source->writeDxfFields(writer.get());
    writer->wrString(0, QeString(u"EOF"));
  }
  std::vector<std::uint8_t> bytes = bytesOf(out.get());
  QeStreamBufPtr in(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  QeSmartPtr<QeDbCommonDxfFilerImpl> reader;
  if (form != Form::kBinary) {
    reader = QeDbAsciiDxfFilerImpl::create(in.get());
  } else {
    QeSmartPtr<QeDbBinaryDxfFilerImpl> binary(new QeRxObjectImpl<QeDbBinaryDxfFilerImpl>(), kQeAdoptRef);
    binary->setStream(in.get());
    binary->setCodeWidth(2);
    reader = binary;
  }
  reader->setDatabase(target->database());
  reader->setDwgVersion(version, 0);
  return form == Form::kR12Text ? target->readDxfR12Fields(reader.get()) : target->readDxfFields(reader.get());
}

struct Row {
  const char* what;
  std::function<QeDbObjectPtr(QeDbDatabase*)> make;
  std::function<void(QeDbObject*, double)> set;
  std::function<double(const QeDbObject*)> get;
  std::vector<double> values;
  bool r12 = true;  // the class has a release 12 record
  int version = QeDbVersion::kAC1027;
};

template <class Vertex>
Row vertexFlags(const char* what, std::vector<double> values) {
  return {what, [](QeDbDatabase*) { return QeDbObjectPtr(Vertex::createObject()); },
          [](QeDbObject* o, double v) { static_cast<Vertex*>(o)->vertexImpl()->m_vertexFlags = static_cast<std::uint8_t>(v); },
          [](const QeDbObject* o) { return static_cast<double>(static_cast<const Vertex*>(o)->vertexImpl()->m_vertexFlags); },
          std::move(values)};
}

TEST_F(LeftOutDefaults, ValuesComeBackFromEveryDxfForm) {
  const std::vector<Row> rows = {
      // Group 42, left out at 0 while a multileader starts at 4.
      {"multileader arrowhead size",
       [](QeDbDatabase* db) {
         // Its groups name records of a drawing.
         QeSmartPtr<QeDbMLeader> leader = QeDbMLeader::createObject();
         QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
         qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), leader.get());
         return QeDbObjectPtr(leader);
       },
       [](QeDbObject* o, double v) { static_cast<QeDbMLeader*>(o)->mleaderImpl()->arrowheadSize = v; },
       [](const QeDbObject* o) { return static_cast<const QeDbMLeader*>(o)->mleaderImpl()->arrowheadSize; },
       {0.0, 4.0, 2.5}, false},
      // Group 281, left out at 0 while a dictionary starts at 1.
      {"dictionary merge style",
       [](QeDbDatabase* db) {
         // The bag reads an object of a drawing.
         QeDbObjectPtr dictionary(QeDbDictionary::createObject());
         db->addObject(dictionary.get(), db->namedObjectsDictionaryId());
         return dictionary;
       },
       [](QeDbObject* o, double v) { qedbDictionaryImpl(o)->mergeStyle = static_cast<int>(v); },
       [](const QeDbObject* o) { return static_cast<double>(qedbDictionaryImpl(o)->mergeStyle); }, {0.0, 1.0, 3.0},
       false},
      // Group 70, left out at 0 while a dimension starts with its block its
      // own (0x20).
      {"dimension own block",
       [](QeDbDatabase* db) {
         QeSmartPtr<QeDbRotatedDimension> dimension = QeDbRotatedDimension::createObject();
         QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
         qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), dimension.get());
         return QeDbObjectPtr(dimension);
       },
       [](QeDbObject* o, double v) { static_cast<QeDbDimension*>(o)->dimensionImpl()->m_singleReferenceBlock = v != 0; },
       [](const QeDbObject* o) {
         return static_cast<const QeDbDimension*>(o)->dimensionImpl()->m_singleReferenceBlock ? 1.0 : 0.0;
       },
       {0.0, 1.0}, false},
      // DIMFIT (287) of release 14, left out at 0 while a record starts at 3.
      {"dimension style fit",
       [](QeDbDatabase* db) {
         QeSmartPtr<QeDbDimStyleTableRecord> record = QeDbDimStyleTableRecord::createObject();
         static_cast<QeDbSymbolTableRecordImpl*>(record->impl())->setName(record.get(), QeString(u"Fit"));
         db->addObject(record.get(), db->dimStyleTableId());
         return QeDbObjectPtr(record);
       },
       [](QeDbObject* o, double v) {
         static_cast<QeDbDimStyleRecord*>(o)->dimStyleImpl()->m_DIMATFIT = static_cast<std::int16_t>(v);
       },
       [](const QeDbObject* o) { return static_cast<double>(static_cast<const QeDbDimStyleRecord*>(o)->dimStyleImpl()->m_DIMATFIT); },
       {0.0, 1.0, 3.0}, false, QeDbVersion::kAC1014},
      // Group 70, left out at 0 while the vertices start at 32, 64 and 192.
      vertexFlags<QeDb3dPolylineVertex>("3D vertex flags", {0, 32, 40}),
      vertexFlags<QeDbPolygonMeshVertex>("mesh vertex flags", {0, 64, 72}),
      vertexFlags<QeDbPolyFaceMeshVertex>("face mesh vertex flags", {0, 192, 128}),
  };
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(0);
  for (const Row& row : rows) {
    for (const double value : row.values) {
      for (const Form form : {Form::kText, Form::kBinary, Form::kBag, Form::kR12Text}) {
        if (form == Form::kR12Text && !row.r12) continue;
        SCOPED_TRACE(std::string(row.what) + " " + std::to_string(value) + " form " +
                     std::to_string(static_cast<int>(form)));
        QeDbObjectPtr source = row.make(db.get());
        QeDbObjectPtr target = row.make(db.get());
        row.set(source.get(), value);
        int rc = -1;
        try {
          rc = throughDxf(source.get(), target.get(), form, row.version);
        } catch (const QeError& e) {
          FAIL() << "raised " << e.code();
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(row.get(target.get()), value);
      }
    }
  }
}

}  // namespace
