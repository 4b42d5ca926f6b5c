#include "FailureText.h"
#include "FixtureServer.h"
#include "Form1.h"
#include "LocalProcess.h"
#include "PostAndWait.h"
#include "ProxiedHost.h"
#include "TestSystem.h"
#include "WindowDriver.h"
#include "curl/CurlInet.h"
#include "proxy/ProxyLookup.h"
#include "proxy/StoredLogin.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Only the proxy can reach it. Never use it on a direct route.
const QString kProxiedHost = proxiedHost();

const QByteArray kBody = "result=OK&date=2024-01-02&time=03:04:05&timezone=Asia/Tokyo";
const QString kPairs
        = u"result=OK\r\ndate=2024-01-02\r\ntime=03:04:05\r\ntimezone=Asia/Tokyo\r\n"_s;

} // namespace

// The window's proxy options with the real component, through a real proxy. The system's
// proxy setting names that proxy: http_proxy on Unix, as a user's shell would; the user's
// Internet Settings on Windows.
class TestE2eProxy : public QObject
{
    Q_OBJECT

public:
    enum class Choice { SystemOption, NoneOption, NoneFromKeyboard, NamedFromCode };
    Q_ENUM(Choice)

private Q_SLOTS:
    void initTestCase();
    void route_data();
    void route();
    void refusedNamedProxyIsNamed();
    void proxyLogin_data();
    void proxyLogin();
    void loginSources_data();
    void loginSources();
    void refusedLoginIsSentOnce();
    void typedLoginStaysWithItsProxy();
    void digestLogin_data();
    void digestLogin();
    void storedLogin_data();
    void storedLogin();

private:
    FixtureServer fixture;
    TinyProxy proxy;
    TinyProxy guarded; ///< asks for Basic authentication
    std::unique_ptr<ScopedSystemProxy> systemProxy; ///< names `proxy`
};

void TestE2eProxy::initTestCase()
{
    QVERIFY(fixture.listen(TinyProxy::upstreamPort()));
    fixture.setHandler(FixtureServer::respond(200, kBody));
    QVERIFY2(proxy.start(fixture.port()), qPrintable(proxy.log()));
    QVERIFY2(guarded.start(fixture.port(), u"BasicAuth vantrel s3cr3t-pw\n"_s),
            qPrintable(guarded.log()));
    // Before the first request: the system lookup may read its settings only once.
    systemProxy = std::make_unique<ScopedSystemProxy>(proxy.port());
}

void TestE2eProxy::route_data()
{
    const QString proxyName = u"127.0.0.1:%1"_s.arg(proxy.port());
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expectedRoute");
    QTest::newRow("OSの設定を利用 follows the system setting")
            << Choice::SystemOption << kProxiedHost
            << RouteText::route(Outcome::Mode::System, proxyName, ScopedSystemProxy::source());
    // A loopback host: the system lookup would skip the proxy for it too, so the route
    // text is what tells that the option, not that exemption, chose direct.
    QTest::newRow("なし ignores the system setting")
            << Choice::NoneOption << fixture.hostPort() << RouteText::route(Outcome::Mode::Direct);
    QTest::newRow("なし chosen with Down then Up goes direct")
            << Choice::NoneFromKeyboard << fixture.hostPort()
            << RouteText::route(Outcome::Mode::Direct);
    QTest::newRow("named proxy from code") << Choice::NamedFromCode << kProxiedHost
                                           << RouteText::route(Outcome::Mode::Named, proxyName);
}

