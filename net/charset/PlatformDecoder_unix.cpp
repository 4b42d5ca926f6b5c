#include "PlatformDecoder.h"

// Qt on Linux converts through ICU, which knows every charset a server names.
std::unique_ptr<PlatformDecoder> platformDecoderFor(const QByteArray &)
{
    return nullptr;
}
