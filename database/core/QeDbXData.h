#pragma once
// Extended data: per registered application a list of typed items (group
// codes 1000 to 1071), kept in one compact byte store per object.
//
// A block is {application, 16-bit item size N, N item bytes}; the
// application is the stub address of its record (stores that keep ids) or
// a 16-bit byte count and UTF-8 name. Items are one byte (code - 1000) and
// a value: strings in the classic layout (files up to R2004) are an 8-bit
// byte count, a 16-bit code page and the bytes, in the wide layout a 16-bit
// unit count and UTF-16 units; handles 8 bytes; binary chunks an 8-bit
// count and bytes; points three doubles; reals a double; 1060..1070 16-bit;
// 1071 32-bit.

#include <cstdint>
#include <string>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeResBuf.h"

class QeDbDwgFiler;
class QeDbDxfFiler;

class QeDbXDataStore {
public:
  struct Entry {
    QeDbObjectId appId;
    QeString appName;
    std::size_t blockPos = 0;
    std::size_t dataPos = 0;
    std::uint16_t dataSize = 0;
  };

  std::vector<std::uint8_t> bytes;
  bool storesIds = false;
  bool classic = false;

  bool isEmpty() const { return bytes.empty(); }
  // Fills the entry of the block at pos and moves pos past it.
  bool nextBlock(std::size_t& pos, Entry& entry) const;
  // Position of the block of the application (case-insensitive), else the end.
  std::size_t findBlockPosition(const QeString& name) const;
  bool findBlock(const QeString& name, Entry& entry) const;
  std::size_t blockSize(std::size_t pos) const;
  // Replaces (or appends, or for empty items removes) the block at pos.
  // eQeInvalidRegApp when the application cannot be named.
  void writeBlock(std::size_t pos, const QeString& name, QeDbObjectId appId, const std::vector<std::uint8_t>& items,
                  QeDbDatabase* db);
  // Rewrites every block in the other item layout.
  void convertLayout(bool toClassic, QeDbDatabase* db);
  // The application's name and id of an entry, filled in from the database.
  static QeString nameOf(const QeDbObjectId& appId);
};

// Whether the object's block of extended data for the application (none
// counts) decodes item by item to its end without an error and without a
// layer item, whose decoding reads the layer: xdataFor(app) on it raises
// nothing and reads no other object. The file's bytes are kept as they
// come; this is what a restore can know of them before it decodes them.
bool qedbXDataBlockDecodes(const QeDbObject* object, const QeString& appName);
// The items of such a block as its bytes hold them, without decoding them
// into result buffers: the code, a 16-bit value, and a text's characters
// where each is plain ASCII (`plain` false otherwise: a page or an escape
// would decide what it reads as). False where the block does not decode so.
struct QeDbXDataItemView {
  int code = 0;
  std::size_t size = 0;  // of the item's bytes, its code's included
  std::int16_t int16 = 0;
  bool plain = true;
  std::string text;  // for text items; "{" or "}" for code 1002
};
bool qedbXDataBlockItems(const QeDbObject* object, const QeString& appName, std::vector<QeDbXDataItemView>& items);

// Item codec (eQeInvalidGroupCode for codes without a value type).
std::size_t qedbXDataItemSize(const std::uint8_t* item, std::size_t available, bool classic);
void qedbEncodeXDataItem(const QeResBuf* rb, bool classic, std::vector<std::uint8_t>& out, QeDbDatabase* db);
QeResBufPtr qedbDecodeXDataItem(const std::uint8_t* item, std::size_t size, bool classic, QeDbDatabase* db);
// Writes one item as its DXF group; a layer item naming no live layer writes none.
void qedbWriteXDataItemDxf(const std::uint8_t* item, std::size_t size, bool classic, QeDbDatabase* db,
                           QeDbDxfFiler* filer);
// The 8-byte handle value of an item (classic layout: most significant byte first).
std::uint64_t qedbXDataHandleAt(const std::uint8_t* value, bool classic);

// The record id of an application in the database's registered-application
// table (eQeNoDatabase without database); null when absent.
QeDbObjectId qedbRegAppId(QeDbDatabase* db, const QeString& name);

// Filing forms used by the common part of every object.
void qedbWriteXDataDwg(const QeDbObject* object, QeDbDwgFiler* filer);
void qedbReadXDataDwg(QeDbObject* object, QeDbDwgFiler* filer);
// Entered before the first 1001 group; clear empties the store first.
void qedbReadXDataDxf(QeDbObject* object, QeDbDxfFiler* filer, bool clear);
