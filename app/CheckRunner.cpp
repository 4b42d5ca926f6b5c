#include "CheckRunner.h"

#include "FailureText.h"
#include "Transfer.h"

using namespace Qt::StringLiterals;

namespace {

// The route a check asked for, before the component has said which one it took.
Outcome::Route askedRoute(Inet::AccessType mode, const HostPort &proxy)
{
    Outcome::Route route;
    switch (mode) {
    case Inet::icDirect:
        route.mode = Outcome::Mode::Direct;
        break;
    case Inet::icNamedProxy:
        route.mode = Outcome::Mode::Named;
        route.proxy = proxy.authority();
        break;
    case Inet::icUseDefault:
        route.mode = Outcome::Mode::System;
        break;
    }
    route.text = RouteText::route(route.mode, route.proxy);
    return route;
}

// The local time now. The zone's offset is asked of the OS once a minute rather than for
// every check, since asking re-reads the zone file's status: zones change their offset
// only on a whole minute.
QDateTime localNow()
{
    static qint64 minute = -1;
    static int offset = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms / 60'000 != minute) {
        minute = ms / 60'000;
        offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

} // namespace

CheckRunner::CheckRunner(
        const QString &serverHost, const std::optional<ProxyLogin> &typed, QObject *parent)
    : QObject(parent)
    , m_inet(makeTransfer(typed))
    , m_serverHost(serverHost)
    , m_cycle(*m_inet, m_serverHost, m_apiIndex, m_output)
{
    writeStartSettings(*m_inet);
    connect(&m_cycle, &RequestCycle::finished, this, [this](Inet::State state) {
        // Taken over, not copied: the check in flight ends here.
        CheckResult result = std::move(m_current);
        result.replied = state == Inet::icResponseCompleted;
        result.outcome = m_inet->outcome();
        // As the plain check's standard output: nothing for a reply without a pair, whose
        // note goes to standard error.
        result.output = m_cycle.showsNoPairsNote() ? QString() : m_output.text();
        result.pairs = m_cycle.pairs();
        Q_EMIT finished(result);
    });
}

CheckRunner::~CheckRunner() = default;

void CheckRunner::start(Inet::AccessType mode, const HostPort &proxy)
{
    m_cycle.SetProxyMode(mode, proxy.urlHost(), proxy.portText());
    m_current = {};
    m_current.startedAt = localNow();
    if (!m_asked || m_asked->mode != mode || m_asked->proxy != proxy) {
        // The component is set to HTTP, so the cycle's URL goes out with that scheme.
        m_asked = Asked {
                mode, proxy, askedRoute(mode, proxy), u"http://"_s + m_cycle.GetRequestUrl()};
    }
    m_current.outcome.route = m_asked->route;
    m_current.url = m_asked->url;
    m_cycle.SendRequest();
}

CheckResult CheckRunner::interrupted() const
{
    CheckResult result = m_current;
    result.interrupted = true;
    return result;
}
