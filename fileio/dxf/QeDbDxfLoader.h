#pragma once
// The DXF loader: reads a whole DXF file, text or binary, into a database.
// It walks the file section by section, makes every object through a
// dictionary of record names and lets the object read its own groups
// through the DXF filer.
//
// Entry for the drawing opener:
//
//   void qedxfLoadDatabase(QeDbDatabase* db, QeStreamBuf* stream,
//                          QeAuditInfo* audit = nullptr);
//
// loads a DXF stream (text, or binary when it starts with the binary
// sentinel) into a database made without its default contents
// (`QeDbDatabase(services)`); the stream is read from its start. Errors raise
// QeError (42 unknown version, 46 premature end of file, 67/69 for a broken
// structure); damaged single objects are reported to the host and left out.
// With audit information the load runs as a recover.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbObject.h"
#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

class QeDbDxfLoader;
class QeAuditInfo;
class QeDbStub;
class QeDbBlockTableRecord;

// Post-load resolvers: objects that can only finish once the whole file is
// read (names of records defined later) add one while they read.
class DxfLoadResolver : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(DxfLoadResolver)
public:
  ~DxfLoadResolver() override = default;
  virtual void resolve() = 0;

  DxfLoadResolver* m_next = nullptr;  // counted by the list
  QeDbDxfFiler* m_filer = nullptr;
};

// The header values that name records or describe the active view: kept
// while the HEADER section is read, applied once the tables exist.
struct QeDbDxfHeaderState {
  enum Name {
    kCLAYER, kCELTYPE, kCMLSTYLE, kDIMBLK, kDIMBLK1, kDIMBLK2, kDIMSTYLE, kDIMTXSTY, kDIMLDRBLK,
    kPUCSBASE, kPUCSNAME, kPUCSORTHOREF, kTEXTSTYLE, kUCSBASE, kUCSNAME, kUCSORTHOREF,
    kDIMLTYPE, kDIMLTEX1, kDIMLTEX2, kNameCount
  };
  QeString names[kNameCount];
  QeGePoint2d viewCenter;
  double viewHeight = 0.0;
  QeGeVector3d viewDirection;
  std::int16_t snapMode = 0;
  QeGePoint2d snapUnit;
  QeGePoint2d snapBase;
  double snapAngle = 0.0;
  std::int16_t snapStyle = 0;
  std::int16_t snapIsoPair = 0;
  std::int16_t gridMode = 0;
  QeGePoint2d gridUnit;
  std::int16_t fastZoom = 0;
};

class QeDbDxfLoader : public QeDbFilerController {
  QE_RX_DECLARE_MEMBERS(QeDbDxfLoader)
public:
  // The filer must be a text or binary DXF filer (63 otherwise).
  static QeSmartPtr<QeDbDxfLoader> createLoader(QeDbDxfFiler* filer);
  QeDbDxfLoader();
  ~QeDbDxfLoader() override;

  void attachFiler(QeDbDxfFiler* filer);
  QeDbCommonDxfFilerImpl* filer() const { return m_filer.get(); }

  // Controller operations.
  QeDbObjectPtr loadObject(std::int64_t position) override;
  // A DXF file is read from start to end.
  bool supportsPartialLoad() const override { return false; }
  void loadAllObjects() override;
  // The preview of the file (THUMBNAILIMAGE) without loading the drawing.
  void loadThumbnail(QeDbThumbnailBuffer* buffer) override;
  void loadThumbnailBytes(QeBinaryData& bytes);

  // Record-name dictionary (case ignored).
  void setClassForName(const QeString& name, QeRxClass* cls);
  QeRxClass* classForName(const QeString& name) const;

  void addLoadResolver(DxfLoadResolver* resolver);
  // Runs before the objects' steps after the load (qedxfLoadDatabase).
  void setBeforeRestore(std::function<void(int)> step) { m_beforeRestore = std::move(step); }
  // The object being read by loadObject (null between objects).
  QeDbObjectId currentObject() const { return m_currentObject; }

  // Header state (filled by the HEADER reader, applied after the load).
  QeDbDxfHeaderState& headerState() { return m_header; }

  // HEADER section: the pre-scan takes the version and the handle seed; the
  // reader stands after "2 HEADER" and leaves the ending group pending.
  void prescanDxfHeader(int& version, QeDbHandle& handseed, std::int64_t& position, std::int64_t& line);
  // A HANDSEED that leaves no room for new handles: the handle past the
  // largest the file holds, with a warning naming the seed; raises when
  // that leaves none either. Reads on to the end of the file.
  QeDbHandle seedPastFileHandles(QeDbHandle seed);
  // True when a group 100 (subclass marker) comes before the end of the
  // file: a file without a header that holds one is not of release 12.
  bool hasSubclassMarker();
  void readDxfHeaderVariables();
  // After the load: header names to ids, the "*Active" viewport.
  void resolveDxfHeaderNames();
  // Release-12 files: layer "0", "Standard", "ACAD", "Continuous" and the
  // "Standard" dimension style when missing.
  void ensureDxfStandardRecords();
  void ensureLayerZero();

  // The HEADER names the reader knows (tests).
  static int headerEntryCount();
  static bool isKnownHeaderVariable(const QeString& name);

  // Version enum of a version text such as "AC1015"; 32766 when unknown.
  static int dwgVersionFromText(const QeString& text);

  // Reports a finding (audit information in a recover, else a host warning
  // that may have cost objects unless it says it costs none).
  void reportWarning(const QeString& text, QeDbWarningLoss loss = QeDbWarningLoss::kMayLoseObjects);
  // "Object <class> (<handle>): <what>", for an object read where it has no place.
  QeString outsideText(const QeDbObject* object, const char16_t* what) const;

private:
  friend class QeDbDxfHeaderReader;

