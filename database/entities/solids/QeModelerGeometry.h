#pragma once
// The solid modeler as the database sees it: the modeler interface, the
// creator service that a modeler module registers, the dummy modeler that
// keeps ACIS data as opaque bytes, and the on-demand object that keeps the
// bytes of a loaded entity and has a modeler built only when an operation
// needs the body. A load never parses ACIS.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"

class QeMutexAux;

class QeGiCommonDraw;
class QeDbEntity;
using QeDbEntityPtr = QeSmartPtr<QeDbEntity>;
class QeModelerGeometry;
using QeModelerGeometryPtr = QeSmartPtr<QeModelerGeometry>;

// Arguments of an operation whose meaning is the modeler's: addresses of the
// caller's values, in the caller's order, passed through unchanged.
//
// The packs of the operations this system's modeler carries out (T* each;
// "out" values are written, the others read):
//   brepSlot                  QeBrEntity (the modeler's), QeDbFullSubentPath
//   subentityAt               int type, int index, QeDbEntityPtr out
//   getSubentPathsAtGsMarker  int type, int32 marker, QeGePoint3d pick,
//                             QeGeMatrix3d view, vector<QeDbFullSubentPath> out
//                             (appended), vector<QeDbObjectId> id path
//   collectEdgeCurves         vector<shared_ptr<QeGeCurve3d>> (appended)
//   getSubentColor            int type, int index, QeEntityColor out
//   setSubentMaterial         int type, int index, QeDbObjectId material
//   getSubentMaterial         int type, int index, uint64 handle out
//   setSubentMaterialMapper   int type, int index, QeGiMapper
//   getSubentMaterialMapper   int type, int index, QeGiMapper out
//   setBodyMaterialMapper     QeGiMapper
//   modelerCall27             uint32 out, uint32 out (both 0)
// and the spline queries of a one-face body:
//   modelerCall38             int degreeU, int degreeV, bool rational,
//                             int countU, int countV, QeGePoint3dArray points,
//                             QeGeDoubleArray weights, vector<double> knotsU,
//                             vector<double> knotsV (all out)
//   modelerCall40 .. 53       one out value each, U then V: control point
//                             counts, knot counts (int), knots
//                             (vector<double>), degrees (int), closed and
//                             periodic flags (bool), periods (double)
//   modelerCall58             bool flag out (closed in U)
//   modelerCall74             int countU, int countV, QeGePoint3dArray points
//   modelerCall76             int i, int j, QeGePoint3d out, double weight
//                             out, bool flag out
struct QeModelerArgs {
  static constexpr int kMax = 13;
  void* values[kMax] = {};
  int count = 0;
  template <class... T>
  static QeModelerArgs of(T*... v) {
    QeModelerArgs a;
    ((a.values[a.count++] = const_cast<void*>(static_cast<const void*>(v))), ...);
    return a;
  }
  // The first n values are all there.
  bool holds(int n) const {
    if (count < n) return false;
    for (int i = 0; i < n; ++i)
      if (!values[i]) return false;
    return true;
  }
  template <class T>
  T& at(int i) const {
    return *static_cast<T*>(values[i]);
  }
  // This pack with one more value after the caller's (5 when full).
  QeModelerArgs appended(const void* value) const {
    if (count >= kMax) throw QeError(eQeInvalidInput);
    QeModelerArgs a = *this;
    a.values[a.count++] = const_cast<void*>(value);
    return a;
  }
};


// Version word of ACIS data: the ACIS version in the low 24 bits (0: the
// data's own), the kind above.
namespace QeAcisWord {
inline constexpr std::uint32_t kSat = 0x1000000;
inline constexpr std::uint32_t kSab = 0x2000000;
inline constexpr std::uint32_t kVersionMask = 0xFFFFFF;
inline std::uint32_t kind(std::uint32_t word) { return word >> 24; }
inline std::uint32_t version(std::uint32_t word) { return word & kVersionMask; }
}  // namespace QeAcisWord

#include "database/entities/solids/QeModelerSlots.h"

// A primitive as a call on a modeler, the sizes in the order of the
// operation's parameters.
using QeModelerPrimitive = int (*)(QeModelerGeometry& modeler, const double* sizes);

