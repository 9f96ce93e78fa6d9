// Per-user settings in place of the registry: one "key=value" line per
// value in $XDG_CONFIG_HOME/Quobrel/DWG_DXF_Parvenko.conf.
#pragma once

#include <string>

namespace platform {

class CSettingsStore {
 public:
  explicit CSettingsStore(std::string filePath) : m_path(std::move(filePath)) {}

  // $XDG_CONFIG_HOME (when absolute) or $HOME/.config, then
  // "Quobrel/DWG_DXF_Parvenko.conf"; empty when neither is known.
  static std::string DefaultPath();

  const std::string& Path() const { return m_path; }

  // Empty when the file or the key is missing or unreadable.
  std::string Read(const std::string& key) const;

  // Creates the folder and the file as needed; other keys are kept.
  bool Write(const std::string& key, const std::string& value) const;

 private:
  std::string m_path;
};

}  // namespace platform
