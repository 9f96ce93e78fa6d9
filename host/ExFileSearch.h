#pragma once

// Where support files named by drawings are found: fonts, shapes, patterns,
// images, external references. The search order depends on the kind of file.

#include <functional>
#include <string>
#include <vector>

#include "kernel/QeString.h"

// Kinds of file asked for (the hint of locateFile).
enum ExFileHint : int
{
  kExHintDefault = 0,
  kExHintFont = 1,
  kExHintCompiledShape = 2,
  kExHintTrueType = 3,
  kExHintImage = 4,
  kExHintXRef = 5,
  kExHintPattern = 6,
  kExHintUnderlay = 9,
  kExHintTextureMap = 10,
  kExHintDrawingRelative = 11,
};

struct ExFileSearchEnv
{
  // Whether a candidate path names an existing, readable file (no folder).
  std::function<bool(const QeString&)> accessible;
  // Folder of the running program (empty when unknown), tried after the
  // current folder.
  QeString programFolder;
  // Value of the "ACAD" variable: folders separated by ":" or ";".
  QeString acadPath;
  // Folders that stand in for the system fonts folder; asked for only when
  // a font is not found before them (finding them may load the system's
  // font configuration). Optional.
  std::function<const std::vector<QeString>&()> fontFolders;
  // A file of the fonts folders whose name matches without regard to case
  // (the system fonts folder ignores case), or empty; optional.
  std::function<QeString(const QeString&)> fontFileIgnoringCase;
};

// Full path of the file, or empty. `drawingPath` is the file name of the
// drawing that asks (empty for a new drawing); `hasDatabase` tells whether a
// drawing asks at all.
QeString ExLocateFile(const QeString& fileName, bool hasDatabase, const QeString& drawingPath, int hint,
                      const ExFileSearchEnv& env);

// Folder of the running program with its trailing "/", empty when the
// system does not tell.
QeString ExProgramFolder();

// Folder of a drawing path, with its trailing "/" (empty when it has none).
QeString ExDrawingFolder(const QeString& drawingPath);

// Entries of a folder list separated by ":" or ";", empty ones included
// (none after a separator that ends the list).
std::vector<QeString> ExSplitFolderList(const QeString& list);

// Font folders of the system: the font configuration's default folders and
// their subfolders, listed without starting it. Computed once.
const std::vector<QeString>& ExSystemFontFolders();
// The roots that exist, in their order, then the subfolders of each listed
// folder in turn, sorted by name; a linked subfolder is listed, not entered.
std::vector<QeString> ExFontFolderTree(const std::vector<std::string>& roots);

// The first file of the system font folders whose name equals the given one
// without regard to case; empty when none. The folders are read once.
QeString ExSystemFontFileIgnoringCase(const QeString& fileName);

// ---------------------------------------------------------------------------
// TrueType file of a typeface.

// One installed face, as the font list names it: "Arial Bold (TrueType)".
struct ExInstalledFont
{
  QeString entryName;
  QeString fileName;
};

struct ExFontCatalog
{
  // Typeface substitutes keyed "name,charset" (e.g. "Helv,0"), values
  // "Other,0" or "Other".
  std::vector<std::pair<QeString, QeString>> substitutes;
  std::vector<ExInstalledFont> fonts;
  // Folder that file names without a folder are put in.
  QeString fontsFolder;
  // False when the font list itself is missing.
  bool fontsAvailable = true;
};

// The file of the face with the style asked for, else of the last entry of
// the same face; collections named "A & B & C" match each of their faces.
// `path` receives the answer (empty when nothing matches); without a font
// list it keeps what the caller gave. True when the answer is not empty.
bool ExTrueTypeFileForFace(const QeString& typeface, bool bold, bool italic, int charset,
                           const ExFontCatalog& catalog, QeString& path);

// The catalog of the system's TrueType faces through fontconfig. Built once.
const ExFontCatalog& ExSystemFontCatalog();
