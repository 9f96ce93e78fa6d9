#include "app/LumetraApp.h"

#include "app/CommandLine.h"
#include "app/EngineDrawing.h"
#include "app/LumetraWizard.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/tables/QeDbBlockTableRecord.h"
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

void MyServices::warningText(const QeString& text) { loadWarningText(text, QeDbWarningLoss::kMayLoseObjects); }

void MyServices::loadWarningText(const QeString& text, QeDbWarningLoss loss) {
  if (!m_loadWarnings) return;
  m_loadWarnings->Add(text.toUtf8(), loss == QeDbWarningLoss::kMayLoseObjects);
}

void MyServices::objectWarningText(const QeString& text, const QeDbObject* object) {
  if (!m_loadWarnings) return;
  // Rows come from blocks, their references and attributes (a proxy entity
  // may stand for any of them): a style kept as it was read, or a shape
  // without its name, costs the table nothing.
  const bool rows = !object || dynamic_cast<const QeDbBlockReference*>(object) ||
                    dynamic_cast<const QeDbBlockTableRecord*>(object) || dynamic_cast<const QeDbAttribute*>(object) ||
                    dynamic_cast<const QeDbAttributeDefinition*>(object) ||
                    dynamic_cast<const QeDbProxyEntity*>(object);
  m_loadWarnings->Add(text.toUtf8(), rows);
}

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
