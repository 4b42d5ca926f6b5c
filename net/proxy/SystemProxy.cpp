#include "SystemProxy.h"
#include "NoProxy.h"

#include <QRegularExpression>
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
        return SystemProxy {QString(), ProxySource::environment(*exempted)};
    // A value with no scheme names an HTTP proxy, as curl reads it.
    const QString value = proxy.value.contains(u"://"_s) ? proxy.value : u"http://"_s + proxy.value;
    return SystemProxy {value, ProxySource::environment(proxy.name)};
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

QStringList windowsProxyList(const QString &list, const QString &scheme)
{
    // Windows' default proxy port is 80, not libcurl's 1080.
    const auto withPort = [](const QString &proxy) {
        QUrl url(proxy);
        if (url.isValid() && url.port() < 0 && url.scheme() == u"http"_s)
            url.setPort(80);
        return url.isValid() ? url.toString() : proxy;
    };
    QStringList entries;
    QString socks;
    // A PAC script's form has a keyword and a space inside each entry.
    static const QRegularExpression pacEntry(u"^\\s*(?:(DIRECT)|(?:PROXY|HTTP)\\s+(\\S+))\\s*$"_s,
            QRegularExpression::CaseInsensitiveOption);
    for (const QString &part : list.split(u';', Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch pac = pacEntry.match(part); pac.hasMatch()) {
            entries << (pac.hasCaptured(1) ? QString() : withPort(u"http://"_s + pac.captured(2)));
            continue;
        }
        for (const QString &entry : part.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts)) {
            const qsizetype eq = entry.indexOf(u'=');
            if (eq < 0) {
                entries << withPort(entry.contains(u"://"_s) ? entry : u"http://"_s + entry);
                continue;
            }
            const QString key = entry.left(eq).toLower();
            if (key == scheme)
                entries << withPort(u"http://"_s + entry.mid(eq + 1));
            else if (key == u"socks"_s && socks.isEmpty())
                socks = u"socks4://"_s + entry.mid(eq + 1);
        }
    }
    if (entries.isEmpty() && !socks.isEmpty())
        entries << socks;
    return entries;
}

QStringList libproxyList(const QStringList &answer)
{
    QStringList entries;
    for (const QString &entry : answer)
        entries << (entry == u"direct://"_s ? QString() : entry);
    return entries;
}
