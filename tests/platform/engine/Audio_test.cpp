// Clips from WAV bytes, sources and "stop every source", on every kind of device we may end up with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/engine/Audio.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Texture.hpp"
#include "support/TempFolder.hpp"

using namespace engine;

namespace {

// Low byte first, as WAV files store numbers: 8000 (0x1F40) becomes 40 1F. Bits above the
// sixteenth are dropped.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
// The low half goes first, so 8000 becomes 40 1F 00 00.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// Copies exactly four characters without the terminator, so the text must have at least four.
void tag(std::vector<std::uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }

// The cases below fill these fields by position, so a new field belongs at the end; inserting or
// reordering one silently changes their meaning.
struct WavSpec {
    int format = 1, channels = 1, rate = 8000, bits = 16;
    int frames = 800;                 // 0.1 s at 8 kHz
    bool extraChunk = false;          // an odd-sized chunk before the data
    bool unknownDataSize = false;     // data size left at 0xFFFFFFFF by a streaming writer
    bool noData = false;
};

// A sine tone as a WAV file.
std::vector<std::uint8_t> wav(const WavSpec& s) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < s.frames; ++i)
        for (int c = 0; c < s.channels; ++c) {
            double v = std::sin(i * 2 * 3.14159265 * 440 / s.rate);
            // The detour through int16 keeps the two's complement bits of negative samples. 8-bit
            // WAV samples are unsigned with silence at 128. Other widths get zeros, because those
            // files are expected to be refused whatever their samples are.
            if (s.bits == 16) put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 20000)));
            else if (s.bits == 8) data.push_back(static_cast<std::uint8_t>(128 + v * 100));
            else for (int k = 0; k < s.bits / 8; ++k) data.push_back(0);
        }
    std::vector<std::uint8_t> b;
    tag(b, "RIFF");
    put32(b, 0);  // patched below
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, static_cast<unsigned>(s.format));
    put16(b, static_cast<unsigned>(s.channels));
    put32(b, static_cast<std::uint32_t>(s.rate));
    // Bytes per second, then bytes per frame: 16-bit stereo at 8000 Hz gives 32000 and 4.
    put32(b, static_cast<std::uint32_t>(s.rate * s.channels * s.bits / 8));
    put16(b, static_cast<unsigned>(s.channels * s.bits / 8));
    put16(b, static_cast<unsigned>(s.bits));
    if (s.extraChunk) {
        tag(b, "LIST");
        // The size leaves out the pad byte. A reader that skips just 3 bytes lands on the pad and
        // misses the data chunk behind it.
        put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});  // 3 bytes and the pad byte
    }
    if (!s.noData) {
        tag(b, "data");
        put32(b, s.unknownDataSize ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    // The RIFF size counts what follows the first 8 bytes, which are the tag and the size itself,
    // so it can be filled in only once the rest is written.
    std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

// The channel and frame counts are checked only for clips that decode; refused cases leave them 0.
struct WavCase {
    const char* what;
    WavSpec wave;
    bool ok;
    int channels;
    std::size_t frames;
};

class WavFiles : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavFiles, DecodeOrRefuse) {
    const WavCase& k = GetParam();
    auto clip = AudioClip::fromBytes(wav(k.wave), "tone");
    ASSERT_EQ(clip != nullptr, k.ok) << k.what;
    if (!clip) return;
    EXPECT_EQ(clip->channels(), k.channels) << k.what;
    EXPECT_EQ(clip->samples(), k.frames) << k.what;
    EXPECT_EQ(clip->frequency(), k.wave.rate);
    EXPECT_NEAR(clip->length(), static_cast<float>(k.frames) / k.wave.rate, 1e-6);
    // The samples are the tone, whatever the source width: the second one is sin(2π·440/8000) up.
    float expect = static_cast<float>(std::sin(2 * 3.14159265 * 440 / k.wave.rate));
    // Samples are interleaved, so the index equal to the channel count is the first channel of the
    // second frame. The divisor undoes the amplitude used in wav(), with 8-bit samples widened by
    // 256. In 8 bits the tone's 0.339 is stored as 161, which is 33 above silence: 33 * 256 /
    // 25600 = 0.33, a rounding loss the tolerance of 0.02 allows for.
    float got = clip->data()[static_cast<std::size_t>(k.channels)] / (k.wave.bits == 8 ? 100.f * 256 : 20000.f);
    EXPECT_NEAR(got, expect, 0.02) << k.what;
}

// The inner braces are the WavSpec fields in order, and those left out keep their defaults: {} is
// 800 frames of 16-bit mono at 8 kHz.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavFiles,
    ::testing::Values(WavCase{"16-bit mono", {}, true, 1, 800},
                      WavCase{"16-bit stereo", {1, 2, 8000, 16, 400}, true, 2, 400},
                      WavCase{"8-bit mono", {1, 1, 8000, 8, 800}, true, 1, 800},
                      WavCase{"an odd-sized chunk before the data", {1, 1, 8000, 16, 100, true}, true, 1, 100},
                      WavCase{"data size never filled in", {1, 1, 8000, 16, 100, false, true}, true, 1, 100},
                      WavCase{"24-bit", {1, 1, 8000, 24, 100}, false, 0, 0},
                      WavCase{"floating point", {3, 1, 8000, 32, 100}, false, 0, 0},
                      WavCase{"six channels", {1, 6, 8000, 16, 100}, false, 0, 0},
                      WavCase{"no data chunk", {1, 1, 8000, 16, 100, false, false, true}, false, 0, 0}));

