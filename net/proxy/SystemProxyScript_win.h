#pragma once

#include <QString>

#include <memory>
#include <optional>

/// Frees text that Windows handed over as its caller's to free (GlobalFree), as both
/// WinINet's settings and WinHTTP's answers are.
struct GlobalText
{
    void operator()(wchar_t *text) const;
};
using OwnedText = std::unique_ptr<wchar_t, GlobalText>;

/// Runs the PAC script at @p pacUrl for @p url, or looks for one (WPAD) when @p pacUrl is
/// empty, through WinHTTP. The proxy list the script answers ("host:port; …"), empty for
/// a direct connection; empty optional when no script could be found or run.
std::optional<QString> proxyFromScript(const QString &url, const QString &pacUrl);
