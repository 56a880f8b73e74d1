/*
 * Builds a Nero image in memory in one pass over the tracks. Their sectors go to the front of the
 * image while two side buffers fill up: cue points in disc addresses, track records in file
 * offsets. Both follow the last sector as chunks, reached through the offset in the footer.
 */
#include "nrg_writer.h"

#include <string>

namespace tessaly::fixture {

namespace {

// Most significant byte first: be(out, 0x1234, 4) appends 00 00 12 34.
void be(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Holds two decimal digits, so the value must be 0 to 99: 42 becomes 0x42.
uint8_t bcd(int value) {
    return uint8_t((value / 10) << 4 | value % 10);
}

void chunk(std::vector<uint8_t>& out, const std::string& id, const std::vector<uint8_t>& body) {
    out.insert(out.end(), id.begin(), id.end());
    be(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

std::vector<uint8_t> NrgWriter::write(const std::vector<Track>& tracks, bool old) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> cue;
    std::vector<uint8_t> dao(13 + 1, 0); // MCN and a zero, after the size
    dao.insert(dao.end(), {0x00, 0x01, 1, uint8_t(tracks.size())});
    auto cuePoint = [&](uint8_t control, uint8_t track, uint8_t index, int64_t lba) {
        cue.insert(cue.end(), {uint8_t(control | 1), track, index, 0});
        if (old) {
            // Old cue points count from address -150 in minutes, seconds and 75ths: address 16
            // gives 166, stored as 00 02 16.
            const int64_t f = lba + 150;
            cue.insert(cue.end(), {0, bcd(int(f / 4500)), bcd(int(f / 75 % 60)), bcd(int(f % 75))});
        } else {
            be(cue, static_cast<uint32_t>(static_cast<int32_t>(lba)), 4);
        }
    };
    // Reads the first track, so `tracks` must not be empty.
    cuePoint(tracks.front().mode == 0x07 ? 0x00 : 0x40, 0, 0, -150);
    int64_t lba = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        const uint8_t control = t.mode == 0x07 ? 0x00 : 0x40;
        const uint64_t index0 = out.size();
        out.insert(out.end(), t.data.begin(), t.data.end());
        const uint64_t index1 = index0 + uint64_t(t.storedPregap) * t.sectorBytes;
        // A gap takes disc addresses but no file bytes, so it moves lba and not index1. After 100
        // sectors, a track with a gap of 150 gets INDEX 00 at 100 and INDEX 01 at 250.
        lba += t.gap;
        cuePoint(control, bcd(int(i + 1)), 0, i == 0 ? -150 : lba - t.gap);
        cuePoint(control, bcd(int(i + 1)), 1, lba + t.storedPregap);
        lba += t.data.size() / t.sectorBytes;
        std::vector<uint8_t> record(12, 0);
        be(record, t.sectorBytes, 2);
        record.insert(record.end(), {t.mode, 0, 0, 1});
        be(record, index0, old ? 4 : 8);
        be(record, index1, old ? 4 : 8);
        be(record, out.size(), old ? 4 : 8);
        dao.insert(dao.end(), record.begin(), record.end());
    }
    cuePoint(0x00, 0xAA, 1, lba);
    std::vector<uint8_t> daoBody;
    // The size counts its own 4 bytes: 4 + 18 + 42 = 64 for one track in the new form.
    be(daoBody, dao.size() + 4, 4);
    daoBody.insert(daoBody.end(), dao.begin(), dao.end());

    // Taken before the chunks are appended, since the footer must point at the first of them.
    const uint64_t first = out.size();
    chunk(out, old ? "CUES" : "CUEX", cue);
    chunk(out, old ? "DAOI" : "DAOX", daoBody);
    std::vector<uint8_t> sinf;
    be(sinf, tracks.size(), 4);
    chunk(out, "SINF", sinf);
    chunk(out, "END!", {});
    if (old) {
        out.insert(out.end(), {'N', 'E', 'R', 'O'});
        be(out, first, 4);
    } else {
        out.insert(out.end(), {'N', 'E', 'R', '5'});
        be(out, first, 8);
    }
    return out;
}

} // namespace tessaly::fixture
