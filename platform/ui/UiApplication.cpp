/*
 * Decides from the environment whether windows can open, owns the QApplication, and turns message
 * calls into modal boxes. HaveDisplay tests variables and local sockets only and opens no
 * connection, so it needs no application object. InstallMessageBoxHandler registers a handler that
 * builds a box with MakeMessageDialog and shows it through RunModal, where a test hook can answer
 * it.
 */
#include "platform/ui/UiApplication.h"

#include "platform/ui/Modal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace platform::ui {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool PathExists(const std::string& path) {
  // With an error_code, a path that can't be examined counts as absent instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The variable must be set, since a string can't be built from null; HaveDisplay checks that
// first. A plain name such as wayland-0 is looked up under XDG_RUNTIME_DIR.
bool WaylandReachable() {
  std::string display = std::getenv("WAYLAND_DISPLAY");
  if (!display.empty() && display[0] == '/') return PathExists(display);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && PathExists(std::string(runtime) + "/" + display);
}

bool X11Reachable() {
  std::string display = std::getenv("DISPLAY");
  std::string local;
  if (display[0] == ':') local = display.substr(1);
  else if (display.rfind("unix:", 0) == 0) local = display.substr(5);
  else return true;  // host:n, or a socket path (XQuartz-style): trusted
  // Drops the screen number: ":1.0" leaves "1.0", then "1", and the socket tested is
  // /tmp/.X11-unix/X1.
  size_t dot = local.find('.');
  if (dot != std::string::npos) local.resize(dot);
  if (local.empty() || local.find_first_not_of("0123456789") != std::string::npos) return true;
  return PathExists("/tmp/.X11-unix/X" + local);
}

}  // namespace

bool HaveDisplay() {
  if (Set("QT_QPA_PLATFORM")) return true;
  if (Set("WAYLAND_DISPLAY") && WaylandReachable()) return true;
  if (Set("DISPLAY") && X11Reachable()) return true;
  return false;
}

CUiApplication::CUiApplication(int& argc, char** argv) : m_app(std::make_unique<QApplication>(argc, argv)) {
  std::setlocale(LC_NUMERIC, "C");
}

CUiApplication::~CUiApplication() = default;

int CUiApplication::Exec() { return m_app->exec(); }

std::unique_ptr<QWidget> MakeMessageDialog(QWidget* parent, const std::string& text, const std::string& caption,
                                           MessageKind kind) {
  QMessageBox::Icon icon = QMessageBox::Warning;
  switch (kind) {
    case MessageKind::Information: icon = QMessageBox::Information; break;
    case MessageKind::Question: icon = QMessageBox::Question; break;
    case MessageKind::Warning: icon = QMessageBox::Warning; break;
    case MessageKind::Error: icon = QMessageBox::Critical; break;
  }
  auto box = std::make_unique<QMessageBox>(icon, QString::fromStdString(caption), QString::fromStdString(text),
                                           QMessageBox::Ok, parent);
  return box;
}

MessageHandler InstallMessageBoxHandler(QWidget* parent, const std::string& caption) {
  // The handler may outlive the parent; the QPointer then yields null and the box opens without
  // one.
  QPointer<QWidget> owner(parent);
  return SetMessageHandler([owner, caption](const std::string& text, const std::string& title, MessageKind kind) {
    auto box = MakeMessageDialog(owner.data(), text, title.empty() ? caption : title, kind);
    RunModal(static_cast<QDialog&>(*box));
  });
}

}  // namespace platform::ui
