#include "FailureText.h"
#include "FixtureServer.h"
#include "LocalProcess.h"
#include "curl/CurlInet.h"
#include "proxy/ProxyLookup.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// A lookup that holds its thread until released, as a PAC script that never returns
// or a PAC server that never answers does, and the answer the others get. Shared with the
// lookup threads, which may outlive a test.
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    SystemProxy answer {{}, ProxySource::environment(QStringLiteral("test_proxy"))};

    void setAnswer(const SystemProxy &a)
    {
        const std::lock_guard lock(mutex);
        answer = a;
    }
    SystemProxy currentAnswer()
    {
        const std::lock_guard lock(mutex);
        return answer;
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

} // namespace

// The OS proxy lookup runs off the event loop's thread, inside the request's limits, and a
// late answer is dropped.
class TestProxyLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void answerDecidesTheRoute();
    void lookupHasItsOwnTime();
    void everyProxyOfTheList_data();
    void everyProxyOfTheList();
    void lookupThatNeverAnswersFailsInTime_data();
    void lookupThatNeverAnswersFailsInTime();
    void droppedRequestNeverReports();
    void answerOnItsWay_data();
    void answerOnItsWay();
    void stuckLookupDoesNotBlockTheNext();

private:
    static void useSystemSettings(CurlInet &inet)
    {
        inet.setProtocol(Inet::icHTTP);
        inet.setAccessType(Inet::icUseDefault);
    }
    /// Blocks lookups whose URL holds "held" at m_gate; answers the rest with its answer.
    void useResolver();

    FixtureServer server; ///< the API server, answering a=1
    TinyProxy proxy; ///< a working proxy in front of it
    FixtureServer closingProxy; ///< takes the connection and closes it without a word
    FixtureServer refusingProxy; ///< a proxy's own error status
    std::shared_ptr<Gate> m_gate;
    QString m_dead; ///< "127.0.0.1:port" where nothing listens
};

void TestProxyLookup::initTestCase()
{
    QVERIFY(server.listen(TinyProxy::upstreamPort()));
    server.setHandler(FixtureServer::respond(200, "a=1"));
    QVERIFY2(proxy.start(server.port()), qPrintable(proxy.log()));
    QVERIFY(closingProxy.listen());
    closingProxy.setHandler(FixtureServer::raw(QByteArray()));
    QVERIFY(refusingProxy.listen());
    refusingProxy.setHandler(FixtureServer::respond(403, "not here"));
}

void TestProxyLookup::init()
{
    m_gate = std::make_shared<Gate>();
    useResolver();
}

void TestProxyLookup::cleanup()
{
    m_gate->release();
    ProxyLookup::setResolverForTesting({});
}

void TestProxyLookup::useResolver()
{
    ProxyLookup::setResolverForTesting([gate = m_gate](const QString &url) {
        if (url.contains(u"held"_s))
            gate->wait();
        return gate->currentAnswer();
    });
}

void TestProxyLookup::answerDecidesTheRoute()
{
    CurlInet inet;
    useSystemSettings(inet);
    QSignalSpy states(&inet, &Inet::stateChanged);
    inet.execute(server.hostPort() + u"/server_time.php"_s, u"POST"_s, QString(), QString());
    QTRY_VERIFY(states.contains({QVariant::fromValue(Inet::icResponseCompleted)}));
    const Outcome outcome = inet.outcome();
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.route.mode, Outcome::Mode::System);
    QCOMPARE(outcome.route.source, ProxySource::environment(u"test_proxy"_s));
    QCOMPARE(outcome.route.text,
            RouteText::route(
                    Outcome::Mode::System, QString(), ProxySource::environment(u"test_proxy"_s)));
    QVERIFY(!server.requests().isEmpty());
}

void TestProxyLookup::lookupHasItsOwnTime()
{
    constexpr int kHeldMs = 300;
    CurlInet inet;
    useSystemSettings(inet);
    QSignalSpy states(&inet, &Inet::stateChanged);
    QTimer::singleShot(kHeldMs, this, [gate = m_gate] { gate->release(); });
    inet.execute(server.hostPort() + u"/server_time.php?held"_s, u"POST"_s, QString(), QString());
    QTRY_VERIFY(!states.isEmpty()
            && states.last().at(0).value<Inet::State>() == Inet::icResponseCompleted);
    Outcome::Timings t = inet.outcome().timings;
    // The name lookup comes after the OS lookup, and is not charged with its time.
    QVERIFY2(t.proxyLookup >= kHeldMs, qPrintable(QString::number(t.proxyLookup)));
    QVERIFY2(t.nameLookup >= t.proxyLookup, qPrintable(QString::number(t.nameLookup)));

    inet.setAccessType(Inet::icDirect);
    states.clear();
    inet.execute(server.hostPort() + u"/server_time.php"_s, u"POST"_s, QString(), QString());
    QTRY_VERIFY(!states.isEmpty()
            && states.last().at(0).value<Inet::State>() == Inet::icResponseCompleted);
    t = inet.outcome().timings;
    QCOMPARE(t.proxyLookup, -1.0); // no lookup ran
    QVERIFY(t.nameLookup >= 0);
}

