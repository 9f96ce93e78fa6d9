// The wizard's pages as holders of the project and of the run's tables.
// The batch mode uses them without ever showing a window.
#pragma once

#include "app/FinishPage.h"
#include "app/wizard/AttDefPage.h"
#include "app/wizard/FileListPage.h"
#include "app/wizard/OutputPage.h"
#include "app/wizard/WelcomePage.h"

class CDrawingOpener;

class CLumetraWizard {
 public:
  explicit CLumetraWizard(CDrawingOpener& opener);
  CLumetraWizard(const CLumetraWizard&) = delete;
  CLumetraWizard& operator=(const CLumetraWizard&) = delete;

  CWelcomePage m_welcomePage;
  CAttDefPage m_attDefPage;
  CFileListPage m_fileListPage;
  COutputPage m_outputPage;
  CFinishPage m_finishPage;
};
