#include "FailureText.h"

#include <QTest>

#include <tuple>

using namespace Qt::StringLiterals;
using FailureText::Peer;
using FailureText::Step;
using RouteText::Mode;
using Source = ProxySource::Kind;

Q_DECLARE_METATYPE(std::function<QString(Peer)>)
Q_DECLARE_METATYPE(Outcome)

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
    void describe_data();
    void describe();
    void everyFailureEndsWithANextStep();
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
    QTest::newRow("refused by the proxy") << FailureText::forRefused(Peer::Proxy)
                                          << u"プロキシ サーバーに接続を拒否されました。"_s;
    QTest::newRow("too large, in MB") << FailureText::forTooLarge(
            1048576) << u"サーバーの応答が大きすぎるため、中止しました（上限 1 MB）。"_s;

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
    QTest::newRow("route: direct after the list's proxies")
            << RouteText::directAfterProxies(ProxySource::pac(u"http://wpad/wpad.dat"_s))
            << u"直接接続（OS の設定: 自動構成スクリプト（PAC）http://wpad/wpad.dat、"
               u"一覧のプロキシ サーバーがどれも応答しなかったため）"_s;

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
    QTest::newRow("line: next step") << InfoText::line(Line::NextStep, u"x"_s) << u"\r\n対処: x"_s;
    QTest::newRow("line: a library's own English")
            << InfoText::line(Line::EngineDetail, u"x"_s) << u"\r\n技術情報（英語）: x"_s;
    QTest::newRow("line: certificate")
            << InfoText::line(Line::Certificate, u"x"_s) << u"\r\n証明書: x"_s;
    QTest::newRow("line: URL") << InfoText::line(Line::Url, u"http://h/"_s)
                               << u"\r\nURL: http://h/"_s;
    QTest::newRow("line: route") << InfoText::line(Line::Route, u"x"_s) << u"\r\n経路: x"_s;
    QTest::newRow("line: address")
            << InfoText::line(Line::Address, u"127.0.0.1:80"_s) << u"\r\n接続先: 127.0.0.1:80"_s;
    QTest::newRow("line: next step") << InfoText::line(Line::NextStep, u"x"_s) << u"\r\n対処: x"_s;
    QTest::newRow("web page from the server")
            << FailureText::forWebPage(FailureText::Peer::Server)
            << u"サーバーの応答の代わりに Web ページが返されました"
               u"（ネットワークへのサインインや警告のページの可能性があります）。"_s;
    QTest::newRow("web page from the proxy")
            << FailureText::forWebPage(FailureText::Peer::Proxy)
            << u"プロキシ サーバーが、サーバーの応答の代わりに Web ページを返しました"
               u"（警告やサインインを求めるページの可能性があります）。"_s;
    QTest::newRow("next step: no pairs")
            << FailureText::noPairsNextStep()
            << u"URL の行が API サーバーを指しているかを確認してください。正しければ、"
               u"サーバーの管理者に問い合わせてください。"_s;
    QTest::newRow("received")
            << InfoText::received(200, u"OK\x07"_s, 3, u"直接接続"_s)
            << u"応答を受信しました（HTTP 200 OK\uFFFD、3 バイト）。\r\n経路: 直接接続"_s;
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
            << std::function(FailureText::forNameNotFound) << u"IP アドレス"_s;
    QTest::newRow("no such name") << std::function(FailureText::forNoSuchName) << u"登録"_s;
    QTest::newRow("DNS server failed")
            << std::function(FailureText::forDnsServerFailed) << u"エラー"_s;
    QTest::newRow("no DNS answer") << std::function(FailureText::forDnsNoAnswer) << u"応答"_s;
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
    QVERIFY2(proxy.startsWith(u"プロキシ サーバー"_s), qPrintable(proxy));
    QVERIFY2(server.contains(mustContain), qPrintable(server));
    QVERIFY(server.endsWith(u'。') && proxy.endsWith(u'。'));
}

void TestFailureText::timeoutsNameTheStep_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("midReply");
    QTest::addColumn<QString>("mustContain");
    QTest::newRow("name lookup") << Step::NameLookup << false << u"IP アドレス"_s;
    QTest::newRow("connect") << Step::Connect << false << u"接続"_s;
    QTest::newRow("request") << Step::Request << false << u"要求を 1.5 秒以内に送れなかった"_s;
    QTest::newRow("waiting for the reply") << Step::Reply << false << u"応答がなかった"_s;
    QTest::newRow("mid-body") << Step::Reply << true << u"途中"_s;
}

