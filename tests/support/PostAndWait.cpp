#include "PostAndWait.h"

#include "Inet.h"
#include "RequestCycle.h"

#include <QSignalSpy>
#include <QTest>

QList<qint16> endStates(const QSignalSpy &states)
{
    QList<qint16> ends;
    for (const QList<QVariant> &args : states) {
        const auto state = args.first().value<qint16>();
        if (state == Inet::icError || state == Inet::icResponseCompleted)
            ends.append(state);
    }
    return ends;
}

QList<qint16> postAndWait(Inet &inet, const QString &url, int timeoutMs)
{
    QSignalSpy states(&inet, &Inet::stateChanged);
    inet.execute(url, QStringLiteral("POST"), QString(), RequestCycle::formHeader());
    if (!states.isEmpty())
        return {-1};
    (void)QTest::qWaitFor([&] { return !endStates(states).isEmpty(); }, timeoutMs);
    return endStates(states);
}
