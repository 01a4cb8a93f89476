// Feeds arbitrary bytes as the command line of tarvelo-cli: NUL separates the arguments, which
// go through the same decoding and parsing as in the tool.
#include "cli/CliArguments.h"
#include "cli/UsageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray line(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QList<QByteArray> arguments = line.split('\0');
    try {
        const CliArguments parsed = CliArguments::parse(CliArguments::decode(arguments));
        (void)parsed.steps.size();
    } catch (const UsageError &error) {
        (void)error.message().size();
    }
    return 0;
}
