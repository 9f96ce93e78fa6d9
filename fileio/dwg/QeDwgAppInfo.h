#pragma once

// The application-information record of R18 and later drawings (who saved
// the file last), with the values this engine would write for itself, and
// the run-time classes of the DWG writers: present so that the class tree is
// complete, none of them creates an object (drawings are only read).

#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct QeAppInfoRecord
{
  QeAppInfoRecord();

  uint32_t classVersion = 2;
  QeString name;
  uint32_t secondWord = 3;
  std::array<uint8_t, 16> firstBlock{};
  QeString version;
  std::array<uint8_t, 16> secondBlock{};
  QeString comment;
  std::array<uint8_t, 16> thirdBlock{};
  QeString productData;

  // The engine's four version bytes.
  static constexpr int kVersionBytes[4] = {3, 9, 0, 0};
  static QeString defaultVersionText();
  static QeString defaultProductData();
};

// Reads the 2010-and-later form of the section into the record. Texts go
// through `readString` (the loader's file-string reader).
using QeDwgFileStringReader = std::function<QeString(QeStreamBuf* pStream)>;
void qeReadAppInfoR24(QeStreamBuf* pStream, QeAppInfoRecord& record, QeDwgFileStringReader readString);

// Pads the stream with the first (n - position mod n) filler bytes when the
// position is not a multiple of n; answers the position after that.
uint64_t padStreamToMultiple(QeStreamBuf* pStream, uint32_t n, const std::vector<uint8_t>& filler);

// The writer classes "QeDwgFileWriter" (parent "QeDwgFileController", or the
// root class while that is not registered), "QeDwgR18FileWriter",
// "QeDwgR24FileWriter", "QeDwgR27FileWriter", in parent-first order;
// eQeExtendedError when registered twice, eQeNotInitializedYet when removed
// unregistered.
void qeDwgWriterInitClasses();
void qeDwgWriterUninitClasses();
class QeRxClass;
QeRxClass* qeDwgFileWriterClass();
QeRxClass* qeDwgR18FileWriterClass();
QeRxClass* qeDwgR24FileWriterClass();
QeRxClass* qeDwgR27FileWriterClass();
