#include "AppText.h"
#include "FailureText.h"
#include "FakeInet.h"
#include "FixtureServer.h"
#include "Form1.h"
#include "QtJapanese.h"
#include "curl/CurlInet.h"

#include <QAccessible>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace Qt::StringLiterals;

class TestForm1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void framesHold_data();
    void framesHold();
    void accessibleNames_data();
    void accessibleNames();
    void outputMenuInJapanese();
    void returnPressesFocusedButton_data();
    void returnPressesFocusedButton();
    void timeCommandKeepsFocus_data();
    void timeCommandKeepsFocus();
    void busyUntilOutcome_data();
    void busyUntilOutcome();
    void stateAfterStart();
    void tabOrder();
    void clearAfterError();
    void secondPressReplacesOutput();
    void askingLineUntilOutcome_data();
    void askingLineUntilOutcome();
    void commandsDisabledWhileStarting();
    void outputIsSelectableNotEditable();

    void releaseOverNoneSetsDirect_data();
    void releaseOverNoneSetsDirect();
    void accessTypeFollowsSelection_data();
    void accessTypeFollowsSelection();
    void setProxyMode_data();
    void setProxyMode();
    void startWithProxyMode_data();
    void startWithProxyMode();

public:
    enum class Press { MouseClick, Return, Space, AccessibilityPress };
    Q_ENUM(Press)
    enum class Pick {
        Down,
        ClickThenUp,
        DownThenUp,
        RightClickOnNone,
        SpaceOnSystem,
        LeftClickOnNone
    };
    Q_ENUM(Pick)

private:
    template<typename T> T *child(const char *name) const
    {
        return form->findChild<T *>(QLatin1StringView(name));
    }

    FakeInet *inet = nullptr;
    Form1 *form = nullptr;
    FixtureServer server;
};

namespace {

bool busyCursorShown()
{
    return QGuiApplication::overrideCursor()
            && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

// Scans a frame's picture above its contents, between the side lines: the top line is a
// row drawn across most of the width, the caption a few drawn pixels above and below it.
void verifyDrawnFrame(QGroupBox *frame)
{
    const QImage image = frame->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    const QRect contents = frame->contentsRect();
    const QRgb background = frame->palette().color(QPalette::Window).rgb();
    const int left = qRound(contents.left() * dpr);
    const int right = qRound((contents.right() + 1) * dpr);
    int lineTop = -1;
    int lineBottom = -1;
    int inkAbove = 0;
    int inkBelow = 0;
    for (int y = 0; y < qRound(contents.top() * dpr); ++y) {
        int drawn = 0;
        for (int x = left; x < right; ++x)
            drawn += image.pixel(x, y) != background;
        if (drawn > (right - left) / 2) {
            lineTop = lineTop < 0 ? y : lineTop;
            lineBottom = y;
        } else {
            (lineTop < 0 ? inkAbove : inkBelow) += drawn;
        }
    }
    QVERIFY2(lineTop >= 0, "no top line above the contents");
    if (frame->title().isEmpty()) {
        QCOMPARE(lineTop, 0);
    } else {
        QVERIFY2(inkAbove > 0 && inkBelow > 0,
                qPrintable(u"the caption is not on the line (rows %1 to %2)"_s.arg(lineTop).arg(
                        lineBottom)));
    }
}

} // namespace

void TestForm1::initTestCase()
{
    QVERIFY2(installQtJapanese(*qApp), "qtbase_ja.qm not found (Debian: qt6-translations-l10n)");
    QVERIFY(server.listen());
}

void TestForm1::init()
{
    inet = new FakeInet;
    form = new Form1(inet);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestForm1::cleanup()
{
    delete form; // owns the component
}

void TestForm1::layout_data()
{
    // Twips from the design at 15 to the logical pixel, relative to each container.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Text1") << u"Text1"_s << u"Form1"_s << QString() << QRect(8, 8, 313, 193);
    QTest::newRow("fraAPIs") << u"fraAPIs"_s << u"Form1"_s << QString() << QRect(328, 8, 153, 89);
    QTest::newRow("cmdSvTime") << u"cmdSvTime"_s << u"fraAPIs"_s << AppText::Window::timeCommand()
                               << QRect(8, 16, 137, 25);
    QTest::newRow("cmdClear") << u"cmdClear"_s << u"fraAPIs"_s << AppText::Window::clearCommand()
                              << QRect(8, 48, 137, 25);
    QTest::newRow("fraProxy") << u"fraProxy"_s << u"Form1"_s << AppText::Window::proxyFrame()
                              << QRect(328, 104, 153, 81);
    QTest::newRow("optProxyOff") << u"optProxyOff"_s << u"fraProxy"_s << AppText::Window::proxyOff()
                                 << QRect(8, 16, 49, 17);
    QTest::newRow("optProxySystem") << u"optProxySystem"_s << u"fraProxy"_s
                                    << AppText::Window::proxySystem() << QRect(8, 32, 121, 17);
}

void TestForm1::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);

