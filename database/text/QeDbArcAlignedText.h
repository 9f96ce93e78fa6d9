#pragma once

// Arc-aligned text ("ARCALIGNEDTEXT"): a single-line string written along a
// circular arc one character at a time, each character turned to follow
// the arc. It keeps its own copy of the arc's geometry; bound to an arc
// entity it follows that arc (as a persistent reactor) until the arc is
// erased or another one is bound.

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeEntityColor.h"

#include <cstdint>
#include <vector>

class QeDbArcAlignedText;
struct QeDbFieldStepList;

class QeDbArcAlignedTextImpl : public QeDbEntityImpl
{
public:
  // One drawn character of the last layout.
  struct Character
  {
    QeString text;
    double width = 0.0;
    double endX = 0.0;
    double startX = 0.0;
    double angularWidth = 0.0;
    double distance = 0.0;
    QeGePoint3d position;
    QeGeVector3d direction;
    bool underlined = false;
    QeGePoint3d underlineFrom, underlineTo;
  };

  enum Alignment : std::int16_t
  {
    kFit = 1,
    kLeft = 2,
    kRight = 3,
    kCenter = 4,
  };

  // The text style id; a null id becomes the first text style (stored).
  QeDbObjectId textStyleId();
  // Release 14 and older know no arc text: it becomes a block reference to
  // an anonymous block of its drawn characters.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void changed() { m_layout.clear(), m_laidOut = false; }

  QeDbObjectId m_textStyle;
  double m_height = 0.2;
  double m_widthFactor = 1.0;
  double m_oblique = 0.0;
  double m_charSpacing = 0.0;
  // The shape font file with font type 1, else the TrueType typeface.
  QeString m_fontName;
  QeString m_bigFontName;
  QeString m_text;
  double m_offset = 0.0;
  double m_rightOffset = 0.0;
  double m_leftOffset = 0.0;
  QeGePoint3d m_center;
  double m_radius = 0.0;
  double m_startAngle = 0.0;
  double m_endAngle = 0.0;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  QeEntityColor m_textColor{0xC0000000u};
  std::int16_t m_charSet = 0;
  std::int16_t m_pitchAndFamily = 0;
  std::int16_t m_fontType = 0;
  std::int16_t m_bold = 0;
  std::int16_t m_italic = 0;
  std::int16_t m_underline = 0;
  std::int16_t m_alignment = kFit;
  std::int16_t m_reversed = 0;
  std::int16_t m_flag280 = 0;
  // 1 outside the arc, otherwise inside.
  std::int16_t m_side = 1;
  // 1 clockwise, 2 counterclockwise.
  std::int16_t m_direction = 1;
  QeDbObjectId m_arc;
  // Filled by the first draw after a change.
  std::vector<Character> m_layout;
  bool m_laidOut = false;
};

class QeDbArcAlignedText : public QeDbEntity
{
  QE_RX_DECLARE_MEMBERS(QeDbArcAlignedText)
public:
  ~QeDbArcAlignedText() override;
  static QeSmartPtr<QeDbArcAlignedText> createObject();
  QeDbArcAlignedTextImpl* arcTextImpl() const { return static_cast<QeDbArcAlignedTextImpl*>(impl()); }

  QeString textString() const;
  void setTextString(const QeString& text);
  QeDbObjectId textStyle() const;
  void setTextStyle(const QeDbObjectId& style);
  double textSize() const;
  void setTextSize(double height);
  QeGePoint3d center() const;
  double radius() const;
  double startAngle() const;
  double endAngle() const;
  QeGeVector3d normal() const;
  // The arc geometry the text is laid along (kept when not bound).
  void setArcGeometry(const QeGePoint3d& center, double radius, double startAngle, double endAngle,
                      const QeGeVector3d& normal);
  int alignment() const;
  void setAlignment(int alignment);
  QeDbObjectId arcId() const;
  // Binds the text to an arc entity (null: lets go of the current one).
  // The text follows the arc from then on; an object that is no arc raises
  // eQeNotThatKindOfClass.
  void setArc(const QeDbObjectId& arcId);
  // The characters as the last draw placed them, in the plane of the arc
  // with its centre at the origin (laid out when needed).
  std::vector<QeDbArcAlignedTextImpl::Character> characters() const;

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  void onClose() override;
  void erased(const QeDbObject* object, bool erasing) override;
  void modified(const QeDbObject* object) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbArcAlignedText(QeDbObjectImpl* impl);
};
using QeDbArcAlignedTextPtr = QeSmartPtr<QeDbArcAlignedText>;

void qedbArcAlignedTextInitClasses();
void qedbArcAlignedTextUninitClasses();
