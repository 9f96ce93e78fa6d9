// Replay of the database's partial-undo records: the old value is read and
// put back through the ordinary setter, which records the value it replaces
// for redo.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeSysVarInfo.h"
#include "database/tables/QeDbBlockTable.h"

void qedbRestoreDimensionVariable(QeDbDatabase* db, QeDbDwgFiler* filer, int opcode);
void qedbReplayXrefStateUndo(QeDbDatabase* host, const QeDbObjectId& blockId, bool hadXrefDatabase,
                             bool wasUnloaded);

namespace {

// Operand kinds of the dimension-variable opcodes 274..351, in order.
enum DimOperand : char { kI16 = 'h', kB = 'b', kD = 'd', kI8 = 'c', kS = 's', kId = 'i', kCol = 'C', kI32 = 'l' };
// The entry for an opcode stands at opcode - 274, so 283 is entry 9, a string. The order must
// follow the opcodes exactly.
constexpr char kDimOperands[] = {
    kI16, kB,   kI16, kD,   kD,   kI16, kI8,  kI16, kI8,  kS,    // 274..283
    kD,   kI16, kI16, kI16, kId,  kId,  kId,  kD,   kCol, kCol,  // 284..293
    kCol, kI16, kD,   kD,   kI16, kD,   kD,   kI16, kD,   kI16,  // 294..303
    kId,  kD,   kB,   kI16, kI32, kI32, kS,   kD,   kB,   kD,    // 304..313
    kB,   kB,   kB,   kB,   kB,   kI16, kI16, kD,   kB,   kB,    // 314..323
    kD,   kI16, kB,   kB,   kB,   kI8,  kD,   kD,   kD,   kId,   // 324..333
    kD,   kI8,  kB,   kI8,  kD,   kB,   kD,   kI16, kCol, kI16,  // 334..343
    kId,  kId,  kId,  kB,   kD,   kS,   kD,   kS,                // 344..351
};
// The entries are chars, so sizeof is their number: 78 for the opcodes 274 to 351. This catches a
// missing or extra entry, not two that are swapped.
static_assert(sizeof(kDimOperands) == 351 - 274 + 1, "one operand kind per dimension variable");

// Reads one dimension-variable operand and drops it.
[[maybe_unused]] void skipDimOperand(QeDbDwgFiler* filer, char kind) {
  switch (kind) {
    case kI16: filer->rdInt16(); break;
    case kB: filer->rdBool(); break;
    case kD: filer->rdDouble(); break;
    case kI8: filer->rdInt8(); break;
    case kS: filer->rdString(); break;
    case kId: filer->rdHardPointerId(); break;
    case kCol: {
      QeCmColor color;
      color.dwgIn(filer);
      break;
    }
    case kI32: filer->rdInt32(); break;
    default: break;
  }
}

int indexOf(const char* name) {
  return qedbHeaderIndexOf(name);
}

// Reads the operand of a header-variable record and passes it to the setter.
void restoreHeaderVariable(QeDbDatabase* db, QeDbDwgFiler* filer, const QeDbHeaderVariableInfo& info) {
  // Looked up by name once, on the first call, and kept for the later ones.
  static const int measurement = indexOf("MEASUREMENT");
  const int i = info.index;
  // Each case reads exactly the operand its kind has in the record and hands the setter the
  // address of a local of the matching type. A read of another width would leave the filer out of
  // step for whatever is read next.
  switch (info.kind) {
    case QeDbHeaderKind::Bool: {
      const bool v = filer->rdBool();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::BoolByte: {
      // Read as a byte and passed on as one, so a value other than 0 and 1 is not folded into a
      // bool.
      const std::uint8_t v = filer->rdBoolByte();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Int8: {
      const std::int8_t v = filer->rdInt8();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Int16: {
      const std::int16_t v = filer->rdInt16();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Int32: {
      const std::int32_t v = filer->rdInt32();
      // MEASUREMENT has a 32-bit operand in the record, but its setter is given a 16-bit value.
      // The full 32 bits are read before the narrowing, which keeps the filer in step.
      if (i == measurement) {
        const auto stored = static_cast<std::int16_t>(v);
        qedbSetHeaderByIndex(db, i, &stored);
      } else {
        qedbSetHeaderByIndex(db, i, &v);
      }
      break;
    }
    case QeDbHeaderKind::Int64: {
      const std::int64_t v = filer->rdInt64();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Double: {
      const double v = filer->rdDouble();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Point2d: {
      const QeGePoint2d v = filer->rdPoint2d();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Point3d: {
      const QeGePoint3d v = filer->rdPoint3d();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Vector3d: {
      const QeGeVector3d v = filer->rdVector3d();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Id: {
      const QeDbObjectId v = filer->rdHardPointerId();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Color: {
      QeCmColor v;
      v.dwgIn(filer);
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::String: {
      const QeString v = filer->rdString();
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Time: {
      QeTimeStamp v;
      // The day comes before the milliseconds. Two separate statements fix that order; as
      // arguments of one call the two reads could run in either order.
      const auto day = static_cast<std::uint32_t>(filer->rdInt32());
      const auto ms = static_cast<std::uint32_t>(filer->rdInt32());
      v.setRaw(day, ms);
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::Transparency: {
      QeCmTransparency v;
      v.dwgIn(filer);
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
    case QeDbHeaderKind::AnnoScale: {
      // The record holds the name of the scale, not the object, so the object is looked up again
      // in this database. The counted pointer v holds it while the setter runs.
      const QeRxObjectPtr v = qedbAnnotationScaleByName(db, filer->rdString());
      qedbSetHeaderByIndex(db, i, &v);
      break;
    }
  }
}

void readUcs(QeDbDwgFiler* filer, QeGePoint3d& origin, QeGeVector3d& x, QeGeVector3d& y, QeDbObjectId& id,
             std::int16_t& ortho) {
  // The order of these reads is the layout of the record, shared by opcodes 6 and 7; it cannot
  // change without the code that writes them.
  origin = filer->rdPoint3d();
  x = filer->rdVector3d();
  y = filer->rdVector3d();
  id = filer->rdHardPointerId();
  ortho = filer->rdInt16();
}

}  // namespace


// Entry for a record whose opcode is still unread. Whether the opcode was known is not passed on
// to the caller.
void QeDbDatabase::applyHeaderUndo(QeDbDwgFiler* undoFiler) {
  const std::int16_t opcode = undoFiler->rdInt16();
  applyHeaderUndoOpcode(undoFiler, opcode);
}

// Replays one record whose opcode has already been read, with the filer standing at its operand.
// The switch takes the opcodes with a case of their own, and the ranges after it take the numbered
// variables. The result tells whether the opcode is a known one, not whether a value changed;
// failures inside a case come out as exceptions.
bool QeDbDatabase::applyHeaderUndoOpcode(QeDbDwgFiler* filer, int opcode) {
  if (opcode < -5 || opcode > 351) return false;
  QeDbDatabaseImpl* impl = m_pDbImpl;
  switch (opcode) {
    // The undo bookkeeping. An undo meets a group's end record first: what
    // follows up to the group's outermost begin belongs to the group, whose
    // begin then leaves nothing for redo. A begin met on its own is that of
    // a group still open: redo opens it again.
    case kUndoGroupStep:
      undoGroup(true);
      return true;
    case kUndoGroupEnd:
      undoMarker();
      return true;
    case QeDbUndoKind::kDbMarker:
      writeUndoGroupEnd();
      return true;
    case QeDbUndoKind::kGroupBegin:
      undoMarkStep(filer);
      return true;
    case QeDbUndoKind::kGroupEnd:
      // The flag makes the mark record, opcode 0, pass without effect for as long as it is set.
      impl->m_undoFlags |= QeDbUndoState::kMarkPending;
      return true;
    case 0: {
      // Returns before the operand is read, so the current mark stays as it is.
      if (impl->m_undoFlags & QeDbUndoState::kMarkPending) return true;
      const std::int32_t mark = filer->rdInt32();
      // The mark is read in either case, but it is stored only when the undo filer is a
      // QeDbUndoFilerImpl; without a filer, or with one of another type, it is dropped.
      if (auto* undo = dynamic_cast<QeDbUndoFilerImpl*>(impl->m_pUndoFiler)) undo->setCurrentMark(mark);
      return true;
    }
    case kUndoFileVersion: {
      const std::int16_t version = filer->rdInt16();
      const std::int16_t maintenance = filer->rdInt16();
      setOriginalFileVersion(version, maintenance);
      return true;
    }
    case kUndoCurrentLayout: {
      // Both ids are read before either is used, so a null current layout does not stop the paper
      // space id from being read.
      const QeDbObjectId current = filer->rdSoftPointerId();
      const QeDbObjectId paper = filer->rdSoftPointerId();
      if (!current.isNull()) qedbcore::setCurrentLayout(this, current);
      // Going back to model space keeps whichever paper space the switch
      // chose: the record names the one that was current before it.
      if (!paper.isNull() && getTILEMODE() && paper != paperSpaceId()) {
        QeDbObjectPtr object = blockTableId().openObjectOrThrow(QeDb::kForWrite);
        auto* table = dynamic_cast<QeDbBlockTable*>(object.get());
        if (!table) throw QeError(eQeNotThatKindOfClass);
        qedbblocktable::makeCurrentPaperSpace(table, paper);
      }
      return true;
    }
    case kUndoXrefResolve:
    case kUndoXrefUnload: {
      // Both opcodes have the same operands: the block, then the two flags. The replay gets the
      // flags but not which of the two opcodes it was.
      const QeDbObjectId block = filer->rdSoftPointerId();
      const bool hadXrefDatabase = filer->rdBool();
      const bool unloaded = filer->rdBool();
      qedbReplayXrefStateUndo(this, block, hadXrefDatabase, unloaded);
      return true;
    }
    case kUndoDimensionVariables:
      restoreDimensionVariables(filer);
      return true;
    case 6:
    case 7: {
      QeGePoint3d origin;
      QeGeVector3d x, y;
      QeDbObjectId id;
      std::int16_t ortho = 0;
      // The two records differ only in their target: 6 restores the model space UCS, 7 the one of
      // paper space. All five operands are read before the setter runs.
      readUcs(filer, origin, x, y, id, ortho);
      if (opcode == 6)
        setUcs(origin, x, y, id, ortho);
      else
        setPaperUcs(origin, x, y, id, ortho);
      return true;
    }
    case 8:
      setTEXTSTYLE(filer->rdHardPointerId());
      return true;
    case 9:
      setTEXTSIZE(filer->rdDouble());
      return true;
    case kUndoLongTransaction:
      setCurrentLongTransaction(filer->rdSoftPointerId());
      return true;
    case kUndoCloneMapping:
      restoreCloneMapping(filer);
      // The mapping is back in place before the write check and the record for the opposite step,
      // so that record is written with the mapping already restored.
      checkOpenForWrite(false, true);
      writeCloneDoneUndo();
      return true;
    case kUndoCloneDone:
      // The clone is over: its keys are no longer redirected.
      if (QeDbIdMapping* mapping = cloneMapping())
        for (std::size_t i = 0; i < static_cast<std::size_t>(mapping->listedCount()); ++i)
          if (QeDbStub* key = mapping->listedKey(i)) key->clearFlags(QeDbStubFlags::kRedirected);
      // Comes last, because the keys whose flags are cleared are reached through the mapping.
      setCloneMapping(nullptr);
      return true;
    case kUndoSummaryInfo:
      applySummaryInfoUndo(this, filer);
      return true;
    default:
      break;
  }
  if (opcode >= 14 && opcode <= 209) {
    // The table gives the index and kind that restoreHeaderVariable needs. A number in the range
    // without an entry counts as known too, but its operand is not read.
    if (const QeDbHeaderVariableInfo* info = qedbHeaderVariableByUndoOpcode(opcode))
      restoreHeaderVariable(this, filer, *info);
    return true;
  }
  if (opcode >= 268 && opcode <= 272) {
    // The opcodes follow the array: 268 is m_USERS[0], which getUSERS(1) returns, and 272 is
    // m_USERS[4].
    impl->m_header.m_USERS[opcode - 268] = filer->rdString();
    return true;
  }
  if (opcode == 273) {
    impl->m_header.m_BINDTYPE = filer->rdInt16();
    return true;
  }
  if (opcode >= 274 && opcode <= 351) {
    // These opcodes carry a single dimension variable each; kUndoDimensionVariables goes to
    // restoreDimensionVariables instead.
    qedbRestoreDimensionVariable(this, filer, opcode);
    return true;
  }
  // 210 to 267 are accepted with nothing read or changed; what is left over, such as a low number
  // without a case, is reported as unknown.
  return opcode >= 210 && opcode <= 267;
}

// USERS1..USERS5 and BINDTYPE: stored plainly, with their undo records.
void qedbRecordAppVarChange(QeDbDatabase* db, std::int16_t opcode) {
  // Must run before the field is assigned: the record takes the value the header holds at this
  // moment, which is the one an undo brings back.
  db->checkOpenForWrite(false, true);
  QeDbUndoFiler* filer = db->undoFiler();
  // With no undo filer nothing is recorded, and the caller still makes its change.
  if (!filer) return;
  const QeDbHeaderVariables& header = QeDbDatabaseImpl::getImpl(db)->m_header;
  // The class goes first, then the 16-bit opcode that applyHeaderUndo reads, then the operand. Its
  // type must match the read in applyHeaderUndoOpcode: 16 bits for 273, a string for 268 to 272.
  filer->wrClass(QeDbDatabase::desc());
  filer->wrInt16(opcode);
  if (opcode == 273)
    filer->wrInt16(header.m_BINDTYPE);
  else
    filer->wrString(header.m_USERS[opcode - 268]);
}

QeString QeDbDatabase::getUSERS(int which) const {
  // The numbers run from 1 to 5 as in the variable names, the array from 0 to 4; the check keeps
  // which - 1 inside it.
  if (which < 1 || which > 5) throw QeError(eQeInvalidInput);
  return m_pDbImpl->m_header.m_USERS[which - 1];
}

void QeDbDatabase::setUSERS(int which, const QeString& text) {
  // Refused before anything is recorded, so a bad number leaves no undo record behind.
  if (which < 1 || which > 5) throw QeError(eQeInvalidInput);
  // For which 2 the opcode is 269, and the replay's 269 - 268 gives entry 1, the same one as which
  // - 1 below. Setting the text already stored makes a record as well.
  qedbRecordAppVarChange(this, static_cast<std::int16_t>(267 + which));
  m_pDbImpl->m_header.m_USERS[which - 1] = text;
}

std::int16_t QeDbDatabase::getBINDTYPE() const { return m_pDbImpl->m_header.m_BINDTYPE; }

void QeDbDatabase::setBINDTYPE(std::int16_t value) {
  // Recorded first, while m_BINDTYPE still has the old value; after the assignment the record
  // would hold the new one.
  qedbRecordAppVarChange(this, 273);
  m_pDbImpl->m_header.m_BINDTYPE = value;
}
