#include "app/LumetraApp.h"

#include "app/CommandLine.h"
#include "app/EngineDrawing.h"
#include "app/LumetraWizard.h"
#include "host/ExStaticModules.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"

namespace {
CLumetraApp* g_app = nullptr;
}  // namespace

CAttOpenDwg::CAttOpenDwg() : m_opener(std::make_unique<CNoEngineOpener>()) {
  // The program's stderr carries its own warnings and errors; the engine's
  // progress lines (a DXF's version conversion) would only bury them.
  m_services.setSilent(true);
}

CAttOpenDwg::~CAttOpenDwg() = default;

int CAttOpenDwg::StartEngine() {
  if (m_running) return 1;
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

bool CAttOpenDwg::AskPassword(const std::string& drawingName, std::u16string& password) {
  if (m_passwordDialog) {
    std::u16string answer;
    if (!m_passwordDialog(drawingName, answer)) return false;
    password = answer;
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
