#pragma once
// Dimension styles: a named record of the dimension-style table holding one
// full block of the 78 dimension variables, with read-checked getters,
// checked setters, a change counter that tells the dimensions following the
// style that it changed, and the DWG, DXF and release-12 forms.

#include <cstdint>

#include "database/core/QeDimensionInfo.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeAnsiString.h"

class QeDbDxfFiler;
class QeDbDwgFiler;
struct QeDbFieldStepList;

// The accessor names of the variables, in block order.
#define QEDIM_ACCESSOR_NAMES(X) \
  X(DIMADEC, dimadec, setDimadec) \
  X(DIMALT, dimalt, setDimalt) \
  X(DIMALTD, dimaltd, setDimaltd) \
  X(DIMALTF, dimaltf, setDimaltf) \
  X(DIMALTRND, dimaltrnd, setDimaltrnd) \
  X(DIMALTTD, dimalttd, setDimalttd) \
  X(DIMALTTZ, dimalttz, setDimalttz) \
  X(DIMALTU, dimaltu, setDimaltu) \
  X(DIMALTZ, dimaltz, setDimaltz) \
  X(DIMAPOST, dimapost, setDimapost) \
  X(DIMASZ, dimasz, setDimasz) \
  X(DIMATFIT, dimatfit, setDimatfit) \
  X(DIMAUNIT, dimaunit, setDimaunit) \
  X(DIMAZIN, dimazin, setDimazin) \
  X(DIMBLK, dimblk, setDimblk) \
  X(DIMBLK1, dimblk1, setDimblk1) \
  X(DIMBLK2, dimblk2, setDimblk2) \
  X(DIMCEN, dimcen, setDimcen) \
  X(DIMCLRD, dimclrd, setDimclrd) \
  X(DIMCLRE, dimclre, setDimclre) \
  X(DIMCLRT, dimclrt, setDimclrt) \
  X(DIMDEC, dimdec, setDimdec) \
  X(DIMDLE, dimdle, setDimdle) \
  X(DIMDLI, dimdli, setDimdli) \
  X(DIMDSEP, dimdsep, setDimdsep) \
  X(DIMEXE, dimexe, setDimexe) \
  X(DIMEXO, dimexo, setDimexo) \
  X(DIMFRAC, dimfrac, setDimfrac) \
  X(DIMGAP, dimgap, setDimgap) \
  X(DIMJUST, dimjust, setDimjust) \
  X(DIMLDRBLK, dimldrblk, setDimldrblk) \
  X(DIMLFAC, dimlfac, setDimlfac) \
  X(DIMLIM, dimlim, setDimlim) \
  X(DIMLUNIT, dimlunit, setDimlunit) \
  X(DIMLWD, dimlwd, setDimlwd) \
  X(DIMLWE, dimlwe, setDimlwe) \
  X(DIMPOST, dimpost, setDimpost) \
  X(DIMRND, dimrnd, setDimrnd) \
  X(DIMSAH, dimsah, setDimsah) \
  X(DIMSCALE, dimscale, setDimscale) \
  X(DIMSD1, dimsd1, setDimsd1) \
  X(DIMSD2, dimsd2, setDimsd2) \
  X(DIMSE1, dimse1, setDimse1) \
  X(DIMSE2, dimse2, setDimse2) \
  X(DIMSOXD, dimsoxd, setDimsoxd) \
  X(DIMTAD, dimtad, setDimtad) \
  X(DIMTDEC, dimtdec, setDimtdec) \
  X(DIMTFAC, dimtfac, setDimtfac) \
  X(DIMTIH, dimtih, setDimtih) \
  X(DIMTIX, dimtix, setDimtix) \
  X(DIMTM, dimtm, setDimtm) \
  X(DIMTMOVE, dimtmove, setDimtmove) \
  X(DIMTOFL, dimtofl, setDimtofl) \
  X(DIMTOH, dimtoh, setDimtoh) \
  X(DIMTOL, dimtol, setDimtol) \
  X(DIMTOLJ, dimtolj, setDimtolj) \
  X(DIMTP, dimtp, setDimtp) \
  X(DIMTSZ, dimtsz, setDimtsz) \
  X(DIMTVP, dimtvp, setDimtvp) \
  X(DIMTXSTY, dimtxsty, setDimtxsty) \
  X(DIMTXT, dimtxt, setDimtxt) \
  X(DIMTZIN, dimtzin, setDimtzin) \
  X(DIMUPT, dimupt, setDimupt) \
  X(DIMZIN, dimzin, setDimzin) \
  X(DIMFXL, dimfxl, setDimfxl) \
  X(DIMFXLON, dimfxlon, setDimfxlon) \
  X(DIMJOGANG, dimjogang, setDimjogang) \
  X(DIMTFILL, dimtfill, setDimtfill) \
  X(DIMTFILLCLR, dimtfillclr, setDimtfillclr) \
  X(DIMARCSYM, dimarcsym, setDimarcsym) \
  X(DIMLTYPE, dimltype, setDimltype) \
  X(DIMLTEX1, dimltex1, setDimltex1) \
  X(DIMLTEX2, dimltex2, setDimltex2) \
  X(DIMTXTDIRECTION, dimtxtdirection, setDimtxtdirection) \
  X(DIMMZF, dimmzf, setDimmzf) \
  X(DIMMZS, dimmzs, setDimmzs) \
  X(DIMALTMZF, dimaltmzf, setDimaltmzf) \
  X(DIMALTMZS, dimaltmzs, setDimaltmzs)