  void loadDxf();
  // With `inSection` (whether the scan starts inside a section), records
  // found outside any section are reported.
  bool nextSection(QeString& name, bool* inSection = nullptr);
  void dispatchSections(bool r12);
  // The file ended between sections, without its EOF group.
  void reportCutShort();
  void fixDependentRecords();
  void restoreObjectsAfterLoad(int version);
  bool skipToBlockEnd(bool& pendingBlock);
  void ensureTables();
  void runLoadResolvers();
  void freeResolvers();

  // A release-12 dimension style keeps its handle in group 105 alone: its
  // group 5 names the arrow block.
  QeDbHandle readObjectHandle(bool dimensionStyle = false);
  // The handle of the current group; malformed text is reported.
  QeDbHandle readHandleChecked();
  QeDbObjectPtr createObjectForName(const QeString& name);
  QeDbObjectPtr insertOfItsMarker(const QeString& name);
  void skipToNextObject();
  void advanceMeter();
  void dropSilently(QeDbObject* object, const QeDbObjectId& id);
  void dropObject(QeDbObject* object, const QeDbObjectId& id, const QeString& recordName, const QeString& reason);

  void readClasses();
  void readTables();
  void readBlocks();
  QeDbObjectPtr heldForMerge(const QeDbObjectId& id, const QeRxClass* cls);
  void refuseAnotherDrawing();
  void relistBlockReferences();
  void readEntities();
  void readObjects();
  // The preview's bytes; a damaged section leaves them empty and answers
  // what is wrong with it (empty when sound).
  std::string readThumbnailSection(QeBinaryData& bytes);
  // Text files: the filer put at the start of the file's last section,
  // searched back from the end; false when none is found that way.
  bool seekToLastSection(QeStreamBuf* stream);
  void readDataStorageSection();
  // One schema or record of the section, made by its name (eQeInvalidGroupCode
  // for any other), read, and handed to the database.
  void readDataStorageRecord(QeDbDatabase* db);
  // The paper-space flag (group 67) of the record that starts at position.
  bool recordIsInPaperSpace(std::int64_t position, std::int64_t line);
  // The two spaces of the ENTITIES section; each is opened for write once,
  // on its first entity, and stays open until the section ends.
  struct Spaces {
    QeDbObjectId model, paper;
    QeDbObjectPtr opened[2];
    QeDbBlockTableRecord* records[2] = {nullptr, nullptr};
    QeDbBlockTableRecord* open(bool paperSpace);
  };
  void placeEntity(QeDbObject* entity, Spaces& spaces, std::int64_t position, std::int64_t line);
  // An entity just read, open for write to be appended: it is closed once,
  // after the append. One the read left closed or replaced is opened again.
  static QeDbObjectPtr keptOpenForWrite(QeDbObjectPtr object);
  void ensureSpaces(QeDbObjectId& modelSpace, QeDbObjectId& paperSpace);
  bool isEntity(const QeDbObject* object) const;

  QeSmartPtr<QeDbCommonDxfFilerImpl> m_filer;
  QeDbObjectId m_currentObject;
  std::int32_t m_meterSteps = 0;
  std::uint64_t m_bytesPerStep = 1;
  std::map<QeString, QeRxClass*, QeLessNoCase> m_classes;
  // Answers of m_classes by the names as the file spells them: a drawing
  // repeats a few record names thousands of times.
  mutable std::unordered_map<QeString, QeRxClass*, QeStringHash> m_classBySpelling;
  // Descriptions of the classes of the file that are not registered.
  std::vector<QeRxClassPtr> m_proxyClasses;
  int m_classCount = 0;
  DxfLoadResolver* m_resolvers = nullptr;
  QeDbDxfHeaderState m_header;
  bool m_merge = false;
  std::function<void(int)> m_beforeRestore;
  // The file's $FINGERPRINTGUID, taken by the header pre-scan: a file read
  // into a drawing must be that drawing's own.
  QeString m_fileFingerprint;
  // The owner an object read by the last loadObject had before (a merge
  // reads records into the objects of their handles); null otherwise.
  QeDbObjectId m_heldOwner;
  bool m_standardRecordsDone = false;
  QeRxClass* m_entityClass = nullptr;
  std::set<const QeDbStub*> m_reportedOwners;
  // Names of records no class reads, in the order met, with their counts.
  std::vector<std::pair<QeString, int>> m_unknownRecords;
  // Start of the record last read by loadObject, for the paper-space scan.
  std::int64_t m_recordStart = 0;
  std::int64_t m_recordLine = 0;
  // The groups of the R12 BLOCK record being read, taken ahead of it.
};
using QeDbDxfLoaderPtr = QeSmartPtr<QeDbDxfLoader>;

// Loads a DXF stream into a database (see the top of this file).
// `beforeRestore`, given the file's version, runs once every object is read
// and before each gets its step after the load: the header values the
// drawing keeps in its objects are in place when those steps ask for them.
void qedxfLoadDatabase(QeDbDatabase* db, QeStreamBuf* stream, QeAuditInfo* audit = nullptr,
                       const std::function<void(int)>& beforeRestore = {});

// Run-time classes of the DXF input: filers, loader, resolver base and the
// placeholder entities of old-style records.
void qedxfInitClasses();
void qedxfUninitClasses();

// Every object of the database gets its step after a load (loadArg 1 for a
// DXF file, 0 for a DWG file); what fails is said through `warn`.
void qeRestoreObjectsAfterLoad(QeDbDatabase* db, int loadArg, int version,
                               const std::function<void(const QeString&)>& warn);
