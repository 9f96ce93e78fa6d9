// The extraction's view of a drawing, over the drawing engine.
#pragma once

#include "app/ExtractDrawing.h"

#include <string>
#include <vector>

class ExHostAppServices;

// The warnings of one load, as the host services receive them.
struct CLoadWarnings {
  std::vector<std::string> texts;
  // Some warning may have cost blocks, references or attributes, so rows
  // of the table; not so when each is about other objects (styles, shapes).
  bool mayLoseRows = false;
};

// Opens drawings through the host services of a running engine.
// `loadWarnings`, when given, is where the services put the warnings they
// receive: the opener points it at the drawing being loaded.
class CEngineOpener : public CDrawingOpener {
 public:
  explicit CEngineOpener(ExHostAppServices& services, CLoadWarnings** loadWarnings = nullptr)
      : m_services(services), m_loadWarnings(loadWarnings) {}
  std::unique_ptr<CExtractDrawing> Open(const std::string& path) override;
  std::string DescribeError(std::exception_ptr error) const override;

 private:
  ExHostAppServices& m_services;
  CLoadWarnings** m_loadWarnings;
};
