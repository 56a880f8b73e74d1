// The engine side of bench/engine/run-benchmark.sh: makes a CD image of a chosen size, and runs one operation
// at a time so that the script can measure each process's time and peak memory.
//
//   engine_bench generate <folder> <megabytes> [iso] bench.cue + one BIN per track: data (the ISO's blocks as
//                                                   Mode 1 sectors, or generated), then five audio tracks
//   engine_bench read|hash|extract|compress ...    one operation; prints "elapsed_ms <n>" and the record
#include "cd/cd_sector.h"
#include "ops/engine_api.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tessaly;

// A raw CD sector, and equally 588 stereo samples of 16-bit audio.
constexpr size_t sectorBytes = 2352;

// User data that compresses roughly like a game's: text and tables, stretches of already compressed assets,
// and empty sectors.
void fillUserData(std::mt19937& random, uint8_t* out, uint32_t kind) {
    static const char* words[] = {"SPRITE", "TEXTURE", "LEVEL_", "MODEL",  "SOUND",  "SCRIPT", "0000", "FFFF",
                                  "\r\n",   "  ",      "struct", "return", "player", "enemy",  "score"};
    // Callers draw kind from 0 to 9, so about 60% of the stretches are text, 30% random bytes that
    // do not compress, and 10% zeros.
    if (kind < 6) {
        size_t pos = 0;
        while (pos < 2048) {
            // The modulus must equal the number of words in the table.
            const char* word = words[random() % 15];
            // The bound is checked for each character because the last word is usually cut off at
            // the end of the sector.
            for (size_t i = 0; word[i] && pos < 2048; ++i)
                out[pos++] = static_cast<uint8_t>(word[i]);
            // About one word in eight is followed by a random byte, which breaks up long repeats.
            if (random() % 8 == 0 && pos < 2048)
                out[pos++] = static_cast<uint8_t>(random());
        }
    } else if (kind < 9) {
        for (size_t i = 0; i < 2048; ++i)
            out[i] = static_cast<uint8_t>(random());
    } else {
        std::memset(out, 0, 2048);
    }
}

void writeDataTrack(const std::filesystem::path& path, uint32_t frames, const std::filesystem::path& iso) {
    std::ofstream out(path, std::ios::binary);
    std::ifstream blocks(iso, std::ios::binary);
    // A fixed seed makes every run write the same bytes, so results from different runs can be
    // compared.
    std::mt19937 random(1);
    std::vector<uint8_t> sector(sectorBytes);
    uint8_t user[2048];
    uint32_t kind = 0;
    for (uint32_t lba = 0; lba < frames; ++lba) {
        if (!iso.empty()) {
            blocks.read(reinterpret_cast<char*>(user), sizeof user);
        } else {
            // Files span many sectors: keep one kind of content for a while.
            if (lba % 64 == 0)
                kind = random() % 10;
            fillUserData(random, user, kind);
        }
        // Wraps the 2048 user bytes into a full 2352-byte sector; the track starts at LBA 0, so
        // the loop counter serves as the address.
        cdsector::buildMode1(sector.data(), lba, user);
        out.write(reinterpret_cast<const char*>(sector.data()), sectorBytes);
    }
}

