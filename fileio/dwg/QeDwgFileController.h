#pragma once

// The controllers between the general filer controller and the DWG loaders:
// QeDwgFileController carries the file's section locators, its drawing code
// page and the length-prefixed strings stored outside the bit stream;
// QeDwgInController adds what reading needs (preview, section buffer, raw
// and modular reads from the file stream, CRC seeding and checking).

#include "database/core/QeDbFilerController.h"
#include "fileio/dwg/QeStreamWithCrc.h"

#include <cstdint>
#include <vector>

// Section locators of an R13-R15 file (records 0 to 5).
struct QeDwgSectionLocator
{
  int32_t number = -1;
  uint64_t address = 0;
  uint64_t size = 0;
};

class QeDwgFileSectionsInfo
{
public:
  enum Record
  {
    kHeader = 0,
    kClasses = 1,
    kObjectMap = 2,
    kUnknown3 = 3,
    kMeasurement = 4,
    kUnknown5 = 5,
    kRecordCount = 6
  };
  QeDwgSectionLocator m_locators[kRecordCount];
};

class QeDwgFileController : public QeDbFilerController, public QeDwgFileSectionsInfo
{
  QE_RX_DECLARE_MEMBERS(QeDwgFileController);

public:
  QeDwgFileController() = default;

  // int16 length n (n < 0: 83), then n bytes whose last is a NUL, in the
  // drawing code page.
  virtual QeString rdString16();
  // int32 length n (n < 0: 83), then n bytes all kept, in the default code page.
  virtual QeString rdString32();
  virtual void wrString16(const QeString& text);
  virtual void wrString32(const QeString& text);

  // The drawing code page (DWGCODEPAGE of the file header) that 8-bit texts
  // are read in.
  int codePage() const { return m_codePage; }
  void setCodePage(int codePage) { m_codePage = codePage; }

protected:
  // The stream itself; 'invalid input' when there is none.
  static QeStreamBuf* requireStream(QeStreamBuf* s);

  int m_codePage = 30;  // ANSI_1252
};

class QeDwgInController : public QeDwgFileController
{
  QE_RX_DECLARE_MEMBERS(QeDwgInController);

public:
  QeDwgInController() = default;

  // A preview that cannot be read leaves the buffer empty.
  void readThumbnailAt(QeDbThumbnailBuffer* buffer) override;
  void loadThumbnail(QeDbThumbnailBuffer* buffer) override;
  // The preview at the preview address; raises eQeInvalidInput for one the file cannot
  // hold (address or entries beyond its end, too many entries, an unknown
  // code) and, when the 16-byte sentinels are given, for sentinels that do
  // not match them. No address is no preview.
  void readPreview(QeDbThumbnailBuffer* buffer, const uint8_t* startSentinel = nullptr,
                   const uint8_t* endSentinel = nullptr);

  // Reads n bytes of the stream into the section buffer; n < 0 or more than
  // the stream holds from its position raises eQeInvalidInput.
  uint64_t readSectionBytes(int64_t n);
  std::vector<uint8_t>& sectionBuffer() { return m_sectionBuffer; }

  // Modular numbers from the stream; an over-long number raises eQeDwgFileNeedsRecovery.
  int readModularChar(uint64_t& value);
  int readModularCharSigned(int32_t& value);

  // Raw little-endian reads from the stream.
  uint8_t readRawByte();
  uint16_t readRawUInt16();
  uint32_t readRawUInt32();
  void readRawBytes(void* buffer, uint64_t count);

  // The CRC register of the stream when it is a CRC-16 stream.
  bool isCrcStream() const { return m_crcStream != nullptr; }
  uint16_t sectionCrc() const { return m_crcStream ? m_crcStream->crc : 0; }
  void seedCrc(uint16_t seed)
  {
    if (m_crcStream)
      m_crcStream->crc = seed;
  }
  // eQeCrcMismatch when the register is not 0 (CRC streams only).
  void checkCrcClosed() const;
  // From here on every byte read runs through a CRC-16 register.
  void wrapStreamWithCrc16();

  void setStream(QeStreamBuf* stream) override;

  // Dimension-arrow names of old header sections (DIMBLK, DIMBLK1, DIMBLK2).
  QeString m_dimblk[3];
  int32_t previewAddress() const { return m_previewAddress; }

  // One task of the progress meter at a time, on the meter the host lends
  // for it: its text (a message of the table) and limit, and steps that
  // stop at the limit. Ending a task that is not running does nothing.
  void beginMeterTask(int message, uint64_t limit, const char16_t* argument = nullptr);
  void meterStep(uint64_t steps = 1)
  {
    if (m_meterTask)
      stepMeterTask(steps);
  }
  void endMeterTask();

protected:
  int32_t m_previewAddress = 0;
  std::vector<uint8_t> m_sectionBuffer;
  QeStreamWithCrc16* m_crcStream = nullptr;  // the stream when it is one

private:
  void stepMeterTask(uint64_t steps);

  bool m_meterTask = false;
  uint64_t m_meterLimit = 0;
  uint64_t m_meterSteps = 0;
};

// A count byte n, a code byte, then n bytes most significant first.
class QeDbDwgFiler;
void readCountedValue(QeDbDwgFiler* filer, uint8_t& code, uint64_t& value);

void qeDwgControllerInitClasses();
void qeDwgControllerUninitClasses();
