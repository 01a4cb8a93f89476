#pragma once
// The audio library the decoder and the player talk to: a small C-style surface over FFmpeg
// (decoding files into interleaved 32-bit float or 16-bit samples) and SDL2 (a 16-bit output
// stream pulled through a callback on SDL's own thread). Handles are nonzero 32-bit numbers;
// 0 means failure, and BASS_ErrorGetCode() then gives the calling thread's last error code.
//
// Threads: any thread may call; each handle is meant to be used by one thread at a time, except
// that the output calls may run while the stream callback runs on the library's thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

using DWORD = uint32_t;
using QWORD = uint64_t;
using HSTREAM = DWORD;
using HPLUGIN = DWORD;

// Flags and attribute numbers.
constexpr DWORD BASS_SAMPLE_FLOAT = 0x100;      // decode into 32-bit float samples
// Decode into 32-bit float when the source has more than 16 bits of resolution (integer PCM of
// 17-32 bits, float PCM, lossless codecs of more than 16 bits), else as without
// BASS_SAMPLE_FLOAT; BASS_ChannelGetInfo's flags then say which (BASS_SAMPLE_FLOAT or not).
constexpr DWORD BASS_SAMPLE_DEEP = 0x400;
constexpr DWORD BASS_STREAM_DECODE = 0x200000;  // decode-only channel (no output)
// Set in BASS_CHANNELINFO::origres beside the bits when the source's samples are floats.
constexpr DWORD BASS_ORIGRES_FLOAT = 0x10000;
// Channel info: the source can be read only once, front to back (a FIFO, a pipe, a device):
// nothing may open it a second time or seek in it.
constexpr DWORD BASS_STREAM_BLOCK = 0x100000;
constexpr DWORD BASS_UNICODE = 0x80000000;      // file names are UTF-16
constexpr DWORD BASS_ATTRIB_FREQ = 1;           // sample rate in Hz
constexpr DWORD BASS_ATTRIB_VOL = 2;            // volume 0.0 .. 1.0
constexpr DWORD BASS_POS_BYTE = 0;              // positions and lengths in bytes
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_STREAMPROC_END = 0x80000000;  // stream callback: no more data

// Error codes (BASS_ErrorGetCode).
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_INIT = 1;      // the library is not initialised for this call
constexpr int BASS_ERROR_FILEOPEN = 2;  // the file cannot be opened
constexpr int BASS_ERROR_FORMAT = 3;    // no decodable audio stream in the file
constexpr int BASS_ERROR_HANDLE = 4;    // unknown handle
constexpr int BASS_ERROR_DEVICE = 5;    // the sound output cannot be opened
constexpr int BASS_ERROR_ILLPARAM = 6;  // an argument is out of range
constexpr int BASS_ERROR_DECODE = 7;    // reading or decoding the file failed
constexpr int BASS_ERROR_NOTAVAIL = 8;  // the feature is not available
constexpr int BASS_ERROR_CANCEL = 9;    // the calling thread's cancellation flag was set
constexpr int BASS_ERROR_DEPTH = 10;    // the decoder delivers fewer bits than the file claims
constexpr int BASS_ERROR_ENDED = 45;    // the end of the data has been reached (not a failure)

struct BASS_CHANNELINFO {
    DWORD freq;      // sample rate in Hz
    DWORD chans;     // channel count
    DWORD flags;     // creation flags, and BASS_STREAM_BLOCK for a source read only once
    DWORD ctype;     // 0 here
    DWORD origres;   // bits per sample the source stores, 0 when the codec has no such depth;
                     // with BASS_ORIGRES_FLOAT for float samples
    HPLUGIN plugin;  // 0 here
    DWORD sample;    // 0 here
    const char *filename;  // UTF-8 name of the file; valid while the channel lives
};

// Fills Buffer with up to Length bytes; returns the bytes written, optionally ORed with
// BASS_STREAMPROC_END, or BASS_STREAMPROC_END alone to end the stream. Library thread.
using STREAMPROC = DWORD(HSTREAM Handle, void *Buffer, DWORD Length, void *User);

// Device 0 = no sound output (decoding only), -1 = the default output. Freq, Flags, Win and
// Clsid are accepted for the caller's sake and ignored. Each successful call is balanced by one
// BASS_Free on the same thread.
bool BASS_Init(int Device, DWORD Freq, DWORD Flags, void *Win, const void *Clsid);
bool BASS_Free();
// Plug-ins are not needed (FFmpeg reads every format); always 0 with BASS_ERROR_NOTAVAIL.
HPLUGIN BASS_PluginLoad(const void *File, DWORD Flags);
bool BASS_PluginFree(HPLUGIN Handle);

