#include "FixtureServer.h"
#include "LocalProcess.h"
#include "TerminalText.h"
#include "TestSystem.h"

#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_UNIX
// A pseudo-terminal whose output side passes bytes as written (no LF to CR LF), so what
// the tool writes to a terminal can be compared byte for byte.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode {};
        if (m_slave < 0 || tcgetattr(m_slave, &mode) != 0)
            return;
        mode.c_oflag &= ~tcflag_t(OPOST);
        if (tcsetattr(m_slave, TCSANOW, &mode) == 0)
            m_reader = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        if (m_reader) {
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
            QObject::connect(m_reader.get(), &QSocketNotifier::activated, [this] { drain(); });
        }
    }
    ~PseudoTerminal()
    {
        m_reader.reset();
        for (int fd : {m_slave, m_master}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool isOpen() const { return bool(m_reader); }
    int slave() const { return m_slave; }
    /// Everything the terminal has shown so far.
    QByteArray shown()
    {
        drain();
        return m_shown;
    }

private:
    void drain()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            m_shown.append(buffer, n);
    }

    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<QSocketNotifier> m_reader;
    QByteArray m_shown;
};
#endif

// Bytes a terminal must never receive from a reply: controls other than tab, LF and CR,
// in C0, DEL or UTF-8-encoded C1.
bool hasRawControl(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f)
            return true;
        if (b == 0xc2 && i + 1 < bytes.size() && uchar(bytes.at(i + 1)) < 0xa0)
            return true;
    }
    return false;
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
    void checkVerboseShowsRedirects();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out, err; ///< with Output::Merged or a terminal, all is in out
    };
    enum class Output { Pipes, Merged, StdoutOnTerminal, BothOnTerminal };
    static Run runVantrel(const QStringList &args,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
            Output output = Output::Pipes);

    PhpServer php;
};

TestCli::Run TestCli::runVantrel(
        const QStringList &args, const QProcessEnvironment &env, Output output)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (output == Output::Merged)
        process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    PseudoTerminal terminal;
    if (output == Output::StdoutOnTerminal || output == Output::BothOnTerminal) {
        if (!terminal.isOpen())
            return {};
        const int fd = terminal.slave();
        const bool both = output == Output::BothOnTerminal;
        process.setChildProcessModifier([fd, both] {
            ::dup2(fd, STDOUT_FILENO);
            if (both)
                ::dup2(fd, STDERR_FILENO);
        });
    }
#endif
    // Wait in the event loop: the fixture server answers from this same thread.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VANTREL_BIN), args);
    Run run;
    if (!finished.wait(60'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    if (output != Output::Merged)
        run.err = process.readAllStandardError();
#ifdef Q_OS_UNIX
    if (output == Output::StdoutOnTerminal || output == Output::BothOnTerminal)
        run.out = terminal.shown();
#endif
    return run;
}

void TestCli::initTestCase()
{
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
    fixture.setHandler(FixtureServer::respond(200, "名前=値&a=1", "text/plain; charset=UTF-8"));
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("名前=値\r\na=1\r\n"));
    // Standard error is a text stream: Windows' C runtime ends its lines with CR LF.
    const QString err = QString::fromUtf8(run.err).remove(u'\r');
    QVERIFY2(err.contains(u"経路: 直接接続"_s), qPrintable(err));
    QVERIFY2(err.contains(u"HTTP ステータス: 200"_s), qPrintable(err));
    QVERIFY2(err.contains(u"接続先: "_s + fixture.hostPort()), qPrintable(err));
    // Every step was reached, so each has a time from libcurl's clock.
    for (const QString &step :
            {u"名前解決"_s, u"接続"_s, u"要求送信"_s, u"最初の応答"_s, u"合計"_s}) {
        static const QRegularExpression timed(u"ms$"_s);
        const QString line = err.section(u'\n' + step + u": "_s, 1).section(u'\n', 0, 0);
        QVERIFY2(timed.match(line).hasMatch(), qPrintable(step + u": "_s + line));
    }
    QCOMPARE(fixture.requests().size(), 1);
    QCOMPARE(fixture.requests().first().method, QByteArray("POST"));
}

void TestCli::checkVerboseShowsRedirects()
{
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(
            FixtureServer::routes({{"/server_time.php", FixtureServer::redirect(302, "/moved.php")},
                    {"/moved.php", FixtureServer::redirect(307, "/last.php")},
                    {"/last.php", FixtureServer::respond(200, "a=1")}}));
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("a=1\r\n"));
    const QString err = QString::fromUtf8(run.err).remove(u'\r');
    const QString base = u"http://"_s + fixture.hostPort();
    QVERIFY2(err.contains(u"\nリダイレクト 1: HTTP 302 → "_s + base
                     + u"/moved.php（POST から GET に変更）\nリダイレクト 2: HTTP 307 → "_s + base
                     + u"/last.php\nHTTP ステータス: 200\n"_s),
            qPrintable(err));
}

void TestCli::checkVerboseShowsStatusOfRefusedBody()
{
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::respond(200, QByteArray(2 * 1024 * 1024, 'a')));
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.out).contains(u"大きすぎる"_s), run.out.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(u"HTTP ステータス: 200"_s), run.err.constData());
}

