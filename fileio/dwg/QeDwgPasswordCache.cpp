/*
 * Finds the password and crypt service that open an encrypted drawing, then deciphers its pages
 * with them. readSecuritySection parses the section, obtains the service and tries candidates by
 * writing each into m_params.password and calling checkPassword, which sets the service up from
 * m_params and deciphers a test block. The service stays in m_pCrypt, set up with the accepted
 * password, and the page and data methods work through it. Host caches and crypt services are
 * found by run-time class, so both classes must be registered first.
 */
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "fileio/dwg/QeDwgErrors.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

QE_RX_DEFINE_MEMBERS(QeCrypt, QeRxObject, u"QeCrypt", QE_RX_NO_CONS)

namespace
{
QeRxObjectPtr newCache()
{
  return QeRxObjectPtr(qeNewPasswordCache().get());
}

// Walks by index through a pointer to the cache's own vector, so a password added meanwhile, which
// may move the elements, does not upset it. Past the end get() leaves its argument unchanged.
class QePwdIteratorImpl : public QePwdIterator
{
public:
  explicit QePwdIteratorImpl(const std::vector<QeString>* pPasswords) : m_pPasswords(pPasswords) {}
  QeRxClass* classDescriptor() const override { return QeRxObject::desc(); }
  bool done() const override { return m_index >= m_pPasswords->size(); }
  void next() override { ++m_index; }
  void get(QeString& password) const override
  {
    if (m_index < m_pPasswords->size())
      password = (*m_pPasswords)[m_index];
  }

private:
  size_t m_index = 0;
  const std::vector<QeString>* m_pPasswords;
};

// One setting for the whole process, atomic because loads on several threads may read it while
// another changes it.
std::atomic<int> g_wrongPasswordPause{2000};

uint32_t readWord(QeStreamBuf* pStream)
{
  uint8_t b[4];
  pStream->readBytes(b, 4);
  return qeDwgLe32(b);
}

// A length read from the section must fit into the bytes that remain.
uint32_t checkedLength(QeStreamBuf* pStream, uint32_t length)
{
  // A claimed length of 100 with 60 bytes left raises here, before the caller allocates a buffer
  // of that size. A length equal to the remaining bytes passes.
  if (length > pStream->bytesLeft())
    throw QeError(eQeDwgNeedsRecovery);
  return length;
}
} // namespace

QE_RX_DEFINE_MEMBERS(QePwdCache, QeRxObject, u"QePwdCache", newCache)

QePwdIteratorPtr QePwdCacheImpl::newIterator()
{
  return QeRxObjectImpl<QePwdIteratorImpl, QePwdIterator>::createObject(&m_passwords);
}

QePwdCachePtr qeNewPasswordCache()
{
  return QeRxObjectImpl<QePwdCacheImpl, QePwdCache>::createObject();
}

QeString CryptErrorContext::messageText() const
{
  if (QeRxSystemServices* pServices = QeCurrentSystemServices())
    return pServices->formatMessageV(eQeCryptProviderNotInstalled, m_providerName.c_str());
  // Without system services the built-in text serves as the format, and if there is none the
  // message is the provider name alone.
  const char16_t* format = QeResultMessageText(eQeCryptProviderNotInstalled);
  return QeString(QeFormatWide(format ? format : u"%ls", m_providerName.c_str()).c_str());
}

CryptError::CryptError(const QeString& providerName)
  : QeError(QeRxObjectImpl<CryptErrorContext, QeErrorContext>::createObject(providerName).get())
{
}

void QeDwgFileSecurity::setWrongPasswordPause(int milliseconds)
{
  g_wrongPasswordPause = milliseconds;
}

int QeDwgFileSecurity::wrongPasswordPause()
{
  return g_wrongPasswordPause;
}

