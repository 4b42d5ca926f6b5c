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
    const QString noPairs
            = u"応答に key=value の組がありませんでした（HTTP 200、本文 %1 バイト）\n"_s;
    const QString cut = u"本文 %1 バイトのうち、最初の 1024 バイトだけを読みました。"
                        "組がその境目で切れている場合があります。\n"_s;
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<bool>("anyPair");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("text");
    QTest::newRow("pairs in a short body") << qint64(7) << true << int(ExitOk) << QString();
    QTest::newRow("pairs in exactly 1024 bytes")
            << qint64(1024) << true << int(ExitOk) << QString();
    QTest::newRow("pairs in a longer body") << qint64(1025) << true << int(ExitOk) << cut.arg(1025);
    QTest::newRow("empty body") << qint64(0) << false << int(ExitNoPairs) << noPairs.arg(0);
    QTest::newRow("an HTML page") << qint64(512) << false << int(ExitNoPairs) << noPairs.arg(512);
    QTest::newRow("no pair in the first 1024 bytes of more")
            << qint64(4096) << false << int(ExitNoPairs) << noPairs.arg(4096) + cut.arg(4096);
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
