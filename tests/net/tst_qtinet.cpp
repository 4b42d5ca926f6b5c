#include "FailureText.h"
#include "FixtureServer.h"
#include "QtInet.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FixtureServer::Handler)

namespace {

const QString kForm = u"Content-Type: application/x-www-form-urlencoded"_s;

// Short limits so that stalls and drips end quickly; loopback answers well inside them.
constexpr int kNoProgressMs = 300;
constexpr int kOverallMs = 2000;

// The states that end a request. A request reports exactly one of them.
QList<qint16> Ends(const QSignalSpy &states)
{
    QList<qint16> ends;
    for (const QList<QVariant> &args : states) {
        const auto state = args.first().value<qint16>();
        if (state == Inet::icError || state == Inet::icResponseCompleted)
            ends.append(state);
    }
    return ends;
}

// "日" in the two Japanese charsets, written out so the test does not lean on the decoder.
const QByteArray kNichiShiftJis = "\x93\xfa";
const QByteArray kNichiEucJp = "\xc6\xfc";

} // namespace

// The real component against the loopback fixture: what goes out, how the body comes
// back in chunks, and how each fault ends.
class TestQtInet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void postsOverHttp_data();
    void postsOverHttp();
    void badInputFailsLater_data();
    void badInputFailsLater();
    void faults_data();
    void faults();
    void successes_data();
    void successes();
    void chunks_data();
    void chunks();
    void latestRequestWins_data();
    void latestRequestWins();

private:
    QString url(const QString &path) const { return server.hostPort() + path; }
    QStringList readChunks();

    FixtureServer server;
    QtInet *inet = nullptr;
};

void TestQtInet::initTestCase()
{
    QVERIFY(server.listen());
}

void TestQtInet::init()
{
    server.setHandler(FixtureServer::Respond(200, "a=1"));
    inet = new QtInet;
    inet->setProtocol(Inet::icHTTP);
    inet->setAccessType(Inet::icDirect);
}

void TestQtInet::cleanup()
{
    // Every request has ended by now; its reply must not outlive it.
    QTRY_COMPARE(inet->findChildren<QNetworkReply *>().size(), 0);
    delete inet;
    inet = nullptr;
}

// Every chunk until the first empty one, as the window reads them.
QStringList TestQtInet::readChunks()
{
    QStringList chunks;
    for (QString chunk = inet->getChunk(1024, Inet::icString); !chunk.isEmpty();
            chunk = inet->getChunk(1024, Inet::icString))
        chunks.append(chunk);
    return chunks;
}

void TestQtInet::postsOverHttp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<qint16>("accessType");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("host and path without scheme")
            << url(u"/server_time.php"_s) << qint16(Inet::icDirect) << QString()
            << QByteArray("/server_time.php");
    QTest::newRow("explicit http scheme")
            << u"http://"_s + url(u"/server_time.php"_s) << qint16(Inet::icDirect) << QString()
            << QByteArray("/server_time.php");
    QTest::newRow("no scheme, but :// in the query")
            << url(u"/server_time.php?next=http://127.0.0.1/"_s) << qint16(Inet::icDirect)
            << QString() << QByteArray("/server_time.php?next=http://127.0.0.1/");
    // Direct means direct: proxy text that would be refused as a named proxy is not read.
    QTest::newRow("direct access ignores the proxy text")
            << url(u"/server_time.php"_s) << qint16(Inet::icDirect) << u":"_s
            << QByteArray("/server_time.php");
}

void TestQtInet::postsOverHttp()
{
    QFETCH(QString, url);
    QFETCH(qint16, accessType);
    QFETCH(QString, proxy);
    QFETCH(QByteArray, target);

    inet->setAccessType(accessType);
    inet->setProxy(proxy);
    const qsizetype seen = server.requests().size();
    QSignalSpy states(inet, &Inet::stateChanged);
    inet->execute(url, u"POST"_s, QString(), kForm);
    QCOMPARE(states.count(), 0);

    QTRY_VERIFY(!Ends(states).isEmpty());
    QCOMPARE(Ends(states), QList<qint16> {Inet::icResponseCompleted});
    QCOMPARE(inet->httpStatus(), 200);
    QCOMPARE(inet->getChunk(1024, Inet::icString), u"a=1"_s);

    QCOMPARE(server.requests().size(), seen + 1);
    const HttpRequest &request = server.requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, target);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.body, QByteArray());
}