void TestFailureText::timeoutsNameTheStep()
{
    QFETCH(Step, step);
    QFETCH(bool, midReply);
    QFETCH(QString, mustContain);
    const QString text = FailureText::forNoProgress(step, Peer::Proxy, 1500, midReply);
    QVERIFY2(text.contains(mustContain), qPrintable(text));
    QVERIFY2(text.contains(u"1.5 秒"_s) && text.contains(u"（タイムアウト）"_s), qPrintable(text));
    QVERIFY2(text.contains(u"プロキシ サーバー"_s), qPrintable(text));
}

void TestFailureText::httpStatus()
{
    QCOMPARE(FailureText::forHttpStatus(404, u"Not Found"_s),
            u"サーバーがエラーを返しました（HTTP 404 Not Found）。"_s);
    QCOMPARE(FailureText::forHttpStatus(599, QString()),
            u"サーバーがエラーを返しました（HTTP 599）。"_s);
    QVERIFY(FailureText::forHttpStatus(502, u"Bad Gateway"_s, true).startsWith(u"プロキシ"_s));
    QVERIFY(FailureText::forHttpStatus(404, u"Not Found"_s, true).contains(u"プロキシ サーバー"_s));
    // A hostile reason phrase cannot write a terminal escape into the message.
    QCOMPARE(FailureText::forHttpStatus(500, u"Oops\x1b]0;pwned\x07"_s),
            u"サーバーがエラーを返しました（HTTP 500 Oops\uFFFD]0;pwned\uFFFD）。"_s);
}

namespace {

Outcome failure(Outcome::Kind kind, Outcome::Reason reason = Outcome::Reason::None,
        Peer peer = Peer::Server, Step step = Step::Reply)
{
    Outcome o;
    o.kind = kind;
    o.reason = reason;
    o.peer = peer;
    o.step = step;
    o.url = u"http://h/server_time.php"_s;
    return o;
}

} // namespace