TEST(WavFiles, GarbageAndTruncatedBytesAreRefused) {
    EXPECT_EQ(AudioClip::fromBytes({}, "empty"), nullptr);
    EXPECT_EQ(AudioClip::fromBytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "avi"), nullptr);
    auto bytes = wav({});
    // The format chunk's content starts at byte 20, after 12 bytes of file header and 8 of chunk
    // header, so 10 of its 16 bytes are left.
    bytes.resize(30);  // cut inside the format chunk
    EXPECT_EQ(AudioClip::fromBytes(bytes, "cut"), nullptr);
}

// Each test runs once per device mode with a fresh engine. The engine is declared before the clip
// and is therefore destroyed after it.
struct AudioFixture : ::testing::TestWithParam<AudioSystem::Mode> {
    Engine e;
    std::shared_ptr<AudioClip> tone;  // 0.1 s; 10 s on a real device, which plays in wall-clock time
    AudioFixture() {
        e.addSystem(std::make_unique<AudioSystem>(GetParam()));
        WavSpec wave;
        // 80000 frames at 8 kHz last 10 s, so the clip can't run out by itself while a test is
        // still checking that it plays.
        if (!clocked()) wave.frames = 80000;
        tone = AudioClip::fromBytes(wav(wave), "tone");
    }
    AudioSource& source(const std::string& name) {
        auto& s = e.world().createObject(name).addComponent<AudioSource>();
        s.clip = tone;
        return s;
    }
    // Playback by the frame clock is exact on the loopback device and without a device.
    bool clocked() const { return GetParam() != AudioSystem::Mode::Default; }
};

TEST_P(AudioFixture, TheDeviceIsTheOneAskedForOrAFallback) {
    switch (GetParam()) {
        case AudioSystem::Mode::None: EXPECT_EQ(Audio::deviceKind(), "none"); break;
        case AudioSystem::Mode::Loopback: EXPECT_EQ(Audio::deviceKind(), "loopback"); break;
        // A machine without a usable sound output must pass too, so the fallback's name is
        // accepted as well.
        case AudioSystem::Mode::Default:
            EXPECT_TRUE(Audio::deviceKind() == "default" || Audio::deviceKind() == "loopback") << Audio::deviceKind();
            break;
    }
}

