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

/// The bytes of @p text for a pipe or a file. As Windows' own tools do, a program that
/// has a console writes them in the console's output code page (932 on a Japanese
/// Windows), so that `type`, `findstr` and PowerShell read them right; otherwise, on Unix
/// and after setPipeUtf8(true) (--utf8), UTF-8.
QByteArray pipeBytes(const QString &text);
void setPipeUtf8(bool utf8);

#ifdef Q_OS_WIN
/// @p text in the Windows code page @p codePage. A character the code page cannot hold
/// becomes '?', never a look-alike and never nothing.
QByteArray codePageBytes(const QString &text, unsigned codePage);
#endif

/// Shows @p text in a message box, for a program started without a console (Windows).
void showMessageBox(const QString &text);
