#include "app/CommandLine.h"
#include "app/LumetraApp.h"

#ifdef LUMETRA_WITH_WIZARD
#include "app/ui/WizardDialog.h"
#include "platform/ui/UiApplication.h"
#endif

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#if !defined(LUMETRA_WITH_WIZARD) && defined(LUMETRA_WIZARD_PROGRAM)
namespace {
// The wizard is a program of its own, beside this one, so that a batch run
// loads no window library.
void ExecWizardProgram(char** argv) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  path = path.substr(0, slash + 1) + LUMETRA_WIZARD_PROGRAM;
  execv(path.c_str(), argv);
}
}  // namespace
#endif

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#if !defined(LUMETRA_WITH_WIZARD) && defined(LUMETRA_WIZARD_PROGRAM)
  // Returns only when the wizard's program cannot be started.
  if (args.empty()) ExecWizardProgram(argv);
#endif
  CLumetraApp app;
#ifdef LUMETRA_WITH_WIZARD
  // Without a display the application says so itself and exits 2.
  if (platform::ui::HaveDisplay()) app.m_runWizard = RunLumetraWizard;
#endif
  try {
    return app.Run(args);
  } catch (const std::bad_alloc&) {
    // Past what a drawing's failure covers (the engine could not even
    // start): said, not aborted.
    std::fputs("lumetra: not enough memory to run\n", stderr);
    return kExitFailed;
  }
}
