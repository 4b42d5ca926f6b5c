#include "FixtureServer.h"
#include "LocalProcess.h"
#include "TestSystem.h"

#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// The tool as a whole process: what scripts and monitoring see.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void checkShowsPairs();
    void checkVerboseKeepsStdoutClean();
    void checkRefusedPort();
    void badOptionsSendNothing_data();
    void badOptionsSendNothing();
    void checkNeedsNoDisplay();
    void windowWithoutDisplaySaysSo();
    void windowModuleLoads();
    void checkThroughProxy_data();
    void checkThroughProxy();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out, err;
    };
    static Run Vantrel(const QStringList &args,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    PhpServer php;
};

TestCli::Run TestCli::Vantrel(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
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
    run.err = process.readAllStandardError();
    return run;
}

void TestCli::initTestCase()
{
    QVERIFY2(php.start(), qPrintable(php.output()));
}

void TestCli::checkShowsPairs()
{
    const Run run = Vantrel({u"--check"_s, u"--host"_s, php.hostPort()});
    QCOMPARE(run.exitCode, 0);
    static const QRegularExpression bytes(u"^result=OK\r\ndate=\\d{4}-\\d\\d-\\d\\d\r\n"
                                          u"time=\\d\\d:\\d\\d:\\d\\d\r\ntimezone=[^\r\n]+\r\n$"_s);
    QVERIFY2(bytes.match(QString::fromUtf8(run.out)).hasMatch(), run.out.constData());
    QCOMPARE(run.err, QByteArray());
}

void TestCli::checkVerboseKeepsStdoutClean()
{
    FixtureServer fixture;
    QVERIFY(fixture.listen());
    fixture.setHandler(FixtureServer::Respond(200, "名前=値&a=1", "text/plain; charset=UTF-8"));
    const Run run = Vantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, fixture.hostPort()});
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

void TestCli::checkRefusedPort()
{
    const Run run = Vantrel({u"--check"_s, u"--host"_s, u"127.0.0.1:%1"_s.arg(RefusedPort())});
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
    const Run run = Vantrel(QStringList {u"--check"_s} + args);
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
    const Run run = Vantrel({u"--check"_s, u"--host"_s, php.hostPort()}, env);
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
    const Run run = Vantrel({}, env);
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
    QVERIFY(upstream.listen(TinyProxy::UpstreamPort()));
    upstream.setHandler(FixtureServer::Respond(200, "via=proxy&n=1"));
    TinyProxy proxy;
    QVERIFY2(proxy.start(upstream.port()), qPrintable(proxy.log()));
    const QString proxyText = u"127.0.0.1:%1"_s.arg(proxy.port());

    // Set for both rows: a named proxy wins over the system's.
    const ScopedSystemProxy system(proxy.port());
    const Run run = Vantrel({u"--check"_s, u"--verbose"_s, u"--host"_s, proxiedHost, u"--proxy"_s,
            fromSystem ? u"system"_s : proxyText});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("via=proxy\r\nn=1\r\n"));
    const QString route = fromSystem
            ? u"経路: プロキシ %1（OSの設定: %2）"_s.arg(proxyText, ScopedSystemProxy::Source())
            : u"経路: プロキシ %1（指定）"_s.arg(proxyText);
    QVERIFY2(QString::fromUtf8(run.err).contains(route), run.err.constData());
    // What the upstream saw proves the route: the proxy's absolute URI and its Via header.
    QCOMPARE(upstream.requests().size(), 1);
    const HttpRequest &seen = upstream.requests().first();
    QCOMPARE(QUrl(QString::fromLatin1(seen.target)).host(), proxiedHost);
    QVERIFY2(seen.header("Via").contains("tinyproxy"), seen.header("Via").constData());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
