/*
 * Builds the Japanese text that the program shows, grouped into namespaces by where it appears:
 * window, command line, reports, verbose output, comparison table, repeat lines and start-up
 * errors. The functions hold no state here; they return a literal or fill one from their
 * arguments, and callers decide where the text goes. Labels that must read the same in several
 * outputs have one source: Verbose and Compare take some from InfoText, Verbose::timingLabel()
 * reuses Report::step(), and Compare and Repeat reuse Verbose::timingLabel(). Line ends are part
 * of the text in some functions and absent in others, so check for a trailing newline before
 * joining two texts.
 */
#include "AppText.h"

#include "FailureText.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace AppText {

namespace Window {

QString timeCommand()
{
    return u"サーバー日時取得"_s;
}

QString clearCommand()
{
    return u"クリア"_s;
}

QString proxyFrame()
{
    return u"プロキシ"_s;
}

QString proxyOff()
{
    return u"なし"_s;
}

QString proxySystem()
{
    return u"OSの設定を利用"_s;
}

QString outputName()
{
    return u"結果"_s;
}

QString commandsName()
{
    return u"操作"_s;
}

QString windowDescription()
{
    return u"この PC から HTTP API サーバーまでのネットワーク経路が使えるかを確かめます。"_s;
}

QString outputDescription()
{
    return u"サーバーの応答の key=value の組、またはエラーの説明を表示します。選択してコピーできます。"_s;
}

QString commandsDescription()
{
    return u"サーバーへの要求と結果の表示の操作です。"_s;
}

QString timeCommandDescription()
{
    // Adjacent literals are joined before _s applies, so the u prefix on the first piece covers
    // the second as well. No line break is added between them.
    return u"サーバーの server_time.php に本文が空の POST 要求を 1 回送り、"
           "応答の key=value の組を 1 行ずつ結果に表示します。"_s;
}

QString clearCommandDescription()
{
    return u"結果の表示を消します。"_s;
}

QString proxyFrameDescription()
{
    return u"次の要求からのサーバーへの接続方法を選びます。"_s;
}

QString proxyOffDescription()
{
    return u"プロキシを使わず、サーバーに直接接続します。"_s;
}

QString proxySystemDescription()
{
    return u"OS のプロキシ設定に従い、プロキシを通すか直接接続します。"_s;
}

QString asking()
{
    return u"サーバーに問い合わせています…"_s;
}

} // namespace Window

