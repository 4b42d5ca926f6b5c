#include "CurlInet.h"
#include "Form1.h"
#include "LocalProcess.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The real window with its real transfer component, driven by the mouse, against PHP's
// own server running the sample time script.
class TestE2eWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void clickShowsServerTime();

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
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *cmdSvTime = form.findChild<QPushButton *>(u"cmdSvTime"_s);
    auto *cmdClear = form.findChild<QPushButton *>(u"cmdClear"_s);
    QVERIFY(cmdSvTime && cmdClear);
    QSignalSpy finished(form.cycle(), &RequestCycle::finished);

    QTest::mouseClick(cmdSvTime, Qt::LeftButton);
    QVERIFY(finished.wait(15'000));
    QCOMPARE(finished.last().first().value<qint16>(), qint16(Inet::icResponseCompleted));
    // The sample answers 405 to anything but POST, so a match also proves the method.
    QVERIFY2(PhpServer::isSampleReply(form.outputText()), qPrintable(form.outputText()));
    QCOMPARE(form.Inet1()->outcome().route.text, u"直接接続"_s);

    QTest::mouseClick(cmdClear, Qt::LeftButton);
    QCOMPARE(form.outputText(), QString());
}

QTEST_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