// A PAC script's "PROXY a; PROXY b; DIRECT": a proxy that never answers with a status
// gives way to the next entry, as browsers do; one that answers is the verdict.
void TestProxyLookup::everyProxyOfTheList_data()
{
    using Why = Outcome::SkippedProxy::Why;
    QTest::addColumn<QStringList>("entries"); ///< {proxy}, {closing}, {refusing}, {dead}
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("used"); ///< the proxy the route names; empty for direct
    QTest::addColumn<QList<Outcome::SkippedProxy>>("skipped");

    const QString dead = u"127.0.0.1:%1"_s.arg(LocalProcess::freePort());
    QTest::addRow("a refused proxy, then a working one")
            << QStringList {u"http://{dead}"_s, u"http://{proxy}"_s} << true << u"{proxy}"_s
            << QList<Outcome::SkippedProxy> {{dead, Why::Refused}};
    QTest::addRow("a proxy that closes without a status line, then a working one")
            << QStringList {u"http://{closing}"_s, u"http://{proxy}"_s} << true << u"{proxy}"_s
            << QList<Outcome::SkippedProxy> {{u"{closing}"_s, Why::Closed}};
    QTest::addRow("a refused proxy, then DIRECT") << QStringList {u"http://{dead}"_s,
            QString()} << true << QString() << QList<Outcome::SkippedProxy> {{dead, Why::Refused}};
    QTest::addRow("a working proxy first: the rest are never tried")
            << QStringList {u"http://{proxy}"_s, u"http://{dead}"_s} << true << u"{proxy}"_s
            << QList<Outcome::SkippedProxy> {};
    QTest::addRow("a proxy's error status is the verdict")
            << QStringList {u"http://{refusing}"_s, u"http://{proxy}"_s} << false << u"{refusing}"_s
            << QList<Outcome::SkippedProxy> {};
    QTest::addRow("every proxy refused")
            << QStringList {u"http://{dead}"_s, u"http://{dead}"_s} << false << u"{dead}"_s
            << QList<Outcome::SkippedProxy> {{dead, Why::Refused}};
    m_dead = dead;
}

void TestProxyLookup::everyProxyOfTheList()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, ok);
    QFETCH(QString, used);
    QFETCH(QList<Outcome::SkippedProxy>, skipped);
    const auto fill = [this](QString text) {
        return text.replace(u"{proxy}"_s, u"127.0.0.1:%1"_s.arg(proxy.port()))
                .replace(u"{closing}"_s, closingProxy.hostPort())
                .replace(u"{refusing}"_s, refusingProxy.hostPort())
                .replace(u"{dead}"_s, m_dead);
    };
    for (QString &entry : entries)
        entry = fill(entry);
    used = fill(used);
    for (Outcome::SkippedProxy &s : skipped)
        s.proxy = fill(s.proxy);
    const ProxySource pac = ProxySource::pac(u"http://h/proxy.pac"_s);
    m_gate->setAnswer({entries.first(), pac, entries});

    CurlInet inet;
    useSystemSettings(inet);
    QSignalSpy states(&inet, &Inet::stateChanged);
    server.clearRequests();
    inet.execute(server.hostPort() + u"/server_time.php"_s, u"POST"_s, QString(), QString());
    QTRY_VERIFY(!states.isEmpty()
            && (states.last().at(0).value<Inet::State>() == Inet::icResponseCompleted
                    || states.last().at(0).value<Inet::State>() == Inet::icError));
    const Outcome outcome = inet.outcome();
    QVERIFY2(outcome.ok == ok, qPrintable(inet.responseInfo()));
    QCOMPARE(outcome.route.proxy, used);
    QCOMPARE(outcome.proxiesSkipped, skipped);
    QCOMPARE(outcome.route.text,
            used.isEmpty() ? RouteText::directAfterProxies(pac)
                           : RouteText::route(Outcome::Mode::System, used, pac));
    QCOMPARE(server.requests().size(), ok ? 1 : 0);
}

void TestProxyLookup::lookupThatNeverAnswersFailsInTime_data()
{
    QTest::addColumn<int>("noProgressMs");
    QTest::addColumn<int>("overallMs");
    QTest::addColumn<int>("limitNamed");

    QTest::newRow("no progress") << 300 << 5000 << 300;
    QTest::newRow("overall limit") << 5000 << 400 << 400;
}