namespace Cli {

QString emptyValue()
{
    return u"値が空です。"_s;
}

QString tooLong()
{
    return u"長すぎます。"_s;
}

QString blankOrControl()
{
    return u"空白や制御文字は使えません。"_s;
}

QString scheme()
{
    return u"「http://」などのスキームは付けず、ホスト名だけを指定してください。"_s;
}

QString path()
{
    return u"パスは付けられません。ホスト名（と「:ポート」）だけを指定してください。"_s;
}

QString login()
{
    return u"ユーザー名やパスワードは付けられません。"_s;
}

QString badPort()
{
    // The range is literal text here, unlike repeatRange() and intervalRange(), which receive
    // their upper limit from the caller.
    return u"ポート番号は 1 から 65535 の範囲で指定してください。"_s;
}

QString missingPort()
{
    return u"direct、system、または「ホスト:ポート」を指定してください。"_s;
}

QString badHost()
{
    return u"ホスト名として正しくありません（IPv6 アドレスは [ ] で囲みます）。"_s;
}

QString badHostValue(const QString &value, const QString &why)
{
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a typed value containing "%2" would be taken for a marker and swallow the
    // reason. The reason closes the sentence, so it has to bring its own full stop, as
    // emptyValue() and tooLong() do.
    return u"--host の値「%1」は使えません: %2"_s.arg(value, why);
}

QString badProxyValue(const QString &value, const QString &why)
{
    return u"--proxy の値「%1」は使えません: %2"_s.arg(value, why);
}

// The option is inserted as given, so it must arrive with its dashes. onlyOnce() and needsCheck()
// differ: their text already contains "--" and they take the bare name.
QString missingValue(const QString &option)
{
    return u"%1 の後に値がありません。"_s.arg(option);
}

QString valueNotAllowed(const QString &option)
{
    return u"%1 には値を付けられません。"_s.arg(option);
}

QString unknownOptions(const QStringList &options)
{
    return u"不明なオプションです: %1"_s.arg(options.join(u", "_s));
}

// Starts with a newline and ends without one, so it can be appended to a message such as
// unknownOptions() and still leave the final line end to refusal().
QString doubleDashHint(const QString &meant)
{
    return u"\n長い名前のオプションは「--」で始めます（%1）。"_s.arg(meant);
}

QString unreadable()
{
    return u"オプションを読み取れません。"_s;
}

QString extraArguments(const QStringList &arguments)
{
    // Joined with plain spaces, so an argument that itself contains a space can't be told from two
    // arguments in the message.
    return u"余分な引数があります: %1"_s.arg(arguments.join(u' '));
}

QString onlyOnce(const QString &name)
{
    return u"--%1 は 1 回だけ指定してください。"_s.arg(name);
}

QString repeatRange(int max)
{
    // The limit comes from the caller, so the message follows the limit when that changes; only
    // the lower bound 1 is fixed in the text.
    return u"--repeat には 1 から %1 までの回数を指定してください。"_s.arg(max);
}

QString intervalRange(int maxMs)
{
    return u"--interval には 0 から %1 までのミリ秒数を指定してください。"_s.arg(maxMs);
}

QString needsCheck(const QString &name)
{
    return u"--%1 は --check と一緒に指定してください。"_s.arg(name);
}

QString intervalNeedsRepeat()
{
    return u"--interval は --repeat と一緒に指定してください。"_s;
}

QString compareWithRepeat()
{
    return u"--compare と --repeat は同時に指定できません。"_s;
}

QString passwordOnCommandLine()
{
    return u"--proxy-user にパスワードは付けられません。コマンド ラインはこの PC "
           u"の他のユーザーからも"
           u"見えるため、パスワードは実行後に入力してください。"_s;
}

QString badProxyUser(const QString &why)
{
    return u"--proxy-user の値は使えません: %1"_s.arg(why);
}

QString proxyUserNeedsProxy()
{
    return u"--proxy-user は --proxy system、--proxy ホスト:ポート、または --compare "
           u"と一緒に指定してください。"_s;
}

QString noConsoleForPassword()
{
    return u"--proxy-user のパスワードを入力できるコンソールがありません。コマンド プロンプトや"
           u"端末から実行してください。"_s;
}

QString passwordPrompt(const QString &user)
{
    // Ends in a colon and a space with no newline, so that input can follow on the same line.
    return u"プロキシ サーバーのパスワード（ユーザー %1）: "_s.arg(user);
}

// Adds the line end after the message and another after the --help hint. A message that already
// ends in a newline would leave an empty line between the two.
QString refusal(const QString &refusal)
{
    return refusal + u"\n詳しくは --help を参照してください。\n"_s;
}

QString helpHeading(const QString &program)
{
    // The pieces form one literal before arg() runs, so %1 in the first line is filled although
    // the call stands after the last piece.
    return u"使い方: %1 [オプション]\n"
           "\n"
           "HTTP API サーバーの時刻スクリプトに要求を送り、サーバーまでの経路が\n"
           "使えるかを確かめます。オプションを付けなければ画面を開きます。\n"
           "\n"
           "オプション:\n"_s.arg(program);
}

// Pairs an option's spelling with its description, given as a list of lines that are already
// broken by hand. Only the default host is passed in. The other defaults, direct and 1000 ms, are
// plain text and must be changed here when the real defaults change.
QList<HelpRow> helpRows(const QString &defaultHost)
{
    return {
            {u"--host ホスト[:ポート]"_s, {u"接続先のサーバー（既定: %1）"_s.arg(defaultHost)}},
            {u"--proxy direct|system|[http://]ホスト:ポート"_s,
                    {u"接続方法: 直接、OS の設定、指定したプロキシ"_s, u"（既定: direct）"_s}},
            {u"--check"_s, {u"画面を開かずに 1 回だけ確認し、"_s, u"結果を標準出力に出力します"_s}},
            {u"-v, --verbose"_s,
                    {u"--check と一緒に: 経路、HTTP ステータス、"_s,
                            u"各段階の経過時間を標準エラー出力に出力します"_s}},
            {u"--json"_s,
                    {u"--check と一緒に: 結果を JSON で出力します"_s,
                            u"（--compare、--repeat では 1 件 1 行）"_s}},
            {u"--compare"_s,
                    {u"--check と一緒に: 直接、OS の設定、指定した"_s,
                            u"プロキシの順に確認し、表にします"_s}},
            {u"--repeat N"_s, {u"--check と一緒に: N 回続けて確認し、"_s, u"集計します"_s}},
            {u"--interval MS"_s, {u"--repeat の間隔（ミリ秒、既定: 1000）"_s}},
            {u"--proxy-user ユーザー"_s,
                    {u"--check と一緒に: プロキシ サーバーに送るユーザー名"_s,
                            u"（パスワードは実行後にコンソールで入力）"_s}},
            {u"--utf8"_s,
                    {u"パイプやファイルにも UTF-8 で出力します"_s,
                            u"（Windows の既定: コンソールのコード ページ）"_s}},
            {u"-h, --help"_s, {u"この説明を表示します"_s}},
            {u"-V, --version"_s, {u"バージョンを表示します"_s}},
    };
}

// The exit codes are written out as text and not taken from constants, so a change to the
// program's exit codes has to be repeated here. The leading newline sets this block apart from the
// option rows.
QString helpFooter()
{
    return u"\n終了ステータス（どのモードでも同じ）:\n"
           "  0  すべての確認で key=value の組を受け取りました\n"
           "  1  失敗した確認がありました（HTTP エラー ステータスを含む）\n"
           "  2  オプションの誤り\n"
           "  3  応答はすべて届き、key=value の組のないものがありました\n"
           "  Ctrl+C で中断したときは、集計を出力してから SIGINT で終了します\n"_s;
}

} // namespace Cli

