/*
 * Builds the metadata text of a SigMF dataset from the struct's fields, which the caller fills in
 * before calling toJson().
 */
#include "recording/SigmfMeta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString SigmfMeta::recorder()
{
    // The two literals are joined at compile time, so QVN_VERSION has to be defined as a string
    // literal.
    return QStringLiteral("qvnlink " QVN_VERSION);
}

QByteArray SigmfMeta::toJson() const
{
    QJsonObject global;
    global.insert(QStringLiteral("core:datatype"), dataType);
    global.insert(QStringLiteral("core:version"), QLatin1String(Version));
    global.insert(QStringLiteral("core:sample_rate"), sampleRate);
    global.insert(QStringLiteral("core:recorder"), recorder());
    global.insert(QStringLiteral("core:hw"), hardware);
    global.insert(QStringLiteral("core:description"), description);
    global.insert(QStringLiteral("core:sha512"), sha512);

    QJsonObject capture;
    capture.insert(QStringLiteral("core:sample_start"), 0);
    // The key is left out when unset, since a 0 would read as a recording centred on 0 Hz.
    if (centreFrequency)
        capture.insert(QStringLiteral("core:frequency"), *centreFrequency);

    QJsonObject root;
    root.insert(QStringLiteral("global"), global);
    root.insert(QStringLiteral("captures"), QJsonArray{capture});
    root.insert(QStringLiteral("annotations"), QJsonArray());
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
