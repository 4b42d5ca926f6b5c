// libFuzzer target: hostile command lines. Arguments are separated by NUL bytes.
#include "LaunchOptions.h"
#include "Require.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList args {QStringLiteral("vantrel")};
    for (const QByteArray &arg :
            QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        args.append(QString::fromUtf8(arg));

    const ParseOutcome outcome = parseOptions(args);
    if (outcome.action != ParseOutcome::Run) {
        require(!outcome.text.isEmpty(), "refused or answered without a message");
        return 0;
    }
    const LaunchOptions &options = outcome.options;
    if (options.host) {
        require(checkHostOption(*options.host).isEmpty(), "accepted a host it would refuse");
        for (const QChar c : *options.host)
            require(!c.isSpace() && c != u'/' && c.category() != QChar::Other_Control,
                    "an accepted host can change the request line");
    }
    if (options.proxyMode && *options.proxyMode == Inet::icNamedProxy) {
        require(!options.proxy.host.isEmpty(), "a named proxy without a host");
        require(options.proxy.port != 0, "a named proxy with a bad port");
    }
    require(!options.verbose || options.check, "--verbose accepted without --check");
    return 0;
}
