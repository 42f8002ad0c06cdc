/*
 * Turns the command line's connection options into a ConnectionSettings. takeConnectionOptions
 * walks the arguments, passes each value through validateHost or parsePort, and stores it only
 * when it is accepted. Recognised options are removed from the list, so what remains is for the
 * caller to interpret.
 */
#include "link/ConnectionSettings.h"

#include <QRegularExpression>

QString validateHost(const QString& host)
{
    if (host.isEmpty())
        return QStringLiteral("Invalid host: the host name is empty.");
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+){3}$"));
    if (dotted.match(host).hasMatch()) {
        for (const QString& part : host.split(QLatin1Char('.'))) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok || value > 255 || part.size() > 3)
                return QStringLiteral("Invalid host \"%1\": not an IPv4 address.").arg(host);
        }
        return {};
    }
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*$"));
    // Digits and dots alone also fit the name pattern, so the last test turns away incomplete
    // addresses such as 192.168.4.
    if (host.size() > 253 || !name.match(host).hasMatch()
        || QRegularExpression(QStringLiteral("^[0-9.]+$")).match(host).hasMatch())
        return QStringLiteral("Invalid host \"%1\": expected an IPv4 address or a host name.").arg(host);
    return {};
}

std::optional<quint16> parsePort(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt skips surrounding white space, so " 80" would pass as 80 without the comparison with
    // the trimmed text.
    if (!ok || value < 1 || value > 65535 || text.trimmed() != text)
        return std::nullopt;
    return static_cast<quint16>(value);
}

// Options are applied as they are met: a repeated option overrides the earlier one, and an error
// leaves those before it already applied and removed.
QString takeConnectionOptions(QStringList& args, ConnectionSettings& settings)
{
    for (int i = 0; i < args.size();) {
        const QString arg = args.at(i);
        QString option;
        QString value;
        int used = 1;
        for (const char* name : {"--host", "--port"}) {
            const QString n = QString::fromLatin1(name);
            if (arg == n) {
                option = n;
                if (i + 1 >= args.size())
                    return QStringLiteral("Option %1 needs a value.").arg(n);
                value = args.at(i + 1);
                used = 2;
            } else if (arg.startsWith(n + QLatin1Char('='))) {
                option = n;
                value = arg.mid(n.size() + 1);
            }
        }
        if (option.isEmpty()) {
            ++i;
            continue;
        }
        if (option == QLatin1String("--host")) {
            const QString error = validateHost(value);
            if (!error.isEmpty())
                return error;
            settings.host = value;
        } else {
            const auto port = parsePort(value);
            if (!port)
                return QStringLiteral("Invalid port \"%1\": expected a number from 1 to 65535.").arg(value);
            settings.port = *port;
        }
        // The index stays put because the next argument moves into its place. With {"x", "--port",
        // "80", "y"}, i is 1 and used is 2; the list becomes {"x", "y"} and i now points at "y".
        args.erase(args.begin() + i, args.begin() + i + used);
    }
    return {};
}
