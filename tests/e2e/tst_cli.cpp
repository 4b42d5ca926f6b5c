/*
 * Runs the built tool as a child process and checks its exit status, its two output streams and
 * the requests that local servers saw. A typical test sets a handler on a FixtureServer, calls
 * runVantrel and compares the returned Run with text built from the program's own text functions,
 * or with parsed JSON. The fixtures answer on the test's own thread, so a test has to wait in the
 * event loop while the tool runs. Tests that send a signal or type at a pseudo-terminal drive a
 * QProcess themselves.
 */
#include "AppText.h"
#include "FailureText.h"
#include "FixtureServer.h"
#include "LocalProcess.h"
#include "Outcome.h"
#include "ProxiedHost.h"
#include "TerminalText.h"
#include "TestSystem.h"
#include "WebPages.h"
#include "curl/CurlInet.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_UNIX
// A pseudo-terminal whose output side passes bytes as written (no LF to CR LF), so what
// the tool writes to a terminal can be compared byte for byte.
class PseudoTerminal
{
public:
    // Any step that fails leaves m_reader empty, and isOpen() reports just that pointer.
    // Descriptors opened before the failure stay in their fields for the destructor to close.
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal. O_CLOEXEC
        // closes this descriptor when the tool is executed, so the child keeps only the copies
        // that dup2 makes on its standard streams.
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode {};
        if (m_slave < 0 || tcgetattr(m_slave, &mode) != 0)
            return;
        // Output processing is switched off as a whole, so a written LF arrives as LF alone. The
        // input side keeps its normal line mode and echo, which the password test depends on.
        mode.c_oflag &= ~tcflag_t(OPOST);
        if (tcsetattr(m_slave, TCSANOW, &mode) == 0)
            m_reader = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        // The master is made non-blocking so that drain() can read until nothing is left without
        // stalling the test. Draining on each notification also keeps the terminal's buffer from
        // filling up, which would block the tool in its write while the test waits for it to end.
        if (m_reader) {
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
            QObject::connect(m_reader.get(), &QSocketNotifier::activated, [this] { drain(); });
        }
    }
    ~PseudoTerminal()
    {
        // The notifier watches m_master, so it has to go before that descriptor is closed;
        // otherwise it would watch a closed number that the system may hand out again.
        m_reader.reset();
        for (int fd : {m_slave, m_master}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool isOpen() const { return bool(m_reader); }
    int slave() const { return m_slave; }
    /// Types @p bytes on the terminal's keyboard.
    bool type(const QByteArray &bytes)
    {
        // A short write counts as failure, so true means that the terminal accepted the whole
        // input.
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    /// Everything the terminal has shown so far.
    QByteArray shown()
    {
        // Bytes may have arrived since the last notification, for example just before the tool
        // ended, so they are fetched here before the collected text is returned.
        drain();
        return m_shown;
    }

private:
    void drain()
    {
        char buffer[4096];
        ssize_t n;
        // The loop ends on 0 or -1 alike: an empty non-blocking terminal and one whose other side
        // has closed both just mean that there is no more to collect now.
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            m_shown.append(buffer, n);
    }

    int m_master = -1;
    int m_slave = -1;
    // Doubles as the sign that setup succeeded; it is set only after the output mode was changed.
    std::unique_ptr<QSocketNotifier> m_reader;
    QByteArray m_shown;
};
#endif

// Bytes a terminal must never receive from a reply: controls other than tab, LF and CR,
// in C0, DEL or UTF-8-encoded C1.
bool hasRawControl(const QByteArray &bytes)
{
    // C1 controls take two bytes in UTF-8, 0xc2 and then 0x80 to 0x9f, so a 0xc2 is judged by the
    // byte after it. For example c2 9b is reported, while c2 a0, the no-break space, passes. A
    // 0xc2 at the very end has no second byte and is not reported.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f)
            return true;
        if (b == 0xc2 && i + 1 < bytes.size() && uchar(bytes.at(i + 1)) < 0xa0)
            return true;
    }
    return false;
}

// Printable ASCII and line ends only: what any console code page reads alike.
bool isAscii(const QByteArray &bytes)
{
    // Bytes of 0x80 and above fail the range test whether char is signed or not: they are either
    // negative or greater than 0x7e. A tab is rejected as well.
    return std::all_of(bytes.cbegin(), bytes.cend(),
            [](char b) { return (b >= 0x20 && b < 0x7f) || b == '\n' || b == '\r'; });
}

// Each line of @p out as a JSON object; fails the test on anything else.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    // Failure is reported as an empty list along with a warning, so callers compare the list's
    // size with the number of lines they expect. One bad line discards the objects already read.
    QList<QJsonObject> objects;
    if (!out.endsWith('\n') || !isAscii(out)) {
        qWarning("JSON Lines must be ASCII and end with a line end: %s", out.constData());
        return {};
    }
    // The last line end is cut off first, because split would otherwise yield an empty final
    // element that fails to parse. A CR left at the end of a line is white space to the JSON
    // parser.
    for (const QByteArray &line : out.chopped(1).split('\n')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qWarning("not a JSON object: %s (%s)", line.constData(),
                    qPrintable(error.errorString()));
            return {};
        }
        objects.append(doc.object());
    }
    return objects;
}

// The keys scripts rely on, at the top and inside, each of its type.
bool hasFixedKeys(const QJsonObject &o)
{
    // These lists are compared whole with QJsonObject::keys(), so a key too many fails the test
    // just as a missing one does. keys() returns its names sorted, which is why the lists are
    // sorted below.
    QStringList top {u"schema"_s, u"version"_s, u"started_at"_s, u"url"_s, u"ok"_s, u"output"_s,
            u"pairs"_s, u"route"_s, u"address"_s, u"http_status"_s, u"failure"_s, u"timings_ms"_s,
            u"redirects"_s, u"body_bytes"_s, u"content_type"_s, u"addresses_tried"_s, u"tls"_s};
    QStringList timings {u"proxy_lookup"_s, u"name_lookup"_s, u"connect"_s, u"request_sent"_s,
            u"first_byte"_s, u"total"_s};
    QStringList route {u"mode"_s, u"proxy"_s, u"source"_s, u"detail"_s};
    for (QStringList *keys : {&top, &timings, &route})
        keys->sort();
    // ISO 8601 with milliseconds and the local offset, never "Z".
    static const QRegularExpression iso(
            u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"_s);
    // The comparison of the top keys proves that this key exists, so isNull() here means a real
    // JSON null: a missing key would give an undefined value, for which isNull() is false. When
    // there is a failure, its six keys are compared with a list already written in sorted order.
    const QJsonValue failure = o.value(u"failure"_s);
    return o.keys() == top && o.value(u"timings_ms"_s).toObject().keys() == timings
            && o.value(u"route"_s).toObject().keys() == route && o.value(u"pairs"_s).isArray()
            && o.value(u"redirects"_s).isArray() && o.value(u"body_bytes"_s).isDouble()
            && o.value(u"ok"_s).isBool() && o.value(u"schema"_s) == QJsonValue(1)
            && o.value(u"version"_s).toString() == QStringLiteral(VANTREL_VERSION)
            && iso.match(o.value(u"started_at"_s).toString()).hasMatch()
            && o.value(u"url"_s).toString().startsWith(u"http://"_s)
            && (o.value(u"content_type"_s).isString() || o.value(u"content_type"_s).isNull())
            && (failure.isNull()
                    || failure.toObject().keys()
                            == QStringList {u"hint"_s, u"kind"_s, u"message"_s, u"peer"_s,
                                    u"reason"_s, u"step"_s});
}

// Every other request fails with HTTP 500, the first one succeeds.
FixtureServer::Handler flaky()
{
    // The count sits behind a shared pointer, so copies of the lambda advance the same number.
    // Each call of flaky() makes a new count, which starts a new fixture with a success.
    auto served = std::make_shared<int>(0);
    return [served](QTcpSocket *socket, const HttpRequest &request) {
        // The count is read before it is raised: requests 0, 2 and 4 get 200, requests 1 and 3 get
        // 500. The number counts requests, not checks, so a redirect or a retry would shift the
        // pattern.
        const bool fail = (*served)++ % 2;
        FixtureServer::respond(fail ? 500 : 200, fail ? "" : "n=1")(socket, request);
    };
}

// Every other reply is a hotspot's sign-in page, the others pairs.
FixtureServer::Handler portalNowAndThen()
{
    auto served = std::make_shared<int>(0);
    return [served](QTcpSocket *socket, const HttpRequest &request) {
        // Pages and pairs are both sent as text/html, so the tool has to tell them apart by the
        // body. As in flaky(), the first reply is the good one.
        const bool page = (*served)++ % 2;
        FixtureServer::respond(200, page ? WebPages::portalWithQuery() : "n=1", "text/html")(
                socket, request);
    };
}

} // namespace

// The tool as a whole process: what scripts and monitoring see.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void checkShowsPairs();
    void checkVerboseKeepsStdoutClean();
    void checkVerboseShowsStatusOfRefusedBody();
    void checkRefusedPort();
    void checkReplyWithoutPairs_data();
    void checkReplyWithoutPairs();
    void webPageFails_data();
    void webPageFails();
    void webPageInCompareAndRepeat_data();
    void webPageInCompareAndRepeat();
    void badOptionsSendNothing_data();
    void badOptionsSendNothing();
    void checkNeedsNoDisplay();
    void windowWithoutDisplaySaysSo();
    void windowModuleLoads();
    void checkThroughProxy_data();
    void checkThroughProxy();
    void checkOnTerminal_data();
    void checkOnTerminal();
    void verboseStartsOnItsOwnLine();
    void checkJson_data();
    void checkJson();
    void compareRoutes_data();
    void compareRoutes();
    void repeatAgainstFlakyServer_data();
    void repeatAgainstFlakyServer();
    void repeatStopsOnInterrupt_data();
    void repeatStopsOnInterrupt();
    void pipeFollowsConsoleCodePage_data();
    void pipeFollowsConsoleCodePage();
    void checkVerboseShowsRedirects();
    void verboseNamesRouteOnceOnTerminal();
    void jsonReadsInPython();
    void readmeListsEveryKey();
    void exitStatusSameInEveryMode_data();
    void exitStatusSameInEveryMode();
    void interruptEndsCallersLoop();
    void proxyUserWithoutConsole();
    void proxyUserOnTerminal_data();
    void proxyUserOnTerminal();
    void proxyUserAtConsole();
    void storedLoginForCheck_data();
    void storedLoginForCheck();

