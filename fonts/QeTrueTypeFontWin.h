#pragma once
// TrueType fonts of the system, read through the platform's font interface
// (platform/QeFontFace.h), and the engine that makes them.

#include <map>
#include <memory>
#include <vector>

#include "fonts/QeTrueTypeFont.h"

class QeFontFace;

// The font as it is asked of the system's font interface once found: its
// cell height in the font's units (capital A 1000 units), weight (700 bold,
// made up or the face's own), slant, character set, pitch and family, and
// the face name (at most 31 characters).
struct QeTrueTypeLogFont {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t weight = 400;
  bool italic = false;
  std::uint8_t charSet = 0;
  std::uint8_t pitchAndFamily = 0;
  QeString faceName;
};

class QeTrueTypeFontWin : public QeTrueTypeFont {
  QE_RX_DECLARE_MEMBERS(QeTrueTypeFontWin)

public:
  QeTrueTypeFontWin();
  ~QeTrueTypeFontWin() override;

  // The file at the path when it is a face, else the system's face of the type
  // face (or of the file's name); a bold or italic face that is not installed
  // is drawn from the regular one, thickened or slanted. 0, or
  // eQeFontInternalError when no face of that family (or one with its metrics)
  // is installed.
  int initFromDescriptor(const QeString& path, const QeFontDescriptor& descriptor) override;
  QeString familyName() const override { return m_family; }
  QeString familyOfCharacter(char32_t code) override;
  // A surrogate pair is one character.
  bool supportsSurrogatePairs() const override { return true; }
  int drawCharacterPair(char16_t first, char16_t second, QeGePoint2d& advance, QeGiGeometry* geometry,
                        const QeTextProperties& props) override;
  int drawCharacterOutlinePair(char16_t first, char16_t second, QeGePoint2d& advance, QeGiGeometry* geometry,
                               const QeTextProperties& props) override;
  bool hasCharacterPair(char16_t first, char16_t second) const override;

  int getAvailableChars(std::vector<std::uint16_t>& codes) const override;
  bool hasCharacter(std::uint16_t code) const override;
  // Bold and italic as drawn, made up or the face's own.
  void getFontDescriptor(QeFontDescriptor& descriptor) const override;
  // A table of the face's file; -1 before a face is found.
  int getFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t size) const override;
  const QeTrueTypeLogFont& logFont() const { return m_logFont; }
  // A descriptor holding only the font's file name.
  QeFontDescriptor fileDescriptor() const;

  // Language information of the font: its character set is written right
  // to left (0x2, reordering) and the face shapes text (0x10).
  static constexpr std::uint32_t kReorder = 0x2;
  static constexpr std::uint32_t kGlyphShape = 0x10;
  std::uint32_t languageInfo() const { return m_languageInfo; }
  bool usesGlyphIndices() const override { return (m_languageInfo & kReorder) != 0; }
  bool shapesText(const std::u16string& text) const override;
  void shapeText(const std::u16string& text, std::vector<std::uint16_t>& glyphs,
                 std::vector<int>* visualOrder) override;

  // Records the descriptor flags the font was made for and, for the
  // double-byte character sets, their code page.
  void setCharsetInfo(std::uint32_t descriptorFlags);
  // The code-page id of the font's character set (0: none).
  int codePageId() const { return m_codePageId; }
  bool isDoubleByte() const { return m_doubleByte; }

protected:
  // A character the face lacks comes from the face the system offers for
  // it; a code from kGlyphCode up is a glyph index of the face.
  bool readOutline(char32_t code, QeTrueTypeOutline& outline) override;

private:
  QeFontFace* faceFor(char32_t code);

  std::unique_ptr<QeFontFace> m_face;
  // Faces that lend characters, and which one lends each (null: none).
  std::vector<std::unique_ptr<QeFontFace>> m_linked;
  std::map<char32_t, QeFontFace*> m_linkedFor;
  QeString m_family;
  QeTrueTypeLogFont m_logFont;
  int m_codePageId = 0;
  bool m_doubleByte = false;
  std::uint32_t m_languageInfo = 0;
};

class QeTrueTypeEngineWin : public QeTrueTypeEngine {
  QE_RX_DECLARE_MEMBERS(QeTrueTypeEngineWin)

public:
  QeFontPtr createFont(const QeFontDescriptor& descriptor, const QeString& path) const override;
};
