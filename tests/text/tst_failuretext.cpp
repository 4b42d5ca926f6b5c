#include "FailureText.h"

#include <QTest>

using namespace Qt::StringLiterals;
using FailureText::Peer;
using FailureText::Step;
using RouteText::Mode;
using Source = ProxySource::Kind;

Q_DECLARE_METATYPE(std::function<QString(Peer)>)

// The wording users act on: each failure names its step, and a proxy fault never
// reads like the server's. The one place the fixed words are written out: every other
// test compares through these functions.
class TestFailureText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedWording_data();
    void fixedWording();
    void namesThePeer_data();
    void namesThePeer();
    void timeoutsNameTheStep_data();
    void timeoutsNameTheStep();
    void httpStatus();
    void proxyAuth();
    void printable_data();
    void printable();
};

void TestFailureText::fixedWording_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("heading") << FailureText::heading() << u"エラーが発生しました。"_s;
    QTest::newRow("refused by the server")
            << FailureText::forRefused(Peer::Server) << u"サーバーに接続を拒否されました。"_s;
    QTest::newRow("refused by the proxy")
            << FailureText::forRefused(Peer::Proxy) << u"プロキシに接続を拒否されました。"_s;
    QTest::newRow("too large") << FailureText::forTooLarge(
            1048576) << u"サーバーの応答が大きすぎるため中止しました（上限 1048576 バイト）。"_s;

    QTest::newRow("route: direct") << RouteText::route(Mode::Direct) << u"直接接続"_s;
    QTest::newRow("route: named proxy") << RouteText::route(Mode::Named, u"127.0.0.1:3128"_s)
                                        << u"プロキシ 127.0.0.1:3128（指定）"_s;
    const QString pac = u"http://127.0.0.1:8000/proxy.pac"_s;
    QTest::newRow("route: system, direct")
            << RouteText::route(Mode::System, QString(), ProxySource::environment(u"no_proxy"_s))
            << u"直接接続（OS の設定: 環境変数 no_proxy）"_s;
    QTest::newRow("route: system proxy")
            << RouteText::route(
                       Mode::System, u"127.0.0.1:3128"_s, ProxySource::environment(u"http_proxy"_s))
            << u"プロキシ 127.0.0.1:3128（OS の設定: 環境変数 http_proxy）"_s;
    QTest::newRow("route: unusable named proxy, made printable") << RouteText::unusable(
            Mode::Named, u"bad\x1b[2J"_s) << u"プロキシ「bad\uFFFD[2J」（指定）"_s;
    QTest::newRow("route: unusable system proxy")
            << RouteText::unusable(Mode::System, u"ftp://p:21"_s, {Source::Manual, QString()})
            << u"プロキシ「ftp://p:21」（OS の設定: プロキシの手動設定）"_s;
    QTest::newRow("route: system settings unread")
            << RouteText::unread() << u"OS の設定（読み込めず）"_s;
    QTest::newRow("route: PAC script unread in time")
            << RouteText::unread(ProxySource::pac(u"http://h/proxy.pac"_s))
            << u"OS の設定: 自動構成スクリプト（PAC）http://h/proxy.pac（読み込めず）"_s;
    QTest::newRow("route: PAC script's proxy")
            << RouteText::route(Mode::System, u"127.0.0.1:3128"_s, ProxySource::pac(pac))
            << u"プロキシ 127.0.0.1:3128（OS の設定: 自動構成スクリプト（PAC）"
               u"http://127.0.0.1:8000/proxy.pac）"_s;
    QTest::newRow("route: PAC script unreadable")
            << RouteText::route(Mode::System, QString(), ProxySource::pacUnreadable(pac))
            << u"直接接続（OS の設定: 自動構成スクリプト（PAC）"
               u"http://127.0.0.1:8000/proxy.pac を読み込めなかったため）"_s;

    QTest::newRow("source: none") << RouteText::source({}) << u"プロキシ設定なし"_s;
    QTest::newRow("source: auto-detect")
            << RouteText::source({Source::AutoDetect, QString()}) << u"自動検出"_s;
    QTest::newRow("source: auto-detect found nothing") << RouteText::source(
            {Source::AutoDetectNothing, QString()}) << u"自動検出で設定が見つからず"_s;
    QTest::newRow("source: bypass list")
            << RouteText::source({Source::Bypass, QString()}) << u"プロキシの例外"_s;
    QTest::newRow("source: loopback")
            << RouteText::source({Source::Loopback, QString()}) << u"ループバックは常に直接接続"_s;
    QTest::newRow("source: manual")
            << RouteText::source({Source::Manual, QString()}) << u"プロキシの手動設定"_s;
    QTest::newRow("source: lookup unavailable")
            << RouteText::source({Source::LookupUnavailable, QString()})
            << u"読み込みに必要な部品がないため"_s;
    QTest::newRow("source: PAC URL made printable")
            << RouteText::source(ProxySource::pac(u"http://h/\x1b[2J"_s))
            << u"自動構成スクリプト（PAC）http://h/\uFFFD[2J"_s;

    using InfoText::Line;
    QTest::newRow("line: detail") << InfoText::line(Line::Detail, u"x"_s) << u"\r\n詳細: x"_s;
    QTest::newRow("line: libcurl's detail")
            << InfoText::line(Line::EngineDetail, u"x"_s) << u"\r\n詳細（libcurl）: x"_s;
    QTest::newRow("line: certificate")
            << InfoText::line(Line::Certificate, u"x"_s) << u"\r\n証明書: x"_s;
    QTest::newRow("line: URL") << InfoText::line(Line::Url, u"http://h/"_s)
                               << u"\r\nURL: http://h/"_s;
    QTest::newRow("line: route") << InfoText::line(Line::Route, u"x"_s) << u"\r\n経路: x"_s;
    QTest::newRow("line: address")
            << InfoText::line(Line::Address, u"127.0.0.1:80"_s) << u"\r\n接続先: 127.0.0.1:80"_s;
    QTest::newRow("received")
            << InfoText::received(200, u"OK\x07"_s, 3, u"直接接続"_s)
            << u"応答を受信しました（HTTP 200 OK\uFFFD、3 バイト）。\r\n経路: 直接接続"_s;

    QTest::newRow("detail: short body")
            << DetailText::shortBody(10, 4) << u"Content-Length 10 バイトのうち 4 バイト"_s;
    QTest::newRow("detail: compression unfinished")
            << DetailText::compressionUnfinished() << u"圧縮データが終わっていません"_s;
    QTest::newRow("detail: data after compression")
            << DetailText::compressionTrailing() << u"圧縮データの終わりの後にもデータがあります"_s;
    QTest::newRow("detail: decoder unavailable")
            << DetailText::decoderUnavailable(u"zlib"_s) << u"zlib を初期化できません"_s;
    QTest::newRow("detail: body over the limit")
            << DetailText::bodyOver(1048576) << u"1048576 バイトを超えて受信しました"_s;
    QTest::newRow("detail: header over the limit") << DetailText::headerOver(
            300, 262144) << u"300 行以上、または 262144 バイト以上のヘッダー"_s;
    QTest::newRow("detail: overall limit")
            << DetailText::overallLimit(1500) << u"全体の上限 1.5 秒"_s;
    QTest::newRow("detail: stalled")
            << DetailText::stalled(15'000) << u"15 秒間データの送受信なし"_s;
    QTest::newRow("detail: libcurl did not start")
            << DetailText::engineStart() << u"libcurl の初期化"_s;
    QTest::newRow("detail: certificate, made printable") << DetailText::certificate(
            u"CN=a"_s, u"CN=b\n"_s) << u"発行先 CN=a、発行者 CN=b\uFFFD"_s;
}

void TestFailureText::fixedWording()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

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
    QTest::addColumn<bool>("midReply");
    QTest::addColumn<QString>("mustContain");
    QTest::newRow("name lookup") << Step::NameLookup << false << u"名前解決"_s;
    QTest::newRow("connect") << Step::Connect << false << u"接続"_s;
    QTest::newRow("request") << Step::Request << false << u"要求を送れない"_s;
    QTest::newRow("waiting for the reply") << Step::Reply << false << u"応答しない"_s;
    QTest::newRow("mid-body") << Step::Reply << true << u"途中"_s;
}

void TestFailureText::timeoutsNameTheStep()
{
    QFETCH(Step, step);
    QFETCH(bool, midReply);
    QFETCH(QString, mustContain);
    const QString text = FailureText::forNoProgress(step, Peer::Proxy, 1500, midReply);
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
