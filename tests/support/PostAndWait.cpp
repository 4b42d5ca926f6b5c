/*
 * Sends one POST and gathers the states that end it, waiting in an event loop until the first one
 * arrives.
 */
#include "PostAndWait.h"

#include "Inet.h"
#include "RequestCycle.h"

#include <QSignalSpy>
#include <QTest>

QList<Inet::State> endStates(const QSignalSpy &states)
{
    QList<Inet::State> ends;
    for (const QList<QVariant> &args : states) {
        const auto state = args.first().value<Inet::State>();
        if (state == Inet::icError || state == Inet::icResponseCompleted)
            ends.append(state);
    }
    return ends;
}

QList<Inet::State> postAndWait(Inet &inet, const QString &url, int timeoutMs)
{
    // The spy must exist before execute(), or a state emitted inside that call would go unnoticed.
    QSignalSpy states(&inet, &Inet::stateChanged);
    inet.execute(url, QStringLiteral("POST"), QString(), RequestCycle::formHeader());
    if (!states.isEmpty())
        return {Inet::State(-1)};
    (void)QTest::qWaitFor([&] { return !endStates(states).isEmpty(); }, timeoutMs);
    return endStates(states);
}
