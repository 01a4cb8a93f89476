#pragma once
// TStoreFrames: the one reader and writer of a store's samples for everything above the store:
// views, player, writers, measuring and converting operations, the index scans. Knows how a
// store of each kind holds its samples (interleaved, after the store file's header) and hands
// them out in the store's own type, as floats (full scale 1.0) or on the 16-bit scale; every
// conversion between the kinds is SampleConvert's. Nobody else computes a byte offset.
//
// Two units: frames (Channels samples each) for whole-frame readers, and sample indexes
// (frame × Channels + channel) for the player and the waveform, which count in samples. Whatever
// lies outside the store (before its start, past its end or past a bound) reads as silence.
//
// Reads go through the file with pread, never through the store's mapped windows, so any thread
// may read; a small value, made where it is needed. The store (or the descriptor) must outlive it.
#include "core/StoreKind.h"

#include <cstddef>
#include <cstdint>

class TLargeFile;

class TStoreFrames {
public:
    static constexpr int64_t Unbounded = INT64_MAX;

    // Over Store, of Channels (>= 1) channels: reads through TLargeFile::ReadStream, writes
    // through TLargeFile::WriteBlock. A read or write that fails throws the store's EngineError.
    TStoreFrames(TLargeFile &Store, int Channels);
    // Read-only over Fd, an open store file of Kind and Channels channels of which the first
    // Frames frames are read (Unbounded: as far as the file goes, for a file still being
    // written). The descriptor stays the caller's. A read that fails reads as silence.
    TStoreFrames(int Fd, TStoreKind Kind, int Channels, int64_t Frames = Unbounded);

    TStoreKind Kind() const { return m_kind; }
    int Channels() const { return m_channels; }

    // ---- Whole frames, interleaved ----

    // Count frames from frame First in the store's own type (Count × Channels samples of Kind()
    // at Out). The number of frames read from the store (from First on, or from 0 when First is
    // negative).
    int64_t Read(int64_t First, int64_t Count, void *Out) const;
    // The same as floats: a 16-bit sample v as v / 32768 exactly, a float as it is.
    int64_t ReadFloats(int64_t First, int64_t Count, float *Out) const;
    // The first Channels (<= Channels()) channels of Count frames as floats, channel after
    // channel (Out[c × Count + i]).
    void ReadChannels(int64_t First, int Count, int Channels, float *Out) const;
    // Writes Count frames of floats from frame First as samples of the store's kind: a float
    // store takes them as they are, a 16-bit store each v × 32768 rounded to nearest (ties to
    // even) and clipped, NaN as 0. Frames past the store's end are left out.
    void WriteFloats(int64_t First, int64_t Count, const float *In);
    // Writes Count frames in the store's own type (Count × Channels samples of Kind() at In)
    // from frame First. Over a store frames past its end are left out; over a descriptor (a
    // take being recorded) the file grows to hold them. Throws EngineError with the system's
    // message (ENOSPC, EFBIG: the disk is full) when they cannot all be written.
    void Write(int64_t First, int64_t Count, const void *In);

    // ---- Single samples by sample index ----

    // Count samples from sample First in the store's own type; the number read from the store.
    int64_t ReadSamples(int64_t First, int64_t Count, void *Out) const;
    // The same on the 16-bit scale: a 16-bit store's own values, a float store's v × 32768
    // rounded to nearest and clipped, NaN as 0 (for drawing).
    int64_t ReadSamples16(int64_t First, int64_t Count, int16_t *Out) const;

private:
    // Samples [First, First + Count) of the store's kind into Out, silence outside the store.
    int64_t readOwn(int64_t First, int64_t Count, void *Out) const;
    // ReadChannels over samples of the store's own type.
    template <typename Sample>
    void readChannels(int64_t First, int Count, int Channels, float *Out) const;

    TLargeFile *m_store = nullptr;
    int m_fd = -1;
    TStoreKind m_kind;
    int m_channels = 1;
    int64_t m_samples = 0;  // samples readable (bound × channels)
};