class QeModelerGeometry : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeModelerGeometry)
public:
#define QE_MODELER_DECLARE_PURE(slot, name, also, Ret, Params, Args, Answer) virtual Ret name Params = 0;
  QE_MODELER_SLOTS(QE_MODELER_DECLARE_PURE)
#undef QE_MODELER_DECLARE_PURE
};

// What a modeler module's creator service makes: one modeler per ACIS data
// set of a stream, appended to the array.
class QeModelerGeometryCreator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeModelerGeometryCreator)
public:
  virtual int createModelers(std::vector<QeModelerGeometryPtr>& modelers, QeStreamBuf* stream, bool option) = 0;
  // A new modeler holding no body; null from a creator that makes none.
  virtual void newModelerGeometry(QeModelerGeometryPtr& modeler) { modeler = QeModelerGeometryPtr(); }
};
using QeModelerGeometryCreatorPtr = QeSmartPtr<QeModelerGeometryCreator>;

// Thread announcements of a modeler module; none is registered here.
class QeModelerTools : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeModelerTools)
public:
  virtual void addThreads(int count, const std::uint32_t* ids) = 0;
  virtual void removeThreads(int count, const std::uint32_t* ids) = 0;
  virtual bool initThread() = 0;
  virtual bool uninitThread() = 0;
  virtual bool isThreadInitialized() = 0;
};

// Finds the end of inline SAB data one byte at a time: the tokens "End",
// "of", "ACIS" ("ASM" from version 21800) and "data", each pair separated by
// a short-string tag (13 or 14) with its length byte, or by "-". A byte that
// breaks a match is tried again as the start of a new one, so "EEnd..." is
// found.
class QeSabEndScanner {
public:
  explicit QeSabEndScanner(std::uint32_t version) : m_asm(version >= 21800) {}
  // True once the byte just fed completes the marker.
  bool feed(std::uint8_t byte);
  // Feeds bytes up to the end of the marker; answers how many were used
  // (all of them when the marker does not end among them). Runs that cannot
  // start a marker are skipped at memory speed.
  std::size_t scan(const std::uint8_t* data, std::size_t count);
  bool found() const { return m_found; }
  // The fewest bytes that can still complete the marker: a reader that may
  // not read past it takes at most this many at once.
  std::size_t bytesToEnd() const;

private:
  const char* token() const;
  bool startOver(std::uint8_t byte);
  bool m_asm;
  bool m_found = false;
  int m_token = 0;       // token being matched
  int m_char = 0;        // characters of it matched
  int m_separator = 0;   // 1 after a token, 2 after a tag (its length byte follows)
};

// The modeler of an entity when no real modeler is at hand: keeps the ACIS
// data byte for byte (SAT to the end of its input, SAB up to and including
// its end marker) and answers every other operation with a fixed value.
class QeDummyModelerGeometry : public QeModelerGeometry {
  QE_RX_DECLARE_MEMBERS(QeDummyModelerGeometry)
public:
  QeDummyModelerGeometry();
#define QE_MODELER_DECLARE_DUMMY(slot, name, also, Ret, Params, Args, Answer) Ret name Params override;
  QE_MODELER_SLOTS(QE_MODELER_DECLARE_DUMMY)
#undef QE_MODELER_DECLARE_DUMMY
  virtual int extraOperation(int value, QeRxObjectPtr object);

  // Kind and version of the data kept (-1 before the first read).
  std::uint32_t formatWord() const { return m_format; }
  // The bytes kept (a copy).
  std::vector<std::uint8_t> keptBytes() const;
  // True when the last read ran out of input before the SAB end marker.
  bool missingEndMarker() const { return m_missingEnd; }

protected:
  int inKept(QeStreamBuf* stream, std::uint32_t* version);
  int outKept(QeStreamBuf* stream, std::uint32_t version);

  std::uint32_t m_format = 0xFFFFFFFFu;
  QeMemoryStreamPtr m_kept;
  bool m_missingEnd = false;
};

