#pragma once
// What a drawing file carries beside its objects and the database keeps
// once the file is read: the preview image, the two values of the
// auxiliary header, the reserved values of the header variables, which
// nothing here reads but a header written again gives back, and the
// paper-space record the header names. A new database
// has an empty preview, both values 0 and the reserved values of a new
// drawing.

#include <cstdint>

#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeDbDatabase;

struct QeDbHeaderReservedValues {
  double reals[4] = {412148564080.0, 1.0, 1.0, 1.0};
  QeString texts[4] = {QeString(u"m"), QeString(), QeString(), QeString()};
  std::int32_t longs[2] = {0, 0};
  std::int16_t shortValue = 0;
  QeDbObjectId dictionaryId;
};

struct QeDbFileRecords {
  QeDbThumbnailBuffer preview;
  std::uint32_t auxHeaderFirst = 0;
  std::uint32_t auxHeaderSecond = 0;
  QeDbHeaderReservedValues headerReserved;
  // The paper-space record the file's header named (null: none read).
  QeDbObjectId paperSpaceId;
};

// The database's records (made on first use); eQeNullObjectPointer for a
// null database.
QeDbFileRecords& qedbFileRecords(QeDbDatabase* db);
