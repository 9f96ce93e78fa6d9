// The output page: format, output file and TXT delimiter, and the
// project's output section.
#pragma once

#include "platform/TextFile.h"

#include <string>

class CLumetraWizard;

enum OutputType { kOutputTxt = 0, kOutputCsv = 1, kOutputXls = 2 };

class COutputPage {
 public:
  explicit COutputPage(CLumetraWizard& wizard) : m_wizard(wizard) {}

  std::string m_delimiter = ",";
  int m_created = 0;
  int m_outputType = kOutputTxt;
  std::string m_outputPath;

  void OnInitDialog();
  // 0 to go on; -1 (after a message) without an output file, when a file
  // whose path holds ".xls" exists already, or where no file can be written
  // (a missing folder, a read-only file, a folder named as the file).
  int OnWizardNext();

  // A new format: the file name's extension becomes the type's, the rest
  // of the path is kept as it is.
  void OnFormatChange(int type);

  // A typed output path made whole: relative paths are taken from the
  // current folder, and the type's extension is added when the typed text lacks it.
  static std::string CompleteOutputPath(const std::string& typed, int type, const std::string& currentDir);

  std::string GetOutputPath() const { return m_outputPath; }

  void WriteOutputSection(platform::CTextFile& file) const;
  void LoadOutputSection(platform::CTextFile& file);
  void ReadOutputSectionOnInit();
  void ReadDelimiterFromConfig(platform::CTextFile& file);

  // The extension of an output type: ".txt", ".csv", ".xls" (empty for others).
  static std::string TypeExtension(int type);

 private:
  void ReadSection(platform::CTextFile& file, bool delimiterOnly);

  CLumetraWizard& m_wizard;
};