void TestProxyLookup::lookupThatNeverAnswersFailsInTime()
{
    QFETCH(int, noProgressMs);
    QFETCH(int, overallMs);
    QFETCH(int, limitNamed);

    CurlInet inet({noProgressMs, overallMs, {}});
    useSystemSettings(inet);
    QSignalSpy states(&inet, &Inet::stateChanged);
    // The loop must go on turning while the lookup is held.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(10);
    QElapsedTimer clock;
    clock.start();
    inet.execute(u"held.example/server_time.php"_s, u"POST"_s, QString(), QString());
    QCOMPARE(states.size(), 0); // execute() returns before any word of the lookup
    QVERIFY(states.wait(10'000));
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<Inet::State>(), Inet::icError);
    QVERIFY2(ticks >= 5, qPrintable(u"%1 ticks in %2 ms"_s.arg(ticks).arg(clock.elapsed())));

    const Outcome outcome = inet.outcome();
    QCOMPARE(outcome.kind, Outcome::Kind::ProxyLookup);
    QCOMPARE(outcome.step, Outcome::Step::ProxyLookup);
    QCOMPARE(outcome.limit, limitNamed);
    QCOMPARE(outcome.route.mode, Outcome::Mode::System);
    QVERIFY(outcome.timings.total >= limitNamed);
    QVERIFY(inet.responseInfo().startsWith(FailureText::forProxyLookupTimeout(limitNamed)));
    QVERIFY(ProxyLookup::busy());
}

void TestProxyLookup::droppedRequestNeverReports()
{
    CurlInet inet;
    useSystemSettings(inet);
    QList<Inet::State> verdicts;
    connect(&inet, &Inet::stateChanged, this, [&verdicts](Inet::State state) {
        if (state == Inet::icError || state == Inet::icResponseCompleted)
            verdicts.append(state);
    });
    inet.execute(u"held.example/server_time.php"_s, u"POST"_s, QString(), QString());
    // A new request drops the one whose lookup is still running.
    inet.setAccessType(Inet::icDirect);
    inet.execute(server.hostPort() + u"/server_time.php"_s, u"POST"_s, QString(), QString());
    QTRY_COMPARE(verdicts.size(), 1);
    // The late answer is queued by the time the worker is idle; it must change nothing.
    m_gate->release();
    QTRY_VERIFY(!ProxyLookup::busy());
    QCoreApplication::processEvents();
    QCOMPARE(verdicts, QList<Inet::State> {Inet::icResponseCompleted});
    QCOMPARE(inet.outcome().route.text, RouteText::route(Outcome::Mode::Direct));
}

void TestProxyLookup::answerOnItsWay_data()
{
    QTest::addColumn<bool>("dropTicket");
    QTest::addColumn<int>("answers");
    QTest::newRow("ticket kept: the answer arrives") << false << 1;
    QTest::newRow("ticket dropped: the answer never arrives") << true << 0;
}

void TestProxyLookup::answerOnItsWay()
{
    QFETCH(bool, dropTicket);
    QFETCH(int, answers);
    auto looked = std::make_shared<std::atomic_bool>(false);
    ProxyLookup::setResolverForTesting([looked](const QString &) {
        *looked = true;
        return SystemProxy {};
    });
    int arrived = 0;
    std::unique_ptr<ProxyLookup::Ticket> ticket = ProxyLookup::start(
            u"http://free.example/"_s, this, [&arrived](const SystemProxy &) { ++arrived; });
    // Without turning the event loop: the answer waits in this thread's queue once the
    // worker has looked up and is idle again.
    QElapsedTimer clock;
    clock.start();
    while (!*looked || ProxyLookup::busy()) {
        QVERIFY(clock.elapsed() < 5000);
        QThread::yieldCurrentThread();
    }
    if (dropTicket)
        ticket.reset();
    QCoreApplication::processEvents();
    QCOMPARE(arrived, answers);
}

void TestProxyLookup::stuckLookupDoesNotBlockTheNext()
{
    CurlInet inet({200, 5000, {}});
    useSystemSettings(inet);
    QSignalSpy states(&inet, &Inet::stateChanged);
    inet.execute(u"held.example/server_time.php"_s, u"POST"_s, QString(), QString());
    QVERIFY(states.wait(5000));
    QCOMPARE(inet.outcome().kind, Outcome::Kind::ProxyLookup);

    // The held worker is given up; a fresh one answers the next lookup.
    const QString proxy = u"127.0.0.1:%1"_s.arg(refusedPort());
    m_gate->setAnswer({{u"http://"_s + proxy}, ProxySource::environment(u"test_proxy"_s)});
    CurlInet next({5000, 10'000, {}});
    useSystemSettings(next);
    QSignalSpy nextStates(&next, &Inet::stateChanged);
    next.execute(u"free.example/server_time.php"_s, u"POST"_s, QString(), QString());
    QVERIFY(nextStates.wait(10'000));
    const Outcome outcome = next.outcome();
    QCOMPARE(outcome.kind, Outcome::Kind::Refused);
    QCOMPARE(outcome.peer, Outcome::Peer::Proxy);
    QCOMPARE(outcome.route.text,
            RouteText::route(
                    Outcome::Mode::System, proxy, ProxySource::environment(u"test_proxy"_s)));
}

QTEST_GUILESS_MAIN(TestProxyLookup)
#include "tst_proxylookup.moc"
