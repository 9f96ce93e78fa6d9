/*
 * Gives window tests a Qt application that needs no display and keeps them off the user's
 * settings. The platform plugin is chosen during static initialisation; the QApplication is made
 * on first request and destroyed by the gtest environment. SetUp points the settings into the
 * scratch folder and installs hooks for the shell, file dialogs and modal dialogs; TearDown takes
 * them out again, because two of them capture the fixture. File dialogs take their answers from a
 * queue.
 */
#include "UiTestSupport.h"

#include <QCoreApplication>

#include <clocale>
#include <memory>

namespace {

// Before anything of Qt starts: no display is needed.
const bool g_offscreen = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}();

class AppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { m_app.reset(); }
  QApplication& App() {
    if (!m_app) {
      // QApplication keeps references to argc and argv, so they must live as long as it does.
      static int argc = 1;
      static char name[] = "app_ui_tests";
      static char* argv[] = {name, nullptr};
      m_app = std::make_unique<QApplication>(argc, argv);
      // QApplication takes the locale from the environment on Unix; this puts the decimal point
      // back to a dot.
      std::setlocale(LC_NUMERIC, "C");
    }
    return *m_app;
  }

 private:
  std::unique_ptr<QApplication> m_app;
};

AppEnvironment* g_environment =
    static_cast<AppEnvironment*>(::testing::AddGlobalTestEnvironment(new AppEnvironment));

}  // namespace

QApplication& TheApp() { return g_environment->App(); }

void UiTest::SetUp() {
  (void)g_offscreen;
  TheApp();
  const char* old = std::getenv("XDG_CONFIG_HOME");
  m_hadConfig = old != nullptr;
  if (old) m_oldConfig = old;
  setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
  platform::ui::CResizingDialog::SetSettingsPath(SettingsFile());
  platform::SetShellOpenHandler([this](const std::string& target) {
    m_opened.push_back(target);
    return true;
  });
  platform::ui::SetFileDialogHandler([this](const platform::ui::FileDialogRequest& request) {
    m_fileRequests.push_back(request);
    if (m_fileAnswers.empty()) return std::vector<std::string>();
    std::vector<std::string> answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer;
  });
  // A dialog nobody answers would wait for ever: it is cancelled.
  platform::ui::SetModalHook([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
}

void UiTest::TearDown() {
  platform::ui::SetModalHook({});
  platform::ui::SetFileDialogHandler({});
  platform::SetShellOpenHandler({});
  platform::ui::CResizingDialog::SetSettingsPath({});
  if (m_hadConfig) setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

void UiTest::AnswerFileDialogs(std::vector<std::vector<std::string>> answers) {
  // Replaces the queue, so answers not yet used are dropped.
  m_fileAnswers.assign(answers.begin(), answers.end());
}

void Press(QWidget* widget, QPoint at) {
  QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the event may live on the stack.
  QCoreApplication::sendEvent(widget, &event);
}

void Release(QWidget* widget, QPoint at) {
  QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget, QPoint at) {
  Press(widget, at);
  Release(widget, at);
}
