#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 16-bit mono PCM WAV files: the tone the telephone network plays, and the
// recordings the tests measure.
namespace WavFile {

// Writes `durationMs` of a sine tone of `frequencyHz` at `amplitude` (0..1 of full
// scale). False when the file could not be written.
bool WriteTone(const std::string& path, int frequencyHz, double amplitude, int durationMs,
               int sampleRate = 8000);

struct Samples {
    int sampleRate = 0;
    std::vector<int16_t> data;
};

// Reads a 16-bit mono PCM file. A recording that is still being written (its
// sizes not yet filled in) is read up to the end of the file.
bool Read(const std::string& path, Samples* out);

// Root mean square of samples [begin, end) of `samples`, in sample units.
double Rms(const std::vector<int16_t>& samples, size_t begin, size_t end);

}  // namespace WavFile
