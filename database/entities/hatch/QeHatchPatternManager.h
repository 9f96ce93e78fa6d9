#pragma once
// The line families of named hatch patterns, read from pattern files found
// through the host's file search and kept by name. One manager per host.

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeVector2d.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbHostAppServices;
class QeStreamBuf;

// One family of parallel pattern lines. In a pattern file the offset is
// relative to the line's direction; in a hatch it is in plane coordinates.
struct QeHatchPatternLine {
  double lineAngle = 0.0;
  QeGePoint2d basePoint;
  QeGeVector2d patternOffset;
  std::vector<double> dashes;
  bool operator==(const QeHatchPatternLine& other) const = default;
};

using QeHatchPattern = std::vector<QeHatchPatternLine>;

class QeHatchPatternManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeHatchPatternManager)
public:
  ~QeHatchPatternManager() override;

  virtual void setHostServices(QeDbHostAppServices* host) = 0;
  // 0 (lines replaced by the pattern), eQeInvalidInput for type 0,
  // eQeBadHatchPatternName when no file has the pattern, eQeFileNotFound when a
  // custom file is not found; other results leave lines as they were. A file
  // found but not opened raises eQeCantOpenFile.
  virtual int findPattern(int type, const QeString& name, int measurement, QeHatchPattern& lines) = 0;
  // Kept unless the key is cached already; type 0 raises eQeInvalidInput.
  virtual void addPattern(int type, const QeString& name, const QeHatchPattern& lines, int measurement) = 0;
  virtual int listPatternNames(int type, int measurement, std::vector<QeString>& names) = 0;
  virtual void clearCache() = 0;
};

using QeHatchPatternManagerPtr = QeSmartPtr<QeHatchPatternManager>;

// The definitions of a pattern file's text, in file order (a repeated name
// stays repeated: the cache keeps the first).
struct QePatternDefinition {
  QeString name;
  QeHatchPattern lines;
};
std::vector<QePatternDefinition> qeReadPatternText(std::u16string_view text);
// The text of a pattern file's bytes: a byte-order mark chooses UTF-8,
// UTF-16 or UTF-32; without one the system's code page.
std::u16string qeDecodePatternBytes(const std::vector<unsigned char>& bytes);

// A new manager with an empty cache (eQeNotInitializedYet when the class is not registered).
QeHatchPatternManagerPtr qeNewHatchPatternManager();

void qeHatchPatternManagerInit();
void qeHatchPatternManagerUninit();
