// The command line of the batch mode. Switches are separate arguments:
// /F drawing, /D folder, /O output, /C project, /T TXT|CSV|XLS, /?; "-"
// works as "/" and letters compare without regard to case.
#pragma once

#include <string>
#include <vector>

class CLumetraWizard;

// Exit statuses of the program.
enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// 0 when there is no argument (the wizard is to run); 1 when the command
// line has been dealt with, exitStatus then telling how it went.
int ParseCommandLine(const std::vector<std::string>& args, CLumetraWizard& wizard, int& exitStatus);

// Splits one switch argument ("/F", "-t") into its letter; false when the
// argument is not a switch.
bool SplitSwitch(const std::string& arg, std::string& letter);

// The usage text, one line per entry.
std::vector<std::string> UsageLines();

// The output path with the extension of its type appended unless it has it
// (a run with a project; without one the path is used as given).
std::string OutputPathWithExtension(const std::string& path, int type);

// Why an output path, as the user gave it, cannot take a table: it names a
// folder (an existing one, ".", "..", or a name ending in "/") or lies in
// /dev. Empty when it can; the text names the path ("the output ... ").
std::string OutputPathRefusal(const std::string& path);

// True when writing the output would replace one of the input drawings
// (the same path, or another name of the same file).
bool WouldOverwriteInput(const std::string& output, const std::vector<std::string>& inputs);
