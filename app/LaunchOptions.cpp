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

// A word after an option that takes a value is that value, unless it is another option:
// "-1" is a number, whose range the option then names.
bool isOptionWord(const QString &arg)
{
    if (!arg.startsWith(u'-'))
        return false;
    // Read by hand: a regular expression would be compiled at every start-up.
    const QStringView rest = QStringView(arg).sliced(1);
    return rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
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
        if (!isOptionWord(arg) || arg == u"-"_s)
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
            if ((i + 1 == arguments.size() || isOptionWord(arguments.at(i + 1)))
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
    // As curl's -x and http_proxy write it: "http://HOST:PORT", a final slash allowed.
    QString authority = value;
    if (authority.startsWith(u"http://"_s, Qt::CaseInsensitive)) {
        authority = authority.mid(7);
        if (authority.endsWith(u'/'))
            authority.chop(1);
    }
    const QString why = checkAuthority(authority, true, named);
    return why.isEmpty() ? QString() : AppText::Cli::badProxyValue(withoutLogin(value), why);
}

namespace {

// The options the tool knows, each named once.
struct Known
{
    QCommandLineOption host {u"host"_s, QString(), u"host"_s};
    QCommandLineOption proxy {u"proxy"_s, QString(), u"mode"_s};
    QCommandLineOption check {u"check"_s};
    QCommandLineOption verbose {QStringList {u"v"_s, u"verbose"_s}}; // -v as in curl
    QCommandLineOption json {u"json"_s};
    QCommandLineOption compare {u"compare"_s};
    QCommandLineOption repeat {u"repeat"_s, QString(), u"n"_s};
    QCommandLineOption interval {u"interval"_s, QString(), u"ms"_s};
    QCommandLineOption proxyUser {u"proxy-user"_s, QString(), u"user"_s};
    QCommandLineOption utf8 {u"utf8"_s};
    QCommandLineOption help {QStringList {u"h"_s, u"help"_s}};
    QCommandLineOption version {QStringList {u"V"_s, u"version"_s}};

    QList<const QCommandLineOption *> all() const
    {
        return {&host, &proxy, &check, &verbose, &json, &compare, &repeat, &interval, &proxyUser,
                &utf8, &help, &version};
    }
    QList<const QCommandLineOption *> withValue() const
    {
        return {&host, &proxy, &repeat, &interval, &proxyUser};
    }
    static QStringList names(const QList<const QCommandLineOption *> &options)
    {
        QStringList names;
        for (const QCommandLineOption *option : options)
            names += option->names();
        return names;
    }
};

// Why the words as typed are no command line, or empty: unknown or misspelt options, a
// missing or unwanted value, a stray word, an option given twice.
QString shapeProblem(const QCommandLineParser &parser, bool parsed, const QStringList &arguments,
        const Known &known)
{
    if (const QString why = argumentProblem(arguments, parser.unknownOptionNames(),
                Known::names(known.withValue()), Known::names(known.all()));
            !why.isEmpty())
        return why;
    if (!parsed)
        return AppText::Cli::unreadable();
    if (parser.isSet(known.help) || parser.isSet(known.version))
        return {};
    if (!parser.positionalArguments().isEmpty()) {
        QStringList extra = parser.positionalArguments();
        for (QString &arg : extra)
            arg = withoutLogin(arg);
        return AppText::Cli::extraArguments(extra);
    }
    for (const QCommandLineOption *once : known.withValue()) {
        if (parser.values(*once).size() > 1)
            return AppText::Cli::onlyOnce(once->names().first());
    }
    return {};
}

// Reads the values into @p options; why one is refused, or empty.
QString readValues(const QCommandLineParser &parser, const Known &known, LaunchOptions &options)
{
    if (parser.isSet(known.host)) {
        const QString value = parser.value(known.host);
        if (const QString why = checkHostOption(value); !why.isEmpty())
            return why;
        options.host = value;
    }
    if (parser.isSet(known.proxy)) {
        const QString value = parser.value(known.proxy);
        if (const QString why = checkProxyOption(value, &options.proxy); !why.isEmpty())
            return why;
        if (value == u"direct"_s)
            options.proxyMode = Inet::icDirect;
        else if (value == u"system"_s)
            options.proxyMode = Inet::icUseDefault;
        else
            options.proxyMode = Inet::icNamedProxy;
    }
    options.check = parser.isSet(known.check);
    options.verbose = parser.isSet(known.verbose);
    options.json = parser.isSet(known.json);
    options.compare = parser.isSet(known.compare);
    if (parser.isSet(known.repeat)) {
        options.repeat = wholeNumber(parser.value(known.repeat), 1, kMaxRepeat);
        if (!options.repeat)
            return AppText::Cli::repeatRange(kMaxRepeat);
    }
    if (parser.isSet(known.interval)) {
        const std::optional<int> ms = wholeNumber(parser.value(known.interval), 0, kMaxIntervalMs);
        if (!ms)
            return AppText::Cli::intervalRange(kMaxIntervalMs);
        options.intervalMs = *ms;
    }
    if (parser.isSet(known.proxyUser)) {
        const QString value = parser.value(known.proxyUser);
        // Never quoted back: what follows a colon would be a password.
        if (value.contains(u':'))
            return AppText::Cli::passwordOnCommandLine();
        if (value.isEmpty())
            return AppText::Cli::badProxyUser(AppText::Cli::emptyValue());
        if (std::any_of(value.cbegin(), value.cend(),
                    [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }))
            return AppText::Cli::badProxyUser(AppText::Cli::blankOrControl());
        options.proxyUser = value;
    }
    return {};
}

// Why the options do not go together, or empty.
QString combinationProblem(
        const QCommandLineParser &parser, const Known &known, const LaunchOptions &options)
{
    for (const QCommandLineOption *withCheck :
            {&known.verbose, &known.json, &known.compare, &known.repeat, &known.proxyUser}) {
        // Named by its long form, the one the help describes.
        if (parser.isSet(*withCheck) && !options.check)
            return AppText::Cli::needsCheck(withCheck->names().last());
    }
    if (parser.isSet(known.interval) && !options.repeat)
        return AppText::Cli::intervalNeedsRepeat();
    if (options.compare && options.repeat)
        return AppText::Cli::compareWithRepeat();
    // A check that goes direct would ask for a password only to send it nowhere.
    if (options.proxyUser && !options.compare
            && options.proxyMode.value_or(Inet::icDirect) == Inet::icDirect)
        return AppText::Cli::proxyUserNeedsProxy();
    return {};
}

} // namespace

ParseOutcome parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const Known known;
    for (const QCommandLineOption *option : known.all())
        parser.addOption(*option);

    ParseOutcome outcome;
    const bool parsed = parser.parse(arguments);
    // Asked for, it holds for the refusal and the help too.
    outcome.options.utf8 = parser.isSet(known.utf8);
    QString why = shapeProblem(parser, parsed, arguments, known);
    if (why.isEmpty() && parser.isSet(known.help)) {
        outcome.action = ParseOutcome::ShowHelp;
        outcome.text = helpText(QFileInfo(arguments.value(0, u"vantrel"_s)).fileName());
        return outcome;
    }
    if (why.isEmpty() && parser.isSet(known.version)) {
        outcome.action = ParseOutcome::ShowVersion;
        outcome.text = u"Vantrel " VANTREL_VERSION u"\n"_s;
        return outcome;
    }
    if (why.isEmpty())
        why = readValues(parser, known, outcome.options);
    if (why.isEmpty())
        why = combinationProblem(parser, known, outcome.options);
    if (!why.isEmpty()) {
        outcome.action = ParseOutcome::Refuse;
        outcome.text = AppText::Cli::refusal(why);
    }
    return outcome;
}
