#pragma once
// The font interface every text is drawn through, the per-run text
// properties handed to a font and the description that keys the font table.

#include <cstdint>
#include <mutex>
#include <vector>

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeGiConveyorGeometry;
class QeGiGeometry;

// A geometry through which text goes down a conveyor: a font may hand its
// primitives to the conveyor's entry whole (shells with face data, Bezier
// shells) instead of through the drawing interface.
class QeFontConveyorPen {
public:
  virtual QeGiConveyorGeometry& conveyor() = 0;

protected:
  ~QeFontConveyorPen() = default;
};

// Per-character-run settings.
struct QeTextProperties {
  enum Flags : std::uint16_t {
    kVertical = 0x2,
    kUnderline = 0x4,
    kOverline = 0x8,
    kIncludePenUps = 0x40,
    kNoFaceData = 0x80,
    kDraftQuality = 0x100,
    kStrikeThrough = 0x200,
  };
  std::uint16_t flags = 0;
  double trackingFactor = 1.0;
  std::int32_t textQuality = 50;

  bool has(std::uint16_t bit) const { return (flags & bit) != 0; }
};

// What a font to be found or created looks like.
struct QeFontDescriptor {
  static constexpr std::uint32_t kItalic = 0x1000000;
  static constexpr std::uint32_t kBold = 0x2000000;

  std::uint32_t flags = 0;  // bits 0-7 pitch and family, 8-15 character set
  QeString fileName;
  QeString typeFace;

  bool bold() const { return (flags & kBold) != 0; }
  bool italic() const { return (flags & kItalic) != 0; }
  int charSet() const { return static_cast<int>((flags >> 8) & 0xFF); }
  int pitchAndFamily() const { return static_cast<int>(flags & 0xFF); }
  // Type face + "_Font" (or file name + "_File"), bold, italic, character
  // set and pitch: the font table's key.
  QeString tableKey() const;
};

// Kind bits of a font.
enum QeFontKind : std::uint32_t {
  kQeFontBig = 0x1,
  kQeFontUnifont = 0x2,
  kQeFontShapes10 = 0x4,
  kQeFontShapes11 = 0x8,
  kQeFontSpecialSigns = 0x10,
  kQeFontTrueType = 0x20,
  kQeFontGdt = 0x40,
  kQeFontShapesOnly = 0x100,
};

class QeFont : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeFont)

public:
  // Loads the font from the whole content of its file; a result code.
  virtual int initialize(const std::vector<std::uint8_t>& data) = 0;
  // Sends the character to the geometry (may be null: the advance only);
  // 0 or 29 "Character not found".
  virtual int drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                            const QeTextProperties& props) = 0;
  // The same onto a draw object (its geometry; the traits and the kind of
  // regeneration where it carries them). A font that draws alike on both
  // draws through drawCharacter.
  virtual int drawCharacterOutline(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                   const QeTextProperties& props) {
    return drawCharacter(code, advance, geometry, props);
  }
  virtual double getAbove() const = 0;
  virtual double getBelow() const = 0;
  virtual int getAvailableChars(std::vector<std::uint16_t>& codes) const = 0;
  virtual bool hasCharacter(std::uint16_t code) const = 0;
  virtual double height() const { return getAbove() + getBelow(); }
  virtual double internalLeading() const { return 0.0; }
  virtual double underlinePosition(double h) const { return -0.2 * h; }
  virtual double overlinePosition(double h) const { return 1.2 * h; }
  virtual bool isShxFont() const { return true; }
  virtual double averageWidth() const { return 0.0; }
  virtual void getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                                   QeGePoint3d* underline, const QeTextProperties& props) {}
  // Bytes of one table of the font's file (tag: its four letters, the first
  // in the high byte; 0 the whole file) from the offset on, at most size of
  // them into the buffer: the count copied, or with no buffer (or size 0)
  // the count there is from the offset; -1 when the font has no such file
  // or table, or the offset lies past its end.
  virtual int getFontData(std::uint32_t /*tag*/, std::uint32_t /*offset*/, void* /*buffer*/,
                          std::uint32_t /*size*/) const {
    return -1;
  }
  virtual bool hasVerticalForms() const { return false; }
  virtual QeString getFileName() const { return QeString(); }
  virtual void getFontDescriptor(QeFontDescriptor& descriptor) const {}

  std::uint32_t kindFlags() const { return m_kind; }
  bool isBigFont() const { return (m_kind & kQeFontBig) != 0; }

protected:
  std::uint32_t m_kind = 0;
  mutable std::recursive_mutex m_lock;
};

using QeFontPtr = QeSmartPtr<QeFont>;
