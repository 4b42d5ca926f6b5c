#pragma once

#include <QString>

#include <optional>

/// Writes @p prompt to the console and reads one line typed there without showing it:
/// the terminal the process belongs to on Unix, the console window on Windows, whatever
/// standard input and output are redirected to. Empty when there is no console to ask on.
std::optional<QString> readConsolePassword(const QString &prompt);
