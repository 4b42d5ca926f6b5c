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

bool pipeUtf8 = false;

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

QByteArray codePageBytes(const QString &text, unsigned codePage)
{
    if (codePage == CP_UTF8 || text.isEmpty())
        return text.toUtf8();
    const auto *chars = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = int(text.size());
    // No best fit: it would turn a character the code page lacks into a different one.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    const char *fallback = "?";
    int n = WideCharToMultiByte(codePage, flags, chars, size, nullptr, 0, fallback, nullptr);
    if (n == 0) {
        // Code pages such as ISO-2022 take neither; their own fallback is '?' too.
        flags = 0;
        fallback = nullptr;
        n = WideCharToMultiByte(codePage, flags, chars, size, nullptr, 0, nullptr, nullptr);
    }
    if (n == 0)
        return text.toUtf8(); // a code page this Windows cannot write: keep every character
    QByteArray bytes(n, Qt::Uninitialized);
    WideCharToMultiByte(codePage, flags, chars, size, bytes.data(), n, fallback, nullptr);
    return bytes;
}

QByteArray pipeBytes(const QString &text)
{
    // 0 without a console: the window's process, or one started detached.
    const UINT codePage = pipeUtf8 ? 0 : GetConsoleOutputCP();
    return codePage == 0 ? text.toUtf8() : codePageBytes(text, codePage);
}

void setPipeUtf8(bool utf8)
{
    pipeUtf8 = utf8;
}

void showMessageBox(const QString &text)
{
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()), L"Vantrel",
            MB_OK | MB_ICONERROR);
}
