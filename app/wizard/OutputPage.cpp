/*
 * Holds the choice of output format, file and delimiter, checks it before the wizard goes on, and
 * stores it in the project's output section. That section has no labels: WriteOutputSection and
 * ReadSection must agree on the order type, path, delimiter. An opened project is read by
 * OnInitDialog when the page is made and by LoadOutputSection afterwards, while a batch
 * configuration supplies the delimiter alone.
 */
#include "app/wizard/OutputPage.h"

#include "app/CommandLine.h"
#include "app/LumetraWizard.h"
#include "app/ProjectFile.h"
#include "platform/FileChecks.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <filesystem>

using platform::CTextFile;

std::string COutputPage::TypeExtension(int type) {
  switch (type) {
    case kOutputTxt: return ".txt";
    case kOutputCsv: return ".csv";
    case kOutputXls: return ".xls";
    default: return {};
  }
}

void COutputPage::OnInitDialog() {
  ReadOutputSectionOnInit();
  m_created = 1;
}

int COutputPage::OnWizardNext() {
  if (m_outputPath.empty()) {
    platform::ShowMessage("Please press \"Browse\" to create a new file for output.");
    return -1;
  }
  std::error_code ec;
  if (platform::Contains(platform::ToLower(m_outputPath), ".xls") && std::filesystem::exists(m_outputPath, ec)) {
    platform::ShowMessage(
        platform::FormatText("The file %s has already existed. \nPlease select another one.", {m_outputPath}));
    return -1;
  }
  // Said here, not after every drawing of the run has been read. A folder
  // or a device would take the table where nobody looks for it.
  std::string why = platform::WhyNotWritable(m_outputPath);
  // The path is not empty here, since that case returned above, so back() is valid.
  if (why.empty() && !OutputPathRefusal(m_outputPath).empty())
    why = m_outputPath.back() == '/' ? "it names a folder" : "it lies in /dev";
  if (!why.empty()) {
    platform::ShowMessage(platform::FormatText("The output file %s cannot be written: %s", {m_outputPath, why}));
    return -1;
  }
  return 0;
}

// With type CSV, "/a.b/out.txt" has its name at 5 and its last dot at 8, and becomes
// "/a.b/out.csv". In "/a.b/out" the last dot, at 2, lies in the folder, so the extension is just
// added. A name that starts with its only dot keeps it: ".txt" becomes ".txt.csv".
void COutputPage::OnFormatChange(int type) {
  m_outputType = type;
  if (m_outputPath.empty()) return;
  // Only the file name's extension changes: a dot in a folder name stays,
  // and so does the case of every letter.
  size_t nameStart = m_outputPath.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = m_outputPath.rfind('.');
  if (dot != std::string::npos && dot > nameStart) m_outputPath.resize(dot);
  m_outputPath += TypeExtension(type);
}

std::string COutputPage::CompleteOutputPath(const std::string& typed, int type, const std::string& currentDir) {
  // "d/" or "." names a folder: an extension would make it a hidden file.
  const std::string last = std::filesystem::path(typed).filename().string();
  // "d/" has an empty last part, so it is recognised by its slash; "." and ".." are recognised by
  // name.
  const bool folder = !typed.empty() && (typed.back() == '/' || last == "." || last == "..");
  return CompleteTypedPath(typed, folder ? std::string() : TypeExtension(type), currentDir);
}

void COutputPage::WriteOutputSection(CTextFile& file) const {
  file.WriteLine(kOutputBegin);
  file.WriteLine(platform::FormatDecimal(m_outputType));
  file.WriteLine(m_outputPath);
  file.WriteLine(m_delimiter);
  file.WriteLine(kOutputEnd);
}

void COutputPage::ReadSection(CTextFile& file, bool delimiterOnly) {
  int index = 0;
  ReadProjectSection(file, kOutputBegin, kOutputEnd, [&](const std::string& line) {
    if (index == 0 && !delimiterOnly) m_outputType = platform::ParseDecimal(line);
    else if (index == 1 && !delimiterOnly) m_outputPath = line;
    else if (index == 2) m_delimiter = line;
    // Counts the lines that delimiterOnly skips too, otherwise the delimiter would not be found at
    // index 2. Lines after the third are ignored.
    ++index;
    return true;
  });
}

void COutputPage::LoadOutputSection(CTextFile& file) {
  if (!m_created) return;
  ReadSection(file, false);
}

void COutputPage::ReadOutputSectionOnInit() {
  const CWelcomePage& welcome = m_wizard.m_welcomePage;
  if (welcome.m_mode != 1) return;
  // Set before the file is tried, so a project that cannot be opened leaves the format at TXT.
  m_outputType = kOutputTxt;
  std::string path = welcome.GetProjectPath();
  if (path.empty()) return;
  CTextFile file;
  if (!file.Open(path, CTextFile::Mode::Read)) return;
  ReadSection(file, false);
}

void COutputPage::ReadDelimiterFromConfig(CTextFile& file) { ReadSection(file, true); }
