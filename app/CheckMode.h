#pragma once

#include "LaunchOptions.h"
#include "Outcome.h"

#include <QString>

#include <cstdio>

/// Writes @p text to @p stream as pipeBytes() gives it, and flushes it; to a Windows
/// console as characters instead, which shows them whatever its code page.
void writeText(std::FILE *stream, const QString &text);

/// What --verbose writes to standard error: the route, the address, the status and the
/// time of each step.
QString verboseReport(const Outcome &outcome);

/// One server-time request without a window, through the same request cycle the window
/// uses. Writes the output text to @p out (made safe for a terminal when @p out
/// is one), and with options.verbose the route, the address, the status and libcurl's
/// time of each step to @p err. With --json, --compare or --repeat, runReportedCheck()
/// takes over. Returns the exit status.
int runCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err);
