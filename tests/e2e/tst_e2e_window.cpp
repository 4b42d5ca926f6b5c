#include "FailureText.h"
#include "Form1.h"
#include "LocalProcess.h"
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
    auto *inet = new CurlInet;
    inet->setTimeouts(500, 2000);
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

QTEST_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
