#pragma once

#include "Inet.h"

#include <QList>
#include <QString>

class QSignalSpy;

/// The states among @p states, a spy on Inet::stateChanged, that end a request:
/// icResponseCompleted and icError. A request reports exactly one of them.
QList<Inet::State> endStates(const QSignalSpy &states);

/// Posts to @p url through @p inet as the request cycle does, and waits up to @p timeoutMs
/// for the state that ends the request. Answers the end states seen, none when it never
/// ended, or {Inet::State(-1)} when a state came from inside execute(), which must return first.
QList<Inet::State> postAndWait(Inet &inet, const QString &url, int timeoutMs);
