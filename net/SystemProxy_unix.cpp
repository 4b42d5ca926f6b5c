#include "SystemProxy.h"

#include <QLibrary>

#include <proxy.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// libproxy, loaded the first time the desktop's settings are asked for: the check and a
// direct or named proxy never need it, and they start faster without one more library.
struct LibProxy
{
    decltype(&px_proxy_factory_new) factoryNew = nullptr;
    decltype(&px_proxy_factory_get_proxies) getProxies = nullptr;
    decltype(&px_proxy_factory_free) factoryFree = nullptr;

    LibProxy()
    {
        QLibrary library(u"proxy"_s, 1);
        if (!library.load())
            return;
        factoryNew
                = reinterpret_cast<decltype(factoryNew)>(library.resolve("px_proxy_factory_new"));
        getProxies = reinterpret_cast<decltype(getProxies)>(
                library.resolve("px_proxy_factory_get_proxies"));
        factoryFree
                = reinterpret_cast<decltype(factoryFree)>(library.resolve("px_proxy_factory_free"));
    }

    bool ok() const { return factoryNew && getProxies && factoryFree; }
};

} // namespace

// The environment first, as every Unix tool reads it; then the desktop's settings
// (GNOME, KDE, PAC) through libproxy.
SystemProxy systemProxyFor(const QString &url)
{
    const auto fromEnvironment = proxyFromEnvironment(
            url, [](const char *name) { return QString::fromLocal8Bit(std::getenv(name)); });
    if (fromEnvironment)
        return *fromEnvironment;

    static const LibProxy px;
    // Without libproxy the desktop's settings cannot be read; the route says so.
    SystemProxy answer {QString(), px.ok() ? u"libproxy"_s : u"libproxy なし"_s};
    pxProxyFactory *factory = px.ok() ? px.factoryNew() : nullptr;
    if (!factory)
        return answer;
    char **proxies = px.getProxies(factory, url.toUtf8().constData());
    // The first entry is the one to use; the rest are fallbacks we do not try silently.
    if (proxies && proxies[0] && QByteArrayView(proxies[0]) != "direct://")
        answer.proxy = QString::fromUtf8(proxies[0]);
    for (char **p = proxies; p && *p; ++p)
        std::free(*p);
    std::free(proxies);
    px.factoryFree(factory);
    return answer;
}
