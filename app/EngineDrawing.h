// The extraction's view of a drawing, over the drawing engine.
#pragma once

#include "app/ExtractDrawing.h"

class ExHostAppServices;

// Opens drawings through the host services of a running engine.
class CEngineOpener : public CDrawingOpener {
 public:
  explicit CEngineOpener(ExHostAppServices& services) : m_services(services) {}
  std::unique_ptr<CExtractDrawing> Open(const std::string& path) override;
  std::string DescribeError(std::exception_ptr error) const override;

 private:
  ExHostAppServices& m_services;
};
