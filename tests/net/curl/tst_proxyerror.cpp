/*
 * Posts through locally started tinyproxy and squid processes and checks whom the resulting
 * outcome blames. Setup starts a fixture server that answers 500 and then the proxies; the rows
 * combine each proxy with a server that is up or a port that refuses. The proxies and the server
 * are shared by all rows, so setup must have succeeded before a row runs. Without squid installed,
 * its rows are skipped and the tinyproxy rows still run.
 */
#include "FixtureServer.h"
#include "LocalProcess.h"
#include "PostAndWait.h"
#include "curl/CurlInet.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Real proxies' own error pages against the errors they pass on from the server: the
// proxy's page blames the proxy, the server's 5xx the server, whichever proxy it is.
class TestProxyError : public QObject
{
    Q_OBJECT

public:
    enum class Proxy { Tinyproxy, Squid };
    Q_ENUM(Proxy)

private Q_SLOTS:
    void initTestCase();
    void errors_data();
    void errors();

private:
    quint16 proxyPort(Proxy which) const;

    FixtureServer server; ///< answers 500 itself
    std::unique_ptr<TinyProxy> tinyproxy; ///< a plain forward proxy, no upstream
    std::unique_ptr<Squid> squid;
    // Empty while squid can be used; otherwise the text its rows are skipped with.
    QString whyNoSquid;
};

void TestProxyError::initTestCase()
{
#ifndef Q_OS_LINUX
    QSKIP("Linux only: tinyproxy and squid run here");
#endif
    QVERIFY(server.listen());
    server.setHandler(FixtureServer::respond(500, "server fault"));
    tinyproxy = std::make_unique<TinyProxy>();
    QVERIFY2(tinyproxy->start(0), qPrintable(tinyproxy->log()));
    squid = std::make_unique<Squid>();
    // The reason is stored instead of calling QSKIP here, because a skip in initTestCase would
    // drop the tinyproxy rows too.
    if (LocalProcess::findProgram(u"squid"_s).isEmpty())
        whyNoSquid = u"needs squid (scripts/deps.sh installs it)"_s;
    else
        QVERIFY2(squid->start(), qPrintable(squid->log()));
}

// Valid only after initTestCase has created both objects; errors() skips squid rows before asking
// for the port of a squid that was never started.
quint16 TestProxyError::proxyPort(Proxy which) const
{
    return which == Proxy::Tinyproxy ? tinyproxy->port() : squid->port();
}

void TestProxyError::errors_data()
{
    QTest::addColumn<Proxy>("proxy");
    QTest::addColumn<bool>("serverUp"); ///< false: the server's port refuses connections
    QTest::addColumn<Outcome::Kind>("kind");
    QTest::addColumn<Outcome::Reason>("reason");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("markerStart"); ///< the proxy's own header, empty for none

    using K = Outcome::Kind;
    using R = Outcome::Reason;
    // This row and the next both end with status 500, so only kind, reason and marker can tell the
    // proxy's page from the server's.
    QTest::newRow("tinyproxy's own 500: it could not connect")
            << Proxy::Tinyproxy << false << K::Proxy << R::ProxyGaveUp << 500
            << u"Server: tinyproxy/"_s;
    QTest::newRow("tinyproxy passes the server's 500 on")
            << Proxy::Tinyproxy << true << K::HttpStatus << R::None << 500 << QString();
    QTest::newRow("squid's own 503: it could not connect")
            << Proxy::Squid << false << K::Proxy << R::ProxyGaveUp << 503
            << u"X-Squid-Error: ERR_CONNECT_FAIL"_s;
    QTest::newRow("squid passes the server's 500 on")
            << Proxy::Squid << true << K::HttpStatus << R::None << 500 << QString();
}

void TestProxyError::errors()
{
    QFETCH(Proxy, proxy);
    QFETCH(bool, serverUp);
    QFETCH(Outcome::Kind, kind);
    QFETCH(Outcome::Reason, reason);
    QFETCH(int, status);
    QFETCH(QString, markerStart);
    if (proxy == Proxy::Squid && !whyNoSquid.isEmpty())
        QSKIP(qPrintable(whyNoSquid));

    // A new object for each row, so no outcome is carried over from the row before.
    CurlInet inet;
    inet.setAccessType(Inet::icNamedProxy);
    inet.setProxy(u"127.0.0.1:%1"_s.arg(proxyPort(proxy)));
    const quint16 port = serverUp ? server.port() : refusedPort();
    const QList<Inet::State> ends
            = postAndWait(inet, u"http://127.0.0.1:%1/server_time.php"_s.arg(port), 30'000);
    // An error page ends the request in icError, whoever made it, and exactly one end state may be
    // reported.
    QCOMPARE(ends, QList<Inet::State> {Inet::icError});
    const Outcome &o = inet.outcome();
    QVERIFY2(o.kind == kind, qPrintable(inet.responseInfo()));
    QCOMPARE(o.reason, reason);
    QCOMPARE(o.status, status);
    // The peer is the proxy in every row, even where the server is to blame: it names the
    // connection's other end, while kind carries the blame.
    QCOMPARE(o.peer, Outcome::Peer::Proxy);
    // An error passed on must leave the marker empty. For the proxy's own page only the start is
    // compared, as "Server: tinyproxy/" stops where the version begins.
    if (markerStart.isEmpty())
        QCOMPARE(o.proxyMarker, QString());
    else
        QVERIFY2(o.proxyMarker.startsWith(markerStart), qPrintable(o.proxyMarker));
}

QTEST_GUILESS_MAIN(TestProxyError)
#include "tst_proxyerror.moc"
