/*
 * Checks `parseOptions` as a pure step from an argument list to a `ParseOutcome`: an action, a
 * text and the parsed options. Table functions supply argument lists with the expected result; the
 * matching test functions put a program name in front, parse, and compare. Accepted rows are
 * judged by the option values, refused rows by a piece of text the message has to contain. Most
 * expected messages come from `AppText::Cli`, so rewording one there needs no change here. No
 * state is kept between rows, so they can be added or reordered freely.
 */
#include "AppText.h"
#include "LaunchOptions.h"
#include "TerminalText.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test pairs slots by name: a slot `x` runs once for each row that `x_data` adds, so renaming
// one of a pair means renaming the other. `helpAndVersion` and `helpFitsEightyColumns` have no
// table and run once.
class TestOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void reportOptions_data();
    void reportOptions();
    void helpAndVersion();
    void helpFitsEightyColumns();
    void utf8Option_data();
    void utf8Option();
    void proxyUser_data();
    void proxyUser();
};

void TestOptions::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("host"); // expected host, or the text the refusal must hold
    QTest::addColumn<int>("proxyMode"); // -1: not given
    QTest::addColumn<QString>("secret"); // what no message may show

    // The `<<` order has to match the order of the `addColumn` calls above, since `QTestData`
    // checks each value against the type of the column at its position. Left at their defaults, -1
    // means no proxy mode is expected and the empty secret turns off the leak check in `parse`.
    const auto row = [](const char *name, QStringList args, bool accepted, QString hostOrWhy,
                             int mode = -1, QString secret = {}) {
        QTest::newRow(name) << args << accepted << hostOrWhy << mode << secret;
    };
    // For an accepted row an empty string means that no host was given. The two cannot be
    // confused, because an empty host is refused in the "empty host" row.
    row("no options", {}, true, QString());
    row("host name", {u"--host"_s, u"api.example.test"_s}, true, u"api.example.test"_s);
    row("host and port", {u"--host=127.0.0.1:8080"_s}, true, u"127.0.0.1:8080"_s);
    // The brackets keep the colons of the address apart from the one before the port. The same
    // kind of address without brackets, `::1`, is refused further down as a bad host and not read
    // as a host with port 1.
    row("IPv6 literal", {u"--host"_s, u"[::1]:8080"_s}, true, u"[::1]:8080"_s);
    row("IPv6 literal without port", {u"--host"_s, u"[::1]"_s}, true, u"[::1]"_s);
    // The name is expected back exactly as typed, not in its ASCII-encoded form.
    row("non-ASCII name", {u"--host"_s, u"例え.テスト"_s}, true, u"例え.テスト"_s);
    // 65535 is the highest port TCP has, so this row pins the upper bound from the accepted side;
    // port 0 and 99999 below are the refused ones.
    row("port 65535", {u"--host"_s, u"h:65535"_s}, true, u"h:65535"_s);
    row("scheme", {u"--host"_s, u"http://h"_s}, false, AppText::Cli::scheme());
    row("path", {u"--host"_s, u"h/x.php"_s}, false, AppText::Cli::path());
    row("query", {u"--host"_s, u"h?x=1"_s}, false, AppText::Cli::path());
    row("space", {u"--host"_s, u"h h"_s}, false, AppText::Cli::blankOrControl());
    row("tab", {u"--host"_s, u"h\tx"_s}, false, AppText::Cli::blankOrControl());
    row("newline", {u"--host"_s, u"h\r\nX-Injected: 1"_s}, false, AppText::Cli::blankOrControl());
    // The `_s` literal takes its length from the compiler, so the string really holds three
    // characters, `h`, NUL and `x`, and does not end at the NUL.
    row("NUL", {u"--host"_s, u"h\0x"_s}, false, AppText::Cli::blankOrControl());
    row("user info", {u"--host"_s, u"user:pw@h"_s}, false, AppText::Cli::login());
    row("port 0", {u"--host"_s, u"h:0"_s}, false, AppText::Cli::badPort());
    row("port 99999", {u"--host"_s, u"h:99999"_s}, false, AppText::Cli::badPort());
    row("port not a number", {u"--host"_s, u"h:http"_s}, false, AppText::Cli::badPort());
    row("empty port", {u"--host"_s, u"h:"_s}, false, AppText::Cli::badPort());
    // The `=` form is what passes an empty value. A bare `--proxy` at the end of the list is a
    // different fault, a missing value, and has its own message below.
    row("empty host", {u"--host="_s}, false, AppText::Cli::emptyValue());
    row("bare IPv6", {u"--host"_s, u"::1"_s}, false, AppText::Cli::badHost());
    row("very long", {u"--host"_s, QString(5000, u'a')}, false, AppText::Cli::tooLong());
    row("host twice", {u"--host"_s, u"a"_s, u"--host"_s, u"b"_s}, false,
            AppText::Cli::onlyOnce(u"host"_s));
    row("proxy direct", {u"--proxy"_s, u"direct"_s}, true, QString(), Inet::icDirect);
    row("proxy system", {u"--proxy"_s, u"system"_s}, true, QString(), Inet::icUseDefault);
    row("named proxy", {u"--proxy"_s, u"proxy.test:3128"_s}, true, QString(), Inet::icNamedProxy);
    row("named IPv6 proxy", {u"--proxy"_s, u"[::1]:3128"_s}, true, QString(), Inet::icNamedProxy);
    row("proxy without port", {u"--proxy"_s, u"proxy.test"_s}, false, AppText::Cli::missingPort());
    row("proxy port 0", {u"--proxy"_s, u"p:0"_s}, false, AppText::Cli::badPort());
    // As curl's -x and http_proxy write it; only http names an HTTP proxy.
    row("proxy with http scheme", {u"--proxy"_s, u"http://p:3128"_s}, true, QString(),
            Inet::icNamedProxy);
    row("proxy with http scheme and a slash", {u"--proxy"_s, u"HTTP://p:3128/"_s}, true, QString(),
            Inet::icNamedProxy);
    row("proxy with https scheme", {u"--proxy"_s, u"https://p:3128"_s}, false,
            AppText::Cli::scheme());
    row("proxy with socks scheme", {u"--proxy"_s, u"socks5://p:1080"_s}, false,
            AppText::Cli::scheme());
    row("proxy with http scheme and a path", {u"--proxy"_s, u"http://p:3128/x"_s}, false,
            AppText::Cli::path());
    row("proxy with http scheme, no port", {u"--proxy"_s, u"http://p"_s}, false,
            AppText::Cli::missingPort());
    row("proxy mode misspelt", {u"--proxy"_s, u"Direct"_s}, false, AppText::Cli::missingPort());
    row("proxy without value", {u"--proxy"_s}, false, AppText::Cli::missingValue(u"--proxy"_s));
    // `--check` is not swallowed as the host name: an argument that looks like an option leaves
    // the one before it without a value.
    row("host followed by an option", {u"--host"_s, u"--check"_s}, false,
            AppText::Cli::missingValue(u"--host"_s));
    // The expected text is the unknown-option message with the hint directly after it. Rows that
    // add a newline instead require the message to end its line there, which proves that no hint
    // follows on that line.
    row("single-dash long option", {u"-check"_s}, false,
            AppText::Cli::unknownOptions({u"-check"_s})
                    + AppText::Cli::doubleDashHint(u"--check"_s));
    row("single-dash long option with a value", {u"-host"_s, u"h"_s}, false,
            AppText::Cli::unknownOptions({u"-host"_s}) + u'\n');
    // The hint has to name the option alone: from `-proxy=direct` it suggests `--proxy`, with the
    // value cut off.
    row("single-dash long option joined to its value", {u"--check"_s, u"-proxy=direct"_s}, false,
            AppText::Cli::doubleDashHint(u"--proxy"_s));
    row("two short options run together", {u"-hv"_s}, false,
            AppText::Cli::unknownOptions({u"-hv"_s}) + u'\n');
    row("value on a switch", {u"--check=yes"_s}, false,
            AppText::Cli::valueNotAllowed(u"--check"_s));
    row("unknown option", {u"--hots"_s, u"h"_s}, false,
            AppText::Cli::unknownOptions({u"--hots"_s}) + u'\n');
    row("unknown single-dash option", {u"-bogus"_s}, false,
            AppText::Cli::unknownOptions({u"-bogus"_s}) + u'\n');
    // Three arguments give two names: `--x=1` is reduced to `--x`, already listed, and the names
    // stay in the order they were first seen.
    row("unknown options, each once", {u"--x"_s, u"-y"_s, u"--x=1"_s}, false,
            AppText::Cli::unknownOptions({u"--x"_s, u"-y"_s}) + u'\n');
    // Everything before the `@` is replaced by `***`, while host and port stay readable so that
    // the user can still recognise the value.
    row("proxy with credentials", {u"--proxy"_s, u"alice:s3cret@proxy.test:3128"_s}, false,
            u"「***@proxy.test:3128」"_s, -1, u"s3cret"_s);
    // The secret is only the part after the space, so the row also fails if a message quotes just
    // the tail of the value.
    row("proxy with credentials and a space", {u"--proxy=alice:s3 cret@p:1"_s}, false,
            AppText::Cli::blankOrControl(), -1, u"cret"_s);
    row("proxy with credentials and a scheme", {u"--proxy"_s, u"http://alice:s3cret@p:1"_s}, false,
            AppText::Cli::login(), -1, u"s3cret"_s);
    // Only the option name is expected. The value of an unknown option may hold a password too, so
    // the secret check covers this row as well.
    row("credentials after an unknown option", {u"--prxy=alice:s3cret@p:1"_s}, false, u"--prxy"_s,
            -1, u"s3cret"_s);
    row("credentials as a stray argument", {u"alice:s3cret@p:1"_s}, false,
            AppText::Cli::extraArguments({u"***@p:1"_s}), -1, u"s3cret"_s);
    row("stray argument", {u"h"_s}, false, AppText::Cli::extraArguments({u"h"_s}));
    row("verbose alone", {u"--verbose"_s}, false, AppText::Cli::needsCheck(u"verbose"_s));
    row("check verbose", {u"--check"_s, u"--verbose"_s}, true, QString());
    row("json alone", {u"--json"_s}, false, AppText::Cli::needsCheck(u"json"_s));
    row("compare alone", {u"--compare"_s}, false, AppText::Cli::needsCheck(u"compare"_s));
    row("repeat alone", {u"--repeat"_s, u"3"_s}, false, AppText::Cli::needsCheck(u"repeat"_s));
    row("repeat zero times", {u"--check"_s, u"--repeat"_s, u"0"_s}, false,
            AppText::Cli::repeatRange(100'000));
    // One above the limit. `reportOptions_data` accepts exactly 100000, so the two rows together
    // fix the boundary.
    row("repeat over the limit", {u"--check"_s, u"--repeat=100001"_s}, false,
            AppText::Cli::repeatRange(100'000));
    row("repeat not a number", {u"--check"_s, u"--repeat"_s, u"ten"_s}, false,
            AppText::Cli::repeatRange(100'000));
    // `+5` and `1e3` are forms that a lenient number parser could accept; the rows here and below
    // hold the count to plain digits.
    row("repeat with a sign", {u"--check"_s, u"--repeat"_s, u"+5"_s}, false,
            AppText::Cli::repeatRange(100'000));
    row("repeat in exponent form", {u"--check"_s, u"--repeat"_s, u"1e3"_s}, false,
            AppText::Cli::repeatRange(100'000));
    row("repeat without value", {u"--check"_s, u"--repeat"_s}, false,
            AppText::Cli::missingValue(u"--repeat"_s));
    row("repeat twice", {u"--check"_s, u"--repeat=1"_s, u"--repeat=2"_s}, false,
            AppText::Cli::onlyOnce(u"repeat"_s));
    row("negative interval", {u"--check"_s, u"--repeat=2"_s, u"--interval=-1"_s}, false,
            AppText::Cli::intervalRange(86'400'000));
    // A negative number is a value out of range, not a missing one.
    row("negative repeat, separate", {u"--check"_s, u"--repeat"_s, u"-1"_s}, false,
            AppText::Cli::repeatRange(100'000));
    row("negative interval, separate",
            {u"--check"_s, u"--repeat"_s, u"2"_s, u"--interval"_s, u"-5"_s}, false,
            AppText::Cli::intervalRange(86'400'000));
    // Compare with `-1` above: a dash followed by a digit counts as a value, but `-v` is a known
    // option and leaves `--repeat` without one.
    row("repeat followed by an option", {u"--check"_s, u"--repeat"_s, u"-v"_s}, false,
            AppText::Cli::missingValue(u"--repeat"_s));
    row("-v alone", {u"-v"_s}, false, AppText::Cli::needsCheck(u"verbose"_s));
    row("check -v", {u"--check"_s, u"-v"_s}, true, QString());
    // An interval of 1000 is in force even when none is given, so the parser has to tell a typed
    // interval from the default to refuse this.
    row("interval without repeat", {u"--check"_s, u"--interval"_s, u"5"_s}, false,
            AppText::Cli::intervalNeedsRepeat());
    row("compare and repeat", {u"--check"_s, u"--compare"_s, u"--repeat"_s, u"2"_s}, false,
            AppText::Cli::compareWithRepeat());
    row("value on json", {u"--check"_s, u"--json=1"_s}, false,
            AppText::Cli::valueNotAllowed(u"--json"_s));
}

void TestOptions::reportOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("compare");
    QTest::addColumn<int>("repeat"); // 0: not given
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("plain check") << QStringList {u"--check"_s} << false << false << 0 << 1000;
    QTest::newRow("json") << QStringList {u"--check"_s, u"--json"_s} << true << false << 0 << 1000;
    QTest::newRow("compare as JSON Lines")
            << QStringList {u"--check"_s, u"--compare"_s, u"--json"_s} << true << true << 0 << 1000;
    QTest::newRow("repeat, default interval")
            << QStringList {u"--check"_s, u"--repeat"_s, u"100000"_s} << false << false << 100000
            << 1000;
    // Zero is a valid interval, the lowest one: -1 is refused in `parse_data`.
    QTest::newRow("repeat without pause")
            << QStringList {u"--check"_s, u"--repeat=1"_s, u"--interval=0"_s} << false << false << 1
            << 0;
}

void TestOptions::reportOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, json);
    QFETCH(bool, compare);
    QFETCH(int, repeat);
    QFETCH(int, intervalMs);
    const ParseOutcome outcome = parseOptions(QStringList {u"vantrel"_s} + args);
    // Checked first because `QCOMPARE` leaves the function on failure, so the options below are
    // only compared once the command line was accepted.
    QCOMPARE(outcome.action, ParseOutcome::Run);
    QCOMPARE(outcome.options.json, json);
    QCOMPARE(outcome.options.compare, compare);
    // 0 can stand for "not given" because `--repeat 0` is itself refused and so never arrives as a
    // count.
    QCOMPARE(outcome.options.repeat.value_or(0), repeat);
    QCOMPARE(outcome.options.intervalMs, intervalMs);
}

void TestOptions::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, accepted);
    QFETCH(QString, host);
    QFETCH(int, proxyMode);
    QFETCH(QString, secret);

    const ParseOutcome outcome = parseOptions(QStringList {u"vantrel"_s} + args);
    if (!accepted) {
        // For a refused row the `host` column holds the expected piece of the message, not a host.
        QCOMPARE(outcome.action, ParseOutcome::Refuse);
        QVERIFY2(outcome.text.contains(host), qPrintable(outcome.text));
        if (!secret.isEmpty())
            QVERIFY2(!outcome.text.contains(secret), qPrintable(outcome.text));
        // Qt's parser speaks English; its words must not reach the user.
        for (const QString &english : {u"Unknown option"_s, u"Missing value"_s, u"Unexpected"_s})
            QVERIFY2(!outcome.text.contains(english), qPrintable(outcome.text));
        // One request for one fault, not the same instruction twice.
        QVERIFY2(outcome.text.count(u"指定してください"_s) <= 1, qPrintable(outcome.text));
        return;
    }
    QCOMPARE(outcome.action, ParseOutcome::Run);
    QCOMPARE(outcome.options.host.value_or(QString()), host);
    // Comparing presence first protects the dereference below: if a mode was expected but is
    // missing, the test stops here.
    QCOMPARE(outcome.options.proxyMode.has_value(), proxyMode >= 0);
    if (proxyMode >= 0)
        QCOMPARE(*outcome.options.proxyMode, Inet::AccessType(proxyMode));
    if (proxyMode == Inet::icNamedProxy) {
        QString value = args.last();
        value.remove(
                QRegularExpression(u"^http://|/$"_s, QRegularExpression::CaseInsensitiveOption));
        QCOMPARE(outcome.options.proxy.authority(), value);
    }
}

void TestOptions::helpAndVersion()
{
    // The program is given with its full path, yet the heading is expected to show `vantrel`
    // alone, so the directory has to be dropped.
    const ParseOutcome help = parseOptions({u"/usr/bin/vantrel"_s, u"--help"_s});
    QCOMPARE(help.action, ParseOutcome::ShowHelp);
    QVERIFY(help.text.startsWith(AppText::Cli::helpHeading(u"vantrel"_s)));
    for (const QString &option :
            {u"--host"_s, u"--proxy"_s, u"--check"_s, u"--verbose"_s, u"--json"_s, u"--compare"_s,
                    u"--repeat"_s, u"--interval"_s, u"--proxy-user"_s, u"--utf8"_s})
        QVERIFY2(help.text.contains(option), qPrintable(option));
    for (const QString &asked : {u"-V"_s, u"--version"_s}) {
        const ParseOutcome version = parseOptions({u"vantrel"_s, asked});
        QCOMPARE(version.action, ParseOutcome::ShowVersion);
        // `VANTREL_VERSION` has to be a string literal, since it is joined with its neighbours at
        // compile time. The whole text is compared, including the final newline.
        QCOMPARE(version.text, u"Vantrel " VANTREL_VERSION u"\n"_s);
    }
    // -v is --verbose, as in curl.
    const ParseOutcome verbose = parseOptions({u"vantrel"_s, u"--check"_s, u"-v"_s});
    QCOMPARE(verbose.action, ParseOutcome::Run);
    QVERIFY(verbose.options.verbose);
}

void TestOptions::helpFitsEightyColumns()
{
    const ParseOutcome help = parseOptions({u"vantrel"_s, u"--help"_s});
    const QStringList lines = help.text.split(u'\n');
    // Without this an empty or one-line help text would pass the width loop with nothing really
    // checked.
    QVERIFY(lines.size() > 10);
    // Width is measured in terminal columns, not characters: a line of 41 full-width characters
    // has a length of 41 but fills 82 columns.
    for (const QString &line : lines)
        QVERIFY2(displayWidth(line) <= 80, qPrintable(line));
}

void TestOptions::proxyUser_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("userOrWhy"); // the user taken, or the text the refusal must hold
    QTest::addColumn<bool>("accepted");
    const QStringList named {u"--check"_s, u"--proxy"_s, u"127.0.0.1:3128"_s};
    const auto row = [](const char *name, QStringList args, QString userOrWhy, bool accepted) {
        QTest::newRow(name) << args << userOrWhy << accepted;
    };
    row("with a named proxy", named + QStringList {u"--proxy-user"_s, u"alice"_s}, u"alice"_s,
            true);
    row("with the OS settings",
            {u"--check"_s, u"--proxy"_s, u"system"_s, u"--proxy-user=CORP\\alice"_s},
            u"CORP\\alice"_s, true);
    // Accepted without any `--proxy`, whereas the same line without `--compare` is refused in the
    // "direct by default" row.
    row("with compare", {u"--check"_s, u"--compare"_s, u"--proxy-user"_s, u"alice"_s}, u"alice"_s,
            true);
    row("password on the command line", named + QStringList {u"--proxy-user"_s, u"alice:s3cr3t"_s},
            AppText::Cli::passwordOnCommandLine(), false);
    // The colon alone decides: even with nothing on either side it is reported as a password on
    // the command line, not as an empty name.
    row("only a colon", named + QStringList {u"--proxy-user=:"_s},
            AppText::Cli::passwordOnCommandLine(), false);
    // The reason is nested: `badProxyUser` wraps the general message, so the refusal has to
    // contain both parts in that exact form.
    row("empty", named + QStringList {u"--proxy-user="_s},
            AppText::Cli::badProxyUser(AppText::Cli::emptyValue()), false);
    row("control character", named + QStringList {u"--proxy-user"_s, u"a\nb"_s},
            AppText::Cli::badProxyUser(AppText::Cli::blankOrControl()), false);
    row("without the check", {u"--proxy"_s, u"system"_s, u"--proxy-user"_s, u"alice"_s},
            AppText::Cli::needsCheck(u"proxy-user"_s), false);
    row("direct by default", {u"--check"_s, u"--proxy-user"_s, u"alice"_s},
            AppText::Cli::proxyUserNeedsProxy(), false);
    row("direct", {u"--check"_s, u"--proxy"_s, u"direct"_s, u"--proxy-user"_s, u"alice"_s},
            AppText::Cli::proxyUserNeedsProxy(), false);
    row("twice", named + QStringList {u"--proxy-user"_s, u"a"_s, u"--proxy-user"_s, u"b"_s},
            AppText::Cli::onlyOnce(u"proxy-user"_s), false);
}

void TestOptions::proxyUser()
{
    QFETCH(QStringList, args);
    QFETCH(QString, userOrWhy);
    QFETCH(bool, accepted);
    const ParseOutcome outcome = parseOptions(QStringList {u"vantrel"_s} + args);
    if (accepted) {
        QCOMPARE(outcome.action, ParseOutcome::Run);
        QCOMPARE(outcome.options.proxyUser.value_or(QString()), userOrWhy);
        return;
    }
    QCOMPARE(outcome.action, ParseOutcome::Refuse);
    QVERIFY2(outcome.text.contains(userOrWhy), qPrintable(outcome.text));
    // A password typed where it should not be is still never shown back.
    QVERIFY2(!outcome.text.contains(u"s3cr3t"_s), qPrintable(outcome.text));
}

void TestOptions::utf8Option_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("not given") << QStringList {u"--check"_s} << int(ParseOutcome::Run) << false;
    QTest::newRow("with the check")
            << QStringList {u"--check"_s, u"--utf8"_s} << int(ParseOutcome::Run) << true;
    QTest::newRow("with the help")
            << QStringList {u"--utf8"_s, u"--help"_s} << int(ParseOutcome::ShowHelp) << true;
    // The refusal itself must reach the caller in the encoding asked for.
    QTest::newRow("kept for a refusal")
            << QStringList {u"--utf8"_s, u"--nope"_s} << int(ParseOutcome::Refuse) << true;
    // The value makes the line invalid, but the switch still counts as given, so `=no` does not
    // turn it off for the refusal text.
    QTest::newRow("with a value") << QStringList {u"--utf8=no"_s} << int(ParseOutcome::Refuse)
                                  << true;
}

void TestOptions::utf8Option()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(bool, utf8);
    const ParseOutcome outcome = parseOptions(QStringList {u"vantrel"_s} + args);
    QCOMPARE(int(outcome.action), action);
    // Compared for every action, not just `Run`: `options.utf8` has to be filled in for help and
    // refusals too.
    QCOMPARE(outcome.options.utf8, utf8);
}

// Runs the tests under a `QCoreApplication`, so no display is needed. The moc include after it
// supplies the meta-object code that `Q_OBJECT` requires for a class defined in a source file.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
