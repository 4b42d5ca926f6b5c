// Shows the real window, Form1 with its real transfer component, linked in directly, and
// runs until closed. Timed from outside by bench_paint_probe.

#include "Form1.h"
#include "curl/CurlInet.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 window(new CurlInet);
    window.show();
    return QApplication::exec();
}