    auto *widget = form->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), container);
    QCOMPARE(widget->geometry(), geometry);
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), caption);
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(frame->title(), caption);
}

void TestForm1::framesHold_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("desktopPoints");
    for (const QString &style : QStyleFactory::keys()) {
        for (const qreal dpr : {1.0, 2.0}) {
            for (const int points : {9, 10, 11, 12}) {
                QTest::addRow("%s, ratio %g, desktop font %d pt", qPrintable(style), dpr, points)
                        << style << dpr << points;
            }
        }
    }
}

void TestForm1::framesHold()
{
    QFETCH(QString, style);
    QFETCH(qreal, dpr);
    QFETCH(int, desktopPoints);
    const auto screens = QGuiApplication::screens();
    const auto screen = std::find_if(screens.begin(), screens.end(),
            [&](QScreen *s) { return qFuzzyCompare(s->devicePixelRatio(), dpr); });
    if (screen == screens.end())
        QSKIP("no screen at this ratio: ctest sets up one at 96 and one at 192 dpi");
    const QString oldStyle = QApplication::style()->name();
    const QFont oldFont = QApplication::font();
    const auto restore = qScopeGuard([&] {
        QApplication::setStyle(oldStyle);
        QApplication::setFont(oldFont);
    });
    QApplication::setStyle(style);
    QApplication::setFont(QFont(u"Sans"_s, desktopPoints));

    Form1 window(new FakeInet);
    window.move((*screen)->geometry().topLeft() + QPoint(10, 10));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatio(), dpr);
    QCOMPARE(window.size(), QSize(492, 209));
    const auto frames = window.findChildren<QGroupBox *>();
    QCOMPARE(frames.size(), 2);
    for (QGroupBox *frame : frames) {
        QVERIFY2(frame->minimumSizeHint().width() <= frame->width(), qPrintable(frame->title()));
        verifyDrawnFrame(frame);
        if (QTest::currentTestFailed())
            return;
        for (QWidget *control : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QString name = control->objectName();
            QVERIFY2(frame->contentsRect().contains(control->geometry()), qPrintable(name));
            QVERIFY2(control->sizeHint().width() <= control->width(), qPrintable(name));
            QVERIFY2(control->fontMetrics().height() <= control->height(), qPrintable(name));
        }
    }
}

void TestForm1::accessibleNames_data()
{
    // The description each control carries, so that it says what the control does.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("described");
    QTest::newRow("window") << u"Form1"_s << u"Vantrel"_s << QAccessible::Window
                            << AppText::Window::windowDescription();
    QTest::newRow("output area") << u"Text1"_s << AppText::Window::outputName()
                                 << QAccessible::EditableText
                                 << AppText::Window::outputDescription();
    QTest::newRow("command frame")
            << u"fraAPIs"_s << AppText::Window::commandsName() << QAccessible::Grouping
            << AppText::Window::commandsDescription();
    QTest::newRow("proxy frame") << u"fraProxy"_s << AppText::Window::proxyFrame()
                                 << QAccessible::Grouping
                                 << AppText::Window::proxyFrameDescription();
    QTest::newRow("time command") << u"cmdSvTime"_s << AppText::Window::timeCommand()
                                  << QAccessible::Button
                                  << AppText::Window::timeCommandDescription();
    QTest::newRow("clear command")
            << u"cmdClear"_s << AppText::Window::clearCommand() << QAccessible::Button
            << AppText::Window::clearCommandDescription();
    QTest::newRow("no proxy") << u"optProxyOff"_s << AppText::Window::proxyOff()
                              << QAccessible::RadioButton << AppText::Window::proxyOffDescription();
    QTest::newRow("system settings")
            << u"optProxySystem"_s << AppText::Window::proxySystem() << QAccessible::RadioButton
            << AppText::Window::proxySystemDescription();
}

