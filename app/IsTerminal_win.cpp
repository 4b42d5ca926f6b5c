#include "IsTerminal.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

namespace {

// _isatty() also says yes for NUL and serial ports; only a console has a console mode.
HANDLE consoleOf(std::FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    const bool console = handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    return console ? handle : nullptr;
}

} // namespace

bool isTerminal(std::FILE *stream)
{
    return consoleOf(stream) != nullptr;
}

bool writeToConsole(std::FILE *stream, const QString &text)
{
    const HANDLE console = consoleOf(stream);
    if (!console)
        return false;
    std::fflush(stream); // whatever the C runtime still holds comes first
    // Older consoles refuse one very large write; a piece never ends inside a surrogate pair.
    constexpr qsizetype piece = 8192;
    const auto *chars = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        qsizetype n = std::min(left, piece);
        if (n < left && QChar::isHighSurrogate(chars[n - 1]))
            --n;
        DWORD written = 0;
        if (!WriteConsoleW(console, chars, DWORD(n), &written, nullptr) || written == 0)
            break;
        chars += written;
        left -= written;
    }
    return true;
}
