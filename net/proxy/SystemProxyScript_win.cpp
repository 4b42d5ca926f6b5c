#include "SystemProxyScript_win.h"

#include <windows.h>

#include <winhttp.h>

#include <memory>

namespace {

struct CloseSession
{
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};

// One session for the life of the lookup thread: WinHTTP keeps the script it fetched. Its
// limits free the thread again when the script's server never answers.
HINTERNET scriptSession()
{
    thread_local const std::unique_ptr<void, CloseSession> session = [] {
        HINTERNET handle = WinHttpOpen(L"Vantrel", WINHTTP_ACCESS_TYPE_NO_PROXY,
                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
        if (handle)
            WinHttpSetTimeouts(handle, 15'000, 15'000, 15'000, 15'000);
        return std::unique_ptr<void, CloseSession>(handle);
    }();
    return session.get();
}

} // namespace

void GlobalText::operator()(wchar_t *text) const
{
    GlobalFree(text);
}

std::optional<QString> proxyFromScript(const QString &url, const QString &pacUrl)
{
    HINTERNET const session = scriptSession();
    if (!session)
        return std::nullopt;
    const std::wstring pac = pacUrl.toStdWString();
    WINHTTP_AUTOPROXY_OPTIONS options {};
    if (pacUrl.isEmpty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = pac.c_str();
    }
    // A script behind a login is fetched as the signed-in user.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info {};
    const std::wstring target = url.toStdWString();
    if (!WinHttpGetProxyForUrl(session, target.c_str(), &options, &info))
        return std::nullopt;
    const OwnedText proxy(info.lpszProxy);
    const OwnedText bypass(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy)
        return QString();
    return QString::fromWCharArray(proxy.get());
}
