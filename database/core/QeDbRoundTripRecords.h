#pragma once
// The common store of data newer than a file's version: entries of the
// "ACAD_XREC_ROUNDTRIP" xrecord in an object's extension dictionary, each a
// 102 key followed by its value groups. Every class of an object shares the
// one xrecord: writers append, readers take out only the keys they know.

#include <cstdint>
#include <functional>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeString.h"


// A key a reader knows: its value groups' codes in order, and where the
// values go. store may raise QeError_InvalidResBuf for a malformed value.
struct QeDbRoundTripKey {
  QeString name;
  std::vector<int> codes;
  std::function<void(const std::vector<QeResBufPtr>& values)> store;
  // The groups of the last code that follow it belong to the value too.
  bool repeatLast = false;
};

// Takes the known keys (compared without case) out of the object's
// round-trip xrecord and stores their values. A key whose value groups are
// missing or have other codes is dropped; a malformed value is dropped up to
// the next key. Unknown keys and other groups stay in their order; an
// xrecord left empty is erased, and the extension dictionary with it when
// it holds nothing else. Returns the number of keys stored.
int qedbReadRoundTripKeys(QeDbObject* object, const std::vector<QeDbRoundTripKey>& keys);

// Appends entries to the object's round-trip xrecord (created when missing,
// duplicate-record cloning 1). An object named by a 360 group is handed to
// the xrecord as its owner while the data is stored there.
void qedbWriteRoundTripEntries(QeDbObject* object, const QeResBuf* entries);

// The object-level steps every class runs first (the object implementation
// base calls them from its saveRoundTripData / restoreRoundTripData).
// Restore: after a load (no loader bound, version above AC1009) the
// extension dictionary restores its entries; a dangling or wrong-class
// extension dictionary id is cleared. Save: once per save (a stub flag of
// its own), the replacement for the version takes over the object's
// identity, and the extension dictionary is prepared (without SAVEROUNDTRIP
// an AC1015 or older file loses "ACAD_FIELD").
void qedbRestoreRoundTripBase(QeDbObject* object, int format, int version);
// Puts what stands in for the object in a file of the version under its
// id: a new object takes over its identity (with the extended data unless
// the object keeps it); an object already in the database exchanges
// identities with it. The stand-in, open for write; null when none.
QeDbObjectPtr qedbPutReplacementInPlace(QeDbObject* object, int version);
void qedbSaveRoundTripBase(QeDbObject* object, int format, int version);
