#include "FailureText.h"

#include <QTest>

using namespace Qt::StringLiterals;
using FailureText::Peer;
using FailureText::Step;

Q_DECLARE_METATYPE(std::function<QString(Peer)>)

// The wording users act on: each failure names its step, and a proxy fault never
// reads like the server's.
class TestFailureText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesThePeer_data();
    void namesThePeer();
    void timeoutsNameTheStep_data();
    void timeoutsNameTheStep();
    void httpStatus();
    void proxyAuth();
    void printable_data();
    void printable();
};

void TestFailureText::namesThePeer_data()
{
    QTest::addColumn<std::function<QString(Peer)>>("sentence");
    QTest::addColumn<QString>("mustContain");

    QTest::newRow("name not resolved")
            << std::function(FailureText::forNameNotFound) << u"名前解決"_s;
    QTest::newRow("refused") << std::function(FailureText::forRefused) << u"接続を拒否"_s;
    QTest::newRow("unreachable") << std::function(FailureText::forUnreachable) << u"到達"_s;
    QTest::newRow("closed before a reply")
            << std::function(FailureText::forClosedBeforeReply) << u"応答を返さず"_s;
    QTest::newRow("closed mid-reply") << std::function(FailureText::forClosedMidReply) << u"途中"_s;
    QTest::newRow("tls") << std::function(FailureText::forTls) << u"TLS"_s;
    QTest::newRow("other") << std::function(FailureText::forOtherFailure) << u"失敗"_s;
}

void TestFailureText::namesThePeer()
{
    QFETCH(std::function<QString(Peer)>, sentence);
    QFETCH(QString, mustContain);
    const QString server = sentence(Peer::Server);
    const QString proxy = sentence(Peer::Proxy);
    QVERIFY2(server.startsWith(u"サーバー"_s) && !server.contains(u"プロキシ"_s),
            qPrintable(server));
    QVERIFY2(proxy.startsWith(u"プロキシ"_s) && !proxy.contains(u"サーバー"_s), qPrintable(proxy));
    QVERIFY2(server.contains(mustContain), qPrintable(server));
    QVERIFY(server.endsWith(u'。') && proxy.endsWith(u'。'));
}

void TestFailureText::timeoutsNameTheStep_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("mustContain");
    QTest::newRow("name lookup") << Step::NameLookup << u"名前解決"_s;
    QTest::newRow("connect") << Step::Connect << u"接続"_s;
    QTest::newRow("request") << Step::Request << u"要求を送れない"_s;
    QTest::newRow("waiting for the reply") << Step::Reply << u"応答しない"_s;
    QTest::newRow("mid-body") << Step::Body << u"途中"_s;
}

void TestFailureText::timeoutsNameTheStep()
{
    QFETCH(Step, step);
    QFETCH(QString, mustContain);
    const QString text = FailureText::forNoProgress(step, Peer::Proxy, 1500);
    QVERIFY2(text.contains(mustContain), qPrintable(text));
    QVERIFY2(text.contains(u"1.5 秒"_s) && text.contains(u"時間切れ"_s), qPrintable(text));
    QVERIFY2(text.startsWith(u"プロキシ"_s), qPrintable(text));
}

void TestFailureText::httpStatus()
{
    QCOMPARE(FailureText::forHttpStatus(404, u"Not Found"_s),
            u"サーバーがエラーを返しました（HTTP 404 Not Found）。"_s);
    QCOMPARE(FailureText::forHttpStatus(599, QString()),
            u"サーバーがエラーを返しました（HTTP 599）。"_s);
    QVERIFY(FailureText::forHttpStatus(502, u"Bad Gateway"_s, true).startsWith(u"プロキシ"_s));
    QVERIFY(FailureText::forHttpStatus(404, u"Not Found"_s, true).contains(u"プロキシ"_s));
    // A hostile reason phrase cannot write a terminal escape into the message.
    QCOMPARE(FailureText::forHttpStatus(500, u"Oops\x1b]0;pwned\x07"_s),
            u"サーバーがエラーを返しました（HTTP 500 Oops\uFFFD]0;pwned\uFFFD）。"_s);
}

void TestFailureText::proxyAuth()
{
    const QString asked
            = FailureText::forProxyAuth(u"127.0.0.1:3128"_s, {u"Basic"_s, u"NTLM"_s}, false);
    QVERIFY2(asked.contains(u"127.0.0.1:3128"_s) && asked.contains(u"Basic, NTLM"_s),
            qPrintable(asked));
    QVERIFY2(asked.contains(u"資格情報なし"_s), qPrintable(asked));
    const QString refused = FailureText::forProxyAuth(u"p:1"_s, {}, true);
    QVERIFY2(refused.contains(u"受け入れられませんでした"_s), qPrintable(refused));
}

void TestFailureText::printable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain text stays") << u"Bad Gateway 日本"_s << u"Bad Gateway 日本"_s;
    QTest::newRow("escape and bell") << u"a\x1b[2Jb\x07"_s << u"a\uFFFD[2Jb\uFFFD"_s;
    QTest::newRow("line breaks and tab") << u"a\r\nb\tc"_s << u"a\uFFFD\uFFFDb\uFFFDc"_s;
    QTest::newRow("DEL and C1 CSI") << u"a\x7f\u009b"_s << u"a\uFFFD\uFFFD"_s;
}

void TestFailureText::printable()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FailureText::printable(text), expected);
}

QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failuretext.moc"