private:
    // An exitCode of -1 stands for a run without a normal exit: no terminal could be opened, the
    // time ran out or the process crashed. It equals none of the statuses the tests expect, so a
    // comparison of exitCode catches all three.
    struct Run
    {
        int exitCode = -1;
        QByteArray out, err; ///< with Output::Merged or a terminal, all is in out
    };
    // Merged puts both streams on one pipe in the order they were written. The terminal values
    // connect one or both streams to a PseudoTerminal and give an empty Run where none can be
    // opened.
    enum class Output { Pipes, Merged, StdoutOnTerminal, BothOnTerminal };
    static Run runVantrel(const QStringList &args,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
            Output output = Output::Pipes);

    // One PHP server serves the whole run: initTestCase starts it before the first test, and tests
    // that need a particular reply use a FixtureServer of their own.
    PhpServer php;
};

// Starts the tool with the given arguments and environment, waits for its end and returns what it
// wrote. The streams have to be set up before start(), and the spy must exist by then too, or a
// quick exit could go unseen.
TestCli::Run TestCli::runVantrel(
        const QStringList &args, const QProcessEnvironment &env, Output output)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (output == Output::Merged)
        process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    // Lives until the function returns, because its text is read after the process has ended. It
    // is created for piped runs as well, where it goes unused.
    PseudoTerminal terminal;
    if (output == Output::StdoutOnTerminal || output == Output::BothOnTerminal) {
        if (!terminal.isOpen())
            return {};
        const int fd = terminal.slave();
        const bool both = output == Output::BothOnTerminal;
        // The modifier runs in the child between fork and exec, after QProcess has connected its
        // pipes, so dup2 replaces a pipe with the terminal. Code here should keep to plain system
        // calls, as other threads' locks may be held in a forked child.
        process.setChildProcessModifier([fd, both] {
            ::dup2(fd, STDOUT_FILENO);
            if (both)
                ::dup2(fd, STDERR_FILENO);
        });
    }
#endif
    // Wait in the event loop: the fixture server answers from this same thread.
    QSignalSpy finished(&process, &QProcess::finished);
#ifdef Q_OS_WIN
    // These tests read UTF-8; a pipe gets the console's code page unless asked for UTF-8.
    process.start(QStringLiteral(VANTREL_BIN), QStringList {u"--utf8"_s} + args);
#else
    process.start(QStringLiteral(VANTREL_BIN), args);
#endif
    Run run;
    // A tool that hangs is killed after a minute and waited for, so that the QProcess is not
    // destroyed with a running child. The Run then still holds its initial values, with exitCode
    // at -1 and no output.
    if (!finished.wait(60'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After a crash on Unix exitCode() holds the signal's number, which could pass for a real
    // status, so the exit kind is looked at first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    // With merged channels standard error arrives in the other buffer, so err stays empty.
    if (output != Output::Merged)
        run.err = process.readAllStandardError();
#ifdef Q_OS_UNIX
    // The pipe got nothing in this case. With StdoutOnTerminal, err still comes from its own pipe;
    // with BothOnTerminal the terminal's text holds both streams.
    if (output == Output::StdoutOnTerminal || output == Output::BothOnTerminal)
        run.out = terminal.shown();
#endif
    return run;
}

void TestCli::initTestCase()
{
    // If the server cannot start, the whole test case stops here, and its own output is shown as
    // the reason.
    QVERIFY2(php.start(), qPrintable(php.output()));
}

void TestCli::checkShowsPairs()
{
    const Run run = runVantrel({u"--check"_s, u"--host"_s, php.hostPort()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(PhpServer::isSampleReply(QString::fromUtf8(run.out)), run.out.constData());
    QCOMPARE(run.err, QByteArray());
}

void TestCli::checkVerboseKeepsStdoutClean()
{
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    // The body is form data: the tool splits it at & and ends each pair with CR LF, so these two
    // pairs become the two lines expected below. The report has to stay off standard output.
    fixture.setHandler(FixtureServer::respond(200, "名前=値&a=1", "text/plain; charset=UTF-8"));
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("名前=値\r\na=1\r\n"));
    // Standard error is a text stream: Windows' C runtime ends its lines with CR LF.
    const QString err = QString::fromUtf8(run.err).remove(u'\r');
    QVERIFY2(err.contains(AppText::Verbose::route(RouteText::route(Outcome::Mode::Direct))),
            qPrintable(err));
    QVERIFY2(err.contains(AppText::Verbose::httpStatus(200)), qPrintable(err));
    QVERIFY2(err.contains(AppText::Verbose::address(fixture.hostPort())), qPrintable(err));
    // Every step was reached, so each has a time from libcurl's clock.
    using AppText::Verbose::Timing;
    // The step names come from the program's own labels, so the test holds for any wording.
    for (const Timing timing : {Timing::NameLookup, Timing::Connect, Timing::RequestSent,
                 Timing::FirstByte, Timing::Total}) {
        const QString step = AppText::Verbose::timingLabel(timing);
        static const QRegularExpression timed(u"ms$"_s);
        // The first section() takes what follows the label at the start of a line, the second cuts
        // at the next line end. What remains is one value, and the pattern wants it to end in ms.
        // Requiring the newline before the label keeps it from matching in the middle of another
        // line.
        const QString line = err.section(u'\n' + step + u": "_s, 1).section(u'\n', 0, 0);
        QVERIFY2(timed.match(line).hasMatch(), qPrintable(step + u": "_s + line));
    }
    // A direct route asks no OS setting, so it has no such step.
    QVERIFY2(!err.contains(AppText::Verbose::timingLabel(Timing::ProxyLookup) + u": "_s),
            qPrintable(err));
    QCOMPARE(fixture.requests().size(), 1);
    QCOMPARE(fixture.requests().first().method, QByteArray("POST"));
}

void TestCli::checkVerboseShowsRedirects()
{
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    // A chain of two hops with different status codes, so that the report's numbering, targets and
    // status for each hop can be told apart.
    fixture.setHandler(
            FixtureServer::routes({{"/server_time.php", FixtureServer::redirect(302, "/moved.php")},
                    {"/moved.php", FixtureServer::redirect(307, "/last.php")},
                    {"/last.php", FixtureServer::respond(200, "a=1")}}));
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("a=1\r\n"));
    const QString err = QString::fromUtf8(run.err).remove(u'\r');
    const QString base = u"http://"_s + fixture.hostPort();
    // The three texts are searched for as one string, so the hops must stand in this order, with
    // nothing between them, directly above the final status. The last argument differs between
    // them: true for the 302, false for the 307.
    QVERIFY2(err.contains(u'\n' + AppText::Verbose::redirect(1, 302, base + u"/moved.php"_s, true)
                     + AppText::Verbose::redirect(2, 307, base + u"/last.php"_s, false)
                     + AppText::Verbose::httpStatus(200)),
            qPrintable(err));
}

void TestCli::checkVerboseShowsStatusOfRefusedBody()
{
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    // Two MiB is meant to exceed CurlInet::kMaxBodyBytes. The status line comes before the body,
    // so the report can still name status 200 although the body is refused and the check fails.
    fixture.setHandler(FixtureServer::respond(200, QByteArray(2 * 1024 * 1024, 'a')));
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.out).contains(FailureText::forTooLarge(CurlInet::kMaxBodyBytes)),
            run.out.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(AppText::Verbose::httpStatus(200).trimmed()),
            run.err.constData());
}

void TestCli::checkRefusedPort()
{
    // Nothing accepts connections on this port, so the failure comes from the connect step. Only
    // the start of the output is compared, as the lines after the sentence depend on the system.
    const Run run = runVantrel({u"--check"_s, u"--host"_s, u"127.0.0.1:%1"_s.arg(refusedPort())});
    QCOMPARE(run.exitCode, 1);
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.startsWith(FailureText::heading() + u"\r\n"_s
                     + FailureText::forRefused(Outcome::Peer::Server)),
            qPrintable(out));
}

void TestCli::checkReplyWithoutPairs_data()
{
    // The body is 6 + 2000 = 2006 bytes long. Of the first 1024 bytes, a=1&b= takes 6, which
    // leaves 1018 for the value; that is why the last row expects 1018 x and a notice naming 2006
    // and 1024.
    const QByteArray longPairs = "a=1&b=" + QByteArray(2000, 'x');
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err"); ///< what standard error must hold; empty: nothing at all
    // All sent as text/html, as PHP does when a script sets no header.
    QTest::newRow("pairs") << QByteArray("a=1") << 0 << QByteArray("a=1\r\n") << QString();
    // The sentence is 22 bytes long, which is the size the report must name. Standard output stays
    // empty and the note goes to standard error, so a script reading pairs gets none.
    QTest::newRow("text without a pair") << QByteArray("Sign in to the network") << 3
                                         << QByteArray() << AppText::Report::noPairs(200, 22);
    QTest::newRow("empty body") << QByteArray() << 3 << QByteArray()
                                << AppText::Report::noPairs(200, 0);
    QTest::newRow("pairs, then more than 1024 bytes")
            << longPairs << 0 << ("a=1\r\nb=" + QByteArray(1018, 'x') + "\r\n")
            << AppText::Report::cutShort(2006, 1024).trimmed();
}

void TestCli::checkReplyWithoutPairs()
{
    QFETCH(QByteArray, body);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::respond(200, body, "text/html"));
    const Run run = runVantrel({u"--check"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, exitCode);
    // Exactly what the window would show.
    QCOMPARE(run.out, out);
    // An empty expectation is strict: nothing may be written at all. Otherwise only the given part
    // must be there, which leaves room for other text and for Windows' line ends.
    if (err.isEmpty())
        QCOMPARE(run.err, QByteArray());
    else
        QVERIFY2(QString::fromUtf8(run.err).contains(err), run.err.constData());
}

