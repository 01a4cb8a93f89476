/*
 * Implements the BASS-style entry points on top of DecodeChannel and OutputChannel objects.
 * Channel calls look their handle up in one process-wide registry, forward to the channel and
 * record the outcome in the calling thread's error code, which the caller reads on the same
 * thread. Initialisation is tracked per thread as a stack of devices: decoding needs any entry on
 * it, while output needs a -1 entry. Channels report failures by throwing int error codes, which
 * the entry points catch and store.
 */
#include "audio/AudioLibrary.h"

#include "audio/DecodeChannel.h"
#include "audio/OutputChannel.h"

#include <QString>
#include <SDL.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Entry points set this on success as well as on failure, so it reflects the thread's latest call,
// not its latest error.
thread_local int t_error = BASS_OK;
// The pointer is handed to each decoding channel created on this thread; changing it later leaves
// existing channels with the flag they were given.
thread_local const std::atomic<bool> *t_cancel = nullptr;
// Devices this thread initialised and has not freed yet, newest last (0 or -1).
thread_local std::vector<int> t_devices;

// Returns false, which converts to handle 0 where an entry point returns HSTREAM or HPLUGIN.
bool fail(int code)
{
    t_error = code;
    return false;
}

bool succeed()
{
    t_error = BASS_OK;
    return true;
}

// Channels by handle. The lock guards the maps only; a channel is kept alive by the shared
// pointer its caller holds, so a call never runs on a freed channel.
class Registry {
public:
    static Registry &instance()
    {
        static Registry registry;
        return registry;
    }
    DWORD add(std::shared_ptr<DecodeChannel> channel)
    {
        std::lock_guard lock(m_mutex);
        const DWORD handle = nextHandle();
        m_decoders[handle] = std::move(channel);
        return handle;
    }
    // Takes a handle number without registering anything, so an output channel can be built
    // knowing its own handle; until add runs, lookups of that number fail.
    DWORD reserve()
    {
        std::lock_guard lock(m_mutex);
        return nextHandle();
    }
    void add(DWORD handle, std::shared_ptr<OutputChannel> channel)
    {
        std::lock_guard lock(m_mutex);
        m_outputs[handle] = std::move(channel);
    }
    std::shared_ptr<DecodeChannel> decoder(DWORD handle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_decoders.find(handle);
        return it == m_decoders.end() ? nullptr : it->second;
    }
    std::shared_ptr<OutputChannel> output(DWORD handle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_outputs.find(handle);
        return it == m_outputs.end() ? nullptr : it->second;
    }
    // The shared pointers are moved out under the lock. A caller still holding a copy keeps the
    // channel alive, so the channel closes only when the last copy goes.
    bool remove(DWORD handle)
    {
        std::shared_ptr<DecodeChannel> decoder;
        std::shared_ptr<OutputChannel> output;
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_decoders.find(handle); it != m_decoders.end()) {
                decoder = std::move(it->second);
                m_decoders.erase(it);
            } else if (auto out = m_outputs.find(handle); out != m_outputs.end()) {
                output = std::move(out->second);
                m_outputs.erase(out);
            } else {
                return false;
            }
        }
        return true;  // the channel closes here, outside the lock
    }

private:
    // Handles count up from 1 and wrap from 0xFFFFFFFF back to 1, skipping 0 because 0 is the
    // failure value.
    DWORD nextHandle()
    {
        if (++m_last == 0)
            ++m_last;
        return m_last;
    }
    std::mutex m_mutex;
    DWORD m_last = 0;
    std::map<DWORD, std::shared_ptr<DecodeChannel>> m_decoders;
    std::map<DWORD, std::shared_ptr<OutputChannel>> m_outputs;
};

bool threadHasDevice(int device)
{
    for (int d : t_devices)
        if (d == device)
            return true;
    return false;
}

// Sets the error only when the handle is missing; on a hit the caller records BASS_OK itself.
std::shared_ptr<OutputChannel> outputOrFail(DWORD handle)
{
    auto output = Registry::instance().output(handle);
    if (!output)
        t_error = BASS_ERROR_HANDLE;
    return output;
}

} // namespace

bool BASS_Init(int Device, DWORD, DWORD, void *, const void *)
{
    // Device 0 only marks the thread as initialised; SDL is not touched.
    if (Device == 0) {
        t_devices.push_back(0);
        return succeed();
    }
    if (Device != -1)
        return fail(BASS_ERROR_ILLPARAM);
    // Otherwise SDL installs its own SIGINT/SIGTERM handlers and the program no longer ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail(BASS_ERROR_DEVICE);
    t_devices.push_back(-1);
    return succeed();
}

// Undoes the thread's newest BASS_Init: after Init(0) and then Init(-1), the first Free quits SDL
// audio and the second only pops the 0.
bool BASS_Free()
{
    if (t_devices.empty())
        return fail(BASS_ERROR_INIT);
    const int device = t_devices.back();
    t_devices.pop_back();
    if (device == -1)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return succeed();
}

