#include "Form1.h"
#include "LaunchOptions.h"

#include <QApplication>

/// Opens the window and runs it until it closes. Loaded by the launcher on demand.
extern "C" Q_DECL_EXPORT int vantrel_run_window(
        int *argc, char **argv, const LaunchOptions *options)
{
    QApplication app(*argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    Form1 window;
    if (options->host)
        window.SetServerHost(*options->host);
    if (options->proxyMode)
        window.StartWithProxyMode(*options->proxyMode, options->proxyHost, options->proxyPort);
    window.show();
    return QApplication::exec();
}
