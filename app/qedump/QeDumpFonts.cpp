// --fonts: each text style with the font file it resolves to (or the
// built-in font that stands in), and the substitution warnings as the font
// services give them, once per font name for the whole run.

#include <ostream>

#include "app/qedump/QeDump.h"
#include "database/QeDbFontHost.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeFontTable.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace {

// Warnings go into the listing, where a test can count them.
class ListingFontHost : public QeDbFontHost {
public:
  // The stream is kept by reference, so it must outlive the host; the base class gets the services
  // of the same database.
  ListingFontHost(QeDbDatabase* db, std::ostream& out) : QeDbFontHost(db->appServices(), db), m_out(out) {}
  void warning(const QeString& category, const QeString& text) override {
    m_out << "  " << category.toUtf8() << ": " << text.toUtf8() << "\n";
  }

private:
  std::ostream& m_out;
};

// The tests run from the surest answer down: no font gives "none", then a known path wins, and
// just a font without a path is compared by identity with the table's three defaults.
std::string fontText(const QeFontPtr& font, const QeString& path) {
  if (!font) return "none";
  if (!path.isEmpty()) return path.toUtf8();
  // The table pointer may be null; the font then ends up as "(font without file)", as does one
  // that is none of the defaults.
  if (QeFontTable* table = qefontTable()) {
    if (font == table->defaultTextFont()) return "(built-in text font)";
    if (font == table->defaultGdtFont()) return "(built-in gdt font)";
    if (font == table->defaultShapeFont()) return "(built-in shape font)";
  }
  return "(font without file)";
}

}  // namespace

void qedumpFonts(QeDbDatabase* db, std::ostream& out) {
  out << "FONTS\n";
  QeRxObjectPtr object = GetRootDictionary()->objectByKey(QeString(kQeFontServicesKey));
  auto* services = dynamic_cast<QeDbFontServices*>(object.get());
  if (!services) {
    out << "  ! no font services\n";
    return;
  }
  // One host serves every style of the listing and writes to the same stream, so a warning raised
  // while a style loads lands between that style's line and its font line.
  ListingFontHost host(db, out);
  QeDbObjectPtr tableObject;
  const QeDbObjectId tableId = db->textStyleTableId();
  // The heading is already out by now, so a drawing whose text style table cannot be opened leaves
  // a bare FONTS line.
  if (tableId.isNull() || tableId.openObject(tableObject, QeDb::kForRead) != 0) return;
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
    QeGiTextStyle style;
    if (!qedbTextStyleFromId(it->getRecordId(), style)) continue;
    out << "  " << style.styleName.toUtf8() << " [" << style.fileName.toUtf8();
    if (!style.bigFontFileName.isEmpty()) out << ", " << style.bigFontFileName.toUtf8();
    out << "]\n";
    // The try block sits inside the loop: a style whose fonts throw gets an error line under its
    // name, and the loop goes on with the next style.
    try {
      QeStyleFonts fonts = services->loadStyleFonts(style, host);
      out << "    font " << fontText(fonts.font, fonts.fontPath) << "\n";
      if (fonts.bigFont) out << "    big font " << fontText(fonts.bigFont, fonts.bigFontPath) << "\n";
    } catch (const QeError& error) {
      out << "    ! " << error.description().toUtf8() << "\n";
    }
  }
}
