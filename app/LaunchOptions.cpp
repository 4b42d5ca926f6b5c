#include "LaunchOptions.h"

#include "HostPort.h"

#include "RequestCycle.h"
#include "TerminalText.h"

#include <QCommandLineParser>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Why @p value is no "host[:port]", in the command line's words; empty when it is one,
// and then read into @p parsed when that is given.
QString checkAuthority(const QString &value, bool portRequired, HostPort *parsed = nullptr)
{
    switch (HostPort::check(value, portRequired, parsed)) {
    case HostPort::Problem::None:
        return {};
    case HostPort::Problem::Empty:
        return u"値が空です。"_s;
    case HostPort::Problem::TooLong:
        return u"長すぎます。"_s;
    case HostPort::Problem::BlankOrControl:
        return u"空白や制御文字は使えません。"_s;
    case HostPort::Problem::Scheme:
        return u"「http://」などのスキームは付けず、ホスト名だけを指定してください。"_s;
    case HostPort::Problem::Path:
        return u"パスは付けられません。ホスト名（と「:ポート」）だけを指定してください。"_s;
    case HostPort::Problem::Login:
        return u"ユーザー名やパスワードは付けられません。"_s;
    case HostPort::Problem::BadPort:
        return u"ポート番号は 1 から 65535 の範囲で指定してください。"_s;
    case HostPort::Problem::MissingPort:
        // Without a port the value may as well be a misspelt mode: name every form once.
        return u"direct、system、または「ホスト:ポート」を指定してください。"_s;
    case HostPort::Problem::BadHost:
        break;
    }
    return u"ホスト名として正しくありません（IPv6 アドレスは [ ] で囲みます）。"_s;
}

constexpr int kMaxRepeat = 100'000;
constexpr int kMaxIntervalMs = 86'400'000; // a day

// Digits only, within [@p min, @p max]: no sign, no spaces, no other notation.
std::optional<int> wholeNumber(const QString &text, int min, int max)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int n = text.toInt();
    return n >= min && n <= max ? std::optional<int>(n) : std::nullopt;
}

QString helpText(const QString &program)
{
    struct Row
    {
        QString option;
        QStringList lines;
    };
    const QList<Row> rows = {
            {u"--host ホスト[:ポート]"_s,
                    {u"接続先のサーバー（既定: %1）"_s.arg(defaultServerHost())}},
            {u"--proxy direct|system|ホスト:ポート"_s,
                    {u"接続方法: 直接、OSの設定、指定したプロキシ"_s, u"（既定: direct）"_s}},
            {u"--check"_s, {u"画面を開かずに 1 回だけ確認し、"_s, u"結果を標準出力に書きます"_s}},
            {u"--verbose"_s,
                    {u"--check と一緒に: 経路、HTTP ステータス、"_s,
                            u"各段階の時刻を標準エラー出力に書きます"_s}},
            {u"--json"_s,
                    {u"--check と一緒に: 結果を JSON で書きます"_s,
                            u"（--compare、--repeat では 1 件 1 行）"_s}},
            {u"--compare"_s,
                    {u"--check と一緒に: 直接、OSの設定、指定した"_s,
                            u"プロキシの順に確認し、表にします"_s}},
            {u"--repeat N"_s, {u"--check と一緒に: N 回続けて確認し、"_s, u"集計します"_s}},
            {u"--interval MS"_s, {u"--repeat の間隔（ミリ秒、既定: 1000）"_s}},
            {u"--utf8"_s,
                    {u"パイプやファイルにも UTF-8 で書きます"_s,
                            u"（Windows の既定: コンソールのコード ページ）"_s}},
            {u"-h, --help"_s, {u"この説明を表示します"_s}},
            {u"-v, --version"_s, {u"バージョンを表示します"_s}},
    };
    QString text = u"使い方: %1 [オプション]\n"
                   "\n"
                   "HTTP API サーバーの時刻スクリプトに要求を送り、サーバーまでの経路が\n"
                   "使えるかを確かめます。オプションを付けなければ画面を開きます。\n"
                   "\n"
                   "オプション:\n"_s.arg(program);
    // Descriptions start in one column, counted in terminal columns, not characters.
    constexpr int column = 26;
    const QString indent(column, u' ');
    for (const Row &row : rows) {
        QString line = u"  "_s + row.option;
        const int width = displayWidth(line);
        if (width + 2 > column)
            text += line + u'\n' + indent;
        else
            text += line + QString(column - width, u' ');
        text += row.lines.join(u'\n' + indent) + u'\n';
    }
    text += u"\n終了ステータス: 0 応答あり、1 エラー、2 オプションの誤り、\n"
            "                3 応答に key=value の組なし\n"
            "（--compare と --repeat では 0 すべて成功、1 失敗あり）\n"_s;
    return text;
}

