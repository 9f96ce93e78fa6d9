#pragma once
// The drawing settings the host keeps rather than the drawing (LWDEFAULT,
// TEXTFILL, XFADECTL), as the drawing context of a database reads them.
// The host installs its reader at engine start; without it the context
// asks the system variables by name, then takes the defaults.

#include <cstdint>

class QeDbDatabase;
class QeDbHostAppServices;

class QeGiHostSettings {
public:
  virtual ~QeGiHostSettings() = default;
  // False when the host does not keep the variable.
  virtual bool value(QeDbHostAppServices* host, const char16_t* name, std::int32_t& out) const;
};

// The installed reader, or the default one (which knows none). Null
// restores the default.
const QeGiHostSettings& qeGiHostSettings();
void qeGiSetHostSettings(const QeGiHostSettings* settings);

// A host variable of the drawing's host by name: the installed reader's,
// else the system variable's, else the fallback (also without a drawing).
std::int32_t qeGiHostValue(QeDbDatabase* db, const char16_t* name, std::int32_t fallback);
