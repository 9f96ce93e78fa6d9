/*
 * Ties together what one R12 file needs while it is read or written: class names for table and
 * entity numbers, the lists that link a record's R12 index to its database id, and a flat filer
 * that decodes strings by code page. noteTableRecord appends each record as its table is read;
 * tableRecordId later turns a stored index back into an id, and tableIndexOfId goes the other way
 * for writing. The filer asks its controller for the database, version and code page, and has
 * fallbacks for when there is none.
 */
#include "fileio/dwg/r12/QeDwgR12FileInfo.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgFileController.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

#include <cstring>
#include <utility>

QE_RX_DEFINE_MEMBERS(QeR12DwgFiler, QeFlatFiler, u"QeR12DwgFiler", QE_RX_NO_CONS)

void qeR12FilerInitClasses() { QeR12DwgFiler::rxInit(); }
void qeR12FilerUninitClasses() { QeR12DwgFiler::rxUninit(); }

namespace
{
// Indexed by the QeR12Table value, so a name's place in this list has to match its table number;
// slot 0 stands for no table.
const char16_t* const kRecordClassNames[kR12TableCount] = {
  nullptr,
  u"AcDbBlockTableRecord",
  u"AcDbLinetypeTableRecord",
  u"AcDbLayerTableRecord",
  u"AcDbTextStyleTableRecord",
  u"AcDbViewTableRecord",
  u"AcDbUCSTableRecord",
  u"AcDbViewportTableRecord",
  u"AcDbRegAppTableRecord",
  u"AcDbDimStyleTableRecord",
  u"AcDbVXTableRecord",
};

// Types 1 to 24; 5, 6 and 10 name classes the format never stores.
const char16_t* const kEntityClassNames[25] = {
  nullptr,
  u"AcDbLine",
  u"AcDbPoint",
  u"AcDbCircle",
  u"AcDbShape",
  u"AcDbEllipse",
  u"AcDbSpline",
  u"AcDbText",
  u"AcDbArc",
  u"AcDbTrace",
  u"AcDbRegion",
  u"AcDbSolid",
  u"AcDbBlockBegin",
  u"AcDbBlockEnd",
  u"AcDbMInsertBlock",
  u"AcDbAttributeDefinition",
  u"AcDbAttribute",
  u"AcDbSequenceEnd",
  u"",
  u"AcDbPolyline",
  u"AcDbVertex",
  u"AcDbLine",
  u"AcDbFace",
  u"AcDbDimension",
  u"AcDbViewport",
};
} // namespace

const char16_t* qeR12RecordClassName(int table)
{
  return (table > 0 && table < kR12TableCount) ? kRecordClassNames[table] : nullptr;
}

// Narrower than the name table: type 5 gets a class name from qeR12EntityClassName and is still
// refused here, so a non-null name is no proof of an accepted type.
bool qeR12IsAcceptedType(int type)
{
  return (type >= 1 && type <= 4) || (type >= 7 && type <= 9) || (type >= 11 && type <= 24);
}

const char16_t* qeR12EntityClassName(int type)
{
  return (type >= 1 && type <= 24) ? kEntityClassNames[type] : nullptr;
}

// Run before each record is read, because parts of the header are optional: a stale extraFlags
// would make the next record look as if it had extended data.
void R12EntityHeader::clear()
{
  type = 0;
  erased = false;
  flags = 0;
  mask = 0;
  length = 0;
  layerIndex = 0;
  extraFlags = 0;
  paperSpace = false;
  elevation = 0.0;
  thickness = 0.0;
  handle = 0;
  xdata.clear();  // keeps its capacity for the next record
  line3d = false;
}

// ---------------------------------------------------------------------------
// DwgR12FileInfo

bool DwgR12FileInfo::tableRecordId(int table, int index, QeDbObjectId& id)
{
  id = QeDbObjectId();
  if (table <= kR12NoTable || table >= kR12TableCount || index < 0)
    return false;
  R12TableInfo& info = tables[table];
  if (size_t(index) >= info.ids.size())
    return false;
  // The mark is set even when the stored id is null. The loader's finishTableRecords uses it to
  // keep a not-in-use record that something still points to.
  info.referenced[size_t(index)] = 1;
  id = info.ids[size_t(index)];
  return !id.isNull();
}

void DwgR12FileInfo::noteTableRecord(int table, const QeDbObjectId& id, const QeString& name)
{
  if (table <= kR12NoTable || table >= kR12TableCount)
    throw QeError(eQeInvalidIndex);
  R12TableInfo& info = tables[table];
  // The three lists grow in step, and a record's position in them is its R12 index: the third call
  // for a table notes index 2. A null id still takes a place.
  info.ids.push_back(id);
  info.names.push_back(name);
  info.referenced.push_back(0);
}

