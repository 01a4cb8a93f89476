// Feeds arbitrary bytes as a store file that the document reopens (undo, redo, recovery): its
// header is taken and the peak index is rebuilt from it, as after every reopen.
#include "core/EngineError.h"
#include "FuzzInput.h"
#include "core/LargeFile.h"
#include "document/WaveFile.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static int argc = 1;
    static char name[] = "fuzz_store_header";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Twavefile doc;

    doc.StoreName = FuzzInput::write(QStringLiteral("store.tmp"), Data, Size);
    try {
        doc.ReopenStore();
        TWaveHeader header{};
        doc.Store->ReadHeader(&header);
        doc.SetHeader(header);
        doc.BuildIndex();
    } catch (const EngineError &) {
    }
    doc.Store.reset();
    return 0;
}