// Each row gives a page and what the tool must say about it: its title, who sent it and the URL
// after redirects. The content type is always HTML here, with or without a charset.
void TestCli::webPageFails_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Outcome::Peer>("peer");
    QTest::addColumn<QString>("path"); ///< of the URL the page came from

    using F = FixtureServer;
    const QString time = u"/server_time.php"_s;
    QTest::newRow("portal with a query string")
            << F::respond(200, WebPages::portalWithQuery(), "text/html")
            << QString::fromUtf16(WebPages::kPortalTitle) << Outcome::Peer::Server << time;
    QTest::newRow("portal with &amp;")
            << F::respond(200, WebPages::portalWithAmp(), "text/html; charset=UTF-8")
            << QString::fromUtf16(WebPages::kAmpTitle) << Outcome::Peer::Server << time;
    // The page is served at the redirect's target, so the expected path is that target with its
    // whole query, not the path first asked for.
    QTest::newRow("portal reached by a redirect") << F::routes(
            {{"/server_time.php", F::redirect(303, "/login?res=notyet&uamip=10.1.0.1")},
                    {"/login", F::respond(200, WebPages::portalWithQuery(), "text/html")}})
                                                  << QString::fromUtf16(WebPages::kPortalTitle)
                                                  << Outcome::Peer::Server
                                                  << u"/login?res=notyet&uamip=10.1.0.1"_s;
    // Of these rows, this is the only one whose reply has an X-Squid-Error header and the only one
    // attributed to the proxy rather than the server, although the tool connects directly.
    QTest::newRow("filter's warning page sent with 200")
            << F::respond(200, WebPages::filterWarning(), "text/html",
                       {{"X-Squid-Error", "ERR_ACCESS_DENIED 0"}})
            << QString::fromUtf16(WebPages::kFilterTitle) << Outcome::Peer::Proxy << time;
    // The title is empty here, so the failure text has to work without one.
    QTest::newRow("plain HTML") << F::respond(200, WebPages::plainPage(), "text/html") << QString()
                                << Outcome::Peer::Server << time;
}

// A web page is a failure for scripts too: the window's text, exit 1, web_page in JSON.
void TestCli::webPageFails()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QString, title);
    QFETCH(Outcome::Peer, peer);
    QFETCH(QString, path);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(handler);

    const Run run = runVantrel({u"--check"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QByteArray());
    using InfoText::Line;
    const QString url = u"http://"_s + fixture.hostPort() + path;
    const QString out = QString::fromUtf8(run.out);
    // The expected text is built by handing describe() an Outcome with just the four fields that a
    // web page's text is checked for. The comparison ends at the label of the route line, made
    // with an empty value, so the rest of that line is left open.
    Outcome page;
    page.kind = Outcome::Kind::WebPage;
    page.peer = peer;
    page.pageTitle = title;
    page.url = url;
    // The page's title and the URL it came from after redirects, and what to do about it.
    QVERIFY2(out.startsWith(FailureText::heading() + u"\r\n"_s + FailureText::describe(page)
                     + InfoText::line(Line::Route, QString())),
            qPrintable(out));

    // The handler answers this second request just as it did the first, so the JSON can be
    // compared with the plain run above. Standard output must hold one object, although the check
    // failed.
    const Run json = runVantrel({u"--check"_s, u"--json"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(json.exitCode, 1);
    const QList<QJsonObject> objects = jsonLines(json.out);
    QCOMPARE(objects.size(), 1);
    const QJsonObject o = objects.first();
    QVERIFY2(hasFixedKeys(o), json.out.constData());
    QCOMPARE(o[u"ok"_s].toBool(), false);
    QCOMPARE(o[u"pairs"_s].toArray(), QJsonArray());
    // The HTTP exchange itself succeeded, so the status is 200 while ok is false: the failure is
    // in what the reply holds.
    QCOMPARE(o[u"http_status"_s].toInt(), 200);
    QCOMPARE(o[u"failure"_s][u"kind"_s].toString(), u"web_page"_s);
    QCOMPARE(o[u"failure"_s][u"step"_s].toString(), u"reply"_s);
    QCOMPARE(o[u"failure"_s][u"message"_s].toString(), FailureText::forWebPage(peer));
    // The output key repeats, character for character, what the plain check printed for the same
    // URL.
    QCOMPARE(o[u"output"_s].toString(), out);
}

void TestCli::webPageInCompareAndRepeat_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table and lines") << false;
    QTest::newRow("JSON Lines") << true;
}

void TestCli::webPageInCompareAndRepeat()
{
    QFETCH(bool, json);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::respond(200, WebPages::portalWithQuery(), "text/html"));
    const QString sentence = FailureText::forWebPage(Outcome::Peer::Server);
    const QString replyStep = AppText::Report::step(AppText::Report::Step::Reply);

    // The comparison fails as a whole because the direct route gets the sign-in page, whatever the
    // system's route does.
    QStringList compare {u"--check"_s, u"--compare"_s, u"--host"_s, fixture.hostPort()};
    if (json)
        compare << u"--json"_s;
    const Run compared = runVantrel(compare);
    QCOMPARE(compared.exitCode, 1);
    if (json) {
        const QList<QJsonObject> objects = jsonLines(compared.out);
        QVERIFY(!objects.isEmpty());
        // The direct route is the first object, as it is the first row of the table below.
        QCOMPARE(objects.first()[u"failure"_s][u"kind"_s].toString(), u"web_page"_s);
    } else {
        // The direct route's row; what the OS settings do depends on this machine.
        const QString direct
                = QString::fromUtf8(compared.out).split(u'\n', Qt::SkipEmptyParts).value(1);
        QVERIFY2(direct.startsWith(RouteText::route(Outcome::Mode::Direct) + u' '),
                qPrintable(direct));
        // The sentence is too long for an 80-cell row: it stands whole on a line below.
        QVERIFY2(direct.contains(u"  "_s + replyStep + u"  "_s), qPrintable(direct));
        QVERIFY2(QString::fromUtf8(compared.out).contains(u"\n    "_s + sentence),
                qPrintable(QString::fromUtf8(compared.out)));
    }

    // A new handler starts a new count, so checks 1 and 3 succeed and checks 2 and 4 get the page.
    // The requests that the comparison sent do not shift this pattern.
    fixture.setHandler(portalNowAndThen());
    QStringList repeat {u"--check"_s, u"--repeat"_s, u"4"_s, u"--interval"_s, u"0"_s, u"--host"_s,
            fixture.hostPort()};
    if (json)
        repeat << u"--json"_s;
    const Run repeated = runVantrel(repeat);
    QCOMPARE(repeated.exitCode, 1);
    // Four checks, two good and two failed, with both failures under the web page's own heading
    // rather than among HTTP errors.
    const QString summary = AppText::Repeat::counts(4, 2, 2)
            + AppText::Repeat::kindCount(AppText::Repeat::webPage(), 2);
    if (json) {
        const QList<QJsonObject> objects = jsonLines(repeated.out);
        QCOMPARE(objects.size(), 4);
        // On success failure is null, and looking up a key in null gives an undefined value whose
        // toString() is an empty string; so the even indexes expect QString(). The summary goes to
        // standard error in this mode, to keep standard output pure JSON Lines.
        for (qsizetype i = 0; i < objects.size(); ++i)
            QCOMPARE(objects[i][u"failure"_s][u"kind"_s].toString(),
                    i % 2 ? u"web_page"_s : QString());
        QVERIFY2(QString::fromUtf8(repeated.err).remove(u'\r').contains(summary),
                repeated.err.constData());
    } else {
        const QString out = QString::fromUtf8(repeated.out);
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        // More than four lines must come, since the summary follows the four checks; this also
        // guards the at() calls below.
        QVERIFY2(lines.size() > 4, qPrintable(out));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(lines.at(i).contains(i % 2 ? sentence : AppText::Report::success()),
                    qPrintable(lines.at(i)));
        QVERIFY2(out.contains(summary), qPrintable(out));
    }
}

// In these rows %1 stands for the fixture's address, filled in by the test. An option wrongly
// accepted would therefore lead to a real request, which the fixture would count.
void TestCli::badOptionsSendNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("scheme in host")
            << QStringList {u"--host"_s, u"http://%1"_s} << AppText::Cli::scheme();
    QTest::newRow("path in host") << QStringList {u"--host"_s, u"%1/x"_s} << AppText::Cli::path();
    QTest::newRow("unknown option") << QStringList {u"--host"_s, u"%1"_s, u"--nope"_s}
                                    << AppText::Cli::unknownOptions({u"--nope"_s});
    // A long option with a single dash is reported whole, as -host, and not taken apart into
    // single letters.
    QTest::newRow("single-dash long option")
            << QStringList {u"-host"_s, u"%1"_s} << AppText::Cli::unknownOptions({u"-host"_s});
    // Only the option's name is looked for in the message, since the host and port are well formed
    // here apart from the port number, which is above 65535.
    QTest::newRow("bad proxy") << QStringList {u"--host"_s, u"%1"_s, u"--proxy"_s, u"p:99999"_s}
                               << u"--proxy"_s;
    // A script reading JSON from standard output gets nothing there, not half a line.
    QTest::newRow("unknown option under --json") << QStringList {u"--json"_s, u"--host"_s, u"%1"_s,
            u"--nope"_s} << AppText::Cli::unknownOptions({u"--nope"_s});
    QTest::newRow("negative repeat under --json") << QStringList {u"--json"_s, u"--host"_s, u"%1"_s,
            u"--repeat"_s, u"-1"_s} << AppText::Cli::repeatRange(100'000);
}

void TestCli::badOptionsSendNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    for (QString &arg : args)
        arg.replace(u"%1"_s, fixture.hostPort());
    const Run run = runVantrel(QStringList {u"--check"_s} + args);
    // Status 2 is kept for a wrong command line, apart from 1 for a failed check and 3 for a reply
    // without pairs. The empty request list shows that the arguments are checked before anything
    // is sent.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QCOMPARE(fixture.requests().size(), 0);
}

void TestCli::checkNeedsNoDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    // A platform plugin with this name cannot be loaded, so a GUI application would end at
    // startup. The check passing under this setting shows that it does not create one, which
    // merely removing the display variables would not prove on each system.
    env.insert(u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s);
    const Run run = runVantrel({u"--check"_s, u"--host"_s, php.hostPort()}, env);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("result=OK\r\n"));
}

void TestCli::windowWithoutDisplaySaysSo()
{
#ifdef Q_OS_WIN
    QSKIP("Unix only: a Windows session always has a display");
#endif
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    // With no arguments the tool tries to open its window. Lacking a display, it has to end with
    // status 1 and mention --check on standard error, so that the user learns of the mode that
    // works without one.
    const Run run = runVantrel({}, env);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(u"--check"_s), run.err.constData());
}

