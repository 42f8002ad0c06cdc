/*
 * Plays the client of a firmware update over a plain loopback socket and compares the simulated
 * device's one-word replies with the expected codes. Device starts the simulator and connects;
 * begin() takes a transfer through the begin command and the erase, after which the blocks from
 * blocksOf() go out one at a time with exchange(). The replies are 90 for an accepted begin, 85
 * for a status request or an erase still running, 0 after the erase or a good block, and other
 * codes for a failure. snapshot() adds the simulator's own record of the transfer.
 */
#include "link/Wire.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimFirmware.h"
#include "support/TestSupport.h"
#include "update/FirmwareBlocks.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

// The simulated device's side of a firmware update checks what it is sent; these tests send it
// blocks by hand, one of them spoiled, and expect the device's "data failure" 6.

QByteArray imageOf(int size)
{
    QByteArray image(size, '\0');
    // The remainder of 251 keeps each byte at 250 or below, so image data is never equal to the
    // filler byte 0xFF. Byte 0 is 3, byte 1 is 10, and byte 36 wraps to 4.
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) % 251);
    return image;
}

std::vector<QByteArray> blocksOf(UpdateTarget target, const QByteArray& image)
{
    FirmwareBlocks blocks(target, image, QStringLiteral("Kelto_V109.VXB"));
    std::vector<QByteArray> out;
    while (!blocks.atEnd())
        out.push_back(blocks.nextBlock());
    return out;
}

// A bare client: what it reads is exactly what the device sent, frame by frame, whatever the
// timing.
class Device {
public:
    Device()
    {
        // With an endless erase the test decides when it ends: begin() calls finishErase() once it
        // has read the 90. A timed erase could send its replies before the test is ready for them.
        sim.feature<SimFirmware>().setErase(SimFirmware::EndlessErase);
        started = sim.start();
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(sim.port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If the simulator did not start, connect() is skipped and connected stays false, so a
        // test needs to assert this one flag only.
        connected = started && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Device() { ::close(fd); }

    // MSG_NOSIGNAL keeps a connection closed by the device from raising SIGPIPE, which would end
    // the whole test program.
    void send(const QByteArray& bytes) { ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }

    // The next one-word frame, or nothing within the deadline.
    std::optional<quint32> reply(int timeoutMs = 10000)
    {
        QByteArray in;
        // A frame is a length word and one payload word, 8 bytes together, and may arrive in
        // pieces. Each recv() asks only for what is still missing, so a following frame stays in
        // the socket for the next call. The timeout applies to each wait for data.
        while (in.size() < 8) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return std::nullopt;
            char buf[8];
            const ssize_t n = ::recv(fd, buf, size_t(8 - in.size()), 0);
            if (n <= 0)
                return std::nullopt;
            in.append(buf, int(n));
        }
        // A frame that announces another payload size counts as no reply, though its first 8 bytes
        // have been taken from the socket.
        if (Wire::payloadSizeOf(Wire::wordAt(in, 0)) != Wire::WordSize)
            return std::nullopt;
        return Wire::wordAt(in, Wire::LengthWordSize);
    }

    std::optional<quint32> exchange(const QByteArray& bytes)
    {
        send(bytes);
        return reply();
    }

    // Begin command and erase; true once the device asks for the first block.
    bool begin(UpdateTarget target, int size)
    {
        // An empty optional also differs from 90u, so a missing reply fails here just like a
        // refusal.
        if (exchange(FirmwareBlocks::beginCommand(target, quint32(size))) != 90u)
            return false;
        sim.feature<SimFirmware>().finishErase();
        return reply() == 0u;
    }

    DeviceSimulator sim;
    int fd = -1;
    bool started = false;
    bool connected = false;
};

// One byte to overwrite in an otherwise correct transfer, and the fault the simulator must record
// for it.
struct SpoilCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    UpdateTarget target;
    int size;
    int block;        // 1-based
    int offset;       // within the block
    // Must differ from the byte the correct block has there, or nothing is spoiled.
    quint8 value;
    const char* fault;
};

