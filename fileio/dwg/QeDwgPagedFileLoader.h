#pragma once

// One loader for the paged drawings (2004, 2007, 2010 and 2013): the
// container gives the named sections, which go, in a fixed order, to the
// section readers the R13-R15 loader has. Objects are read later, one at a
// time, from "AcDb:AcDbObjects". Where the releases differ in the load
// itself, a row of QeDwgPagedRelease says so; the container (2004-family or
// 2007) is the subclass's second base.

#include "database/core/QeDbLoadWarning.h"
#include "fileio/dwg/QeDwgAuxHeader.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgHeaderVars.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "fileio/dwg/container/QeDwgPagedContainer.h"

#include <vector>

// How one paged release's load differs from the others'.
struct QeDwgPagedRelease
{
  // Which split stream reads the objects.
  enum class ObjectStream
  {
    kPlain,
    kR21,
    kR24,
  };

  // "AcDb:AuxHeader" is read.
  bool readsAuxHeader;
  // The database's data store is dropped and "AcDb:AcDsPrototype_1b" read.
  bool readsDataStore;
  // A header-only load checks the header's CRC when the host asks for it.
  bool headerOnlyChecksCrc;
  // Texts are UTF-16, in the header and classes kept in a string stream.
  bool wideTexts;
  ObjectStream objectStream;
  // A recover reads on past a lost or damaged required section (reporting
  // it) and without section CRCs; otherwise it reads as a load does.
  bool recoverReadsOn;
};

// A new loader of the class, for its run-time class.
template <class Loader>
QeRxObjectPtr qeDwgNewLoader()
{
  return QeRxObjectPtr(QeRxObjectImpl<Loader, Loader>::createObject().get());
}

extern const QeDwgPagedRelease kQeDwgR18Release;
extern const QeDwgPagedRelease kQeDwgR21Release;
extern const QeDwgPagedRelease kQeDwgR24Release;

class QeDwgPagedFileLoader : public QeDwgFileLoader, public QeDwgHeaderExtrasHolder
{
public:
  ~QeDwgPagedFileLoader() override;

  // --- QeDbFilerController
  // Binds the database and loads the file's structure (the file stream is
  // read as it is: the sections are wrapped for CRC checks one by one).
  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  void setPassword(const QeString& password) override { m_security.setPassword(password); }
  QeDbDatabase* loadHeaderOnly(QeDbHostAppServices* services) override;

  // --- QeDwgFileLoader
  QeString rdString16() override;
  QeString rdString32() override;
  void loadDrawing() override;
  void loadHeader() override;
  void loadClasses() override;
  std::unique_ptr<QeDwgFileSplitStream> newObjectStream() override;
  QeStreamBuf* objectStream() override { return m_objects.get(); }
  // A reader of the objects section for one loading thread (its own page
  // position and scratch buffers), checking CRCs as the section does.
  QeStreamBufPtr newThreadStream() override;
  // Reads the VBA project's bytes ("AcDb:VBAProject" after its 16-byte
  // header); size 0 reads nothing. 169 when the section is missing or empty.
  void loadVbaProject(uint32_t size, std::vector<uint8_t>& bytes) override;

  // --- this class
  // The file strings of the file's records (8-bit, or UTF-16 with wide texts).
  QeString readFileString(QeStreamBuf* pStream);
  // The file start, container and security check (first step of a load).
  void readFileStartAndMaps();
  // The section as a stream (null when absent), present and non-empty.
  QeStreamBufPtr sectionStream(const char16_t* name) const;

  QeDwgHeaderExtras* headerExtras() override { return &m_headerExtras; }
  QeDwgFileSecurity& security() { return m_security; }
  // Optional sections that failed to read and were skipped.
  const std::vector<QeString>& skippedSections() const { return m_skipped; }

protected:
  explicit QeDwgPagedFileLoader(const QeDwgPagedRelease& release) : m_release(release) {}
  // The subclass's container base.
  virtual QeDwgPagedContainer& container() = 0;
  const QeDwgPagedContainer& container() const { return const_cast<QeDwgPagedFileLoader*>(this)->container(); }

  // Reads an optional section with `read`; a failure is reported (643 with
  // the section name) and skipped in every kind of load.
  template <class Read>
  // A section the drawing does without: one that cannot be read is left out
  // with a warning of the given class.
  void readOptional(const char16_t* name, const char16_t* reportedName, QeDbWarningLoss loss, Read read);
  // A required section: eQeDwgFileNeedsRecovery when missing or empty (a
  // recover that reads on reports it first and raises eQeRecoveryFailed).
  QeStreamBufPtr requiredSection(const char16_t* name);
  QeStreamBufPtr wrapForCrc(QeStreamBuf* pSection) const;
  // Reads a section from its start through the checksum check, its locator
  // set: `read` finds it the current stream.
  template <class Read>
  void readChecked(QeStreamBuf* section, Record locator, Read read);
  // Whether this load is a recover: it reports a damaged map, a lost or
  // unreadable required section and a failed optional one in its audit, and
  // reads on where it can.
  bool recoversInPlace() const { return auditInfo() != nullptr; }
  // A recover of a release whose recover reads on past what a load fails at.
  bool readsOnInRecover() const { return recoversInPlace() && m_release.recoverReadsOn; }
  bool checksSectionCrc() override;
  void reportSection(const QeString& name, int defaultMessage,
                     QeDbWarningLoss loss = QeDbWarningLoss::kMayLoseObjects);

  const QeDwgPagedRelease& m_release;
  QeDwgFileSecurity m_security;
  QeStreamBufPtr m_fileStream;
  QeStreamBufPtr m_objects;
  bool m_crc = false;
  QeDwgHeaderExtras m_headerExtras;
  std::vector<QeString> m_skipped;
};
