// The FFmpeg and SDL2 functions the engine calls, defined here and forwarded to the libraries,
// which are loaded (dlopen) on the first call instead of at program start. Linked directly,
// FFmpeg alone brings about 110 further shared libraries (codecs, network, hardware video) that
// the loader maps and relocates before main(); the editor's window needs none of them until a
// file is opened or played. The program links only the headers of both libraries.
//
// Each library is loaded once with all the functions listed for it; when that fails, every
// call into it throws EngineError with the loader's reason (a missing library, caught where
// the engine's other errors are: "Operation failed: ..." or the player's message). A function
// that frees or closes is only reached after an allocation of the same library succeeded.
// Threads: any; the first call of each library loads it under a function-local static.
#include "core/EngineError.h"

#include <QCoreApplication>
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}
#include <SDL.h>

namespace {

// The sonames the headers were compiled for (the ABI the calls below assume).
#define LAZY_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// Calls a function of one library, X(function) for each, loaded together.
#define LAZY_AVUTIL(X)                                                                          \
    X(av_dict_free) X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)         \
    X(av_free) X(av_freep) X(av_log_set_level) X(av_malloc) X(av_max_alloc) X(av_rescale)       \
    X(av_rescale_q) X(av_strerror)
#define LAZY_AVCODEC(X)                                                                         \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_get_side_data) X(av_packet_move_ref)       \
    X(av_packet_unref) X(avcodec_alloc_context3) X(avcodec_descriptor_get)                      \
    X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context)                   \
    X(avcodec_receive_frame) X(avcodec_send_packet)
#define LAZY_AVFORMAT(X)                                                                        \
    X(av_find_best_stream) X(av_find_input_format) X(av_read_frame) X(avformat_alloc_context)   \
    X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input)                 \
    X(avio_alloc_context) X(avio_context_free)
#define LAZY_SWRESAMPLE(X) X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_init)
#define LAZY_SDL2(X)                                                                            \
    X(SDL_CloseAudioDevice) X(SDL_InitSubSystem) X(SDL_LockAudioDevice) X(SDL_OpenAudioDevice)   \
    X(SDL_PauseAudioDevice) X(SDL_QuitSubSystem) X(SDL_SetHint) X(SDL_UnlockAudioDevice)

#define LAZY_FIELD(function) decltype(&::function) function = nullptr;
#define LAZY_RESOLVE(function) function = resolve<decltype(&::function)>(#function);

// One library's handle and functions. The handle stays open for the process's life: the
// functions may run until the end (the player's callback thread, the history deleter).
class Library {
public:
    explicit Library(const char *Soname) : m_soname(Soname)
    {
        m_handle = dlopen(Soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            m_error = QString::fromLocal8Bit(dlerror());
    }

    // Throws EngineError when the library or one of its functions was not found.
    void check() const
    {
        if (!m_error.isEmpty())
            throw EngineError(QCoreApplication::translate(
                                  "TAudioLibrary", "The library %1 cannot be loaded: %2")
                                  .arg(QString::fromLatin1(m_soname), m_error));
    }

protected:
    template <typename Function>
    Function resolve(const char *Name)
    {
        if (!m_handle)
            return nullptr;
        void *address = dlsym(m_handle, Name);
        if (!address && m_error.isEmpty())
            m_error = QString::fromLocal8Bit(dlerror());
        return reinterpret_cast<Function>(address);
    }

private:
    const char *m_soname;
    void *m_handle = nullptr;
    QString m_error;
};

#define LAZY_LIBRARY(Class, Soname, List)                                                       \
    struct Class : Library {                                                                    \
        List(LAZY_FIELD)                                                                        \
        Class() : Library(Soname) { List(LAZY_RESOLVE) }                                        \
        static const Class &get()                                                               \
        {                                                                                       \
            static const Class library;                                                         \
            library.check();                                                                    \
            return library;                                                                     \
        }                                                                                       \
    };

LAZY_LIBRARY(AvUtil, LAZY_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), LAZY_AVUTIL)
LAZY_LIBRARY(AvCodec, LAZY_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), LAZY_AVCODEC)
LAZY_LIBRARY(AvFormat, LAZY_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), LAZY_AVFORMAT)
LAZY_LIBRARY(SwResample, LAZY_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
             LAZY_SWRESAMPLE)
LAZY_LIBRARY(Sdl2, "libSDL2-2.0.so.0", LAZY_SDL2)

} // namespace

// libavutil
AVFrame *av_frame_alloc() { return AvUtil::get().av_frame_alloc(); }
void av_frame_free(AVFrame **frame) { AvUtil::get().av_frame_free(frame); }
void av_frame_unref(AVFrame *frame) { AvUtil::get().av_frame_unref(frame); }
void av_free(void *ptr) { AvUtil::get().av_free(ptr); }
void av_freep(void *ptr) { AvUtil::get().av_freep(ptr); }
void av_log_set_level(int level) { AvUtil::get().av_log_set_level(level); }
int av_dict_set(AVDictionary **pm, const char *key, const char *value, int flags)
{
    return AvUtil::get().av_dict_set(pm, key, value, flags);
}
void av_dict_free(AVDictionary **m) { AvUtil::get().av_dict_free(m); }
void *av_malloc(size_t size) { return AvUtil::get().av_malloc(size); }
void av_max_alloc(size_t max) { AvUtil::get().av_max_alloc(max); }
int av_strerror(int errnum, char *errbuf, size_t errbuf_size)
{
    return AvUtil::get().av_strerror(errnum, errbuf, errbuf_size);
}
int64_t av_rescale(int64_t a, int64_t b, int64_t c) { return AvUtil::get().av_rescale(a, b, c); }
int64_t av_rescale_q(int64_t a, AVRational bq, AVRational cq)
{
    return AvUtil::get().av_rescale_q(a, bq, cq);
}

