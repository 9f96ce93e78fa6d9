#pragma once
// Attributes ("ATTRIB"): single-line texts owned by a block reference that
// carry a tagged value. The attribute definition shares this data (its
// implementation derives from the attribute's).
//
// A multi-line attribute also holds a multiline text. That class lives in
// another part of the database; the attribute reaches it only through the
// hooks of QeDbAttributeMText.h, so an attribute works (and loads its lines
// back into one value) without it.

#include <cstdint>
#include <optional>

#include "database/entities/QeDbText.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

struct QeDbFieldStep;

class QeDbAttributeDefinition;
class QeDbDescribedFields;

namespace QeDbAttributeFlags {
inline constexpr std::uint8_t kInvisible = 1;
inline constexpr std::uint8_t kConstant = 2;
inline constexpr std::uint8_t kVerifiable = 4;
inline constexpr std::uint8_t kPreset = 8;
inline constexpr std::uint8_t kLockPosition = 16;
inline constexpr std::uint8_t kFiledMask = 0x0F;
}  // namespace QeDbAttributeFlags

// The multi-line part few attributes have, in the object's side block: a
// drawing's attributes are mostly single-line, and many.
struct QeDbAttributeSideData : QeDbEntitySideData {
  bool isEmpty() const override;

  QeDbObjectPtr mtext;  // the multiline text of a multi-line attribute
  // The position a multi-line attribute was read with; only those have one.
  std::optional<QeGePoint3d> savedPosition;
};

class QeDbAttributeImpl : public QeDbTextImpl {
public:
  QeDbAttributeImpl() = default;
  ~QeDbAttributeImpl() override = default;

  QeDbObjectSideData* newSideData() const override;
  // The multiline text of a multi-line attribute; null for a single-line one.
  QeDbObject* multiLineText() const {
    const auto* s = static_cast<const QeDbAttributeSideData*>(sideData());
    return s ? s->mtext.get() : nullptr;
  }
  void setMultiLineText(const QeDbObjectPtr& mtext);
  const QeGePoint3d* savedPosition() const {
    const auto* s = static_cast<const QeDbAttributeSideData*>(sideData());
    return s && s->savedPosition ? &*s->savedPosition : nullptr;
  }
  // Null forgets the position.
  void setSavedPosition(const QeGePoint3d* position);

  void setTextStringImpl(const QeString& text) override;
  // The text's placement, then the multiline text's (the context's own for
  // a scale, the attribute's for its default data).
  void setPositionInContext(const QeGePoint3d& point, QeDbTextObjectContextData* context) override;
  int transformData(QeDbText* text, const QeGeMatrix3d& matrix, bool mirrorText, bool flipVertical) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // The "ACAD_MLATT" record of an older file: the lines of a multi-line
  // attribute fold back into this one (see the .cpp for the checks made).
  void restoreMultiLine(QeDbText* self);
  // The other way, for a file: the lines become single-line entities of the
  // same owner (tags "<tag>_001", "_002", ...), named by an "ACAD_MLATT"
  // record; the multiline text leaves the object (QeDbAttributeMultiLine.cpp).
  void saveMultiLine(QeDbText* self);
  // The field of the whole value ("MATT_ATTR_FIELDS") back under "TEXT",
  // with the evaluation option of line 1's field, shown by the multiline text.
  void restoreLineFields(QeDbObject* self);
  // Single-line to multi-line (a multiline text at the first line's top
  // left) and back (the contents without their format codes).
  void setMultiLine(QeDbText* self, bool on);
  // The close hook attributes and definitions share after the text's.
  void afterClose();

  bool hasFlag(std::uint8_t bit) const { return (m_flags & bit) != 0; }
  void setFlag(std::uint8_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

  // ---- Data (the small members last, together, so that nothing pads).
  QeString m_tag;
  std::int16_t m_fieldLength = 0;
  std::uint8_t m_recordVersion = 0;
  std::uint8_t m_flags = 0;
  std::uint8_t m_drawSuppressed = 0;
};

// The attribute's and the definition's own accessors (one body for both).
class QeDbAttribute : public QeDbText {
  QE_RX_DECLARE_MEMBERS(QeDbAttribute)
public:
  ~QeDbAttribute() override;

  static QeSmartPtr<QeDbAttribute> createObject();

  QeDbAttributeImpl* attributeImpl() const { return static_cast<QeDbAttributeImpl*>(impl()); }

  QeString tag() const;
  void setTag(const QeString& tag);
  bool isInvisible() const;
  void setInvisible(bool on);
  bool isConstant() const;
  void setConstant(bool on);
  bool isVerifiable() const;
  void setVerifiable(bool on);
  bool isPreset() const;
  void setPreset(bool on);
  bool lockPositionInBlock() const;
  void setLockPositionInBlock(bool on);
  std::int16_t fieldLength() const;
  void setFieldLength(std::int16_t length);
  std::uint8_t attributeFlags() const;
  bool isMTextAttribute() const;
  QeDbObjectPtr mtextAttribute() const;
  void setMTextAttribute(QeDbObject* mtext);
  // Converts between single-line and multi-line form.
  void setMultiLine(bool on);

  // Builds this attribute from a definition placed by a block transform.
  void setFromDefinition(const QeDbAttributeDefinition* definition, const QeGeMatrix3d& blockTransform);

  // The lists the filers walk (the text's lists and the attribute's part).
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;
  void onClose() override;

  // ATTMODE 0 draws nothing, 1 the visible attributes, 2 all. While its
  // block reference draws it for a viewport the world draw declines.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;

protected:
  explicit QeDbAttribute(QeDbObjectImpl* impl);
};

using QeDbAttributePtr = QeSmartPtr<QeDbAttribute>;

// The attribute part of the DWG data (after the text part); definitions
// file the same fields. The object's implementation is a QeDbAttributeImpl.
const QeDbDescribedFields& qedbAttributeDwgPart();
void qedbReadAttributeDwg(QeDbText* object, QeDbDwgFiler* filer);
void qedbWriteAttributeDwg(const QeDbText* object, QeDbDwgFiler* filer);
// Group 101 "Embedded Object" of newer DXF files: the multiline text, whose
// groups run to the end of the subclass. Its contents become the text string
// when the single-line part left that empty.
void qedbReadEmbeddedMText(QeDbText* object, QeDbDxfFiler* filer);

// DXF steps attributes and definitions share: the filed flags (70) read
// and written, read only, written only (release 12 reads them before the
// text's groups and writes them after); the lock (280) read, written; the
// embedded multiline text (101); the lock cleared before a release-12 read.
struct QeDbAttributeDxfSteps {
  const QeDbFieldStep& flags;
  const QeDbFieldStep& flagsRead;
  const QeDbFieldStep& flagsWrite;
  const QeDbFieldStep& lockRead;
  const QeDbFieldStep& lockWrite;
  const QeDbFieldStep& embeddedMText;
  const QeDbFieldHook& unlock;
};
const QeDbAttributeDxfSteps& qedbAttributeDxfSteps();

// Contents of a multiline text turned into single-line codes (%%U, %%O and
// the line breaks kept as "\P"), as the multi-line restore compares them.
QeString qedbMTextContentsToSingleLine(const QeString& contents);
// The contents without formatting: "\P", "\L", "\O" and braces removed and
// the escaped "\\", "\{", "\}" made plain.
QeString qedbMTextContentsToPlain(const QeString& contents);
