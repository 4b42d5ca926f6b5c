/*
 * Checks how text is prepared for its destination: terminalText for a terminal, codePageBytes for
 * a given Windows code page, and writeText for a real console screen. The tables pair an input
 * with its exact result, and displayWidth is checked for the columns that characters take. The
 * console test makes its own console, writes a line and reads the screen cells back, so its steps
 * depend on their order.
 */
#include "FailureText.h"
#include "IsTerminal.h"
#include "StreamText.h"
#include "TerminalText.h"

#include <QTest>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

class TestTerminalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminalText_data();
    void terminalText();
    void displayWidth_data();
    void displayWidth();
    void consoleShowsJapanese();
    void codePageBytes_data();
    void codePageBytes();
};

void TestTerminalText::terminalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString error = FailureText::heading() + u"\r\n"_s
            + FailureText::forRefused(FailureText::Peer::Server);
    // The text has no line end of its own, so CR LF is added; the next two rows already end in LF
    // and stay as they are.
    QTest::newRow("failure without a line end") << error << error + u"\r\n"_s;
    QTest::newRow("pairs ending in CR LF") << u"a=1\r\nb=2\r\n"_s << u"a=1\r\nb=2\r\n"_s;
    QTest::newRow("ending in LF") << u"a=1\n"_s << u"a=1\n"_s;
    // A CR alone does not count as a line end, so CR LF still follows it.
    QTest::newRow("ending in a lone CR") << u"a=1\r"_s << u"a=1\r\r\n"_s;
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("tab kept") << u"a=1\t2\r\n"_s << u"a=1\t2\r\n"_s;
    QTest::newRow("clear screen") << u"a=\x1b[2J\r\n"_s << u"a=\\x1b[2J\r\n"_s;
    QTest::newRow("window title with bell")
            << u"t=\x1b]0;owned\x07\r\n"_s << u"t=\\x1b]0;owned\\x07\r\n"_s;
    QTest::newRow("NUL, backspace and DEL")
            << QStringLiteral(u"a\u0000b\bc\u007f\r\n") << u"a\\x00b\\x08c\\x7f\r\n"_s;
    QTest::newRow("C1 control sequence introducer")
            << u"a=\u009b31m\r\n"_s << u"a=\\u009b31m\r\n"_s;
    QTest::newRow("Japanese and no-break space untouched")
            << u"名前=値\u00a0です\r\n"_s << u"名前=値\u00a0です\r\n"_s;
}

void TestTerminalText::terminalText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The :: is needed because the slot of the same name hides the function under test.
    QCOMPARE(::terminalText(text), shown);
}

void TestTerminalText::displayWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");

    QTest::newRow("ASCII") << u"--host"_s << 6;
    QTest::newRow("kana and kanji") << u"接続先のサーバー"_s << 16;
    QTest::newRow("fullwidth brackets and comma") << u"（既定、）"_s << 10;
    QTest::newRow("halfwidth katakana") << u"ｻｰﾊﾞｰ"_s << 5;
    QTest::newRow("combining accent") << u"e\u0301"_s << 1;
    // One character stored as two UTF-16 units: the pair is measured together, giving 2 columns.
    QTest::newRow("kanji outside the BMP") << u"\U00020BB7"_s << 2;
    QTest::newRow("Hangul") << u"한국"_s << 4;
    QTest::newRow("empty") << QString() << 0;
}

void TestTerminalText::displayWidth()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QCOMPARE(::displayWidth(text), columns);
}

// A Japanese Windows console reads bytes as code page 932, so UTF-8 would come out garbled;
// the text must arrive as characters.
void TestTerminalText::consoleShowsJapanese()
{
#ifndef Q_OS_WIN
    QSKIP("Windows consoles only: a Unix terminal takes the UTF-8 bytes as they are");
#else
    // A process can have one console, so AllocConsole would fail while an inherited one is
    // attached.
    FreeConsole();
    if (!AllocConsole())
        QSKIP("no console can be made here");
    SetConsoleOutputCP(932);
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(screen != INVALID_HANDLE_VALUE);
    // The stream takes over the handle, so the fclose below also closes screen.
    std::FILE *out = _fdopen(_open_osfhandle(intptr_t(screen), _O_WRONLY), "wb");
    QVERIFY(out);
    // Taken before the write, since the cursor then marks where the line will start.
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (!GetConsoleScreenBufferInfo(screen, &info))
        QSKIP("this console has no screen to read back (Wine with no display)");

    const QString line = u"日時=2026年12月18日 〜 ①"_s;
    writeText(out, line + u"\r\n"_s);

    wchar_t cells[80] = {};
    DWORD read = 0;
    QVERIFY(ReadConsoleOutputCharacterW(screen, cells, 80, info.dwCursorPosition, &read));
    // A wide character may fill two cells; each is read back as the same character.
    QString shown;
    for (const QChar c : QString::fromWCharArray(cells, int(read))) {
        // Only characters past ASCII are collapsed, so 11 would stay 11; the test line must not
        // hold the same wide character twice in a row.
        if (c.unicode() > 0x7f && !shown.isEmpty() && shown.back() == c)
            continue;
        shown += c;
    }
    QCOMPARE(shown.trimmed(), line);
    std::fclose(out);
    FreeConsole();
#endif
}

// What a pipe or a file gets from a program with a console: the console's code page, as
// cmd's `type`, findstr and PowerShell read it.
void TestTerminalText::codePageBytes_data()
{
#ifndef Q_OS_WIN
    // A skip in the data function also skips the test itself.
    QSKIP("Windows code pages only: Unix pipes always get UTF-8");
#endif
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Japanese in 932")
            << u"名前=値\r\n"_s << 932u << QByteArray("\x96\xbc\x91\x4f=\x92\x6c\r\n");
    QTest::newRow("Hangul, which 932 lacks, as one ? each")
            << u"a한국b"_s << 932u << QByteArray("a??b");
    QTest::newRow("accent kept as ?, not made a plain letter")
            << u"café"_s << 932u << QByteArray("caf?");
    QTest::newRow("Japanese, which 437 lacks") << u"名前=1"_s << 437u
                                               << QByteArray("??"
                                                             "=1");
    QTest::newRow("UTF-8 console") << u"名前"_s << 65001u << QByteArray("\xe5\x90\x8d\xe5\x89\x8d");
    QTest::newRow("empty") << QString() << 932u << QByteArray();
}

void TestTerminalText::codePageBytes()
{
#ifdef Q_OS_WIN
    QFETCH(QString, text);
    QFETCH(uint, codePage);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::codePageBytes(text, codePage), bytes);
#endif
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