void TestE2eProxy::route()
{
    QFETCH(Choice, choice);
    QFETCH(QString, host);
    QFETCH(QString, expectedRoute);
    const bool proxied = host == kProxiedHost;

    Form1 form(new CurlInet);
    form.setServerHost(host);
    WindowDriver window(form);
    QVERIFY(window.show());
    auto *optProxySystem = window.option("optProxySystem");
    auto *optProxyOff = window.option("optProxyOff");
    QVERIFY(optProxySystem && optProxyOff);
    switch (choice) {
    case Choice::SystemOption:
        QTest::mouseClick(optProxySystem, Qt::LeftButton);
        QVERIFY(optProxySystem->isChecked());
        break;
    case Choice::NoneOption:
        // From the other option first, so the click has a choice to undo.
        QTest::mouseClick(optProxySystem, Qt::LeftButton);
        QTest::mouseClick(optProxyOff, Qt::LeftButton);
        QVERIFY(optProxyOff->isChecked());
        break;
    case Choice::NoneFromKeyboard:
        optProxyOff->setFocus();
        QTest::keyClick(optProxyOff, Qt::Key_Down);
        QVERIFY(optProxySystem->isChecked());
        QTest::keyClick(optProxySystem, Qt::Key_Up);
        QVERIFY(optProxyOff->isChecked());
        break;
    case Choice::NamedFromCode:
        form.SetProxyMode(Inet::icNamedProxy, u"127.0.0.1"_s, QString::number(proxy.port()));
        break;
    }

    const qsizetype seen = fixture.requests().size();
    QVERIFY2(window.clickTimeCommandAndWait() == Inet::icResponseCompleted,
            qPrintable(form.outputText() + u"\n"_s + proxy.log()));
    QCOMPARE(form.outputText(), kPairs);
    QCOMPARE(form.Inet1()->outcome().route.text, expectedRoute);

    // What reached the fixture shows the way the request took: one request, and through
    // the proxy only if it arrived in absolute form, with the proxy's Via header.
    QCOMPARE(fixture.requests().size(), seen + 1);
    const HttpRequest &request = fixture.requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    if (proxied) {
        const QUrl target(QString::fromLatin1(request.target));
        QCOMPARE(target.scheme(), u"http"_s);
        QCOMPARE(target.host(), kProxiedHost);
        QCOMPARE(target.path(), u"/server_time.php"_s);
        QVERIFY2(request.header("Via").contains("tinyproxy"), request.header("Via").constData());
    } else {
        QCOMPARE(request.target, QByteArray("/server_time.php"));
        QCOMPARE(request.header("Via"), QByteArray());
        QCOMPARE(request.header("Host"), fixture.hostPort().toLatin1());
    }
}

void TestE2eProxy::refusedNamedProxyIsNamed()
{
    const quint16 refused = refusedPort();
    Form1 form(new CurlInet);
    form.setServerHost(kProxiedHost);
    form.SetProxyMode(Inet::icNamedProxy, u"127.0.0.1"_s, QString::number(refused));
    WindowDriver window(form);
    QVERIFY(window.show());
    QCOMPARE(window.clickTimeCommandAndWait(), Inet::icError);

    // The sentence blames the proxy, not the server, and the route names which one.
    const QString text = form.outputText();
    const QString lead = FailureText::heading() + u"\r\n"_s
            + FailureText::forRefused(FailureText::Peer::Proxy);
    QVERIFY2(text.startsWith(lead), qPrintable(text));
    QVERIFY2(text.contains(InfoText::line(InfoText::Line::Route,
                     RouteText::route(Outcome::Mode::Named, u"127.0.0.1:%1"_s.arg(refused)))),
            qPrintable(text));
}

void TestE2eProxy::proxyLogin_data()
{
    QTest::addColumn<QString>("login"); ///< "user:password@" in http_proxy, or empty
    QTest::addColumn<QString>("sentence"); ///< empty: the reply comes through

    const QString name = u"127.0.0.1:%1"_s.arg(guarded.port());
    QTest::newRow("login written in http_proxy") << u"vantrel:s3cr3t-pw@"_s << QString();
    QTest::newRow("percent-encoded login") << u"vantrel:s3cr3t%2Dpw@"_s << QString();
    QTest::newRow("no login") << QString()
                              << FailureText::forProxyAuth(
                                         name, {u"Basic"_s}, Outcome::Reason::AuthNone, false);
    // tinyproxy refuses a wrong login with its own 401 and WWW-Authenticate, which cannot
    // be told from the server's; the sentence says it may be either.
    QTest::newRow("wrong password") << u"vantrel:wrong-s3cr3t@"_s
                                    << FailureText::forHttpStatus(401, u"Unauthorized"_s, true);
}

void TestE2eProxy::proxyLogin()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: a login in http_proxy; Windows' proxy settings hold none");
#endif
    QFETCH(QString, login);
    QFETCH(QString, sentence);

    // Put back even when a check below fails, so that no later test runs through the proxy.
    const bool wasSet = qEnvironmentVariableIsSet("http_proxy");
    const QByteArray before = qgetenv("http_proxy");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("http_proxy", before);
        else
            qunsetenv("http_proxy");
    });
    qputenv("http_proxy",
            (u"http://"_s + login + u"127.0.0.1:"_s + QString::number(guarded.port())).toUtf8());
    CurlInet inet;
    inet.setProtocol(Inet::icHTTP);
    inet.setAccessType(Inet::icUseDefault);
    const QList<Inet::State> ends = postAndWait(inet, kProxiedHost + u"/server_time.php"_s, 15'000);
    QCOMPARE(ends.size(), 1);

    const QString info = inet.responseInfo();
    if (sentence.isEmpty()) {
        QCOMPARE(ends.first(), Inet::icResponseCompleted);
        QCOMPARE(inet.getChunk(1024, Inet::icString), QString::fromUtf8(kBody));
    } else {
        QCOMPARE(ends.first(), Inet::icError);
        QVERIFY2(info.startsWith(sentence), qPrintable(info + u"\n"_s + guarded.log()));
    }
    // The login is used, never shown.
    for (const QString &text : {info, inet.route()})
        QVERIFY2(!text.contains(u"s3cr3t"_s) && !text.contains(u"vantrel:"_s), qPrintable(text));
}

