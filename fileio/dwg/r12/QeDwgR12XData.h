#pragma once

// Extended data in the layout of release 12 files: applications and layers
// are table indexes and strings 8-bit. The iterator turns items into result
// buffers through the file's table lists and writes result buffers back as
// items; nothing outside the R12 reader and writer keeps this layout.

#include "database/core/QeDbHandle.h"
#include "database/core/QeResBuf.h"
#include "fileio/dwg/r12/QeDwgR12FileInfo.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QeDbDatabase;

class QeDwgR12XDataIteratorImpl
{
public:
  // Over the bytes of one record's extended data; the table lists turn
  // indexes into names, ids and handles (and back).
  QeDwgR12XDataIteratorImpl(std::vector<uint8_t>& data, DwgR12FileInfo& info, QeDbDatabase* db, int codePage);

  bool done() const { return m_pos >= m_data.size(); }
  std::size_t position() const { return m_pos; }
  // The current item's size, code byte included; eQeEndOfFile when the item
  // does not fit the bytes left, eQeInvalidGroupCode for a code without
  // value type.
  std::size_t curItemSize() const;
  int curRestype() const;
  void next() { m_pos += curItemSize(); }

  // 1001: the APPID index of the item.
  uint16_t appIndex() const;
  // 1001: the APPID record's name (eQeInvalidIndex past the end of the list);
  // 1002: "{" or "}"; other strings: the 8-bit text.
  QeString getString() const;
  // 1003: the LAYER record's handle (null past the end of the list,
  // marking the record referenced); 1005: the stored handle.
  QeDbHandle getHandle() const;
  // The current item as a result buffer (1003 gives the layer's name);
  // then steps.
  QeResBufPtr currentResBuf();

  // Setters append at the end of the buffer. An application is stored as
  // the index of its record in the APPID list, a layer as the index in the
  // LAYER list; 0 when absent or past 16 bits (answered as false).
  bool appendApplication(const QeDbObjectId& appId);
  bool appendLayer(const QeDbObjectId& layerId);
  // Strings are cut at 255 bytes; other codes take the classic layout.
  void appendResBuf(const QeResBuf* rb);

private:
  const uint8_t* value(std::size_t size) const;
  bool appendIndexItem(int code, int table, const QeDbObjectId& id);

  std::vector<uint8_t>& m_data;
  DwgR12FileInfo& m_info;
  QeDbDatabase* m_db;
  int m_codePage;
  std::size_t m_pos = 0;
};