void TestForm1::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, described);
    QWidget *widget = name == form->objectName() ? form : form->findChild<QWidget *>(name);
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(control);
    QCOMPARE(control->text(QAccessible::Name), accessibleName);
    QCOMPARE(control->role(), role);
    const QString description = control->text(QAccessible::Description);
    QVERIFY2(description.contains(described), qPrintable(description));
}

void TestForm1::outputMenuInJapanese()
{
    auto *viewport = child<QPlainTextEdit>("Text1")->viewport();
    const QPoint pos(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = static_cast<QMenu *>(QApplication::activePopupWidget());
    const auto close = qScopeGuard([menu] { menu->close(); });
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text().section(u'\t', 0, 0));
    }
    QCOMPARE(texts, QStringList({u"コピー(&C)"_s, u"すべてを選択"_s}));
}

void TestForm1::returnPressesFocusedButton_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("requests");
    QTest::newRow("Return on the time command")
            << u"cmdSvTime"_s << Qt::Key_Return << Qt::KeyboardModifiers() << 1;
    QTest::newRow("keypad Enter on the time command")
            << u"cmdSvTime"_s << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
    QTest::newRow("Return on clear")
            << u"cmdClear"_s << Qt::Key_Return << Qt::KeyboardModifiers() << 0;
    QTest::newRow("keypad Enter on clear")
            << u"cmdClear"_s << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0;
}

void TestForm1::returnPressesFocusedButton()
{
    QFETCH(QString, name);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, requests);
    auto *button = form->findChild<QPushButton *>(name);
    button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), button);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(inet->calls.size(), requests);
}

void TestForm1::timeCommandKeepsFocus_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("mouse click") << Press::MouseClick;
    QTest::newRow("Return") << Press::Return;
    QTest::newRow("Space") << Press::Space;
    QTest::newRow("accessibility tool's press action") << Press::AccessibilityPress;
}