QePwdCachePtr qeHostPasswordCache(QeDbHostAppServices* pHost)
{
  if (!pHost)
    return QePwdCachePtr();
  QeDbPasswordStore* pStore = pHost->passwordStore();
  // The class descriptor is null until the class is registered; in that case, as with no host or
  // no store, the answer is a null cache, which callers take as no cache.
  if (!pStore || !QePwdCache::desc())
    return QePwdCachePtr();
  // queryProtocol answers with a reference added.
  return QePwdCachePtr(static_cast<QePwdCache*>(pStore->queryProtocol(QePwdCache::desc())), kQeAdoptRef);
}

void QeDwgFileSecurity::readSecuritySection(QeStreamBuf* pSection, QeDbHostAppServices* pHost,
                                            const QeString& fileName, QeSecurityParams* pOutParams,
                                            QeDbDatabase* pDatabase)
{
  // 1. The section's fields.
  for (int i = 0; i < 3; ++i)
    readWord(pSection);
  // The three words before this one are read only to move the stream forward; the order of the
  // reads is the layout of the section.
  m_params.providerId = readWord(pSection);
  const uint32_t nameBytes = checkedLength(pSection, readWord(pSection));
  {
    std::vector<uint8_t> raw(nameBytes);
    if (nameBytes)
      pSection->readBytes(raw.data(), nameBytes);
    std::u16string name;
    // Joins byte pairs, low byte first: 0x41 0x00 gives 0x0041. An odd last byte is dropped, so 5
    // bytes give 2 characters.
    for (uint32_t i = 0; i + 1 < nameBytes; i += 2)
      name.push_back(char16_t(raw[i] | raw[i + 1] << 8));
    m_params.providerName = QeString(name.c_str(), int(name.size()));
  }
  m_params.algorithmId = readWord(pSection);
  m_params.keyLength = readWord(pSection);
  const uint32_t blockBytes = checkedLength(pSection, readWord(pSection));
  std::vector<uint8_t> testBlock(blockBytes);
  if (blockBytes)
    pSection->readBytes(testBlock.data(), blockBytes);

  // 2. The service.
  getCryptService();

  // 3. A password given by the caller is the only one tried.
  if (!m_params.password.isEmpty())
  {
    if (!checkPassword(testBlock))
    {
      // Holds up the calling thread, for 2000 ms unless the pause was changed, before the error is
      // raised. Wrong passwords from the cache or the prompt bring no pause.
      std::this_thread::sleep_for(std::chrono::milliseconds(wrongPasswordPause()));
      throw QeError(eQeIncorrectPassword);
    }
  }
  else
  {
    bool found = false;
    QePwdCachePtr pCache = qeHostPasswordCache(pHost);
    if (pCache)
    {
      for (QePwdIteratorPtr it = pCache->newIterator(); !it->done(); it->next())
      {
        // The candidate goes straight into m_params because checkPassword passes that structure to
        // the service. On a match it is already in place.
        it->get(m_params.password);
        if (checkPassword(testBlock))
        {
          found = true;
          break;
        }
      }
    }
    if (!found)
    {
      QeString typed;
      // Asks again after each wrong answer until one works or the host declines; with no host it
      // never asks. Only a password typed here is added to the cache, since a match from the cache
      // is already in it.
      while (pHost && pHost->askPassword(fileName, false, typed))
      {
        m_params.password = typed;
        if (checkPassword(testBlock))
        {
          if (pCache)
            pCache->add(typed);
          found = true;
          break;
        }
      }
      if (!found)
      {
        // Clears the last failed candidate. Left in place, it would count as a password given by
        // the caller the next time a section is read.
        m_params.password = QeString();
        throw QeError(eQeDwgFileIsEncrypted);
      }
    }
  }
  if (pOutParams)
    *pOutParams = m_params;
  // The drawing keeps how it was protected, and the password that opened it.
  if (pDatabase)
  {
    QeDbSecurityParams kept;
    kept.flags = m_params.flags;
    kept.password = m_params.password;
    kept.providerId = m_params.providerId;
    kept.providerName = m_params.providerName;
    kept.algorithmId = m_params.algorithmId;
    kept.keyLength = m_params.keyLength;
    for (int i = 0; i < 5; ++i)
      kept.reserved[i] = m_params.reserved[i];
    pDatabase->setSecurityParams(kept);
  }
}

