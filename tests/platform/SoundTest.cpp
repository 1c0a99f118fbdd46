#include "platform/sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>

namespace sound_test {

namespace {

// A valid half-second of silence, 8 kHz mono 16-bit: what fails to play is the device, not
// the file.
QByteArray Silence()
{
    const quint32 samples = 4000;
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav += "RIFF";
    u32(36 + samples * 2);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);        // PCM
    u16(1);        // mono
    u32(8000);     // rate
    u32(8000 * 2); // bytes a second
    u16(2);        // block
    u16(16);       // bits
    wav += "data";
    u32(samples * 2);
    wav.append(QByteArray(static_cast<int>(samples * 2), '\0'));
    return wav;
}

} // namespace

// Without a sound device the first sound finds it out and says why, the next ones try
// nothing, and the sound system prints nothing on the terminal.
TEST(Sound, WithoutADeviceTheFirstSoundFindsItOutAndNoneSaysAnything)
{
    if (QDir(QStringLiteral("/dev/snd")).exists())
        GTEST_SKIP() << "this machine has sound devices";
    // The tests' main names no sound driver, so that none is loaded; this one plays through
    // the device layer a station uses, the one that prints (the only test of this program: no
    // sound was asked before).
    setenv("CANBERRA_DRIVER", "alsa", 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("silence.wav")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Silence());
    f.close();

    ::testing::internal::CaptureStderr();
    std::string why, again;
    const platform::SoundOutcome first = platform::PlaySoundFile(f.fileName().toStdString(), &why);
    const platform::SoundOutcome second = platform::PlaySoundFile(f.fileName().toStdString(), &again);
    const platform::SoundOutcome third = platform::PlaySoundFile(f.fileName().toStdString());
    const std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(first, platform::SoundOutcome::NoDeviceFound);
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why.find("card"), std::string::npos) << why; // the layer's own words
    EXPECT_EQ(second, platform::SoundOutcome::NoDevice);
    EXPECT_EQ(third, platform::SoundOutcome::NoDevice);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(printed, "");
}

} // namespace sound_test
