// The sound libmpv decoded to a wav file (audio output "pcm"), read back so
// tests can hear which tone each speaker carries.
#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace melvora::test {

struct Stereo {
  int rate = 0;
  std::vector<double> left, right;
};

// Reads 16-bit stereo PCM from a wav file, tolerating a header whose sizes
// were never filled in. Rate 0 when the file is missing or of another kind.
Stereo readWav(const QString& path);

// Amplitude of one frequency in a block of samples (Goertzel).
double toneLevel(const std::vector<double>& samples, std::size_t from, std::size_t count, int rate, double hz);

}  // namespace melvora::test
