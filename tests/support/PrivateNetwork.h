#pragma once

#include <QList>
#include <QString>

#include <utility>

/// Moves this process, before it starts any thread, into a network namespace of its own
/// with only a loopback interface, and a mount namespace in which each file of @p binds
/// (first) is mounted over a system file (second), such as "/etc/resolv.conf". The
/// programs it starts inherit both. Answers why it could not, empty once it has; Linux
/// only (elsewhere it always answers why not).
QString enterPrivateNetwork(const QList<std::pair<QString, QString>> &binds);
