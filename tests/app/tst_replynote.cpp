/*
 * Checks the text and exit status that replyNote derives from a 200 reply, with and without pairs.
 * Each row of note_data reaches note as a body size and a flag; note puts the size into an Outcome
 * and compares both results. The expected texts come from the program's own text functions, so
 * rewording those leaves the rows valid.
 */
#include "AppText.h"
#include "FailureText.h"
#include "LaunchOptions.h"
#include "ReplyNote.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestReplyNote : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void note_data();
    void note();
};

void TestReplyNote::note_data()
{
    // mid(2) drops the first two characters of the InfoText line, as a plain newline already
    // stands before it.
    const auto noPairs = [](qint64 bytes) {
        return AppText::Report::noPairs(200, bytes) + u'\n'
                + InfoText::line(InfoText::Line::NextStep, FailureText::noPairsNextStep()).mid(2)
                + u'\n';
    };
    const auto cut = [](qint64 bytes) { return AppText::Report::cutShort(bytes, 1024); };
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<bool>("anyPair");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("text");
    QTest::newRow("pairs in a short body") << qint64(7) << true << int(ExitOk) << QString();
    // The limit is inclusive: 1024 bytes give no text, 1025 give the cut notice.
    QTest::newRow("pairs in exactly 1024 bytes")
            << qint64(1024) << true << int(ExitOk) << QString();
    QTest::newRow("pairs in a longer body") << qint64(1025) << true << int(ExitOk) << cut(1025);
    QTest::newRow("empty body") << qint64(0) << false << int(ExitNoPairs) << noPairs(0);
    QTest::newRow("an HTML page") << qint64(512) << false << int(ExitNoPairs) << noPairs(512);
    QTest::newRow("no pair in the first 1024 bytes of more")
            << qint64(4096) << false << int(ExitNoPairs) << noPairs(4096) + cut(4096);
}

void TestReplyNote::note()
{
    QFETCH(qint64, bodyBytes);
    QFETCH(bool, anyPair);
    QFETCH(int, exitStatus);
    QFETCH(QString, text);
    Outcome outcome;
    outcome.ok = true;
    outcome.httpStatus = 200;
    outcome.bodyBytes = bodyBytes;
    const ReplyNote note = replyNote(outcome, anyPair);
    QCOMPARE(note.exitStatus, exitStatus);
    QCOMPARE(note.text, text);
}

QTEST_GUILESS_MAIN(TestReplyNote)
#include "tst_replynote.moc"
