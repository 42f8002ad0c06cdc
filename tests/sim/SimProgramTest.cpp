#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A loopback port that another program already listens on.
class TakenPort {
public:
    TakenPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = 0;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~TakenPort() { ::close(fd_); }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

TEST(SimProgram, SaysWhyItCannotListen)
{
    TakenPort taken;
    ASSERT_NE(taken.port(), 0);
    QProcess sim;
    sim.start(QStringLiteral(QVN_SIM_PATH), {QStringLiteral("--port"), QString::number(taken.port())});
    ASSERT_TRUE(sim.waitForFinished(60000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("qvnsim: cannot listen on 127.0.0.1:%1: %2")
                                 .arg(taken.port())
                                 .arg(QString::fromLocal8Bit(std::strerror(EADDRINUSE)))))
        << err.toStdString();
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
}

// Port 0: a free port, the one printed; started without a session, as a service or root in a plain
// shell starts it, it says nothing on stderr.
TEST(SimProgram, TakesAFreePortAndSaysWhichWithoutANoiseOnStderr)
{
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("DISPLAY"));
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(QVN_SIM_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(sim.waitForStarted(60000));
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("^qvnsim listening on 127\\.0\\.0\\.1:(\\d+)\n"));
    QRegularExpressionMatch match;
    while (!(match = listening.match(QString::fromLatin1(out))).hasMatch() && sim.state() == QProcess::Running) {
        sim.waitForReadyRead(1000);
        out += sim.readAllStandardOutput();
    }
    ASSERT_TRUE(match.hasMatch()) << out.toStdString() << sim.readAllStandardError().toStdString();
    const quint16 port = quint16(match.captured(1).toUInt());
    EXPECT_NE(port, 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    ::close(client);
    // SIGTERM ends the simulator without a word (by the signal, or by its own orderly end when
    // the signal comes while it is still setting up).
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(60000));
    EXPECT_EQ(sim.readAllStandardError(), QByteArray());
}

}  // namespace