// The modeler of a loaded entity: keeps the bytes through the dummy, writes
// them back unchanged for the kind and version they have, and has the
// creator service build the real modeler on the first operation that needs
// it, putting it into the owner's place. It remembers what it built; a
// build that gave nothing is tried again by the next operation.
class QeModelerGeometryOnDemand : public QeDummyModelerGeometry {
  QE_RX_DECLARE_MEMBERS(QeModelerGeometryOnDemand)
public:
  static QeSmartPtr<QeModelerGeometryOnDemand> createObject();
  // Made for the owner's reference, which the built modeler replaces;
  // `bodies` (when given) learns how many bodies the data held.
  static QeSmartPtr<QeModelerGeometryOnDemand> createFor(QeModelerGeometryPtr* owner, int* bodies = nullptr);

#define QE_MODELER_DECLARE_FORWARD(slot, name, also, Ret, Params, Args, Answer) Ret name Params override;
  QE_MODELER_SLOTS(QE_MODELER_DECLARE_FORWARD)
#undef QE_MODELER_DECLARE_FORWARD
  // Builds the modeler now (into the owner's place).
  void loadNow();

  // The modeler built from the kept bytes, or null when none can be had.
  QeModelerGeometryPtr built();
  // Streams holding more than one body: the first one is taken.
  int bodiesInStream() const { return m_bodies; }

private:
  // The modeler takes this object's place in the owner's field.
  QeModelerGeometryPtr adopt(const QeModelerGeometryPtr& modeler);
  int buildPrimitive(QeModelerPrimitive build, const double* sizes);

  QeModelerGeometryPtr* m_owner = nullptr;
  int* m_bodiesOut = nullptr;
  bool m_option = false;
  int m_bodies = 0;
  QeModelerGeometryPtr m_built;
};

// The five primitives so, for those that build one by way of another object.
int qedbBuildBox(QeModelerGeometry& modeler, const double* sizes);
int qedbBuildFrustum(QeModelerGeometry& modeler, const double* sizes);
int qedbBuildSphere(QeModelerGeometry& modeler, const double* sizes);
int qedbBuildTorus(QeModelerGeometry& modeler, const double* sizes);
int qedbBuildWedge(QeModelerGeometry& modeler, const double* sizes);

// ---------------------------------------------------------------------------
// Service access.

// The creator class registered under "QeModelerGeometryCreator", loading the
// "ModelerGeometry" module when it is missing (asked again each time it is);
// null without a modeler. While other threads run only the thread that
// started the engine may load it: any other raises eQeLoadFailed. The calling thread,
// announced before the module came, is made ready for modeler work once.
QeRxClass* qedbModelerCreatorClass();
// Loads the modeler now, while no other thread runs, for work that is
// about to start threads that may need it.
void qedbModelerLoadBeforeThreads();
// True once the creator service was found in this process.
bool qedbModelerAvailable();
// The lock around that first finding of the creator, and the one of the
// shared table of threads announced before the module came.
QeMutexAux& qedbModelerAccessLock();
QeMutexAux& qedbModelerThreadTableLock();
// Threads announced before the module loaded and not yet made ready.
std::int32_t qedbModelerPendingThreads();
// Forgets the announced threads (at the database's shut-down).
void qedbModelerClearPendingThreads();
// The threads counter's notices of modeler threads, heard while the modeler
// classes are up: threads announced, gone, started and stopping.
void qedbModelerThreadsAdded(std::uint32_t count, const std::uint32_t* threadIds);
void qedbModelerThreadsRemoved(std::uint32_t count, const std::uint32_t* threadIds);
void qedbModelerThreadStarted();
void qedbModelerThreadStopped();
// A new dummy modeler through its registered class (eQeNotInitializedYet when unregistered).
QeModelerGeometryPtr qedbCreateDummyModeler();
// A modeler made from a stream of ACIS data: the creator's first body (an
// audit note counts streams with several), else the data kept in a dummy;
// null when neither takes it. `bodies` receives the number of bodies built.
QeModelerGeometryPtr qedbCreateModelerFromStream(QeStreamBuf* stream, bool option, int* bodies = nullptr);
// Modelers built by a creator in this process (loading builds none).
std::uint64_t qedbModelerBuildCount();

void qedbModelerInitClasses();
void qedbModelerUninitClasses();
