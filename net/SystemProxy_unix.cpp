#include "SystemProxy.h"

#include <proxy.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

// The environment first, as every Unix tool reads it; then the desktop's settings
// (GNOME, KDE, PAC) through libproxy.
SystemProxy systemProxyFor(const QString &url)
{
    const auto fromEnvironment = proxyFromEnvironment(
            url, [](const char *name) { return QString::fromLocal8Bit(std::getenv(name)); });
    if (fromEnvironment)
        return *fromEnvironment;

    SystemProxy answer {QString(), u"libproxy"_s};
    pxProxyFactory *factory = px_proxy_factory_new();
    if (!factory)
        return answer;
    char **proxies = px_proxy_factory_get_proxies(factory, url.toUtf8().constData());
    // The first entry is the one to use; the rest are fallbacks we do not try silently.
    if (proxies && proxies[0] && QByteArrayView(proxies[0]) != "direct://")
        answer.proxy = QString::fromUtf8(proxies[0]);
    for (char **p = proxies; p && *p; ++p)
        std::free(*p);
    std::free(proxies);
    px_proxy_factory_free(factory);
    return answer;
}
