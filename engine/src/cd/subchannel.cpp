#include "cd/subchannel.h"

namespace tessaly {

void Subchannel::interleave(const uint8_t* deinterleaved, uint8_t* interleaved) {
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t value = 0;
        for (size_t channel = 0; channel < 8; ++channel) {
            const uint8_t bit = (deinterleaved[channel * channelBytes + i / 8] >> (7 - i % 8)) & 1;
            value |= uint8_t(bit << (7 - channel));
        }
        interleaved[i] = value;
    }
}

void Subchannel::deinterleave(const uint8_t* interleaved, uint8_t* deinterleaved) {
    for (size_t channel = 0; channel < 8; ++channel)
        for (size_t byte = 0; byte < channelBytes; ++byte) {
            uint8_t value = 0;
            for (size_t bit = 0; bit < 8; ++bit)
                value |= uint8_t(((interleaved[byte * 8 + bit] >> (7 - channel)) & 1) << (7 - bit));
            deinterleaved[channel * channelBytes + byte] = value;
        }
}

uint16_t Subchannel::qCrc(const uint8_t* q) {
    uint16_t crc = 0;
    for (size_t i = 0; i < 10; ++i) {
        crc ^= uint16_t(q[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return uint16_t(~crc);
}

bool Subchannel::qCrcMatches(const uint8_t* q) {
    return qCrc(q) == uint16_t(q[10] << 8 | q[11]);
}

void Subchannel::storeQCrc(uint8_t* q, uint16_t crc) {
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
}

std::optional<uint32_t> Subchannel::fromBcd(uint8_t value) {
    if ((value >> 4) > 9 || (value & 0x0F) > 9)
        return std::nullopt;
    return (value >> 4) * 10u + (value & 0x0F);
}

void Subchannel::writeMsf(uint8_t* out, uint32_t frames) {
    out[0] = toBcd(frames / 4500);
    out[1] = toBcd(frames / 75 % 60);
    out[2] = toBcd(frames % 75);
}

std::optional<uint32_t> Subchannel::readMsf(const uint8_t* in) {
    const auto minutes = fromBcd(in[0]);
    const auto seconds = fromBcd(in[1]);
    const auto frames = fromBcd(in[2]);
    if (!minutes || !seconds || !frames || *seconds > 59 || *frames > 74)
        return std::nullopt;
    return (*minutes * 60 + *seconds) * 75 + *frames;
}

} // namespace tessaly
