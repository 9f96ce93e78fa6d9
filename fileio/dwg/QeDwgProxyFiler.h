#pragma once

// The DWG filer of proxy data: objects write their file form into it (ids
// go to a reference list, strings of the 2007 format and later to a stream
// of their own) and read it back from there. It makes a proxy from a live
// object and turns a proxy's stored data back into its class.

#include "fileio/dwg/QeDwgFileStream.h"
#include "database/entities/proxies/QeDbProxy.h"

#include <cstdint>
#include <vector>

class QeDwgProxyFiler : public QeDwgStream
{
public:
  // The version of the data is the proxy data's.
  QeDwgProxyFiler(QeDbDatabase* database, const QeProxyStuff* stuff);

  // Writes into the bytes (strings into their own array when one is
  // given); the reference list starts empty.
  void setupForWriting(std::vector<uint8_t>& bytes, std::vector<uint8_t>* strings);
  // Reads the bits (strings from their own array when it holds any); the
  // reference list is kept and handed out from its start.
  void setupForReading(const std::vector<uint8_t>& bytes, uint64_t bitCount, const std::vector<uint8_t>* strings,
                       uint64_t stringBits);
  // Cuts the written arrays to the bytes used.
  void finish();
  uint64_t stringStreamBits() const { return m_hasStrings ? m_strings.tell() : 0; }
  std::vector<QeProxyReference>& references() { return m_references; }

  int filerType() const override { return 0; }
  QeDbDatabase* database() const override { return m_database; }
  int dwgVersion(int* maintenance = nullptr) const override;
  int64_t bytesRemaining() const override;

  QeString rdString() override;
  void wrString(const QeString& value) override;
  QeDbObjectId rdReference(int* kind = nullptr) override;
  void wrReference(const QeDbObjectId& id, int kind) override;
  QeDbObjectId rdSoftOwnershipId() override { return rdReference(); }
  QeDbObjectId rdHardOwnershipId() override { return rdReference(); }
  QeDbObjectId rdHardPointerId() override { return rdReference(); }
  QeDbObjectId rdSoftPointerId() override { return rdReference(); }
  uint32_t rdRemainingData(std::vector<uint8_t>& bits, std::vector<std::pair<int, QeDbObjectId>>& references) override;
  void wrRemainingData(const std::vector<uint8_t>& bits, uint32_t bitCount,
                       const std::vector<std::pair<int, QeDbObjectId>>& references) override;

private:
  QeDbDatabase* m_database;  // not counted
  int32_t m_dataVersion;
  std::vector<QeProxyReference> m_references;
  int32_t m_readIndex = -1;
  QeStaticRxObject<QeDwgR21Stream> m_strings;
  bool m_hasStrings = false;
  std::vector<uint8_t>* m_stringTarget = nullptr;
};

// Installs the filer as the database's way to the DWG form of proxy data
// (file I/O module start-up); false removes it.
void qeInstallDwgProxyService(bool install);
