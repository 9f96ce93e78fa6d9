#pragma once
// Colour values of entities, layers, styles, header variables and result
// buffers: a packed 32-bit colour (method byte plus index or RGB) with an
// optional colour name and colour-book name.

#include <cstdint>
#include <functional>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeCmColorBase.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeString.h"

class QeDbDwgFiler;
class QeDbFiler;
class QeDbDxfFiler;
class QeDbObject;

// The 256-entry colour-index palette: 0xRRGGBB of an index 0..255.
std::uint32_t qeCmPaletteRGB(int index);
// The index 1..255 nearest to a colour (the engine's one nearest-colour
// search, NearestColorIndex).
int qeCmNearestColorIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

class QeCmColor : public QeCmColorBase {
public:
  QeCmColor() = default;
  explicit QeCmColor(QeCm::ColorMethod method);
  QeCmColor(const QeCmColor& other) = default;
  QeCmColor(const QeCmColorBase& other);
  // Assignment validates the value (a LayerFrozen value becomes an index colour).
  QeCmColor& operator=(const QeCmColor& other);
  QeCmColor& operator=(const QeCmColorBase& other);
  ~QeCmColor() override = default;

  QeCm::ColorMethod colorMethod() const override;
  void setColorMethod(QeCm::ColorMethod method) override;
  bool isByRgb() const override;
  bool isByLayer() const override;
  bool isByBlock() const override;
  bool isByAci() const override;
  bool isForeground() const override;
  bool isLayerFrozen() const override { return false; }
  std::uint32_t color() const override { return m_value; }
  void setColor(std::uint32_t value) override;
  void setRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
  void setRed(std::uint8_t red) override;
  void setGreen(std::uint8_t green) override;
  void setBlue(std::uint8_t blue) override;
  std::uint8_t red() const override;
  std::uint8_t green() const override;
  std::uint8_t blue() const override;
  std::uint16_t colorIndex() const override;
  void setColorIndex(std::uint16_t index) override;
  bool setNames(const QeString& colorName, const QeString& bookName = QeString()) override;
  QeString colorName() const override { return m_colorName; }
  QeString bookName() const override { return m_bookName; }
  QeString displayName() const override;

  bool isNone() const;
  bool isEqual(const QeCmColor& other) const;
  bool operator==(const QeCmColor& other) const { return isEqual(other); }
  bool operator!=(const QeCmColor& other) const { return !isEqual(other); }
  // The packed value as an entity colour (names dropped).
  QeEntityColor entityColor() const;
  // "book$name" ("UNNAMED" for no book); empty without a colour name.
  QeString qualifiedName() const;
  bool setNamesFromQualifiedName(const QeString& text);

  // DXF groups base+62, base+420 and base+430.
  void readDxfFields(QeDbDxfFiler* filer, int groupBase = 0);
  void writeDxfFields(QeDbDxfFiler* filer, int groupBase = 0) const;
  // DWG form: a colour index before version 24, the full colour from 24 on.
  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
  // Always the full colour.
  void dwgInFullColor(QeDbDwgFiler* filer);
  void dwgOutFullColor(QeDbDwgFiler* filer) const;
  void readDwg(QeDbDwgFiler* filer) { dwgIn(filer); }
  void writeDwg(QeDbDwgFiler* filer) const { dwgOut(filer); }

  // Validation of a colour index read from a file: 0..257 passes; anything
  // else is reported (to the filer's audit: a DXF filer's own, a DWG
  // filer's reader's; else as a warning to the host) and becomes 256
  // (ByLayer).
  static std::int16_t auditColorIndex(std::int16_t index, QeDbFiler* filer, QeDbObject* object);

private:
  std::uint32_t m_value = 0xC0000000u;
  QeString m_colorName;
  QeString m_bookName;
};

class QeAuditInfo;
class QeDbDatabase;

// The colour check of the audits: an index colour (a method after ByColor,
// None excepted) whose index lies outside 0..256 is reported ("Color index
// %d", through report: value, validation, default) and counted as found,
// and as fixed when fixing. True when the colour failed: the caller reports
// its own item and, when fixing, sets ByLayer.
using QeDbAuditReport = std::function<void(const QeString&, const QeString&, const QeString&)>;
bool qedbAuditColorIndexFault(std::uint32_t rawColor, QeAuditInfo* audit, const QeDbDatabase* db,
                              const QeDbAuditReport& report);

// Set by the DXF loader: the object it is reading (opened for read), used to
// name that object in colour-index reports.
using QeDbDxfLoaderObjectHook = QeDbObjectPtr (*)(QeDbDxfFiler* filer);
void qedbSetDxfLoaderObjectHook(QeDbDxfLoaderObjectHook hook);
QeDbDxfLoaderObjectHook qedbDxfLoaderObjectHook();

// The key of a colour's names ("book$name"); empty without a colour name.
inline QeString colorNameKey(const QeCmColor& color) { return color.qualifiedName(); }

// Transparency as a packed 32-bit value (method in the top byte).
class QeCmTransparency {
public:
  QeCmTransparency() = default;
  explicit QeCmTransparency(std::uint32_t value) : m_value(value) {}
  std::uint32_t serializeOut() const { return m_value; }
  void serializeIn(std::uint32_t value) { m_value = value; }
  std::uint8_t method() const { return static_cast<std::uint8_t>(m_value >> 24); }
  std::uint8_t alpha() const { return static_cast<std::uint8_t>(m_value); }
  bool isByLayer() const { return method() == 0; }
  bool isByBlock() const { return method() == 1; }
  bool isByAlpha() const { return method() == 2; }
  bool operator==(const QeCmTransparency& o) const { return m_value == o.m_value; }
  bool operator!=(const QeCmTransparency& o) const { return m_value != o.m_value; }
  // Alpha of a fraction: below 0 gives 0, above 1 gives 255, else int(f * 255).
  static QeCmTransparency fromFraction(double fraction);
  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;

private:
  std::uint32_t m_value = 0;  // ByLayer
};
