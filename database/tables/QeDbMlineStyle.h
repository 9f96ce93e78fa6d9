#pragma once
// Multiline styles: the parallel elements of a multiline (offset, colour,
// linetype), its fill, caps and name, kept in the "ACAD_MLINESTYLE"
// dictionary under the style's name.

#include <cstdint>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeAuditInfo;

struct QeDbMlineStyleElement {
  QeCmColor color;
  QeDbObjectId linetype;
  double offset = 0.0;
};

// Flag bits as DXF keeps them.
namespace QeDbMlineStyleFlags {
inline constexpr std::uint16_t kFillOn = 0x1;
inline constexpr std::uint16_t kDisplayMiters = 0x2;
inline constexpr std::uint16_t kStartSquareCap = 0x10;
inline constexpr std::uint16_t kStartInnerArcs = 0x20;
inline constexpr std::uint16_t kStartRoundCap = 0x40;
inline constexpr std::uint16_t kEndSquareCap = 0x100;
inline constexpr std::uint16_t kEndInnerArcs = 0x200;
inline constexpr std::uint16_t kEndRoundCap = 0x400;
}  // namespace QeDbMlineStyleFlags

class QeDbMlineStyleImpl : public QeDbObjectImpl {
public:
  QeDbMlineStyleImpl();
  void audit(QeAuditInfo* auditInfo) override;

  QeString name;
  QeString description;
  QeCmColor fillColor;
  double startAngle;
  double endAngle;
  std::uint16_t flags = 0;
  std::vector<QeDbMlineStyleElement> elements;
};

class QeDbMlineStyle : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbMlineStyle)
public:
  static QeSmartPtr<QeDbMlineStyle> createObject() { return qedbCreateObject<QeDbMlineStyle>(); }
  explicit QeDbMlineStyle(QeDbObjectImpl* impl) : QeDbObject(impl) {}

  // After a bind the style takes the name its new key gives it.
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override;

  QeString name() const;
  // eQeInvalidInput for a name of 32 units or more or with a blank
  // (checked before the open state).
  void setName(const QeString& name);
  QeString description() const;
  void setDescription(const QeString& text);
  QeCmColor fillColor() const;
  void setFillColor(const QeCmColor& color);
  double startAngle() const;
  void setStartAngle(double angle);
  double endAngle() const;
  void setEndAngle(double angle);
  std::uint16_t flags() const;
  void setFlags(std::uint16_t flags);
  int numElements() const;
  // Inserted before the first element whose offset is not greater; the index.
  int addElement(double offset, const QeCmColor& color, const QeDbObjectId& linetype);
  // eQeInvalidIndex outside the elements.
  QeDbMlineStyleElement elementAt(int index) const;
  // The element list as read (no sorting).
  void appendElement(const QeDbMlineStyleElement& element);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  QeDbMlineStyleImpl* styleImpl() const;
};

using QeDbMlineStylePtr = QeSmartPtr<QeDbMlineStyle>;

// Whether a name obeys the rule: fewer than 32 units, no blank.
bool qedbIsValidMlineStyleName(const QeString& name);
// At most 31 units, blanks as "_".
QeString qedbMakeValidMlineStyleName(const QeString& name);
// Repairs a name that breaks the rule (reported through the audit
// information when there is one; without fixing the name stays), keeping
// the owning dictionary's key in step.
void qedbRepairMlineStyleName(QeDbMlineStyle* style, QeAuditInfo* auditInfo);
