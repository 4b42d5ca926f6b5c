#include "FailureText.h"
#include "FixtureServer.h"
#include "curl/CurlInet.h"
#include "proxy/ProxyLookup.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
    void lookupThatNeverAnswersFailsInTime_data();
    void lookupThatNeverAnswersFailsInTime();
    void droppedRequestNeverReports();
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
    std::shared_ptr<Gate> m_gate;
};

void TestProxyLookup::initTestCase()
{
    QVERIFY(server.listen());
    server.setHandler(FixtureServer::respond(200, "a=1"));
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
