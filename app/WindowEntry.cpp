#include "CheckMode.h"
#include "Form1.h"
#include "LaunchOptions.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>

/// Opens the window and runs it until it closes. Loaded by the launcher on demand.
extern "C" Q_DECL_EXPORT int vantrel_run_window(
        int *argc, char **argv, const LaunchOptions *options)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display Qt aborts with an English message and a core dump; say what to do.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")
            && !std::getenv("QT_QPA_PLATFORM")) {
        WriteUtf8(stderr,
                QStringLiteral("画面を開けません（DISPLAY が設定されていません）。"
                               "画面なしで確認するには --check を付けてください。\n"));
        return 1;
    }
#endif
    QApplication app(*argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    // Qt's own texts (the text area's context menu) in Japanese too, where installed.
    QTranslator qtTexts;
    if (qtTexts.load(
                QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    Form1 window;
    if (options->host)
        window.SetServerHost(*options->host);
    if (options->proxyMode)
        window.StartWithProxyMode(*options->proxyMode, options->proxyHost, options->proxyPort);
    window.show();
    return QApplication::exec();
}
