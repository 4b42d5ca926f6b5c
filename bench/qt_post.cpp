// The floor for the check as a whole process: the same POST from a program that links only
// Qt Core and Network and does nothing else. Prints the body; exit 0 on a reply.
//
// Usage: bench_qt_post http://127.0.0.1:PORT/server_time.php

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QNetworkAccessManager manager;
    QNetworkRequest request {QUrl(QString::fromLocal8Bit(argv[1]))};
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setTransferTimeout(15'000);
    QNetworkReply *reply = manager.post(request, QByteArray());
    int status = 1;
    QObject::connect(reply, &QNetworkReply::finished, &app, [&] {
        const QByteArray body = reply->readAll();
        std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
        status = reply->error() == QNetworkReply::NoError ? 0 : 1;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return status;
}
