#pragma once

#include <QString>

#include <optional>

/// Runs the PAC script at @p pacUrl for @p url, or looks for one (WPAD) when @p pacUrl is
/// empty, through WinHTTP. The proxy list the script answers ("host:port; …"), empty for
/// a direct connection; empty optional when no script could be found or run.
std::optional<QString> proxyFromScript(const QString &url, const QString &pacUrl);
