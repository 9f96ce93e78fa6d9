#pragma once
// One description of a class's fields for all its forms. Each step is
// stated once, in DWG order, with the forms it files in (DWG, DXF,
// release 12 DXF) where it is not in all of them, its DWG band where that
// differs from its band elsewhere, and its place in DXF where that differs
// from the DWG order. The walkers take the list of each form, made from the
// description once on first use, so a walk costs what a list kept by hand
// costs.
//
//   static const QeDbFieldEntry kEntries[] = {
//       qefw::dwgIn(qefwband::kNotFileAfterAC1014, qefw::value("start point", T::kPoint3d, K::k3BD, 10, ...)),
//       qefw::dxfBefore("start point", qefw::value("thickness", T::kDouble, K::kBT, 39, ...)),
//       qefw::only(kQeDbFieldR12, qefw::hook("start x", kR12GroupHook, 10)),
//       ...};
//   static const QeDbDescribedFields kFields({"AcDbLine", "LINE", kEntries, otherGroup, otherR12Group});
//
// The description of a base class goes in as a part (qefw::part of its
// QeDbDescribedFields): each form walks the base's list of that form.
//
// A step that has nothing to do in a form is left out of that form's list
// without saying so: markers and skipped groups out of DWG, flag bytes,
// switches and handles out of DXF, markers out of release 12, values
// without a DWG kind or a group code, hooks without a function for the form.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "database/core/QeDbFieldWalk.h"

enum QeDbFieldForm : std::uint8_t {
  kQeDbFieldDwg = 1,
  kQeDbFieldDxf = 2,
  kQeDbFieldR12 = 4,
  kQeDbFieldAllForms = 7,
};

class QeDbDescribedFields;

// A step of a description with where it files.
struct QeDbFieldEntry {
  // A plain step files in every form.
  constexpr QeDbFieldEntry(const QeDbFieldStep& s) : step(s) {}  // NOLINT(google-explicit-constructor)

  QeDbFieldStep step;
  std::uint8_t forms = kQeDbFieldAllForms;
  // DWG walks the step under this band rather than the step's own.
  const QeDbFieldBand* dwgBand = nullptr;
  // DXF and release 12 write the step before the step of this name.
  const char* dxfBefore = nullptr;
  // A part: the described fields whose list of the form the step walks.
  const QeDbDescribedFields* part = nullptr;
};

struct QeDbFieldDescription {
  // The name of the DWG list and of the two DXF lists.
  const char* dwgName;
  const char* dxfName;
  std::span<const QeDbFieldEntry> entries;
  // Groups no step claims in DXF and in release 12. A class without the
  // latter has no release 12 form: its release 12 list stays empty.
  void (*otherGroup)(QeDbObject* object, QeDbDxfFiler* filer, int code) = nullptr;
  void (*otherR12Group)(QeDbObject* object, QeDbDxfFiler* filer, int code) = nullptr;
  // DXF reads one group a step in order (QeDbFieldStepList::inOrder).
  bool inOrder = false;
  // The DXF writer writes none of the class's own fields before this release
  // (a kind that release had not).
  int dxfWrittenFrom = 0;
};

// The lists of one description, each made on its first use (a drawing
// file read makes no DXF list). A `dxfBefore` naming no step of the form
// leaves the step where it stands; one naming no step of DXF or release 12
// at all raises eQeKeyNotFound when a DXF or release 12 list is made.
class QeDbDescribedFields {
public:
  explicit QeDbDescribedFields(const QeDbFieldDescription& description);
  QeDbDescribedFields(const QeDbDescribedFields&) = delete;
  QeDbDescribedFields& operator=(const QeDbDescribedFields&) = delete;

  const QeDbFieldStepList& dwg() const { return list(0); }
  const QeDbFieldStepList& dxf() const { return list(1); }
  const QeDbFieldStepList& r12() const { return list(2); }
  const QeDbFieldStepList& of(QeDbFieldForm form) const {
    return list(form == kQeDbFieldDwg ? 0 : form == kQeDbFieldDxf ? 1 : 2);
  }
  // The name of the DXF lists, without making one.
  const char* dxfName() const { return m_description.dxfName; }
  bool hasR12Form() const { return m_description.otherR12Group != nullptr; }
  int dxfWrittenFrom() const { return m_description.dxfWrittenFrom; }
  bool inOrder() const { return m_description.inOrder; }

private:
  const QeDbFieldStepList& list(int i) const {
    if (!m_made[i].load(std::memory_order_acquire)) make(i);
    return m_lists[i];
  }
  void make(int i) const;

  QeDbFieldDescription m_description;
  mutable std::mutex m_making;
  mutable std::atomic<bool> m_made[3] = {false, false, false};
  mutable std::vector<QeDbFieldStep> m_steps[3];
  mutable QeDbFieldStepList m_lists[3];
};

// The walks of the object base over the descriptions on the rows of an
// object's class and of its parents, base first (qedbRowDescriptionsOf).
// Release 12 walks those with that form: where none has, the class has none.
struct QeDbRowDescriptions;
bool qedbRowHasR12Form(const QeDbRowDescriptions& d);
void qedbRowFieldsReadDwg(const QeDbRowDescriptions& d, QeDbObject* object, QeDbDwgFiler* filer);
void qedbRowFieldsWriteDwg(const QeDbRowDescriptions& d, const QeDbObject* object, QeDbDwgFiler* filer);
// A description read in order fails the record with eQeBadDxfSequence where
// a group stands out of place, rather than raising.
int qedbRowFieldsReadDxf(const QeDbRowDescriptions& d, QeDbObject* object, QeDbDxfFiler* filer);
void qedbRowFieldsWriteDxf(const QeDbRowDescriptions& d, const QeDbObject* object, QeDbDxfFiler* filer);
void qedbRowFieldsReadR12(const QeDbRowDescriptions& d, QeDbObject* object, QeDbDxfFiler* filer);
void qedbRowFieldsWriteR12(const QeDbRowDescriptions& d, const QeDbObject* object, QeDbDxfFiler* filer);

namespace qefw {

constexpr QeDbFieldEntry only(std::uint8_t forms, QeDbFieldEntry e) {
  e.forms = forms;
  return e;
}
constexpr QeDbFieldEntry dwgIn(const QeDbFieldBand& band, QeDbFieldEntry e) {
  e.dwgBand = &band;
  return e;
}
constexpr QeDbFieldEntry dxfBefore(const char* name, QeDbFieldEntry e) {
  e.dxfBefore = name;
  return e;
}
inline QeDbFieldEntry part(const QeDbDescribedFields& fields, const QeDbFieldBand& band = qefwband::kAll) {
  QeDbFieldStep s;
  s.op = QeDbFieldOp::kList;
  s.band = &band;
  QeDbFieldEntry e(s);
  e.part = &fields;
  return e;
}
// A part read, never written.
constexpr QeDbFieldEntry readOnly(QeDbFieldEntry e) {
  e.step.when = QeDbFieldWhen::kNever;
  return e;
}

}  // namespace qefw
