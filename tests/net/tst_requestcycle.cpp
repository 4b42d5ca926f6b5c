#include "FakeInet.h"
#include "RequestCycle.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class TestRequestCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void apiFileNames_data();
    void apiFileNames();
    void urlForUnknownIndex();
    void sendRequest();
    void replyToOutput_data();
    void replyToOutput();
    void keyValuesReadOnlyFirstChunk();
    void secondReplyReplacesOutput();
    void errorReplacesOutput();
    void rawStreamAppendsWholeBody();
    void otherStatesDoNothing();
    void statesCrossQueuedConnections();

private:
    FakeInet *inet = nullptr;
    QString host;
    qint32 apiIndex = 0;
    StringOutput output;
    RequestCycle *cycle = nullptr;
};

void TestRequestCycle::init()
{
    inet = new FakeInet;
    host = u"api.example.test"_s;
    apiIndex = 0;
    output.setText(QString());
    cycle = new RequestCycle(*inet, host, apiIndex, output);
}

void TestRequestCycle::cleanup()
{
    delete cycle;
    delete inet;
}

void TestRequestCycle::apiFileNames_data()
{
    QTest::addColumn<qint32>("index");
    QTest::addColumn<QString>("name");
    const QStringList names = {u"server_time.php"_s, u"support_limitdate.php"_s, u"getaddr.php"_s,
            u"checktoaddr.php"_s, u"chkpass.php"_s, u"updatepass.php"_s, u"setpassaddr.php"_s,
            u"getdownlist.php"_s, u"download.php"_s, u"deldowndata.php"_s, u"upload.php"_s};
    for (qint32 i = 0; i < names.size(); ++i)
        QTest::addRow("index %d", i) << i << names[i];
    QTest::newRow("minus one") << qint32(-1) << QString();
    QTest::newRow("eleven") << qint32(11) << QString();
    QTest::newRow("most negative") << std::numeric_limits<qint32>::min() << QString();
    QTest::newRow("largest") << std::numeric_limits<qint32>::max() << QString();
}

void TestRequestCycle::apiFileNames()
{
    QFETCH(qint32, index);
    QFETCH(QString, name);
    QCOMPARE(RequestCycle::GetApiFileName(index), name);
}

void TestRequestCycle::urlForUnknownIndex()
{
    apiIndex = 42;
    QCOMPARE(cycle->GetRequestUrl(), u"api.example.test/"_s);
    apiIndex = 2;
    QCOMPARE(cycle->GetRequestUrl(), u"api.example.test/getaddr.php"_s);
}

void TestRequestCycle::sendRequest()
{
    apiIndex = 7; // a stale index must not leak into the URL
    output.setText(u"kept"_s);
    cycle->SendRequest();
    QCOMPARE(apiIndex, 0);
    QCOMPARE(inet->calls.size(), 1);
    const FakeInet::Call &call = inet->calls.first();
    QCOMPARE(call.url, u"api.example.test/server_time.php"_s);
    QCOMPARE(call.operation, u"POST"_s);
    QCOMPARE(call.inputData, QString());
    QCOMPARE(call.requestHeaders, u"Content-Type: application/x-www-form-urlencoded"_s);
    QCOMPARE(output.text(), u"kept"_s);
}

void TestRequestCycle::replyToOutput_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two pairs") << QByteArray("a=1&b=2") << u"a=1\r\nb=2\r\n"_s;
    QTest::newRow("ampersand at both ends") << QByteArray("&a=1&b=2&") << u"a=1\r\nb=2\r\n"_s;
    QTest::newRow("doubled ampersand") << QByteArray("a=1&&b=2") << u"a=1\r\nb=2\r\n"_s;
    QTest::newRow("trailing CR LF kept") << QByteArray("a=1&b=2\r\n") << u"a=1\r\nb=2\r\n\r\n"_s;
    QTest::newRow("two equals signs dropped")
            << QByteArray("a=1&sig=xy=&b=2") << u"a=1\r\nb=2\r\n"_s;
    QTest::newRow("short parts dropped") << QByteArray("a=&=b&ok=1") << u"ok=1\r\n"_s;
    QTest::newRow("spaces kept") << QByteArray(" k = v ") << u" k = v \r\n"_s;
    QTest::newRow("no decoding") << QByteArray("q=a%26b+c") << u"q=a%26b+c\r\n"_s;
    QTest::newRow("UTF-8 text") << QByteArray("名前=値") << u"名前=値\r\n"_s;
    QTest::newRow("empty reply") << QByteArray() << QString();
    QTest::newRow("no equals") << QByteArray("hello&world") << QString();

    // A pair that crosses byte 1024 shows cut short; nothing after that byte shows.
    const QByteArray head = "p=" + QByteArray(1000, 'x') + '&'; // 1003 bytes
    QTest::newRow("value cut at 1024 bytes")
            << head + "q=" + QByteArray(100, 'y') + "&r=1"
            << u"p="_s + QString(1000, u'x') + u"\r\nq="_s + QString(19, u'y') + u"\r\n"_s;
    QTest::newRow("pair after 1024 bytes never shown")
            << head + QByteArray(21, '-') + "&late=1" << u"p="_s + QString(1000, u'x') + u"\r\n"_s;
    QTest::newRow("cut leaves too little")
            << "p=" + QByteArray(1019, 'x') + "&q=1" << u"p="_s + QString(1019, u'x') + u"\r\n"_s;
}

