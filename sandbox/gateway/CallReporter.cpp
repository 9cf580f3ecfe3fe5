/*
 * Turns the end of an answered call into a report. With a report URL it posts the call's figures
 * as JSON and judges the reply once it arrives; without one it only prints them. Either way the
 * outcome leaves through the reported signal as a single line, and both modes carry the same
 * summary text.
 */
#include "CallReporter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <utility>

namespace {
// Upper bound for a whole report transfer. A slower server makes the reply finish with a timeout
// error, which the handler counts as failed.
constexpr int kReportTimeoutMs = 10000;
}

CallReporter::CallReporter(QString reportUrl, QObject* parent) : QObject(parent), url_(std::move(reportUrl)) {
    // The network manager exists only when a URL was given, and Report uses its absence to choose
    // logging. As a child of this object, it is deleted with it.
    if (!url_.isEmpty()) network_ = new QNetworkAccessManager(this);
}

void CallReporter::Report(const QString& caller, const QString& callee, const QString& callId,
                          qint64 durationMs) {
    // Rounds up to whole started seconds: 0 ms gives 0, 1 ms and 1000 ms give 1, and 1001 ms gives
    // 2.
    const qint64 seconds = (durationMs + 999) / 1000;
    const QString summary = QStringLiteral("caller=%1 callee=%2 seconds=%3 ms=%4")
                                .arg(caller, callee)
                                .arg(seconds)
                                .arg(durationMs);
    if (network_ == nullptr) {
        emit reported(QStringLiteral("REPORT logged ") + summary);
        return;
    }
    QJsonObject body{{"caller", caller},
                     {"callee", callee},
                     {"callId", callId},
                     {"seconds", seconds},
                     {"durationMs", durationMs}};
    QNetworkRequest request{QUrl(url_)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(kReportTimeoutMs);
    QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The reply is handled asynchronously; using this object as the context drops the connection
    // if the reporter is destroyed first. The summary is captured by value because Report has
    // already returned when the reply finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, summary] {
        // A request that never reached the server carries no status attribute, so toInt yields 0,
        // which falls outside 200–299.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The sandbox service answers every request with HTTP 200 and its own
        // "result" code (0 = done); a reply without one counts by its HTTP status.
        const QJsonValue result = QJsonDocument::fromJson(reply->readAll()).object().value("result");
        // Comparing the variant's text accepts the code whether it is sent as the number 0 or the
        // string "0". A body that is not a JSON object has no "result" and is judged by its HTTP
        // status alone.
        const bool accepted = result.isUndefined() || result.toVariant().toString() == "0";
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 && accepted;
        emit reported(QStringLiteral("REPORT %1 http=%2 result=%3 %4")
                          .arg(ok ? "sent" : "failed")
                          .arg(status)
                          .arg(result.isUndefined() ? QString("-") : result.toVariant().toString())
                          .arg(summary));
        // deleteLater frees the reply after this handler returns, since it must not be deleted
        // inside its own finished signal.
        reply->deleteLater();
    });
}
