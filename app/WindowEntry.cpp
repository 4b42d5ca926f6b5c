#include "AppText.h"
#include "Form1.h"
#include "LaunchOptions.h"
#include "QtJapanese.h"
#include "StreamText.h"
#include "Transfer.h"

#include <QApplication>

#include <cstdlib>

/// Opens the window and runs it until it closes. Loaded by the launcher on demand.
extern "C" Q_DECL_EXPORT int vantrel_run_window(
        int *argc, char **argv, const LaunchOptions *options)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display Qt aborts with an English message and a core dump; say what to do.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")
            && !std::getenv("QT_QPA_PLATFORM")) {
        writeText(stderr, AppText::Launcher::noDisplay());
        return 1;
    }
#endif
    QApplication app(*argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // Qt's own texts (the output area's context menu among them) in Japanese like the rest.
    installQtJapanese(app);
    Form1 window(makeTransfer().release()); // the window owns its component
    if (options->host)
        window.setServerHost(*options->host);
    if (options->proxyMode)
        window.startWithProxyMode(*options->proxyMode, options->proxy);
    window.show();
    return QApplication::exec();
}
