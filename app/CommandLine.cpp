/*
 * Turns the argument list into one batch run and an exit status. ParseCommandLine first collects
 * the switches, then refuses a bad output path, and then takes one of two ways: without a project
 * it hands a single drawing to the finish page, with one it loads the project into the wizard's
 * pages, adds the input and starts the batch extraction. The path helpers are asked before
 * extraction starts, so that a refused output costs no drawing or project file.
 */
#include "app/CommandLine.h"

#include "app/LumetraWizard.h"
#include "app/ProjectFile.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <cstdio>
#include <filesystem>

using platform::EqualsNoCase;

std::vector<std::string> UsageLines() {
  return {
      "lumetra  [/F filename] [/O output filename] ",
      "[/D Folder]  [/C configuration file] [/T Output file type value is TXT/CSV/XLS ] [ /?]",
      "",
      "/F Input file name, eg. /home/user/test.dwg",
      "/O Output file name. eg. /home/user/test.xls",
      "/D Input folder,",
      "/C Input configuration(Project) file (*.pae).",
      "/T Output file type,default is TXT ",
      "   TXT--Text File;CSV--Comma Separated Text; XLS--Micrsoft Excel File.",
      "/? Help.",
      "Each switch and its value are separate arguments; \"-\" may stand for \"/\".",
  };
}

namespace {

void PrintUsage(std::FILE* to) {
  for (const auto& line : UsageLines()) {
    std::fputs(line.c_str(), to);
    std::fputc('\n', to);
  }
  std::fflush(to);
}

// Returns the status so that callers can report and set exitStatus in one statement. The usage
// goes to stderr here, while help that was asked for goes to stdout.
int UsageError(const std::string& text) {
  platform::ShowMessage(text, platform::MessageKind::Error);
  PrintUsage(stderr);
  return kExitUsage;
}

}  // namespace

// The help words are tested first, since "-h" would otherwise pass as a switch with the unknown
// letter "h". The letter keeps its case; callers compare without regard to it.
bool SplitSwitch(const std::string& arg, std::string& letter) {
  if (arg == "--help" || arg == "-h") {
    letter.assign(1, '?');
    return true;
  }
  if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-')) return false;
  letter = arg.substr(1);
  return true;
}

// Makes two tests per input, because neither is enough alone. Equivalence sees through hard and
// symbolic links but needs both files to exist; the comparison of resolved paths also works for an
// output not yet there.
bool WouldOverwriteInput(const std::string& output, const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path out = fs::weakly_canonical(fs::absolute(output, ec), ec);
  for (const auto& input : inputs) {
    // Each input has error codes of its own, so one path that cannot be resolved does not spoil
    // the test of the next.
    std::error_code ie;
    if (fs::exists(output, ie) && fs::exists(input, ie) && fs::equivalent(output, input, ie)) return true;
    std::error_code ce;
    const fs::path in = fs::weakly_canonical(fs::absolute(input, ce), ce);
    if (!ce && !ec && in == out) return true;
  }
  return false;
}

// Only the extension of the chosen type counts, in any case: for CSV, "a.CSV" stays as it is and
// "a.txt" becomes "a.txt.csv". A type other than CSV or XLS is treated as text.
std::string OutputPathWithExtension(const std::string& path, int type) {
  std::string ext = type == kOutputCsv ? ".csv" : type == kOutputXls ? ".xls" : ".txt";
  std::string tail = platform::ToLower(platform::TrimRight(path));
  if (tail.size() >= 4 && tail.compare(tail.size() - 4, 4, ext) == 0) return path;
  return path + ext;
}

std::string OutputPathRefusal(const std::string& path) {
  namespace fs = std::filesystem;
  // An empty path is not refused here; ParseCommandLine reports a missing output before it asks.
  if (path.empty()) return {};
  // A table written there would land as a hidden file ("d/" gives "d/.csv")
  // or in a folder nobody looks in for it.
  const fs::path given(path);
  const std::string last = given.filename().string();
  std::error_code ec;
  if (path.back() == '/' || last == "." || last == ".." || fs::is_directory(given, ec))
    return platform::FormatText("the output %s names a folder, not a file", {path});
  // Through a link too: /dev holds devices, never a table anyone keeps.
  const auto inDev = [](const fs::path& p) {
    auto part = p.begin();
    return part != p.end() && *part == "/" && ++part != p.end() && *part == "dev";
  };
  // Both forms are tested. The normalized one catches "/tmp/../dev/null" and names in /dev that
  // are links to somewhere else; the resolved one catches links elsewhere that lead into /dev.
  const fs::path absolute = fs::absolute(given, ec).lexically_normal();
  std::error_code ce;
  const fs::path resolved = fs::weakly_canonical(given, ce);
  if ((!ec && inDev(absolute)) || (!ce && inDev(resolved)))
    return platform::FormatText("the output %s lies in /dev: a table is written to a file of its own", {path});
  return {};
}

