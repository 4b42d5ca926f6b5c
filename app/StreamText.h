#pragma once

#include <QString>

#include <cstdio>

/// Writes @p text to @p stream as pipeBytes() gives it, and flushes it; to a Windows
/// console as characters instead, which shows them whatever its code page.
void writeText(std::FILE *stream, const QString &text);
