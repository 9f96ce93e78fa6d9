#pragma once
// The font map: "key;value" lines naming, for a font file a drawing asks
// for, the file to use instead. Read once, from the file the host names.

#include <map>
#include <vector>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeFontHost;

class QeFontMapper {
public:
  // Lines end at LF or CR; a line without ";" is ignored; the first value
  // of a key wins; keys are stored upper-cased.
  void loadMap(const std::vector<std::uint8_t>& bytes);
  bool isLoaded() const { return m_loaded; }
  QeString lookup(const QeString& name) const;
  // Follows the map through extensions and folders; a chain that comes back
  // to a visited name ends with the last name found.
  QeString mapFont(const QeString& name) const;

private:
  QeString mapFont(const QeString& name, std::vector<QeString>& visited) const;

  std::map<std::u16string, QeString> m_map;
  bool m_loaded = false;
};

// The substitute of a font name, or empty; loads the map on first use.
QeString substituteFontByMap(const QeString& fontName, QeFontHost& host, bool full);
// Sets the process-wide map from file content.
void loadFontMapFromBytes(const std::vector<std::uint8_t>& bytes);
// Frees the process-wide map (module shut-down).
void qefontReleaseFontMapper();
