#pragma once

#include <QString>

/// A server name that resolves nowhere (.invalid): a request for it arrives only through a
/// proxy that hands it on without looking it up.
inline QString proxiedHost()
{
    return QStringLiteral("vantrel-upstream.invalid");
}
