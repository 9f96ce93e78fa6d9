#pragma once
// What a drawing file carries beside its objects and the database keeps
// once the file is read: the preview image and the two values of the
// auxiliary header. A new database has an empty preview and both values 0.

#include <cstdint>

#include "database/core/QeDbFilerController.h"

class QeDbDatabase;

struct QeDbFileRecords {
  QeDbThumbnailBuffer preview;
  std::uint32_t auxHeaderFirst = 0;
  std::uint32_t auxHeaderSecond = 0;
};

// The database's records (made on first use); eQeNullObjectPointer for a
// null database.
QeDbFileRecords& qedbFileRecords(QeDbDatabase* db);
