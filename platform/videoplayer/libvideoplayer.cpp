/*
 * Turns the first decodable picture of a video into a small image file and reports the video's
 * length. The FFmpeg libraries are opened at run time: one macro list yields both the table of
 * function pointers and the code that fills it, and library calls then go through av().
 * getVidoeThumbnail therefore checks loadedVideoApi() before it touches anything else. It then
 * opens the container, refuses oversized frames, probes, picks a stream, decodes one frame, scales
 * it and saves it. Contexts, packet and frame are held by unique_ptr, so an early return releases
 * them.
 */
#include "platform/videoplayer/libvideoplayer.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QtDebug>

#include <dlfcn.h>

#include <memory>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// The decoding libraries are loaded when the first video is read rather than when the program starts: linked to
// the program, they and the hundred-odd libraries they need made every start of the client spend about a fifth of
// a second in the dynamic loader.
#define TIVORA_VIDEO_CALLS(X)                                                                                          \
    X(avutil, av_strerror)                                                                                             \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_dict_set_int)                                                                                         \
    X(avutil, av_dict_free)                                                                                            \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, av_find_best_stream)                                                                                   \
    X(avformat, av_read_frame)                                                                                         \
    X(swscale, sws_getContext)                                                                                         \
    X(swscale, sws_scale)                                                                                              \
    X(swscale, sws_freeContext)

struct VideoApi
{
// decltype takes each pointer's type from the FFmpeg headers, so a call through the table is
// type-checked like a direct one.
#define TIVORA_VIDEO_MEMBER(library, name) decltype(&::name) name = nullptr;
    TIVORA_VIDEO_CALLS(TIVORA_VIDEO_MEMBER)
#undef TIVORA_VIDEO_MEMBER
};

// The outcome of the one load attempt. The pointers in api may be called only when ok is true;
// otherwise error holds the cause and some of them may be null.
struct LoadedVideoApi
{
    VideoApi api;
    bool ok = false;
    QString error;
};

