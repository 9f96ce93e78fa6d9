#pragma once
// Linetypes: a dash pattern whose elements may carry a shape or a text,
// the protection of the fixed linetypes (Continuous, ByLayer, ByBlock),
// the audit, and the DWG and DXF forms with the text area of DWG files.

#include <cstdint>
#include <vector>

#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGeVector2d.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiLinetype.h"

class QeDbDxfFiler;
class QeDbDwgFiler;
class QeGiSubEntityTraits;

// What a drawing side that wants a linetype record's pattern takes from it,
// asked of the traits the record is drawn with.
class QeGiLinetypeTraits {
public:
  virtual ~QeGiLinetypeTraits() = default;
  // The dashes and the pattern length as stored.
  virtual void setLinetype(const std::vector<QeLinetypeDash>& dashes, double patternLength) = 0;
};

// A line style of another kind a host may attach to the linetype records'
// class (registered as "QeDbDgnLSPE"): true when it set the traits itself.
class QeDbDgnLSPE : public QeRxObject {
public:
  virtual bool lineStyle(const QeDbLinetypeTableRecord* record, std::uint32_t& flags,
                         QeGiSubEntityTraits* traits) = 0;
};

class QeDbLinetypeTableRecordImpl : public QeDbSymbolTableRecordImpl, public QeGiLinetype {
public:
  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  void setXrefBlockIdFromName(QeDbSymbolTable* blockTable) override;
  void setName(QeDbObject* record, const QeString& name) override;

  QeString description;
  std::int32_t alignment = 'A';
};

// The concrete public linetype over the core's linetype interface; as a
// drawable it sets its pattern into the traits.
class QeDbLinetypeRecord : public QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>, public QeGiDrawable {
public:
  explicit QeDbLinetypeRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbLinetypeTableRecord>(impl) {}
  QeOpaqueId drawableId() const override { return objectId(); }

  int numDashes() const;
  double patternLength() const;
  void setPatternLength(double length);
  // eQeInvalidIndex outside the dashes (checked before the open state).
  double dashLengthAt(int i) const;
  QeDbObjectId shapeStyleAt(int i) const;
  std::uint16_t shapeNumberAt(int i) const;
  QeGeVector2d shapeOffsetAt(int i) const;
  double shapeScaleAt(int i) const;
  bool isRotationAbsoluteAt(int i) const;
  double shapeRotationAt(int i) const;
  QeString textAt(int i) const;
  QeString description() const;
  void setDescription(const QeString& text);
  std::int32_t alignment() const;
  // Write-checked access to the pattern.
  QeGiLinetype& pattern();
  // The graphics flags of the fixed linetypes: 0x20000 Continuous, 0x8000
  // ByBlock, 0x10000 ByLayer.
  std::uint32_t traitsFlags() const;
  // Hands the record's traits to the drawing side and answers its flags:
  // the fixed linetypes only the flag; others their pattern, to traits that
  // take one, the linetype scale divided by the current annotation scale
  // where model-space linetypes scale by it (as the layer's setAttributes).
  std::uint32_t setAttributes(QeGiSubEntityTraits* traits) const;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override { return setAttributes(traits); }

  int onErase(bool erasing) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  QeDbLinetypeTableRecordImpl* linetypeImpl() const;
};

QeDbLinetypeRecord* qedbLinetype(const QeRxObject* object);

// The factor of the database's current annotation scale; 0 when there is
// none.
double qedbCurrentAnnotationScaleFactor(QeDbDatabase* db);

// Raw UTF-16 text in a byte area: the string's units (no terminator) at the
// cursor, which moves past them; and a zero-terminated text (or at most
// `count` units) from the cursor, which moves past what was read (the
// terminator included). Reading never passes `end`.
void qedbPutUtf16(std::uint8_t*& cursor, const std::uint8_t* end, const QeString& text);
QeString qedbGetUtf16(const std::uint8_t*& cursor, const std::uint8_t* end, int count = -1);
