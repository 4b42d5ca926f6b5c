#include "SystemProxy.h"
#include "SystemProxyScript_win.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <windows.h>

#include <wininet.h>

#include <optional>

using namespace Qt::StringLiterals;

// Windows keeps the user's proxy settings (Settings > Network > Proxy, or the Internet
// Options dialog) for WinINet: a manual proxy with its bypass list, a PAC script's
// address, and automatic detection. WinINet reads them (Wine's WinHTTP reads only part);
// WinHTTP runs PAC and WPAD, in a file of its own as the two headers cannot meet.
namespace {

QString trimmedText(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text).trimmed() : QString();
}

struct Settings
{
    DWORD flags = PROXY_TYPE_DIRECT;
    QString server; ///< "host:port", or "http=host:port;https=…"
    QString bypass; ///< "name;*.domain;<local>"
    QString pacUrl;
};

Settings readSettings()
{
    INTERNET_PER_CONN_OPTIONW options[4] {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr; // the LAN settings
    list.dwOptionCount = 4;
    list.pOptions = options;
    DWORD size = sizeof list;
    Settings settings;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return settings;
    settings.flags = options[0].Value.dwValue;
    const OwnedText server(options[1].Value.pszValue);
    const OwnedText bypass(options[2].Value.pszValue);
    const OwnedText pac(options[3].Value.pszValue);
    settings.server = trimmedText(server.get());
    settings.bypass = trimmedText(bypass.get());
    settings.pacUrl = trimmedText(pac.get());
    return settings;
}

// The proxy URL from a Windows proxy list; empty for a direct connection.
QString fromList(const QString &list, const QUrl &target)
{
    return windowsProxyList(list, target.scheme().toLower()).value(0);
}

// A script's answer, with every entry of its list for the check to try in turn.
SystemProxy fromScript(const QString &list, const QUrl &target, const ProxySource &source)
{
    QStringList entries = windowsProxyList(list, target.scheme().toLower());
    SystemProxy answer {entries.value(0), source};
    if (entries.size() > 1)
        answer.entries = std::move(entries);
    return answer;
}

bool isLoopback(const QString &host)
{
    return host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || host.startsWith(u"127."_s)
            || host == u"::1"_s;
}

enum class Bypass { None, Listed, Loopback };

// The bypass list as Windows reads it: wildcards, "<local>" for names without a dot, and
// loopback always unless "<-loopback>" is listed.
Bypass bypassed(const QUrl &target, const QString &bypass)
{
    const QString host = target.host();
    const QString hostPort = u"%1:%2"_s.arg(host).arg(target.port(80));
    bool loopbackExempt = true;
    for (QString entry : bypass.split(QRegularExpression(u"[;\\s]+"_s), Qt::SkipEmptyParts)) {
        entry = entry.toLower();
        if (entry == u"<-loopback>"_s) {
            loopbackExempt = false;
            continue;
        }
        if (entry == u"<local>"_s) {
            if (!host.contains(u'.') && !host.contains(u':'))
                return Bypass::Listed;
            continue;
        }
        if (entry.contains(u"://"_s))
            entry = entry.mid(entry.indexOf(u"://"_s) + 3);
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(entry),
                QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(host).hasMatch() || pattern.match(hostPort).hasMatch())
            return Bypass::Listed;
    }
    return loopbackExempt && isLoopback(host) ? Bypass::Loopback : Bypass::None;
}

} // namespace

SystemProxy systemProxyFor(const QString &url, const Consulting &consulting)
{
    using Kind = ProxySource::Kind;
    const QUrl target(url);
    const Settings settings = readSettings();
    bool scriptFailed = false;
    const auto ask = [&consulting](const ProxySource &source) {
        if (consulting)
            consulting(source);
    };
    if (settings.flags & PROXY_TYPE_AUTO_PROXY_URL && !settings.pacUrl.isEmpty()) {
        ask(ProxySource::pac(settings.pacUrl));
        if (const auto proxies = proxyFromScript(url, settings.pacUrl))
            return fromScript(*proxies, target, ProxySource::pac(settings.pacUrl));
        scriptFailed = true;
    }
    bool nothingDetected = false;
    if (settings.flags & PROXY_TYPE_AUTO_DETECT) {
        ask({Kind::AutoDetect, QString()});
        if (const auto proxies = proxyFromScript(url, QString()))
            return fromScript(*proxies, target, {Kind::AutoDetect, QString()});
        nothingDetected = true;
    }
    if (settings.flags & PROXY_TYPE_PROXY && !settings.server.isEmpty()) {
        switch (bypassed(target, settings.bypass)) {
        case Bypass::Listed:
            return {QString(), {Kind::Bypass, QString()}};
        case Bypass::Loopback:
            return {QString(), {Kind::Loopback, QString()}};
        case Bypass::None:
            break;
        }
        return {fromList(settings.server, target), {Kind::Manual, QString()}};
    }
    // Windows goes direct when the script cannot be had; the route must not hide it.
    if (scriptFailed)
        return {QString(), ProxySource::pacUnreadable(settings.pacUrl)};
    if (nothingDetected)
        return {QString(), {Kind::AutoDetectNothing, QString()}};
    return {};
}