void TestRequestCycle::replyToOutput()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QSignalSpy finished(cycle, &RequestCycle::finished);
    output.setText(u"previous"_s);
    cycle->SendRequest();
    inet->complete(body);
    QCOMPARE(output.text(), expected);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<Inet::State>(), Inet::icResponseCompleted);
}

void TestRequestCycle::keyValuesReadOnlyFirstChunk()
{
    cycle->SendRequest();
    inet->complete(QByteArray(5000, 'z'));
    QCOMPARE(inet->chunkReads(), 1);
}

void TestRequestCycle::secondReplyReplacesOutput()
{
    cycle->SendRequest();
    inet->complete("a=1&b=2");
    cycle->SendRequest();
    inet->complete("c=3");
    QCOMPARE(output.text(), u"c=3\r\n"_s);
    QCOMPARE(inet->calls.size(), 2);
}

void TestRequestCycle::errorReplacesOutput()
{
    QSignalSpy finished(cycle, &RequestCycle::finished);
    cycle->SendRequest();
    inet->complete("a=1");
    inet->failWith(u"サーバーに接続を拒否されました。"_s);
    QCOMPARE(output.text(), u"エラーが発生しました。\r\nサーバーに接続を拒否されました。"_s);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.last().first().value<Inet::State>(), Inet::icError);
}

void TestRequestCycle::rawStreamAppendsWholeBody()
{
    // Other endpoints are never sent by the window, but a reply for one streams in raw.
    apiIndex = 7;
    output.setText(u"before|"_s);
    QByteArray body;
    for (int i = 0; i < 300; ++i)
        body += "line " + QByteArray::number(i) + "&x=y\r\n";
    inet->complete(body);
    QCOMPARE(output.text(), u"before|"_s + QString::fromUtf8(body));
    QCOMPARE(inet->chunkReads(), int(body.size() / 1024) + 2); // the last read finds nothing
}

void TestRequestCycle::otherStatesDoNothing()
{
    QSignalSpy finished(cycle, &RequestCycle::finished);
    output.setText(u"unchanged"_s);
    // Neither icError nor icResponseCompleted: states a request passes through, and one
    // past the last.
    for (int state : {0, 3, 6, int(Inet::icResponseReceived), 10, 13})
        Q_EMIT inet->stateChanged(Inet::State(state));
    QCOMPARE(output.text(), u"unchanged"_s);
    QCOMPARE(inet->chunkReads(), 0);
    QCOMPARE(finished.size(), 0);
}

void TestRequestCycle::statesCrossQueuedConnections()
{
    // Both notifications carry the enum itself, which a queued connection must copy.
    QObject receiver;
    QList<Inet::State> states;
    QList<Inet::State> outcomes;
    connect(
            inet, &Inet::stateChanged, &receiver,
            [&states](Inet::State state) { states.append(state); }, Qt::QueuedConnection);
    connect(
            cycle, &RequestCycle::finished, &receiver,
            [&outcomes](Inet::State state) { outcomes.append(state); }, Qt::QueuedConnection);
    inet->failWith(u"refused"_s);
    QVERIFY(states.isEmpty());
    QTRY_COMPARE(states, QList<Inet::State> {Inet::icError});
    QTRY_COMPARE(outcomes, QList<Inet::State> {Inet::icError});
}

QTEST_GUILESS_MAIN(TestRequestCycle)
#include "tst_requestcycle.moc"
