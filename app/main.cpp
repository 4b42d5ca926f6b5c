#include "CheckMode.h"
#include "LaunchOptions.h"
#include "ProxyLookup.h"

#include <QCoreApplication>
#include <QDir>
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
    if (ProxyLookup::busy()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

// The check must start as fast as a plain HTTP client, so this executable links no GUI
// library; the window lives in a module that is loaded only when it opens.
int main(int argc, char *argv[])
{
    QString moduleDir;
    ParseOutcome outcome;
    {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Vantrel"_s);
        QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
        outcome = parseOptions(QCoreApplication::arguments());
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

    QString why;
    for (const QString &dir : {moduleDir, moduleDir + QStringLiteral("/" VANTREL_MODULE_RELDIR)}) {
        QLibrary module(QDir(dir).filePath(u"vantrel_window"_s));
        if (auto run = reinterpret_cast<RunWindow>(module.resolve("vantrel_run_window")))
            return leave(run(&argc, argv, &outcome.options));
        why = module.errorString();
    }
    writeText(stderr, u"画面の部品（vantrel_window）を読み込めませんでした: %1\n"_s.arg(why));
    return ExitRequestFailed;
}
