#include <gtest/gtest.h>

#include <QProcess>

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

}  // namespace
