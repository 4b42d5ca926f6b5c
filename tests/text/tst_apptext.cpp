#include "AppText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The one place that holds the wording literally: every other test compares through
// AppText, so a changed word fails here and only here.
class TestAppText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wording_data();
    void wording();
};

void TestAppText::wording_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, const QString &text, const QString &expected) {
        QTest::newRow(name) << text << expected;
    };
    using namespace AppText;
    using Report::Step;

    row("time command caption", Window::timeCommand(), u"サーバー日時取得"_s);
    row("clear command caption", Window::clearCommand(), u"クリア"_s);
    row("proxy frame caption", Window::proxyFrame(), u"プロキシ"_s);
    row("no proxy caption", Window::proxyOff(), u"なし"_s);
    row("system settings caption", Window::proxySystem(), u"OSの設定を利用"_s);
    row("output area's name", Window::outputName(), u"結果"_s);
    row("command frame's name", Window::commandsName(), u"操作"_s);
    row("asking the server", Window::asking(), u"サーバーに問い合わせています…"_s);
    row("window's description", Window::windowDescription(),
            u"この PC から HTTP API サーバーまでのネットワーク経路が使えるかを確かめます。"_s);
    row("output area's description", Window::outputDescription(),
            u"サーバーの応答の key=value の組、またはエラーの説明を表示します。選択してコピーできます。"_s);
    row("command frame's description", Window::commandsDescription(),
            u"サーバーへの要求と結果の表示の操作です。"_s);
    row("time command's description", Window::timeCommandDescription(),
            u"サーバーの server_time.php に本文が空の POST 要求を 1 回送り、"
            "応答の key=value の組を 1 行ずつ結果に表示します。"_s);
    row("clear command's description", Window::clearCommandDescription(),
            u"結果の表示を消します。"_s);
    row("proxy frame's description", Window::proxyFrameDescription(),
            u"次の要求からのサーバーへの接続方法を選びます。"_s);
    row("no proxy's description", Window::proxyOffDescription(),
            u"プロキシを使わず、サーバーに直接接続します。"_s);
    row("system settings' description", Window::proxySystemDescription(),
            u"OS のプロキシ設定に従い、プロキシを通すか直接接続します。"_s);

    row("empty value", Cli::emptyValue(), u"値が空です。"_s);
    row("too long", Cli::tooLong(), u"長すぎます。"_s);
    row("blank or control", Cli::blankOrControl(), u"空白や制御文字は使えません。"_s);
    row("scheme", Cli::scheme(),
            u"「http://」などのスキームは付けず、ホスト名だけを指定してください。"_s);
    row("path", Cli::path(),
            u"パスは付けられません。ホスト名（と「:ポート」）だけを指定してください。"_s);
    row("login", Cli::login(), u"ユーザー名やパスワードは付けられません。"_s);
    row("password on the command line", Cli::passwordOnCommandLine(),
            u"--proxy-user にパスワードは付けられません。コマンド ラインはこの PC "
            u"の他のユーザーからも"
            "見えるため、パスワードは実行後に入力してください。"_s);
    row("bad proxy user", Cli::badProxyUser(Cli::emptyValue()),
            u"--proxy-user の値は使えません: 値が空です。"_s);
    row("proxy user without a proxy", Cli::proxyUserNeedsProxy(),
            u"--proxy-user は --proxy system、--proxy ホスト:ポート、または --compare "
            "と一緒に指定してください。"_s);
    row("no console for the password", Cli::noConsoleForPassword(),
            u"--proxy-user のパスワードを入力できるコンソールがありません。コマンド プロンプトや"
            "端末から実行してください。"_s);
    row("password prompt", Cli::passwordPrompt(u"CORP\\alice"_s),
            u"プロキシ サーバーのパスワード（ユーザー CORP\\alice）: "_s);
    row("login in clear", Verbose::loginInClear(),
            u"注意: プロキシ サーバーのパスワードは暗号化されずに送られました（HTTP の Basic 認証）。\n"_s);
    row("bad port", Cli::badPort(), u"ポート番号は 1 から 65535 の範囲で指定してください。"_s);
    row("missing port", Cli::missingPort(),
            u"direct、system、または「ホスト:ポート」を指定してください。"_s);
    row("bad host", Cli::badHost(),
            u"ホスト名として正しくありません（IPv6 アドレスは [ ] で囲みます）。"_s);
    row("bad --host value", Cli::badHostValue(u"h h"_s, u"why"_s),
            u"--host の値「h h」は使えません: why"_s);
    row("bad --proxy value", Cli::badProxyValue(u"***@p:1"_s, u"why"_s),
            u"--proxy の値「***@p:1」は使えません: why"_s);
    row("missing value", Cli::missingValue(u"--proxy"_s), u"--proxy の後に値がありません。"_s);
    row("value not allowed", Cli::valueNotAllowed(u"--check"_s),
            u"--check には値を付けられません。"_s);
    row("unknown options", Cli::unknownOptions({u"--x"_s, u"-y"_s}),
            u"不明なオプションです: --x, -y"_s);
    row("double dash hint", Cli::doubleDashHint(u"--check"_s),
            u"\n長い名前のオプションは「--」で始めます（--check）。"_s);
    row("unreadable", Cli::unreadable(), u"オプションを読み取れません。"_s);
    row("extra arguments", Cli::extraArguments({u"a"_s, u"b"_s}), u"余分な引数があります: a b"_s);
    row("only once", Cli::onlyOnce(u"host"_s), u"--host は 1 回だけ指定してください。"_s);
    row("repeat range", Cli::repeatRange(100'000),
            u"--repeat には 1 から 100000 までの回数を指定してください。"_s);
    row("interval range", Cli::intervalRange(86'400'000),
            u"--interval には 0 から 86400000 までのミリ秒数を指定してください。"_s);
    row("needs check", Cli::needsCheck(u"json"_s),
            u"--json は --check と一緒に指定してください。"_s);
    row("interval needs repeat", Cli::intervalNeedsRepeat(),
            u"--interval は --repeat と一緒に指定してください。"_s);
    row("compare with repeat", Cli::compareWithRepeat(),
            u"--compare と --repeat は同時に指定できません。"_s);
    row("refusal", Cli::refusal(u"x"_s), u"x\n詳しくは --help を参照してください。\n"_s);
    row("help heading", Cli::helpHeading(u"vantrel"_s),
            u"使い方: vantrel [オプション]\n"
            "\n"
            "HTTP API サーバーの時刻スクリプトに要求を送り、サーバーまでの経路が\n"
            "使えるかを確かめます。オプションを付けなければ画面を開きます。\n"
            "\n"
            "オプション:\n"_s);
    row("help's first option", Cli::helpRows(u"h.test"_s).first().option,
            u"--host ホスト[:ポート]"_s);
    row("help's first description", Cli::helpRows(u"h.test"_s).first().lines.join(u'|'),
            u"接続先のサーバー（既定: h.test）"_s);
    row("help footer", Cli::helpFooter(),
            u"\n終了ステータス（どのモードでも同じ）:\n"
            "  0  すべての確認で key=value の組を受け取りました\n"
            "  1  失敗した確認がありました（HTTP エラー ステータスを含む）\n"
            "  2  オプションの誤り\n"
            "  3  応答はすべて届き、key=value の組のないものがありました\n"
            "  Ctrl+C で中断したときは、集計を出力してから SIGINT で終了します\n"_s);

    row("step proxy lookup", Report::step(Step::ProxyLookup), u"プロキシ設定"_s);
    row("step name lookup", Report::step(Step::NameLookup), u"名前解決"_s);
    row("step connect", Report::step(Step::Connect), u"接続"_s);
    row("step request", Report::step(Step::Request), u"要求送信"_s);
    row("step reply", Report::step(Step::Reply), u"応答"_s);
    row("milliseconds", Report::milliseconds(12.34), u"12.3 ms"_s);
    row("milliseconds never reached", Report::milliseconds(-1), u"-"_s);
    row("none", Report::none(), u"-"_s);
    row("success", Report::success(), u"成功"_s);
    row("interrupted check", Report::interrupted(), u"Ctrl+C で中断しました。"_s);
    row("no pairs", Report::noPairs(200, 48),
            u"応答に key=value の組がありませんでした（HTTP 200、本文 48 バイト）"_s);
    row("cut short", Report::cutShort(2006, 1024),
            u"本文 2006 バイトのうち、最初の 1024 バイトだけを読みました。"
            "組がその境目で切れている場合があります。\n"_s);

    row("verbose route", Verbose::route(u"直接接続"_s), u"経路: 直接接続\n"_s);
    row("verbose address", Verbose::address(u"127.0.0.1:80"_s), u"接続先: 127.0.0.1:80\n"_s);
    row("verbose address never reached", Verbose::address(QString()), u"接続先: -\n"_s);
    using Why = Outcome::SkippedProxy::Why;
    row("verbose proxy skipped, not found", Verbose::skippedProxy(1, u"a:3128"_s, Why::NotFound),
            u"使えなかったプロキシ 1: a:3128（名前の IP アドレスが見つかりません）\n"_s);
    row("verbose proxy skipped, refused", Verbose::skippedProxy(1, u"a:3128"_s, Why::Refused),
            u"使えなかったプロキシ 1: a:3128（接続を拒否されました）\n"_s);
    row("verbose proxy skipped, unreachable",
            Verbose::skippedProxy(2, u"b:3128"_s, Why::Unreachable),
            u"使えなかったプロキシ 2: b:3128（到達できません）\n"_s);
    row("verbose proxy skipped, timed out", Verbose::skippedProxy(1, u"a:3128"_s, Why::Timeout),
            u"使えなかったプロキシ 1: a:3128（タイムアウト）\n"_s);
    row("verbose proxy skipped, closed", Verbose::skippedProxy(1, u"a:3128"_s, Why::Closed),
            u"使えなかったプロキシ 1: a:3128（応答せずに接続を閉じました）\n"_s);
    using Try = Outcome::AddressTry::Result;
    row("verbose address tried, connected",
            Verbose::addressTry(2, u"10.0.0.2:80"_s, Try::Connected),
            u"接続の試行 2: 10.0.0.2:80（接続しました）\n"_s);
    row("verbose address tried, refused", Verbose::addressTry(1, u"10.0.0.1:80"_s, Try::Refused),
            u"接続の試行 1: 10.0.0.1:80（接続を拒否されました）\n"_s);
    row("verbose address tried, unreachable",
            Verbose::addressTry(1, u"10.0.0.1:80"_s, Try::Unreachable),
            u"接続の試行 1: 10.0.0.1:80（到達できません）\n"_s);
    row("verbose address tried, timed out", Verbose::addressTry(1, u"[::1]:80"_s, Try::Timeout),
            u"接続の試行 1: [::1]:80（タイムアウト）\n"_s);
    row("verbose address tried, abandoned", Verbose::addressTry(1, u"[::1]:80"_s, Try::Abandoned),
            u"接続の試行 1: [::1]:80（別のアドレスに先に接続したため中止）\n"_s);
    row("verbose address tried, failed", Verbose::addressTry(1, u"10.0.0.1:80"_s, Try::Failed),
            u"接続の試行 1: 10.0.0.1:80（接続できませんでした）\n"_s);
    row("verbose redirect to GET", Verbose::redirect(1, 302, u"http://h/a.php"_s, true),
            u"リダイレクト 1: HTTP 302 → http://h/a.php（POST から GET に変更）\n"_s);
    row("verbose redirect", Verbose::redirect(2, 307, u"http://h/b.php"_s, false),
            u"リダイレクト 2: HTTP 307 → http://h/b.php\n"_s);
    row("verbose status", Verbose::httpStatus(200), u"HTTP ステータス: 200\n"_s);
    row("verbose status never arrived", Verbose::httpStatus(0), u"HTTP ステータス: -\n"_s);
    row("verbose proxy lookup", Verbose::timing(Verbose::Timing::ProxyLookup, 10003.2),
            u"プロキシ設定: 10003.2 ms\n"_s);
    row("verbose name lookup", Verbose::timing(Verbose::Timing::NameLookup, 0.5),
            u"名前解決: 0.5 ms\n"_s);
    row("verbose connect", Verbose::timing(Verbose::Timing::Connect, 0.5), u"接続: 0.5 ms\n"_s);
    row("verbose request sent", Verbose::timing(Verbose::Timing::RequestSent, 0.5),
            u"要求送信: 0.5 ms\n"_s);
    row("verbose first byte", Verbose::timing(Verbose::Timing::FirstByte, 0.5),
            u"最初の応答: 0.5 ms\n"_s);
    row("verbose total", Verbose::timing(Verbose::Timing::Total, -1), u"所要時間: -\n"_s);

    row("compare heading", Compare::heading().join(u'|'), u"経路|結果|段階|所要時間"_s);

    row("repeat line", Repeat::line(u"2026-12-18 09:00:00.000"_s, u"成功"_s, QString(), 1.5),
            u"2026-12-18 09:00:00.000  成功  所要時間: 1.5 ms\n"_s);
    row("repeat line with the step", Repeat::line(u"t"_s, u"x"_s, u"応答"_s, 2),
            u"t  x  段階: 応答  所要時間: 2.0 ms\n"_s);
    row("repeat interrupted", Repeat::interrupted(10, 0),
            u"中断しました（10 回中 0 回で停止）。\n"_s);
    row("repeat counts", Repeat::counts(4, 2, 2), u"4 回: 成功 2 回、失敗 2 回\n"_s);
    row("repeat kind count", Repeat::kindCount(u"接続の拒否"_s, 2), u"  接続の拒否: 2 回\n"_s);
    row("repeat totals", Repeat::totals(1, 3, 8),
            u"所要時間: 最小 1.0 ms、中央値 3.0 ms、最大 8.0 ms\n"_s);
    row("kind name lookup", Repeat::nameLookup(), u"名前解決の失敗"_s);
    row("kind refused", Repeat::refused(), u"接続の拒否"_s);
    row("kind timeout", Repeat::timeout(), u"タイムアウト"_s);
    row("kind proxy", Repeat::proxy(), u"プロキシの失敗"_s);
    row("kind proxy auth", Repeat::proxyAuth(), u"プロキシの認証"_s);
    row("kind proxy lookup", Repeat::proxyLookup(), u"プロキシ設定の取得失敗"_s);
    row("kind HTTP status", Repeat::httpStatus(), u"HTTP エラー"_s);
    row("kind too large", Repeat::tooLarge(), u"大きすぎる応答"_s);
    row("kind broken reply", Repeat::brokenReply(), u"壊れた応答"_s);
    row("kind not HTTP", Repeat::notHttp(), u"HTTP でない応答"_s);
    row("kind TLS", Repeat::tls(), u"暗号化通信（TLS）"_s);
    row("kind web page", Repeat::webPage(), u"Web ページ"_s);
    row("kind other", Repeat::other(), u"その他"_s);
    row("kind no pairs", Repeat::noPairs(), u"key=value の組なし"_s);
    row("kind interrupted", Repeat::interruptedKind(), u"中断"_s);

    row("no display", Launcher::noDisplay(),
            u"画面を開けません（DISPLAY が設定されていません）。"
            "画面なしで確認するには --check を付けてください。\n"_s);
    row("missing file", Launcher::missingFile(u"/x/m.so"_s), u"/x/m.so がありません。"_s);
    row("module not loaded", Launcher::moduleNotLoaded(u"m.so"_s, u"why"_s),
            u"画面の部品（m.so）を読み込めませんでした: why\n"_s);
    row("reinstall", Launcher::reinstall(), u"\nもう一度インストールしてください。"_s);
}

void TestAppText::wording()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

QTEST_GUILESS_MAIN(TestAppText)
#include "tst_apptext.moc"