// Every early return of 1 sets exitStatus first. Switches may come in any order, and a repeated
// one replaces the earlier value; /F and /D share one input, so the later of the two decides
// whether it is a folder.
int ParseCommandLine(const std::vector<std::string>& args, CLumetraWizard& wizard, int& exitStatus) {
  exitStatus = kExitOk;
  if (args.empty()) return 0;

  std::string input, output, config, typeText;
  bool isFolder = false, typeGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string letter;
    if (!SplitSwitch(args[i], letter)) {
      exitStatus = UsageError("Invalid command's parameter: " + args[i]);
      return 1;
    }
    // Help ends the parsing at once: arguments after it are not looked at, but a wrong one before
    // it has already been reported.
    if (letter == "?") {
      PrintUsage(stdout);
      exitStatus = kExitOk;
      return 1;
    }
    const bool known = EqualsNoCase(letter, "F") || EqualsNoCase(letter, "D") || EqualsNoCase(letter, "O") ||
                       EqualsNoCase(letter, "C") || EqualsNoCase(letter, "T");
    if (!known) {
      exitStatus = UsageError("Invalid command's parameter: " + args[i]);
      return 1;
    }
    if (i + 1 >= args.size()) {
      exitStatus = UsageError("Invalid command's parameter: " + args[i] + " needs a value");
      return 1;
    }
    // The next argument is taken as the value whatever it looks like, so that paths beginning with
    // "/" work. It follows that "/O /F" names an output "/F".
    const std::string& value = args[++i];
    if (EqualsNoCase(letter, "F")) {
      input = value;
      isFolder = false;
    } else if (EqualsNoCase(letter, "D")) {
      input = value;
      isFolder = true;
    } else if (EqualsNoCase(letter, "O")) {
      output = value;
    } else if (EqualsNoCase(letter, "C")) {
      config = value;
    } else {
      typeText = value;
      typeGiven = true;
    }
  }

  if (input.empty() || output.empty()) {
    exitStatus = UsageError(input.empty() ? "Invalid command's parameter: no drawing (/F) or folder (/D)"
                                          : "Invalid command's parameter: no output file (/O)");
    return 1;
  }

  // Refused as given, before anything is read.
  const std::string refusal = OutputPathRefusal(output);
  if (!refusal.empty()) {
    exitStatus = UsageError("Invalid command's parameter: " + refusal);
    return 1;
  }

  CFinishPage& finish = wizard.m_finishPage;
  if (config.empty()) {
    // Without a project the table has no drawing-name column: one drawing only.
    if (isFolder) {
      exitStatus = UsageError("Invalid command's parameter: /D needs a configuration file (/C)");
      return 1;
    }
    // That table is always comma-separated text, under the name as given.
    if (typeGiven)
      platform::ShowMessage(
          platform::FormatText("Warning: /T %s is ignored without a configuration file (/C): the table is "
                               "comma-separated text",
                               {typeText}),
          platform::MessageKind::Warning);
    if (WouldOverwriteInput(output, {input})) {
      exitStatus = UsageError(platform::FormatText("Invalid command's parameter: the output %s is the input drawing",
                                                   {output}));
      return 1;
    }
    finish.m_inputPath = input;
    finish.m_outputPath = output;
    exitStatus = finish.ExtractAllAttributes();
    return 1;
  }

  // An unknown type only warns and leaves TXT in place, whereas an unknown switch ends the run.
  int type = kOutputTxt;
  if (typeGiven) {
    if (EqualsNoCase(typeText, "CSV")) type = kOutputCsv;
    else if (EqualsNoCase(typeText, "XLS")) type = kOutputXls;
    else if (!EqualsNoCase(typeText, "TXT"))
      platform::ShowMessage(
          platform::FormatText("Warning: /T %s is not TXT, CSV or XLS: the table is TXT", {typeText}),
          platform::MessageKind::Warning);
  }

  std::string projectError;
  std::vector<std::string> projectWarnings;
  // The check comes before ReadConfigFile, so a project it rejects leaves the wizard's pages
  // untouched. Its warnings are shown only when the project is accepted.
  if (!CheckProjectFile(config, projectError, &projectWarnings)) {
    platform::ShowMessage(projectError, platform::MessageKind::Error);
    exitStatus = kExitUsage;
    return 1;
  }
  for (const auto& warning : projectWarnings) platform::ShowMessage(warning, platform::MessageKind::Warning);
  if (!ReadConfigFile(config, wizard)) {
    exitStatus = kExitUsage;
    return 1;
  }

  CFileListPage& files = wizard.m_fileListPage;
  files.m_batchCollect = 1;
  if (!files.AddBatchInput(input, isFolder)) {
    exitStatus = kExitUsage;
    return 1;
  }

  COutputPage& out = wizard.m_outputPage;
  out.m_outputType = type;
  out.m_outputPath = OutputPathWithExtension(output, type);
  // Tested on the final name, since that is the file to be written: "/O setup" with TXT becomes
  // "setup.txt", which may be an input or, below, the project file itself. The run list is used
  // rather than the argument, because /D names only a folder.
  if (WouldOverwriteInput(out.m_outputPath, files.m_runList)) {
    exitStatus = UsageError(platform::FormatText("Invalid command's parameter: the output %s is an input drawing",
                                                 {out.m_outputPath}));
    return 1;
  }
  if (WouldOverwriteInput(out.m_outputPath, {config})) {
    exitStatus = UsageError(platform::FormatText("Invalid command's parameter: the output %s is the project file",
                                                 {out.m_outputPath}));
    return 1;
  }

  exitStatus = finish.RunBatchExtraction();
  // Set after the run, so the drawings that could be found are still extracted, but a folder that
  // could not be read makes the whole run count as failed.
  if (!files.m_unreadableFolders.empty()) exitStatus = kExitFailed;
  return 1;
}
