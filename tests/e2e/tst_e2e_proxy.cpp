#include "FailureText.h"
#include "FixtureServer.h"
#include "Form1.h"
#include "LocalProcess.h"
#include "PostAndWait.h"
#include "ProxiedHost.h"
#include "TestSystem.h"
#include "WindowDriver.h"
#include "curl/CurlInet.h"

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

QTEST_MAIN(TestE2eProxy)
#include "tst_e2e_proxy.moc"
