#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where the device is. The defaults are the device's own address in its access point's network.
struct ConnectionSettings {
    static constexpr const char* DefaultHost = "192.168.4.1";
    static constexpr quint16 DefaultPort = 55555;

    QString host = QString::fromLatin1(DefaultHost);
    quint16 port = DefaultPort;
};

// Checks a host given on the command line: a dotted IPv4 address (the device speaks IPv4 only)
// or a plain host name. Returns an error text, empty when the host is fine.
QString validateHost(const QString& host);

// Parses a port number 1..65535; returns nullopt for anything else.
std::optional<quint16> parsePort(const QString& text);

// Takes `--host H`, `--host=H`, `--port P` and `--port=P` out of args and applies them to settings.
// On a malformed value returns the message to print (the caller exits with code 2).
QString takeConnectionOptions(QStringList& args, ConnectionSettings& settings);
