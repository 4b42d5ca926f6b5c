#include "FailureText.h"
#include "FakeInet.h"
#include "RequestCycle.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class TestRequestCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so no row sees
    // the output or index left by another.
    void init();
    void cleanup();

    void apiFileNames_data();
    void apiFileNames();
    void apiFileNamesDistinct();
    void sendRequest();
    void replyToOutput_data();
    void replyToOutput();
    void laterOutcomeReplacesOutput_data();
    void laterOutcomeReplacesOutput();
    void rawStreamAppendsWholeBody();
    void otherStatesDoNothing();
    void statesCrossQueuedConnections();

private:
    // Owned by the test: made in init() and deleted in cleanup().
    FakeInet *inet = nullptr;
    QString host;
    // Shared with the cycle in both directions: a test sets it to choose the endpoint, and
    // SendRequest() writes 0 back into it.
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
    // The cycle was built on *inet, so it goes first, while the object it refers to still exists.
    delete cycle;
    delete inet;
}

void TestRequestCycle::apiFileNames_data()
{
    QTest::addColumn<qint32>("index");
    QTest::addColumn<bool>("known");

    for (qint32 i = 0; i <= 10; ++i)
        QTest::addRow("index %d", i) << i << true;
    // The unknown rows sit just outside 0 to 10 and at both ends of the qint32 range, so a lookup
    // that checks only one bound fails here.
    QTest::newRow("minus one") << qint32(-1) << false;
    QTest::newRow("eleven") << qint32(11) << false;
    QTest::newRow("forty-two") << qint32(42) << false;
    QTest::newRow("most negative") << std::numeric_limits<qint32>::min() << false;
    QTest::newRow("largest") << std::numeric_limits<qint32>::max() << false;
}

void TestRequestCycle::apiFileNames()
{
    QFETCH(qint32, index);
    QFETCH(bool, known);

    const QString name = RequestCycle::GetApiFileName(index);
    // The cycle reads the index when the URL is asked for, so setting it after construction is
    // enough. An unknown index leaves the host and its slash with no file name.
    apiIndex = index;
    if (!known) {
        QCOMPARE(name, QString());
        QCOMPARE(cycle->GetRequestUrl(), u"api.example.test/"_s);
        return;
    }
    // A script beside the others on the host, not a path of its own.
    QVERIFY2(name.endsWith(u".php"_s) && name.size() > 4, qPrintable(name));
    QVERIFY2(!name.contains(u'/') && !name.contains(u' '), qPrintable(name));
    QCOMPARE(cycle->GetRequestUrl(), u"api.example.test/"_s + name);
}

void TestRequestCycle::apiFileNamesDistinct()
{
    // The one the window sends.
    QCOMPARE(RequestCycle::GetApiFileName(0), u"server_time.php"_s);
    // A set drops duplicates, so two indexes sharing one file name would bring the size below 11.
    QSet<QString> names;
    for (qint32 i = 0; i <= 10; ++i)
        names.insert(RequestCycle::GetApiFileName(i));
    QCOMPARE(names.size(), 11);
    // The URL follows the index the owner holds, from an unknown one to a known one.
    apiIndex = 42;
    QCOMPARE(cycle->GetRequestUrl(), u"api.example.test/"_s);
    apiIndex = 2;
    QCOMPARE(cycle->GetRequestUrl(), u"api.example.test/"_s + RequestCycle::GetApiFileName(2));
}

