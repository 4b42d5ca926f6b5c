/*
 * Builds a throwaway certificate authority by running openssl inside a temporary folder. create()
 * must succeed before issue(), which signs with the ca.key and ca.pem it leaves there. The files
 * last as long as the TestCa object, so the paths handed out must not be used after it.
 */
#include "TestCa.h"

#include "LocalProcess.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// Small EC keys: quick to make, and every TLS library takes them.
const QStringList kNewKey {
        u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s};

} // namespace

bool TestCa::openssl(const QStringList &arguments)
{
    const QString program = LocalProcess::findProgram(u"openssl"_s);
    if (program.isEmpty() || !m_dir.isValid())
        return false;
    QProcess process;
    // Lets the argument lists use bare names such as ca.pem.
    process.setWorkingDirectory(m_dir.path());
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not start.
    return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

bool TestCa::create(const QString &name)
{
    return openssl(QStringList {u"req"_s, u"-x509"_s} + kNewKey
            + QStringList {u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-subj"_s,
                    u"/CN="_s + name, u"-days"_s, u"2"_s, u"-addext"_s,
                    u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                    u"keyUsage=critical,keyCertSign"_s});
}

TestCa::Issued TestCa::issue(const QString &commonName, const QStringList &altNames, bool expired)
{
    // Each call takes a new number, leaf1 then leaf2, so earlier certificates are not overwritten.
    const QString stem = u"leaf%1"_s.arg(++m_issued);
    QFile extensions(m_dir.filePath(stem + u".ext"_s));
    if (!extensions.open(QIODevice::WriteOnly)
            || extensions.write((u"subjectAltName="_s + altNames.join(u',') + u'\n').toLatin1())
                    < 0)
        return {};
    // openssl opens this file by name, so the line must be on disk first.
    extensions.close();
    // A negative validity ends the certificate before it starts: expired by a day.
    if (!openssl(QStringList {u"req"_s, u"-new"_s} + kNewKey
                + QStringList {u"-keyout"_s, stem + u".key"_s, u"-out"_s, stem + u".csr"_s,
                        u"-subj"_s, u"/CN="_s + commonName})
            || !openssl({u"x509"_s, u"-req"_s, u"-in"_s, stem + u".csr"_s, u"-CA"_s, u"ca.pem"_s,
                    u"-CAkey"_s, u"ca.key"_s, u"-CAcreateserial"_s, u"-out"_s, stem + u".pem"_s,
                    u"-days"_s, expired ? u"-1"_s : u"2"_s, u"-extfile"_s, extensions.fileName()}))
        return {};
    return {m_dir.filePath(stem + u".pem"_s), m_dir.filePath(stem + u".key"_s)};
}
