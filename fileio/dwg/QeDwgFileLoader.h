#pragma once

// The reader of R13-R15 drawings and the base of the loaders of the paged
// formats: the file header and section locators, the header-variables,
// classes and object-map sections, and the reading of one object at its
// offset through a split stream. Objects are read when first opened: the
// object map leaves a load resolver in every listed stub, and a full load
// drains the queue of owned references from the header's tables onwards.

#include "fileio/dwg/QeDwgFileController.h"
#include "fileio/dwg/QeDwgFileStream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QeDbObject;
class QeDbStub;
class QeDbDatabaseImpl;
struct QeDwgMTContext;
struct QeDwgThreadRead;

// Undo recording off while an object is bound to its stub and read.
class QeDwgUndoSuppression
{
public:
  explicit QeDwgUndoSuppression(QeDbDatabase* db);
  ~QeDwgUndoSuppression();
  QeDwgUndoSuppression(const QeDwgUndoSuppression&) = delete;
  QeDwgUndoSuppression& operator=(const QeDwgUndoSuppression&) = delete;

private:
  QeDbDatabaseImpl* m_impl;
};

// Reads the header variables of the header section (every item in order,
// gated by the filer's version) into the controller's database; the
// loader reads the section frame and the trailing values around it.
using QeDwgHeaderVariablesReader = void (*)(QeDwgInController* controller, QeDbDwgFiler* filer);
void qeDwgSetHeaderVariablesReader(QeDwgHeaderVariablesReader reader);
QeDwgHeaderVariablesReader qeDwgHeaderVariablesReader();

// Where an object's data begin, as a loading thread read it before it
// handed the object back: the calling thread reads the data from there.
struct QeDwgObjectHeader
{
  uint64_t dataOffset = 0;
  uint64_t size = 0;
  uint64_t handleBits = 0;
  // The CRC register after the size fields, when the stream checks one.
  uint16_t crc = 0;
  bool checksCrc = false;
};

// The classes whose restore may wait for the object's first open, by name:
// where the class's check, run on the object just read, finds that its
// restore cannot fail or warn; for a class without one, only for an object
// with neither extended data nor an extension dictionary. Every other restore runs as its object is
// read, so that what it reports the load reports.
struct QeDwgQuietRestore
{
  const char16_t* className;
  // Given the object and the file's version; null: only the bare object.
  bool (*cannotReport)(QeDbObject* object, int version);
};
const std::vector<QeDwgQuietRestore>& qedwgQuietRestoreClasses();
// The classes above, found.
struct QeDwgQuietClass
{
  const QeRxClass* cls;
  bool (*cannotReport)(QeDbObject* object, int version);
};
// Whether the restore of `object`, just read, may wait: `quiet` holds the
// classes above.
bool qedwgRestoreMayWait(QeDbObject* object, int version, const std::vector<QeDwgQuietClass>& quiet);

class QeDwgFileLoader : public QeDwgInController
{
  QE_RX_DECLARE_MEMBERS(QeDwgFileLoader);

public:
  QeDwgFileLoader();
  ~QeDwgFileLoader() override;

  // --- QeDbFilerController
  QeDbObjectPtr loadObject(int64_t offset) override;
  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  void loadAllObjects() override;
  QeDbDatabase* loadHeaderOnly(QeDbHostAppServices* services) override;

  // --- QeDwgFileLoader, in slot order
  // The R13-R15 order: file header, object map, classes, header, the
  // measurement record and the preview.
  virtual void loadDrawing();
  virtual void loadHeader();
  virtual void loadClasses();
  virtual void loadObjFreeSpace() {}
  // The context of a threaded pass over n loading threads (one reader of the
  // objects section and one buffer per thread), with the loading-all flag
  // set; answers the batch size. 5 for a loader that has no section readers
  // for threads.
  virtual int prepareMTLoad(int threads);
  // A reader of the objects section of its own for one loading thread; null
  // where there is none (R13-R15 files).
  virtual QeStreamBufPtr newThreadStream() { return QeStreamBufPtr(); }
  // The split stream that objects of this format are read with.
  virtual std::unique_ptr<QeDwgFileSplitStream> newObjectStream();
  // The stream objects are read from and the bound of their offsets (R13-R15:
  // the file and the object map's address; the paged loaders: their objects
  // section and its length).
  virtual QeStreamBuf* objectStream() { return stream(); }
  virtual uint64_t objectAreaEnd() const { return m_locators[kObjectMap].address; }

