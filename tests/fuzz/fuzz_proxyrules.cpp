// libFuzzer target: the proxy rules that read outside text. The first line is a host, the
// rest a no_proxy value; the whole input is also a Proxy-Status value a proxy sent.
#include "Require.h"
#include "curl/ProxyMark.h"
#include "proxy/NoProxy.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto mark = ProxyMark::fromProxyStatus(input))
        require(mark->marker == "Proxy-Status: " + input.trimmed(),
                "the marker is not the header as it came");
    if (const auto mark = ProxyMark::fromServer(input, false, 500))
        require(mark->unreachable, "tinyproxy's own 500 does not say it could not connect");
    require(!ProxyMark::fromServer(input, true, 500), "a reply passed on counts as the proxy's");

    const QString text = QString::fromUtf8(input);
    const qsizetype newline = text.indexOf(u'\n');
    const QString host = newline < 0 ? text : text.left(newline);
    const QString noProxy = newline < 0 ? QString() : text.mid(newline + 1);
    const bool exempt = noProxyMatches(host, noProxy);
    require(!host.isEmpty() || !exempt, "an empty host is exempt");
    require(host.isEmpty() || noProxyMatches(host, QStringLiteral("*")),
            "* alone does not exempt every host");
    // One more entry can only exempt more; "*" counts only alone.
    require(!exempt || noProxy == QStringLiteral("*")
                    || noProxyMatches(host, noProxy + QStringLiteral(",x")),
            "an added entry took one away");
    const bool plain = !host.isEmpty() && !host.contains(u',') && !host.contains(u' ')
            && !host.contains(u'\t');
    require(!plain || noProxyMatches(host, host), "a host is not exempt by its own name");
    return 0;
}