namespace Report {

// The switch has no default, so compilers that check enum switches can warn when a new step lacks
// a label. Reply leaves the switch and gets the label after it, which also serves as the result
// for a value outside the enumerators.
QString step(Step step)
{
    switch (step) {
    case Step::None:
        return none();
    case Step::ProxyLookup:
        return u"プロキシ設定"_s;
    case Step::NameLookup:
        return u"名前解決"_s;
    case Step::Connect:
        return u"接続"_s;
    case Step::Request:
        return u"要求送信"_s;
    case Step::Reply:
        break;
    }
    return u"応答"_s;
}

// A negative time stands for "no value" and gives the dash from none(). Zero is a real
// measurement: 0 gives "0.0 ms", and 12.34 gives "12.3 ms".
QString milliseconds(double ms)
{
    return ms < 0 ? none() : QString::number(ms, 'f', 1) + u" ms"_s;
}

QString none()
{
    return u"-"_s;
}

QString interrupted()
{
    return u"Ctrl+C で中断しました。"_s;
}

QString success()
{
    return u"成功"_s;
}

QString noPairs(int httpStatus, qint64 bodyBytes)
{
    // The numbers are converted first so that a single arg() call can take both as strings. There
    // is no newline at the end, unlike cutShort().
    return u"応答に key=value の組がありませんでした（HTTP %1、本文 %2 バイト）"_s.arg(
            QString::number(httpStatus), QString::number(bodyBytes));
}

QString cutShort(qint64 bodyBytes, qint64 readBytes)
{
    return u"本文 %1 バイトのうち、最初の %2 バイトだけを読みました。"
           "組がその境目で切れている場合があります。\n"_s.arg(
                   QString::number(bodyBytes), QString::number(readBytes));
}

} // namespace Report