void TestForm1::timeCommandKeepsFocus()
{
    QFETCH(Press, press);
    server.setHandler(FixtureServer::respond(200, "a=1"));
    const qsizetype before = server.requests().size();
    Form1 window(new CurlInet);
    window.setServerHost(server.hostPort());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *cmdSvTime = window.findChild<QPushButton *>(u"cmdSvTime"_s);
    cmdSvTime->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), cmdSvTime);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(cmdSvTime);
    QSignalSpy finished(window.cycle(), &RequestCycle::finished);

    for (int round = 1; round <= 2; ++round) {
        switch (press) {
        case Press::MouseClick:
            QTest::mouseClick(cmdSvTime, Qt::LeftButton);
            break;
        case Press::Return:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case Press::Space:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            break;
        case Press::AccessibilityPress:
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        QCOMPARE(QApplication::focusWidget(), cmdSvTime);
        QVERIFY(accessible->state().focused);
        QVERIFY(finished.size() == round || finished.wait(15'000));
        QCOMPARE(window.outputText(), u"a=1\r\n"_s);
    }
    QCOMPARE(server.requests().size(), before + 2);
}

void TestForm1::busyUntilOutcome_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("presses");
    QTest::addColumn<Inet::State>("outcome");
    QTest::newRow("reply") << false << 1 << Inet::icResponseCompleted;
    QTest::newRow("connection refused") << true << 1 << Inet::icError;
    QTest::newRow("pressed again while the first request stalls")
            << false << 2 << Inet::icResponseCompleted;
}

void TestForm1::busyUntilOutcome()
{
    QFETCH(bool, refused);
    QFETCH(int, presses);
    QFETCH(Inet::State, outcome);
    int received = 0;
    // All but the last request get no answer.
    server.setHandler([&](QTcpSocket *socket, const HttpRequest &request) {
        if (++received == presses)
            FixtureServer::respond(200, "a=1")(socket, request);
    });
    Form1 window(new CurlInet);
    window.setServerHost(refused ? u"127.0.0.1:%1"_s.arg(refusedPort()) : server.hostPort());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *cmdSvTime = window.findChild<QPushButton *>(u"cmdSvTime"_s);
    QSignalSpy finished(window.cycle(), &RequestCycle::finished);

    QVERIFY(!busyCursorShown());
    for (int press = 1; press <= presses; ++press) {
        QTest::mouseClick(cmdSvTime, Qt::LeftButton);
        QVERIFY(busyCursorShown());
        QVERIFY(cmdSvTime->isEnabled());
        if (press < presses)
            QTRY_COMPARE(received, press);
    }
    QVERIFY(finished.wait(15'000));
    QCOMPARE(finished.last().first().value<Inet::State>(), outcome);
    QVERIFY(!busyCursorShown());
    QCOMPARE(finished.size(), 1);
}

void TestForm1::stateAfterStart()
{
    QCOMPARE(form->windowTitle(), u"Vantrel"_s);
    // Set once the window has been drawn.
    QTRY_VERIFY(!form->windowIcon().pixmap(32).isNull());
    QCOMPARE(form->size(), QSize(492, 209));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->outputText(), QString());
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(), QString());
    QVERIFY(child<QRadioButton>("optProxyOff")->isChecked());
    QVERIFY(!child<QRadioButton>("optProxySystem")->isChecked());
    QCOMPARE(form->Inet1(), inet);
    QCOMPARE(inet->parent(), form);
    QCOMPARE(inet->writes, QStringList({u"proxy="_s, u"accessType=1"_s}));
    QCOMPARE(inet->protocol(), std::optional(Inet::icHTTP));
    QCOMPARE(form->ServerHost(), defaultServerHost());
    QCOMPARE(form->ApiIndex(), 0);

    // Untouched options mean a direct request.
    QTest::mouseClick(child<QPushButton>("cmdSvTime"), Qt::LeftButton);
    QCOMPARE(inet->calls.size(), 1);
    QCOMPARE(inet->calls.first().accessType, Inet::icDirect);
    QCOMPARE(inet->calls.first().url, defaultServerHost() + u"/server_time.php"_s);
}

void TestForm1::tabOrder()
{
    const QStringList expected = {u"Text1"_s, u"cmdSvTime"_s, u"optProxyOff"_s, u"cmdClear"_s};
    child<QWidget>("Text1")->setFocus();
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        QTRY_VERIFY(QApplication::focusWidget());
        seen.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Tab enters a radio group at its checked button, so optProxySystem is skipped here.
    QCOMPARE(seen, expected);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"Text1"_s);
}

void TestForm1::clearAfterError()
{
    QTest::mouseClick(child<QPushButton>("cmdSvTime"), Qt::LeftButton);
    const QString refused = FailureText::forRefused(FailureText::Peer::Server);
    inet->failWith(refused);
    QCOMPARE(form->outputText(), FailureText::heading() + u"\r\n"_s + refused);
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(),
            FailureText::heading() + u'\n' + refused);
    QTest::mouseClick(child<QPushButton>("cmdClear"), Qt::LeftButton);
    QCOMPARE(form->outputText(), QString());
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(), QString());
}

void TestForm1::secondPressReplacesOutput()
{
    auto *cmdSvTime = child<QPushButton>("cmdSvTime");
    QTest::mouseClick(cmdSvTime, Qt::LeftButton);
    inet->complete("a=1&b=2");
    QCOMPARE(form->outputText(), u"a=1\r\nb=2\r\n"_s);
    QTest::mouseClick(cmdSvTime, Qt::LeftButton);
    inet->complete("time=12:00:00");
    QCOMPARE(form->outputText(), u"time=12:00:00\r\n"_s);
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(), u"time=12:00:00\n"_s);
    QCOMPARE(inet->calls.size(), 2);
}

