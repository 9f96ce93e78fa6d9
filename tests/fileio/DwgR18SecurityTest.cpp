// Encrypted drawings: the security section, the crypt service lookup and
// the password flow (caller's password, host cache, prompt).

#include "DwgR18TestSupport.h"
#include "dwg_test_util.h"

#include "database/core/QeDbDatabase.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dwg18test;

namespace
{
// A crypt service that XORs every byte with the password's first letter.
// Refuses the provider "Refusing".
class XorCrypt : public QeCrypt
{
public:
  // Only the low byte of the first letter counts, so "k", "key" and "kilo" all open the same
  // section, which the tests rely on. An empty password gives key 0, which leaves data unchanged.
  bool initialize(const QeSecurityParams& params) override
  {
    if (params.providerName == QeString(u"Refusing"))
      return false;
    m_key = params.password.isEmpty() ? 0 : uint8_t(params.password.c_str()[0]);
    return true;
  }
  // XOR undoes itself, so one routine serves both directions, in place.
  bool encrypt(uint8_t* bytes, uint32_t length) override { return decrypt(bytes, length); }
  bool decrypt(uint8_t* bytes, uint32_t length) override
  {
    for (uint32_t i = 0; i < length; ++i)
      bytes[i] ^= m_key;
    return true;
  }

private:
  uint8_t m_key = 0;
};

// Set while a CryptService lives. There is one such pointer for the whole file, so two of these
// objects must not overlap.
QeRxClass* g_xorClass = nullptr;

// The crypt class stands in the service dictionary while a test runs.
struct CryptService
{
  CryptService()
  {
    // The class has to exist before it is stored under the key. The destructor goes the other way
    // round, so the dictionary never holds a class that is already gone.
    QeRxInitClass(g_xorClass, u"TestXorCrypt", QeCrypt::desc(),
                  []() -> QeRxObjectPtr { return QeRxObjectImpl<XorCrypt, QeRxObject>::createObject(); });
    GetServiceDictionary()->storeByKey(u"QeCrypt", g_xorClass);
  }
  ~CryptService()
  {
    GetServiceDictionary()->removeByKey(u"QeCrypt");
    QeRxUninitClass(g_xorClass);
  }
};

void putWord(std::vector<uint8_t>& out, uint32_t value)
{
  // Low byte first: 12 becomes 0C 00 00 00.
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(value >> (8 * i)));
}

// A security section whose test block is the verifier enciphered with the
// key letter (XOR); `blockLength` below 16 cuts it.
std::vector<uint8_t> securitySection(char key, const std::u16string& provider, uint32_t blockLength = 16,
                                     int extraNameByte = 0)
{
  std::vector<uint8_t> out;
  putWord(out, 12);
  putWord(out, 0);
  putWord(out, 0xDDBAB1DE);
  putWord(out, 7); // provider id
  // The name length is in bytes, not letters: "Prov" gives 8. As the fifth word it sits at offset
  // 16, where a later test overwrites it.
  putWord(out, uint32_t(provider.size() * 2 + extraNameByte));
  for (char16_t c : provider)
  {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  // The stray byte is counted in the length above, so "Ab" with one extra byte is stored as 5
  // bytes.
  for (int i = 0; i < extraNameByte; ++i)
    out.push_back('Z');
  // The reader returns this word as the algorithm id and the next one as the key length; the size
  // of the test block follows.
  putWord(out, 0x6801);
  putWord(out, 40);
  putWord(out, blockLength);
  for (uint32_t i = 0; i < blockLength; ++i)
    out.push_back(uint8_t(QeDwgFileSecurity::kVerifier[i % 16] ^ key));
  // Deciphering with the same letter gives the verifier back. The modulo keeps the index within
  // its first 16 bytes for any block length.
  return out;
}

QeStreamBufPtr streamOver(std::vector<uint8_t>& bytes)
{
  return QeStreamBufPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
}

class DwgR18Security : public PagedTest
{
};

struct Pause
{
  // The pause is a static setting shared by all readers. Restoring it in the destructor also
  // covers a test that leaves early on a failed assertion.
  Pause() { QeDwgFileSecurity::setWrongPasswordPause(5); }
  ~Pause() { QeDwgFileSecurity::setWrongPasswordPause(2000); }
};
} // namespace