// libavcodec
AVPacket *av_packet_alloc() { return AvCodec::get().av_packet_alloc(); }
void av_packet_free(AVPacket **pkt) { AvCodec::get().av_packet_free(pkt); }
uint8_t *av_packet_get_side_data(const AVPacket *pkt, enum AVPacketSideDataType type, size_t *size)
{
    return AvCodec::get().av_packet_get_side_data(pkt, type, size);
}
void av_packet_move_ref(AVPacket *dst, AVPacket *src) { AvCodec::get().av_packet_move_ref(dst, src); }
void av_packet_unref(AVPacket *pkt) { AvCodec::get().av_packet_unref(pkt); }
AVCodecContext *avcodec_alloc_context3(const AVCodec *codec)
{
    return AvCodec::get().avcodec_alloc_context3(codec);
}
const AVCodecDescriptor *avcodec_descriptor_get(enum AVCodecID id)
{
    return AvCodec::get().avcodec_descriptor_get(id);
}
void avcodec_free_context(AVCodecContext **avctx) { AvCodec::get().avcodec_free_context(avctx); }
int avcodec_open2(AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options)
{
    return AvCodec::get().avcodec_open2(avctx, codec, options);
}
int avcodec_parameters_to_context(AVCodecContext *codec, const AVCodecParameters *par)
{
    return AvCodec::get().avcodec_parameters_to_context(codec, par);
}
int avcodec_receive_frame(AVCodecContext *avctx, AVFrame *frame)
{
    return AvCodec::get().avcodec_receive_frame(avctx, frame);
}
int avcodec_send_packet(AVCodecContext *avctx, const AVPacket *avpkt)
{
    return AvCodec::get().avcodec_send_packet(avctx, avpkt);
}

// libavformat
int av_find_best_stream(AVFormatContext *ic, enum AVMediaType type, int wanted_stream_nb,
                        int related_stream, const AVCodec **decoder_ret, int flags)
{
    return AvFormat::get().av_find_best_stream(ic, type, wanted_stream_nb, related_stream,
                                               decoder_ret, flags);
}
const AVInputFormat *av_find_input_format(const char *short_name)
{
    return AvFormat::get().av_find_input_format(short_name);
}
int av_read_frame(AVFormatContext *s, AVPacket *pkt) { return AvFormat::get().av_read_frame(s, pkt); }
AVFormatContext *avformat_alloc_context() { return AvFormat::get().avformat_alloc_context(); }
void avformat_close_input(AVFormatContext **s) { AvFormat::get().avformat_close_input(s); }
int avformat_find_stream_info(AVFormatContext *ic, AVDictionary **options)
{
    return AvFormat::get().avformat_find_stream_info(ic, options);
}
int avformat_open_input(AVFormatContext **ps, const char *url, const AVInputFormat *fmt,
                        AVDictionary **options)
{
    return AvFormat::get().avformat_open_input(ps, url, fmt, options);
}
AVIOContext *avio_alloc_context(unsigned char *buffer, int buffer_size, int write_flag,
                                void *opaque, int (*read_packet)(void *, uint8_t *, int),
                                int (*write_packet)(void *, uint8_t *, int),
                                int64_t (*seek)(void *, int64_t, int))
{
    return AvFormat::get().avio_alloc_context(buffer, buffer_size, write_flag, opaque,
                                              read_packet, write_packet, seek);
}
void avio_context_free(AVIOContext **s) { AvFormat::get().avio_context_free(s); }

// libswresample
int swr_alloc_set_opts2(struct SwrContext **ps, AVChannelLayout *out_ch_layout,
                        enum AVSampleFormat out_sample_fmt, int out_sample_rate,
                        AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt,
                        int in_sample_rate, int log_offset, void *log_ctx)
{
    return SwResample::get().swr_alloc_set_opts2(ps, out_ch_layout, out_sample_fmt,
                                                 out_sample_rate, in_ch_layout, in_sample_fmt,
                                                 in_sample_rate, log_offset, log_ctx);
}
int swr_convert(struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in,
                int in_count)
{
    return SwResample::get().swr_convert(s, out, out_count, in, in_count);
}
void swr_free(struct SwrContext **s) { SwResample::get().swr_free(s); }
int swr_init(struct SwrContext *s) { return SwResample::get().swr_init(s); }

// SDL2
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { Sdl2::get().SDL_CloseAudioDevice(dev); }
int SDL_InitSubSystem(Uint32 flags) { return Sdl2::get().SDL_InitSubSystem(flags); }
void SDL_LockAudioDevice(SDL_AudioDeviceID dev) { Sdl2::get().SDL_LockAudioDevice(dev); }
SDL_AudioDeviceID SDL_OpenAudioDevice(const char *device, int iscapture,
                                      const SDL_AudioSpec *desired, SDL_AudioSpec *obtained,
                                      int allowed_changes)
{
    return Sdl2::get().SDL_OpenAudioDevice(device, iscapture, desired, obtained, allowed_changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on)
{
    Sdl2::get().SDL_PauseAudioDevice(dev, pause_on);
}
void SDL_QuitSubSystem(Uint32 flags) { Sdl2::get().SDL_QuitSubSystem(flags); }
SDL_bool SDL_SetHint(const char *name, const char *value) { return Sdl2::get().SDL_SetHint(name, value); }
void SDL_UnlockAudioDevice(SDL_AudioDeviceID dev) { Sdl2::get().SDL_UnlockAudioDevice(dev); }
