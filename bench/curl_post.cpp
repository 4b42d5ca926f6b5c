// The floor for the check as a whole process: the same POST from a program that links only
// Qt Core and libcurl and does nothing else, on the same event-loop driver. Prints the
// body; exit 0 on an HTTP 200.
//
// Usage: bench_curl_post http://127.0.0.1:PORT/server_time.php

#include "CurlPost.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    CurlPost post;
    int status = 1;
    post.done = [&](CURLcode code, long http, const QByteArray &body) {
        std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
        status = code == CURLE_OK && http == 200 ? 0 : 1;
        QCoreApplication::quit();
    };
    post.post(argv[1]);
    QCoreApplication::exec();
    return status;
}