namespace Verbose {

namespace {

// Common shape of the simple verbose lines: label, colon, value and newline. Callers replace a
// missing value beforehand, since an empty one would leave nothing after the colon.
QString line(const QString &label, const QString &value)
{
    return label + u": "_s + value + u'\n';
}

} // namespace

QString route(const QString &route)
{
    return line(InfoText::label(InfoText::Line::Route), route);
}

QString address(const QString &address)
{
    // An empty address is shown as the dash, so the line still appears and reads as "no address".
    return line(
            InfoText::label(InfoText::Line::Address), address.isEmpty() ? Report::none() : address);
}

QString addressTry(int number, const QString &address, Outcome::AddressTry::Result result)
{
    using Result = Outcome::AddressTry::Result;
    // Stays empty if the result matches no case, which would print empty brackets. A new
    // enumerator therefore needs its own case here.
    QString how;
    switch (result) {
    case Result::Connected:
        how = u"接続しました"_s;
        break;
    case Result::Refused:
        how = u"接続を拒否されました"_s;
        break;
    case Result::Unreachable:
        how = u"到達できません"_s;
        break;
    case Result::Timeout:
        how = u"タイムアウト"_s;
        break;
    case Result::Abandoned:
        how = u"別のアドレスに先に接続したため中止"_s;
        break;
    case Result::Failed:
        how = u"接続できませんでした"_s;
        break;
    }
    // One arg() call for all three, so a percent sign in the address, as in an IPv6 scope such as
    // "fe80::1%2", isn't mistaken for a marker.
    return u"接続の試行 %1: %2（%3）\n"_s.arg(QString::number(number), address, how);
}

QString skippedProxy(int number, const QString &proxy, Outcome::SkippedProxy::Why why)
{
    using Why = Outcome::SkippedProxy::Why;
    QString how;
    switch (why) {
    case Why::NotFound:
        how = u"名前の IP アドレスが見つかりません"_s;
        break;
    case Why::Refused:
        how = u"接続を拒否されました"_s;
        break;
    case Why::Unreachable:
        how = u"到達できません"_s;
        break;
    case Why::Timeout:
        how = u"タイムアウト"_s;
        break;
    case Why::Closed:
        how = u"応答せずに接続を閉じました"_s;
        break;
    }
    // The proxy text comes from the caller, so it's filled in together with the other values; a
    // "%3" inside it stays as it is.
    return u"使えなかったプロキシ %1: %2（%3）\n"_s.arg(QString::number(number), proxy, how);
}

QString redirect(int number, int status, const QString &location, bool becameGet)
{
    // The location may contain percent-encoded characters such as "%40", which chained arg() calls
    // could take for markers. The single call leaves them alone. %4 directly follows %3 because
    // the note about the change to GET is either complete with its brackets or empty.
    return u"リダイレクト %1: HTTP %2 → %3%4\n"_s.arg(QString::number(number),
            QString::number(status), location,
            becameGet ? u"（POST から GET に変更）"_s : QString());
}

QString httpStatus(int status)
{
    // Status 0 means that there is no HTTP status and is shown as the dash.
    return line(u"HTTP ステータス"_s, status ? QString::number(status) : Report::none());
}

// The four phases that are also steps borrow their labels from Report::step(), so a failed step
// and its timing carry the same name. Total leaves the switch for the label at the end, which
// Compare::heading() and Repeat::line() use too.
QString timingLabel(Timing timing)
{
    switch (timing) {
    case Timing::ProxyLookup:
        return Report::step(Report::Step::ProxyLookup);
    case Timing::NameLookup:
        return Report::step(Report::Step::NameLookup);
    case Timing::Connect:
        return Report::step(Report::Step::Connect);
    case Timing::RequestSent:
        return Report::step(Report::Step::Request);
    case Timing::FirstByte:
        return u"最初の応答"_s;
    case Timing::Total:
        break;
    }
    return u"所要時間"_s;
}

QString timing(Timing timing, double ms)
{
    return line(timingLabel(timing), Report::milliseconds(ms));
}

QString loginInClear()
{
    return u"注意: プロキシ サーバーのパスワードは暗号化されずに送られました（HTTP の Basic 認証）。\n"_s;
}

} // namespace Verbose

namespace {

// The failed step's label, shared by the compare table and the repeat lines.
QString stepLabel()
{
    return u"段階"_s;
}

} // namespace

namespace Compare {

// The order of these four labels fixes the column order, so the cells of a table row must follow
// it: route, result, failed step, total time.
QStringList heading()
{
    return {InfoText::label(InfoText::Line::Route), u"結果"_s, stepLabel(),
            Verbose::timingLabel(Verbose::Timing::Total)};
}

} // namespace Compare

