#include "SystemProxy.h"
#include "NoProxy.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

struct Found
{
    QString name;
    QString value;
};

Found firstSet(
        const std::function<QString(const char *)> &env, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString value = env(name).trimmed();
        if (!value.isEmpty())
            return {QString::fromLatin1(name), value};
    }
    return {};
}

} // namespace

std::optional<SystemProxy> proxyFromEnvironment(
        const QString &url, const std::function<QString(const char *)> &env)
{
    const QUrl target(url);
    const Found proxy = target.scheme() == u"https"_s
            ? firstSet(env, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            : firstSet(env, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
    if (proxy.value.isEmpty())
        return std::nullopt;
    if (const auto exempted = noProxyExempts(url, env))
        return SystemProxy {{}, ProxySource::environment(*exempted)};
    // A value with no scheme names an HTTP proxy, as curl reads it.
    const QString value = proxy.value.contains(u"://"_s) ? proxy.value : u"http://"_s + proxy.value;
    return SystemProxy {{value}, ProxySource::environment(proxy.name)};
}

std::optional<QString> noProxyExempts(
        const QString &url, const std::function<QString(const char *)> &env)
{
    // As curl reads it: the lower-case variable whenever it is set, its value untrimmed.
    QString name = u"no_proxy"_s;
    QString value = env("no_proxy");
    if (value.isNull()) {
        name = u"NO_PROXY"_s;
        value = env("NO_PROXY");
    }
    if (!noProxyMatches(QUrl(url).host(), value))
        return std::nullopt;
    return name;
}