void TestForm1::askingLineUntilOutcome_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure"); ///< the outcome when not empty; else the reply
    QTest::addColumn<QString>("expected");

    const auto note = [](qint64 bytes) {
        Outcome outcome;
        outcome.httpStatus = 200;
        outcome.bodyBytes = bytes;
        return RequestCycle::noPairsNote(outcome);
    };
    const QString refused = FailureText::forRefused(FailureText::Peer::Server);
    QTest::newRow("pairs replace it") << QByteArray("a=1") << QString() << u"a=1\r\n"_s;
    QTest::newRow("a failure replaces it")
            << QByteArray() << refused << FailureText::heading() + u"\r\n"_s + refused;
    QTest::newRow("an empty reply shows the note") << QByteArray() << QString() << note(0);
    QTest::newRow("a reply without a pair shows the note")
            << QByteArray("hello&world") << QString() << note(11);
}

void TestForm1::askingLineUntilOutcome()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    auto *cmdSvTime = child<QPushButton>("cmdSvTime");
    auto *text1 = child<QPlainTextEdit>("Text1");
    // An earlier success must not stay on show as if it were the answer to this one.
    QTest::mouseClick(cmdSvTime, Qt::LeftButton);
    inet->complete("old=1");
    QCOMPARE(form->outputText(), u"old=1\r\n"_s);

    QString whileStarting;
    inet->onExecute = [&] { whileStarting = text1->toPlainText(); };
    QTest::mouseClick(cmdSvTime, Qt::LeftButton);
    QCOMPARE(whileStarting, AppText::Window::asking());
    QCOMPARE(form->outputText(), AppText::Window::asking());
    QVERIFY(cmdSvTime->isEnabled());
    if (failure.isEmpty())
        inet->complete(body);
    else
        inet->failWith(failure);
    QCOMPARE(form->outputText(), expected);
    QCOMPARE(text1->toPlainText(), QString(expected).replace(u"\r\n"_s, u"\n"_s));
}

void TestForm1::commandsDisabledWhileStarting()
{
    QMap<QString, bool> during;
    const QStringList names = {u"cmdSvTime"_s, u"cmdClear"_s, u"fraAPIs"_s, u"fraProxy"_s,
            u"optProxyOff"_s, u"optProxySystem"_s, u"Text1"_s};
    inet->onExecute = [&] {
        for (const QString &name : names)
            during[name] = form->findChild<QWidget *>(name)->isEnabled();
    };
    QTest::mouseClick(child<QPushButton>("cmdSvTime"), Qt::LeftButton);
    QCOMPARE(inet->calls.size(), 1);
    QCOMPARE(during.value(u"cmdSvTime"_s), false);
    QCOMPARE(during.value(u"cmdClear"_s), false);
    QCOMPARE(during.value(u"fraAPIs"_s), false);
    // The proxy frame and the output area stay usable.
    QCOMPARE(during.value(u"fraProxy"_s), true);
    QCOMPARE(during.value(u"optProxyOff"_s), true);
    QCOMPARE(during.value(u"optProxySystem"_s), true);
    QCOMPARE(during.value(u"Text1"_s), true);
    for (const QString &name : names)
        QVERIFY2(form->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
}

void TestForm1::outputIsSelectableNotEditable()
{
    auto *text1 = child<QPlainTextEdit>("Text1");
    QTest::mouseClick(child<QPushButton>("cmdSvTime"), Qt::LeftButton);
    inet->complete("a=1");
    text1->setFocus();
    QTest::keyClicks(text1, u"typed"_s);
    QCOMPARE(form->outputText(), u"a=1\r\n"_s);
    QCOMPARE(text1->toPlainText(), u"a=1\n"_s);
    QTest::keyClick(text1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(text1->textCursor().selectedText(), u"a=1"_s + QChar::ParagraphSeparator);
    QVERIFY(text1->verticalScrollBar()->isVisible());
}

void TestForm1::releaseOverNoneSetsDirect_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<bool>("setsDirect"); ///< otherwise it selects nothing and changes nothing
    const auto shiftControl = Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier);
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << QPoint(3, 3) << true;
    QTest::newRow("left with shift and control")
            << Qt::LeftButton << shiftControl << QPoint(40, 2) << true;
    QTest::newRow("left, released outside")
            << Qt::LeftButton << Qt::KeyboardModifiers() << QPoint(3, 60) << false;
    QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(3, 3) << false;
    QTest::newRow("middle with shift and control")
            << Qt::MiddleButton << shiftControl << QPoint(3, 3) << false;
}

