/*
 * Tries the console first and sends encoded bytes only when writeToConsole() has written nothing.
 */
#include "StreamText.h"

#include "IsTerminal.h"

void writeText(std::FILE *stream, const QString &text)
{
    if (writeToConsole(stream, text))
        return;
    const QByteArray bytes = pipeBytes(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