TEST_F(DwgR18Security, PasswordCacheIteratesWhatWasAdded)
{
  QePwdCachePtr cache = qeNewPasswordCache();
  QePwdIteratorPtr empty = cache->newIterator();
  EXPECT_TRUE(empty->done());
  QeString untouched(u"keep");
  empty->get(untouched);
  // On an iterator that is already done, get leaves the caller's string as it was.
  EXPECT_EQ(untouched, QeString(u"keep"));

  cache->add(u"one");
  cache->add(u"two");
  std::vector<QeString> seen;
  for (QePwdIteratorPtr it = cache->newIterator(); !it->done(); it->next())
  {
    QeString p;
    it->get(p);
    seen.push_back(p);
  }
  ASSERT_EQ(seen.size(), 2u);
  // The iterator gives passwords in the order they were added, which decides which one is tried
  // first.
  EXPECT_EQ(seen[0], QeString(u"one"));
  EXPECT_EQ(seen[1], QeString(u"two"));
}

TEST_F(DwgR18Security, WithoutACryptServiceEveryEncryptedDrawingFails307)
{
  std::vector<uint8_t> bytes = securitySection('k', u"Prov");
  QeStreamBufPtr s = streamOver(bytes);
  QeStaticRxObject<TestHost> host;
  // This answer would fit the section, so the error comes from the missing service alone, and no
  // prompt is made.
  host.answers = {u"k"};
  QeDwgFileSecurity security;
  EXPECT_EQ(dwgErrorCode([&] { security.readSecuritySection(s.get(), &host, u"a.dwg"); }), 307);
  EXPECT_EQ(host.prompts, 0);
}

TEST_F(DwgR18Security, CallerPasswordIsTheOnlyOneTried)
{
  CryptService service;
  Pause pause;
  QePwdCachePtr cache = qeNewPasswordCache();
  cache->add(u"key");
  QeStaticRxObject<TestHost> host;
  host.store = cache.get();
  host.answers = {u"key"};

  std::vector<uint8_t> bytes = securitySection('k', u"Prov");
  {
    QeStreamBufPtr s = streamOver(bytes);
    QeDwgFileSecurity security;
    // Both the cache and the host hold "key", which would open the section. Error 306 without a
    // prompt shows that a caller's password doesn't fall back on them.
    security.setPassword(u"wrong");
    EXPECT_EQ(dwgErrorCode([&] { security.readSecuritySection(s.get(), &host, u"a.dwg"); }), 306);
    EXPECT_EQ(host.prompts, 0);
  }
  {
    QeStreamBufPtr s = streamOver(bytes);
    QeDwgFileSecurity security;
    security.setPassword(u"kilo");
    QeSecurityParams out;
    QeDbDatabasePtr db(new QeDbDatabase(), kQeAdoptRef);
    // Set by the caller before the read, and expected to reach the database along with the values
    // read from the section.
    security.params().flags = 1;
    // Results go to two places: the parameters are copied to out, and the database keeps its own
    // set, read back below.
    security.readSecuritySection(s.get(), &host, u"a.dwg", &out, db.get());
    EXPECT_EQ(out.password, QeString(u"kilo"));
    // The drawing keeps what opened it.
    QeDbSecurityParams kept;
    db->securityParams(kept);
    EXPECT_EQ(kept.flags, 1u);
    EXPECT_EQ(kept.password, QeString(u"kilo"));
    EXPECT_EQ(kept.providerName, QeString(u"Prov"));
    EXPECT_EQ(kept.providerId, 7u);
    EXPECT_EQ(out.providerName, QeString(u"Prov"));
    EXPECT_EQ(out.providerId, 7u);
    EXPECT_EQ(out.algorithmId, 0x6801u);
    EXPECT_EQ(out.keyLength, 40u);
    EXPECT_EQ(host.prompts, 0);
    // Pages decrypt with the same service afterwards.
    std::vector<uint8_t> page = {uint8_t('A' ^ 'k')};
    EXPECT_TRUE(security.decryptData(page));
    EXPECT_EQ(page[0], 'A');
  }
}