// What is wrong with the options as typed, or empty. Qt names unknown options without
// their dashes, words its other errors in English, takes "--host --check" as a host and
// "-check" as "--check", so this reads the arguments again.
QString argumentProblem(const QStringList &arguments, const QStringList &unknownNames,
        const QStringList &valueNames, const QStringList &allNames)
{
    QStringList unknown;
    QString meant; ///< the long option a single-dash word names
    QString problem;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--"_s)
            break;
        if (!arg.startsWith(u'-') || arg == u"-"_s)
            continue;
        const QString typed = arg.section(u'=', 0, 0);
        const QString name = typed.mid(typed.startsWith(u"--"_s) ? 2 : 1);
        const bool hasValue = arg.contains(u'=');
        // One dash takes one letter; a word after it is a typo a script should hear of.
        const bool singleDashWord = !typed.startsWith(u"--"_s) && name.size() > 1;
        if (singleDashWord || unknownNames.contains(name)) {
            if (!unknown.contains(typed))
                unknown.append(typed);
            if (singleDashWord && meant.isEmpty() && allNames.contains(name))
                meant = u"--"_s + name;
        } else if (valueNames.contains(name) && !hasValue) {
            if ((i + 1 == arguments.size() || arguments.at(i + 1).startsWith(u'-'))
                    && problem.isEmpty())
                problem = u"%1 の後に値がありません。"_s.arg(typed);
            ++i; // the value
        } else if (!valueNames.contains(name) && hasValue && problem.isEmpty()) {
            problem = u"%1 には値を付けられません。"_s.arg(typed);
        }
    }
    if (!unknown.isEmpty()) {
        const QString text = u"不明なオプションです: %1"_s.arg(unknown.join(u", "_s));
        return meant.isEmpty()
                ? text
                : text + u"\n長い名前のオプションには「--」を 2 つ付けます（%1）。"_s.arg(meant);
    }
    return problem;
}

} // namespace

QString checkHostOption(const QString &value)
{
    const QString why = checkAuthority(value, false);
    return why.isEmpty() ? QString()
                         : u"--host の値「%1」は使えません: %2"_s.arg(withoutLogin(value), why);
}

QString checkProxyOption(const QString &value, HostPort *named)
{
    if (value == u"direct"_s || value == u"system"_s)
        return {};
    const QString why = checkAuthority(value, true, named);
    return why.isEmpty() ? QString()
                         : u"--proxy の値「%1」は使えません: %2"_s.arg(withoutLogin(value), why);
}

