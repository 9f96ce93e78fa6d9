#pragma once

// Reads one data-storage section ("AcDb:AcDsPrototype_1b") and hands what it
// holds to the database being loaded: the raw data of every record under its
// object handle, the schemas, the schema-data pairs and the search entries.

#include "fileio/dwg/datastorage/QeDsObjects.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"

class QeDbDatabase;

namespace QeDs
{
class FileController : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(FileController);

public:
  QeDbDatabase* database = nullptr;
  QeStreamBufPtr stream;

  // Reads the section from the stream's position. Raises the reader's codes
  // (eQeInvalidIndex, eQeEndOfFile, eQeInvalidInput, eQeOutOfMemory); what was
  // handed over before a failure stays with the database.
  void load();

  // The segments read, for inspection.
  const SectionReader& reader() const { return m_reader; }

private:
  SectionReader m_reader;
};
using FileControllerPtr = QeSmartPtr<FileController>;

// A new controller through its registered class (eQeNotInitializedYet when the
// class is not registered, eQeNotThatKindOfClass when it makes something else).
FileControllerPtr createFileController();

void initFileControllerClass();
void uninitFileControllerClass();
} // namespace QeDs
