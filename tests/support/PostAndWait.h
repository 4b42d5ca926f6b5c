#pragma once

#include <QList>
#include <QString>

class Inet;
class QSignalSpy;

/// The states among @p states, a spy on Inet::stateChanged, that end a request:
/// icResponseCompleted and icError. A request reports exactly one of them.
QList<qint16> endStates(const QSignalSpy &states);

/// Posts to @p url through @p inet as the request cycle does, and waits up to @p timeoutMs
/// for the state that ends the request. Answers the end states seen, none when it never
/// ended, or {-1} when a state came from inside execute(), which must return first.
QList<qint16> postAndWait(Inet &inet, const QString &url, int timeoutMs);
