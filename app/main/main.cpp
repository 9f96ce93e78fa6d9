#include "app/LumetraApp.h"

#ifdef LUMETRA_WITH_WIZARD
#include "app/ui/WizardDialog.h"
#include "platform/ui/UiApplication.h"
#endif

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CLumetraApp app;
#ifdef LUMETRA_WITH_WIZARD
  // Without a display the application says so itself and exits 2.
  if (platform::ui::HaveDisplay()) app.m_runWizard = RunLumetraWizard;
#endif
  return app.Run(args);
}
