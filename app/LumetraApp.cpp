#include "app/LumetraApp.h"

#include "app/CommandLine.h"
#include "app/EngineDrawing.h"
#include "app/LumetraWizard.h"
#include "host/ExStaticModules.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {
CLumetraApp* g_app = nullptr;
}  // namespace

CAttOpenDwg::CAttOpenDwg() : m_opener(std::make_unique<CNoEngineOpener>()) {
  // The engine's progress lines go to standard output, which carries
  // nothing else of a run: stderr keeps the program's warnings and errors.
  // Like a windowed program's, they are seen only where the output is
  // redirected to a file or a pipe (see StartEngine).
  m_services.setOutput([](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });
}

CAttOpenDwg::~CAttOpenDwg() = default;

int CAttOpenDwg::StartEngine() {
  if (m_running) return 1;
  // A terminal (or /dev/null) would get a hundred lines a drawing that
  // bury the run's own messages; formatting them costs a load time too.
  struct stat out {};
  m_services.setSilent(fstat(STDOUT_FILENO, &out) != 0 || S_ISCHR(out.st_mode));
  SetStaticModuleMap(ExStaticModuleMap());
  InitEngine(&m_services);
  if (!m_openerSet) m_opener = std::make_unique<CEngineOpener>(m_services, &m_services.m_loadWarnings);
  m_running = true;
  return 1;
}

void CAttOpenDwg::StopEngine() {
  if (!m_running) return;
  if (!m_openerSet) m_opener = std::make_unique<CNoEngineOpener>();
  UninitEngine();
  m_running = false;
}

bool MyServices::askPassword(const QeString& drawingName, bool, QeString& password) {
  std::u16string answer;
  if (!m_owner.AskPassword(drawingName.toUtf8(), answer)) return false;
  password = QeString(answer.c_str());
  return true;
}

namespace {
// A warning of the engine goes with the load under way, if any; said
// outside one (as a drawing is walked after its load), it is shown on its
// own: it never vanishes.
void say(CLoadWarnings* load, const QeString& text, bool mayLoseObjects) {
  if (load) {
    load->Add(text.toUtf8(), mayLoseObjects);
    return;
  }
  platform::ShowMessage("Warning: " + text.toUtf8(), platform::MessageKind::Warning);
}
}  // namespace

void MyServices::warningText(const QeString& text) { loadWarningText(text, QeDbWarningLoss::kMayLoseObjects); }

void MyServices::loadWarningText(const QeString& text, QeDbWarningLoss loss) {
  say(m_loadWarnings, text, loss == QeDbWarningLoss::kMayLoseObjects);
}

void MyServices::systemWarning(QeResult, const QeString& text) { say(m_loadWarnings, text, false); }

// Said of an object the load keeps, whatever its kind (a proxy left as the
// file has it, a shape without its name, a value set to its default): no
// object is missing for it.
void MyServices::objectWarningText(const QeString& text, const QeDbObject*) { say(m_loadWarnings, text, false); }

namespace {
// A failed write leaves the question unasked on the screen only: the answer
// is read all the same.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Writes the prompt on the terminal `fd` and reads one line from it with
// echo off, the line end taken away; false at the end of input or when
// `fd` is no terminal.
bool ReadPasswordFromTerminal(int fd, const std::string& prompt, std::string& answer) {
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return false;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON;
  if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) return false;
  WriteAll(fd, prompt);
  std::string line;
  bool ended = false;
  for (char c; !ended;) {
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') ended = true;
    else line += c;
  }
  // Echo comes back however the answer ended.
  tcsetattr(fd, TCSANOW, &saved);
  WriteAll(fd, "\n");
  if (!ended && line.empty()) return false;
  answer = line;
  return true;
}
}  // namespace

bool CAttOpenDwg::AskPassword(const std::string& drawingName, std::u16string& password) {
  if (m_passwordDialog) {
    std::u16string answer;
    if (!m_passwordDialog(drawingName, answer)) return false;
    password = answer;
    return true;
  }
  if (isatty(m_terminal)) {
    std::string answer;
    if (!ReadPasswordFromTerminal(m_terminal, platform::FormatText("Password for the drawing %s: ", {drawingName}),
                                  answer))
      return false;
    const QeString wide = QeString::fromUtf8(answer);
    password.assign(wide.view());
    return true;
  }
  platform::ShowMessage(platform::FormatText("The drawing %s is encrypted and no password can be asked for",
                                             {drawingName}),
                        platform::MessageKind::Error);
  return false;
}

CLumetraApp::CLumetraApp() { g_app = this; }

CLumetraApp::~CLumetraApp() {
  if (g_app == this) g_app = nullptr;
}

CLumetraApp* CLumetraApp::Instance() { return g_app; }

int CLumetraApp::ProcessCommandLine(const std::vector<std::string>& args, CLumetraWizard& wizard,
                                    int& exitStatus) {
  return ParseCommandLine(args, wizard, exitStatus);
}

int CLumetraApp::InitInstance(const std::vector<std::string>& args) {
  // The engine runs before the command line is read and until ExitInstance:
  // the wizard and a batch run use the same engine and host services.
  m_engine.StartEngine();
  CLumetraWizard wizard(m_engine.Opener());
  int exitStatus = kExitOk;
  if (ProcessCommandLine(args, wizard, exitStatus) == 0) {
    if (m_runWizard) {
      exitStatus = m_runWizard(wizard);
    } else {
      platform::ShowMessage("lumetra: the wizard cannot run here (no display); see \"lumetra /?\" for the batch mode",
                            platform::MessageKind::Error);
      exitStatus = kExitUsage;
    }
  }
  return exitStatus;
}

int CLumetraApp::ExitInstance() {
  if (m_engine.IsRunning()) m_engine.StopEngine();
  return 0;
}

int CLumetraApp::Run(const std::vector<std::string>& args) {
  int status = InitInstance(args);
  ExitInstance();
  return status;
}
