#include "FailureText.h"
#include "FixtureServer.h"
#include "LocalProcess.h"
#include "PostAndWait.h"
#include "RequestCycle.h"
#include "TestCa.h"
#include "Watched.h"
#include "curl/CurlInet.h"
#include "proxy/ProxyLookup.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kForm = RequestCycle::formHeader();

} // namespace

// HTTPS against loopback TLS servers with certificates of the test's own authority, direct
// and through a CONNECT tunnel, and the https leg after a redirect through the proxy for
// that leg's own URL.
class TestTls : public QObject
{
    Q_OBJECT

public:
    enum class Cert { Trusted, OtherAuthority, Expired, OtherName };
    Q_ENUM(Cert)

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void certificates_data();
    void certificates();
    void connectRefused_data();
    void connectRefused();
    void proxyPerHop_data();
    void proxyPerHop();

private:
    QString tlsUrl(Cert cert) const;
    /// Sends the request and waits for its end.
    QList<Inet::State> run(const QString &url);

    TestCa ca;
    TestCa otherCa;
    std::unique_ptr<FixtureServer> servers[4];
    FixtureServer plain;
    TinyProxy tunnel; ///< connects by itself, to loopback only
    TinyProxy secondTunnel;
    TinyProxy guarded; ///< asks for a login
    CurlInet *inet = nullptr;
};

void TestTls::initTestCase()
{
#if !QT_CONFIG(ssl)
    QSKIP("Qt here is built without TLS, so the test has no TLS server to offer");
#else
    if (LocalProcess::findProgram(u"openssl"_s).isEmpty())
        QSKIP("openssl is not installed: no test authority can be made");
    QVERIFY(ca.create());
    QVERIFY(otherCa.create(u"Vantrel Other CA"_s));
    const QStringList loopback {u"IP:127.0.0.1"_s};
    const TestCa::Issued issued[] = {ca.issue(u"127.0.0.1"_s, loopback),
            otherCa.issue(u"127.0.0.1"_s, loopback), ca.issue(u"127.0.0.1"_s, loopback, true),
            ca.issue(u"vantrel.invalid"_s, {u"DNS:vantrel.invalid"_s})};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!issued[i].certificate.isEmpty());
        servers[i] = std::make_unique<FixtureServer>();
        QVERIFY(servers[i]->listenTls(issued[i].certificate, issued[i].key));
        servers[i]->setHandler(FixtureServer::respond(200, "a=1"));
    }
    QVERIFY(plain.listen());
#endif
}