ParseOutcome parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption host(u"host"_s, QString(), u"host"_s);
    const QCommandLineOption proxy(u"proxy"_s, QString(), u"mode"_s);
    const QCommandLineOption check(u"check"_s);
    const QCommandLineOption verbose(u"verbose"_s);
    const QCommandLineOption json(u"json"_s);
    const QCommandLineOption compare(u"compare"_s);
    const QCommandLineOption repeat(u"repeat"_s, QString(), u"n"_s);
    const QCommandLineOption interval(u"interval"_s, QString(), u"ms"_s);
    const QCommandLineOption utf8(u"utf8"_s);
    const QCommandLineOption help(QStringList {u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList {u"v"_s, u"version"_s});
    parser.addOptions(
            {host, proxy, check, verbose, json, compare, repeat, interval, utf8, help, version});

    ParseOutcome outcome;
    const auto refuse = [&outcome](const QString &text) {
        outcome.action = ParseOutcome::Refuse;
        outcome.text = text + u"\n詳しくは --help を参照してください。\n"_s;
        return outcome;
    };

    const bool parsed = parser.parse(arguments);
    // Asked for, it holds for the refusal and the help too.
    outcome.options.utf8 = parser.isSet(utf8);
    const QStringList allNames = host.names() + proxy.names() + check.names() + verbose.names()
            + json.names() + compare.names() + repeat.names() + interval.names() + utf8.names()
            + help.names() + version.names();
    if (const QString why = argumentProblem(arguments, parser.unknownOptionNames(),
                host.names() + proxy.names() + repeat.names() + interval.names(), allNames);
            !why.isEmpty())
        return refuse(why);
    if (!parsed)
        return refuse(u"オプションを読み取れません。"_s);
    if (parser.isSet(help)) {
        outcome.action = ParseOutcome::ShowHelp;
        outcome.text = helpText(QFileInfo(arguments.value(0, u"vantrel"_s)).fileName());
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.action = ParseOutcome::ShowVersion;
        outcome.text = u"Vantrel " VANTREL_VERSION u"\n"_s;
        return outcome;
    }
    if (!parser.positionalArguments().isEmpty()) {
        QStringList extra = parser.positionalArguments();
        for (QString &arg : extra)
            arg = withoutLogin(arg);
        return refuse(u"余分な引数があります: %1"_s.arg(extra.join(u' ')));
    }
    for (const QCommandLineOption *once : {&host, &proxy, &repeat, &interval}) {
        if (parser.values(*once).size() > 1)
            return refuse(u"--%1 は 1 回だけ指定してください。"_s.arg(once->names().first()));
    }

    LaunchOptions &options = outcome.options;
    if (parser.isSet(host)) {
        const QString value = parser.value(host);
        if (const QString why = checkHostOption(value); !why.isEmpty())
            return refuse(why);
        options.host = value;
    }
    if (parser.isSet(proxy)) {
        const QString value = parser.value(proxy);
        if (const QString why = checkProxyOption(value, &options.proxy); !why.isEmpty())
            return refuse(why);
        if (value == u"direct"_s)
            options.proxyMode = Inet::icDirect;
        else if (value == u"system"_s)
            options.proxyMode = Inet::icUseDefault;
        else
            options.proxyMode = Inet::icNamedProxy;
    }
    options.check = parser.isSet(check);
    options.verbose = parser.isSet(verbose);
    options.json = parser.isSet(json);
    options.compare = parser.isSet(compare);
    if (parser.isSet(repeat)) {
        const std::optional<int> n = wholeNumber(parser.value(repeat), 1, kMaxRepeat);
        if (!n)
            return refuse(
                    u"--repeat には 1 から %1 までの回数を指定してください。"_s.arg(kMaxRepeat));
        options.repeat = n;
    }
    if (parser.isSet(interval)) {
        const std::optional<int> ms = wholeNumber(parser.value(interval), 0, kMaxIntervalMs);
        if (!ms)
            return refuse(u"--interval には 0 から %1 までのミリ秒数を指定してください。"_s.arg(
                    kMaxIntervalMs));
        options.intervalMs = *ms;
    }
    for (const QCommandLineOption *withCheck : {&verbose, &json, &compare, &repeat}) {
        if (parser.isSet(*withCheck) && !options.check)
            return refuse(u"--%1 は --check と一緒に指定してください。"_s.arg(
                    withCheck->names().first()));
    }
    if (parser.isSet(interval) && !options.repeat)
        return refuse(u"--interval は --repeat と一緒に指定してください。"_s);
    if (options.compare && options.repeat)
        return refuse(u"--compare と --repeat は同時に指定できません。"_s);
    return outcome;
}