void TestQtInet::badInputFailsLater_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<qint16>("accessType");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("sentence");

    const QString time = url(u"/server_time.php"_s);
    const qint16 direct = Inet::icDirect;
    const qint16 named = Inet::icNamedProxy;
    QTest::newRow("empty URL") << QString() << direct << QString() << FailureText::ForBadUrl();
    QTest::newRow("URL port out of range") << u"127.0.0.1:99999/server_time.php"_s << direct
                                           << QString() << FailureText::ForBadUrl();
    QTest::newRow("URL not over HTTP") << u"ftp://127.0.0.1/server_time.php"_s << direct
                                       << QString() << FailureText::ForBadUrl();
    QTest::newRow("proxy text only a colon")
            << time << named << u":"_s << FailureText::ForBadProxy();
    QTest::newRow("proxy text without port")
            << time << named << u"host"_s << FailureText::ForBadProxy();
    QTest::newRow("proxy port out of range")
            << time << named << u"h:99999"_s << FailureText::ForBadProxy();
}

void TestQtInet::badInputFailsLater()
{
    QFETCH(QString, url);
    QFETCH(qint16, accessType);
    QFETCH(QString, proxy);
    QFETCH(QString, sentence);

    inet->setAccessType(accessType);
    inet->setProxy(proxy);
    const qsizetype seen = server.requests().size();
    QSignalSpy states(inet, &Inet::stateChanged);
    inet->execute(url, u"POST"_s, QString(), kForm);
    // Known to be wrong at once, and still told through the event loop.
    QCOMPARE(states.count(), 0);

    QTRY_VERIFY(!Ends(states).isEmpty());
    QCOMPARE(Ends(states), QList<qint16> {Inet::icError});
    QVERIFY2(inet->responseInfo().startsWith(sentence + u"\r\n"_s),
            qPrintable(inet->responseInfo()));
    QCOMPARE(server.requests().size(), seen);
}

void TestQtInet::faults_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("sentence");

    using F = FixtureServer;
    using E = QNetworkReply::NetworkError;
    const QString time = url(u"/server_time.php"_s);
    const qint64 limit = QtInet::kMaxBodyBytes;

    QTest::newRow("refused port") << F::Respond(200, "a=1")
                                  << u"127.0.0.1:%1/server_time.php"_s.arg(RefusedPort())
                                  << FailureText::ForNetworkError(E::ConnectionRefusedError);
    QTest::newRow("no answer at all")
            << F::Stall() << time << FailureText::ForNoProgress(kNoProgressMs);
    // Each byte comes well inside the no-progress limit; only the overall limit ends it.
    QTest::newRow("a byte every 100 ms, forever")
            << F::Drip(100) << time << FailureText::ForOverallTimeout(kOverallMs);
    QTest::newRow("closed in mid-body") << F::CloseMidBody(100, "a=1") << time
                                        << FailureText::ForNetworkError(E::RemoteHostClosedError);
    QTest::newRow("404") << F::Respond(404, "missing") << time
                         << FailureText::ForHttpStatus(404, u"Not Found"_s);
    QTest::newRow("500") << F::Respond(500, "broken") << time
                         << FailureText::ForHttpStatus(500, u"Internal Server Error"_s);
    QTest::newRow("too large, by Content-Length") << F::Respond(200, QByteArray(limit + 1, 'a'))
                                                  << time << FailureText::ForTooLarge(limit);
    QTest::newRow("too large, chunked")
            << F::Chunked(QList<QByteArray>(16, QByteArray(limit / 16, 'a')) << "a") << time
            << FailureText::ForTooLarge(limit);
    QTest::newRow("redirect loop")
            << F::Routes({{"/loop.php", F::Redirect(302, "/loop.php")}}) << url(u"/loop.php"_s)
            << FailureText::ForNetworkError(E::TooManyRedirectsError);
}

