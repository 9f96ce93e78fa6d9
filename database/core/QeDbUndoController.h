#pragma once
// Where a host keeps finished undo steps: each a block of the undo stream's
// records (their offset chain and a trailer naming the newest) behind a
// type byte (0 plain, 1 an undo group began in it, 2 one ended in it; a
// host may store others). The host services hand one out on request
// (QeDbHostAppServices::newUndoController); without one the database keeps
// its steps itself.

#include <cstdint>
#include <vector>

#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"

class QeDbUndoControllerRecord : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeDbUndoControllerRecord)
public:
  virtual uint8_t markByte() const = 0;
};

class QeDbUndoController : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeDbUndoController)
public:
  // Stores `length` bytes of the source, from its position, as the newest
  // record behind the mark byte. A record that finds no room is dropped.
  virtual void appendRecord(QeStreamBuf* source, uint32_t length, uint8_t mark) = 0;
  virtual bool hasRecords() const = 0;
  // Removes the newest record, writes its data to the destination and
  // answers its mark; eQeEndOfFile when there is none.
  virtual uint8_t takeLastRecord(QeStreamBuf* destination) = 0;
  // From the newest record to the oldest.
  virtual QeSmartPtr<QeRxIterator> newRecordIterator() = 0;
  virtual void clearRecords() = 0;
};

// Undo markers (blocks of type 3) outside undo groups among block types
// given newest first; with a group open, the blocks up to and including the
// one it began in are its own.
std::int32_t qedbUndoMarkBlocks(const std::vector<std::uint8_t>& typesNewestFirst, bool undoGroupOpen);
// The type bytes of a controller's blocks, newest first.
std::vector<std::uint8_t> qedbUndoBlockTypes(QeDbUndoController* controller);
