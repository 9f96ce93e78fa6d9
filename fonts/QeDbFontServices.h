#pragma once
// The service that gives a text style its fonts: file search through the
// host, the font map, replacement names, the built-in fallbacks and the
// "FNTSUBST" warnings (once per font name).

#include "fonts/QeFont.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeFontHost;

// The fonts a style draws with.
struct QeStyleFonts {
  QeFontPtr font;
  QeFontPtr bigFont;
  QeString fontPath;
  QeString bigFontPath;
};

class QeDbFontServices : public QeGiTextStyleFontServices {
  QE_RX_DECLARE_MEMBERS(QeDbFontServices)

public:
  // What a text style resolves its own fonts through.
  void loadFontsOf(QeGiTextStyle& style, QeDbDatabase* database) override;
  QeString fontFilePathOf(const QeGiTextStyle& style, QeDbDatabase* database) override;
  bool isShapeFontObject(const QeRxObject* font) const override;
  QeRxObjectPtr defaultFontObject() override;

  // The host comes from the provider the database's module installed.
  virtual QeStyleFonts loadStyleFonts(const QeGiTextStyle& style, QeDbDatabase* database);
  virtual QeString findFontFile(QeDbDatabase* database, const QeGiTextStyle& style);
  virtual QeString findBigFontFile(QeDbDatabase* database, const QeGiTextStyle& style);
  virtual QeFontPtr defaultFont();
  // Type face, bold and italic of a TrueType or OpenType file (or collection).
  virtual bool typeFaceOfTrueTypeFile(const QeString& path, QeFontDescriptor& descriptor);

  QeStyleFonts loadStyleFonts(const QeGiTextStyle& style, QeFontHost& host);
  QeString findFontFile(QeFontHost& host, const QeGiTextStyle& style);
  QeString findBigFontFile(QeFontHost& host, const QeGiTextStyle& style);
};

// The style's description as a font descriptor.
QeFontDescriptor qefontDescriptorOf(const QeGiTextStyle& style);
// Type face from the bytes of a TrueType/OpenType file or collection.
bool qefontTypeFaceOfTrueTypeData(const std::vector<std::uint8_t>& data, QeFontDescriptor& descriptor);

// Forgets the names already reported (module shut-down).
void qefontClearReportedSubstitutions();

// Start and stop of the fonts: classes, table and the services under
// "QeDbFontServices" in the root dictionary, released in reverse.
void qefontStartModule();
void qefontStopModule();
inline constexpr const char16_t* kQeFontServicesKey = u"QeDbFontServices";
