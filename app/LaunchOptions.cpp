#include "LaunchOptions.h"

#include "AppText.h"
#include "HostPort.h"

#include "RequestCycle.h"
#include "TerminalText.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>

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
        return AppText::Cli::emptyValue();
    case HostPort::Problem::TooLong:
        return AppText::Cli::tooLong();
    case HostPort::Problem::BlankOrControl:
        return AppText::Cli::blankOrControl();
    case HostPort::Problem::Scheme:
        return AppText::Cli::scheme();
    case HostPort::Problem::Path:
        return AppText::Cli::path();
    case HostPort::Problem::Login:
        return AppText::Cli::login();
    case HostPort::Problem::BadPort:
        return AppText::Cli::badPort();
    case HostPort::Problem::MissingPort:
        // Without a port the value may as well be a misspelt mode: name every form once.
        return AppText::Cli::missingPort();
    case HostPort::Problem::BadHost:
        break;
    }
    return AppText::Cli::badHost();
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
    QString text = AppText::Cli::helpHeading(program);
    // Descriptions start in one column, counted in terminal columns, not characters.
    constexpr int column = 26;
    const QString indent(column, u' ');
    for (const AppText::Cli::HelpRow &row : AppText::Cli::helpRows(defaultServerHost())) {
        QString line = u"  "_s + row.option;
        const int width = displayWidth(line);
        if (width + 2 > column)
            text += line + u'\n' + indent;
        else
            text += line + QString(column - width, u' ');
        text += row.lines.join(u'\n' + indent) + u'\n';
    }
    text += AppText::Cli::helpFooter();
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
                problem = AppText::Cli::missingValue(typed);
            ++i; // the value
        } else if (!valueNames.contains(name) && hasValue && problem.isEmpty()) {
            problem = AppText::Cli::valueNotAllowed(typed);
        }
    }
    if (!unknown.isEmpty()) {
        const QString text = AppText::Cli::unknownOptions(unknown);
        return meant.isEmpty() ? text : text + AppText::Cli::doubleDashHint(meant);
    }
    return problem;
}

} // namespace

QString checkHostOption(const QString &value)
{
    const QString why = checkAuthority(value, false);
    return why.isEmpty() ? QString() : AppText::Cli::badHostValue(withoutLogin(value), why);
}

QString checkProxyOption(const QString &value, HostPort *named)
{
    if (value == u"direct"_s || value == u"system"_s)
        return {};
    const QString why = checkAuthority(value, true, named);
    return why.isEmpty() ? QString() : AppText::Cli::badProxyValue(withoutLogin(value), why);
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
    const QCommandLineOption proxyUser(u"proxy-user"_s, QString(), u"user"_s);
    const QCommandLineOption utf8(u"utf8"_s);
    const QCommandLineOption help(QStringList {u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList {u"v"_s, u"version"_s});
    parser.addOptions({host, proxy, check, verbose, json, compare, repeat, interval, proxyUser,
            utf8, help, version});

    ParseOutcome outcome;
    const auto refuse = [&outcome](const QString &text) {
        outcome.action = ParseOutcome::Refuse;
        outcome.text = AppText::Cli::refusal(text);
        return outcome;
    };

    const bool parsed = parser.parse(arguments);
    // Asked for, it holds for the refusal and the help too.
    outcome.options.utf8 = parser.isSet(utf8);
    const QStringList allNames = host.names() + proxy.names() + check.names() + verbose.names()
            + json.names() + compare.names() + repeat.names() + interval.names() + proxyUser.names()
            + utf8.names() + help.names() + version.names();
    if (const QString why = argumentProblem(arguments, parser.unknownOptionNames(),
                host.names() + proxy.names() + repeat.names() + interval.names()
                        + proxyUser.names(),
                allNames);
            !why.isEmpty())
        return refuse(why);
    if (!parsed)
        return refuse(AppText::Cli::unreadable());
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
        return refuse(AppText::Cli::extraArguments(extra));
    }
    for (const QCommandLineOption *once : {&host, &proxy, &repeat, &interval, &proxyUser}) {
        if (parser.values(*once).size() > 1)
            return refuse(AppText::Cli::onlyOnce(once->names().first()));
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
            return refuse(AppText::Cli::repeatRange(kMaxRepeat));
        options.repeat = n;
    }
    if (parser.isSet(interval)) {
        const std::optional<int> ms = wholeNumber(parser.value(interval), 0, kMaxIntervalMs);
        if (!ms)
            return refuse(AppText::Cli::intervalRange(kMaxIntervalMs));
        options.intervalMs = *ms;
    }
    if (parser.isSet(proxyUser)) {
        const QString value = parser.value(proxyUser);
        // Never quoted back: what follows a colon would be a password.
        if (value.contains(u':'))
            return refuse(AppText::Cli::passwordOnCommandLine());
        if (value.isEmpty())
            return refuse(AppText::Cli::badProxyUser(AppText::Cli::emptyValue()));
        if (std::any_of(value.cbegin(), value.cend(),
                    [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }))
            return refuse(AppText::Cli::badProxyUser(AppText::Cli::blankOrControl()));
        options.proxyUser = value;
    }
    for (const QCommandLineOption *withCheck : {&verbose, &json, &compare, &repeat, &proxyUser}) {
        if (parser.isSet(*withCheck) && !options.check)
            return refuse(AppText::Cli::needsCheck(withCheck->names().first()));
    }
    if (parser.isSet(interval) && !options.repeat)
        return refuse(AppText::Cli::intervalNeedsRepeat());
    if (options.compare && options.repeat)
        return refuse(AppText::Cli::compareWithRepeat());
    // A check that goes direct would ask for a password only to send it nowhere.
    if (options.proxyUser && !options.compare
            && options.proxyMode.value_or(Inet::icDirect) == Inet::icDirect)
        return refuse(AppText::Cli::proxyUserNeedsProxy());
    return outcome;
}