// The value type of each variable by name (QeDimVarType::DIMTXT is double).
namespace QeDimVarType {
#define QEDIM_X_TYPE(NAME, CODE, KIND, IMP, MET) using NAME = KIND;
QEDIM_VARIABLES(QEDIM_X_TYPE)
#undef QEDIM_X_TYPE
}  // namespace QeDimVarType

class QeDbDimStyleTableRecordImpl : public QeDbSymbolTableRecordImpl, public QeDimensionInfo {
public:
  void setModified(bool modified) override;
  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // Counts every change of the variables; the flag stays set until the
  // object's modified state is cleared.
  void markChanged() {
    ++changeCounter;
    changed = true;
  }

  // Ids of the round-trip data, stored without checks or counting.
  void setIdFromHandle(int index, const QeDbHandle& handle);

  std::uint32_t changeCounter = 0;
  bool changed = false;
  // Arrowhead names a DXF record gave before the drawing had its blocks.
  QeString pendingArrow[3];
};

class QeDbDimStyleRecord : public QeDbSymbolTableRecordT<QeDbDimStyleTableRecord> {
public:
  explicit QeDbDimStyleRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>(impl) {}

  // One getter and one setter per variable, in block order: dimadec() ...
  // dimaltmzs(), setDimadec() ... setDimaltmzs(). Getters are read-checked;
  // setters check the value (unless being undone), then write access, then
  // store and count the change.
#define QEDIM_X_ACCESSORS(NAME, getter, setter) \
  QeDimVarType::NAME getter() const;            \
  void setter(const QeDimVarType::NAME& value);
  QEDIM_ACCESSOR_NAMES(QEDIM_X_ACCESSORS)
#undef QEDIM_X_ACCESSORS

  // The whole block, read-checked.
  const QeDimensionInfo& dimInfo() const;
  // Checked and stored by index (QeDimVar::Index): the setters' common path.
  void setNumber(int index, double value);
  void setId(int index, const QeDbObjectId& id);

  // DIMBLK1 (end 0) or DIMBLK2 (end 1) with DIMSAH on, else DIMBLK.
  QeDbObjectId arrowBlockId(int end) const;
  // Unchecked linetype ids for the dimension entity.
  QeDbObjectId dimltypeUnchecked() const;
  QeDbObjectId dimltex1Unchecked() const;
  QeDbObjectId dimltex2Unchecked() const;
  // Values only the dimensions' round-trip data carry.
  double dimjag() const;
  bool dimtaln() const;

  std::uint32_t changeCounter() const;

  int onErase(bool erasing) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  QeDbDimStyleTableRecordImpl* dimStyleImpl() const;
};

// The record behind an object, or null (not a dimension style, or another
// implementation).
QeDbDimStyleRecord* qedbDimStyle(const QeRxObject* object);
// The value item after the first marker `code` (a 1070 item) of an
// application's extended data; null when there is none.
QeResBufPtr qedimValueAfterMarker(const QeDbObject* object, const char16_t* app, int code);
// Texts of dimensions in files before 2007 (DIMPOST, DIMAPOST): the 8-bit
// form the fonts of a text style give, codes in the drawing's code page (the
// drawing's first text style without one), and the wide text of such bytes
// as a reader keeps them.
QeAnsiString qedimNarrowText(QeDbDatabase* database, const QeDbObjectId& textStyle, const QeString& text);
QeString qedimWideText(QeDbDatabase* database, const QeDbObjectId& textStyle, const QeString& narrow);
// The changed flag of a style; false for any other object.
bool isDimStyleChanged(const QeDbObject* object);
// The first record of the database's dimension-style table (null when the
// table is empty).
QeDbObjectId qedbFirstDimStyleId(QeDbDatabase* database);
// A record outside any database that carries one set of variables.
QeSmartPtr<QeDbDimStyleTableRecord> qedbNewDimStyleContainer();
// Every dimension variable of the database, as they stand, into a record open
// for write (eQeNotOpenForWrite otherwise): no check, notification or undo of
// the database's own.
void qedbCopyDimensionVariablesTo(const QeDbDatabase* database, QeDbDimStyleTableRecord* record);

void qedbDimensionsInitClasses();
void qedbDimensionsUninitClasses();
