#pragma once

// Services and modules shared by the run-time tests.

#include <string>
#include <vector>

#include "kernel/QeRuntime.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeRxSystemServices.h"

class RxTestServices : public QeRxSystemServices
{
public:
  void systemWarning(QeResult code, const QeString& text) override
  {
    warnings.emplace_back(text.view());
  }
  std::vector<std::u16string> warnings;
};

// Brings the run-time up for one test and down again.
class RxRuntimeScope
{
public:
  RxRuntimeScope()
  {
    m_services.attach(new QeRxObjectImpl<RxTestServices>());
    InitRuntime(m_services.get());
  }
  ~RxRuntimeScope()
  {
    if (QeIsRuntimeUp())
      UninitRuntime();
  }
  RxTestServices* services() const { return m_services.get(); }

private:
  QeSmartPtr<RxTestServices> m_services;
};

inline std::u16string rxText(const QeString& s)
{
  return std::u16string(s.view());
}
