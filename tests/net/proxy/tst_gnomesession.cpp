/*
 * Checks when a GNOME session lacks the marks libproxy looks for, and that markGnomeSession() then
 * adds one to the environment. unmarked() tests the decision on plain values from a table;
 * marksTheProcess() goes through real environment variables, which it changes for the rest of the
 * process.
 */
#include "proxy/GnomeSession.h"

#include <QTest>

// GNOME sessions as desktops really mark them, against what libproxy looks for.
class TestGnomeSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unmarked_data();
    void unmarked();
    void marksTheProcess();
};

void TestGnomeSession::unmarked_data()
{
    QTest::addColumn<QByteArray>("currentDesktop"); ///< XDG_CURRENT_DESKTOP
    QTest::addColumn<QByteArray>("desktopSession"); ///< DESKTOP_SESSION
    QTest::addColumn<bool>("sessionIdSet"); ///< GNOME_DESKTOP_SESSION_ID
    // Expected to be true only if the desktop names GNOME and neither of the other two values is a
    // mark already.
    QTest::addColumn<bool>("unmarked");

    QTest::newRow("GNOME alone") << QByteArray("GNOME") << QByteArray() << false << true;
    QTest::newRow("Ubuntu: ubuntu:GNOME, session ubuntu")
            << QByteArray("ubuntu:GNOME") << QByteArray("ubuntu") << false << true;
    QTest::newRow("GNOME Classic")
            << QByteArray("GNOME-Classic:GNOME") << QByteArray("gnome-classic") << false << true;
    // A session name that merely starts with "gnome" is no mark: in this table only "gnome" and
    // "gnome-wayland" are.
    QTest::newRow("Debian's GNOME on Xorg")
            << QByteArray("GNOME") << QByteArray("gnome-xorg") << false << true;
    QTest::newRow("any case") << QByteArray("ubuntu:gnome") << QByteArray() << false << true;
    QTest::newRow("classic marker: session gnome")
            << QByteArray("GNOME") << QByteArray("gnome") << false << false;
    QTest::newRow("classic marker: session gnome-wayland")
            << QByteArray("GNOME") << QByteArray("gnome-wayland") << false << false;
    // The same desktop and session as the Ubuntu row; the ID alone turns the result around.
    QTest::newRow("classic marker: GNOME_DESKTOP_SESSION_ID")
            << QByteArray("ubuntu:GNOME") << QByteArray("ubuntu") << true << false;
    QTest::newRow("KDE") << QByteArray("KDE") << QByteArray("plasma") << false << false;
    // Names count as whole parts between colons: "GNOME-Classic:GNOME" qualifies by its second
    // part, "GNOME-Flashback" has no such part.
    QTest::newRow("a part that only contains GNOME")
            << QByteArray("GNOME-Flashback") << QByteArray() << false << false;
    QTest::newRow("no desktop") << QByteArray() << QByteArray() << false << false;
}

void TestGnomeSession::unmarked()
{
    QFETCH(QByteArray, currentDesktop);
    QFETCH(QByteArray, desktopSession);
    QFETCH(bool, sessionIdSet);
    QFETCH(bool, unmarked);

    QCOMPARE(gnomeSessionUnmarked(currentDesktop, desktopSession, sessionIdSet), unmarked);
    // Once marked, libproxy reads GNOME's settings whatever DESKTOP_SESSION says.
    if (namesGnome(currentDesktop))
        QVERIFY(libproxyReadsGnome(desktopSession, sessionIdSet || unmarked));
}

void TestGnomeSession::marksTheProcess()
{
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    qputenv("DESKTOP_SESSION", "ubuntu");
    // Cleared first, so that the variable can only come from the call.
    qunsetenv("GNOME_DESKTOP_SESSION_ID");
    markGnomeSession();
    QVERIFY(qEnvironmentVariableIsSet("GNOME_DESKTOP_SESSION_ID"));
    // The mark is added beside the session's name, which other code may read, and does not replace
    // it.
    QCOMPARE(qgetenv("DESKTOP_SESSION"), QByteArray("ubuntu"));

    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // Removes the mark left by the first half, which would otherwise fail the check below.
    qunsetenv("GNOME_DESKTOP_SESSION_ID");
    markGnomeSession();
    QVERIFY(!qEnvironmentVariableIsSet("GNOME_DESKTOP_SESSION_ID"));
}

QTEST_GUILESS_MAIN(TestGnomeSession)
#include "tst_gnomesession.moc"
