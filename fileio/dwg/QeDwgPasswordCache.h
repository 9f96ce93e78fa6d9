#pragma once

// Encrypted drawings: the security settings of a drawing, the crypt service
// that a host may register under "QeCrypt", the host's cache of passwords
// that opened drawings before, and the security part of the paged loaders
// that reads the "AcDb:Security" section and finds a working password.

#include "database/core/QeDbPasswordStore.h"
#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

#include <cstdint>
#include <vector>

class QeDbDatabase;
class QeDbHostAppServices;

struct QeSecurityParams
{
  uint32_t flags = 0; // 0: not encrypted
  QeString password;
  uint32_t providerId = 0;
  QeString providerName;
  uint32_t algorithmId = 0x6801;
  uint32_t keyLength = 40;
  QeString reserved[5];
};

// The crypt service interface. Nothing in the engine implements it; a host
// that can decrypt drawings registers a class under this name in the
// service dictionary.
class QeCrypt : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeCrypt);

public:
  virtual bool initialize(const QeSecurityParams& params) = 0;
  virtual bool encrypt(uint8_t* bytes, uint32_t length) = 0;
  virtual bool decrypt(uint8_t* bytes, uint32_t length) = 0;
};
using QeCryptPtr = QeSmartPtr<QeCrypt>;

class QePwdCache : public QeDbPasswordStore
{
  QE_RX_DECLARE_MEMBERS(QePwdCache);
};
using QePwdCachePtr = QeSmartPtr<QePwdCache>;

class QePwdCacheImpl : public QePwdCache
{
public:
  void add(const QeString& password) override { m_passwords.push_back(password); }
  // The cache must outlive the iterator.
  QePwdIteratorPtr newIterator() override;
  int count() const { return int(m_passwords.size()); }

private:
  std::vector<QeString> m_passwords;
};

// A new, empty cache.
QePwdCachePtr qeNewPasswordCache();

// eQeCryptProviderNotInstalled with the provider's name.
class CryptErrorContext : public QeErrorContext
{
public:
  explicit CryptErrorContext(const QeString& providerName) : m_providerName(providerName) {}
  QeString messageText() const override;
  QeResult resultCode() const override { return eQeCryptProviderNotInstalled; }
  const QeString& providerName() const { return m_providerName; }

private:
  QeString m_providerName;
};

class CryptError : public QeError
{
public:
  explicit CryptError(const QeString& providerName);
};

// The loaders' security part. It implements the page-decryption hook of the
// container controllers once a crypt service is held.
class QeDwgFileSecurity : public QeDwgPageCrypt
{
public:
  // The verifier the deciphered test block must start with.
  static constexpr char kVerifier[17] = "FenwoldRuxFenwol";

  // Reads the "AcDb:Security" section at the stream's position, obtains the
  // crypt service and a working password (the one already set, else the
  // host's cache, else the host's prompt). On success `outParams` and the
  // database (when given) receive the settings with that password. Raises eQeDwgFileIsEncrypted,
  // eQeIncorrectPassword, eQeCannotDecryptData, eQeCryptProviderNotInstalled
  // or eQeNotThatKindOfClass; sizes beyond the section's bytes raise
  // eQeDwgFileNeedsRecovery.
  void readSecuritySection(QeStreamBuf* pSection, QeDbHostAppServices* pHost, const QeString& fileName,
                           QeSecurityParams* pOutParams = nullptr, QeDbDatabase* pDatabase = nullptr);
  void getCryptService();
  bool checkPassword(const std::vector<uint8_t>& testBlock);

  bool decryptPage(uint8_t* bytes, uint32_t length);
  bool encryptPage(uint8_t* bytes, uint32_t length);
  bool decryptData(std::vector<uint8_t>& bytes) override;
  bool encryptData(std::vector<uint8_t>& bytes) override;

  QeSecurityParams& params() { return m_params; }
  const QeSecurityParams& params() const { return m_params; }
  void setPassword(const QeString& password) { m_params.password = password; }
  QeCrypt* cryptService() const { return m_pCrypt.get(); }

  // The pause after a caller's wrong password (milliseconds); tests shorten it.
  static void setWrongPasswordPause(int milliseconds);
  static int wrongPasswordPause();

private:
  QeCryptPtr m_pCrypt;
  QeSecurityParams m_params;
};

// The cache of the host: its password store when it is a QePwdCache.
QePwdCachePtr qeHostPasswordCache(QeDbHostAppServices* pHost);

// Registration of "QeCrypt" and "QePwdCache" (eQeExtendedError twice, eQeNotInitializedYet when
// absent).
void qeDwgSecurityInitClasses();
void qeDwgSecurityUninitClasses();
