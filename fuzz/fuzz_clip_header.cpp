// Feeds arbitrary bytes to the reading of a pasted clip, as another program may put them on the
// clipboard, for documents of every channel count.
#include "document/ClipImage.h"
#include "core/EngineError.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray clip = QByteArray::fromRawData(reinterpret_cast<const char *>(Data),
                                                    qsizetype(Size));
    for (uint16_t channels = 0; channels <= 8; ++channels) {
        try {
            const ClipImage image(clip, channels);
            if (image.Samples()) {
                // Whatever the header says, the samples handed out lie inside the clip.
                const int64_t bytes = int64_t(image.Frames()) * channels * image.Kind().bytes();
                const auto *first = static_cast<const char *>(image.Samples());
                if (first + bytes > clip.constData() + clip.size())
                    std::abort();
                int64_t sum = 0;
                for (int64_t i = 0; i < bytes; ++i)
                    sum += first[i];
                (void)sum;
            }
        } catch (const EngineError &) {
        }
    }
    return 0;
}
