#pragma once

// Recover mode for damaged R13-R15 drawings: the load driver chooses it
// instead of the ordinary loader when the caller asked for a recover. It
// reads what the ordinary loader reads but never gives up on a section: lost
// locators are searched by their sentinels, a broken object map is rebuilt
// from the object records, objects that fail to read are replaced, erased or
// kept as far as they were read, and the standard objects every drawing has
// are made again. Each finding goes to the load's audit information and is
// counted.

#include "fileio/dwg/QeDwgFileLoader.h"

#include <cstdint>
#include <vector>

class QeDbHostAppServices;

// What every recover controller has: the report conventions, the object
// map, and the helpers that position, check and search.
class QeDbRecover
{
public:
  struct MapEntry
  {
    QeDbObjectId stub;
    uint64_t offset = 0;
    bool loaded = false;
    bool error = false;
    QeRxClass* cls = nullptr;
  };

  virtual ~QeDbRecover() = default;
  virtual void startRecover(QeDbDatabase* database);
  virtual void reportRecoverSummary() = 0;
  // Where the findings are printed; none raises eQeNullObjectPointer (a
  // recover that is to run silent is simply given none).
  virtual void setAuditInfo(QeAuditInfo* info);

  // One finding: counted, and reported with ".dwg file" as its name.
  void report(const QeString& value, const QeString& validation, const QeString& defaultText);
  void info(const QeString& text);

  // Seeks to a section's address; a zero address or a failed seek is
  // reported (728 / "Skip") and gives false with the stream put back.
  bool seekToSection(QeDbFilerController* controller, uint64_t address, const QeString& name);
  // Reports 726 when the stream's CRC register is not 0.
  void checkSectionCrc(QeDwgInController* controller, const QeString& name);
  // Offset of the first place the marker stands in the file; 0 for none
  // (a marker at offset 0 counts as none). An empty file raises
  // eQeRecoveryFailed.
  uint32_t findSentinel(QeDbFilerController* controller, const uint8_t* marker, size_t count);

  int errorCount() const { return m_errorCount; }
  const std::vector<MapEntry>& objectMap() const { return m_objectMap; }

protected:
  std::vector<uint8_t> m_fileCache;
  std::vector<MapEntry> m_objectMap;
  QeAuditInfo* m_audit = nullptr;
  int m_errorCount = 0;
  QeDbDatabase* m_recoverDb = nullptr;
};

// The objects every drawing has, made again where a recover lost them: the
// root tables and dictionaries, the standard records, model and paper
// space. Lost roots keep their handles, so that what refers to them still
// finds them.
class QeDwgRootRecover : public QeDbRecover
{
public:
  struct RootTableSlot
  {
    int candidate = -1;  // index of the first map entry of the table class
    std::vector<QeDbObjectId> recordIds;
  };

  void recoverNamedObjects();
  void recoverStandardObjects();
  void checkRecordClasses(int rootIndex);
  QeDbObjectId recreateRootObject(const QeDbObjectId& stubId, QeRxClass* cls);
  void ensureDictionaryEntry(QeDbObject* dictionary, QeDbObjectId& id, const QeString& className,
                             const QeString& entryName);
  void ensureClassListed(QeRxClass* cls);
  // A record of a root table that its table does not list joins it; one
  // that names another owner is given to the table.
  void checkRecord(QeDbObject* object);
  // For loads that read every object before the roots are looked at: each
  // root table that does not open as its class is made again, and the
  // records already read join it.
  void recoverLostTables();
  virtual void loadQueuedObjects() = 0;

protected:
  virtual int recoveredVersion() const = 0;
  QeDbObjectId tableIdOf(int rootIndex) const;
  void setTableId(int rootIndex, const QeDbObjectId& id);
  void recoverLinetypes();
  void recoverSpaces();
  // The default entry of the plot style name dictionary when it is a
  // placeholder (a layer made here takes it); null when either does not
  // open; another object there raises eQeNotThatKindOfClass.
  QeDbObjectId normalPlotStyleId();

  RootTableSlot m_slots[10];
  std::vector<QeDbObjectId> m_paperSpaceBlocks;
  // Names of the classes the file's classes section lists.
  std::vector<QeString> m_fileClassNames;
};

// The roots of a paged drawing whose objects are all read, for a recover.
void qeDwgRecoverRootObjects(QeDwgFileLoader& loader);

