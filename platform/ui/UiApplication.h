// Start-up of the window layer: whether windows can be shown at all, the
// one application object, and the dialogs behind message boxes.
#pragma once

#include "platform/MessageBox.h"

#include <memory>
#include <string>

class QApplication;
class QWidget;

namespace platform::ui {

// True when a window system can be reached: QT_QPA_PLATFORM names one, or
// a Wayland or X display is set and its socket exists (remote X displays
// are taken on trust).
bool HaveDisplay();

// The process's application object. Numbers stay locale-free: LC_NUMERIC
// goes back to "C" after the toolkit has set the locale.
class CUiApplication {
 public:
  CUiApplication(int& argc, char** argv);
  ~CUiApplication();
  CUiApplication(const CUiApplication&) = delete;
  CUiApplication& operator=(const CUiApplication&) = delete;

  int Exec();

 private:
  std::unique_ptr<QApplication> m_app;
};

// Message boxes become modal dialogs over `parent` (may be null) with the
// given caption; returns the handler replaced.
MessageHandler InstallMessageBoxHandler(QWidget* parent, const std::string& caption);

// The dialog behind a message box, without showing it (tests look at it).
std::unique_ptr<QWidget> MakeMessageDialog(QWidget* parent, const std::string& text,
                                           const std::string& caption, MessageKind kind);

}  // namespace platform::ui