// Decoding: File is UTF-16 with BASS_UNICODE, else UTF-8. Mem must be false; Offset and Length
// must be 0 (whole file). Flags must include BASS_STREAM_DECODE; with BASS_SAMPLE_FLOAT the
// channel gives 32-bit float, else signed 16-bit: integer sources of 16 bits or less from lossless
// codecs sample for sample, every other source rounded from float (v * 32767, clipped).
// Opening waits at most while the file gives no data (a FIFO without writer) and gives up with
// BASS_ERROR_CANCEL once the calling thread's cancellation flag is set.
HSTREAM BASS_StreamCreateFile(bool Mem, const void *File, QWORD Offset, QWORD Length, DWORD Flags);
// The calling thread's cancellation flag (null = none): decoding channels created on this thread
// afterwards stop opening or decoding with BASS_ERROR_CANCEL once *Flag is true. The flag must
// outlive those channels.
void BASS_SetCancelFlag(const std::atomic<bool> *Flag);
bool BASS_ChannelGetInfo(DWORD Handle, BASS_CHANNELINFO *Info);
// Decoding channel: BASS_ACTIVE_PLAYING until every sample was delivered.
// Output stream: BASS_ACTIVE_PLAYING from BASS_ChannelPlay until the ended stream played out.
DWORD BASS_ChannelIsActive(DWORD Handle);
// Decoding channel: whole frames of interleaved samples, at most Length bytes; (DWORD)-1 on error,
// with BASS_ERROR_ENDED once everything was delivered.
DWORD BASS_ChannelGetData(DWORD Handle, void *Buffer, DWORD Length);
// Decoding channel of 16-bit little-endian PCM read straight from a WAV file: its next whole
// frames, at most Length bytes, copied into TargetFd at byte TargetOffset inside the kernel
// instead of into a buffer; the bytes copied, or (DWORD)-1 with BASS_ERROR_ENDED at the end and
// BASS_ERROR_NOTAVAIL for every other channel (BASS_ChannelGetData reads those). A write to
// TargetFd that fails throws EngineError with the system's message. With Seen, the bytes pass
// through a small buffer, each piece (whole frames) handed to Seen before it is written.
DWORD BASS_ChannelCopyData(DWORD Handle, int TargetFd, QWORD TargetOffset, DWORD Length,
                           const std::function<void(const char *Piece, size_t Bytes)> &Seen = {});
// Bytes delivered (decoding) or heard since the last restart (output); (QWORD)-1 on error.
QWORD BASS_ChannelGetPosition(DWORD Handle, DWORD Mode);
// Decoding channel: estimated total bytes of output (0 when unknown); (QWORD)-1 on error.
QWORD BASS_ChannelGetLength(DWORD Handle, DWORD Mode);
bool BASS_ChannelGetAttribute(DWORD Handle, DWORD Attrib, float *Value);
bool BASS_ChannelSetAttribute(DWORD Handle, DWORD Attrib, float Value);
bool BASS_StreamFree(HSTREAM Handle);

// Output: a 16-bit stream of Chans (1..8) channels at Freq Hz, pulled through Proc. Flags must
// be 0. Needs BASS_Init(-1) first.
HSTREAM BASS_StreamCreate(DWORD Freq, DWORD Chans, DWORD Flags, STREAMPROC *Proc, void *User);
// Restart = true starts again from position 0 with an empty buffer.
bool BASS_ChannelPlay(DWORD Handle, bool Restart);
// Stops the stream; when it returns, the callback is not running and will not be called.
bool BASS_ChannelStop(DWORD Handle);
// Peak magnitude (0..32768, before the volume) of the last ~20 ms heard: left in the low 16 bits, right in the high
// 16 bits (a mono stream gives its one channel in both). 0 when the stream is not playing.
DWORD BASS_ChannelGetLevel(DWORD Handle);
// The same peak for each of the first Count channels (at most 8) into Peaks; false (Peaks
// untouched) for an unknown handle.
bool BASS_ChannelGetPeaks(DWORD Handle, int *Peaks, int Count);

// The calling thread's last error code.
int BASS_ErrorGetCode();
