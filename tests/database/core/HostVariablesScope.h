#pragma once
// The host variables that a drawing's filing reads (SAVEROUNDTRIP,
// PLINETYPE, PLINECACHE), set on the drawing's own host services for a
// scope and put back after. A drawing without host services is given a test
// host for the scope.

#include <cstdint>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "tests/database/core/CoreTestHost.h"

class HostVariablesScope {
public:
  explicit HostVariablesScope(QeDbDatabase* db) : m_db(db), m_host(db ? db->appServices() : nullptr) {
    if (m_db && !m_host) {
      m_db->setAppServices(&m_own);
      m_host = &m_own;
      m_lent = true;
    }
    if (!m_host) return;
    m_saveRoundTrip = m_host->getSAVEROUNDTRIP();
    m_plineType = m_host->getPLINETYPE();
    m_plineCache = m_host->getPLINECACHE();
  }
  ~HostVariablesScope() {
    if (!m_host) return;
    m_host->setSAVEROUNDTRIP(m_saveRoundTrip);
    m_host->setPLINETYPE(m_plineType);
    m_host->setPLINECACHE(m_plineCache);
    if (m_lent) m_db->setAppServices(nullptr);
  }
  HostVariablesScope(const HostVariablesScope&) = delete;
  HostVariablesScope& operator=(const HostVariablesScope&) = delete;

  void setSaveRoundTrip(bool on) {
    if (m_host) m_host->setSAVEROUNDTRIP(on ? 1 : 0);
  }
  void setPlineType(std::int16_t type) {
    if (m_host) m_host->setPLINETYPE(type);
  }
  void setPlineCache(bool on) {
    if (m_host) m_host->setPLINECACHE(on ? 1 : 0);
  }

private:
  QeDbDatabase* m_db;
  QeDbHostAppServices* m_host;
  CoreTestHost m_own;
  bool m_lent = false;
  std::uint8_t m_saveRoundTrip = 1;
  std::int16_t m_plineType = 2;
  std::uint8_t m_plineCache = 0;
};
