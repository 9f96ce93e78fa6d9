/*
 * Checks colours as one 32-bit word, with the method in the top byte and an index or an RGB value
 * below it, through setters, names, copies and filing. The setters refuse bad input with an error
 * and keep the old value, while reading from a file may leave a word that no setter takes, and
 * copies have to cope with it. Filing runs through memory filers that are filled first and then
 * read in the same order; the version set on a filer decides how much of a colour is stored. Bad
 * indexes met while reading go to an audit or to the host as a warning. Palette values and
 * transparency fractions are checked on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestHost.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFilerController.h"
#include "kernel/QeEntityColor.h"

namespace {

// Turns a thrown QeError into its number, with 0 for no error. Other exceptions pass through and
// fail the test.
int errorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

TEST(CoreColorPalette, SpotValuesAndKernelAgreement) {
  // Palette values are 0xRRGGBB without a method byte, so index 1 is pure red, 0xFF0000.
  EXPECT_EQ(qeCmPaletteRGB(0), 0x000000u);
  EXPECT_EQ(qeCmPaletteRGB(1), 0xFF0000u);
  EXPECT_EQ(qeCmPaletteRGB(7), 0xFFFFFFu);
  EXPECT_EQ(qeCmPaletteRGB(9), 0xC0C0C0u);
  EXPECT_EQ(qeCmPaletteRGB(11), 0xFF7F7Fu);   // 255,127,127
  EXPECT_EQ(qeCmPaletteRGB(23), 0xCC7F66u);   // 204,127,102
  EXPECT_EQ(qeCmPaletteRGB(35), 0x99724Cu);   // 153,114,76
  EXPECT_EQ(qeCmPaletteRGB(250), 0x333333u);
  EXPECT_EQ(qeCmPaletteRGB(255), 0xFFFFFFu);
  // One palette in the engine: the kernel's entity colours agree entry by entry.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(qeCmPaletteRGB(i), PaletteRGB(i)) << i;
}

TEST(CoreColor, NewColourIsByLayer) {
  QeCmColor c;
  EXPECT_EQ(c.colorMethod(), QeCm::kByLayer);
  EXPECT_EQ(c.colorIndex(), 256);
  EXPECT_TRUE(c.isByLayer());
  EXPECT_EQ(c.displayName(), QeString(u"BYLAYER"));
}

TEST(CoreColor, MethodsIndexesAndNames) {
  QeCmColor c;
  c.setColorIndex(7);
  EXPECT_TRUE(c.isForeground());
  EXPECT_EQ(c.displayName(), QeString(u"white"));
  QeCmColor f(QeCm::kForeground);
  // The foreground colour has no word of its own: it is index 7 under the index method, whose top
  // byte is 0xC3.
  EXPECT_EQ(f.color(), 0xC3000007u);
  c.setColorIndex(0);
  EXPECT_TRUE(c.isByBlock());
  EXPECT_EQ(c.displayName(), QeString(u"BYBLOCK"));
  // 0, 256 and 257 are indexes with a meaning of their own: by block, by layer and none. 257 is
  // the last one accepted, so 258 below raises error 5 and leaves the 42 in place.
  c.setColorIndex(257);
  EXPECT_TRUE(c.isNone());
  EXPECT_EQ(c.displayName(), QeString(u"None"));
  c.setColorIndex(42);
  EXPECT_EQ(c.displayName(), QeString(u"42"));
  EXPECT_EQ(errorCode([&] { c.setColorIndex(258); }), 5);
  EXPECT_EQ(c.colorIndex(), 42);
  EXPECT_EQ(errorCode([&] { c.setColor(0xC6000001u); }), 5);
  EXPECT_EQ(errorCode([&] { c.setColorMethod(QeCm::kLayerOff); }), 5);
  EXPECT_EQ(c.colorIndex(), 42);
  // A word with the LayerFrozen byte 0xC7 is taken, but stored as a plain index colour with the
  // same index.
  c.setColor(0xC7000005u);
  EXPECT_EQ(c.color(), 0xC3000005u);
  c.setColor(0xC3000100u);  // index 256: by layer
  EXPECT_EQ(c.color(), 0xC0000000u);
  // This method keeps nothing of the value given with it; the colour reads as index 7.
  c.setColor(0xC4001234u);
  EXPECT_EQ(c.colorIndex(), 7);
}

TEST(CoreColor, RgbValues) {
  QeCmColor c;
  c.setRgb(10, 20, 30);
  // Top byte 0xC2 for RGB, then 10, 20 and 30 as 0A, 14 and 1E.
  EXPECT_EQ(c.color(), 0xC20A141Eu);
  EXPECT_EQ(c.displayName(), QeString(u"10,20,30"));
  c.setRed(200);
  EXPECT_EQ(c.red(), 200);
  c.setRgb(255, 128, 0);
  // An RGB colour has no index of its own, so the nearest palette entry is answered.
  EXPECT_EQ(c.colorIndex(), NearestColorIndex(255, 128, 0));
  QeCmColor aci;
  aci.setColorIndex(1);
  EXPECT_EQ(aci.red(), 255);
  EXPECT_EQ(aci.green(), 0);
  // A single component can be set only on an RGB colour; on an index colour it is error 4, though
  // reading the component works through the palette.
  EXPECT_EQ(errorCode([&] { aci.setRed(1); }), 4);
  QeCmColor layer;
  EXPECT_EQ(layer.red(), 0);
  // An ACI value above 255 (possible after a method change) reads as black.
  QeCmColor odd;
  odd.setRgb(1, 2, 3);
  // Only the low 16 bits survive the change of method: 0xC2010203 becomes 0xC3000203, which is
  // index 515 and outside the palette.
  odd.setColorMethod(QeCm::kByACI);
  EXPECT_EQ(odd.color(), 0xC3000203u);
  EXPECT_EQ(odd.red(), 0);
}

TEST(CoreColor, Names) {
  QeCmColor c;
  // A book without a colour name is refused, and the book name is not kept either.
  EXPECT_FALSE(c.setNames(QeString(), u"Book"));
  EXPECT_TRUE(c.bookName().isEmpty());
  EXPECT_TRUE(c.setNames(u"Sky"));
  // UNNAMED fills the place of a missing book, and reading the qualified name back turns it into
  // an empty book name again.
  EXPECT_EQ(c.qualifiedName(), QeString(u"UNNAMED$Sky"));
  EXPECT_EQ(c.displayName(), QeString(u"Sky"));
  QeCmColor back;
  EXPECT_TRUE(back.setNamesFromQualifiedName(u"UNNAMED$Sky"));
  EXPECT_EQ(back.colorName(), QeString(u"Sky"));
  EXPECT_TRUE(back.bookName().isEmpty());
  // The split is at the first dollar sign; later ones belong to the colour name. Without any
  // dollar sign the call answers false and both names stay as they were.
  EXPECT_TRUE(back.setNamesFromQualifiedName(u"A$B$C"));
  EXPECT_EQ(back.bookName(), QeString(u"A"));
  EXPECT_EQ(back.colorName(), QeString(u"B$C"));
  EXPECT_FALSE(back.setNamesFromQualifiedName(u"plain"));
  EXPECT_EQ(back.colorName(), QeString(u"B$C"));
}

TEST(CoreColor, CopyKeepsLayerFrozenAssignmentValidates) {
  QeCmColor frozen;
  frozen.setColorIndex(5);
  frozen.setColorMethod(QeCm::kLayerFrozen);
  EXPECT_EQ(frozen.color(), 0xC7000005u);
  // The copy constructor takes the word as it is, while assignment turns LayerFrozen into an index
  // colour. The two results therefore differ, 0xC7000005 against 0xC3000005.
  QeCmColor copy(frozen);
  EXPECT_EQ(copy.color(), 0xC7000005u);
  QeCmColor assigned;
  assigned = frozen;
  EXPECT_EQ(assigned.color(), 0xC3000005u);
  EXPECT_TRUE(copy != assigned);
  EXPECT_EQ(frozen.entityColor().rawColor(), 0xC3000005u);
}

// A damaged file can leave a full colour the setters would refuse; copies of it
// (an entity copied, a style assigned) must keep it, not fail with
// eQeInvalidInput.
TEST(CoreColor, AssignmentCopiesAValueADamagedFileLeft) {
  struct Case {
    std::uint32_t raw;
    std::uint32_t assigned;
  };
  const Case cases[] = {
      {0xC3000190u, 0xC3000190u},  // index 400
      {0xC7000190u, 0xC3000190u},  // LayerFrozen still becomes an index colour
      {0xC6000001u, 0xC6000001u},  // LayerOff, no setter takes it
      {0x00000005u, 0x00000005u},  // no colour method at all
  };
  for (const Case& c : cases) {
    MemoryDwgFiler file;
    file.version = 25;
    // The values are written in the order dwgIn reads them at this version, with the full colour
    // word in the middle. Going through a file is the way to get such a word into a colour, since
    // setColor would throw.
    file.wrInt16(0);
    file.wrInt32(static_cast<std::int32_t>(c.raw));
    file.wrUInt8(0);
    QeCmColor read;
    read.dwgIn(&file);
    ASSERT_EQ(read.color(), c.raw);
    QeCmColor assigned;
    EXPECT_EQ(errorCode([&] { assigned = read; }), 0) << std::hex << c.raw;
    EXPECT_EQ(assigned.color(), c.assigned) << std::hex << c.raw;
    // Through the base reference the converting constructor is chosen instead of the copy
    // constructor, and it has to give the same word as assignment.
    const QeCmColorBase& base = read;
    QeCmColor converted(base);
    EXPECT_EQ(converted.color(), c.assigned) << std::hex << c.raw;
  }
  // The setter still refuses what it never accepted.
  QeCmColor set;
  EXPECT_EQ(errorCode([&] { set.setColor(0xC3000190u); }), 5);
}

class CountingAudit : public QeAuditInfo {
public:
  std::vector<QeString> values;
  // Each report adds three entries, so a size of 3 means exactly one report. The error and fix
  // counts come from the base class.
  void printError(const QeString&, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override {
    values.push_back(value);
    values.push_back(validation);
    values.push_back(defaultValue);
  }
};

TEST(CoreColor, DxfReadingAuditsTheIndex) {
  CountingAudit audit;
  MemoryDxfFiler filer;
  filer.audit = &audit;
  filer.add(62, std::int64_t(-1));
  filer.add(0, QeString(u"ENDSEC"));
  QeCmColor c;
  // Starts from a valid index, so that by layer afterwards can only come from the repair of the
  // -1.
  c.setColorIndex(3);
  c.readDxfFields(&filer);
  EXPECT_TRUE(c.isByLayer());
  ASSERT_EQ(audit.values.size(), 3u);
  EXPECT_EQ(audit.values[0], QeString(u"Color index -1"));
  EXPECT_EQ(audit.values[1], QeString(u"Not 1..255, ByBlock, or ByLayer"));
  EXPECT_EQ(audit.values[2], QeString(u"Set to 256"));
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);

  MemoryDxfFiler none;
  none.add(62, std::int64_t(257));
  QeCmColor n;
  n.readDxfFields(&none);
  EXPECT_TRUE(n.isNone());
}

TEST(CoreColor, DxfTrueColourAndNames) {
  MemoryDxfFiler filer;
  filer.add(62, std::int64_t(5));
  filer.add(420, std::int64_t(0x0A141E));
  filer.add(430, QeString(u"Book$Teal"));
  filer.add(8, QeString(u"next"));
  QeCmColor c;
  c.readDxfFields(&filer);
  // The true colour in group 420 wins over the index 5 read before it.
  EXPECT_EQ(c.color(), 0xC20A141Eu);
  EXPECT_EQ(c.colorName(), QeString(u"Teal"));
  EXPECT_EQ(c.bookName(), QeString(u"Book"));
  EXPECT_EQ(filer.nextItem(), 8);  // the foreign group was left for the caller

  // Version 23 writes only the index, later versions the true colour too.
  for (int version : {23, 24}) {
    MemoryDxfFiler out;
    out.version = version;
    // The second argument is added to the group codes, so 62 is written as 162.
    c.writeDxfFields(&out, 100);
    ASSERT_FALSE(out.groups.empty());
    EXPECT_EQ(out.groups[0].code, 162);
    EXPECT_EQ(out.groups.size(), version == 23 ? 1u : 3u);
    if (version == 24) {
      EXPECT_EQ(std::get<std::int64_t>(out.groups[1].value), 0x0A141E);
      EXPECT_EQ(std::get<QeString>(out.groups[2].value), QeString(u"Book$Teal"));
    }
  }
}

TEST(CoreColor, DwgFilingByVersion) {
  QeCmColor c;
  c.setRgb(1, 2, 3);
  c.setNames(u"Name", u"Book");
  MemoryDwgFiler old;
  old.version = 23;
  c.dwgOut(&old);
  // Just the 16-bit index; neither the RGB value nor the names fit the old form.
  EXPECT_EQ(old.bytes.size(), 2u);
  MemoryDwgFiler full;
  full.version = 25;
  c.dwgOut(&full);
  QeCmColor back;
  back.dwgIn(&full);
  EXPECT_TRUE(back == c);
  EXPECT_EQ(full.bytesRemaining(), 0);
  // Names of a non-RGB colour are not written.
  QeCmColor aci;
  aci.setColorIndex(3);
  aci.setNames(u"Kept");
  MemoryDwgFiler f2;
  aci.dwgOut(&f2);
  QeCmColor back2;
  back2.setNames(u"Previous");
  back2.dwgIn(&f2);
  EXPECT_EQ(back2.colorIndex(), 3);
  // The data held no names, and reading then leaves the names the colour already had.
  EXPECT_EQ(back2.colorName(), QeString(u"Previous"));
}

// An old DWG file holds a bare index: a bad one is reported as a DXF one is,
// to the reader's audit while recovering, else as a warning to the host.
class WarnedHost : public CoreTestHost {
public:
  std::vector<QeString> warnings;
  void warningText(const QeString& text) override { warnings.push_back(text); }
};
// Loads nothing; it is there to carry an audit to the filer.
class ColourReader : public QeDbFilerController {
public:
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
};
class ReaderDwgFiler : public MemoryDwgFiler {
public:
  // Null at first, so the colour finds no audit and the bad index goes to the host of the filer's
  // database.
  QeDbFilerController* reader = nullptr;
  QeDbFilerController* controller() const override { return reader; }
};

TEST(CoreColor, OldDwgIndexesAreAuditedAsDxfOnes) {
  coreTestRegisterClasses();
  // Declared before the database that is given its address, so it is destroyed after it.
  WarnedHost host;
  QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
  ReaderDwgFiler filer;
  filer.version = 23;
  filer.db = db.get();
  // Four 16-bit indexes in the old form; each dwgIn below takes the next one, in this order.
  for (std::int16_t index : {-3, 300, 5, 257}) filer.wrInt16(index);
  QeCmColor c;
  c.setColorIndex(3);
  c.dwgIn(&filer);
  EXPECT_TRUE(c.isByLayer());
  EXPECT_EQ(host.warnings, (std::vector<QeString>{QeString(u"Color index -3")}));

  QeSmartPtr<ColourReader> reader(new QeRxObjectImpl<ColourReader>(), kQeAdoptRef);
  CountingAudit audit;
  reader->setAuditInfo(&audit);
  // From here on the filer has a reader with an audit. The bad 300 is reported there, and the
  // host's warnings stay at one.
  filer.reader = reader.get();
  c.setColorIndex(3);
  c.dwgIn(&filer);
  EXPECT_TRUE(c.isByLayer());
  EXPECT_EQ(audit.values, (std::vector<QeString>{QeString(u"Color index 300"),
                                                 QeString(u"Not 1..255, ByBlock, or ByLayer"),
                                                 QeString(u"Set to 256")}));
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
  EXPECT_EQ(host.warnings.size(), 1u);

  // Good indexes pass without a word.
  c.dwgIn(&filer);
  EXPECT_EQ(c.colorIndex(), 5);
  c.dwgIn(&filer);
  EXPECT_TRUE(c.isNone());
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  db.release();
}

TEST(CoreTransparency, Fractions) {
  // Fractions outside 0 to 1 are held to the ends, giving 0 and 255 in the low byte.
  EXPECT_EQ(QeCmTransparency::fromFraction(-0.5).serializeOut(), 0x02000000u);
  EXPECT_EQ(QeCmTransparency::fromFraction(1.5).serializeOut(), 0x020000FFu);
  // The product is cut off, not rounded: 0.9 * 255 is 229.5, which is stored as 229, so the word
  // is 0x020000E5.
  EXPECT_EQ(QeCmTransparency::fromFraction(0.9).serializeOut(), 0x02000000u | int(0.9 * 255));
}

}  // namespace