void TestTls::init()
{
    inet = new CurlInet({5000, 10'000, ca.certificateFile()});
    inet->setProtocol(Inet::icHTTP);
    inet->setAccessType(Inet::icDirect);
}

void TestTls::cleanup()
{
    ProxyLookup::setResolverForTesting({});
    QTRY_COMPARE(watchedSockets(inet), 0);
    delete inet;
    inet = nullptr;
}

QString TestTls::tlsUrl(Cert cert) const
{
    return u"https://127.0.0.1:%1/server_time.php"_s.arg(servers[int(cert)]->port());
}

QList<Inet::State> TestTls::run(const QString &url)
{
    QSignalSpy states(inet, &Inet::stateChanged);
    inet->execute(url, u"POST"_s, QString(), kForm);
    (void)QTest::qWaitFor([&] { return !endStates(states).isEmpty(); }, 20'000);
    return endStates(states);
}

void TestTls::certificates_data()
{
    QTest::addColumn<Cert>("cert");
    QTest::addColumn<bool>("tunnelled");
    QTest::addColumn<QString>("sentence"); ///< empty: the reply is read
    QTest::addColumn<QString>("issuer"); ///< shown with the failure

    using C = Outcome::Reason;
    const auto server = FailureText::Peer::Server;
    for (const bool tunnelled : {false, true}) {
        const char *how = tunnelled ? ", through a CONNECT tunnel" : ", direct";
        QTest::addRow("trusted%s", how) << Cert::Trusted << tunnelled << QString() << QString();
        // The peer of the handshake is the server, even inside the proxy's tunnel.
        QTest::addRow("another authority%s", how)
                << Cert::OtherAuthority << tunnelled
                << FailureText::forCertificate(server, C::CertificateUntrusted)
                << u"Vantrel Other CA"_s;
        QTest::addRow("expired%s", how)
                << Cert::Expired << tunnelled
                << FailureText::forCertificate(server, C::CertificateExpired)
                << u"Vantrel Test CA"_s;
        QTest::addRow("issued for another name%s", how)
                << Cert::OtherName << tunnelled
                << FailureText::forCertificate(server, C::CertificateOtherName)
                << u"Vantrel Test CA"_s;
    }
}

void TestTls::certificates()
{
    QFETCH(Cert, cert);
    QFETCH(bool, tunnelled);
    QFETCH(QString, sentence);
    QFETCH(QString, issuer);

    if (tunnelled) {
        if (!tunnel.port() && !tunnel.start(0))
            QSKIP("tinyproxy is not installed, or cannot run here");
        inet->setAccessType(Inet::icNamedProxy);
        inet->setProxy(u"127.0.0.1:%1"_s.arg(tunnel.port()));
    }
    const QList<Inet::State> ends = run(tlsUrl(cert));
    const QString info = inet->responseInfo();
    if (sentence.isEmpty()) {
        QCOMPARE(ends, QList<Inet::State> {Inet::icResponseCompleted});
        QCOMPARE(inet->getChunk(1024, Inet::icString), u"a=1"_s);
        return;
    }
    QCOMPARE(ends, QList<Inet::State> {Inet::icError});
    QVERIFY2(info.startsWith(sentence + u"\r\n"_s), qPrintable(info));
    QCOMPARE(inet->outcome().kind, Outcome::Kind::Tls);
    QCOMPARE(inet->outcome().peer, Outcome::Peer::Server);
    // Whose certificate it was, so that an intercepting proxy's own authority shows.
    QVERIFY2(info.contains(InfoText::line(InfoText::Line::Certificate, QString()))
                    && info.contains(issuer),
            qPrintable(info));
}

void TestTls::connectRefused_data()
{
    QTest::addColumn<QByteArray>("reply"); ///< the fixture's answer to CONNECT
    QTest::addColumn<bool>("realProxy"); ///< tinyproxy asking for a login instead
    QTest::addColumn<QString>("sentence"); ///< with %1 for the proxy's host:port

    QTest::newRow("407 with its schemes")
            << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n")
            << false
            << FailureText::forProxyAuth(u"%1"_s, {u"Basic"_s}, Outcome::Reason::AuthNone, false);
    QTest::newRow("503, the server out of reach")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n") << false
            << FailureText::forProxyError(503, u"Service Unavailable"_s, QString(), true);
    QTest::newRow("503 with squid's marker")
            << QByteArray(
                       "HTTP/1.1 503 Service Unavailable\r\nX-Squid-Error: ERR_CONNECT_FAIL 111\r\n"
                       "Content-Length: 0\r\n\r\n")
            << false
            << FailureText::forProxyError(503, u"Service Unavailable"_s,
                       u"X-Squid-Error: ERR_CONNECT_FAIL 111"_s, true);
    QTest::newRow("tinyproxy asking for a login")
            << QByteArray() << true
            << FailureText::forProxyAuth(u"%1"_s, {u"Basic"_s}, Outcome::Reason::AuthNone, false);
}

void TestTls::connectRefused()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, realProxy);
    QFETCH(QString, sentence);

    FixtureServer fakeProxy;
    quint16 port = 0;
    if (realProxy) {
        if (!guarded.port() && !guarded.start(0, u"BasicAuth user secret\n"_s))
            QSKIP("tinyproxy is not installed, or cannot run here");
        port = guarded.port();
    } else {
        QVERIFY(fakeProxy.listen());
        fakeProxy.setHandler(FixtureServer::raw(reply));
        port = fakeProxy.port();
    }
    const QString proxyName = u"127.0.0.1:%1"_s.arg(port);
    inet->setAccessType(Inet::icNamedProxy);
    inet->setProxy(proxyName);
    QCOMPARE(run(tlsUrl(Cert::Trusted)), QList<Inet::State> {Inet::icError});
    const QString info = inet->responseInfo();
    QVERIFY2(info.startsWith(sentence.replace(u"%1"_s, proxyName) + u"\r\n"_s), qPrintable(info));
    QCOMPARE(inet->outcome().peer, Outcome::Peer::Proxy);
    if (!realProxy)
        QCOMPARE(fakeProxy.requests().value(0).method, QByteArray("CONNECT"));
}

void TestTls::proxyPerHop_data()
{
    QTest::addColumn<bool>("httpProxied"); ///< the first, plain URL goes through a proxy too

    QTest::newRow("http and https with proxies of their own") << true;
    QTest::newRow("only https with a proxy") << false;
}

void TestTls::proxyPerHop()
{
    QFETCH(bool, httpProxied);

    if ((!tunnel.port() && !tunnel.start(0)) || (!secondTunnel.port() && !secondTunnel.start(0)))
        QSKIP("tinyproxy is not installed, or cannot run here");
    // Most API servers send plain HTTP on to HTTPS.
    const QString https = tlsUrl(Cert::Trusted);
    plain.setHandler(FixtureServer::redirect(301, https.toLatin1()));
    const QString httpsProxy = u"127.0.0.1:%1"_s.arg(tunnel.port());
    const QString httpProxy = u"127.0.0.1:%1"_s.arg(secondTunnel.port());
    QStringList asked;
    ProxyLookup::setResolverForTesting([=, &asked](const QString &url) {
        asked.append(url);
        if (url.startsWith(u"https:"_s))
            return SystemProxy {
                    {u"http://"_s + httpsProxy}, ProxySource::environment(u"https_proxy"_s)};
        if (httpProxied)
            return SystemProxy {
                    {u"http://"_s + httpProxy}, ProxySource::environment(u"http_proxy"_s)};
        return SystemProxy {{}, ProxySource::environment(u"no_proxy"_s)};
    });
    inet->setAccessType(Inet::icUseDefault);
    const QString start = u"http://127.0.0.1:%1/server_time.php"_s.arg(plain.port());
    const qsizetype before = servers[int(Cert::Trusted)]->requests().size();
    const QList<Inet::State> ends = run(start);
    QVERIFY2(ends == QList<Inet::State> {Inet::icResponseCompleted},
            qPrintable(inet->responseInfo()));
    QCOMPARE(inet->getChunk(1024, Inet::icString), u"a=1"_s);
    // Each hop's proxy was looked up for that hop's own URL.
    QCOMPARE(asked, (QStringList {start, https}));
    QCOMPARE(inet->outcome().route.proxy, httpsProxy);
    QCOMPARE(inet->outcome().redirects.size(), 1);
    QCOMPARE(inet->outcome().redirects[0].status, 301);
    QCOMPARE(servers[int(Cert::Trusted)]->requests().size(), before + 1);
    QTRY_VERIFY2(tunnel.log().contains(u"CONNECT"_s), qPrintable(tunnel.log()));
}

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
