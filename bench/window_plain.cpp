// The baseline for the window's start: a plain QWidget with the same controls, captions,
// geometry and visible state as Form1, and nothing else. Timed from outside by
// bench_paint_probe.

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(u"Vantrel"_s);
    window.setFixedSize(492, 209);

    auto *text = new QPlainTextEdit(&window);
    text->setGeometry(8, 8, 313, 193);
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *apis = new QGroupBox(&window);
    apis->setGeometry(328, 8, 153, 89);
    (new QPushButton(u"サーバー日時取得"_s, apis))->setGeometry(8, 16, 137, 25);
    (new QPushButton(u"クリア"_s, apis))->setGeometry(8, 48, 137, 25);
    auto *proxy = new QGroupBox(u"プロキシ"_s, &window);
    proxy->setGeometry(328, 104, 153, 81);
    auto *off = new QRadioButton(u"なし"_s, proxy);
    off->setGeometry(8, 16, 49, 17);
    off->setChecked(true);
    (new QRadioButton(u"OSの設定を利用"_s, proxy))->setGeometry(8, 32, 121, 17);

    window.show();
    return QApplication::exec();
}
