#include "FakeInet.h"
#include "Form1.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

class TestForm1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void stateAfterStart();
    void tabOrder();
    void clearAfterError();
    void secondPressReplacesOutput();
    void commandsDisabledWhileStarting();
    void outputIsSelectableNotEditable();

    void releaseOverNoneSetsDirect_data();
    void releaseOverNoneSetsDirect();
    void keyboardSelectsNoneKeepsAccessType();
    void keyboardSelectsSystem();
    void setProxyMode_data();
    void setProxyMode();
    void startWithProxyMode_data();
    void startWithProxyMode();

private:
    template<typename T> T *child(const char *name) const
    {
        return form->findChild<T *>(QLatin1StringView(name));
    }

    FakeInet *inet = nullptr;
    Form1 *form = nullptr;
};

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
    QTest::newRow("cmdSvTime") << u"cmdSvTime"_s << u"fraAPIs"_s << u"サーバー日時取得"_s
                               << QRect(8, 16, 137, 25);
    QTest::newRow("cmdClear") << u"cmdClear"_s << u"fraAPIs"_s << u"クリア"_s
                              << QRect(8, 48, 137, 25);
    QTest::newRow("fraProxy") << u"fraProxy"_s << u"Form1"_s << u"プロキシ"_s
                              << QRect(328, 104, 153, 81);
    QTest::newRow("optProxyOff") << u"optProxyOff"_s << u"fraProxy"_s << u"なし"_s
                                 << QRect(8, 16, 49, 17);
    QTest::newRow("optProxySystem")
            << u"optProxySystem"_s << u"fraProxy"_s << u"OSの設定を利用"_s << QRect(8, 32, 121, 17);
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

void TestForm1::stateAfterStart()
{
    QCOMPARE(form->windowTitle(), u"Vantrel"_s);
    QCOMPARE(form->size(), QSize(492, 209));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->OutputText(), QString());
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(), QString());
    QVERIFY(child<QRadioButton>("optProxyOff")->isChecked());
    QVERIFY(!child<QRadioButton>("optProxySystem")->isChecked());
    QCOMPARE(form->Inet1(), inet);
    QCOMPARE(inet->parent(), form);
    QCOMPARE(inet->writes, QStringList({u"proxy="_s, u"accessType=1"_s}));
    QCOMPARE(inet->protocol(), qint16(Inet::icHTTP));
    QCOMPARE(form->ServerHost(), DefaultServerHost());
    QCOMPARE(form->ApiIndex(), 0);

    // Untouched options mean a direct request.
    QTest::mouseClick(child<QPushButton>("cmdSvTime"), Qt::LeftButton);
    QCOMPARE(inet->calls.size(), 1);
    QCOMPARE(inet->calls.first().accessType, qint16(Inet::icDirect));
    QCOMPARE(inet->calls.first().url, DefaultServerHost() + u"/server_time.php"_s);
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
    inet->failWith(u"サーバーに接続を拒否されました。"_s);
    QCOMPARE(form->OutputText(), u"エラーが発生しました。\r\nサーバーに接続を拒否されました。"_s);
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(),
            u"エラーが発生しました。\nサーバーに接続を拒否されました。"_s);
    QTest::mouseClick(child<QPushButton>("cmdClear"), Qt::LeftButton);
    QCOMPARE(form->OutputText(), QString());
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(), QString());
}

void TestForm1::secondPressReplacesOutput()
{
    auto *cmdSvTime = child<QPushButton>("cmdSvTime");
    QTest::mouseClick(cmdSvTime, Qt::LeftButton);
    inet->complete("a=1&b=2");
    QCOMPARE(form->OutputText(), u"a=1\r\nb=2\r\n"_s);
    QTest::mouseClick(cmdSvTime, Qt::LeftButton);
    inet->complete("time=12:00:00");
    QCOMPARE(form->OutputText(), u"time=12:00:00\r\n"_s);
    QCOMPARE(child<QPlainTextEdit>("Text1")->toPlainText(), u"time=12:00:00\n"_s);
    QCOMPARE(inet->calls.size(), 2);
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
    QCOMPARE(form->OutputText(), u"a=1\r\n"_s);
    QCOMPARE(text1->toPlainText(), u"a=1\n"_s);
    QTest::keyClick(text1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(text1->textCursor().selectedText(), u"a=1"_s + QChar::ParagraphSeparator);
    QVERIFY(text1->verticalScrollBar()->isVisible());
}

void TestForm1::releaseOverNoneSetsDirect_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers();
    QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers();
    QTest::newRow("middle with shift and control")
            << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier);
}

