#pragma once

#include "LaunchOptions.h"

#include <QString>

#include <cstdio>

/// One server-time request without a window, through the same request cycle the window
/// uses. Writes the output text to @p out as UTF-8, and with options.verbose the route,
/// the status and the time of each step to @p err. Returns the exit status.
/// Writes @p text to @p stream as UTF-8, bytes as they are, and flushes it.
void writeUtf8(std::FILE *stream, const QString &text);

int runCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err);
