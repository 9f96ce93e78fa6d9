// The extraction's view of a drawing, over the drawing engine.
#pragma once

#include "app/ExtractDrawing.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ExHostAppServices;

// The warnings of one load, as the host services receive them.
struct CLoadWarnings {
  // Those that may have cost blocks, references or attributes, so rows of
  // the table; then those about other objects (styles, shapes) or about
  // nothing that is kept (a header value, a renewed handle).
  std::vector<std::string> rowsAtStake;
  std::vector<std::string> others;
  // Loader threads say their warnings too: one at a time.
  void Add(std::string text, bool mayLoseRows) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> held(lock);
    (mayLoseRows ? rowsAtStake : others).push_back(std::move(text));
  }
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