HPLUGIN BASS_PluginLoad(const void *, DWORD)
{
    fail(BASS_ERROR_NOTAVAIL);
    return 0;
}

bool BASS_PluginFree(HPLUGIN)
{
    return fail(BASS_ERROR_HANDLE);
}

HSTREAM BASS_StreamCreateFile(bool Mem, const void *File, QWORD Offset, QWORD Length, DWORD Flags)
{
    if (t_devices.empty())
        return fail(BASS_ERROR_INIT);
    // Only whole files opened by name for decoding are accepted. Without BASS_SAMPLE_FLOAT the
    // channel delivers 16-bit samples, and an int thrown by the constructor becomes the error
    // code.
    if (Mem || !File || Offset != 0 || Length != 0 || !(Flags & BASS_STREAM_DECODE))
        return fail(BASS_ERROR_ILLPARAM);
    const std::string path = (Flags & BASS_UNICODE)
        ? QString::fromUtf16(static_cast<const char16_t *>(File)).toStdString()
        : std::string(static_cast<const char *>(File));
    try {
        const DWORD handle = Registry::instance().add(
            std::make_shared<DecodeChannel>(path, !(Flags & BASS_SAMPLE_FLOAT), t_cancel,
                                            (Flags & BASS_SAMPLE_DEEP) != 0));
        succeed();
        return handle;
    } catch (int code) {
        return fail(code);
    } catch (const std::bad_alloc &) {
        return fail(BASS_ERROR_DECODE);
    }
}

void BASS_SetCancelFlag(const std::atomic<bool> *Flag)
{
    t_cancel = Flag;
}

bool BASS_ChannelGetInfo(DWORD Handle, BASS_CHANNELINFO *Info)
{
    auto decoder = Registry::instance().decoder(Handle);
    if (!decoder || !Info)
        return fail(BASS_ERROR_HANDLE);
    // Four-byte samples mean float output, otherwise 16-bit, and a source readable only once adds
    // BASS_STREAM_BLOCK. The file name pointer stays valid while the registry holds the decoder.
    const DWORD flags = BASS_STREAM_DECODE | (decoder->sampleBytes() == 4 ? BASS_SAMPLE_FLOAT : 0)
        | (decoder->regular() ? 0 : BASS_STREAM_BLOCK);
    *Info = BASS_CHANNELINFO{DWORD(decoder->rate()), DWORD(decoder->channels()), flags, 0,
                             DWORD(decoder->originalBits()) | (decoder->sourceFloat() ? BASS_ORIGRES_FLOAT : 0), 0, 0, decoder->fileName().c_str()};
    return succeed();
}

DWORD BASS_ChannelIsActive(DWORD Handle)
{
    // Decoders are looked up first; an unknown handle returns BASS_ACTIVE_STOPPED with
    // BASS_ERROR_HANDLE set.
    if (auto decoder = Registry::instance().decoder(Handle)) {
        succeed();
        return decoder->active() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
    }
    if (auto output = outputOrFail(Handle)) {
        succeed();
        return output->active() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
    }
    return BASS_ACTIVE_STOPPED;
}

DWORD BASS_ChannelGetData(DWORD Handle, void *Buffer, DWORD Length)
{
    auto decoder = Registry::instance().decoder(Handle);
    if (!decoder) {
        fail(BASS_ERROR_HANDLE);
        return DWORD(-1);
    }
    // Length is cut to whole frames: stereo 16-bit gives frameBytes 4, so Length 1026 asks for 256
    // frames, at most 1024 bytes. Anything under one frame is ILLPARAM.
    const int64_t frameBytes = int64_t(decoder->channels()) * decoder->sampleBytes();
    if (!Buffer || Length < frameBytes) {
        fail(BASS_ERROR_ILLPARAM);
        return DWORD(-1);
    }
    try {
        const int64_t frames = decoder->read(Buffer, Length / frameBytes);
        if (frames == 0) {
            fail(BASS_ERROR_ENDED);
            return DWORD(-1);
        }
        succeed();
        return DWORD(frames * frameBytes);
    } catch (int code) {
        fail(code);
        return DWORD(-1);
    }
}

DWORD BASS_ChannelCopyData(DWORD Handle, int TargetFd, QWORD TargetOffset, DWORD Length,
                           const std::function<void(const char *, size_t)> &Seen)
{
    auto decoder = Registry::instance().decoder(Handle);
    if (!decoder) {
        fail(BASS_ERROR_HANDLE);
        return DWORD(-1);
    }
    const int64_t frameBytes = int64_t(decoder->channels()) * decoder->sampleBytes();
    if (Length < frameBytes) {
        fail(BASS_ERROR_ILLPARAM);
        return DWORD(-1);
    }
    try {
        // A negative count means this channel cannot copy raw, and 0 means the end. Only int codes
        // are caught here, so other exceptions reach the caller.
        const int64_t frames =
            decoder->copyRaw(TargetFd, int64_t(TargetOffset), Length / frameBytes, Seen);
        if (frames <= 0) {
            fail(frames < 0 ? BASS_ERROR_NOTAVAIL : BASS_ERROR_ENDED);
            return DWORD(-1);
        }
        succeed();
        return DWORD(frames * frameBytes);
    } catch (int code) {
        fail(code);
        return DWORD(-1);
    }
}

