#pragma once
// The last step of the database audit: a block must not contain, directly
// or through nested blocks, a reference to itself. The graph of blocks and
// block references is walked depth first from the blocks the layouts show,
// then from every other block; each reference through which the walk comes
// back to a block on its path is reported and, in fix mode, erased.
//
// Blocks, references and layouts (and the header audit) belong to
// libraries above the core; the database module installs what the audit
// asks of them.

#include <cstdint>
#include <utility>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeAuditInfo;
class QeDbDatabase;
class QeDbObject;

// What the core's block walks (the audit's reference cycles, the draw-order
// table) ask of blocks, references and layouts; they live with those classes.
namespace qedbgraph {
// The block table's records in table order, erased ones left out.
void blockIds(QeDbDatabase* db, std::vector<QeDbObjectId>& out);
// The blocks of the layouts, in the layout dictionary's storage order.
void layoutBlockIds(QeDbDatabase* db, std::vector<QeDbObjectId>& out);
// Whether the object is a block table record.
bool isBlock(const QeDbObject* object);
// The block references a block contains (not erased), in entity-list
// order, each with the block it inserts.
void references(const QeDbObject* block, std::vector<std::pair<QeDbObjectId, QeDbObjectId>>& out);
// The block's name for reports.
QeString blockName(const QeDbObject* block);
// Every entity of a block in entity-list order, erased ones included.
void entityIds(const QeDbObject* block, std::vector<QeDbObjectId>& out);
// Changes whenever the block's entity list does (0 for no block).
std::uint64_t entityListStamp(const QeDbObject* block);
}  // namespace qedbgraph

// Reports (and in fix mode erases) every block reference that closes a
// cycle.
void qedbAuditBlockReferenceCycles(QeDbDatabase* db, QeAuditInfo* info);