void TestCli::windowModuleLoads()
{
    // The launcher finds the window in this module only when the window opens.
    QLibrary module(QStringLiteral(VANTREL_WINDOW_MODULE));
    // Loading the module also resolves the libraries it depends on, so a missing one shows up here
    // with the loader's message. The entry point is looked up by its plain C name, which means
    // that it must be exported without C++ name mangling.
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    QVERIFY(module.resolve("vantrel_run_window"));
    // The module has to lie in the same directory as the tool's binary.
    QCOMPARE(QFileInfo(module.fileName()).absolutePath(),
            QFileInfo(QStringLiteral(VANTREL_BIN)).absolutePath());
}

void TestCli::checkThroughProxy_data()
{
    QTest::addColumn<bool>("fromSystem");
    QTest::newRow("system settings") << true;
    QTest::newRow("named proxy") << false;
}

void TestCli::checkThroughProxy()
{
    QFETCH(bool, fromSystem);
    FixtureServer upstream;
    // The server listens on the port TinyProxy names and is up before the proxy starts, because
    // the proxy is given its port as the place to send requests to.
    QVERIFY(upstream.listen(TinyProxy::upstreamPort()));
    upstream.setHandler(FixtureServer::respond(200, "via=proxy&n=1"));
    TinyProxy proxy;
    QVERIFY2(proxy.start(upstream.port()), qPrintable(proxy.log()));
    const QString proxyText = u"127.0.0.1:%1"_s.arg(proxy.port());

    // Set for both rows: a named proxy wins over the system's.
    const ScopedSystemProxy system(proxy.port());
    // Both rows ask for a name that is meant to be reached through the proxy. The first leaves the
    // choice to the system's settings, the second names the same proxy itself; the report must
    // tell the two apart although the traffic is the same.
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, proxiedHost(),
            u"--proxy"_s, fromSystem ? u"system"_s : proxyText});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("via=proxy\r\nn=1\r\n"));
    const QString route = fromSystem
            ? AppText::Verbose::route(
                    RouteText::route(Outcome::Mode::System, proxyText, ScopedSystemProxy::source()))
            : AppText::Verbose::route(RouteText::route(Outcome::Mode::Named, proxyText));
    QVERIFY2(QString::fromUtf8(run.err).contains(route.trimmed()), run.err.constData());
    // What the upstream saw proves the route: the proxy's absolute URI and its Via header.
    QCOMPARE(upstream.requests().size(), 1);
    const HttpRequest &seen = upstream.requests().first();
    // A client that uses an HTTP proxy puts the whole URL in the request line, so the target is
    // parsed as a URL and its host compared with the one asked for.
    QCOMPARE(QUrl(QString::fromLatin1(seen.target)).host(), proxiedHost());
    QVERIFY2(seen.header("Via").contains("tinyproxy"), seen.header("Via").constData());
}

void TestCli::checkOnTerminal_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QByteArray>("pipedStart"); // what a pipe must get, byte for byte

    // The literals are split after \x9b because a hex escape takes in all hex digits that follow
    // it: written in one piece, the 3 and the 1 would become part of the escape.
    QTest::newRow("control characters in the pairs")
            << FixtureServer::respond(200,
                       "a=\x1b[2J&t=\x1b]0;owned\x07&c=\xc2\x9b"
                       "31m")
            << QByteArray("a=\x1b[2J\r\nt=\x1b]0;owned\x07\r\nc=\xc2\x9b"
                          "31m\r\n");
    // The connection is dropped without a reply. Only the heading is expected, as the sentence
    // after it depends on how the system reports the lost connection.
    QTest::newRow("failure without a line end") << FixtureServer::Handler(
            [](QTcpSocket *socket, const HttpRequest &) { socket->abort(); })
                                                << (FailureText::heading() + u"\r\n"_s).toUtf8();
    QTest::newRow("control characters in the status reason") << FixtureServer::Handler(
            [](QTcpSocket *socket, const HttpRequest &) {
                // The reply is written by hand because the control characters belong in the status
                // line. Its length of 0 and the closed connection make it complete, so the failure
                // is the status 500 and not a broken reply.
                socket->write("HTTP/1.1 500 \x1b]0;owned\x07\x1b[8m\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
            }) << (FailureText::heading() + u"\r\n"_s).toUtf8();
}

void TestCli::checkOnTerminal()
{
#ifndef Q_OS_UNIX
    QSKIP("pseudo-terminals need a Unix system");
#endif
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QByteArray, pipedStart);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(handler);
    const QStringList args {u"--check"_s, u"--host"_s, fixture.hostPort()};
    const auto env = QProcessEnvironment::systemEnvironment();

    // The piped run serves as the reference: it keeps the bytes as they came, controls included.
    const Run piped = runVantrel(args, env);
    QVERIFY2(piped.out.startsWith(pipedStart), piped.out.constData());
    const Run shown = runVantrel(args, env, Output::StdoutOnTerminal);
    QCOMPARE(shown.exitCode, piped.exitCode);
    // What the terminal shows must equal terminalText() applied to the piped output, so the two
    // destinations differ by that step and nothing else. This needs a handler that gives the same
    // reply both times.
    QCOMPARE(shown.out, terminalText(QString::fromUtf8(piped.out)).toUtf8());
    // Checked apart from the comparison above, which would also pass if terminalText() itself let
    // a control character through. The bytes are shown percent-encoded on failure, so that the
    // test's own log does not send them to a terminal.
    QVERIFY2(!hasRawControl(shown.out), shown.out.toPercentEncoding().constData());
    QVERIFY(shown.out.endsWith('\n'));
}

void TestCli::verboseStartsOnItsOwnLine()
{
    // A failure's text does not end with a line end, so the report must begin one.
    const QStringList args {
            u"--check"_s, u"--verbose"_s, u"--host"_s, u"127.0.0.1:%1"_s.arg(refusedPort())};
    const auto env = QProcessEnvironment::systemEnvironment();
    // libcurl's detail says how long the connection took, which two runs need not share
    // (Windows takes a while to give up on a refused one).
    const auto sameEveryRun = [](const QByteArray &text) {
        // Only the duration is replaced, so a difference anywhere else in the two texts still
        // counts.
        static const QRegularExpression took(u"after \\d+ ms"_s);
        return QString::fromUtf8(text).replace(took, u"after N ms"_s).toUtf8();
    };
    const Run apart = runVantrel(args, env);
    QCOMPARE(apart.exitCode, 1);
    QVERIFY(!apart.out.isEmpty());
    // The run with separate pipes gives the tool's output alone. The merged run must begin with
    // exactly that, which also requires the output to reach the shared pipe before the report;
    // whatever is left over is the report.
    const QByteArray alone = sameEveryRun(apart.out);
    const QByteArray merged = sameEveryRun(runVantrel(args, env, Output::Merged).out);
    QVERIFY2(merged.startsWith(alone), merged.constData());
    const QByteArray report = merged.mid(alone.size());
    // Standard error is a text stream, so on Windows the line end is CR LF.
    QVERIFY2(alone.endsWith('\n') || report.startsWith('\n') || report.startsWith("\r\n"),
            merged.constData());

#ifndef Q_OS_UNIX
    QSKIP("pseudo-terminals need a Unix system");
#endif
    // On a terminal the output ends its own last line, and no empty line follows.
    const QByteArray terminal = sameEveryRun(runVantrel(args, env, Output::BothOnTerminal).out);
    // On a terminal the failure text gets its missing line end from terminalText(). The report
    // that follows must therefore start right away: another line end at its beginning would show
    // as an empty line.
    const QByteArray output = terminalText(QString::fromUtf8(alone)).toUtf8();
    QVERIFY2(terminal.startsWith(output), terminal.constData());
    const QByteArray rest = terminal.mid(output.size());
    QVERIFY2(!rest.isEmpty() && !rest.startsWith('\n') && !rest.startsWith('\r'),
            terminal.constData());
}

// Each row gives a reply, the arguments and the fields the object must hold. The last column tells
// how many requests the fixture saw, which shows whether the tool went where the route says.
void TestCli::checkJson_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QStringList>("args"); // %1: the fixture, %2: a refused port
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("kind"); // empty: no failure
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("httpStatus"); // 0: null
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("pairs");
    QTest::addColumn<int>("requests"); // what the fixture saw

    const QStringList atFixture {u"--host"_s, u"%1"_s};
    QTest::newRow("success") << FixtureServer::respond(200, "a=1&名前=値") << atFixture << 0
                             << QString() << QString() << 200 << u"direct"_s
                             << QByteArray(R"([["a","1"],["名前","値"]])") << 1;
    // The fixture is up but not addressed: %2 is a port that refuses. So there is no status, which
    // the 0 stands for, and the fixture must see no request.
    QTest::newRow("refused") << FixtureServer::respond(200, "a=1")
                             << QStringList {u"--host"_s, u"127.0.0.1:%2"_s} << 1 << u"refused"_s
                             << u"connect"_s << 0 << u"direct"_s << QByteArray("[]") << 0;
    QTest::newRow("HTTP 404") << FixtureServer::respond(404, "a=1") << atFixture << 1
                              << u"http_status"_s << u"reply"_s << 404 << u"direct"_s
                              << QByteArray("[]") << 1;
    // The host is the working fixture and only the proxy refuses. Zero requests show that the tool
    // does not fall back to a direct connection when the proxy fails.
    QTest::newRow("refusing proxy")
            << FixtureServer::respond(200, "a=1")
            << QStringList {u"--host"_s, u"%1"_s, u"--proxy"_s, u"127.0.0.1:%2"_s} << 1
            << u"refused"_s << u"connect"_s << 0 << u"named"_s << QByteArray("[]") << 0;
    // The same status as the plain check: a reply without pairs is no success.
    QTest::newRow("no pairs") << FixtureServer::respond(200, "hello") << atFixture << 3
                              << u"no_pairs"_s << u"reply"_s << 200 << u"direct"_s
                              << QByteArray("[]") << 1;
    // Following the redirect costs a second request, hence 2, while the object describes the final
    // reply.
    QTest::newRow("redirect") << FixtureServer::routes(
            {{"/server_time.php", FixtureServer::redirect(302, "/next")},
                    {"/next", FixtureServer::respond(200, "via=redirect")}})
                              << atFixture << 0 << QString() << QString() << 200 << u"direct"_s
                              << QByteArray(R"([["via","redirect"]])") << 2;
    QTest::newRow("control characters in the pairs")
            << FixtureServer::respond(200,
                       "a=\x1b[2J&t=\x1b]0;owned\x07&d=\x7f&c=\xc2\x9b"
                       "31m")
            << atFixture << 0 << QString() << QString() << 200 << u"direct"_s
            << QByteArray(R"([["a","\u001b[2J"],["t","\u001b]0;owned\u0007"],["d","\u007f"],)"
                          R"(["c","\u009b31m"]])")
            << 1;
}