QWORD BASS_ChannelGetPosition(DWORD Handle, DWORD Mode)
{
    // The mode is checked before the handle, so a bad mode reports ILLPARAM even for an unknown
    // handle.
    if (Mode != BASS_POS_BYTE) {
        fail(BASS_ERROR_ILLPARAM);
        return QWORD(-1);
    }
    if (auto decoder = Registry::instance().decoder(Handle)) {
        succeed();
        return decoder->positionBytes();
    }
    if (auto output = outputOrFail(Handle)) {
        succeed();
        return output->positionBytes();
    }
    return QWORD(-1);
}

QWORD BASS_ChannelGetLength(DWORD Handle, DWORD Mode)
{
    auto decoder = Registry::instance().decoder(Handle);
    // Only decoders have a length; an output handle reports BASS_ERROR_HANDLE.
    if (!decoder || Mode != BASS_POS_BYTE) {
        fail(decoder ? BASS_ERROR_ILLPARAM : BASS_ERROR_HANDLE);
        return QWORD(-1);
    }
    succeed();
    return decoder->lengthBytes();
}

bool BASS_ChannelGetAttribute(DWORD Handle, DWORD Attrib, float *Value)
{
    if (!Value)
        return fail(BASS_ERROR_ILLPARAM);
    // Decoders answer only BASS_ATTRIB_FREQ, and outputs answer only BASS_ATTRIB_VOL.
    if (auto decoder = Registry::instance().decoder(Handle)) {
        if (Attrib != BASS_ATTRIB_FREQ)
            return fail(BASS_ERROR_ILLPARAM);
        *Value = float(decoder->rate());
        return succeed();
    }
    auto output = outputOrFail(Handle);
    if (!output)
        return false;
    if (Attrib != BASS_ATTRIB_VOL)
        return fail(BASS_ERROR_ILLPARAM);
    *Value = output->volume();
    return succeed();
}

bool BASS_ChannelSetAttribute(DWORD Handle, DWORD Attrib, float Value)
{
    // Only output streams take attributes, and the volume is passed on without a range check here.
    auto output = outputOrFail(Handle);
    if (!output)
        return false;
    if (Attrib != BASS_ATTRIB_VOL)
        return fail(BASS_ERROR_ILLPARAM);
    output->setVolume(Value);
    return succeed();
}

bool BASS_StreamFree(HSTREAM Handle)
{
    return Registry::instance().remove(Handle) ? succeed() : fail(BASS_ERROR_HANDLE);
}

HSTREAM BASS_StreamCreate(DWORD Freq, DWORD Chans, DWORD Flags, STREAMPROC *Proc, void *User)
{
    // Needs a -1 entry on this thread's device stack; Init(0) alone is not enough.
    if (!threadHasDevice(-1))
        return fail(BASS_ERROR_INIT);
    // Flags may hold only BASS_SAMPLE_FLOAT; any other bit gives ILLPARAM.
    if (Freq == 0 || Freq > 768000 || Chans < 1 || Chans > 8 || (Flags & ~BASS_SAMPLE_FLOAT) != 0
        || !Proc)
        return fail(BASS_ERROR_ILLPARAM);
    // The handle is reserved first so the channel is constructed with its own number; if
    // construction throws, that number stays unused.
    const DWORD handle = Registry::instance().reserve();
    try {
        Registry::instance().add(
            handle, std::make_shared<OutputChannel>(handle, int(Freq), int(Chans),
                                                    (Flags & BASS_SAMPLE_FLOAT) != 0, Proc, User));
        succeed();
        return handle;
    } catch (int code) {
        return fail(code);
    } catch (const std::bad_alloc &) {
        return fail(BASS_ERROR_DEVICE);  // no memory for the stream: it cannot be played
    }
}

bool BASS_ChannelPlay(DWORD Handle, bool Restart)
{
    auto output = outputOrFail(Handle);
    if (!output)
        return false;
    output->play(Restart);
    return succeed();
}

bool BASS_ChannelStop(DWORD Handle)
{
    auto output = outputOrFail(Handle);
    if (!output)
        return false;
    output->stop();
    return succeed();
}

DWORD BASS_ChannelGetLevel(DWORD Handle)
{
    auto output = outputOrFail(Handle);
    if (!output)
        return DWORD(-1);
    succeed();
    return output->level();
}

bool BASS_ChannelGetPeaks(DWORD Handle, int *Peaks, int Count)
{
    auto output = outputOrFail(Handle);
    if (!output)
        return false;
    // Returns true for any known handle; Peaks and Count go to the channel unchecked here.
    succeed();
    output->peaks(Peaks, Count);
    return true;
}

int BASS_ErrorGetCode()
{
    return t_error;
}
