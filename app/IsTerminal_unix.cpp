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
