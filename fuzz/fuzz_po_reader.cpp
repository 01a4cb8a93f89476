// Feeds arbitrary bytes as a translation (.po) file, as a user may drop one into the languages
// folder, then looks texts up in what was loaded.
#include "FuzzInput.h"
#include "translation/TPoTranslator.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static int argc = 1;
    static char name[] = "fuzz_po_reader";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    TPoTranslator translator;
    if (translator.LoadPo(FuzzInput::write(QStringLiteral("fuzz.po"), Data, Size))) {
        (void)translator.translate("main", "Open");
        (void)translator.translate("", "");
        (void)translator.translate(nullptr, "%1 %2", nullptr, 2);
    }
    return 0;
}
