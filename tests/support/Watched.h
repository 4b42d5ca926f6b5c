#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>

/// Sockets @p owner still watches: its enabled notifiers. A socket let go of leaves its
/// notifiers disabled, a few of them kept for the next socket.
inline qsizetype watchedSockets(const QObject *owner)
{
    const QList<QSocketNotifier *> notifiers = owner->findChildren<QSocketNotifier *>();
    return std::count_if(notifiers.cbegin(), notifiers.cend(),
            [](const QSocketNotifier *n) { return n->isEnabled(); });
}

/// Every notifier @p owner holds, watching or kept: bounded however many requests ran.
inline qsizetype notifiersHeld(const QObject *owner)
{
    return owner->findChildren<QSocketNotifier *>().size();
}
