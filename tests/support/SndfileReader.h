#pragma once

// libsndfile as the independent reader of the WAV and RF64 files the recorder's writers make.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

namespace sndfile {

struct ReadBack {
    bool opened = false;
    SF_INFO info{};
    std::vector<int> samples;   // interleaved, every width moved to the top of 32 bits
    QByteArray auxi;            // the body of an "auxi" chunk, empty without one
};

inline ReadBack read(const QString& fileName)
{
    ReadBack back;
    SNDFILE* file = sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &back.info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
        return back;
    back.opened = true;
    back.samples.resize(size_t(back.info.frames * back.info.channels));
    EXPECT_EQ(sf_readf_int(file, back.samples.data(), back.info.frames), back.info.frames);

    SF_CHUNK_INFO wanted{};
    std::memcpy(wanted.id, "auxi", 4);
    wanted.id_size = 4;
    if (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &wanted)) {
        SF_CHUNK_INFO chunk{};
        if (sf_get_chunk_size(it, &chunk) == SF_ERR_NO_ERROR && chunk.datalen > 0) {
            back.auxi.resize(qsizetype(chunk.datalen));
            chunk.data = back.auxi.data();
            EXPECT_EQ(sf_get_chunk_data(it, &chunk), SF_ERR_NO_ERROR);
        }
    }
    sf_close(file);
    return back;
}

// Writes interleaved stereo samples (at the top of 32 bits) with libsndfile in the given format.
inline bool write(const QString& fileName, int format, int sampleRate, const std::vector<int>& samples)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(fileName).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(samples.size() / 2);
    const bool ok = sf_writef_int(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

} // namespace sndfile