void TestQtInet::faults()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QString, url);
    QFETCH(QString, sentence);

    server.setHandler(handler);
    inet->setTimeouts(kNoProgressMs, kOverallMs);
    QSignalSpy states(inet, &Inet::stateChanged);
    inet->execute(url, u"POST"_s, QString(), kForm);
    QCOMPARE(states.count(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(!Ends(states).isEmpty(), 4 * kOverallMs);
    QCOMPARE(Ends(states), QList<qint16> {Inet::icError});
    // The sentence first, then what a technician needs.
    const QString info = inet->responseInfo();
    QVERIFY2(info.startsWith(sentence + u"\r\n"_s), qPrintable(info));
    QVERIFY2(info.size() > sentence.size() + 2, qPrintable(info));
    // Nothing of a failed body is handed out.
    QCOMPARE(inet->getChunk(1024, Inet::icString), QString());
}

void TestQtInet::successes_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("finalTarget");
    QTest::addColumn<QByteArray>("finalMethod");

    using F = FixtureServer;
    const qint64 limit = QtInet::kMaxBodyBytes;
    const QByteArray time = "/server_time.php";

    QTest::newRow("chunked body") << F::Chunked({"result=OK", "&date=2024-01-02"})
                                  << u"result=OK&date=2024-01-02"_s << time << QByteArray("POST");
    QTest::newRow("shift_jis body")
            << F::Respond(200, "name=" + kNichiShiftJis, "text/plain; charset=Shift_JIS")
            << u"name=日"_s << time << QByteArray("POST");
    QTest::newRow("body at the limit, by Content-Length")
            << F::Respond(200, QByteArray(limit, 'a')) << QString(limit, u'a') << time
            << QByteArray("POST");
    QTest::newRow("body at the limit, chunked")
            << F::Chunked(QList<QByteArray>(16, QByteArray(limit / 16, 'a')))
            << QString(limit, u'a') << time << QByteArray("POST");
    // Qt, like browsers, follows a 302 with a GET; a 307 keeps the POST.
    const auto moved = [&](int status) {
        return F::Routes({{time, F::Redirect(status, "/moved.php")},
                {"/moved.php", F::Respond(200, "a=1")}});
    };
    QTest::newRow("302 to another path")
            << moved(302) << u"a=1"_s << QByteArray("/moved.php") << QByteArray("GET");
    QTest::newRow("307 to another path")
            << moved(307) << u"a=1"_s << QByteArray("/moved.php") << QByteArray("POST");
}

