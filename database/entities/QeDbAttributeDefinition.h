#pragma once
// Attribute definitions ("ATTDEF"): the template of an attribute in a block
// definition. The text string is the default value; the tag, prompt and
// flags are those of the attribute data it shares.

#include <cstdint>

#include "database/entities/QeDbAttribute.h"

class QeDbAttributeDefinitionImpl : public QeDbAttributeImpl {
public:
  // Outside the layouts' blocks the text string; in one (or not in a
  // database) the tag, which is what shows.
  QeString textStringRef(const QeDbText* text) const override;

  QeString m_prompt;
  std::uint8_t m_definitionVersion = 0;
};

class QeDbAttributeDefinition : public QeDbText {
  QE_RX_DECLARE_MEMBERS(QeDbAttributeDefinition)
public:
  ~QeDbAttributeDefinition() override;

  static QeSmartPtr<QeDbAttributeDefinition> createObject();

  QeDbAttributeImpl* attributeImpl() const { return static_cast<QeDbAttributeImpl*>(impl()); }
  QeDbAttributeDefinitionImpl* definitionImpl() const { return static_cast<QeDbAttributeDefinitionImpl*>(impl()); }

  QeString prompt() const;
  void setPrompt(const QeString& prompt);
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
  bool isMTextAttributeDefinition() const;
  QeDbObjectPtr mtextAttributeDefinition() const;
  // Converts between single-line and multi-line form.
  void setMultiLine(bool on);

  // The lists the filers walk, made from the definition's description (the
  // text's parts, the attribute's DWG part and the definition's own steps).
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();
  static const QeDbDescribedFields& fields();

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;
  void onClose() override;
  // A block (not a layout's) that takes a definition gets its
  // has-attribute-definitions flag.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;

  // Without owner, or in model or paper space, the tag is drawn; inside a
  // block only a constant definition shows (ATTMODE 1 unless invisible, or
  // ATTMODE 2), and the traits hide the others.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;

protected:
  explicit QeDbAttributeDefinition(QeDbObjectImpl* impl);
};

using QeDbAttributeDefinitionPtr = QeSmartPtr<QeDbAttributeDefinition>;

// A definition owned by the block stands directly in a layout: model space
// or the paper space of any layout, where it shows its tag.
bool qedbDefinitionOwnerIsLayout(const QeDbObjectId& owner);