  // --- Sections (also used by the paged loaders over their section data)
  void readFileHeader();
  // The header section's frame at the record-0 address, then parseHeaderData.
  void loadHeaderSection(QeDwgFileSplitStream& stream);
  // Header variables, then the trailing values, from the section data.
  void parseHeaderData(QeDwgFileSplitStream& stream, const uint8_t* data, size_t size);
  void loadClassesSection(QeDwgFileStream& stream);
  // Class records from the section data (endBit: where the records stop).
  void parseClassesData(QeDwgFileStream& stream, const uint8_t* data, size_t size);
  // The object map at the record-2 address of the stream.
  void loadObjectMap();
  // The object map's pages read from a stream positioned at the map.
  void parseObjectMap(QeStreamBuf* mapStream);
  void readMeasurementRecord();

  // --- Objects
  // Reads the object at the offset of the objects stream; null for an
  // offset outside the object area.
  QeDbObjectPtr loadObjectAt(QeDwgFileSplitStream& stream, int64_t offset);
  // Recover: one error found, reported under ".dwg file" with the value and
  // the message of what was done; nothing outside a recover.
  void reportObjectError(const QeString& value, int defaultMessage);
  // Recover: the object that could not be read leaves its stub, reported.
  void removeUnreadObject(const QeDbObjectId& id);
  // The object whose read failed after it was bound to the stub.
  void abandonHalfRead(QeDbStub* stub, QeDbObject* object, bool onThread);
  // Creates and reads the object whose data the stream holds: 0, 21 (handle
  // not in the map), eQeWrongObjectType or the class's read status.
  int loadObjectData(QeDwgFileSplitStream& stream, QeDbObjectPtr& object);
  int readObjectBody(QeDwgFileSplitStream& stream, QeDbObject* object);
  // The proxy that takes over an object whose class asked for one (its
  // read raised eQeMakeMeProxy), under the object's id.
  QeDbObjectPtr makeProxyFor(QeDbObject* object);
  // Whether the class left bits of the object unread: data, strings, or
  // references (fewer than 8 spare bits at the end of the handles aside).
  static bool leftUnread(QeDwgFileSplitStream& stream);
  // 5 for type 0, 169 for reserved types and class-map holes.
  virtual QeRxClass* classForObjectType(int type) const;
  // Whether objects of the type may be read on a loading thread: their
  // class carries 0x80 in its custom flags and is one whose reading was
  // checked for threads (QeDwgMtLoad.h). During a threaded pass the answers
  // are those worked out before the threads started.
  bool canLoadTypeInThread(int type) const;

  // --- Threaded loading
  // Reads the object of the stub on the calling loading thread with that
  // thread's reader and buffer: 0, or the code of a read to leave to the
  // calling thread (eQeWrongObjectType for a type it may not read, an unknown
  // application in the extended data or a class that asks for a proxy).
  int loadObjectThreaded(QeDwgThreadRead& thread, QeDbStub* stub, int64_t offset);
  QeDwgMTContext* mtContext() const { return m_mtContext.get(); }
  // Ends the threaded pass: loading-all off, the context gone.
  void endMTLoad();
  // Objects read on a loading thread, counted under the progress lock.
  void countThreadReads(uint64_t count);
  // The header of an object at the offset, read on a loading thread that
  // handed the object back (the calling thread, after the threads ended).
  void keepObjectHeader(int64_t offset, const QeDwgObjectHeader& header) { m_keptHeaders[offset] = header; }
  // Objects the calling thread read from a header a loading thread kept.
  uint64_t objectsReadFromKeptHeaders() const { return m_readFromKeptHeaders; }
  // Entries of the class map (class numbers 500 on).
  size_t fileClassCount() const { return m_classMap.size(); }
  // An object read on a loading thread, completed on the calling thread:
  // its round-trip data restored as a read on the calling thread does.
  void completeThreadRead(QeDbStub* stub);

  // Objects the load could not read (full loads go on past them only in
  // recover mode).
  uint64_t objectsRead() const { return m_objectsRead; }
  // The stub whose object is being read, for a recover's reports
  // of objects that fail before their handle is read; answers the one it
  // replaces (nested reads put it back).
  QeDbStub* exchangeResolvingStub(QeDbStub* stub) override
  {
    QeDbStub* previous = m_resolvingStub;
    m_resolvingStub = stub;
    return previous;
  }