class SimFirmwareSpoiled : public ::testing::TestWithParam<SpoilCase> {};

TEST_P(SimFirmwareSpoiled, AnswersDataFailureAndReadsCommandsAgain)
{
    const SpoilCase& c = GetParam();
    Device device;
    ASSERT_TRUE(device.connected);
    ASSERT_TRUE(device.begin(c.target, c.size));

    std::vector<QByteArray> blocks = blocksOf(c.target, imageOf(c.size));
    ASSERT_LE(c.block, int(blocks.size()));
    blocks[size_t(c.block - 1)][c.offset] = static_cast<char>(c.value);
    // Blocks before the spoiled one are answered with 0 and the spoiled one with 6. Later blocks
    // are not sent, as the device would read them as commands.
    for (int k = 1; k <= c.block; ++k) {
        EXPECT_EQ(device.exchange(blocks[size_t(k - 1)]), k < c.block ? 0u : 6u) << "block " << k;
    }
    const SimFirmware::Snapshot spoiled = device.sim.feature<SimFirmware>().snapshot();
    ASSERT_EQ(spoiled.faults.size(), 1);
    EXPECT_EQ(spoiled.faults.at(0), QLatin1String(c.fault));
    EXPECT_FALSE(spoiled.complete);

    // The device has given the transfer up: a status request is a command again.
    EXPECT_EQ(device.exchange(QByteArray(1, '\x55')), 85u);
}

// LanFiller: three blocks carry 3 * 256 = 768 image bytes, so the fourth holds the last 232 behind
// its sequence byte. Offset 1 + 232 + 5 is then image byte 768 + 237 = 1005. In the QVN blocks a
// group is a sequence byte and four image bytes: group 5, counted from 1, starts at 5 * 4 = 20.
// Image byte 300 opens a group that runs to 303, so the next group's first image byte is 304, at
// offset 5 * 12 + 1.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SimFirmwareSpoiled,
    ::testing::Values(
        SpoilCase{"LanSequence", UpdateTarget::LanDriver, 1000, 2, 0, 0x81,
                  "block 2: sequence byte 0x81 instead of 0x82"},
        SpoilCase{"LanFiller", UpdateTarget::LanDriver, 1000, 4, 1 + 232 + 5, 0x00,
                  "block 4: image byte 1005 past the end is 0x00 instead of 0xFF"},
        SpoilCase{"KcuBlockCode", UpdateTarget::KcuFirmware, 3000, 1, 0, 0x18,
                  "block 1: starts with 0x18 instead of 0x17"},
        SpoilCase{"KcuSequence", UpdateTarget::KcuFirmware, 3000, 3, 1, 0x83,
                  "block 3: sequence byte 0x83 instead of 0x84"},
        SpoilCase{"QvnNameBlock", UpdateTarget::QvnSoftware, 300, 2, 0, 0x83,
                  "block 2: sequence byte 0x83 instead of 0x82"},
        SpoilCase{"QvnGroup", UpdateTarget::QvnSoftware, 300, 4, 5 * 4, 0x84,
                  "block 4, group 5: sequence byte 0x84 instead of 0x88"},
        // S = 301: the group holding byte 300 leaves three bytes open; the next group must be filler.
        SpoilCase{"QvnFillerAfterTheOpenGroup", UpdateTarget::QvnSoftware, 301, 5, 5 * 12 + 1, 0x00,
                  "block 5: image byte 304 past the end is 0x00 instead of 0xFF"}),
    [](const ::testing::TestParamInfo<SpoilCase>& info) { return std::string(info.param.name); });

