/*
 * Turns a request into a modal Qt dialog and returns the chosen paths. RunFileDialog first looks
 * for an installed handler and otherwise picks the dialog by kind, after ConvertFilter has
 * rewritten the filter for Qt. Strings are UTF-8 on the way in and out. The handler is shared by
 * the whole process, without locking.
 */
#include "platform/ui/FileDialogs.h"

#include "platform/StringUtil.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <utility>

namespace platform::ui {

namespace {

FileDialogHandler& Handler() {
  static FileDialogHandler handler;
  return handler;
}

// Keeps empty parts: "a||" gives "a", "" and "". ConvertFilter relies on this to find the end
// mark.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(sep, start);
    parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

// Only ASCII letters change, so the bytes of other UTF-8 characters stay intact.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string ConvertFilter(const std::string& filter) {
  std::vector<std::string> parts = Split(filter, '|');
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    // The closing "||" leaves a pair of empty parts: "All|*.*||" splits into "All", "*.*", "" and
    // "".
    if (parts[i].empty() && parts[i + 1].empty()) break;
    std::string name = parts[i];
    // Patterns written in the name are cut off, since the list built below is appended in
    // parentheses, where Qt looks for it.
    size_t paren = name.find('(');
    if (paren != std::string::npos) name = platform::TrimRight(name.substr(0, paren));
    std::vector<std::string> patterns;
    for (const std::string& p : Split(parts[i + 1], ';')) {
      std::string pattern = platform::Trim(p);
      if (pattern.empty()) continue;
      if (pattern == "*.*") pattern.assign(1, '*');
      // "*.a;*.b" becomes "*.a *.A *.b *.B". "*" is the same in both cases, so the check for
      // repeats keeps just one.
      for (const std::string& form : {Lower(pattern), Upper(pattern)}) {
        bool seen = false;
        for (const auto& q : patterns) seen = seen || q == form;
        if (!seen) patterns.push_back(form);
      }
    }
    std::string list;
    for (const auto& p : patterns) list += (list.empty() ? "" : " ") + p;
    if (!out.empty()) out += ";;";
    out += name.empty() ? "(" + list + ")" : name + " (" + list + ")";
  }
  return out;
}

std::string WithDefaultExtension(const std::string& path, const std::string& defaultExt) {
  if (path.empty() || defaultExt.empty()) return path;
  std::string_view name = platform::FileNamePart(path);
  // Any dot in the name counts as an extension: "plan" with "dwg" gives "plan.dwg", while
  // "plan.v2" stays as it is.
  if (name.find('.') != std::string_view::npos) return path;
  return path + (defaultExt[0] == '.' ? defaultExt : "." + defaultExt);
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  // The former handler is returned, so a caller can put it back afterwards.
  return std::exchange(Handler(), std::move(handler));
}

std::vector<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
  // The handler gets the request untouched, with the filter still in its framework form.
  if (Handler()) return Handler()(request);
  const QString title = QString::fromStdString(request.title);
  const QString initial = QString::fromStdString(request.initial);
  const QString filter = QString::fromStdString(ConvertFilter(request.filter));
  std::vector<std::string> chosen;
  switch (request.kind) {
    case FileDialogKind::Open: {
      QString path = QFileDialog::getOpenFileName(parent, title, initial, filter);
      if (!path.isEmpty()) chosen.push_back(path.toStdString());
      break;
    }
    case FileDialogKind::OpenMany:
      for (const QString& path : QFileDialog::getOpenFileNames(parent, title, initial, filter))
        chosen.push_back(path.toStdString());
      break;
    case FileDialogKind::Save: {
      // The dialog adds the extension itself, so that the question about
      // overwriting an existing file is asked about the real name.
      QFileDialog dialog(parent, title, initial);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.setNameFilters(filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
      QString suffix = QString::fromStdString(request.defaultExt);
      if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
      dialog.setDefaultSuffix(suffix);
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        QString path = dialog.selectedFiles().front();
        // Changes nothing when the dialog has already added the suffix, as the name then has a
        // dot.
        if (!path.isEmpty()) chosen.push_back(WithDefaultExtension(path.toStdString(), request.defaultExt));
      }
      break;
    }
    case FileDialogKind::Folder: {
      QString path = QFileDialog::getExistingDirectory(parent, title, initial);
      if (!path.isEmpty()) chosen.push_back(path.toStdString());
      break;
    }
  }
  return chosen;
}

}  // namespace platform::ui
