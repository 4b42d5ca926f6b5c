#pragma once

#include "LaunchOptions.h"
#include "Outcome.h"
#include "proxy/StoredLogin.h"

#include <QString>

#include <cstdio>
#include <optional>

class CurlInet;

/// Writes @p text to @p stream as pipeBytes() gives it, and flushes it; to a Windows
/// console as characters instead, which shows them whatever its code page.
void writeText(std::FILE *stream, const QString &text);

/// What --verbose writes to standard error: the route, the address, the status and the
/// time of each step.
QString verboseReport(const Outcome &outcome);

/// Where @p engine finds a proxy's login: @p typed (from --proxy-user) for any proxy,
/// else the one the proxy setting holds, else the one the system keeps for that proxy.
void useProxyLogins(CurlInet &engine, const std::optional<ProxyLogin> &typed = std::nullopt);

/// One server-time request without a window, through the same request cycle the window
/// uses. Writes the output text to @p out (made safe for a terminal when @p out
/// is one), and with options.verbose the route, the address, the status and libcurl's
/// time of each step to @p err. With --json, --compare or --repeat, runReportedCheck()
/// takes over. Returns the exit status.
int runCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err);