TEST_P(AudioFixture, PlayAndStop) {
    AudioSource& s = source("GasCanAudio");
    EXPECT_FALSE(s.isPlaying());
    s.play();
    EXPECT_TRUE(s.isPlaying());
    e.frame(0.02f);
    EXPECT_TRUE(s.isPlaying());
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    // A further frame must not bring a stopped source back.
    e.frame(0.02f);
    EXPECT_FALSE(s.isPlaying());
    // Without a clip there is nothing to play.
    AudioSource& empty = source("silent");
    empty.clip = nullptr;
    empty.play();
    EXPECT_FALSE(empty.isPlaying());
}

TEST_P(AudioFixture, AClipEndsAfterItsLengthUnlessItLoops) {
    if (!clocked()) GTEST_SKIP() << "a real device plays in wall-clock time";
    AudioSource& once = source("once");
    AudioSource& looped = source("looped");
    AudioSource& fast = source("fast");
    looped.setLoop(true);
    fast.setPitch(2);
    once.play();
    looped.play();
    fast.play();
    // 0.08 s lies between the fast source's end at 0.05 s and the normal one's at 0.1 s, so this
    // one check tells the two speeds apart.
    for (int i = 0; i < 4; ++i) e.frame(0.02f);  // 0.08 s
    EXPECT_TRUE(once.isPlaying());
    EXPECT_FALSE(fast.isPlaying()) << "twice the speed: over after 0.05 s";
    // Ten frames in all, twice the clip's length: the plain source is over and the looped one has
    // had to start again.
    for (int i = 0; i < 6; ++i) e.frame(0.02f);  // 0.2 s
    EXPECT_FALSE(once.isPlaying());
    EXPECT_TRUE(looped.isPlaying());
}

TEST_P(AudioFixture, VolumeAndPitchAreKeptInRange) {
    AudioSource& s = source("CarSpeedAudio");
    struct Case {
        float pitch, expectPitch, volume, expectVolume;
    };
    // Pitch is held at 0 or above, volume between 0 and 1, and NaN becomes 0. NaN needs its own
    // case because its comparisons are all false, so an ordinary clamp lets it through.
    for (Case k : {Case{0, 0, 0.5f, 0.5f}, Case{1.37f, 1.37f, 2, 1}, Case{-1, 0, -0.5f, 0},
                   Case{NAN, 0, NAN, 0}}) {
        s.setPitch(k.pitch);
        s.setVolume(k.volume);
        EXPECT_EQ(s.pitch(), k.expectPitch);
        EXPECT_EQ(s.volume(), k.expectVolume);
    }
    // The engine sound starts at pitch 0 and follows the speed: playing at 0 is allowed.
    s.setLoop(true);
    // At pitch 0 the clip makes no progress, which must not be taken for its end.
    s.setPitch(0);
    s.play();
    e.frame(0.02f);
    EXPECT_TRUE(s.isPlaying());
    s.setPitch(0.8f);
    e.frame(0.02f);
    EXPECT_TRUE(s.isPlaying());
}

TEST_P(AudioFixture, StopAllStopsEverySourceAndOneShots) {
    AudioSource& music = source("Music");
    music.setLoop(true);
    AudioSource& crash = source("AutoCrashAudio");
    music.play();
    crash.play();
    // This source now has its clip and a one-shot sounding together, yet the count below is 2: it
    // counts sources, not sounds.
    crash.playOneShot(tone, 0.5f);
    EXPECT_EQ(Audio::playingCount(), 2u);
    Audio::stopAll();
    EXPECT_EQ(Audio::playingCount(), 0u);
    EXPECT_FALSE(music.isPlaying());
    // Checked again after a frame, since a looping source must not be restarted by the engine's
    // update.
    e.frame(0.02f);
    EXPECT_FALSE(music.isPlaying());
    // Sources go on working afterwards.
    music.play();
    EXPECT_TRUE(music.isPlaying());
}