void TestCli::checkRefusedPort()
{
    const Run run = runVantrel({u"--check"_s, u"--host"_s, u"127.0.0.1:%1"_s.arg(refusedPort())});
    QCOMPARE(run.exitCode, 1);
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.startsWith(u"エラーが発生しました。\r\nサーバーに接続を拒否されました。"_s),
            qPrintable(out));
}

void TestCli::badOptionsSendNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("scheme in host") << QStringList {u"--host"_s, u"http://%1"_s} << u"スキーム"_s;
    QTest::newRow("path in host") << QStringList {u"--host"_s, u"%1/x"_s} << u"パス"_s;
    QTest::newRow("unknown option")
            << QStringList {u"--host"_s, u"%1"_s, u"--nope"_s} << u"不明なオプション"_s;
    QTest::newRow("bad proxy") << QStringList {u"--host"_s, u"%1"_s, u"--proxy"_s, u"p:99999"_s}
                               << u"--proxy"_s;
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
    const Run run = runVantrel({}, env);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(u"--check"_s), run.err.constData());
}

void TestCli::windowModuleLoads()
{
    // The launcher finds the window in this module only when the window opens.
    QLibrary module(QStringLiteral(VANTREL_WINDOW_MODULE));
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    QVERIFY(module.resolve("vantrel_run_window"));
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
    // A name only the proxy can reach: the proxy hands it upstream without resolving it.
    const QString proxiedHost = u"vantrel-upstream.invalid"_s;
    FixtureServer upstream;
    QVERIFY(upstream.listen(TinyProxy::upstreamPort()));
    upstream.setHandler(FixtureServer::respond(200, "via=proxy&n=1"));
    TinyProxy proxy;
    QVERIFY2(proxy.start(upstream.port()), qPrintable(proxy.log()));
    const QString proxyText = u"127.0.0.1:%1"_s.arg(proxy.port());

    // Set for both rows: a named proxy wins over the system's.
    const ScopedSystemProxy system(proxy.port());
    const Run run = runVantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, proxiedHost,
            u"--proxy"_s, fromSystem ? u"system"_s : proxyText});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("via=proxy\r\nn=1\r\n"));
    const QString route = fromSystem
            ? u"経路: プロキシ %1（OSの設定: %2）"_s.arg(proxyText, ScopedSystemProxy::source())
            : u"経路: プロキシ %1（指定）"_s.arg(proxyText);
    QVERIFY2(QString::fromUtf8(run.err).contains(route), run.err.constData());
    // What the upstream saw proves the route: the proxy's absolute URI and its Via header.
    QCOMPARE(upstream.requests().size(), 1);
    const HttpRequest &seen = upstream.requests().first();
    QCOMPARE(QUrl(QString::fromLatin1(seen.target)).host(), proxiedHost);
    QVERIFY2(seen.header("Via").contains("tinyproxy"), seen.header("Via").constData());
}

void TestCli::checkOnTerminal_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QByteArray>("pipedStart"); // what a pipe must get, byte for byte

    QTest::newRow("control characters in the pairs")
            << FixtureServer::respond(200,
                       "a=\x1b[2J&t=\x1b]0;owned\x07&c=\xc2\x9b"
                       "31m")
            << QByteArray("a=\x1b[2J\r\nt=\x1b]0;owned\x07\r\nc=\xc2\x9b"
                          "31m\r\n");
    QTest::newRow("failure without a line end") << FixtureServer::Handler(
            [](QTcpSocket *socket, const HttpRequest &) { socket->abort(); })
                                                << QByteArray("エラーが発生しました。\r\n");
    QTest::newRow("control characters in the status reason") << FixtureServer::Handler(
            [](QTcpSocket *socket, const HttpRequest &) {
                socket->write("HTTP/1.1 500 \x1b]0;owned\x07\x1b[8m\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
            }) << QByteArray("エラーが発生しました。\r\n");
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

    const Run piped = runVantrel(args, env);
    QVERIFY2(piped.out.startsWith(pipedStart), piped.out.constData());
    const Run shown = runVantrel(args, env, Output::StdoutOnTerminal);
    QCOMPARE(shown.exitCode, piped.exitCode);
    QCOMPARE(shown.out, terminalText(QString::fromUtf8(piped.out)).toUtf8());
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
        static const QRegularExpression took(u"after \\d+ ms"_s);
        return QString::fromUtf8(text).replace(took, u"after N ms"_s).toUtf8();
    };
    const Run apart = runVantrel(args, env);
    QCOMPARE(apart.exitCode, 1);
    QVERIFY(!apart.out.isEmpty());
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
    const QByteArray output = terminalText(QString::fromUtf8(alone)).toUtf8();
    QVERIFY2(terminal.startsWith(output), terminal.constData());
    const QByteArray rest = terminal.mid(output.size());
    QVERIFY2(!rest.isEmpty() && !rest.startsWith('\n') && !rest.startsWith('\r'),
            terminal.constData());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
