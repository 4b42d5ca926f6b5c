#include "SystemProxy.h"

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

bool exempt(const QString &host, const QString &noProxy)
{
    const QString name = host.toLower();
    for (QString entry : noProxy.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == u"*"_s)
            return true;
        if (entry.startsWith(u'['))
            entry = entry.mid(1, entry.indexOf(u']') - 1);
        while (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (name == entry || name.endsWith(u'.' + entry))
            return true;
    }
    return false;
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
    const Found noProxy = firstSet(env, {"no_proxy", "NO_PROXY"});
    if (noProxy.value.isEmpty() || !exempt(QUrl(url).host(), noProxy.value))
        return std::nullopt;
    return noProxy.name;
}
