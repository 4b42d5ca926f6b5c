#include "ConsolePassword.h"

#include <windows.h>

namespace {

struct Handle
{
    HANDLE h;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

Handle openConsole(const wchar_t *name)
{
    return {CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, 0, nullptr)};
}

} // namespace

std::optional<QString> readConsolePassword(const QString &prompt)
{
    // A console without a window (a scheduled task, a program started hidden) has nobody
    // to type into it: waiting there would never end.
    if (!GetConsoleWindow())
        return std::nullopt;
    // The console itself, not standard input: that may be a pipe or a file.
    const Handle in = openConsole(L"CONIN$");
    DWORD saved = 0;
    if (in.h == INVALID_HANDLE_VALUE || !GetConsoleMode(in.h, &saved))
        return std::nullopt;
    const Handle out = openConsole(L"CONOUT$");
    const auto write = [&out](const QString &text) {
        DWORD written = 0;
        if (out.h != INVALID_HANDLE_VALUE)
            WriteConsoleW(out.h, text.utf16(), DWORD(text.size()), &written, nullptr);
    };
    write(prompt);
    SetConsoleMode(
            in.h, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
    QString line;
    wchar_t c = 0;
    DWORD read = 0;
    while (line.size() < 4096 && ReadConsoleW(in.h, &c, 1, &read, nullptr) && read == 1) {
        if (c == L'\r' || c == L'\n')
            break;
        line.append(QChar(c));
    }
    // The LF after the CR that ended the line.
    wchar_t rest = 0;
    if (c == L'\r')
        ReadConsoleW(in.h, &rest, 1, &read, nullptr);
    SetConsoleMode(in.h, saved);
    write(QStringLiteral("\r\n"));
    return line;
}
