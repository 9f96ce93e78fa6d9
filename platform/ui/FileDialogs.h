// File and folder dialogs. A filter is written as the framework's
// "Name|*.a;*.b|Other|*.*||" and shown with both cases of each pattern,
// since names on this system are case-sensitive.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace platform::ui {

enum class FileDialogKind { Open, OpenMany, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  std::string filter;        // framework form, see above
  std::string defaultExt;    // ".dwg": added to a typed name without one (Save)
  std::string initial;       // folder or file to start at
};

// The chosen paths; empty when the user cancelled.
std::vector<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request);

// Tests answer file dialogs with a handler; an empty one restores the dialogs.
using FileDialogHandler = std::function<std::vector<std::string>(const FileDialogRequest&)>;
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// "Name (*.a;*.b)|*.a;*.b|All (*.*)|*.*||" -> "Name (*.a *.b *.A *.B);;All (*)".
std::string ConvertFilter(const std::string& filter);

// A name without an extension gets the default one.
std::string WithDefaultExtension(const std::string& path, const std::string& defaultExt);

}  // namespace platform::ui
