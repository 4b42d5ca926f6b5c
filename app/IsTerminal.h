#pragma once

#include <QString>

#include <cstdio>

/// True when @p stream writes to a terminal or console window, read by a person rather
/// than by a program. One implementation per platform, chosen by CMake.
bool isTerminal(std::FILE *stream);

/// Writes @p text to @p stream as characters when the stream is a Windows console, whose
/// code page (932 on a Japanese Windows) would garble UTF-8 bytes. Returns false, having
/// written nothing, for anything else: a pipe, a file, or any Unix terminal.
bool writeToConsole(std::FILE *stream, const QString &text);
