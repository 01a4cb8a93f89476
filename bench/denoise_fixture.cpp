// The noise reduction's fixture and score for bench/denoise.sh (no engine needed):
//   bench_denoise_fixture make FOLDER SECONDS   clean.wav, white.wav and pink.wav in FOLDER: the
//                                               test suite's synthetic voice, and it in white and
//                                               pink noise 10 dB under it (mono 16-bit 48 kHz)
//   bench_denoise_fixture score CLEAN OUT [LAG] 10 log10(P(clean) / P(out − clean)) in dB, OUT
//                                               read LAG frames later (a tool's delay corrected)
#include "VoiceSignal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a 44-byte header for mono 16-bit 48 kHz PCM, then the samples. Success is judged only by
// whether the file opens and closes; the individual writes are not checked.
bool writeWav(const std::string &Path, const std::vector<float> &Samples)
{
    FILE *file = std::fopen(Path.c_str(), "wb");
    if (!file)
        return false;
    // Two bytes per sample. The RIFF size counts everything after its own field, so it is 36 +
    // data: 48000 samples (1 s) give data 96000 and riff 96036.
    const uint32_t data = uint32_t(Samples.size() * 2), riff = 36 + data, fmtSize = 16;
    const uint32_t rate = 48000, byteRate = 96000;
    const uint16_t format = 1, channels = 1, align = 2, bits = 16;
    std::fwrite("RIFF", 1, 4, file);
    std::fwrite(&riff, 4, 1, file);
    std::fwrite("WAVEfmt ", 1, 8, file);
    std::fwrite(&fmtSize, 4, 1, file);
    std::fwrite(&format, 2, 1, file);
    std::fwrite(&channels, 2, 1, file);
    std::fwrite(&rate, 4, 1, file);
    std::fwrite(&byteRate, 4, 1, file);
    std::fwrite(&align, 2, 1, file);
    std::fwrite(&bits, 2, 1, file);
    std::fwrite("data", 1, 4, file);
    std::fwrite(&data, 4, 1, file);
    for (const float v : Samples) {
        // Scales by 32768 and clamps to the 16-bit range before rounding: 1.0 becomes 32768 and is
        // clamped to 32767, while -1.0 stays -32768.
        const auto s = int16_t(std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, v * 32768.0f))));
        std::fwrite(&s, 2, 1, file);
    }
    return std::fclose(file) == 0;
}

// The 16-bit samples of a WAV file's data chunk, as floats.
std::vector<float> readWav(const std::string &Path)
{
    // Reads the whole file into memory. A file that cannot be opened leaves this empty, and the
    // result is then an empty vector.
    std::vector<char> bytes;
    if (FILE *file = std::fopen(Path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    // Skips the 12-byte RIFF/WAVE preamble, then walks the chunks by their 8-byte id-and-length
    // headers until it finds the data chunk and steps past its header.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t length;
        std::memcpy(&length, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            at += 8;
            break;
        }
        at += 8 + length;
    }
    std::vector<float> samples;
    // Takes every byte pair from the data chunk's start to the end of the file, not the chunk's
    // stated length. A trailing odd byte is dropped.
    for (size_t i = at; i + 1 < bytes.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, &bytes[i], 2);
        samples.push_back(s / 32768.0f);
    }
    return samples;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // The clean voice is written first. Each noisy file mixes that same voice with white or pink
    // noise of equal length, at the 10 passed to mix. Because && short-circuits, the first failed
    // write stops the later ones and the exit code is 1.
    if (mode == "make" && argc == 4) {
        const std::string folder = argv[2];
        const std::vector<float> clean = VoiceSignal::voice(std::atof(argv[3]), 48000);
        const bool ok = writeWav(folder + "/clean.wav", clean)
                        && writeWav(folder + "/white.wav",
                                    VoiceSignal::mix(clean, VoiceSignal::white(clean.size()), 10))
                        && writeWav(folder + "/pink.wav",
                                    VoiceSignal::mix(clean, VoiceSignal::pink(clean.size()), 10));
        return ok ? 0 : 1;
    }
    if (mode == "score" && (argc == 4 || argc == 5)) {
        const std::vector<float> clean = readWav(argv[2]);
        const std::vector<float> out = readWav(argv[3]);
        const long lag = argc == 5 ? std::atol(argv[4]) : 0;
        // aligned has clean's length: aligned[i] = out[i + lag]. With lag 3, aligned[0] is out[3].
        // Positions that fall outside out stay 0, so a negative lag zeroes the first samples and a
        // short OUT zeroes the tail.
        std::vector<float> aligned(clean.size(), 0.0f);
        for (size_t i = 0; i < clean.size(); ++i)
            if (long j = long(i) + lag; j >= 0 && j < long(out.size()))
                aligned[i] = out[size_t(j)];
        std::printf("%.2f\n", VoiceSignal::snrDb(clean, aligned));
        return 0;
    }
    // Any other mode or argument count ends here with exit code 2.
    std::fprintf(stderr, "usage: %s make FOLDER SECONDS | score CLEAN OUT [LAG]\n", argv[0]);
    return 2;
}