// Loaded once, on first use, by whichever thread comes first; the libraries stay loaded for the life of the process.
const LoadedVideoApi &loadedVideoApi()
{
    // The initializer of a static runs once even when several threads arrive together. A failure
    // is kept too: later calls get the same error without another attempt.
    static const LoadedVideoApi loaded = [] {
        LoadedVideoApi result;
        auto open = [&result](const char *file) {
            // RTLD_LOCAL keeps their symbols out of the global scope: nothing else in the process binds to them.
            void *handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
            // Only the first failure is recorded, so a later library that fails does not overwrite
            // it.
            if (!handle && result.error.isEmpty()) {
                const char *why = ::dlerror();
                result.error = why ? QString::fromLocal8Bit(why) : QStringLiteral("cannot load %1").arg(file);
            }
            return handle;
        };
        // The file name carries the major version of the headers used for the build: major N opens
        // libavutil.so.N. Struct fields are read directly below, and their layout is only stable
        // within one major version.
        void *const avutil = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
        void *const avcodec = open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
        void *const avformat = open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
        void *const swscale = open("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR));
        if (!avutil || !avcodec || !avformat || !swscale)
            return result;
        // target refers to the table's member, whose own type is what the untyped result of dlsym
        // is cast to.
        auto resolve = [&result](void *handle, const char *name, auto &target) {
            void *symbol = ::dlsym(handle, name);
            if (!symbol) {
                result.error = QStringLiteral("missing symbol %1").arg(QLatin1String(name));
                return false;
            }
            target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(symbol);
            return true;
        };
        result.ok = true;
// After one missing name the && skips the remaining lookups, so error names the first missing
// symbol and the members after it stay null.
#define TIVORA_VIDEO_RESOLVE(library, name) result.ok = result.ok && resolve(library, #name, result.api.name);
        TIVORA_VIDEO_CALLS(TIVORA_VIDEO_RESOLVE)
#undef TIVORA_VIDEO_RESOLVE
        return result;
    }();
    return loaded;
}

#undef TIVORA_VIDEO_CALLS

// Only called once loadedVideoApi() has succeeded.
const VideoApi &av()
{
    return loadedVideoApi().api;
}

// A file whose video stream yields no picture within this many packets is treated as undecodable.
constexpr int kMaxPackets = 5000;
// A video whose frames have more pixels than this is refused before any frame is decoded: one frame alone would
// take hundreds of megabytes (the bound of the client's pictures).
constexpr qint64 kMaxFramePixels = 64LL * 1024 * 1024;
// The thumbnail fits into a square of this side (its shape kept, never enlarged); it is scaled while the frame is
// converted, so no full-size image is made.
constexpr int kMaxThumbnailSide = 1280;

// These deleters call through av() as well, so an owner may be filled only after the load has
// succeeded. avformat_close_input wants the address of a pointer and nulls it; the by-value
// parameter serves for that, as unique_ptr gives up its own copy.
struct FormatCloser
{
    void operator()(AVFormatContext *context) const { av().avformat_close_input(&context); }
};
struct CodecCloser
{
    void operator()(AVCodecContext *context) const { av().avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame *frame) const { av().av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket *packet) const { av().av_packet_free(&packet); }
};
struct ScaleFree
{
    void operator()(SwsContext *context) const { av().sws_freeContext(context); }
};

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Whole seconds, rounded to the nearest, from the container's length or else the stream's; 0 when
// neither is known. The container counts in units of 1/AV_TIME_BASE, which is a microsecond:
// 2500000 gives 3 and 2499999 gives 2.
qint64 durationSeconds(const AVFormatContext *format, const AVStream *stream)
{
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return (format->duration + AV_TIME_BASE / 2) / AV_TIME_BASE;
    // The stream counts in its own time base: 75000 ticks of 1/30000 second are 2.5 seconds, which
    // round to 3.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return qRound64(stream->duration * av_q2d(stream->time_base));
    return 0;
}

// Shrinks and converts in one swscale pass; the image is null when its memory or the scaler cannot
// be had.
QImage toImage(const AVFrame *frame)
{
    // 1920 x 1080 becomes 1280 x 720. 640 x 480 would grow to 1280 x 960, so boundedTo brings it
    // back to 640 x 480. 5000 x 1 scales to 1280 x 0, which expandedTo lifts to 1280 x 1.
    const QSize size =
        QSize(frame->width, frame->height)
            .boundedTo(
                QSize(frame->width, frame->height).scaled(kMaxThumbnailSide, kMaxThumbnailSide, Qt::KeepAspectRatio))
            .expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    std::unique_ptr<SwsContext, ScaleFree> scale(
        av().sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), size.width(),
                            size.height(), AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return QImage();
    // The scaler writes straight into the image's memory, and packed RGB needs just one plane. The
    // stride has to be bytesPerLine() because QImage pads rows to four bytes: 1278 pixels are 3834
    // bytes but take up 3836.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    av().sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

// Sends packets of the stream until the decoder gives a picture; flushes the decoder at the end of the file.
bool decodeFirstFrame(AVFormatContext *format, AVCodecContext *codec, int streamIndex, AVFrame *frame, QString &cause)
{
    std::unique_ptr<AVPacket, PacketFree> packet(av().av_packet_alloc());
    if (!packet) {
        cause = QStringLiteral("out of memory");
        return false;
    }
    bool draining = false;
    // Packets of other streams, such as sound, count towards the limit too.
    for (int packets = 0; packets < kMaxPackets; ++packets) {
        if (!draining) {
            const int read = av().av_read_frame(format, packet.get());
            // A read error is treated like the end of the file. The null packet starts draining,
            // in which the decoder hands out frames it was still holding back.
            if (read < 0) {
                draining = true;
                av().avcodec_send_packet(codec, nullptr);
            } else {
                if (packet->stream_index == streamIndex)
                    av().avcodec_send_packet(codec, packet.get());
                // The packet holds a reference to its data, which has to be dropped before the
                // next read reuses it, also when the packet belonged to another stream.
                av().av_packet_unref(packet.get());
            }
        }
        // Asking after each read keeps the decoder's input free to accept the next packet.
        const int got = av().avcodec_receive_frame(codec, frame);
        if (got == 0)
            return true;
        // EAGAIN means that the decoder wants more input, which is normal until draining starts;
        // from then on there is none to give, so it ends the search just as AVERROR_EOF does.
        // Other codes are decoding errors and are reported with their own text.
        if (got != AVERROR(EAGAIN) || draining) {
            cause = got == AVERROR_EOF || got == AVERROR(EAGAIN) ? QStringLiteral("no decodable video frame")
                                                                 : avError(got);
            return false;
        }
    }
    cause = QStringLiteral("no video frame within %1 packets").arg(kMaxPackets);
    return false;
}

} // namespace

// Returns true only when the thumbnail has been written. duration is assigned as the last step, so
// on failure the caller's value is left as it was.
bool LibVideoPlayer::getVidoeThumbnail(const QString &videoPath, const QString &thumbnailPath, qint64 &duration)
{
    // Logs the length of the video's path instead of the path itself, and returns false so that a
    // failing step is a single return statement.
    auto fail = [&](const QString &cause) {
        qWarning().noquote() << "LibVideoPlayer::getVidoeThumbnail: a video of a path of" << videoPath.size()
                             << "chars failed:" << cause;
        return false;
    };

    const LoadedVideoApi &loaded = loadedVideoApi();
    if (!loaded.ok)
        return fail(QStringLiteral("the video libraries cannot be loaded: %1").arg(loaded.error));

    AVFormatContext *opened = nullptr;
    const QByteArray path = QFile::encodeName(videoPath);
    // On failure avformat_open_input leaves opened null, so there is nothing to own until the
    // check below has passed.
    int result = av().avformat_open_input(&opened, path.constData(), nullptr, nullptr);
    if (result < 0)
        return fail(avError(result));
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    // The size the container declares, before the probe decodes anything; a stream whose size only decoding
    // tells is bounded by the decoders' own limit below.
    auto tooLarge = [](const AVCodecParameters *parameters) {
        // The cast makes the product 64 bits wide before it is formed. 8192 x 8192 is exactly
        // 67108864 and passes, 8193 x 8192 is refused, and an undeclared size of 0 x 0 passes.
        return qint64(parameters->width) * parameters->height > kMaxFramePixels;
    };
    auto refusal = [](const AVCodecParameters *parameters) {
        return QStringLiteral("refused: its frames are %1 x %2 pixels, more than %3")
            .arg(parameters->width)
            .arg(parameters->height)
            .arg(kMaxFramePixels);
    };
    // The video streams are all checked, not just the one chosen later, because the probe may
    // decode frames of any of them.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *parameters = format->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && tooLarge(parameters))
            return fail(refusal(parameters));
    }
    {
        // The frames the probe decodes are bounded too.
        std::vector<AVDictionary *> options(format->nb_streams, nullptr);
        // The probe takes an array with one dictionary per stream and leaves the options it did
        // not use in them, so they are freed afterwards whatever the result.
        for (AVDictionary *&streamOptions : options)
            av().av_dict_set_int(&streamOptions, "max_pixels", kMaxFramePixels, 0);
        result = av().avformat_find_stream_info(format.get(), options.empty() ? nullptr : options.data());
        for (AVDictionary *&streamOptions : options)
            av().av_dict_free(&streamOptions);
    }
    if (result < 0)
        return fail(avError(result));

    const AVCodec *decoder = nullptr;
    // Passing decoder makes the search look for a stream that can be decoded, so a video without a
    // matching decoder also ends as "no video stream".
    const int streamIndex = av().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return fail(QStringLiteral("no video stream"));
    const AVStream *stream = format->streams[streamIndex];
    // The probe may have filled in a size that the container did not declare, so the bound is
    // tested again.
    if (tooLarge(stream->codecpar))
        return fail(refusal(stream->codecpar));

    std::unique_ptr<AVCodecContext, CodecCloser> codec(av().avcodec_alloc_context3(decoder));
    if (!codec)
        return fail(QStringLiteral("out of memory"));
    result = av().avcodec_parameters_to_context(codec.get(), stream->codecpar);
    // A stream whose frames grow past the bound while decoding is refused by the decoder itself.
    codec->max_pixels = kMaxFramePixels;
    // The decoder is opened only when it has taken over the stream's parameters; the check below
    // covers both calls.
    if (result >= 0)
        result = av().avcodec_open2(codec.get(), decoder, nullptr);
    if (result < 0)
        return fail(avError(result));

    std::unique_ptr<AVFrame, FrameFree> frame(av().av_frame_alloc());
    if (!frame)
        return fail(QStringLiteral("out of memory"));
    QString cause;
    if (!decodeFirstFrame(format.get(), codec.get(), streamIndex, frame.get(), cause))
        return fail(cause);

    const QImage image = toImage(frame.get());
    if (image.isNull())
        return fail(QStringLiteral("the frame cannot be converted to an image"));
    const QByteArray suffix = QFileInfo(thumbnailPath).suffix().toLower().toLatin1();
    // The suffix picks the format, in lower case, so "a.PNG" is written as png. Without a suffix,
    // or with one Qt cannot write, the data is JPEG and the file name stays as given.
    const bool known = !suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix);
    QImageWriter writer(thumbnailPath, known ? suffix : QByteArray("jpg"));
    if (!writer.write(image))
        return fail(QStringLiteral("cannot write %1: %2").arg(thumbnailPath, writer.errorString()));

    duration = durationSeconds(format.get(), stream);
    return true;
}
