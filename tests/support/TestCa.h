#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A certificate authority of the test's own, made with the openssl program in a
/// temporary folder. The component is pointed at its PEM file; nothing is ever added to
/// the machine's trust store.
class TestCa
{
public:
    struct Issued
    {
        QString certificate;
        QString key;
    };

    /// Makes the authority, named @p name. False when openssl is missing or fails.
    bool create(const QString &name = QStringLiteral("Vantrel Test CA"));
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }

    /// A key and a certificate for @p commonName with @p altNames ("IP:127.0.0.1",
    /// "DNS:localhost"), signed by this authority; one that expired a day ago if @p expired.
    /// Empty paths when openssl fails.
    Issued issue(const QString &commonName, const QStringList &altNames, bool expired = false);

private:
    bool openssl(const QStringList &arguments);

    QTemporaryDir m_dir;
    int m_issued = 0;
};