void TestCli::checkJson()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, kind);
    QFETCH(QString, step);
    QFETCH(int, httpStatus);
    QFETCH(QString, mode);
    QFETCH(QByteArray, pairs);
    QFETCH(int, requests);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(handler);
    // The address and the refusing port are known only now, so the placeholders are filled in
    // here; an argument without one stays as it is.
    for (QString &arg : args)
        arg.replace(u"%1"_s, fixture.hostPort()).replace(u"%2"_s, QString::number(refusedPort()));

    const Run run = runVantrel(QStringList {u"--check"_s, u"--json"_s} + args);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, QByteArray());
    // Escaped, a hostile reply reaches even a terminal harmless.
    QVERIFY2(!hasRawControl(run.out), run.out.toPercentEncoding().constData());
    const QList<QJsonObject> objects = jsonLines(run.out);
    QCOMPARE(objects.size(), 1);
    const QJsonObject o = objects.first();
    QVERIFY2(hasFixedKeys(o), run.out.constData());
    QCOMPARE(o.value(u"ok"_s).toBool(), kind.isEmpty());
    QCOMPARE(o.value(u"pairs"_s).toArray(), QJsonDocument::fromJson(pairs).array());
    // A default QJsonValue is null, so a column value of 0 demands a real null rather than the
    // number 0.
    QCOMPARE(o.value(u"http_status"_s), httpStatus ? QJsonValue(httpStatus) : QJsonValue());
    QCOMPARE(o.value(u"route"_s).toObject().value(u"mode"_s).toString(), mode);
    // Every reply's size and type, an error status's included.
    if (httpStatus) {
        QVERIFY2(o.value(u"body_bytes"_s).toInt() > 0, run.out.constData());
        QVERIFY2(o.value(u"content_type"_s).isString(), run.out.constData());
    }
    const QString output = o.value(u"output"_s).toString();
    const QJsonValue failure = o.value(u"failure"_s);
    if (kind.isEmpty()) {
        QVERIFY(failure.isNull());
        // The output key has to agree with the pairs key: each pair as name=value with CR LF, so
        // a=1 and a second pair give two lines. Rebuilding it from the object checks the two
        // against each other.
        QString shown;
        for (const QJsonValue &pair : o.value(u"pairs"_s).toArray())
            shown += pair[0].toString() + u'=' + pair[1].toString() + u"\r\n"_s;
        QCOMPARE(output, shown);
        QCOMPARE(o.value(u"address"_s).toString(), fixture.hostPort());
        QVERIFY(o.value(u"timings_ms"_s)[u"total"_s].toDouble() > 0);
    } else {
        QCOMPARE(failure[u"kind"_s].toString(), kind);
        QCOMPARE(failure[u"step"_s].toString(), step);
        // The message must be present for each kind of failure, even for a reply without pairs,
        // where the output key stays empty.
        const QString message = failure[u"message"_s].toString();
        QVERIFY(!message.isEmpty());
        // The window shows no text for a reply without pairs; for the rest, the sentence.
        if (kind == u"no_pairs"_s)
            QCOMPARE(output, QString());
        else
            QVERIFY2(output.startsWith(FailureText::heading() + u"\r\n"_s + message),
                    qPrintable(output));
    }
    // Rows without a redirect have an empty list here, so the loop then checks nothing; the type
    // of the list itself is covered by hasFixedKeys.
    for (const QJsonValue &hop : o.value(u"redirects"_s).toArray())
        QVERIFY(hop[u"status"_s].isDouble() && hop[u"location"_s].isString());
    QCOMPARE(fixture.requests().size(), requests);
}

void TestCli::compareRoutes_data()
{
    QTest::addColumn<bool>("systemWorks"); // the OS proxy passes requests on, or refuses
    QTest::addColumn<bool>("named"); // --proxy HOST:PORT, a working one, is given too
    QTest::addColumn<bool>("json");
    // Three cases in two formats make six rows. The combination of a working OS proxy without a
    // named one is left out.
    for (const bool json : {false, true}) {
        const char *as = json ? ", JSON Lines" : ", table";
        QTest::addRow("refusing OS proxy%s", as) << false << false << json;
        QTest::addRow("refusing OS proxy and a working named one%s", as) << false << true << json;
        QTest::addRow("every route works%s", as) << true << true << json;
    }
}

void TestCli::compareRoutes()
{
    QFETCH(bool, systemWorks);
    QFETCH(bool, named);
    QFETCH(bool, json);
    FixtureServer upstream;
    QVERIFY(upstream.listen(TinyProxy::upstreamPort()));
    upstream.setHandler(FixtureServer::respond(200, "a=1"));
    TinyProxy proxy;
    QVERIFY2(proxy.start(upstream.port()), qPrintable(proxy.log()));
    // When the OS setting is to fail, it points at a port that refuses. The named proxy is always
    // the running one, so the system's route is the only one that can fail.
    const quint16 systemPort = systemWorks ? proxy.port() : refusedPort();
    // Windows sends loopback direct unless told otherwise; on Unix the entry matches nothing.
    const ScopedSystemProxy system(systemPort, u"<-loopback>"_s);

    // The host here is the upstream itself, which the direct route can reach too; that is why the
    // OS setting above has to be told not to skip local addresses.
    QStringList args {u"--check"_s, u"--compare"_s, u"--host"_s, upstream.hostPort()};
    if (named)
        args << u"--proxy"_s << u"127.0.0.1:%1"_s.arg(proxy.port());
    if (json)
        args << u"--json"_s;
    const Run run = runVantrel(args);

    struct Route
    {
        QString mode, text;
        bool ok;
    };
    // The expected routes in the order the tool must print them: direct, then the system's, then
    // the named one. mode is compared in the JSON, text in the table.
    QList<Route> routes {{u"direct"_s, RouteText::route(Outcome::Mode::Direct), true},
            {u"system"_s,
                    RouteText::route(Outcome::Mode::System, u"127.0.0.1:%1"_s.arg(systemPort),
                            ScopedSystemProxy::source()),
                    systemWorks}};
    if (named)
        routes.append({u"named"_s,
                RouteText::route(Outcome::Mode::Named, u"127.0.0.1:%1"_s.arg(proxy.port())), true});
    // Direct and named succeed in each row, so the system's route alone decides. One failed route
    // is enough for exit status 1, even if the others work.
    const bool allOk = systemWorks;
    QCOMPARE(run.exitCode, allOk ? 0 : 1);
    const QString refused = FailureText::forRefused(Outcome::Peer::Proxy);
    const QString connectStep = AppText::Report::step(AppText::Report::Step::Connect);
    if (json) {
        const QList<QJsonObject> objects = jsonLines(run.out);
        QCOMPARE(objects.size(), routes.size());
        for (qsizetype i = 0; i < routes.size(); ++i) {
            QVERIFY2(hasFixedKeys(objects[i]), run.out.constData());
            QCOMPARE(objects[i][u"route"_s][u"mode"_s].toString(), routes[i].mode);
            QCOMPARE(objects[i][u"ok"_s].toBool(), routes[i].ok);
            if (!routes[i].ok)
                QCOMPARE(objects[i][u"failure"_s][u"message"_s].toString(), refused);
        }
    } else {
        const QString table = QString::fromUtf8(run.out);
        // A row ends with its time; a cell too wide for 80 cells stands whole on its own
        // indented line below the row, which is left blank there.
        struct Row
        {
            QString line;
            QStringList below;
        };
        QList<Row> rows;
        for (const QString &line : table.split(u'\n', Qt::SkipEmptyParts)) {
            // The first line is always taken as the heading, which does not end in a time. After
            // that, a line ending in ms opens a new row and any other belongs to the row above it.
            if (rows.isEmpty() || line.endsWith(u" ms"_s))
                rows.append({line, {}});
            else
                rows.last().below.append(line);
            // The limit is in terminal columns, where a kanji takes two, so a Japanese text may
            // hold far fewer than 80 characters. The indented lines are exempt, as they hold the
            // cells that did not fit.
            QVERIFY2(line.startsWith(u"    "_s) || displayWidth(line) <= 80, qPrintable(line));
        }
        QCOMPARE(rows.size(), routes.size() + 1);
        QVERIFY2(rows.first().line.startsWith(AppText::Compare::heading().first()),
                qPrintable(rows.first().line));
        // A cell can stand in three places: inside the row between two spaces on each side, at its
        // start with a space after it, or below the row behind four spaces. Asking for the spaces
        // keeps a longer cell that merely contains the text from matching in the row.
        const auto holds = [](const Row &row, const QString &cell) {
            return row.line.contains(u"  "_s + cell + u"  "_s) || row.line.startsWith(cell + u' ')
                    || row.below.contains(u"    "_s + cell);
        };
        for (qsizetype i = 0; i < routes.size(); ++i) {
            const Row &row = rows.at(i + 1);
            QVERIFY2(holds(row, routes[i].text), qPrintable(table));
            QVERIFY2(holds(row, routes[i].ok ? AppText::Report::success() : refused),
                    qPrintable(table));
            // The failed step is short, so unlike the sentence it must stand in the row itself.
            if (!routes[i].ok)
                QVERIFY2(row.line.contains(u"  "_s + connectStep + u"  "_s), qPrintable(table));
        }
    }
    // Each working route sends one request that reaches the upstream, by whatever way; a refusing
    // proxy passes none on. With a refusing OS proxy and a working named one that makes 2.
    const auto working
            = std::count_if(routes.cbegin(), routes.cend(), [](const Route &r) { return r.ok; });
    QCOMPARE(upstream.requests().size(), working);
}

void TestCli::repeatAgainstFlakyServer_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("flaky");
    QTest::addColumn<bool>("json");
    QTest::newRow("six checks, every other fails") << 6 << true << false;
    QTest::newRow("five checks, every other fails, JSON Lines") << 5 << true << true;
    QTest::newRow("every check succeeds") << 4 << false << false;
}