  // Registers a class of the file's class list under its number: the
  // registered class of that name, else the description itself (a proxy
  // class record).
  void registerFileClass(QeRxClass* description, int classNumber);

protected:
  // Whether every application the object's extended data names is one the
  // loading threads may look up (kept resident for the pass); the stream
  // stands where it stood.
  bool extendedDataReadsOnThreads(QeDwgFileSplitStream& splitStream);
  static QeStreamBuf* unwrapCrcStream(QeStreamBuf* s);

  // The object buffer pool: each nested read takes the next buffer.
  std::vector<uint8_t>& takeBuffer();
  void giveBackBuffer() { --m_buffersInUse; }
  // Loads every stub still flagged not yet loaded (objects the ownership
  // walk did not reach).
  void loadRemainingObjects();
  // The limit of the meter's tasks: the stubs of the database.
  uint64_t stubCount() const;
  // The file's name without its folders, as the meter shows it; empty for
  // a stream without a name.
  QeString fileNameForMeter();
  // What the file start of a paged (R18 and later) file says of the drawing:
  // versions, code page, preview address and the writer's release.
  void applyPagedFileStart(int version, int maintenance, int codePage, int32_t previewAddress, int appVersion,
                           int appMaintenance);
  // Whether the sections of a paged file are read through their CRC check:
  // as the host asks, and never in a recover of the 2004 layout.
  virtual bool checksSectionCrc();
  // Whether each object of a paged file is read through its CRC check: as
  // the host asks, in a recover too.
  bool checksObjectCrc();
  // A recover's first report line; the audit fixes what it finds.
  void startRecoverReport();
  // Binds the database and, unless only the header is wanted, loads the
  // drawing into it and tells the listeners the file is open.
  void bindAndLoad(QeDbDatabase* database, QeDbHostAppProgressMeter* meter);
  // A database the host makes without default records, bound to this
  // loader (setDatabase reads no objects meanwhile) while `read` fills its
  // header; the caller's afterwards, or released when the read fails.
  QeDbDatabase* headerOnlyDatabase(QeDbHostAppServices* services, const std::function<void()>& read);

  // The data of the object at the offset (`data`: in place in the stream or
  // in the buffer), from the header a loading thread kept for it when there
  // is one (its size fields not read again); without one, a recover cuts an
  // oversized object as a plain read does (`claimed`).
  uint64_t readObjectBytesFromKeptHeader(QeStreamBuf* s, int64_t offset, std::vector<uint8_t>& buffer,
                                         const uint8_t*& data, uint64_t& handleBits, uint64_t* claimed);

  std::vector<std::unique_ptr<std::vector<uint8_t>>> m_bufferPool;
  int m_buffersInUse = 0;
  int m_loadDepth = 0;
  QeDbStub* m_resolvingStub = nullptr;
  // The object the whole-file walk reads for no caller: its restore may wait
  // for its first open (qedbOweRestore, qedwgRestoreMayWait).
  QeDbStub* m_walkRead = nullptr;
  bool m_walkReadOwes = false;
  std::vector<QeDwgQuietClass> m_quietRestores;
  // Reads the stub's object for the walk of a whole-file load, open for read.
  QeDbObjectPtr walkRead(const QeDbObjectId& id);
  uint64_t m_objectsRead = 0;
  // Whether the objects' stream may still hand their data in place.
  bool m_objectsInPlace = true;
  std::map<int64_t, QeDwgObjectHeader> m_keptHeaders;
  uint64_t m_readFromKeptHeaders = 0;
  // The registered class of each built-in type once asked for: asked per
  // object, also from loading threads.
  mutable std::array<std::atomic<QeRxClass*>, 83> m_builtInClasses{};
  // Descriptions of the built-in classes that are not registered, by type.
  mutable std::map<int, QeRxClassPtr> m_builtInProxyClasses;
  // Class numbers the classes section left without a class, because a
  // class gave a number out of reach or taken: whether the left-out class
  // there was an entity. Their objects load as proxies of an unknown class.
  std::map<int, bool> m_classGaps;
  mutable std::map<bool, QeRxClassPtr> m_unknownClasses;
  uint8_t m_releaseByte = 0;
  uint8_t m_releaseMaintenance = 0;
  bool m_headerOnly = false;
  std::unique_ptr<QeDwgMTContext> m_mtContext;
};
using QeDwgFileLoaderPtr = QeSmartPtr<QeDwgFileLoader>;

// An entity's recorded graphics, `size` bytes at the stream's position: a
// proxy entity keeps them (they are all it can draw), any other skips them.
void qeDwgReadEntityGraphics(QeDwgFileSplitStream& stream, QeDbObject* object, uint64_t size);

void qeDwgLoaderInitClasses();
void qeDwgLoaderUninitClasses();
