#pragma once

#include <cstddef>
#include <cstdint>

// Raw CD sector layout: sync, header, EDC and the Reed-Solomon P/Q ECC of Mode 1 and Mode 2 Form 1 sectors.
namespace tessaly::cdsector {

constexpr size_t SectorBytes = 2352;
constexpr size_t SubcodeBytes = 96;
constexpr size_t FrameBytes = SectorBytes + SubcodeBytes; // one CHD CD unit
constexpr size_t SyncBytes = 12;
constexpr size_t EccOffset = 2076; // P parity, then Q parity at 2248
constexpr size_t EccBytes = 276;

extern const uint8_t SyncPattern[SyncBytes];

bool hasSync(const uint8_t* sector);
// True when the P and Q parity bytes match the sector's contents (the address is zeroed for mode 2, as
// the ECC is defined).
bool eccVerify(const uint8_t* sector);
// Computes and stores P then Q parity.
void eccGenerate(uint8_t* sector);
// Zeroes the parity bytes.
void eccClear(uint8_t* sector);

// CD-ROM EDC (CRC-32 variant, reflected polynomial 0xD8018001) over `size` bytes.
uint32_t edc(const uint8_t* data, size_t size, uint32_t crc = 0);

// Writes the BCD minute/second/frame address of a logical block (LBA 0 = 00:02:00).
void writeAddress(uint8_t* sector, uint32_t lba);

// Complete Mode 1 sector: sync, address, mode 1, 2048 user bytes, EDC, zero gap, ECC.
void buildMode1(uint8_t* sector, uint32_t lba, const uint8_t* userData);
// Complete Mode 2 Form 1 sector: sync, address, mode 2, subheader (8 bytes), 2048 user bytes, EDC, ECC.
void buildMode2Form1(uint8_t* sector, uint32_t lba, const uint8_t* subheader, const uint8_t* userData);
// Complete Mode 2 Form 2 sector: sync, address, mode 2, subheader, 2324 user bytes, EDC (no ECC).
void buildMode2Form2(uint8_t* sector, uint32_t lba, const uint8_t* subheader, const uint8_t* userData);

} // namespace tessaly::cdsector