TEST_F(DwgR18Security, CacheThenPromptAndWhatWorkedIsCached)
{
  CryptService service;
  QePwdCachePtr cache = qeNewPasswordCache();
  QeStaticRxObject<TestHost> host;
  host.store = cache.get();

  // A cached password opens the drawing without a prompt.
  cache->add(u"xray");
  cache->add(u"kilo");
  std::vector<uint8_t> bytes = securitySection('k', u"Prov");
  {
    QeStreamBufPtr s = streamOver(bytes);
    QeDwgFileSecurity security;
    security.readSecuritySection(s.get(), &host, u"a.dwg");
    EXPECT_EQ(security.params().password, QeString(u"kilo"));
    EXPECT_EQ(host.prompts, 0);
  }
  // Wrong answers prompt again (no pause); the one that works is cached.
  std::vector<uint8_t> other = securitySection('m', u"Prov");
  {
    QeStreamBufPtr s = streamOver(other);
    // The cached "xray" and "kilo" fail first, then the first letters a and b, and finally m fits.
    host.answers = {u"alpha", u"beta", u"mike"};
    QeDwgFileSecurity security;
    security.readSecuritySection(s.get(), &host, u"b.dwg");
    EXPECT_EQ(host.prompts, 3);
    // Three entries are "xray", "kilo" and "mike": wrong answers are not kept. The cast is needed
    // to call count() and relies on qeNewPasswordCache returning this implementation.
    EXPECT_EQ(static_cast<QePwdCacheImpl*>(cache.get())->count(), 3);
  }
  // The next drawing with that password needs no prompt.
  {
    QeStreamBufPtr s = streamOver(other);
    host.prompts = 0;
    // With no answers left, a prompt would be turned down at once and the read would fail instead
    // of passing by way of the host.
    host.answers.clear();
    QeDwgFileSecurity security;
    security.readSecuritySection(s.get(), &host, u"c.dwg");
    EXPECT_EQ(host.prompts, 0);
  }
  // Giving up at the prompt: eQeDwgFileIsEncrypted.
  std::vector<uint8_t> third = securitySection('q', u"Prov");
  {
    QeStreamBufPtr s = streamOver(third);
    host.prompts = 0;
    host.answers = {u"nope"};
    QeDwgFileSecurity security;
    EXPECT_EQ(dwgErrorCode([&] { security.readSecuritySection(s.get(), &host, u"d.dwg"); }), 305);
    // The host turns down the second request without counting it, so one wrong answer followed by
    // giving up leaves the count at 1.
    EXPECT_EQ(host.prompts, 1);
  }
}

TEST_F(DwgR18Security, SectionOddities)
{
  CryptService service;
  // This host has no password store, so a password comes only from the caller or the prompt.
  QeStaticRxObject<TestHost> host;
  // An odd provider-name length loses its last byte.
  {
    std::vector<uint8_t> bytes = securitySection('k', u"Ab", 16, 1);
    QeStreamBufPtr s = streamOver(bytes);
    QeDwgFileSecurity security;
    security.setPassword(u"k");
    security.readSecuritySection(s.get(), &host, u"a.dwg");
    EXPECT_EQ(security.params().providerName, QeString(u"Ab"));
  }
  // A test block shorter than 16 bytes never matches.
  {
    std::vector<uint8_t> bytes = securitySection('k', u"Ab", 15);
    QeStreamBufPtr s = streamOver(bytes);
    QeDwgFileSecurity security;
    // The letter is the right one, so only the missing sixteenth byte can make the match fail. The
    // host then has no further answer, which ends in 305.
    host.answers = {u"k"};
    EXPECT_EQ(dwgErrorCode([&] { security.readSecuritySection(s.get(), &host, u"a.dwg"); }), 305);
  }
  // A refusing service raises eQeCryptProviderNotInstalled naming the provider.
  {
    std::vector<uint8_t> bytes = securitySection('k', u"Refusing");
    QeStreamBufPtr s = streamOver(bytes);
    QeDwgFileSecurity security;
    security.setPassword(u"k");
    // Caught by hand because the description is checked as well as the code.
    try
    {
      security.readSecuritySection(s.get(), &host, u"a.dwg");
      // Without this line a read that raised nothing would pass unnoticed.
      ADD_FAILURE() << "no error";
    }
    catch (const QeError& error)
    {
      EXPECT_EQ(error.resultCode(), 448);
      const std::u16string text(error.description().c_str());
      EXPECT_NE(text.find(u"\"Refusing\""), std::u16string::npos);
    }
  }
  // Lengths beyond the section are refused before anything is allocated.
  {
    std::vector<uint8_t> bytes = securitySection('k', u"Ab");
    // Bytes 16 to 19 are the provider name length, low byte first, and now read 0x7FFFFFFF.
    bytes[16] = 0xFF;
    bytes[17] = 0xFF;
    bytes[18] = 0xFF;
    bytes[19] = 0x7F;
    QeStreamBufPtr s = streamOver(bytes);
    QeDwgFileSecurity security;
    EXPECT_EQ(dwgErrorCode([&] { security.readSecuritySection(s.get(), &host, u"a.dwg"); }), 169);
  }
}
