#pragma once
// A reference to a record that DWG keeps as its id (a hard pointer among
// the handles) and DXF as the record's name, for qefw::value<Kind>. The
// class's module says how a name and an id go into each other, by a
// `Names` type:
//   static QeDbObjectId find(QeDbDatabase* db, const QeString& name);
//   static QeString name(const QeDbObjectId& id);
// and, optionally, `static constexpr bool kFilerDatabaseFirst` (the name is
// looked up in the filer's database before the object's).

#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"

// What a read does without a database to look the name up in.
enum class QeDbNoDatabase : std::uint8_t {
  kNullId,  // the reference is null
  kFail,    // eQeNoDatabase
};

// When the DXF writer writes the name.
enum class QeDbNameWrite : std::uint8_t {
  kAlways,
  kNamed,      // unless the name is empty
  kLive,       // unless the record is null or erased
  kLiveNamed,  // both
};

namespace qefwkind {

template <class Names, QeDbNoDatabase NoDatabase = QeDbNoDatabase::kNullId,
          QeDbNameWrite Write = QeDbNameWrite::kAlways>
struct RecordByName {
  using Member = QeDbObjectId;
  static constexpr const char* kName = "record by name";

  static void dwgIn(QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    id = f->rdHardPointerId();
  }
  static void dwgOut(const QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrHardPointerId(id);
  }
  static void dxfIn(QeDbObjectId& id, const QeDbFieldStep& s, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeString name;
    f->rdString(name);
    QeDbDatabase* db = databaseOf(w.object, f);
    if (db)
      id = Names::find(db, name);
    else if constexpr (NoDatabase == QeDbNoDatabase::kFail)
      throw QeError(eQeNoDatabase);
    else
      id = QeDbObjectId();
    w.switches |= s.sets;
  }
  static void dxfOut(const QeDbObjectId& id, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    constexpr bool live = Write == QeDbNameWrite::kLive || Write == QeDbNameWrite::kLiveNamed;
    constexpr bool named = Write == QeDbNameWrite::kNamed || Write == QeDbNameWrite::kLiveNamed;
    if (live && id.isErasedOrNull()) return;
    const QeString name = Names::name(id);
    if (named && name.isEmpty()) return;
    f->wrString(s.dxf, name);
  }

private:
  static QeDbDatabase* databaseOf(const QeDbObject* o, QeDbDxfFiler* f) {
    QeDbDatabase* own = o ? o->database() : nullptr;
    if constexpr (requires { Names::kFilerDatabaseFirst; }) {
      if (Names::kFilerDatabaseFirst) return f->database() ? f->database() : own;
    }
    return own ? own : f->database();
  }
};

// A reference its class resolves: in DWG an id among the handles (a hard
// pointer) or, where `Resolver::kDwgName`, the record's name as a text; in
// DXF the record's name. `Resolver` states
//   static void byName(QeDbObjectId& id, QeDbObject* o, QeDbDxfFiler* f, const QeString& name);
// (taking a QeDbDwgFiler* too where the name is in DWG)
//   static QeString nameOf(const QeDbObjectId& id);
// and, where the class does more than a plain reference,
//   static QeDbObjectId filed(const QeDbObjectId& id, const QeDbObject* o);  // the id written (resolved)
//   static bool dxfNamed(const QeDbObjectId& filed, const QeDbObject* o, QeDbDxfFiler* f);  // written at all
//   static void dwgRead(QeDbObjectId& id, QeDbObject* o, QeDbDwgFiler* f);  // after the id is read
template <class Resolver>
struct ResolvedRecord {
  using Member = QeDbObjectId;
  static constexpr const char* kName = "resolved record";
  static constexpr bool kDwgName = [] {
    if constexpr (requires { Resolver::kDwgName; })
      return Resolver::kDwgName;
    else
      return false;
  }();

  static void dwgIn(QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbObject* o = readObject(w);
    if constexpr (kDwgName) {
      Resolver::byName(id, o, f, f->rdString());
    } else {
      id = f->rdHardPointerId();
      if constexpr (requires { Resolver::dwgRead(id, o, f); }) Resolver::dwgRead(id, o, f);
    }
  }
  static void dwgOut(const QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    if constexpr (kDwgName)
      f->wrString(Resolver::nameOf(filed(id, w.object)));
    else
      f->wrHardPointerId(filed(id, w.object));
  }
  static void dxfIn(QeDbObjectId& id, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    Resolver::byName(id, readObject(w), f, f->rdStringValue());
  }
  static void dxfOut(const QeDbObjectId& id, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbObjectId written = filed(id, w.object);
    if constexpr (requires { Resolver::dxfNamed(written, w.object, f); }) {
      if (!Resolver::dxfNamed(written, w.object, f)) return;
    }
    f->wrString(s.dxf, Resolver::nameOf(written));
  }

private:
  static QeDbObjectId filed(const QeDbObjectId& id, const QeDbObject* o) {
    if constexpr (requires { Resolver::filed(id, o); })
      return Resolver::filed(id, o);
    else
      return id;
  }
};

// A list of ids: in DWG as the id list calls file it; in DXF its count at
// the step's group (room made only for as many as the data left can hold)
// and then each id at `ElementCode`, wherever it comes, added to the list.
template <int ElementCode>
struct IdList {
  using Member = QeDbObjectIdArray;
  static constexpr const char* kName = "id list";
  static constexpr int kMoreCodes[] = {ElementCode};
  static void dwgIn(QeDbObjectIdArray& ids, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->readObjectIdList(ids);
  }
  static void dwgOut(const QeDbObjectIdArray& ids, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->writeObjectIdList(ids);
  }
  static void dxfIn(QeDbObjectIdArray& ids, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
    if (code != s.dxf) {
      ids.append(f->rdObjectId());
      return;
    }
    const std::int32_t count = f->rdInt32();
    const std::int64_t left = f->bytesRemaining();
    if (count > 0 && (left < 0 || count <= left)) ids.reserve(static_cast<QeDbObjectIdArray::size_type>(count));
  }
  static void dxfOut(const QeDbObjectIdArray& ids, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(ids.length()));
    for (const QeDbObjectId& id : ids) f->wrObjectId(ElementCode, id);
  }
};

}  // namespace qefwkind

namespace qefw {

// The same step, whose read turns on `switches` in the walk (for a later
// step of the class to see that the value came).
constexpr QeDbFieldStep noting(std::uint32_t switches, QeDbFieldStep s) {
  s.sets = switches;
  return s;
}

}  // namespace qefw
