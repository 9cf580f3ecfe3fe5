/*
 * Builds and parses minimal little-endian RIFF/WAVE files holding 16-bit mono PCM, and measures
 * their loudness. WriteTone assembles a 44-byte header and all the samples in memory, then writes
 * the file in one go. Read walks the chunks that follow the 12-byte RIFF header and needs a PCM,
 * mono, 16-bit "fmt " chunk before the "data" chunk. Rms works on the decoded sample vector that
 * Read fills.
 */
#include "WavFile.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace WavFile {

namespace {

// Writes the low byte first, as WAV requires for every multi-byte field.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds the value from the highest byte down, so in[at] ends up as the low byte; the caller must
// ensure at + 4 <= in.size().
uint32_t Get32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

uint16_t Get16(const std::string& in, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) |
                                 (static_cast<unsigned char>(in[at + 1]) << 8));
}

}  // namespace

bool WriteTone(const std::string& path, int frequencyHz, double amplitude, int durationMs, int sampleRate) {
    // Multiplies in 64 bits before dividing so large rates and durations do not overflow int; e.g.
    // 8000 Hz for 1500 ms gives 12000 samples, or 24000 data bytes.
    const uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(sampleRate) * durationMs / 1000);
    std::string out;
    out += "RIFF";
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of fmt chunk and 8
    // of data chunk header make the 36, plus the sample bytes.
    Put32(out, 36 + count * 2);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, static_cast<uint32_t>(sampleRate));
    // Byte rate is the sample rate times 2 bytes per mono 16-bit sample; the next two fields are
    // block align 2 and 16 bits per sample.
    Put32(out, static_cast<uint32_t>(sampleRate) * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, count * 2);
    const double pi = std::acos(-1.0);
    for (uint32_t i = 0; i < count; ++i) {
        // An amplitude of 1.0 peaks at ±32767; at 440 Hz and 8000 Hz one period spans about 18.2
        // samples.
        double v = amplitude * 32767.0 * std::sin(2.0 * pi * frequencyHz * i / sampleRate);
        // Going through int16_t keeps the two's-complement bit pattern of negative samples when
        // they are stored as uint16_t.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // The stream is false if opening or writing failed.
    return static_cast<bool>(file);
}

bool Read(const std::string& path, Samples* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The first 12 bytes must be "RIFF", a size the code ignores, and "WAVE".
    if (in.size() < 12 || in.compare(0, 4, "RIFF") != 0 || in.compare(8, 4, "WAVE") != 0) return false;
    size_t at = 12;
    bool formatOk = false;
    while (at + 8 <= in.size()) {
        const std::string id = in.substr(at, 4);
        uint32_t size = Get32(in, at + 4);
        at += 8;
        if (id == "fmt ") {
            if (at + 16 > in.size()) return false;
            // Audio format 1 (PCM) is at offset 0, channel count at 2, sample rate at 4 and bits
            // per sample at 14; a later fmt chunk overwrites the result of an earlier one.
            formatOk = Get16(in, at) == 1 && Get16(in, at + 2) == 1 && Get16(in, at + 14) == 16;
            out->sampleRate = static_cast<int>(Get32(in, at + 4));
        } else if (id == "data") {
            if (!formatOk) return false;
            size_t available = in.size() - at;
            // A size of 0, or one past the end of the file, is replaced by whatever bytes remain,
            // which is how a recording still being written is read.
            size_t bytes = (size == 0 || size > available) ? available : size;
            // An odd trailing byte is dropped by the halving.
            out->data.resize(bytes / 2);
            for (size_t i = 0; i < out->data.size(); ++i)
                out->data[i] = static_cast<int16_t>(Get16(in, at + 2 * i));
            return true;
        }
        // Chunks are padded to an even length, so an odd size skips one extra byte.
        at += size + (size & 1);
    }
    return false;
}

double Rms(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    // End is clamped to the vector, and an empty or inverted range returns 0 rather than dividing
    // by zero.
    if (end > samples.size()) end = samples.size();
    if (begin >= end) return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

}  // namespace WavFile
