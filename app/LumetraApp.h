// The application object: it owns the drawing engine for the whole run,
// reads the command line, and either runs the wizard or a batch extraction.
#pragma once

#include "app/ExtractDrawing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLumetraWizard;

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
  // mode) nobody can answer, which is said on stderr, and the open fails.
  bool AskPassword(const std::string& drawingName, std::u16string& password);
  std::function<bool(const std::string& drawingName, std::u16string& password)> m_passwordDialog;
  void SetOpener(std::unique_ptr<CDrawingOpener> opener) { m_opener = std::move(opener); }

 private:
  std::unique_ptr<CDrawingOpener> m_opener;
  bool m_running = false;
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
