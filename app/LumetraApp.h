// The application object: it owns the drawing engine for the whole run,
// reads the command line, and either runs the wizard or a batch extraction.
#pragma once

#include "app/EngineDrawing.h"
#include "app/ExtractDrawing.h"
#include "database/core/QeDbLoadWarning.h"
#include "host/ExServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLumetraWizard;
class CAttOpenDwg;

// The program's host services: the engine's own, with the password question
// answered by the application.
class MyServices : public ExServices {
 public:
  explicit MyServices(CAttOpenDwg& owner) : m_owner(owner) {}
  bool askPassword(const QeString& drawingName, bool xref, QeString& password) override;
  // Warnings of the engine go to the load under way, if any (the opener
  // points this at it), else are shown on their own. Those said without a
  // class and of objects kept claim no loss.
  void warningText(const QeString& text) override;
  void objectWarningText(const QeString& text, const QeDbObject* object) override;
  void loadWarningText(const QeString& text, QeDbWarningLoss loss) override;
  void systemWarning(QeResult code, const QeString& text) override;
  CLoadWarnings* m_loadWarnings = nullptr;

 private:
  CAttOpenDwg& m_owner;
};

// The engine member of the application: starts and stops the engine and
// opens drawings through it.
class CAttOpenDwg {
 public:
  CAttOpenDwg();
  virtual ~CAttOpenDwg();

  int StartEngine();
  void StopEngine();
  bool IsRunning() const { return m_running; }

  CDrawingOpener& Opener() { return *m_opener; }

  // The engine's question for the password of an encrypted drawing (name in
  // UTF-8). The wizard installs its password dialog; without one (batch
  // mode) the question is asked on the terminal, and where there is none
  // nobody can answer, which is said on stderr, and the open fails.
  bool AskPassword(const std::string& drawingName, std::u16string& password);
  std::function<bool(const std::string& drawingName, std::u16string& password)> m_passwordDialog;
  // The terminal of the batch mode's question (standard input when it is one).
  int m_terminal = 0;
  // A test's own opener; the engine's is not installed over it.
  void SetOpener(std::unique_ptr<CDrawingOpener> opener) {
    m_opener = std::move(opener);
    m_openerSet = true;
  }

 private:
  MyServices m_services{*this};
  std::unique_ptr<CDrawingOpener> m_opener;
  bool m_running = false;
  bool m_openerSet = false;
};

class CLumetraApp {
 public:
  CLumetraApp();
  ~CLumetraApp();
  CLumetraApp(const CLumetraApp&) = delete;
  CLumetraApp& operator=(const CLumetraApp&) = delete;

  // The one application object while it lives.
  static CLumetraApp* Instance();

  // Start-up to exit: returns the process's exit status.
  int Run(const std::vector<std::string>& args);

  int InitInstance(const std::vector<std::string>& args);
  int ExitInstance();
  int ProcessCommandLine(const std::vector<std::string>& args, CLumetraWizard& wizard, int& exitStatus);

  // Runs the wizard modally and returns the exit status; the window layer
  // installs it. Without one (or without a display) the wizard cannot run.
  std::function<int(CLumetraWizard&)> m_runWizard;

  CAttOpenDwg m_engine;
};
