#include "AppText.h"
#include "FailureText.h"
#include "FixtureServer.h"
#include "Form1.h"
#include "LocalProcess.h"
#include "WebPages.h"
#include "WindowDriver.h"
#include "curl/CurlInet.h"
#include "proxy/ProxyLookup.h"

#include <QTimer>

#include <memory>
#include <semaphore>

using namespace Qt::StringLiterals;

// The real window with its real transfer component, driven by the mouse, against PHP's
// own server running the sample time script.
class TestE2eWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void clickShowsServerTime();
    void stalledProxyLookupLeavesTheWindowLive();
    void pagesAndEmptyRepliesShown_data();
    void pagesAndEmptyRepliesShown();

private:
    PhpServer php;
};

void TestE2eWindow::initTestCase()
{
    QVERIFY2(php.start(), qPrintable(php.output()));
}

void TestE2eWindow::clickShowsServerTime()
{
    Form1 form(new CurlInet);
    form.setServerHost(php.hostPort());
    WindowDriver window(form);
    QVERIFY(window.show());
    auto *cmdClear = window.control("cmdClear");
    QVERIFY(window.control("cmdSvTime") && cmdClear);

    QCOMPARE(window.clickTimeCommandAndWait(), Inet::icResponseCompleted);
    // The sample answers 405 to anything but POST, so a match also proves the method.
    QVERIFY2(PhpServer::isSampleReply(form.outputText()), qPrintable(form.outputText()));
    QCOMPARE(form.Inet1()->outcome().route.text, RouteText::route(Outcome::Mode::Direct));

    QTest::mouseClick(cmdClear, Qt::LeftButton);
    QCOMPARE(form.outputText(), QString());
}

void TestE2eWindow::stalledProxyLookupLeavesTheWindowLive()
{
    // The OS settings hold the lookup, as a PAC server that never answers does. Shared
    // with the held thread, which may outlive the test.
    auto held = std::make_shared<std::binary_semaphore>(0);
    ProxyLookup::setResolverForTesting([held](const QString &) {
        held->acquire();
        return SystemProxy {};
    });
    auto *inet = new CurlInet({500, 2000, {}});
    Form1 form(inet);
    form.setServerHost(php.hostPort());
    form.SetProxyMode(Inet::icUseDefault, QString(), QString());
    WindowDriver window(form);
    QVERIFY(window.show());
    auto *cmdSvTime = window.control("cmdSvTime");
    QVERIFY(cmdSvTime);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(10);

    window.clickTimeCommand();
    QVERIFY(cmdSvTime->isEnabled()); // the commands came back before any answer
    QVERIFY(window.waitForOutcome(10'000));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(form.outputText().section(u"\r\n"_s, 0, 1),
            FailureText::heading() + u"\r\n"_s + FailureText::forProxyLookupTimeout(500));
    QCOMPARE(form.Inet1()->outcome().step, Outcome::Step::ProxyLookup);
    held->release();
    ProxyLookup::setResolverForTesting({});
}

void TestE2eWindow::pagesAndEmptyRepliesShown_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<Inet::State>("state");
    QTest::addColumn<QString>("shown"); ///< what the output starts with

    Outcome portal;
    portal.kind = Outcome::Kind::WebPage;
    portal.pageTitle = QString::fromUtf16(WebPages::kPortalTitle);
    // Up to the URL line, which names the fixture's port.
    const QString words = FailureText::describe(portal);
    const QString page = FailureText::heading() + u"\r\n"_s
            + words.left(words.indexOf(InfoText::line(InfoText::Line::Url, QString())));
    QTest::newRow("a sign-in page")
            << WebPages::portalWithQuery() << QByteArray("text/html") << Inet::icError << page;
    QTest::newRow("pairs sent as text/html")
            << QByteArray("result=OK&date=2026-12-18") << QByteArray("text/html")
            << Inet::icResponseCompleted << u"result=OK\r\ndate=2026-12-18\r\n"_s;
    QTest::newRow("an empty reply")
            << QByteArray() << QByteArray("text/plain") << Inet::icResponseCompleted
            << AppText::Report::noPairs(200, 0) + u"\r\n"_s;
}

// What the window shows once the reply is in: a web page as a failure, a reply without a
// pair as its note, and never the line it showed while asking.
void TestE2eWindow::pagesAndEmptyRepliesShown()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(Inet::State, state);
    QFETCH(QString, shown);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::respond(200, body, contentType));
    Form1 form(new CurlInet);
    form.setServerHost(fixture.hostPort());
    WindowDriver window(form);
    QVERIFY(window.show());

    window.clickTimeCommand();
    QCOMPARE(form.outputText(), AppText::Window::asking());
    QCOMPARE(window.waitForOutcome(), state);
    QVERIFY2(form.outputText().startsWith(shown), qPrintable(form.outputText()));
}

QTEST_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