void TestE2eProxy::loginSources_data()
{
    QTest::addColumn<QString>("typed"); ///< the password typed with --proxy-user; empty: none
    QTest::addColumn<QString>("stored"); ///< the password kept for the proxy; empty: none
    QTest::addColumn<QString>("sentence"); ///< empty: the reply comes through

    const QString name = u"127.0.0.1:%1"_s.arg(guarded.port());
    QTest::newRow("kept for the proxy") << QString() << u"s3cr3t-pw"_s << QString();
    QTest::newRow("typed") << u"s3cr3t-pw"_s << QString() << QString();
    QTest::newRow("typed, ahead of a wrong one kept")
            << u"s3cr3t-pw"_s << u"wrong-s3cr3t"_s << QString();
    QTest::newRow("typed wrong, ahead of the right one kept")
            << u"wrong-s3cr3t"_s << u"s3cr3t-pw"_s
            << FailureText::forHttpStatus(401, u"Unauthorized"_s, true);
    QTest::newRow("none anywhere")
            << QString() << QString()
            << FailureText::forProxyAuth(name, {u"Basic"_s}, Outcome::Reason::AuthNone, false);
}

// Where the engine finds a login when the proxy setting holds none: a login typed for the
// run wins over one the system keeps, and the store is asked for exactly this proxy.
void TestE2eProxy::loginSources()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, sentence);

    CurlInet inet;
    QList<HostPort> asked;
    inet.setStoredLogins([&](const HostPort &proxy) -> std::optional<ProxyLogin> {
        asked.append(proxy);
        if (stored.isEmpty())
            return std::nullopt;
        return ProxyLogin {u"vantrel"_s, stored};
    });
    if (!typed.isEmpty())
        inet.setTypedLogin(ProxyLogin {u"vantrel"_s, typed});
    inet.setProtocol(Inet::icHTTP);
    inet.setAccessType(Inet::icNamedProxy);
    inet.setProxy(u"127.0.0.1:%1"_s.arg(guarded.port()));
    const QList<Inet::State> ends = postAndWait(inet, kProxiedHost + u"/server_time.php"_s, 15'000);
    QCOMPARE(ends.size(), 1);

    const QString info = inet.responseInfo();
    if (sentence.isEmpty()) {
        QVERIFY2(ends.first() == Inet::icResponseCompleted, qPrintable(info + guarded.log()));
        QCOMPARE(inet.getChunk(1024, Inet::icString), QString::fromUtf8(kBody));
    } else {
        QCOMPARE(ends.first(), Inet::icError);
        QVERIFY2(info.startsWith(sentence), qPrintable(info + u"\n"_s + guarded.log()));
    }
    if (typed.isEmpty()) {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().authority(), u"127.0.0.1:%1"_s.arg(guarded.port()));
    } else {
        QVERIFY(asked.isEmpty());
    }
    // Basic to a plain-HTTP proxy carries the password readable: the outcome says so.
    QCOMPARE(inet.outcome().loginInClear, !(typed + stored).isEmpty());
    for (const QString &text : {info, inet.route(), inet.outcome().raw, inet.outcome().engineText})
        QVERIFY2(!text.contains(u"s3cr3t"_s), qPrintable(text));
}