// The file holds the pregap as silence and then `frames` sectors of sound, so its length is the
// sum of the two.
void writeAudioTrack(const std::filesystem::path& path, uint32_t pregap, uint32_t frames, uint32_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(seed);
    std::vector<uint8_t> silence(size_t(pregap) * sectorBytes);
    out.write(reinterpret_cast<const char*>(silence.data()), std::streamsize(silence.size()));
    std::vector<uint8_t> pcm(size_t(frames) * sectorBytes);
    // Seeds 2 to 6 give 330, 440, 110, 220 and 330 Hz.
    const double base = 110.0 * (1 + seed % 4);
    double phase[4] = {};
    // Four bytes make one stereo sample: two for the left channel, two for the right.
    for (size_t i = 0; i < pcm.size() / 4; ++i) {
        const double t = double(i) / 44100.0;
        // A few notes changing every half second, with an envelope and some noise: music-like enough for FLAC.
        const int note = int(t * 2) % 8;
        // Falls from 1.0 at the start of each note to about 0.48 at its end, then jumps back with
        // the next note.
        const double envelope = 0.4 + 0.6 * std::exp(-std::fmod(t, 0.5) * 4);
        double sample = 0;
        for (int h = 0; h < 4; ++h) {
            // The phase is accumulated instead of computed from t, so the wave carries on without
            // a jump when the note changes its frequency.
            phase[h] += 2 * M_PI * base * (1 + note / 8.0) * (h + 1) / 44100.0;
            sample += std::sin(phase[h]) / (h + 1);
        }
        const double noise = (double(random() % 2001) - 1000) / 1000.0;
        // The four harmonics add up to at most 1 + 1/2 + 1/3 + 1/4, about 2.08, so the peak stays
        // near 19,050 and fits in 16 bits. The right channel has 80% of the left one's tone and
        // the same noise, which leaves the channels closely related, as in much real music.
        const auto l = static_cast<int16_t>(envelope * 9000 * sample + noise * 300);
        const auto r = static_cast<int16_t>(envelope * 8000 * sample * 0.9 + noise * 300);
        // Samples are stored low byte first.
        pcm[4 * i] = uint8_t(l), pcm[4 * i + 1] = uint8_t(uint16_t(l) >> 8);
        pcm[4 * i + 2] = uint8_t(r), pcm[4 * i + 3] = uint8_t(uint16_t(r) >> 8);
    }
    out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size()));
}

int generate(const std::filesystem::path& folder, uint64_t megabytes, const std::filesystem::path& iso) {
    std::filesystem::create_directories(folder);
    // For 100 MB this is 42,517 sectors: 25,510 for data and 3,401 for each of the five audio
    // tracks.
    const uint64_t frames = megabytes * 1000000 / sectorBytes;
    const auto dataFrames =
        static_cast<uint32_t>(iso.empty() ? frames * 6 / 10 : std::filesystem::file_size(iso) / 2048);
    // An ISO sets the size of the data track only; the audio still follows the requested
    // megabytes.
    const auto audioFrames = static_cast<uint32_t>(frames * 4 / 10 / 5);
    std::string sheet = "FILE \"bench (Track 1).bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    writeDataTrack(folder / "bench (Track 1).bin", dataFrames, iso);
    for (uint32_t t = 2; t <= 6; ++t) {
        const std::string name = "bench (Track " + std::to_string(t) + ").bin";
        // The 150 pregap sectors, two seconds at 75 a second, come out of the track's share and
        // match INDEX 01 in the sheet. Adding t gives each track its own length: track 2 of a 100
        // MB image has 3,403 sectors in all.
        writeAudioTrack(folder / name, 150, audioFrames - 150 + t, t);
        sheet += "FILE \"" + name + "\" BINARY\n  TRACK 0" + std::to_string(t) +
                 " AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n";
    }
    std::ofstream(folder / "bench.cue") << sheet;
    return 0;
}

// Runs one engine call and reports it. An unknown operation or too few arguments returns 2 before
// anything is printed.
int operation(int argc, char** argv) {
    const std::string op = argv[1];
    const auto started = std::chrono::steady_clock::now();
    std::string record;
    if (op == "read" && argc >= 3)
        record = EngineApi::read(argv[2]);
    else if (op == "hash" && argc >= 4)
        record = EngineApi::hash(argv[2], argv[3]);
    else if (op == "extract" && argc >= 4)
        record = EngineApi::extract(argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 0, 0);
    else if (op == "compress" && argc >= 5)
        record = EngineApi::compress(argv[2], argv[3], argv[4], 0, 0, 0);
    else
        return 2;
    // Read before the record is parsed, so JSON work and printing stay out of the time.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("elapsed_ms %.1f\n", ms);
    const auto json = nlohmann::json::parse(record);
    if (json.contains("formatted"))
        std::printf("%s\n", json["formatted"].get<std::string>().c_str());
    else
        std::printf("%s\n", json.dump(1).c_str());
    // The exit code tells the calling script whether the engine succeeded, so the record must
    // carry a boolean "success".
    return json["success"].get<bool>() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "generate")
        return generate(argv[2], std::stoull(argv[3]), argc >= 5 ? argv[4] : "");
    // "generate" without a size also lands here and ends with exit code 2, as operation() does not
    // know it.
    if (argc >= 3)
        return operation(argc, argv);
    std::fprintf(stderr, "usage: engine_bench generate <folder> <MB> [iso] | read|hash|extract|compress ...\n");
    return 2;
}