// Every kind's words from its facts: the sentence, the next step and the lines under it.
void TestFailureText::describe_data()
{
    using K = Outcome::Kind;
    using R = Outcome::Reason;
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("expected");
    const QString url = u"\r\nURL: http://h/server_time.php"_s;

    QTest::newRow("name not found")
            << failure(K::NameLookup, R::None, Peer::Server, Step::NameLookup)
            << u"サーバーの名前に対応する IP アドレスが見つかりませんでした。\r\n"
               "対処: URL の行のサーバー名のつづりを確認してください。社内のサーバーの場合は、"
               "この PC が社内ネットワークまたは VPN に接続されているかを確認してください。"_s
                    + url;
    QTest::newRow("no such name, the DNS server says")
            << failure(K::NameLookup, R::NameNotFound, Peer::Server, Step::NameLookup)
            << u"サーバーの名前は DNS サーバーに登録されていません。\r\n"
               "対処: URL の行のサーバー名のつづりを確認してください。社内のサーバーの場合は、"
               "この PC が社内ネットワークまたは VPN に接続されているかを確認してください。"_s
                    + url;
    QTest::newRow("the DNS server failed on the proxy's name")
            << failure(K::NameLookup, R::DnsServerFailed, Peer::Proxy, Step::NameLookup)
            << u"プロキシ サーバーの名前を問い合わせた DNS サーバーがエラーを返しました。\r\n"
               "対処: DNS サーバー側の問題です。しばらくしてから、もう一度試してください。"
               "続く場合は、ネットワーク管理者に問い合わせてください。"_s
                    + url;
    QTest::newRow("no DNS server answered")
            << failure(K::NameLookup, R::DnsNoAnswer, Peer::Server, Step::NameLookup)
            << u"サーバーの名前を問い合わせましたが、DNS サーバーから応答がありませんでした。\r\n"
               "対処: ケーブル、Wi-Fi、VPN の接続とファイアウォールを確認してください。"
               "社内ネットワークでは、OS のプロキシ設定が必要な場合があります。"_s
                    + url;
    QTest::newRow("proxy refused")
            << failure(K::Refused, R::None, Peer::Proxy, Step::Connect)
            << u"プロキシ サーバーに接続を拒否されました。\r\n"
               "対処: 経路の行のプロキシ サーバーについて、ネットワーク管理者に問い合わせてください。"_s
                    + url;
    Outcome dnsTimeout = failure(K::Timeout, R::NoProgress, Peer::Server, Step::NameLookup);
    dnsTimeout.limit = 15'000;
    QTest::newRow("DNS time-out blames no server, and says the limit once")
            << dnsTimeout
            << u"サーバーの名前の IP アドレスを 15 秒以内に調べられなかったため、中止しました"
               "（タイムアウト）。\r\n"
               "対処: ケーブル、Wi-Fi、VPN の接続とファイアウォールを確認してください。"
               "社内ネットワークでは、OS のプロキシ設定が必要な場合があります。"_s
                    + url;
    Outcome replyTimeout = failure(K::Timeout, R::NoProgress);
    replyTimeout.limit = 15'000;
    replyTimeout.timings.requestSent = 1;
    QTest::newRow("reply time-out: only the sending is known")
            << replyTimeout
            << u"要求は送りましたが、サーバーから 15 秒以内に応答がなかったため、中止しました"
               "（タイムアウト）。\r\n"
               "対処: サーバーの応答が遅れています。しばらくしてから、もう一度試してください。"_s
                    + url;
    Outcome status = failure(K::HttpStatus);
    status.status = 500;
    status.statusText = u"Internal Server Error"_s;
    QTest::newRow("5xx, the status said once")
            << status
            << u"サーバーがエラーを返しました（HTTP 500 Internal Server Error）。\r\n"
               "対処: サーバー側の問題です。しばらくしてから、もう一度試してください。"
               "続く場合は、HTTP ステータスをサーバーの管理者に伝えてください。"_s
                    + url;
    Outcome squid = failure(K::Proxy, R::ProxyGaveUp, Peer::Proxy);
    squid.status = 503;
    squid.statusText = u"Service Unavailable"_s;
    squid.proxyMarker = u"X-Squid-Error: ERR_CONNECT_FAIL 111"_s;
    QTest::newRow("proxy's marker on the detail line")
            << squid
            << u"プロキシ サーバーがサーバーに到達できなかったか、サーバーが応答しませんでした"
               "（HTTP 503 Service Unavailable）。\r\n"
               "対処: この PC からプロキシ サーバーまでの接続はできています。"
               "経路の行のプロキシ サーバーについて、ネットワーク管理者に問い合わせてください。\r\n"
               "詳細: X-Squid-Error: ERR_CONNECT_FAIL 111"_s
                    + url;
    for (const auto &[tag, reason, login, words, step] : {
                 std::tuple {"sign-in: none available", R::AuthNone, false,
                         u"この PC から送れる資格情報がありませんでした"_s,
                         u"プロキシ サーバーの資格情報について、ネットワーク管理者に問い合わせてください。"_s},
                 std::tuple {"sign-in: this PC's sent and refused", R::AuthRefused, false,
                         u"この PC のサインイン情報を送りましたが、受け入れられませんでした"_s,
                         u"使った資格情報が正しいかを確認し、ネットワーク管理者に問い合わせてください。"_s},
                 std::tuple {"sign-in: a written login refused", R::AuthRefused, true,
                         u"指定された資格情報は受け入れられませんでした"_s,
                         u"使った資格情報が正しいかを確認し、ネットワーク管理者に問い合わせてください。"_s},
                 std::tuple {"sign-in: this PC's could not be used", R::AuthUnusable, false,
                         u"この PC のサインイン情報を使えませんでした"_s,
                         u"この PC にサインインし直してから、もう一度試してください。"
                         "続く場合は、ネットワーク管理者に問い合わせてください。"_s}}) {
        Outcome auth = failure(K::ProxyAuth, reason, Peer::Proxy);
        auth.route.proxy = u"p:3128"_s;
        auth.authSchemes = {u"Negotiate"_s, u"NTLM"_s};
        auth.hadLogin = login;
        QTest::newRow(tag)
                << auth
                << u"プロキシ サーバー p:3128 が認証を求めています（方式: Negotiate, NTLM）。"_s
                        + words
                        + u"。\r\n対処: この PC からプロキシ サーバーまでの接続はできています。"_s
                        + step + url;
    }
    Outcome cut = failure(K::BrokenReply, R::ShortBody);
    cut.expectedBytes = 10;
    cut.receivedBytes = 4;
    QTest::newRow("short body")
            << cut
            << u"サーバーが応答の途中で接続を閉じました（応答が不完全です）。\r\n"
               "対処: この結果をコピーして、サーバーの管理者に送ってください。\r\n"
               "詳細: Content-Length の 10 バイトのうち、4 バイトで終わりました"_s
                    + url;
    Outcome length = failure(K::BrokenReply, R::BadLength);
    length.raw = u"Content-Length: a\x1b[2J"_s;
    length.engineText = u"Invalid Content-Length: value\n"_s;
    QTest::newRow("framing: the header as it came, made printable, and libcurl's English")
            << length
            << u"サーバーの応答が壊れています（Content-Length が数値ではありません）。\r\n"
               "対処: この結果をコピーして、サーバーの管理者に送ってください。\r\n"
               "詳細: Content-Length: a\uFFFD[2J\r\n"
               "技術情報（英語）: Invalid Content-Length: value"_s
                    + url;
    Outcome headers = failure(K::BrokenReply, R::TooManyHeaders);
    headers.limit = 256 * 1024;
    headers.limitLines = 300;
    QTest::newRow("too many headers")
            << headers
            << u"サーバーの応答が壊れています（ヘッダーが多すぎます）。\r\n"
               "対処: この結果をコピーして、サーバーの管理者に送ってください。\r\n"
               "詳細: 上限は 300 行、256 KB"_s
                    + url;
    Outcome large = failure(K::TooLarge, R::BodyOver);
    large.limit = 1024 * 1024;
    QTest::newRow("too large")
            << large
            << u"サーバーの応答が大きすぎるため、中止しました（上限 1 MB）。\r\n"
               "対処: 接続先が API サーバーではない可能性があります。URL の行のポート番号を確認してください。"_s
                    + url;
    QTest::newRow("not HTTP at all")
            << failure(K::NotHttp)
            << u"サーバーの応答が HTTP ではありません（ステータス行がありません）。\r\n"
               "対処: 接続先が API サーバーではない可能性があります。URL の行のポート番号を確認してください。"_s
                    + url;
    Outcome tls = failure(K::Tls, R::CertificateUntrusted, Peer::Server, Step::Connect);
    tls.certSubject = u"CN=h"_s;
    tls.certIssuer = u"CN=Inspecting CA\n"_s;
    QTest::newRow("certificate not trusted")
            << tls
            << u"サーバーとの暗号化通信（TLS）を確立できませんでした。サーバーの証明書が"
               "信頼された証明機関が発行したものではありません。\r\n"
               "対処: 社内のプロキシやセキュリティ製品が通信を検査している可能性があります。"
               "証明書の行をネットワーク管理者に伝えてください。\r\n"
               "証明書: 発行先 CN=h、発行者 CN=Inspecting CA\uFFFD"_s
                    + url;
    Outcome expired = failure(K::Tls, R::CertificateExpired, Peer::Server, Step::Connect);
    QTest::newRow("certificate expired: the PC's clock first")
            << expired
            << u"サーバーとの暗号化通信（TLS）を確立できませんでした。サーバーの証明書が"
               "有効期限が切れているか、まだ有効ではありません。\r\n"
               "対処: まず、この PC の日付と時刻が正しいかを確認してください。"
               "正しければ、証明書の行をサーバーの管理者に伝えてください。"_s
                    + url;
    Outcome pac = failure(K::ProxyLookup, R::None, Peer::ThisPc, Step::ProxyLookup);
    pac.limit = 15'000;
    QTest::newRow("proxy settings not read in time")
            << pac
            << u"OS のプロキシ設定を 15 秒以内に読み込めませんでした（タイムアウト）。\r\n"
               "対処: 自動構成スクリプト（PAC）を読み込めなかった可能性があります。"
               "この PC が社内ネットワークまたは VPN に接続されているかを確認してください。"_s
                    + url;
    Outcome systemProxy = failure(K::ProxyLookup, R::BadProxy, Peer::ThisPc, Step::ProxyLookup);
    systemProxy.route.mode = Outcome::Mode::System;
    QTest::newRow("the OS names a bad proxy: not the user's to retype")
            << systemProxy
            << u"OS のプロキシ設定が、使えるプロキシ サーバーを示していません。\r\n"
               "対処: 経路の行の OS のプロキシ設定について、ネットワーク管理者に問い合わせてください。"_s
                    + url;
    Outcome local = failure(K::Other, R::LocalSetup, Peer::ThisPc, Step::Request);
    local.raw = u"Out of memory"_s;
    QTest::newRow("this PC: libcurl's English on its own line")
            << local
            << u"この PC で通信の準備ができませんでした。\r\n"
               "対処: この結果をコピーして、ネットワーク管理者に送ってください。\r\n"
               "技術情報（英語）: Out of memory"_s
                    + url;
    Outcome portal = failure(K::WebPage);
    portal.pageTitle = u"Wi-Fi\x1b"_s;
    QTest::newRow("web page from the server: its title, made printable")
            << portal
            << u"サーバーの応答の代わりに Web ページが返されました"
               u"（ネットワークへのサインインや警告のページの可能性があります）。\r\n"
               u"対処: ゲスト用 Wi-Fi やホテルなどのネットワークでは、先にブラウザーで Web "
               u"ページを開いて"
               u"ネットワークにサインインしてから、もう一度試してください。\r\n"
               u"詳細: ページのタイトル「Wi-Fi\uFFFD」"_s
                    + url;
    QTest::newRow("web page from the proxy, without a title")
            << failure(K::WebPage, R::None, Peer::Proxy)
            << u"プロキシ サーバーが、サーバーの応答の代わりに Web ページを返しました"
               u"（警告やサインインを求めるページの可能性があります）。\r\n"
               u"対処: ブラウザーで一度 Web "
               u"ページを開き、サインインや確認を求められたら済ませてから、"
               u"もう一度試してください。解決しない場合は、URL の行をネットワーク管理者に"
               u"伝えて問い合わせてください。\r\n"
               u"詳細: ページにタイトルがありません"_s
                    + url;
    Outcome pacSetup = failure(K::ProxyLookup, R::LocalSetup, Peer::ThisPc, Step::ProxyLookup);
    pacSetup.raw = u"CURLOPT_URL: A libcurl function was given a bad argument"_s;
    QTest::newRow("this PC could not set up the PAC script's fetch")
            << pacSetup
            << u"この PC で通信の準備ができませんでした。\r\n"
               "対処: この結果をコピーして、ネットワーク管理者に送ってください。\r\n"
               "技術情報（英語）: CURLOPT_URL: A libcurl function was given a bad argument"_s
                    + url;
    Outcome loop = failure(K::Other, R::RedirectLoop);
    loop.limit = 5;
    loop.raw = u"Location: http://h/loop.php"_s;
    QTest::newRow("redirect loop")
            << loop
            << u"リダイレクトが 5 回を超えたため、中止しました。\r\n"
               "対処: URL "
               "の行を確認してください。正しければ、サーバーの管理者に問い合わせてください。\r\n"
               "詳細: Location: http://h/loop.php"_s
                    + url;
}

