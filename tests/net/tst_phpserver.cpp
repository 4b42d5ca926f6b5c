#include "LocalProcess.h"
#include "PostAndWait.h"
#include "RequestCycle.h"
#include "curl/CurlInet.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The ordinary path: the real component and request cycle against PHP's own server
// running the sample time script.
class TestPhpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void serverTimeShowsPairs();
    void unknownScriptIsAnError();

private:
    PhpServer php;
};

void TestPhpServer::initTestCase()
{
    QVERIFY2(php.start(), qPrintable(php.output()));
}

void TestPhpServer::serverTimeShowsPairs()
{
    CurlInet inet;
    writeStartSettings(inet);
    const QString host = php.hostPort();
    qint32 apiIndex = 0;
    StringOutput output;
    RequestCycle cycle(inet, host, apiIndex, output);
    QSignalSpy finished(&cycle, &RequestCycle::finished);

    // Twice: the second reply replaces the first.
    for (int round = 0; round < 2; ++round) {
        cycle.SendRequest();
        QVERIFY(finished.wait(10'000));
        QCOMPARE(finished.last().first().value<Inet::State>(), Inet::icResponseCompleted);
        // The sample answers 405 to anything but POST, so a match also proves the method.
        QVERIFY2(PhpServer::isSampleReply(output.text()), qPrintable(output.text()));
    }
}

void TestPhpServer::unknownScriptIsAnError()
{
    CurlInet inet;
    writeStartSettings(inet);
    QCOMPARE(postAndWait(inet, php.hostPort() + u"/support_limitdate.php"_s, 10'000),
            QList<Inet::State> {Inet::icError});
    QVERIFY2(inet.responseInfo().contains(u"HTTP 404"_s), qPrintable(inet.responseInfo()));
}

QTEST_GUILESS_MAIN(TestPhpServer)
#include "tst_phpserver.moc"