void TestForm1::releaseOverNoneSetsDirect()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    auto *optProxyOff = child<QRadioButton>("optProxyOff");

    // Already selected, with the system settings in force: the release still sets direct.
    form->SetProxyMode(0, QString(), QString());
    QVERIFY(optProxyOff->isChecked());
    inet->writes.clear();
    QTest::mouseRelease(optProxyOff, button, modifiers, QPoint(3, 3));
    QCOMPARE(inet->writes, QStringList({u"proxy="_s, u"accessType=1"_s}));
    QTest::mouseRelease(optProxyOff, button, modifiers, QPoint(40, 2));
    QCOMPARE(inet->accessType(), qint16(Inet::icDirect));
    QCOMPARE(inet->proxy(), QString());

    // From "OSの設定を利用" back to "なし" by mouse.
    QTest::mouseClick(child<QRadioButton>("optProxySystem"), Qt::LeftButton);
    QCOMPARE(inet->accessType(), qint16(Inet::icUseDefault));
    QTest::mouseClick(optProxyOff, Qt::LeftButton);
    QCOMPARE(inet->accessType(), qint16(Inet::icDirect));
    QVERIFY(optProxyOff->isChecked());
}

void TestForm1::keyboardSelectsNoneKeepsAccessType()
{
    auto *optProxyOff = child<QRadioButton>("optProxyOff");
    auto *optProxySystem = child<QRadioButton>("optProxySystem");
    QTest::mouseClick(optProxySystem, Qt::LeftButton);
    QCOMPARE(inet->accessType(), qint16(Inet::icUseDefault));
    inet->writes.clear();

    optProxySystem->setFocus();
    QTest::keyClick(optProxySystem, Qt::Key_Up);
    QVERIFY(optProxyOff->isChecked());
    QCOMPARE(inet->writes, QStringList());
    QCOMPARE(inet->accessType(), qint16(Inet::icUseDefault));
}

void TestForm1::keyboardSelectsSystem()
{
    auto *optProxyOff = child<QRadioButton>("optProxyOff");
    auto *optProxySystem = child<QRadioButton>("optProxySystem");
    optProxyOff->setFocus();
    QTest::keyClick(optProxyOff, Qt::Key_Down);
    QVERIFY(optProxySystem->isChecked());
    QCOMPARE(inet->accessType(), qint16(Inet::icUseDefault));
    QCOMPARE(inet->writes.mid(inet->writes.size() - 2),
            QStringList({u"proxy="_s, u"accessType=0"_s}));

    // The request that follows uses the new setting.
    QTest::mouseClick(child<QPushButton>("cmdSvTime"), Qt::LeftButton);
    QCOMPARE(inet->calls.last().accessType, qint16(Inet::icUseDefault));
}

void TestForm1::setProxyMode_data()
{
    QTest::addColumn<qint16>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("direct") << qint16(1) << u"h"_s << u"p"_s
                            << QStringList({u"proxy="_s, u"accessType=1"_s});
    QTest::newRow("named") << qint16(2) << u"proxy.test"_s << u"8080"_s
                           << QStringList({u"proxy=proxy.test:8080"_s, u"accessType=2"_s});
    QTest::newRow("named, empty host and port") << qint16(2) << QString() << QString()
                                                << QStringList({u"proxy=:"_s, u"accessType=2"_s});
    QTest::newRow("system") << qint16(0) << u"h"_s << u"p"_s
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
    QTest::addColumn<qint16>("mode");
    QTest::addColumn<bool>("offChecked");
    QTest::addColumn<bool>("systemChecked");
    QTest::addColumn<QString>("proxy");
    QTest::newRow("direct") << qint16(1) << true << false << QString();
    QTest::newRow("system") << qint16(0) << false << true << QString();
    QTest::newRow("named proxy") << qint16(2) << false << false << u"proxy.test:3128"_s;
}

void TestForm1::startWithProxyMode()
{
    QFETCH(qint16, mode);
    QFETCH(bool, offChecked);
    QFETCH(bool, systemChecked);
    QFETCH(QString, proxy);
    auto *optProxyOff = child<QRadioButton>("optProxyOff");
    auto *optProxySystem = child<QRadioButton>("optProxySystem");

    form->StartWithProxyMode(mode, u"proxy.test"_s, u"3128"_s);
    QCOMPARE(inet->accessType(), mode);
    QCOMPARE(inet->proxy(), proxy);
    QCOMPARE(optProxyOff->isChecked(), offChecked);
    QCOMPARE(optProxySystem->isChecked(), systemChecked);

    // A choice made afterwards applies as usual, and the options stay exclusive.
    QTest::mouseClick(optProxySystem, Qt::LeftButton);
    QCOMPARE(inet->accessType(), qint16(Inet::icUseDefault));
    QTest::mouseClick(optProxyOff, Qt::LeftButton);
    QCOMPARE(inet->accessType(), qint16(Inet::icDirect));
    QVERIFY(optProxyOff->isChecked());
    QVERIFY(!optProxySystem->isChecked());
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