void TestForm1::releaseOverNoneSetsDirect()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPoint, releaseAt);
    QFETCH(bool, setsDirect);
    auto *optProxyOff = child<QRadioButton>("optProxyOff");
    const QStringList direct {u"proxy="_s, u"accessType=1"_s};

    // Already selected, with the system settings in force: a click still sets direct,
    // and a second one writes the same again.
    form->SetProxyMode(Inet::icUseDefault, QString(), QString());
    QVERIFY(optProxyOff->isChecked());
    for (int round = 1; round <= 2; ++round) {
        inet->writes.clear();
        QTest::mousePress(optProxyOff, button, modifiers, QPoint(3, 3));
        QTest::mouseRelease(optProxyOff, button, modifiers, releaseAt);
        QCOMPARE(inet->writes, setsDirect ? direct : QStringList());
        QCOMPARE(inet->accessType(), setsDirect ? Inet::icDirect : Inet::icUseDefault);
        QCOMPARE(inet->proxy(), QString());
        QVERIFY(optProxyOff->isChecked());
    }

    // From "OSの設定を利用" back to "なし" by mouse.
    QTest::mouseClick(child<QRadioButton>("optProxySystem"), Qt::LeftButton);
    QCOMPARE(inet->accessType(), Inet::icUseDefault);
    QTest::mouseClick(optProxyOff, Qt::LeftButton);
    QCOMPARE(inet->accessType(), Inet::icDirect);
    QVERIFY(optProxyOff->isChecked());
}

void TestForm1::accessTypeFollowsSelection_data()
{
    QTest::addColumn<Pick>("pick");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("writes"); ///< by the pick's last step
    const QStringList direct {u"proxy="_s, u"accessType=1"_s};
    const QStringList system {u"proxy="_s, u"accessType=0"_s};
    QTest::newRow("Down on なし from the keyboard") << Pick::Down << u"optProxySystem"_s << system;
    QTest::newRow("Up after a click on OSの設定を利用")
            << Pick::ClickThenUp << u"optProxyOff"_s << direct;
    QTest::newRow("Down then Up from the keyboard")
            << Pick::DownThenUp << u"optProxyOff"_s << direct;
    QTest::newRow("right click on なし while OSの設定を利用 is selected")
            << Pick::RightClickOnNone << u"optProxySystem"_s << QStringList();
    QTest::newRow("Space on OSの設定を利用")
            << Pick::SpaceOnSystem << u"optProxySystem"_s << system;
    QTest::newRow("left click on なし after OSの設定を利用")
            << Pick::LeftClickOnNone << u"optProxyOff"_s << direct;
}

void TestForm1::accessTypeFollowsSelection()
{
    QFETCH(Pick, pick);
    QFETCH(QString, shown);
    QFETCH(QStringList, writes);
    auto *optProxyOff = child<QRadioButton>("optProxyOff");
    auto *optProxySystem = child<QRadioButton>("optProxySystem");
    // Up to the last step; the writes are counted from there.
    switch (pick) {
    case Pick::Down:
    case Pick::DownThenUp:
        optProxyOff->setFocus();
        if (pick == Pick::DownThenUp)
            QTest::keyClick(optProxyOff, Qt::Key_Down);
        break;
    case Pick::ClickThenUp:
        QTest::mouseClick(optProxySystem, Qt::LeftButton);
        optProxySystem->setFocus();
        break;
    case Pick::RightClickOnNone:
    case Pick::LeftClickOnNone:
        QTest::mouseClick(optProxySystem, Qt::LeftButton);
        break;
    case Pick::SpaceOnSystem:
        optProxySystem->setFocus();
        break;
    }
    inet->writes.clear();
    switch (pick) {
    case Pick::Down:
        QTest::keyClick(optProxyOff, Qt::Key_Down);
        break;
    case Pick::ClickThenUp:
    case Pick::DownThenUp:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        break;
    case Pick::RightClickOnNone:
        QTest::mouseClick(optProxyOff, Qt::RightButton);
        break;
    case Pick::SpaceOnSystem:
        QTest::keyClick(optProxySystem, Qt::Key_Space);
        break;
    case Pick::LeftClickOnNone:
        QTest::mouseClick(optProxyOff, Qt::LeftButton);
        break;
    }
    QVERIFY(child<QRadioButton>(qPrintable(shown))->isChecked());
    QCOMPARE(inet->writes, writes);
    const Inet::AccessType expected
            = shown == u"optProxyOff"_s ? Inet::icDirect : Inet::icUseDefault;
    QCOMPARE(inet->accessType(), expected);
    // The request that follows goes as the option shows.
    QTest::mouseClick(child<QPushButton>("cmdSvTime"), Qt::LeftButton);
    QCOMPARE(inet->calls.last().accessType, expected);
}

