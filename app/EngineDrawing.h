// The extraction's view of a drawing, over the drawing engine.
#pragma once

#include "app/ExtractDrawing.h"

#include <string>
#include <vector>

class ExHostAppServices;

// Opens drawings through the host services of a running engine.
// `loadWarnings`, when given, is where the services put the warnings they
// receive: the opener points it at the drawing being loaded.
class CEngineOpener : public CDrawingOpener {
 public:
  explicit CEngineOpener(ExHostAppServices& services, std::vector<std::string>** loadWarnings = nullptr)
      : m_services(services), m_loadWarnings(loadWarnings) {}
  std::unique_ptr<CExtractDrawing> Open(const std::string& path) override;
  std::string DescribeError(std::exception_ptr error) const override;

 private:
  ExHostAppServices& m_services;
  std::vector<std::string>** m_loadWarnings;
};
