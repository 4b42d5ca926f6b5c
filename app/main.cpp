#include "AppText.h"
#include "CheckMode.h"
#include "IsTerminal.h"
#include "LaunchOptions.h"
#include "StreamText.h"
#include "Transfer.h"
#include "proxy/GnomeSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

using RunWindow = int (*)(int *argc, char **argv, const LaunchOptions *options);

// A PAC script that never returns cannot be stopped, and must not keep a verdict from
// its exit: with a lookup still running, the process ends without the usual clean-up.
int leave(int status)
{
    if (transferWorkLeft()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

// Qt's own notes (an unset XDG_RUNTIME_DIR when run as root, a font or plugin it looked
// for) are English and for developers: the user hears only the tool, unless Qt's logging
// was asked for by name. Critical and fatal messages still pass.
QtMessageHandler qtDefault = nullptr;

void quietQt(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        qtDefault(type, context, message);
}

void keepQtQuiet()
{
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")
            && qEnvironmentVariableIsEmpty("QT_DEBUG_PLUGINS"))
        qtDefault = qInstallMessageHandler(quietQt);
}

} // namespace

// The check must start as fast as a plain HTTP client, so this executable links no GUI
// library; the window lives in a module that is loaded only when it opens.
int main(int argc, char *argv[])
{
    // Before any thread starts: the proxy lookup thread reads the environment.
    markGnomeSession();
    keepQtQuiet();
    QString moduleDir;
    ParseOutcome outcome;
    {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Vantrel"_s);
        QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
        outcome = parseOptions(QCoreApplication::arguments());
        setPipeUtf8(outcome.options.utf8);
        switch (outcome.action) {
        case ParseOutcome::ShowHelp:
        case ParseOutcome::ShowVersion:
            writeText(stdout, outcome.text);
            return ExitOk;
        case ParseOutcome::Refuse:
            writeText(stderr, outcome.text);
            return ExitUsage;
        case ParseOutcome::Run:
            break;
        }
        if (outcome.options.check)
            return leave(runCheck(outcome.options, stdout, stderr));
        moduleDir = QCoreApplication::applicationDirPath();
    }

    // Beside the executable; installed on Unix, under the library folder.
    QStringList dirs {moduleDir};
#ifndef Q_OS_WIN
    dirs.append(moduleDir + QStringLiteral("/" VANTREL_MODULE_RELDIR));
#endif
    const QString file = QStringLiteral(VANTREL_WINDOW_MODULE_FILE);
    QString why;
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(file);
        if (!QFileInfo::exists(path)) {
            if (why.isEmpty())
                why = AppText::Launcher::missingFile(QDir::toNativeSeparators(path));
            continue;
        }
        QLibrary module(path);
        if (auto run = reinterpret_cast<RunWindow>(module.resolve("vantrel_run_window")))
            return leave(run(&argc, argv, &outcome.options));
        why = module.errorString();
    }
    const QString text = AppText::Launcher::moduleNotLoaded(file, why);
    writeText(stderr, text);
#ifdef VANTREL_MESSAGE_BOX
    showMessageBox(text + AppText::Launcher::reinstall());
#endif
    return ExitRequestFailed;
}
