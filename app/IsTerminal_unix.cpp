#include "IsTerminal.h"

#include <unistd.h>

bool isTerminal(std::FILE *stream)
{
    return isatty(fileno(stream)) == 1;
}

// Unix terminals take the UTF-8 bytes as they are.
bool writeToConsole(std::FILE *, const QString &)
{
    return false;
}

QByteArray pipeBytes(const QString &text)
{
    return text.toUtf8();
}

void setPipeUtf8(bool) { }

// A Unix program started from a menu has its message in the session's log.
void showMessageBox(const QString &) { }