TEST(SimFirmware, BytesDuringTheEraseEndTheTransferAndAreReadAsCommands)
{
    Device device;
    ASSERT_TRUE(device.connected);
    ASSERT_EQ(device.exchange(FirmwareBlocks::beginCommand(UpdateTarget::LanDriver, 100)), 90u);
    EXPECT_TRUE(device.sim.feature<SimFirmware>().snapshot().erasing);
    // A program that gave up waiting begins anew.
    EXPECT_EQ(device.exchange(FirmwareBlocks::beginCommand(UpdateTarget::KcuFirmware, 2000)), 90u);
    // Both begin commands are counted, but target and size are those of the second, which replaced
    // the first transfer.
    const SimFirmware::Snapshot anew = device.sim.feature<SimFirmware>().snapshot();
    EXPECT_EQ(anew.beginCommands, 2);
    EXPECT_EQ(anew.target, UpdateTarget::KcuFirmware);
    EXPECT_EQ(anew.announcedSize, 2000u);
}

TEST(SimFirmware, TimedEraseSaysStillErasingThenAsksForTheFirstBlock)
{
    Device device;
    ASSERT_TRUE(device.connected);
    // Replaces the endless erase set by Device. The 2 is the number of 85 replies before the 0.
    // begin() would call finishErase(), so the exchange is written out here.
    device.sim.feature<SimFirmware>().setErase(std::chrono::milliseconds(30), 2);
    EXPECT_EQ(device.exchange(FirmwareBlocks::beginCommand(UpdateTarget::LanDriver, 0)), 90u);
    EXPECT_EQ(device.reply(), 85u);
    EXPECT_EQ(device.reply(), 85u);
    EXPECT_EQ(device.reply(), 0u);
    // An empty image is complete with the request for the first block.
    EXPECT_TRUE(device.sim.feature<SimFirmware>().snapshot().complete);
    EXPECT_EQ(device.exchange(QByteArray(1, '\x55')), 85u);
}

TEST(SimFirmware, RefusedBeginAndChosenAnswers)
{
    Device device;
    ASSERT_TRUE(device.connected);
    // Anything but 90 refuses the update, so no erase follows.
    device.sim.feature<SimFirmware>().setBeginAnswer(0);
    EXPECT_EQ(device.exchange(FirmwareBlocks::beginCommand(UpdateTarget::QvnSoftware, 300)), 0u);
    // Refused: the next bytes are commands.
    EXPECT_EQ(device.exchange(QByteArray(1, '\x55')), 85u);

    device.sim.feature<SimFirmware>().setBeginAnswer(90);
    device.sim.feature<SimFirmware>().setAnswerAt(2, 90u);
    // The 4 for block 1 ends the transfer, so the answer set for block 2 is not reached. The
    // status request that follows shows the device reading commands again.
    device.sim.feature<SimFirmware>().setAnswerAt(1, 4u);
    const std::vector<QByteArray> blocks = blocksOf(UpdateTarget::LanDriver, imageOf(600));
    ASSERT_TRUE(device.begin(UpdateTarget::LanDriver, 600));
    EXPECT_EQ(device.exchange(blocks[0]), 4u);
    EXPECT_EQ(device.exchange(QByteArray(1, '\x55')), 85u);

    device.sim.feature<SimFirmware>().resetControls();
    // Set again after the reset, because begin() relies on an erase that waits for finishErase().
    device.sim.feature<SimFirmware>().setErase(SimFirmware::EndlessErase);
    // No value means that the device takes block 2 but stays silent.
    device.sim.feature<SimFirmware>().setAnswerAt(2, std::nullopt);
    ASSERT_TRUE(device.begin(UpdateTarget::LanDriver, 600));
    EXPECT_EQ(device.exchange(blocks[0]), 0u);
    device.send(blocks[1]);
    // Only once the block has arrived does silence mean a withheld answer and not a block still on
    // its way.
    EXPECT_TRUE(waitFor([&] { return device.sim.feature<SimFirmware>().snapshot().blocksReceived == 2; }));
    // Silence is the expected result, so the whole timeout is spent; 100 ms keeps the test short.
    EXPECT_EQ(device.reply(100), std::nullopt);
}

}   // namespace
