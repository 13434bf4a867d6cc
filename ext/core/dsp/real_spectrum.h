#pragma once
// The amplitudes 2 |X_j| / n, j = 0..n/2, of n real samples, for any n from 1 to 2048, at much
// the same cost for every n: an even n goes through the complex transform of its n/2 pairs of
// samples (a power-of-two one where n/2 is a power of two, else through a chirp), unpacked;
// an odd n through a chirp of the first (n + 1)/2 bins.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/any_length_transform.h"
#include "dsp/chirp_transform.h"

class RealSpectrum {
  public:
    explicit RealSpectrum(unsigned n);

    unsigned length() const { return n_; }

    // Writes amplitudes[0..n/2] of samples[0..n-1].
    void Amplitudes(const int16_t* samples, double* amplitudes);

  private:
    void PairsTransform(const int16_t* samples);
    void UnpackEven(double* amplitudes) const;

    unsigned n_;
    std::unique_ptr<AnyLengthTransform> pairs_;    // even n: the n/2 pairs of samples
    std::unique_ptr<ChirpTransform> chirp_;        // odd n
    std::vector<double> rootRe_, rootIm_;          // exp(-2 pi i k / n), k <= n/2 (even n)
    std::vector<double> inRe_, inIm_, outRe_, outIm_;
};