void DwgR12FileInfo::reset()
{
  // The data buffer only grows: it survives the reset.
  std::vector<uint8_t> buffer = std::move(dataBuffer);
  *this = DwgR12FileInfo();
  dataBuffer = std::move(buffer);
}

int32_t DwgR12FileInfo::indexOfId(const std::vector<QeDbObjectId>& list, const QeDbObjectId& id)
{
  if (id.isNull())
    return -1;
  for (size_t i = 0; i < list.size(); ++i)
  {
    if (list[i] == id)
      return i <= size_t(INT32_MAX) ? int32_t(i) : -1;
  }
  return -1;
}

int32_t DwgR12FileInfo::tableIndexOfId(int table, const QeDbObjectId& id) const
{
  if (table <= kR12NoTable || table >= kR12TableCount)
    throw QeError(eQeInvalidIndex);
  const int32_t index = indexOfId(tables[table].ids, id);
  // The index has to fit 16 bits, so 0xFFFF is the last one accepted.
  if (index < 0 || index >= 0x10000)
    throw QeError(eQeInvalidIndex);
  return index;
}

// ---------------------------------------------------------------------------
// QeR12DwgFiler

QeR12DwgFiler::QeR12DwgFiler(QeStreamBuf* stream, QeDwgFileController* controller)
  : QeBoundFlatFiler(stream), m_controller(controller)
{
}

void QeR12DwgFiler::bind(QeStreamBuf* stream, QeDwgFileController* controller)
{
  // The base goes first: if it throws, m_controller still holds the earlier controller.
  QeBoundFlatFiler::bind(stream, controller);
  m_controller = controller;
}

QeDbFilerController* QeR12DwgFiler::controller() const { return m_controller; }

QeDbDatabase* QeR12DwgFiler::database() const { return m_controller ? m_controller->database() : nullptr; }

int QeR12DwgFiler::dwgVersion(int* maintenance) const
{
  if (m_controller)
    return m_controller->dwgVersion(maintenance);
  if (maintenance)
    *maintenance = 0;
  return 16;
}

int QeR12DwgFiler::codePage() const
{
  // The header's DWGCODEPAGE once read, else what the controller knows.
  if (QeDbDatabase* db = database())
  {
    const int page = db->dbImpl()->m_header.m_DWGCODEPAGE;
    if (page > 0)
      return page;
  }
  return m_controller ? m_controller->codePage() : 30;
}

QeString QeR12DwgFiler::rdString()
{
  const int16_t n = rdInt16();
  if (n < 0)
    throw QeError_DwgObjectImproperlyRead();
  if (n == 0)
    return QeString();
  const int64_t left = bytesRemaining();
  // Checked before the buffer is made, so a length of 300 with 120 bytes left throws without
  // allocating. A negative bytesRemaining skips the check.
  if (left >= 0 && int64_t(n) > left)
    throw QeError_DwgObjectImproperlyRead();
  std::string bytes(size_t(n), '\0');
  rdBytes(bytes.data(), uint32_t(n));
  return QeString(bytes.data(), int(n), codePage());
}

void QeR12DwgFiler::wrString(const QeString& value)
{
  const QeAnsiString ansi(value, codePage());
  // The limit is on the converted bytes, not the characters, since the int16 length counts bytes:
  // 32767 is the most it can hold.
  if (ansi.length() > 0x7FFF)
    throw QeError(eQeDwgInvalidInput);
  wrInt16(int16_t(ansi.length()));
  wrBytes(ansi.c_str(), uint32_t(ansi.length()));
}

QeString QeR12DwgFiler::rdFixedString(int width)
{
  if (width <= 0)
    return QeString();
  const int64_t left = bytesRemaining();
  if (left >= 0 && int64_t(width) > left)
    throw QeError(eQeDwgEndOfFile);
  std::string bytes(size_t(width), '\0');
  rdBytes(bytes.data(), uint32_t(width));
  // The whole width is consumed by now, whatever the text's length: a 32-byte field holding WALL
  // and NULs gives 4 characters and moves the stream 32 bytes. With no NUL the full width is text.
  const size_t count = strnlen(bytes.data(), bytes.size());
  if (count == 0)
    return QeString();
  return QeString(bytes.data(), int(count), codePage());
}

QeDbHandle QeR12DwgFiler::rdDbHandle() { return QeFlatFiler::rdDbHandle(); }

void QeR12DwgFiler::wrDbHandle(const QeDbHandle& value) { QeFlatFiler::wrDbHandle(value); }