// The dictionary entry is a class, not a service: an instance is made from it and must answer to
// QeCrypt. No entry raises eQeCannotDecryptData, while a class that gives no instance raises
// eQeDwgFileIsEncrypted.
void QeDwgFileSecurity::getCryptService()
{
  QeRxDictionaryPtr pServices = GetServiceDictionary();
  QeRxObjectPtr pEntry = pServices ? pServices->objectByKey(u"QeCrypt") : QeRxObjectPtr();
  if (!pEntry)
    throw QeError(eQeCannotDecryptData);
  // queryProtocol answers with a reference added: the pointers adopt it.
  QeRxClassPtr pClass(static_cast<QeRxClass*>(pEntry->queryProtocol(QeRxClass::desc())), kQeAdoptRef);
  if (!pClass)
    QeThrowNotThatKindOfClass(pEntry->classDescriptor(), QeRxClass::desc());
  QeRxObjectPtr pInstance = pClass->newInstance();
  // Releases any service held from before, so a failure from here on leaves none.
  m_pCrypt = QeCryptPtr();
  if (pInstance)
  {
    QeCryptPtr pCrypt(QeCrypt::desc() ? static_cast<QeCrypt*>(pInstance->queryProtocol(QeCrypt::desc())) : nullptr,
                      kQeAdoptRef);
    if (!pCrypt)
      QeThrowNotThatKindOfClass(pInstance->classDescriptor(), QeCrypt::desc());
    m_pCrypt = pCrypt;
  }
  if (!m_pCrypt)
    throw QeError(eQeDwgFileIsEncrypted);
}

bool QeDwgFileSecurity::checkPassword(const std::vector<uint8_t>& testBlock)
{
  // A service that refuses the settings raises an error instead of returning false, so the search
  // for a password stops rather than moving on to the next one.
  if (!m_pCrypt || !m_pCrypt->initialize(m_params))
    throw CryptError(m_params.providerName);
  // Deciphering works in place, and the same test block is needed for the next candidate, hence
  // the copy.
  std::vector<uint8_t> copy = testBlock;
  if (!copy.empty())
    decryptPage(copy.data(), uint32_t(copy.size()));
  // Only the first 16 bytes are compared; a block shorter than that fails for every password.
  return copy.size() >= 16 && std::memcmp(copy.data(), kVerifier, 16) == 0;
}

// False means no service is held and the bytes are untouched. A service that fails raises, so a
// caller cannot take its failure for an unencrypted page.
bool QeDwgFileSecurity::decryptPage(uint8_t* bytes, uint32_t length)
{
  if (!m_pCrypt)
    return false;
  if (!m_pCrypt->decrypt(bytes, length))
    throw QeError(eQeCannotDecryptData);
  return true;
}

bool QeDwgFileSecurity::encryptPage(uint8_t* bytes, uint32_t length)
{
  if (!m_pCrypt)
    return false;
  if (!m_pCrypt->encrypt(bytes, length))
    throw QeError(eQeCannotDecryptData);
  return true;
}

bool QeDwgFileSecurity::decryptData(std::vector<uint8_t>& bytes)
{
  // With no bytes the service is not called, and the result only says whether one is held.
  return !bytes.empty() ? decryptPage(bytes.data(), uint32_t(bytes.size())) : m_pCrypt != nullptr;
}

bool QeDwgFileSecurity::encryptData(std::vector<uint8_t>& bytes)
{
  return !bytes.empty() ? encryptPage(bytes.data(), uint32_t(bytes.size())) : m_pCrypt != nullptr;
}

void qeDwgSecurityInitClasses()
{
  QeCrypt::rxInit();
  QePwdCache::rxInit();
}

void qeDwgSecurityUninitClasses()
{
  // Unregisters in the reverse of the order of registration.
  QePwdCache::rxUninit();
  QeCrypt::rxUninit();
}
