// Writes the tiny seed corpora of the disc-format fuzzers: Nero images (new and old layout), ECM files of every
// record type, and TOC sheets.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cd/cd_sector.h"

using namespace tessaly;

namespace {

void save(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Appends the low `bytes` bytes of value, highest first: 2352 in two bytes becomes 0x09 0x30. Bits
// above them are dropped.
void be(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Two tracks (Mode 1 user data, audio with a stored pregap) of `frames` sectors each.
std::vector<uint8_t> nrg(bool old, uint32_t frames) {
    // Track 1 takes 2048 bytes a sector and track 2 takes 2352, one track after the other, so
    // three frames give 13200 bytes.
    std::vector<uint8_t> out(size_t(frames) * (2048 + 2352), 0x5A);
    std::vector<uint8_t> cue, dao(14, 0);
    const uint8_t points[][4] = {{0x41, 0, 0, 0}, {0x41, 1, 0, 0}, {0x41, 1, 1, 0},
                                 {0x01, 2, 0, 0}, {0x01, 2, 1, 0}, {0x01, 0xAA, 1, 0}};
    for (const auto& p : points) {
        cue.insert(cue.end(), p, p + 4);
        be(cue, p[1] == 2 ? frames : 0, 4);
    }
    dao.insert(dao.end(), {0, 1, 1, 2});
    // Each row holds the sector size, then the byte offsets of index 0, index 1 and the end. With
    // three frames track 2 gets 6144, 8496 and 13200; the one sector between the first two is its
    // pregap.
    const uint64_t offsets[2][4] = {{2048, 0, 0, uint64_t(frames) * 2048},
                                    {2352, uint64_t(frames) * 2048, uint64_t(frames) * 2048 + 2352, out.size()}};
    for (int t = 0; t < 2; ++t) {
        dao.insert(dao.end(), 12, 0);
        be(dao, offsets[t][0], 2);
        dao.insert(dao.end(), {uint8_t(t == 0 ? 0x00 : 0x07), 0, 0, 1});
        for (int k = 1; k < 4; ++k)
            be(dao, offsets[t][k], old ? 4 : 8);
    }
    // Has to be taken before any chunk is appended, because the footer points a reader at the
    // first chunk.
    const uint64_t first = out.size();
    auto chunk = [&](const char* id, const std::vector<uint8_t>& body) {
        out.insert(out.end(), id, id + 4);
        be(out, body.size(), 4);
        out.insert(out.end(), body.begin(), body.end());
    };
    chunk(old ? "CUES" : "CUEX", cue);
    std::vector<uint8_t> daoBody;
    // The table opens with its own length, which counts these four bytes too: the new layout has
    // 102 bytes of table, so 106 is written here and again in the chunk header.
    be(daoBody, dao.size() + 4, 4);
    daoBody.insert(daoBody.end(), dao.begin(), dao.end());
    chunk(old ? "DAOI" : "DAOX", daoBody);
    chunk("END!", {});
    // The footer ends the file: NER5 with a 64-bit offset, or NERO with a 32-bit one.
    out.insert(out.end(), {'N', 'E', 'R', uint8_t(old ? 'O' : '5')});
    be(out, first, old ? 4 : 8);
    return out;
}

// Plain bytes, two Mode 1 sectors, one Mode 2 Form 1 and one Form 2 sector.
std::vector<uint8_t> ecm() {
    std::vector<uint8_t> out = {'E', 'C', 'M', 0}, decoded;
    std::vector<uint8_t> user(2324, 0x33), sector(2352);
    const uint8_t form1[8] = {0, 0, 8, 0, 0, 0, 8, 0}, form2[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
    // The low two bits are the record type and the bits above them the count less one, here 15.
    // Bit 7 announces another count byte, a zero that adds nothing.
    out.insert(out.end(), {uint8_t(0x80 | (15 & 0x1F) << 2), 0}); // 16 plain bytes
    out.insert(out.end(), 16, 0x11);
    decoded.insert(decoded.end(), 16, 0x11);
    out.push_back(uint8_t(1 | 1 << 2)); // two Mode 1 sectors
    for (uint32_t lba = 0; lba < 2; ++lba) {
        cdsector::buildMode1(sector.data(), lba, user.data());
        // Only the address and the 2048 user bytes are stored, since sync, mode, EDC and ECC can
        // be rebuilt from them; `decoded` takes all 2352 bytes.
        out.insert(out.end(), sector.begin() + 12, sector.begin() + 15);
        out.insert(out.end(), sector.begin() + 16, sector.begin() + 2064);
        decoded.insert(decoded.end(), sector.begin(), sector.end());
    }
    for (int type = 2; type <= 3; ++type) {
        out.push_back(uint8_t(type));
        if (type == 2)
            cdsector::buildMode2Form1(sector.data(), 2, form1, user.data());
        else
            cdsector::buildMode2Form2(sector.data(), 3, form2, user.data());
        // One of the two equal subheader copies is stored, then 2048 or 2324 data bytes. The
        // decoded form starts at byte 16, so it is 2336 bytes long.
        out.insert(out.end(), sector.begin() + 16, sector.begin() + 20);
        out.insert(out.end(), sector.begin() + 24, sector.begin() + (type == 2 ? 2072 : 2348));
        decoded.insert(decoded.end(), sector.begin() + 16, sector.end());
    }
    // The end marker is type 0 with a count of 32 one bits: five from the first byte, seven from
    // each of the next three and six from the last.
    out.insert(out.end(), {0xFC, 0xFF, 0xFF, 0xFF, 0x3F});
    // The checksum covers the decoded output, 16 + 2 * 2352 + 2 * 2336 = 9392 bytes, and is stored
    // lowest byte first.
    const uint32_t edc = cdsector::edc(decoded.data(), decoded.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(edc >> (8 * i)));
    return out;
}

std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: format_seeds NRG_DIR ECM_DIR TOC_DIR\n");
        return 2;
    }
    for (int i = 1; i < 4; ++i)
        std::filesystem::create_directories(argv[i]);
    const std::filesystem::path nrgDir = argv[1], ecmDir = argv[2], tocDir = argv[3];
    save(nrgDir / "new.nrg", nrg(false, 3));
    save(nrgDir / "old.nrg", nrg(true, 3));
    save(ecmDir / "mixed.ecm", ecm());
    save(tocDir / "mixed.toc",
         text("CD_ROM\nCATALOG \"0123456789012\"\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"x\" } }\n"
              "TRACK MODE1_RAW\nNO COPY\nDATAFILE \"a.bin\" #0 00:00:10\nZERO 00:00:02\n"
              "TRACK AUDIO\nISRC \"USABC1234567\"\nFILE \"b.bin\" SWAP #2352 0 00:00:20\nSTART 00:00:05\n"
              "TRACK AUDIO\nPREGAP 00:00:03\nAUDIOFILE \"c.wav\" 588 1176\nSILENCE 588\nINDEX 00:00:01\n"
              "TRACK MODE2_FORM_MIX\nDATAFILE \"d.bin\"\nSTART\nDATAFILE \"d.bin\" 4672\n"));
    return 0;
}
