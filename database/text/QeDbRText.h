#pragma once

// Reactive text ("RTEXT"): the text shown is computed at drawing time, from
// a DIESEL expression or from the contents of a text file, and laid out like
// multiline text from its top-left corner.

#include "database/entities/QeDbEntity.h"
#include "database/text/QeMTextLayoutEngine.h"

class QeDbRText;
struct QeDbFieldStepList;

class QeDbRTextImpl : public QeDbEntityImpl
{
public:
  enum Flags : std::uint16_t
  {
    kExpression = 0x01,
    kInterpretCodes = 0x02,
  };
  // Larger files show the file error: the drawing names the file, and a
  // huge one would be read and laid out whole on every draw.
  static constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

  // The text style id; a null id becomes the first text style (stored).
  QeDbObjectId textStyleId();
  // Release 14 and older know no reactive text: a block of its drawn
  // pieces stands in its place.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  QeDbObjectId m_textStyle;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  QeGePoint3d m_position;
  double m_rotation = 0.0;
  double m_height = 0.2;
  std::uint16_t m_flags = 0;
  QeString m_contents;
  // The last layout; emptied by every change.
  MTextFragmentArray m_fragments;
  bool m_laidOut = false;
  double m_width = 0.0;
  double m_laidHeight = 0.0;
};

class QeDbRText : public QeDbEntity
{
  QE_RX_DECLARE_MEMBERS(QeDbRText)
public:
  ~QeDbRText() override;
  static QeSmartPtr<QeDbRText> createObject();
  QeDbRTextImpl* rtextImpl() const { return static_cast<QeDbRTextImpl*>(impl()); }

  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& position);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  double rotation() const;
  void setRotation(double angle);
  double height() const;
  void setHeight(double height);
  std::uint16_t flags() const;
  void setFlags(std::uint16_t flags);
  QeString contents() const;
  void setContents(const QeString& contents);
  QeDbObjectId textStyle() const;
  void setTextStyle(const QeDbObjectId& style);

  // The text that is laid out: the expression's value, or the file's text
  // (empty, with a warning, when the file is missing, not a regular file or
  // larger than 64 KiB).
  QeString displayedText() const;
  // The laid-out fragments and size (laid out when needed); a zero normal
  // raises eQeInvalidInput.
  MTextFragmentArray fragments() const;
  double laidOutWidth() const;
  double laidOutHeight() const;

  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  void onClose() override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbRText(QeDbObjectImpl* impl);
};
using QeDbRTextPtr = QeSmartPtr<QeDbRText>;

void qedbRTextInitClasses();
void qedbRTextUninitClasses();
