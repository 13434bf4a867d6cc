#pragma once
// The amplitudes 2 |X_j| / n, j = 0..n/2, of both wires of a channel's block at once, for any n
// from 1 to 2048. The two real wires make one complex signal z = w0 + i w1, whose transform Z
// of length n (all n bins) holds both spectra:
//   W0_k = (Z_k + conj Z_{n-k}) / 2,   W1_k = (Z_k - conj Z_{n-k}) / 2i.
// A power-of-two n goes straight through a transform of its length; every other n through a
// chirp of all n bins, whose input and bins fit one cycle of 4096 together for every n up to
// 2048 (from 1025 to 1536 two or three pieces on a 2048 cycle cost less, and are taken), so the
// cost is much the same at every length.
#include <cstdint>
#include <vector>

#include "dsp/any_length_transform.h"

class PairSpectrum {
  public:
    explicit PairSpectrum(unsigned n);

    unsigned length() const { return n_; }

    // Writes amplitudes0[0..n/2] of wire0[0..n-1] and amplitudes1[0..n/2] of wire1[0..n-1].
    void Amplitudes(const int16_t* wire0, const int16_t* wire1, double* amplitudes0, double* amplitudes1);

  private:
    void Transform(const int16_t* wire0, const int16_t* wire1);
    void Unpack(double* amplitudes0, double* amplitudes1) const;

    unsigned n_;
    AnyLengthTransform transform_;
    std::vector<double> inRe_, inIm_, outRe_, outIm_;
};
