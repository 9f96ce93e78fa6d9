// The first byte picks the bit count cut from the end; the next bytes pick
// the reads; the whole input is the stream.

#include "fileio/dwg/QeDwgBitStream.h"
#include "fileio/dwg/QeDwgModular.h"
#include "kernel/QeError.h"

#include <cstdlib>

// Runs the input through two readers in turn, a bit stream and then a byte reader. Each accepts
// only its own error codes, and any other QeError aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  QeDwgBitStream s;
  // Cuts 0 to 7 bits so the stream can end inside a byte: 3 bytes with a first byte of 5 leave 24
  // - 5 = 19 bits.
  s.attachBits(data, size * 8 - (data[0] & 7));
  try
  {
    // At most 63 reads, however long the input is.
    for (size_t k = 1; k < size && k < 64; ++k)
    {
      switch (data[k] % 12)
      {
        case 0: s.rdBS(); break;
        case 1: s.rdBL(); break;
        case 2: s.rdBLL(); break;
        case 3: s.rdBD(); break;
        case 4: s.rdDD(2.0); break;
        case 5: s.rdH(); break;
        case 6: s.rdT(); break;
        case 7: s.rdTU(); break;
        case 8: s.rdPoint3d(); break;
        case 9: {
          QeDwgPoint3 a, b;
          readLinePoints(s, a, b);
          break;
        }
        case 10: {
          QeDwgBitBuffer bits;
          s.rdBitsToEnd(bits);
          break;
        }
        default: s.rdBit(); break;
      }
      // A read that returns normally must not leave the position past the end.
      if (s.tell() > s.end())
        std::abort();
    }
  }
  catch (const QeError& error)
  {
    if (error.resultCode() != eQeObjectImproperlyRead)
      std::abort();
  }
  QeDwgByteReader reader(data, size);
  try
  {
    // Only an exception ends this loop, so running out of data has to raise.
    for (;;)
    {
      reader.readModularChar();
      reader.readModularCharSigned();
      reader.readModularShort(5);
    }
  }
  catch (const QeError& error)
  {
    if (error.resultCode() != eQeEndOfFile && error.resultCode() != eQeDwgFileNeedsRecovery)
      std::abort();
  }
  return 0;
}
