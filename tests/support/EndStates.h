#pragma once

#include "Inet.h"

#include <QList>
#include <QSignalSpy>

/// The states among @p states (a spy on Inet::stateChanged) that end a request. A request
/// reports exactly one of them.
inline QList<qint16> endStates(const QSignalSpy &states)
{
    QList<qint16> ends;
    for (const QList<QVariant> &args : states) {
        const auto state = args.first().value<qint16>();
        if (state == Inet::icError || state == Inet::icResponseCompleted)
            ends.append(state);
    }
    return ends;
}