void TestFailureText::describe()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, expected);
    QCOMPARE(FailureText::describe(outcome), expected);
}

// Every kind and reason has a sentence and a next step, each one line ending in 「。」.
void TestFailureText::everyFailureEndsWithANextStep()
{
    for (int k = int(Outcome::Kind::NameLookup); k <= int(Outcome::Kind::Other); ++k) {
        for (int r = int(Outcome::Reason::None); r <= int(Outcome::Reason::DnsNoAnswer); ++r) {
            for (const Peer peer : {Peer::Server, Peer::Proxy}) {
                const Outcome o = failure(Outcome::Kind(k), Outcome::Reason(r), peer);
                const QString sentence = FailureText::sentence(o);
                const QString next = FailureText::nextStep(o);
                const QString what = u"kind %1, reason %2"_s.arg(k).arg(r);
                QVERIFY2(!sentence.isEmpty() && sentence.endsWith(u'。')
                                && !sentence.contains(u'\n'),
                        qPrintable(what + u": "_s + sentence));
                QVERIFY2(!next.isEmpty() && next.endsWith(u'。') && !next.contains(u'\n'),
                        qPrintable(what + u": "_s + next));
                QVERIFY2(!sentence.contains(u"時間切れ"_s) && !sentence.contains(u"libcurl"_s),
                        qPrintable(sentence));
            }
        }
    }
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