class QeDwgRecover : public QeDwgFileLoader, public QeDwgRootRecover
{
  QE_RX_DECLARE_MEMBERS(QeDwgRecover);

public:
  // Sentinels, in the order header start/end, classes start/end, preview
  // start/end, second header start/end.
  enum Sentinel
  {
    kHeaderStart,
    kHeaderEnd,
    kClassesStart,
    kClassesEnd,
    kPreviewStart,
    kPreviewEnd,
    kSecondHeaderStart,
    kSecondHeaderEnd,
    kSentinelCount
  };
  static const uint8_t* sentinel(Sentinel which);

  // Locator words as in the file header: header address and size, classes
  // address and size, object map address, object data start, object map
  // size, ObjFreeSpace, template and auxiliary address and size.
  enum LocatorWord
  {
    kHeaderAddr,
    kHeaderSize,
    kClassesAddr,
    kClassesSize,
    kMapAddr,
    kDataStart,
    kMapSize,
    kFreeSpaceAddr,
    kFreeSpaceSize,
    kTemplateAddr,
    kTemplateSize,
    kAuxAddr,
    kAuxSize,
    kLocatorWords
  };

  QeDwgRecover();
  ~QeDwgRecover() override;

  // --- QeDbFilerController
  void setAuditInfo(QeAuditInfo* info) override;
  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  // Here the argument is the index of an object-map entry.
  QeDbObjectPtr loadObject(int64_t entryIndex) override;
  // A recover reads and repairs the whole file at once.
  bool supportsPartialLoad() const override { return false; }
  void loadAllObjects() override;
  std::unique_ptr<QeDwgFileSplitStream> newObjectStream() override;
  // The preview as the run read it into the database (empty when it could
  // not be read, or before a run).
  void loadThumbnail(QeDbThumbnailBuffer* buffer) override;

  void reportRecoverSummary() override;

  // --- The run
  void readFileStructure();
  void readFileHeader();
  void readObjFreeSpace(uint64_t& after);
  void readSecondHeader(uint64_t after);
  void readSecondHeaderAt(uint64_t address);
  void readClasses();
  void readHeaderSection();
  void readTemplate();
  void readPreviewImage();
  void readAuxiliary();
  void readObjectMap();
  void rebuildObjectMap();
  void classifyMapEntries();
  void loadQueuedObjects() override;
  void dropQueuedObjects();
  void attachRemainingEntities();
  // Paper-space blocks other than the database's whose layout is lost or
  // not in the layout dictionary get one, named "Layout%d" from the layout
  // count on.
  void recoverPaperSpaceLayouts();
  void eraseUnresolvedReferences();

  // --- Standard objects
  void recoverRootTables(int first, int last);

  bool mapRebuilt() const { return m_mapRebuilt; }
  // A reference read while the map is a rebuilt one: a stub is made for a
  // handle below the handle seed and remembered.
  QeDbObjectId referencedId(uint64_t handle);
  uint32_t locator(LocatorWord word) const { return m_words[word]; }
  uint32_t secondLocator(LocatorWord word) const { return m_second[word]; }

private:
  // Seeks to a section whose address may be lost; message 784 and
  // eQeRecoveryFailed when no place is found.
  void seekToLostSection(LocatorWord word, Sentinel start, const QeString& name);
  void addMapEntry(const QeDbObjectId& id, uint64_t offset, QeRxClass* cls, bool error);
  void releaseResolver(const QeDbObjectId& id);
  // The object record size (modular short) at the stream position.
  uint64_t readRecordSize();
  // The first place from `from` on where a whole record's CRC checks; `end`
  // when none does (or the budget of bytes to check runs out).
  uint64_t nextCheckedRecord(uint64_t from, uint64_t end, uint64_t& budget);
  void readObjectInHandler(MapEntry& entry, int index, QeDbObjectPtr& out);
  void handleObjectError(MapEntry& entry, QeDbObjectPtr& out);
  void registerRootTableCandidate(int index);
  int recoveredVersion() const override { return m_version; }

  uint32_t m_words[kLocatorWords] = {};
  uint32_t m_second[kLocatorWords] = {};
  uint64_t m_mapEnd = 0;
  bool m_mapRebuilt = false;
  bool m_loadingTables = false;
  std::vector<QeDbObjectId> m_referencedIds;
  int m_depth = 0;
};

void qeDwgRecoverInitClasses();
void qeDwgRecoverUninitClasses();