void TestForm1::setProxyMode_data()
{
    QTest::addColumn<qint16>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("direct") << qint16(Inet::icDirect) << u"h"_s << u"p"_s
                            << QStringList({u"proxy="_s, u"accessType=1"_s});
    QTest::newRow("named") << qint16(Inet::icNamedProxy) << u"proxy.test"_s << u"8080"_s
                           << QStringList({u"proxy=proxy.test:8080"_s, u"accessType=2"_s});
    QTest::newRow("named, empty host and port")
            << qint16(Inet::icNamedProxy) << QString() << QString()
            << QStringList({u"proxy=:"_s, u"accessType=2"_s});
    QTest::newRow("system") << qint16(Inet::icUseDefault) << u"h"_s << u"p"_s
                            << QStringList({u"proxy="_s, u"accessType=0"_s});
    QTest::newRow("mode 5 is the system")
            << qint16(5) << QString() << QString() << QStringList({u"proxy="_s, u"accessType=0"_s});
    QTest::newRow("negative mode is the system") << qint16(-1) << QString() << QString()
                                                 << QStringList({u"proxy="_s, u"accessType=0"_s});
}

void TestForm1::setProxyMode()
{
    QFETCH(qint16, mode);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QStringList, writes);
    inet->writes.clear();
    form->SetProxyMode(mode, host, port);
    QCOMPARE(inet->writes, writes);
}

void TestForm1::startWithProxyMode_data()
{
    QTest::addColumn<Inet::AccessType>("mode");
    QTest::addColumn<bool>("offChecked");
    QTest::addColumn<bool>("systemChecked");
    QTest::addColumn<QString>("proxy");
    QTest::newRow("direct") << Inet::icDirect << true << false << QString();
    QTest::newRow("system") << Inet::icUseDefault << false << true << QString();
    QTest::newRow("named proxy") << Inet::icNamedProxy << false << false << u"proxy.test:3128"_s;
}

void TestForm1::startWithProxyMode()
{
    QFETCH(Inet::AccessType, mode);
    QFETCH(bool, offChecked);
    QFETCH(bool, systemChecked);
    QFETCH(QString, proxy);
    auto *optProxyOff = child<QRadioButton>("optProxyOff");
    auto *optProxySystem = child<QRadioButton>("optProxySystem");

    form->startWithProxyMode(mode, {u"proxy.test"_s, 3128});
    QCOMPARE(inet->accessType(), mode);
    QCOMPARE(inet->proxy(), proxy);
    QCOMPARE(optProxyOff->isChecked(), offChecked);
    QCOMPARE(optProxySystem->isChecked(), systemChecked);

    // A choice made afterwards applies as usual, and the options stay exclusive.
    QTest::mouseClick(optProxySystem, Qt::LeftButton);
    QCOMPARE(inet->accessType(), Inet::icUseDefault);
    QTest::mouseClick(optProxyOff, Qt::LeftButton);
    QCOMPARE(inet->accessType(), Inet::icDirect);
    QVERIFY(optProxyOff->isChecked());
    QVERIFY(!optProxySystem->isChecked());
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