void TestCli::repeatAgainstFlakyServer()
{
    QFETCH(int, count);
    QFETCH(bool, flaky);
    QFETCH(bool, json);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    // The :: picks the function, since the local flag of the same name hides it.
    fixture.setHandler(flaky ? ::flaky() : FixtureServer::respond(200, "n=1"));
    QStringList args {u"--check"_s, u"--repeat"_s, QString::number(count), u"--interval"_s, u"0"_s,
            u"--host"_s, fixture.hostPort()};
    if (json)
        args << u"--json"_s;
    const Run run = runVantrel(args);

    // The failures are the odd indexes, so the division rounds down: 6 checks give 3 failures, 5
    // checks give 2, at indexes 1 and 3.
    const int failures = flaky ? count / 2 : 0;
    QCOMPARE(run.exitCode, failures ? 1 : 0);
    // One request for each check: a failed one is not tried again.
    QCOMPARE(fixture.requests().size(), count);
    QString summary = AppText::Repeat::counts(count, count - failures, failures);
    // The line that counts by kind is expected only if something failed.
    if (failures)
        summary += AppText::Repeat::kindCount(AppText::Repeat::httpStatus(), failures);
    const QString out = QString::fromUtf8(run.out);
    if (json) {
        const QList<QJsonObject> objects = jsonLines(run.out);
        QCOMPARE(objects.size(), count);
        for (qsizetype i = 0; i < objects.size(); ++i) {
            QVERIFY2(hasFixedKeys(objects[i]), run.out.constData());
            QCOMPARE(objects[i][u"ok"_s].toBool(), !flaky || i % 2 == 0);
        }
        // Standard error is a text stream: Windows' C runtime ends its lines with CR LF.
        QVERIFY2(QString::fromUtf8(run.err).remove(u'\r').contains(summary), run.err.constData());
        // The rest looks at the text lines, which JSON mode does not print.
        return;
    }
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > count, qPrintable(out));
    // What a line holds between its verdict and its time, which vary.
    const auto middle = [](const QString &failedAt) {
        // A sample line is made with empty fields and a time of 0. Cutting two characters from its
        // front, and the time text plus one more character from its end, leaves the part that is
        // the same in each line with this step.
        return AppText::Repeat::line(QString(), QString(), failedAt, 0)
                .mid(2)
                .chopped(AppText::Report::milliseconds(0).size() + 1);
    };
    // For a success the verdict is put in front, because the sample was made with an empty one. A
    // failed line is recognised by its step alone.
    const QString okMiddle = u"  "_s + AppText::Report::success() + middle(QString());
    const QString failedMiddle = middle(AppText::Report::step(AppText::Report::Step::Reply));
    for (int i = 0; i < count; ++i) {
        const bool ok = !flaky || i % 2 == 0;
        QVERIFY2(lines.at(i).contains(ok ? okMiddle : failedMiddle), qPrintable(lines.at(i)));
    }
    QVERIFY2(out.contains(summary), qPrintable(out));
    const QString totals = AppText::Repeat::totals(0, 0, 0);
    // The times vary from run to run, so only the text before the first time in the totals is
    // compared.
    QVERIFY2(lines.last().startsWith(totals.left(totals.indexOf(AppText::Report::milliseconds(0)))),
            qPrintable(lines.last()));
}

void TestCli::repeatStopsOnInterrupt_data()
{
    QTest::addColumn<bool>("duringRequest"); // or while it waits between checks
    QTest::addColumn<int>("ran");
    QTest::newRow("between two checks") << false << 1;
    QTest::newRow("while a request is in flight") << true << 1;
}

