/*
 * Hands each page this wizard; only the finish page gets the opener.
 */
#include "app/LumetraWizard.h"

CLumetraWizard::CLumetraWizard(CDrawingOpener& opener)
    : m_welcomePage(*this),
      m_attDefPage(*this),
      m_fileListPage(*this),
      m_outputPage(*this),
      m_finishPage(*this, opener) {}