void TestQtInet::successes()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QString, body);
    QFETCH(QByteArray, finalTarget);
    QFETCH(QByteArray, finalMethod);

    server.setHandler(handler);
    QSignalSpy states(inet, &Inet::stateChanged);
    inet->execute(url(u"/server_time.php"_s), u"POST"_s, QString(), kForm);
    QCOMPARE(states.count(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(!Ends(states).isEmpty(), 10'000);
    QCOMPARE(Ends(states), QList<qint16> {Inet::icResponseCompleted});
    QCOMPARE(inet->httpStatus(), 200);
    QCOMPARE(readChunks().join(QString()), body);
    QCOMPARE(server.requests().last().target, finalTarget);
    QCOMPARE(server.requests().last().method, finalMethod);
}

void TestQtInet::chunks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QStringList>("chunks");

    const QByteArray a1023(1023, 'a');
    const QByteArray b1024(1024, 'b');
    const QString a = QString(1023, u'a');
    const QString b = u"b"_s;
    const QByteArray utf8 = "text/plain; charset=UTF-8";
    const QByteArray sjis = "text/plain; charset=Shift_JIS";
    const QByteArray eucjp = "text/plain; charset=EUC-JP";

    // Each chunk is at most 1024 bytes of body: a character that would cross the end
    // of one chunk starts the next.
    QTest::newRow("ascii, longer than a chunk")
            << QByteArray(2500, 'a') << utf8
            << QStringList {QString(1024, u'a'), QString(1024, u'a'), QString(452, u'a')};
    QTest::newRow("no charset means UTF-8")
            << u"名前=値"_s.toUtf8() << QByteArray("text/plain") << QStringList {u"名前=値"_s};
    QTest::newRow("utf-8 character across a boundary")
            << (a1023 + u"あ"_s.toUtf8() + b1024) << utf8
            << QStringList {a, u"あ"_s + b.repeated(1021), b.repeated(3)};
    QTest::newRow("shift_jis character across a boundary")
            << (a1023 + kNichiShiftJis + b1024) << sjis
            << QStringList {a, u"日"_s + b.repeated(1022), b.repeated(2)};
    QTest::newRow("euc-jp character across a boundary")
            << (a1023 + kNichiEucJp + b1024) << eucjp
            << QStringList {a, u"日"_s + b.repeated(1022), b.repeated(2)};
    QTest::newRow("quoted charset name")
            << ("k=" + kNichiShiftJis) << QByteArray("text/plain; charset=\"shift_jis\"")
            << QStringList {u"k=日"_s};
    QTest::newRow("invalid utf-8 bytes")
            << (QByteArray("a\xff") + "b\xc3(") << utf8 << QStringList {u"a\uFFFDb\uFFFD("_s};
    QTest::newRow("invalid shift_jis byte")
            << (QByteArray("a\xa0") + "b") << sjis << QStringList {u"a\uFFFDb"_s};
    QTest::newRow("invalid euc-jp byte")
            << (QByteArray("a\xff") + "b") << eucjp << QStringList {u"a\uFFFDb"_s};
    // The byte after a broken character is kept, even when a chunk ends between them.
    QTest::newRow("broken utf-8 character at a boundary")
            << (a1023 + "\xe3" + "XY") << utf8 << QStringList {a, u"\uFFFDXY"_s};
    QTest::newRow("utf-8 character cut by the end of the body")
            << QByteArray("a=1\xe3") << utf8 << QStringList {u"a=1\uFFFD"_s};
    QTest::newRow("shift_jis character cut by the end of the body")
            << ("a=1" + kNichiShiftJis.left(1)) << sjis << QStringList {u"a=1\uFFFD"_s};
    QTest::newRow("empty body") << QByteArray() << utf8 << QStringList();
}

void TestQtInet::chunks()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QStringList, chunks);

    server.setHandler(FixtureServer::Respond(200, body, contentType));
    QSignalSpy states(inet, &Inet::stateChanged);
    inet->execute(url(u"/server_time.php"_s), u"POST"_s, QString(), kForm);
    QTRY_VERIFY(!Ends(states).isEmpty());
    QCOMPARE(Ends(states), QList<qint16> {Inet::icResponseCompleted});

    QCOMPARE(readChunks(), chunks);
    // Once empty, it stays empty.
    QCOMPARE(inet->getChunk(1024, Inet::icString), QString());
}

void TestQtInet::latestRequestWins_data()
{
    QTest::addColumn<QString>("secondUrl");
    QTest::addColumn<qint16>("end");

    QTest::newRow("second one succeeds")
            << url(u"/server_time.php"_s) << qint16(Inet::icResponseCompleted);
    QTest::newRow("second one fails at once")
            << u"127.0.0.1:99999/server_time.php"_s << qint16(Inet::icError);
}

void TestQtInet::latestRequestWins()
{
    QFETCH(QString, secondUrl);
    QFETCH(qint16, end);

    server.setHandler(FixtureServer::Routes({{"/stall.php", FixtureServer::Stall()},
            {"/server_time.php", FixtureServer::Respond(200, "a=1")}}));
    inet->setTimeouts(kNoProgressMs, kOverallMs);
    QSignalSpy states(inet, &Inet::stateChanged);
    const qsizetype seen = server.requests().size();
    inet->execute(url(u"/stall.php"_s), u"POST"_s, QString(), kForm);
    // Let the first one reach the server, so that it is truly in flight.
    QTRY_COMPARE(server.requests().size(), seen + 1);

    inet->execute(secondUrl, u"POST"_s, QString(), kForm);
    QTRY_VERIFY(!Ends(states).isEmpty());
    QCOMPARE(Ends(states), QList<qint16> {end});
    // Had the first one not been dropped, its no-progress limit would have ended it by now.
    QVERIFY(!states.wait(3 * kNoProgressMs));
    QCOMPARE(Ends(states), QList<qint16> {end});
}

QTEST_GUILESS_MAIN(TestQtInet)
#include "tst_qtinet.moc"