void TestCli::repeatStopsOnInterrupt()
{
#ifndef Q_OS_UNIX
    QSKIP("SIGINT is Unix's; a console's Ctrl+C cannot be sent to a child process here");
#else
    QFETCH(bool, duringRequest);
    QFETCH(int, ran);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    // With stall() the reply never completes, so the request is sure to be in flight when the
    // signal comes. The other handler answers at once, which leaves the tool waiting for its next
    // check.
    fixture.setHandler(duringRequest ? FixtureServer::stall() : FixtureServer::respond(200, "n=1"));
    QProcess process;
    // Output is collected as it arrives, because the test has to see the first line while the tool
    // is still running.
    QByteArray out;
    connect(&process, &QProcess::readyReadStandardOutput,
            [&] { out += process.readAllStandardOutput(); });
    QSignalSpy finished(&process, &QProcess::finished);
    // A minute between checks: only the interrupt can end the run within the test.
    process.start(QStringLiteral(VANTREL_BIN),
            {u"--check"_s, u"--repeat"_s, u"100000"_s, u"--interval"_s, u"60000"_s, u"--host"_s,
                    fixture.hostPort()});
    QVERIFY(process.waitForStarted());
    // The signal must come in the right state: the fixture having seen the request shows that it
    // is under way, and a printed line shows that the first check is over. Sending the signal
    // straight after the start could hit the tool before it has set up its handling.
    if (duringRequest)
        QTRY_COMPARE_WITH_TIMEOUT(fixture.requests().size(), 1, 30'000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(out.contains('\n'), 30'000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(finished.wait(30'000));
    out += process.readAllStandardOutput();
    // The summary first, then the end Ctrl-C would have brought.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), SIGINT);
    const QString text = QString::fromUtf8(out);
    // The check in flight counts, as interrupted.
    const QString counts = duringRequest ? AppText::Repeat::counts(ran, 0, 1)
                    + AppText::Repeat::kindCount(AppText::Repeat::interruptedKind(), 1)
                                         : AppText::Repeat::counts(ran, ran, 0);
    // Both rows have run one check: it counts as a success if it was finished and as a failure of
    // the interrupted kind if it was not. The count asked for, 100000, is named as well.
    QVERIFY2(text.contains(AppText::Repeat::interrupted(100'000, ran) + counts), qPrintable(text));
    QCOMPARE(fixture.requests().size(), 1);
#endif
}

// On one screen the failure's own lines already name the route and the address: the
// report does not say them again. Piped apart, each stream keeps its own.
void TestCli::verboseNamesRouteOnceOnTerminal()
{
#ifndef Q_OS_UNIX
    QSKIP("pseudo-terminals need a Unix system");
#else
    const QString host = u"127.0.0.1:%1"_s.arg(refusedPort());
    const QStringList args {u"--check"_s, u"--verbose"_s, u"--host"_s, host};
    const auto env = QProcessEnvironment::systemEnvironment();
    const QString route = InfoText::label(InfoText::Line::Route) + u": "_s;
    const QString address = InfoText::label(InfoText::Line::Address) + u": "_s + host;
    const QString screen = QString::fromUtf8(runVantrel(args, env, Output::BothOnTerminal).out);
    // The label is followed by a colon in the search, so other mentions of the word do not count.
    // On one terminal, failure text and report together may hold it once.
    QCOMPARE(screen.count(route), 1);
    QCOMPARE(screen.count(address), 1);
    // With separate pipes a reader of one stream does not see the other, so the failure text and
    // the report each carry the route.
    const Run apart = runVantrel(args, env);
    QCOMPARE(QString::fromUtf8(apart.out).count(route), 1);
    QCOMPARE(QString::fromUtf8(apart.err).count(route), 1);
    QCOMPARE(QString::fromUtf8(apart.err).count(address), 1);
#endif
}

// Python's own parser reads the same object, whatever was past ASCII in the reply.
void TestCli::jsonReadsInPython()
{
    const QString python = LocalProcess::findProgram(u"python3"_s);
    if (python.isEmpty())
        QSKIP("needs python3 on PATH (the Windows leg has none)");
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    // The three pairs cover a letter with two bytes in UTF-8, an emoji beyond the BMP, which JSON
    // escapes as a surrogate pair, and kanji in a name as well as a value.
    fixture.setHandler(FixtureServer::respond(200, "city=München&face=😀&名前=値"));
    const Run run = runVantrel({u"--check"_s, u"--json"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> objects = jsonLines(run.out);
    QCOMPARE(objects.size(), 1);
    QVERIFY2(hasFixedKeys(objects.first()), run.out.constData());

    QProcess reader;
    // The script decodes standard input as strict ASCII, so a single raw byte past it would end
    // Python with an error. It hands back the sorted keys, the pairs and the schema number as
    // UTF-8 without escapes, which shows that the characters themselves came through.
    reader.start(python,
            {u"-c"_s,
                    u"import json, sys\n"
                    "o = json.loads(sys.stdin.buffer.read().decode('ascii'))\n"
                    "out = json.dumps([sorted(o), o['pairs'], o['schema']], ensure_ascii=False)\n"
                    "sys.stdout.buffer.write(out.encode('utf-8'))\n"_s});
    QVERIFY(reader.waitForStarted());
    reader.write(run.out);
    // The script reads until end of file, so it would wait for ever if this side of the pipe
    // stayed open.
    reader.closeWriteChannel();
    QVERIFY(reader.waitForFinished(30'000));
    QCOMPARE(reader.exitCode(), 0);
    const QJsonArray read = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // QJsonObject returns its keys sorted, in the same order as Python's sorted() gives for these
    // ASCII names.
    QStringList keys = objects.first().keys();
    QCOMPARE(read.at(0).toVariant().toStringList(), keys);
    const QJsonArray pairs {QJsonArray {u"city"_s, u"München"_s}, QJsonArray {u"face"_s, u"😀"_s},
            QJsonArray {u"名前"_s, u"値"_s}};
    QCOMPARE(read.at(1).toArray(), pairs);
    QCOMPARE(objects.first().value(u"pairs"_s).toArray(), pairs);
    QCOMPARE(read.at(2).toInt(), 1);
}

// The README's table of keys is the output's, no more and no less, and names every kind.
void TestCli::readmeListsEveryKey()
{
    QFile readme(QStringLiteral(VANTREL_README));
    if (!readme.open(QIODevice::ReadOnly))
        QSKIP("the source tree's README.md cannot be read from here");
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype from = text.indexOf(u"### The JSON object"_s);
    QVERIFY(from >= 0);
    // The section runs from its heading to the next one of level two. The search text has a space
    // after the two signs, so a heading of level three does not end it.
    const QString section = text.mid(from, text.indexOf(u"\n## "_s, from) - from);
    // A row counts if its first cell is a single name in backticks, made of small letters and
    // underscores; the table's heading and its ruling line do not match. The multiline option lets
    // ^ match at each line's start.
    static const QRegularExpression row(
            u"^\\| `([a-z_]+)` \\|"_s, QRegularExpression::MultilineOption);
    QStringList listed;
    for (auto it = row.globalMatch(section); it.hasNext();)
        listed.append(it.next().captured(1));
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::respond(200, "a=1"));
    const Run run = runVantrel({u"--check"_s, u"--json"_s, u"--host"_s, fixture.hostPort()});
    const QList<QJsonObject> objects = jsonLines(run.out);
    QCOMPARE(objects.size(), 1);
    // Sorting makes the order in the README free. A key listed twice would still fail, since the
    // lists are compared element by element.
    listed.sort();
    QCOMPARE(listed, objects.first().keys());
    // The kinds cannot all be provoked here, so they are listed by hand: a new kind has to be
    // added both here and in the README. The backticks keep proxy from being satisfied by
    // proxy_auth.
    for (const char *kind : {"name_lookup", "refused", "timeout", "proxy", "proxy_auth",
                 "proxy_lookup", "http_status", "too_large", "broken_reply", "not_http", "tls",
                 "web_page", "no_pairs", "interrupted", "other"})
        QVERIFY2(section.contains(u'`' + QLatin1String(kind) + u'`'), kind);
}

void TestCli::exitStatusSameInEveryMode_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<int>("exitCode");
    // Five ways to run a check, each tried with three replies, make fifteen rows. The runs of two
    // checks set the interval to 0 so that they do not wait.
    const QList<std::pair<const char *, QStringList>> modes {{"plain check", {}},
            {"JSON", {u"--json"_s}}, {"repeat 1", {u"--repeat"_s, u"1"_s}},
            {"repeat 2", {u"--repeat"_s, u"2"_s, u"--interval"_s, u"0"_s}},
            {"repeat 2, JSON", {u"--repeat"_s, u"2"_s, u"--interval"_s, u"0"_s, u"--json"_s}}};
    for (const auto &[name, mode] : modes) {
        QTest::addRow("pairs, %s", name) << FixtureServer::respond(200, "a=1") << mode << 0;
        // The status 3 must survive repetition: if each check of a series lacks pairs, the series
        // ends with 3 and not with the general 1.
        QTest::addRow("no pairs, %s", name) << FixtureServer::respond(200, "hello") << mode << 3;
        QTest::addRow("HTTP 404, %s", name) << FixtureServer::respond(404, "a=1") << mode << 1;
    }
}

void TestCli::exitStatusSameInEveryMode()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QStringList, mode);
    QFETCH(int, exitCode);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(handler);
    const Run run = runVantrel(QStringList {u"--check"_s, u"--host"_s, fixture.hostPort()} + mode);
    QCOMPARE(run.exitCode, exitCode);
}

// A terminal's Ctrl-C reaches the shell and the tool alike; the tool's summary comes, and
// its end by SIGINT tells the shell to stop its loop instead of going on to the next host.
void TestCli::interruptEndsCallersLoop()
{
#ifndef Q_OS_UNIX
    QSKIP("SIGINT to a shell's process group is Unix's");
#else
    const QString bash = LocalProcess::findProgram(u"bash"_s);
    if (bash.isEmpty())
        QSKIP("needs bash");
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::respond(200, "n=1"));
    QProcess shell;
    // A process group of its own, as a terminal's foreground job has, with SIGINT's default.
    shell.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::signal(SIGINT, SIG_DFL);
    });
    QByteArray out;
    connect(&shell, &QProcess::readyReadStandardOutput,
            [&] { out += shell.readAllStandardOutput(); });
    QSignalSpy finished(&shell, &QProcess::finished);
    // After the script, bash takes the next argument as $0 and the one after it as $1, so the
    // tool's path and the address need no quoting inside the script. The loop would go on to its
    // second round, and then print done, if the shell did not stop.
    shell.start(bash,
            {u"-c"_s,
                    u"for h in one two; do \"$0\" --check --repeat 100000 --interval 60000 "
                    "--host \"$1\"; echo \"next after $h\"; done; echo done"_s,
                    QStringLiteral(VANTREL_BIN), fixture.hostPort()});
    QVERIFY(shell.waitForStarted());
    // The first line of output means that the first check is finished and the tool is waiting out
    // its minute.
    QTRY_VERIFY_WITH_TIMEOUT(out.contains('\n'), 30'000);
    // A negative number addresses the whole process group, whose number is the shell's own process
    // number because of setpgid above.
    QCOMPARE(::kill(-pid_t(shell.processId()), SIGINT), 0);
    QVERIFY(finished.wait(30'000));
    out += shell.readAllStandardOutput();
    const QString text = QString::fromUtf8(out);
    QVERIFY2(text.contains(AppText::Repeat::interrupted(100'000, 1)), qPrintable(text));
    // Neither text may appear: one would mean that the loop's body went on after the tool, the
    // other that the whole loop was completed.
    QVERIFY2(!text.contains(u"next after"_s) && !text.contains(u"done"_s), qPrintable(text));
    // The shell, too, has to end by the signal, as it does when it sees that its child died of
    // SIGINT. The single request confirms that no second round was begun.
    QCOMPARE(shell.exitStatus(), QProcess::CrashExit);
    QCOMPARE(shell.exitCode(), SIGINT);
    QCOMPARE(fixture.requests().size(), 1);
#endif
}

// Piped or sent to a file from a console, the output is in the console's code page, as
// Windows' own tools write it; --utf8 asks for UTF-8 whatever the console.
void TestCli::pipeFollowsConsoleCodePage_data()
{
#ifndef Q_OS_WIN
    QSKIP("Windows consoles only: Unix pipes always get UTF-8");
#endif
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("errHolds");

    // The same two pairs in both encodings. The Hangul name has no place in code page 932 and
    // becomes one question mark there, while UTF-8 keeps it.
    const QByteArray sjis("\x96\xbc\x91\x4f=\x92\x6c\r\n?=x\r\n");
    const QByteArray utf8("名前=値\r\n한=x\r\n");
    const QByteArray status = AppText::Verbose::httpStatus(200).trimmed().toUtf8();
    // 0: the tool's own new console, in the code page of the test's locale.
    QTest::newRow("new console on a Japanese Windows")
            << 0u << false << sjis
            << QByteArray("HTTP \x83\x58\x83\x65\x81\x5b\x83\x5e\x83\x58: 200");
    QTest::newRow("Japanese console")
            << 932u << false << sjis
            << QByteArray("HTTP \x83\x58\x83\x65\x81\x5b\x83\x5e\x83\x58: 200");
    // The console is the same as in the row before, so the difference in the expected bytes comes
    // from the option alone, on both streams.
    QTest::newRow("Japanese console, --utf8") << 932u << true << utf8 << status;
    QTest::newRow("UTF-8 console") << 65001u << false << utf8 << status;
}

void TestCli::pipeFollowsConsoleCodePage()
{
#ifdef Q_OS_WIN
    QFETCH(uint, codePage);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, errHolds);
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::respond(200, "名前=値&한=x", "text/plain; charset=UTF-8"));

    // A console of this test's own, which the tool shares: QProcess hands it on. Without
    // one, the tool gets a new console.
    FreeConsole();
    // With codePage at 0 the test has no console to pass on. What the tool then gets depends on
    // the system's locale, so the row makes sense only where the OEM code page is 932.
    if (codePage == 0 && GetOEMCP() != 932)
        QSKIP("needs a Japanese locale: tst_cli_japanese runs it with one");
    if (codePage != 0) {
        // AllocConsole can succeed without giving a window, so both are checked.
        if (!AllocConsole() || !GetConsoleWindow())
            QSKIP("no console window can be made here (Wine needs a display for one)");
        QVERIFY(SetConsoleOutputCP(codePage));
    }
    QProcess process;
    QStringList args {u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()};
    if (utf8)
        args.prepend(u"--utf8"_s);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VANTREL_BIN), args);
    // The result is kept and checked only after FreeConsole(), because a failing QVERIFY returns
    // at once and would leave the console attached for the tests that follow.
    const bool ended = finished.wait(60'000);
    FreeConsole();
    QVERIFY(ended);
    QCOMPARE(process.exitCode(), 0);
    // Compared as bytes and not as text, since the encoding is what is under test.
    QCOMPARE(process.readAllStandardOutput(), out);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains(errHolds), err.toPercentEncoding().constData());
#endif
}

void TestCli::proxyUserWithoutConsole()
{
    FixtureServer proxy;
    QVERIFY(proxy.listen());
    QProcess process;
#ifdef Q_OS_UNIX
    // A session of its own has no terminal, whatever this test runs in.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments *args) { args->flags |= DETACHED_PROCESS; });
#endif
    QSignalSpy finished(&process, &QProcess::finished);
    // A user name is given but no password, which the tool would have to ask for. Without a
    // terminal or console it cannot, and must end with the status for a wrong command line instead
    // of waiting for input.
    process.start(QStringLiteral(VANTREL_BIN),
            {u"--utf8"_s, u"--check"_s, u"--host"_s, proxiedHost(), u"--proxy"_s, proxy.hostPort(),
                    u"--proxy-user"_s, u"alice"_s});
    QVERIFY(finished.wait(60'000));
    QCOMPARE(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(AppText::Cli::noConsoleForPassword()), qPrintable(err));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // The proxy is a plain fixture that only counts: the tool must give up before it contacts it.
    QVERIFY(proxy.requests().isEmpty());
}

// A row's requests are counted at the server behind the proxy, so they show how often the typed
// login was accepted. The repeated run needs one prompt for three requests.
void TestCli::proxyUserOnTerminal_data()
{
    QTest::addColumn<QStringList>("args"); ///< %1 stands for the Basic-auth proxy's port
    QTest::addColumn<QByteArray>("password"); ///< as typed
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("requests"); ///< how many reach the server through the proxy
    const QString named = u"127.0.0.1:%1"_s;
    QTest::newRow("named proxy, verbose") << QStringList {u"--verbose"_s, u"--proxy"_s, named}
                                          << QByteArray("s3cr3t-pw") << 0 << 1;
    QTest::newRow("OS settings, JSON")
            << QStringList {u"--json"_s, u"--verbose"_s, u"--proxy"_s, u"system"_s}
            << QByteArray("s3cr3t-pw") << 0 << 1;
    QTest::newRow("repeat asks once") << QStringList {u"--repeat"_s, u"3"_s, u"--interval"_s,
            u"0"_s, u"--verbose"_s, u"--proxy"_s, named}
                                      << QByteArray("s3cr3t-pw") << 0 << 3;
    // Of the three routes, the system's and the named one go through the guarded proxy, which
    // makes two requests. The exit status of 1 is that of a comparison in which one route failed.
    // A single prompt has to serve both proxied routes.
    QTest::newRow("compare asks once")
            << QStringList {u"--compare"_s, u"--json"_s, u"--proxy"_s, named}
            << QByteArray("s3cr3t-pw") << 1 << 2;
    // The proxy turns the login away, so nothing reaches the server. This is a failed check with
    // status 1, not a wrong command line, and the password must stay out of the error text as
    // well.
    QTest::newRow("wrong password") << QStringList {u"--verbose"_s, u"--proxy"_s, named}
                                    << QByteArray("wrong-s3cr3t") << 1 << 0;
}

// --proxy-user's password typed at the terminal the tool belongs to, with its output on
// pipes: asked once, never echoed, never written anywhere.
void TestCli::proxyUserOnTerminal()
{
#ifndef Q_OS_UNIX
    QSKIP("pseudo-terminals need a Unix system");
#else
    QFETCH(QStringList, args);
    QFETCH(QByteArray, password);
    QFETCH(int, exitCode);
    QFETCH(int, requests);
    FixtureServer upstream;
    QVERIFY(upstream.listen(TinyProxy::upstreamPort()));
    upstream.setHandler(FixtureServer::respond(200, "via=proxy&n=1"));
    TinyProxy guarded;
    QVERIFY2(guarded.start(upstream.port(), u"BasicAuth vantrel s3cr3t-pw\n"_s),
            qPrintable(guarded.log()));
    // Set for each row, as the rows with the system's route and the comparison rely on it; a proxy
    // named on the command line is used in place of it.
    const ScopedSystemProxy system(guarded.port());
    for (QString &arg : args)
        arg = arg.replace(u"%1"_s, QString::number(guarded.port()));

    PseudoTerminal terminal;
    QVERIFY(terminal.isOpen());
    QProcess process;
    const int fd = terminal.slave();
    // The order matters: only a session leader without a terminal can take one as its controlling
    // terminal, so setsid() comes first. The three standard streams stay on QProcess's pipes, so
    // the prompt has to go to the terminal itself.
    process.setChildProcessModifier([fd] {
        ::setsid();
        ::ioctl(fd, TIOCSCTTY, 0);
    });
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VANTREL_BIN),
            QStringList {u"--check"_s, u"--host"_s, proxiedHost(), u"--proxy-user"_s, u"vantrel"_s}
                    + args);
    const QByteArray prompt = AppText::Cli::passwordPrompt(u"vantrel"_s).toUtf8();
    // Typing waits for the prompt, because text sent earlier could be echoed by the terminal
    // before the tool has turned echo off.
    QTRY_VERIFY_WITH_TIMEOUT(terminal.shown().contains(prompt), 20'000);
    QVERIFY(terminal.type(password + '\n'));
    QVERIFY(finished.wait(60'000));
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    const QByteArray shown = terminal.shown();
    // Both streams are shown when the status differs, since the reason may be in either.
    QVERIFY2(process.exitCode() == exitCode, (out + err).constData());
    QCOMPARE(upstream.requests().size(), requests);
    QCOMPARE(shown.count(prompt), 1);
    // The screen holds the prompt and one line end and nothing more, so neither the password nor a
    // part of it was echoed. Output processing is off in this terminal, which is why the line end
    // is a bare LF.
    QCOMPARE(shown, prompt + '\n');
    // Basic authentication sends user:password in base64, so a log of the request headers would
    // give the password away in that form. It is looked for as well as the plain text, on both
    // streams.
    const QByteArray encoded = QByteArray("vantrel:" + password).toBase64();
    for (const QByteArray &text : {out, err}) {
        QVERIFY2(!text.contains(password) && !text.contains(encoded), text.constData());
        QVERIFY2(!text.contains(prompt), text.constData());
    }
    if (args.contains(u"--verbose"_s) && exitCode == 0) {
        // The warning that the login travels unencrypted must appear once for each request: once
        // for a single check and three times for the repeated one. The rows with a wrong password
        // or without --verbose are not looked at.
        const QByteArray warning = AppText::Verbose::loginInClear().toUtf8();
        QCOMPARE(err.count(warning), requests);
    }
    if (args.contains(u"--json"_s)) {
        for (const QJsonObject &line : jsonLines(out))
            QVERIFY(hasFixedKeys(line));
    }
#endif
}

// The same on a Windows console: the password typed into the console the tool shares
// with this test, read there without echo while the output goes to pipes.
void TestCli::proxyUserAtConsole()
{
#ifndef Q_OS_WIN
    QSKIP("Windows consoles only: proxyUserOnTerminal types at a Unix terminal");
#else
    FixtureServer upstream;
    QVERIFY(upstream.listen(TinyProxy::upstreamPort()));
    upstream.setHandler(FixtureServer::respond(200, "via=proxy&n=1"));
    TinyProxy guarded;
    QVERIFY(guarded.start(upstream.port(), u"BasicAuth vantrel s3cr3t-pw\n"_s));

    FreeConsole();
    // Runs however the test ends, by a skip or a failed check too. Guards run in reverse order of
    // declaration, so the handles opened later are closed before the console is given up.
    const auto release = qScopeGuard([] { FreeConsole(); });
    if (!AllocConsole() || !GetConsoleWindow())
        QSKIP("no console window can be made here (Wine needs a display for one)");
    // CONIN$ opens the input of the attached console directly, whatever this process's standard
    // input is connected to.
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(in != INVALID_HANDLE_VALUE);
    const auto closeIn = qScopeGuard([in] { CloseHandle(in); });
    // Typed ahead: the console echoes at the time of reading, with the mode the tool set.
    QList<INPUT_RECORD> keys;
    for (const QChar c : u"s3cr3t-pw\r"_s) {
        // A key stroke is two events, pressed and released. The nine characters and the Enter
        // therefore make 20 records.
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key {};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            // Enter is given its virtual key code as well as its character; the other keys carry
            // just the character.
            key.Event.KeyEvent.wVirtualKeyCode = c == u'\r' ? VK_RETURN : 0;
            key.Event.KeyEvent.uChar.UnicodeChar = wchar_t(c.unicode());
            keys.append(key);
        }
    }
    DWORD written = 0;
    // The records wait in the console's input buffer until the tool, which shares this console,
    // reads them. They must be there before it starts, as runVantrel returns only when the tool
    // has ended.
    QVERIFY(WriteConsoleInputW(in, keys.constData(), DWORD(keys.size()), &written));

    const QString proxy = u"127.0.0.1:%1"_s.arg(guarded.port());
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, proxiedHost(),
            u"--proxy"_s, proxy, u"--proxy-user"_s, u"vantrel"_s});
    QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
    QCOMPARE(upstream.requests().size(), 1);
    // Only a part of the password is searched for, so a shortened copy would be found too.
    for (const QByteArray &text : {run.out, run.err})
        QVERIFY2(!text.contains("s3cr3t"), text.constData());

    // What the console shows: the prompt, and not the password.
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(out != INVALID_HANDLE_VALUE);
    const auto closeOut = qScopeGuard([out] { CloseHandle(out); });
    CONSOLE_SCREEN_BUFFER_INFO info {};
    QVERIFY(GetConsoleScreenBufferInfo(out, &info));
    // Room for each cell from the top left corner to the end of the cursor's row. With a width of
    // 80 and the cursor in row 2, counted from 0, that makes 80 * 3 = 240 cells.
    std::wstring cells(size_t(info.dwSize.X) * size_t(info.dwCursorPosition.Y + 1), L' ');
    DWORD read = 0;
    QVERIFY(ReadConsoleOutputCharacterW(out, cells.data(), DWORD(cells.size()), {0, 0}, &read));
    // read is the number of characters actually returned, which may be less than was asked for.
    // The text has no line breaks: the rows follow one another, padded with blanks.
    const QString shown = QString::fromStdWString(cells.substr(0, read));
    QVERIFY2(shown.contains(AppText::Cli::passwordPrompt(u"vantrel"_s).trimmed()),
            qPrintable(shown));
    QVERIFY2(!shown.contains(u"s3cr3t"_s), qPrintable(shown));
#endif
}

void TestCli::storedLoginForCheck_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("verbose") << QStringList {u"--verbose"_s};
    QTest::newRow("JSON and verbose") << QStringList {u"--json"_s, u"--verbose"_s};
}

// The check finds the login the user keeps in the Credential Manager for the proxy, with
// nothing typed and nothing asked.
void TestCli::storedLoginForCheck()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: the Credential Manager");
#endif
    // Both rows use --verbose, since the test looks for the warning about the unencrypted login on
    // standard error.
    QFETCH(QStringList, args);
    FixtureServer upstream;
    QVERIFY(upstream.listen(TinyProxy::upstreamPort()));
    upstream.setHandler(FixtureServer::respond(200, "via=proxy&n=1"));
    TinyProxy guarded;
    QVERIFY2(guarded.start(upstream.port(), u"BasicAuth vantrel s3cr3t-pw\n"_s),
            qPrintable(guarded.log()));
    // The stored login is found by the proxy's name, so the same host:port text is used for
    // storing it and for --proxy.
    const QString name = u"127.0.0.1:%1"_s.arg(guarded.port());
    // Keeps the entry for as long as the object lives, so it has to stay in scope until the tool
    // has run. ok() tells whether storing worked.
    const ScopedStoredLogin kept(name, u"vantrel"_s, u"s3cr3t-pw"_s);
    QVERIFY(kept.ok());
    // No --proxy-user is given, so the login can come only from the store. The guarded proxy lets
    // nothing through without it, and the one request at the upstream proves that it was found and
    // accepted.
    const Run run = runVantrel(
            QStringList {u"--check"_s, u"--host"_s, proxiedHost(), u"--proxy"_s, name} + args);
    QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
    QCOMPARE(upstream.requests().size(), 1);
    QVERIFY2(run.err.contains(AppText::Verbose::loginInClear().trimmed().toUtf8()),
            run.err.constData());
    // The stored password must be as absent from both streams as a typed one, in plain text and in
    // the base64 form of the header.
    for (const QByteArray &text : {run.out, run.err})
        QVERIFY2(!text.contains("s3cr3t")
                        && !text.contains(QByteArray("vantrel:s3cr3t-pw").toBase64()),
                text.constData());
}

// The guiless main creates a QCoreApplication, so these tests themselves can run where there is no
// display, while the event loop they wait in is still available.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