// A proxy that refuses every login: libcurl's own handshake sends the login once after the
// first 407, the engine adds no request of its own, and the sentence says it was refused.
void TestE2eProxy::refusedLoginIsSentOnce()
{
    FixtureServer refusing;
    QVERIFY(refusing.listen());
    refusing.setHandler(FixtureServer::respond(
            407, "", "text/plain", {{"Proxy-Authenticate", "Basic realm=\"corp\""}}));
    CurlInet inet;
    inet.setTypedLogin(ProxyLogin {u"vantrel"_s, u"s3cr3t-pw"_s});
    inet.setProtocol(Inet::icHTTP);
    inet.setAccessType(Inet::icNamedProxy);
    inet.setProxy(refusing.hostPort());
    const QList<Inet::State> ends = postAndWait(inet, kProxiedHost + u"/server_time.php"_s, 15'000);
    QCOMPARE(ends, QList<Inet::State> {Inet::icError});
    QCOMPARE(inet.outcome().kind, Outcome::Kind::ProxyAuth);
    const QString info = inet.responseInfo();
    QVERIFY2(info.startsWith(FailureText::forProxyAuth(
                     refusing.hostPort(), {u"Basic"_s}, Outcome::Reason::AuthRefused, true)),
            qPrintable(info));
    QCOMPARE(refusing.requests().size(), 2);
    QCOMPARE(refusing.requests().at(0).header("Proxy-Authorization"), QByteArray());
    QCOMPARE(refusing.requests().at(1).header("Proxy-Authorization"),
            "Basic " + QByteArray("vantrel:s3cr3t-pw").toBase64());
    QVERIFY(inet.outcome().loginInClear);
    QVERIFY2(!info.contains(u"s3cr3t"_s), qPrintable(info));
}

// A redirect whose URL the OS settings send through another proxy: the login typed for the
// first proxy does not go to the second.
void TestE2eProxy::typedLoginStaysWithItsProxy()
{
    const QByteArray ask = "Basic realm=\"corp\"";
    FixtureServer first;
    QVERIFY(first.listen());
    first.setHandler([ask](QTcpSocket *socket, const HttpRequest &request) {
        if (request.header("Proxy-Authorization").isEmpty())
            FixtureServer::respond(407, "", "text/plain", {{"Proxy-Authenticate", ask}})(
                    socket, request);
        else
            FixtureServer::redirect(302, "http://elsewhere.invalid/server_time.php")(
                    socket, request);
    });
    FixtureServer second;
    QVERIFY(second.listen());
    second.setHandler(FixtureServer::respond(407, "", "text/plain", {{"Proxy-Authenticate", ask}}));
    const auto reset = qScopeGuard([] { ProxyLookup::setResolverForTesting({}); });
    ProxyLookup::setResolverForTesting([&](const QString &url) {
        const FixtureServer &proxy = url.contains(kProxiedHost) ? first : second;
        return SystemProxy {
                {u"http://"_s + proxy.hostPort()}, ProxySource::environment(u"http_proxy"_s)};
    });

    CurlInet inet;
    inet.setTypedLogin(ProxyLogin {u"vantrel"_s, u"s3cr3t-pw"_s});
    inet.setProtocol(Inet::icHTTP);
    inet.setAccessType(Inet::icUseDefault);
    const QList<Inet::State> ends = postAndWait(inet, kProxiedHost + u"/server_time.php"_s, 15'000);
    QCOMPARE(ends, QList<Inet::State> {Inet::icError});
    QCOMPARE(inet.outcome().redirects.size(), 1);
    QCOMPARE(first.requests().size(), 2);
    QVERIFY(!first.requests().at(1).header("Proxy-Authorization").isEmpty());
    QVERIFY(!second.requests().isEmpty());
    for (const HttpRequest &request : second.requests())
        QCOMPARE(request.header("Proxy-Authorization"), QByteArray());
    QVERIFY2(inet.responseInfo().startsWith(FailureText::forProxyAuth(
                     second.hostPort(), {u"Basic"_s}, Outcome::Reason::AuthNone, false)),
            qPrintable(inet.responseInfo()));
}

void TestE2eProxy::digestLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << u"s3cr3t-pw"_s << true;
    QTest::newRow("wrong password") << u"wrong-s3cr3t"_s << false;
}

// A proxy that asks for Digest only: libcurl answers the challenge with the login, which
// crosses the network only as a hash, so --verbose has no warning to give.
void TestE2eProxy::digestLogin()
{
    if (underWine())
        QSKIP("Wine has no Digest security package, which libcurl's Windows build answers "
              "Digest through: it gives up after the first 407");
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    const QByteArray challenge = "Digest realm=\"corp\", nonce=\"n0nce\", qop=\"auth\"";
    const auto md5 = [](const QByteArray &text) {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    };
    FixtureServer digest;
    QVERIFY(digest.listen());
    digest.setHandler([&](QTcpSocket *socket, const HttpRequest &request) {
        QByteArray answer = request.header("Proxy-Authorization");
        QHash<QByteArray, QByteArray> field;
        if (answer.startsWith("Digest ")) {
            static const QRegularExpression pair(u"(\\w+)=(?:\"([^\"]*)\"|([^, ]*))"_s);
            for (const QRegularExpressionMatch &m :
                    pair.globalMatch(QString::fromLatin1(answer.mid(7)))) {
                field.insert(m.captured(1).toLatin1(),
                        (m.captured(2).isNull() ? m.captured(3) : m.captured(2)).toLatin1());
            }
        }
        const QByteArray ha1 = md5("vantrel:corp:s3cr3t-pw");
        const QByteArray ha2 = md5(request.method + ':' + field.value("uri"));
        const QByteArray expected = md5(ha1 + ':' + field.value("nonce") + ':' + field.value("nc")
                + ':' + field.value("cnonce") + ':' + field.value("qop") + ':' + ha2);
        if (!field.isEmpty() && field.value("username") == "vantrel"
                && field.value("response") == expected)
            FixtureServer::respond(200, kBody)(socket, request);
        else
            FixtureServer::respond(407, "", "text/plain", {{"Proxy-Authenticate", challenge}})(
                    socket, request);
    });
    CurlInet inet;
    inet.setTypedLogin(ProxyLogin {u"vantrel"_s, password});
    inet.setProtocol(Inet::icHTTP);
    inet.setAccessType(Inet::icNamedProxy);
    inet.setProxy(digest.hostPort());
    const QList<Inet::State> ends = postAndWait(inet, kProxiedHost + u"/server_time.php"_s, 15'000);
    QCOMPARE(ends.size(), 1);
    if (accepted) {
        QVERIFY2(ends.first() == Inet::icResponseCompleted, qPrintable(inet.responseInfo()));
        QCOMPARE(inet.getChunk(1024, Inet::icString), QString::fromUtf8(kBody));
    } else {
        QCOMPARE(ends.first(), Inet::icError);
        QVERIFY2(inet.responseInfo().startsWith(FailureText::forProxyAuth(
                         digest.hostPort(), {u"Digest"_s}, Outcome::Reason::AuthRefused, true)),
                qPrintable(inet.responseInfo()));
    }
    QCOMPARE(digest.requests().size(), 2);
    QVERIFY(!inet.outcome().loginInClear);
    for (const HttpRequest &request : digest.requests())
        QVERIFY(!request.header("Proxy-Authorization").startsWith("Basic"));
}

void TestE2eProxy::storedLogin_data()
{
    QTest::addColumn<QString>("target"); ///< where the credential is kept; the proxy's port as %1
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sentence"); ///< empty: the reply comes through

    const QString name = u"127.0.0.1:%1"_s.arg(guarded.port());
    QTest::newRow("kept for host and port") << u"127.0.0.1:%1"_s << u"s3cr3t-pw"_s << QString();
    QTest::newRow("kept for the host") << u"127.0.0.1"_s << u"s3cr3t-pw"_s << QString();
    QTest::newRow("kept for another port")
            << u"127.0.0.1:1"_s << u"s3cr3t-pw"_s
            << FailureText::forProxyAuth(name, {u"Basic"_s}, Outcome::Reason::AuthNone, false);
    QTest::newRow("kept with a wrong password")
            << u"127.0.0.1:%1"_s << u"wrong-s3cr3t"_s
            << FailureText::forHttpStatus(401, u"Unauthorized"_s, true);
}

// The Credential Manager itself, through the window's component as the launcher sets it up.
void TestE2eProxy::storedLogin()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: the Credential Manager");
#endif
    QFETCH(QString, target);
    QFETCH(QString, password);
    QFETCH(QString, sentence);
    const ScopedStoredLogin kept(target.arg(guarded.port()), u"vantrel"_s, password);
    QVERIFY(kept.ok());

    auto *inet = new CurlInet;
    inet->setStoredLogins(&storedProxyLogin);
    Form1 form(inet);
    form.setServerHost(kProxiedHost);
    form.SetProxyMode(Inet::icNamedProxy, u"127.0.0.1"_s, QString::number(guarded.port()));
    WindowDriver window(form);
    QVERIFY(window.show());
    const Inet::State end = window.clickTimeCommandAndWait();
    const QString text = form.outputText();
    if (sentence.isEmpty()) {
        QVERIFY2(end == Inet::icResponseCompleted, qPrintable(text + guarded.log()));
        QCOMPARE(text, kPairs);
    } else {
        QCOMPARE(end, Inet::icError);
        QVERIFY2(text.contains(sentence), qPrintable(text));
    }
    QVERIFY2(!text.contains(u"s3cr3t"_s), qPrintable(text));
}

QTEST_MAIN(TestE2eProxy)
#include "tst_e2e_proxy.moc"
