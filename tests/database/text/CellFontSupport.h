#pragma once
// A measurable font for text tests that need no font files.

#include "fonts/QeDbFontServices.h"
#include "graphics/gi/QeGiTextExtentsCache.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

// A font for tests: every character is a cell as wide as the text is high,
// from the baseline to the height.
class CellFont : public QeFont {
public:
  int initialize(const std::vector<std::uint8_t>&) override { return 0; }
  int drawCharacter(std::uint16_t, QeGePoint2d& advance, QeGiGeometry*, const QeTextProperties&) override {
    advance = QeGePoint2d(1.0, 0.0);
    return 0;
  }
  double getAbove() const override { return 1.0; }
  double getBelow() const override { return 0.0; }
  int getAvailableChars(std::vector<std::uint16_t>&) const override { return 0; }
  bool hasCharacter(std::uint16_t) const override { return true; }
  bool isShxFont() const override { return false; }
  void getCharacterMetrics(std::uint16_t, QeGePoint2d& advance, QeGePoint3d*, QeGePoint3d*,
                           const QeTextProperties&) override {
    advance = QeGePoint2d(1.0, 0.0);
  }
};

// Font services that give every style the cell font.
class CellFontServices : public QeDbFontServices {
public:
  QeStyleFonts loadStyleFonts(const QeGiTextStyle&, QeDbDatabase*) override {
    QeStyleFonts fonts;
    fonts.font = defaultFont();
    return fonts;
  }
  QeFontPtr defaultFont() override {
    if (!m_font) m_font = QeRxObjectImpl<CellFont, QeFont>::createObject();
    return m_font;
  }

private:
  QeFontPtr m_font;
};

// Texts measure with the cell font while the scope lives: the services
// stand in the root dictionary in place of the engine's, which come back
// after; measures cached meanwhile are dropped both ways.
class CellFontScope {
public:
  CellFontScope() {
    QeRxDictionary* root = GetRootDictionary();
    m_previous = root->objectByKey(QeString(kQeFontServicesKey));
    QeRxObjectPtr services = QeRxObjectImpl<CellFontServices, QeRxObject>::createObject();
    root->storeByKey(QeString(kQeFontServicesKey), services.get());
    textExtentsCacheDestroy();
  }
  ~CellFontScope() {
    QeRxDictionary* root = GetRootDictionary();
    if (m_previous) root->storeByKey(QeString(kQeFontServicesKey), m_previous.get());
    else root->removeByKey(QeString(kQeFontServicesKey));
    textExtentsCacheDestroy();
  }
  CellFontScope(const CellFontScope&) = delete;
  CellFontScope& operator=(const CellFontScope&) = delete;

private:
  QeRxObjectPtr m_previous;
};
