#pragma once
// A channel's block of samples: kBlockSamples per stream (W0, W1, UW, US), 16 KB in all. Most
// channels of a tree never stream, so the block is made the first time it is written to (a
// stream starts, or a reply stores samples) and kept, zeroed when made, until its channel's
// record goes; nothing is freed on the way, so no handler of the dialog thread pays for it twice.
// Until it is made it reads as all zeros, as a block that was made and never filled.
#include <cstdint>
#include <memory>

// Samples of one calibration block, per stream.
constexpr int kBlockSamples = 2048;
constexpr int kStreams = 4;

class SampleBlock {
  public:
    SampleBlock() = default;
    SampleBlock(SampleBlock&&) noexcept = default;
    SampleBlock& operator=(SampleBlock&&) noexcept = default;

    // The stream's samples to write (the block is made if it is not yet there).
    int16_t* operator[](int stream) { return Made()[stream]; }
    // The stream's samples to read; zeros while the block has not been made.
    const int16_t* operator[](int stream) const { return (block_ ? block_[0] : Zeros())[stream]; }

    // Makes the block now, so that the writes that follow do not.
    void Make() { Made(); }
    bool IsMade() const { return block_ != nullptr; }

  private:
    using Streams = int16_t[kStreams][kBlockSamples];

    Streams& Made() {
        if (!block_) block_.reset(new Streams[1]());
        return block_[0];
    }
    static const Streams& Zeros() {
        static const Streams zeros = {};
        return zeros;
    }

    std::unique_ptr<Streams[]> block_;
};
