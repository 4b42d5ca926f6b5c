#include "IsTerminal.h"

#include <io.h>
#include <windows.h>

// _isatty() also says yes for NUL and serial ports; only a console has a console mode.
bool isTerminal(std::FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
