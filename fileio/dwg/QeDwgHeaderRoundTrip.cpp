/*
 * Brings the header of a loaded drawing in line with what its release implies or stored elsewhere.
 * The flag step runs twice, before and after the object reads, and takes WIPEOUTFRAME from the
 * wipeout variables object in the named-objects dictionary. The restore steps hand over to the
 * database library, with the file version choosing which of them run. Arrowhead names are turned
 * into block ids separately, one variable at a time.
 */
#include "fileio/dwg/QeDwgHeaderRoundTrip.h"

#include "database/QeDbHeaderRoundTrip.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDxfGroupCodes.h"
#include "fileio/dwg/QeDwgBitStream.h"
#include "kernel/QeError.h"

#include <optional>

namespace
{
// A null id and a failed open both come back as a null pointer, so callers have one case to test.
QeDbObjectPtr openForRead(const QeDbObjectId& id)
{
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0)
    return QeDbObjectPtr();
  return object;
}

// The entry of the named-objects dictionary, null when missing.
QeDbObjectId namedObject(QeDbDatabase* database, const char16_t* name)
{
  QeDbObjectPtr object = openForRead(database->namedObjectsDictionaryId());
  // The cast of a null pointer is null too, so a missing dictionary and an object of another class
  // both end in a null id.
  QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  return dictionary ? dictionary->getIdAt(QeString(name)) : QeDbObjectId();
}

// The frame setting of the wipeout variables as the file gave it: a DWG
// record starts with it (BS), a DXF record has it under group 70. Empty
// when the object keeps neither form.
std::optional<int> wipeoutFrameOf(const QeDbObject* object)
{
  if (auto* vars = dynamic_cast<const QeDbWipeoutVariables*>(object))
    return int(vars->varsImpl()->m_displayFrame);
  const QeDbPlaceholderData* data = nullptr;
  if (auto* standIn = dynamic_cast<const QeDbPlaceholderObject*>(object))
    data = &standIn->placeholderData();
  if (!data)
    return std::nullopt;
  // DXF groups are searched before the DWG bits, and the first group 70 decides.
  for (QeResBufPtr item = data->dxfGroups; item; item = item->next())
    if (item->restype() == 70)
      return int(item->getInt16());
  // The bit count must fit the bytes held before the reader is attached: 2 bytes admit up to 16
  // bits, and a count of 17 leaves the setting unknown.
  if (data->hasDwgData && data->bitCount <= 8 * uint64_t(data->bytes.size()))
  {
    // A QeError from the bit reader means the setting is unknown; it does not end the load.
    try
    {
      QeDwgBitStream bits;
      bits.attachBits(data->bytes.data(), data->bitCount);
      return int(bits.rdBS());
    }
    catch (const QeError&)
    {
    }
  }
  return std::nullopt;
}

// 1 when the drawing has no wipeout variables or they show the frame, 0
// when they hide it; empty when their setting cannot be told.
std::optional<int> wipeoutFrameSetting(QeDbDatabase* database)
{
  const QeDbObjectId id = namedObject(database, u"ACAD_WIPEOUT_VARS");
  if (id.isNull())
    return 1;
  QeDbObjectPtr object = openForRead(id);
  // An entry that cannot be opened counts as no wipeout variables at all.
  if (!object)
    return 1;
  const std::optional<int> frame = wipeoutFrameOf(object.get());
  if (!frame)
    return std::nullopt;
  // Just 1 means shown; a stored 2 or -1 gives 0.
  return *frame == 1 ? 1 : 0;
}

void synchroniseWipeoutFrame(QeDbDatabase* database)
{
  // The condition tests whether a setting was found, not its value, so a 0 is stored as well and
  // an unknown setting leaves the header alone.
  if (const std::optional<int> frame = wipeoutFrameSetting(database))
    database->dbImpl()->m_header.m_WIPEOUTFRAME = int16_t(*frame);
}

} // namespace

void adjustLoadedHeaderFlags(QeDbDatabase* database, int version, int maintenance, bool beforeObjects)
{
  if (!database)
    return;
  if (beforeObjects)
  {
    if (version < QeDbVersion::kAC1021 || (version == QeDbVersion::kAC1021 && maintenance < 15))
      database->dbImpl()->m_header.m_MSLTSCALE = false;
    if (version >= QeDbVersion::kAC1015 && version <= QeDbVersion::kAC1024)
      synchroniseWipeoutFrame(database);
    return;
  }
  if (version < QeDbVersion::kAC1015 && database->dbImpl()->m_header.m_WIPEOUTFRAME < 2)
    synchroniseWipeoutFrame(database);
}

void restoreHeaderR14AndOlder(QeDbDatabase* database)
{
  restoreHeaderVarsFromRoundTripXrec(database);
}

void restoreHeaderR15(QeDbDatabase* database, int)
{
  restoreHeaderVarsFromVarDict(database);
}

void restoreHeaderR18AndLater(QeDbDatabase* database)
{
  readVariableDictionaryRoundTrip(database);
}

void restoreHeaderPreR21(QeDbDatabase* database)
{
  read2007HeaderVarsRoundTrip(database);
}

void finishLoadedHeader(QeDbDatabase* database, int version, bool loadedFromDxf, bool upward)
{
  if (database)
    convertDatabaseVersion(database, version, loadedFromDxf ? 1 : 0, upward);
}

void restoreHeaderRoundTrip(QeDbDatabase* database, int version)
{
  // The tests overlap on purpose of order: an AC1014 file gets the header record, the variable
  // dictionary and the pre-R21 step, an AC1015 file the last two, and an AC1021 file the R18 step
  // alone.
  if (version <= QeDbVersion::kAC1014)
    restoreHeaderR14AndOlder(database);
  if (version <= QeDbVersion::kAC1015)
    restoreHeaderR15(database, 0);
  else
    restoreHeaderR18AndLater(database);
  if (version < QeDbVersion::kAC1021)
    restoreHeaderPreR21(database);
}

void resolveDimensionArrowNames(const QeString names[3], QeDbDatabase* database)
{
  if (!database || !names)
    return;
  QeDbDatabaseImpl* impl = database->dbImpl();
  // The pointers stand in the order of the names, so index i serves both arrays.
  QeDbObjectId* fields[3] = {&impl->m_DIMBLK, &impl->m_DIMBLK1, &impl->m_DIMBLK2};
  for (int i = 0; i < 3; ++i)
  {
    if (names[i].isEmpty() || names[i] == QeString(u"."))
      continue;
    // The try sits inside the loop, so one name that fails does not keep the others from being
    // resolved.
    try
    {
      const QeDbObjectId block = arrowheadBlockIdByName(database, names[i]);
      if (!block.isNull())
        *fields[i] = block;
    }
    catch (const QeError&)
    {
      // A name no block answers leaves the variable as the header had it.
    }
  }
}