TEST_P(AudioFixture, PlayOnAwakeAndClonesAndDestroyedSources) {
    // The clip and the flag are set between beginBuild and endBuild, after the component is added,
    // so that playOnAwake finds them in place.
    e.world().beginBuild();
    GameObject& tpl = e.world().createTemplate("Sfx");
    auto& s = tpl.addComponent<AudioSource>();
    s.clip = tone;
    s.playOnAwake = true;
    s.setVolume(0.3f);
    e.world().endBuild();
    EXPECT_FALSE(s.isPlaying()) << "a template never plays";
    // The clone starts within instantiate, before any frame runs, and carries the template's clip
    // and volume.
    GameObject& clone = e.world().instantiate(tpl);
    auto* cs = clone.getComponent<AudioSource>();
    ASSERT_NE(cs, nullptr);
    EXPECT_TRUE(cs->isPlaying());
    EXPECT_EQ(cs->volume(), 0.3f);
    // Only the difference is compared, so it doesn't matter whether the template's source is
    // counted too. The frame after destroy gives the removal time to take effect.
    const std::size_t before = Audio::sourceCount();
    e.world().destroy(clone);
    e.frame(0.02f);
    EXPECT_EQ(Audio::sourceCount(), before - 1);
    Audio::stopAll();  // nothing dangling
}

TEST_P(AudioFixture, HidingTheObjectSilencesItsSource) {
    GameObject& music = e.world().createObject("MusicManager");
    e.world().beginBuild();
    auto& s = music.addComponent<AudioSource>();
    s.clip = tone;
    s.setLoop(true);
    s.playOnAwake = true;
    e.world().endBuild();
    EXPECT_TRUE(s.isPlaying());
    music.setActive(false);
    e.frame(0.02f);
    EXPECT_FALSE(s.isPlaying());
    // Nobody calls play here: showing the object again is enough for a playOnAwake source to
    // resume.
    music.setActive(true);
    e.frame(0.02f);
    EXPECT_TRUE(s.isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioFixture,
                         ::testing::Values(AudioSystem::Mode::Default, AudioSystem::Mode::Loopback,
                                           AudioSystem::Mode::None),
                         [](const auto& info) {
                             // These names become part of the test names, where GoogleTest accepts
                             // only letters, digits and underscores, and they must differ from
                             // each other.
                             switch (info.param) {
                                 case AudioSystem::Mode::Default: return std::string("Default");
                                 case AudioSystem::Mode::Loopback: return std::string("Loopback");
                                 case AudioSystem::Mode::None: return std::string("None");
                             }
                             return std::string("Unknown");
                         });

TEST(AudioClips, LoadedFromTheResourcesFolderOnceAndNeverOutsideIt) {
    // The resources root and the clip cache are shared by the whole process, so the old root is
    // put back and the cache emptied at the end.
    auto oldRoot = Resources::root();
    testsupport::TempFolder folder;
    const auto& dir = folder.path();
    std::filesystem::create_directories(dir / "Sounds");
    {
        auto bytes = wav({});
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is loaded.
        std::ofstream(dir / "Sounds" / "click.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(dir / "secret.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Resources::setRoot(dir);
    // Drops clips cached under the previous root, which could otherwise answer for the same name.
    AudioClip::clearCache();
    auto a = AudioClip::load("Sounds/click");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "click");
    // Compares the pointers: the second load must return the same clip object, not an equal copy.
    EXPECT_EQ(AudioClip::load("Sounds/click"), a) << "shared";
    EXPECT_EQ(AudioClip::load("Sounds/missing"), nullptr);
    // secret.wav does exist one level up, so null here means the path was refused and not that the
    // file was missing. The absolute path below names the same file.
    EXPECT_EQ(AudioClip::load("Sounds/../secret"), nullptr);
    EXPECT_EQ(AudioClip::load((dir / "secret").string()), nullptr);
    AudioClip::clearCache();
    Resources::setRoot(oldRoot);
}

}  // namespace