void TestRequestCycle::sendRequest()
{
    apiIndex = 7; // a stale index must not leak into the URL
    // Sending alone must leave the old text in place; it is replaced when an outcome arrives.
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
    // Not a single pair: the note on the reply, never an empty area.
    const auto note = [](qint64 bytes) {
        Outcome outcome;
        outcome.httpStatus = 200;
        outcome.bodyBytes = bytes;
        return RequestCycle::noPairsNote(outcome);
    };
    QTest::newRow("empty reply") << QByteArray() << note(0);
    QTest::newRow("no equals") << QByteArray("hello&world") << note(11);
    QTest::newRow("line end inside a value")
            << QByteArray("a=x\r\ny&b=2") << u"a=x\r\ny\r\nb=2\r\n"_s;
    QTest::newRow("keys repeat, in order") << QByteArray("k=2&k=1") << u"k=2\r\nk=1\r\n"_s;

    // A pair that crosses byte 1024 shows cut short; nothing after that byte shows.
    const QByteArray head = "p=" + QByteArray(1000, 'x') + '&'; // 1003 bytes
    QTest::newRow("value cut at 1024 bytes")
            << head + "q=" + QByteArray(100, 'y') + "&r=1"
            << u"p="_s + QString(1000, u'x') + u"\r\nq="_s + QString(19, u'y') + u"\r\n"_s;
    QTest::newRow("pair after 1024 bytes never shown")
            << head + QByteArray(21, '-') + "&late=1" << u"p="_s + QString(1000, u'x') + u"\r\n"_s;
    QTest::newRow("cut leaves too little")
            << "p=" + QByteArray(1019, 'x') + "&q=1" << u"p="_s + QString(1019, u'x') + u"\r\n"_s;
    QTest::newRow("long reply without a pair") << QByteArray(5000, 'z') + "&late=1" << note(5007);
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
    QCOMPARE(cycle->showsNoPairsNote(), expected.endsWith(FailureText::noPairsNextStep()));
    // The pairs handed on are the very ones the output shows.
    QString shown;
    for (const auto &[key, value] : cycle->pairs())
        shown += key + u'=' + value + u"\r\n"_s;
    QCOMPARE(shown, cycle->showsNoPairsNote() ? QString() : expected);
    // Only the first chunk is read, however long the reply.
    QCOMPARE(inet->chunkReads(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<Inet::State>(), Inet::icResponseCompleted);
}

void TestRequestCycle::laterOutcomeReplacesOutput_data()
{
    QTest::addColumn<bool>("sendAgain"); ///< a new request goes out before the second outcome
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("failure"); ///< the second outcome when not empty; else the reply
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Inet::State>("end");
    QTest::addColumn<int>("requests");

    const QString refused = FailureText::forRefused(FailureText::Peer::Server);
    const QString shown = FailureText::heading() + u"\r\n"_s + refused;
    QTest::newRow("second reply") << true << QByteArray("c=3") << QString() << u"c=3\r\n"_s
                                  << Inet::icResponseCompleted << 2;
    QTest::newRow("error after the reply")
            << false << QByteArray() << refused << shown << Inet::icError << 1;
    QTest::newRow("second request fails")
            << true << QByteArray() << refused << shown << Inet::icError << 2;
    Outcome empty;
    empty.httpStatus = 200;
    QTest::newRow("second reply without a pair")
            << true << QByteArray() << QString() << RequestCycle::noPairsNote(empty)
            << Inet::icResponseCompleted << 2;
}

void TestRequestCycle::laterOutcomeReplacesOutput()
{
    QFETCH(bool, sendAgain);
    QFETCH(QByteArray, reply);
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    QFETCH(Inet::State, end);
    QFETCH(int, requests);

    QSignalSpy finished(cycle, &RequestCycle::finished);
    cycle->SendRequest();
    inet->complete("a=1&b=2");
    if (sendAgain)
        cycle->SendRequest();
    if (failure.isEmpty())
        inet->complete(reply);
    else
        inet->failWith(failure);
    QCOMPARE(output.text(), expected);
    QCOMPARE(cycle->showsNoPairsNote(), expected.endsWith(FailureText::noPairsNextStep()));
    // The first reply's pairs never outlive the outcome that replaced them.
    const RequestCycle::Pairs pairs
            = reply == "c=3" ? RequestCycle::Pairs {{u"c"_s, u"3"_s}} : RequestCycle::Pairs {};
    QCOMPARE(cycle->pairs(), pairs);
    QCOMPARE(inet->calls.size(), requests);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.last().first().value<Inet::State>(), end);
}

void TestRequestCycle::rawStreamAppendsWholeBody()
{
    // Other endpoints are never sent by the window, but a reply for one streams in raw.
    apiIndex = 7;
    // No SendRequest() here, as it would set the index back to 0 and the reply would be split into
    // pairs.
    output.setText(u"before|"_s);
    QByteArray body;
    for (int i = 0; i < 300; ++i)
        body += "line " + QByteArray::number(i) + "&x=y\r\n";
    inet->complete(body);
    QCOMPARE(output.text(), u"before|"_s + QString::fromUtf8(body));
    // The body is 4090 bytes: three full chunks, one of 1018 and an empty read make 3 + 2 = 5. The
    // formula holds only while the size is not a multiple of 1024.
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
    // Queued calls wait for the event loop, so nothing has arrived yet; QTRY_COMPARE runs the loop
    // until they do.
    QVERIFY(states.isEmpty());
    QTRY_COMPARE(states, QList<Inet::State> {Inet::icError});
    QTRY_COMPARE(outcomes, QList<Inet::State> {Inet::icError});
}

QTEST_GUILESS_MAIN(TestRequestCycle)
#include "tst_requestcycle.moc"
