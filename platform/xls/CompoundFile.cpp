/*
 * Lays out a compound file in one buffer: the header, the stream's sectors, one directory sector,
 * the FAT and, when the header cannot list the whole FAT, the DIFAT. BuildCompoundFile first
 * settles how many sectors each part takes, because the start ids follow from those counts, then
 * fills the FAT table and writes the parts in place. Sector ids count from the sector after the
 * header. The Put helpers write little-endian on any host and check no bounds.
 */
#include "platform/xls/CompoundFile.h"

#include <stdexcept>

namespace platform {

namespace {

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kSector = 512;
constexpr size_t kIdsPerSector = kSector / 4;
constexpr size_t kHeaderDifat = 109;
constexpr size_t kMiniCutoff = 4096;

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutDirEntry(std::uint8_t* e, const std::u16string& name, std::uint8_t type, std::uint32_t child,
                 std::uint32_t start, std::uint64_t size) {
  // The name field holds 32 UTF-16 units, one of them the closing null. The length stored at
  // offset 64 is in bytes and counts that null: "Root Entry" gives (10 + 1) * 2 = 22.
  if (name.size() > 31) throw std::length_error("compound file entry name too long");
  for (size_t i = 0; i < name.size(); ++i) Put16(e + 2 * i, static_cast<std::uint16_t>(name[i]));
  Put16(e + 64, name.empty() ? 0 : static_cast<std::uint16_t>((name.size() + 1) * 2));
  e[66] = type;
  e[67] = 1;  // black
  Put32(e + 68, kNoStream);
  Put32(e + 72, kNoStream);
  Put32(e + 76, child);
  Put32(e + 116, start);
  Put32(e + 120, static_cast<std::uint32_t>(size));
  Put32(e + 124, static_cast<std::uint32_t>(size >> 32));
}

}  // namespace

std::vector<std::uint8_t> BuildCompoundFile(const std::u16string& streamName,
                                            std::vector<std::uint8_t> stream) {
  if (stream.size() < kMiniCutoff) stream.resize(kMiniCutoff, 0);
  if (stream.size() > 0xFFFFFFFFull) throw std::length_error("stream too large for a compound file");
  const size_t streamSectors = (stream.size() + kSector - 1) / kSector;
  const size_t dirSectors = 1;

  // The FAT covers every sector, its own and the DIFAT's included.
  size_t fatSectors = 0, difatSectors = 0;
  // The FAT also describes its own sectors, so the counts are worked out again until they settle.
  // For a 4096-byte stream, 8 + 1 sectors need one FAT sector, the resulting 10 still need one,
  // and the loop ends.
  for (;;) {
    size_t total = streamSectors + dirSectors + fatSectors + difatSectors;
    size_t needFat = (total + kIdsPerSector - 1) / kIdsPerSector;
    // Past the header's 109 ids, a DIFAT sector lists 127 more and keeps its last slot for the
    // link: 236 FAT sectors need one, 237 need two.
    size_t needDifat =
        needFat > kHeaderDifat ? (needFat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  const size_t dirStart = streamSectors;
  const size_t fatStart = dirStart + dirSectors;
  const size_t difatStart = fatStart + fatSectors;
  const size_t totalSectors = difatStart + difatSectors;

  // Slots past the last sector of the file keep the free mark.
  std::vector<std::uint32_t> fat(fatSectors * kIdsPerSector, kFreeSect);
  for (size_t i = 0; i < streamSectors; ++i)
    fat[i] = i + 1 < streamSectors ? static_cast<std::uint32_t>(i + 1) : kEndOfChain;
  fat[dirStart] = kEndOfChain;
  for (size_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSect;
  for (size_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifSect;

  std::vector<std::uint8_t> out((1 + totalSectors) * kSector, 0);
  std::uint8_t* h = out.data();
  const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) h[i] = signature[i];
  Put16(h + 24, 0x003E);
  Put16(h + 26, 0x0003);
  Put16(h + 28, 0xFFFE);
  Put16(h + 30, 9);
  Put16(h + 32, 6);
  Put32(h + 44, static_cast<std::uint32_t>(fatSectors));
  Put32(h + 48, static_cast<std::uint32_t>(dirStart));
  Put32(h + 56, kMiniCutoff);
  // The padding leaves nothing below the cutoff, so the mini FAT chain is empty.
  Put32(h + 60, kEndOfChain);
  Put32(h + 68, difatSectors ? static_cast<std::uint32_t>(difatStart) : kEndOfChain);
  Put32(h + 72, static_cast<std::uint32_t>(difatSectors));
  for (size_t i = 0; i < kHeaderDifat; ++i)
    Put32(h + 76 + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(fatStart + i) : kFreeSect);

  auto sector = [&](size_t id) { return out.data() + (1 + id) * kSector; };
  std::copy(stream.begin(), stream.end(), sector(0));

  std::uint8_t* dir = sector(dirStart);
  PutDirEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
  PutDirEntry(dir + 128, streamName, 2, kNoStream, 0, stream.size());
  // Four 128-byte entries fill the sector. The two unused ones need explicit links, since a zero
  // there would name entry 0, the root.
  for (int i = 2; i < 4; ++i) {
    std::uint8_t* e = dir + 128 * i;
    Put32(e + 68, kNoStream);
    Put32(e + 72, kNoStream);
    Put32(e + 76, kNoStream);
  }

  for (size_t i = 0; i < fat.size(); ++i) Put32(sector(fatStart) + 4 * i, fat[i]);

  size_t nextFat = kHeaderDifat;
  for (size_t d = 0; d < difatSectors; ++d) {
    std::uint8_t* s = sector(difatStart + d);
    for (size_t i = 0; i < kIdsPerSector - 1; ++i, ++nextFat)
      Put32(s + 4 * i, nextFat < fatSectors ? static_cast<std::uint32_t>(fatStart + nextFat) : kFreeSect);
    Put32(s + 4 * (kIdsPerSector - 1),
          d + 1 < difatSectors ? static_cast<std::uint32_t>(difatStart + d + 1) : kEndOfChain);
  }
  return out;
}

}  // namespace platform