namespace Repeat {

// Joins the parts with two spaces and adds the failed step only when there is one. With failedAt
// "接続" and 12.34 ms, the line ends in "段階: 接続  所要時間: 12.3 ms"; with an empty failedAt, the time
// follows the verdict directly.
QString line(
        const QString &startedAt, const QString &verdict, const QString &failedAt, double totalMs)
{
    // Built in one go: --repeat writes one a line.
    const QString gap = u"  "_s;
    const QString colon = u": "_s;
    // The % operator collects the pieces and allocates the string once. Naming the type QString
    // makes that happen here, while the temporary label and time still exist; with auto, the
    // builder could keep references to them after they are gone.
    const QString total = Verbose::timingLabel(Verbose::Timing::Total) % colon
            % Report::milliseconds(totalMs) % u'\n';
    if (failedAt.isEmpty())
        return startedAt % gap % verdict % gap % total;
    return startedAt % gap % verdict % gap % stepLabel() % colon % failedAt % gap % total;
}

QString interrupted(int planned, int ran)
{
    // Chaining is harmless with numbers, as they can't bring in a marker. The first call fills %1
    // and the second %2, so planned 10 and ran 3 read "10 回中 3 回で停止".
    return u"中断しました（%1 回中 %2 回で停止）。\n"_s.arg(planned).arg(ran);
}

QString counts(int ran, int successes, int failures)
{
    // The three counts are printed as given; nothing here checks that successes and failures add
    // up to ran.
    return u"%1 回: 成功 %2 回、失敗 %3 回\n"_s.arg(ran).arg(successes).arg(failures);
}

QString kindCount(const QString &kindLabel, int count)
{
    // The label goes in before the count, so it must not contain a marker such as "%2". The kind
    // labels below contain no percent sign; keep it that way. The two leading spaces indent the
    // line.
    return u"  %1: %2 回\n"_s.arg(kindLabel).arg(count);
}

QString totals(double minMs, double medianMs, double maxMs)
{
    // The unit comes from Report::milliseconds(), so the template has none, and a negative value
    // appears as the dash instead of a time.
    return u"所要時間: 最小 %1、中央値 %2、最大 %3\n"_s.arg(Report::milliseconds(minMs),
            Report::milliseconds(medianMs), Report::milliseconds(maxMs));
}

QString nameLookup()
{
    return u"名前解決の失敗"_s;
}

QString refused()
{
    return u"接続の拒否"_s;
}

QString timeout()
{
    return u"タイムアウト"_s;
}

QString proxy()
{
    return u"プロキシの失敗"_s;
}

QString proxyAuth()
{
    return u"プロキシの認証"_s;
}

QString proxyLookup()
{
    return u"プロキシ設定の取得失敗"_s;
}

QString httpStatus()
{
    return u"HTTP エラー"_s;
}

QString tooLarge()
{
    return u"大きすぎる応答"_s;
}

QString brokenReply()
{
    return u"壊れた応答"_s;
}

QString notHttp()
{
    return u"HTTP でない応答"_s;
}

QString tls()
{
    return u"暗号化通信（TLS）"_s;
}

QString webPage()
{
    return u"Web ページ"_s;
}

QString other()
{
    return u"その他"_s;
}

QString noPairs()
{
    return u"key=value の組なし"_s;
}

QString interruptedKind()
{
    return u"中断"_s;
}

} // namespace Repeat

namespace Launcher {

QString noDisplay()
{
    return u"画面を開けません（DISPLAY が設定されていません）。"
           "画面なしで確認するには --check を付けてください。\n"_s;
}

QString missingFile(const QString &path)
{
    return u"%1 がありません。"_s.arg(path);
}

QString moduleNotLoaded(const QString &file, const QString &why)
{
    // The reason is text from elsewhere and may contain percent signs, so both values are filled
    // in by one call.
    return u"画面の部品（%1）を読み込めませんでした: %2\n"_s.arg(file, why);
}

QString reinstall()
{
    // Begins with a newline to follow a message that has no line end, such as missingFile(). After
    // moduleNotLoaded(), which ends in one, it would leave an empty line.
    return u"\nもう一度インストールしてください。"_s;
}

} // namespace Launcher

} // namespace AppText
