/*
 * Turns WAV bytes into clips, plays them through sources on scene objects, and shares one OpenAL
 * device among the audio systems alive at a time. A clip gets its device buffer, and a source its
 * device voice, on first use; each id is kept with the generation of the opening that made it and
 * is ignored once that opening has ended. Sources also keep a state of their own, so when no
 * device holds the sound, advanceClock moves it on by frame time. Once per frame afterUpdate first
 * lets a loopback device mix the frame and then advances the attached sources, in that order.
 */
#include "platform/engine/Audio.hpp"

#include <cstdlib>
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/engine/Texture.hpp"

namespace engine {

namespace {

// The one device shared by all audio systems, counted by users. The generation starts at 1 while
// clips and sources start with 0, so an id that was never made cannot match. Frequency and master
// volume are settings and survive closeDevice.
struct Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::string kind = "none";
    std::string name;
    int users = 0;
    std::uint64_t generation = 1;  // bumped at every close: ids of an older opening are void
    LPALCRENDERSAMPLESSOFT render = nullptr;
    int frequency = 44100;
    float masterVolume = 1;
};
Device g_device;
// Plain pointers that own nothing: onAttach adds a source, and onDetach and the destructor take it
// out, so no entry outlives its object.
std::vector<AudioSource*> g_sources;
std::vector<AudioClip*> g_clipsWithBuffers;
// Holds a share of every loaded clip, so a clip stays in memory until clearCache even when no
// source uses it.
std::map<std::string, std::shared_ptr<AudioClip>> g_clipCache;

bool deviceOpen() { return g_device.context != nullptr; }

// alGetError gives back a stored error and resets it, so old errors are drained before a call
// whose own result is about to be checked. The loop needs a context, because without one
// alGetError may report an error every time and never finish.
void clearAlErrors() {
    if (deviceOpen())
        while (alGetError() != AL_NO_ERROR) {
        }
}

// Makes a new context of an opened device current and keeps both; closes the device when that fails.
bool adoptDevice(ALCdevice* dev, const ALCint* attrs, const char* kind) {
    ALCcontext* ctx = alcCreateContext(dev, attrs);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        return false;
    }
    // The globals are written only after both calls succeeded, so deviceOpen() is never true for a
    // half-opened device.
    g_device.device = dev;
    g_device.context = ctx;
    g_device.kind = kind;
    return true;
}

bool openDefault() {
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev || !adoptDevice(dev, nullptr, "default")) return false;
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    g_device.name = name ? name : "";
    return true;
}

// The loopback functions belong to an extension, so they are looked up at run time and a library
// without them simply yields false.
bool openLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render) return false;
    ALCdevice* dev = open(nullptr);
    // Pairs of key and value, ended by 0. Stereo 16-bit output is what afterUpdate's buffer is
    // laid out for, with two int16 values per frame.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                            ALC_FREQUENCY, g_device.frequency, 0};
    if (!dev || !adoptDevice(dev, attrs, "loopback")) return false;
    // Set only here and cleared on closing, so a non-null render function tells afterUpdate that
    // it has to do the mixing itself.
    g_device.render = render;
    g_device.name = "loopback";
    return true;
}

// Takes the opening apart in the order OpenAL needs: the context must not be current when it is
// destroyed, and it must be gone before its device closes.
void closeDevice() {
    alcMakeContextCurrent(nullptr);
    if (g_device.context) alcDestroyContext(g_device.context);
    if (g_device.device) alcCloseDevice(g_device.device);
    g_device.context = nullptr;
    g_device.device = nullptr;
    g_device.render = nullptr;
    g_device.kind = "none";
    g_device.name.clear();
    ++g_device.generation;
}

// WAV numbers are little-endian: the bytes 44 AC (hex) give 0xAC44, which is 44100.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A resource path stays inside the resources folder.
bool safeResourcePath(const std::string& p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos)
        return false;
    // Whole path parts are compared, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : std::filesystem::path(p))
        if (part == "..") return false;
    return true;
}

}  // namespace

// ---- clips ----

AudioClip::~AudioClip() {
    // The id may be deleted only in the opening that made it; after a reopening the same number
    // could belong to another clip's buffer.
    if (m_buffer && m_bufferDevice == g_device.generation && deviceOpen()) {
        alDeleteBuffers(1, &m_buffer);
        clearAlErrors();
    }
    std::erase(g_clipsWithBuffers, this);
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::vector<std::int16_t> samples, int channels, int sampleRate,
                                                  std::string name) {
    // The channel test comes first and so keeps the modulo from dividing by zero. Samples must
    // fill whole frames: 5 samples in stereo are refused.
    if ((channels != 1 && channels != 2) || sampleRate <= 0 || samples.size() % static_cast<std::size_t>(channels)) {
        spdlog::warn("Sound '{}': {} channels at {} Hz cannot be played", name, channels, sampleRate);
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->m_name = std::move(name);
    clip->m_channels = channels;
    clip->m_rate = sampleRate;
    clip->m_data = std::move(samples);
    return clip;
}

// Walks the RIFF chunks until the data chunk, checks the format it met on the way, and converts
// the samples to 16 bit. Every failure logs its reason and gives nullptr.
std::shared_ptr<AudioClip> AudioClip::fromBytes(const std::vector<std::uint8_t>& bytes, std::string name) {
    auto fail = [&](const char* why) -> std::shared_ptr<AudioClip> {
        spdlog::warn("Sound '{}' is not a usable WAV file: {}", name, why);
        return nullptr;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("no RIFF/WAVE header");
    int format = 0, channels = 0, rate = 0, bits = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + pos;
        // The size comes from the file and cannot be relied on, so it is compared with what is
        // really left before the body is read or skipped.
        std::uint32_t size = u32(chunk + 4);
        std::size_t body = pos + 8;
        std::size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) return fail("short format chunk");
            format = u16(chunk + 8);
            channels = u16(chunk + 10);
            rate = static_cast<int>(u32(chunk + 12));
            bits = u16(chunk + 22);
            if (format == 0xFFFE && size >= 40 && available >= 40) format = u16(chunk + 32);  // extensible: sub-format
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.data() + body;
            // A writer that never came back to fill in the size leaves it too large: take what is there.
            dataSize = std::min<std::size_t>(size, available);
            // The walk ends here, so a format chunk placed after the data is never seen and the
            // file fails with "no format chunk".
            break;
        }
        // Tested after the data branch, so only a data chunk may claim more bytes than there are.
        // It also keeps pos from being moved past the end by a false size.
        if (size > available) return fail("chunk runs past the end");
        // Chunks are padded to an even length: a body of 5 bytes starting at 20 puts the next
        // chunk at 26.
        pos = body + size + (size & 1u);
    }
    if (!format) return fail("no format chunk");
    if (format != 1) return fail("not PCM");
    if (channels != 1 && channels != 2) return fail("only mono and stereo are supported");
    if (bits != 8 && bits != 16) return fail("only 8 and 16 bit samples are supported");
    // A rate too large for int turned negative in the cast above, so the first half of the test
    // catches it.
    if (rate <= 0 || rate > 384000) return fail("bad sample rate");
    if (!data) return fail("no data chunk");
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
    // give 2 frames and 4 samples.
    const std::size_t frames = dataSize / frameBytes;
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 8-bit WAV samples are unsigned with silence at 128, so they are centred and scaled up:
        // 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
        if (bits == 16)
            samples[i] = static_cast<std::int16_t>(u16(data + 2 * i));
        else
            samples[i] = static_cast<std::int16_t>((static_cast<int>(data[i]) - 128) << 8);
    }
    return fromSamples(std::move(samples), channels, rate, std::move(name));
}

std::shared_ptr<AudioClip> AudioClip::fromFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        spdlog::warn("Sound file {} cannot be opened", path.string());
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromBytes(bytes, path.stem().string());
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& resourcePath) {
    // A cached clip is returned without touching the disk. Failures are not cached, so a missing
    // sound is looked for, and logged, again at every call.
    if (auto it = g_clipCache.find(resourcePath); it != g_clipCache.end()) return it->second;
    if (!safeResourcePath(resourcePath)) {
        spdlog::warn("Sound resource path '{}' refused", resourcePath);
        return nullptr;
    }
    auto path = Resources::root() / (resourcePath + ".wav");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        spdlog::warn("Sound '{}' not found under {}", resourcePath, Resources::root().string());
        return nullptr;
    }
    auto clip = fromFile(path);
    if (clip) {
        clip->m_name = std::filesystem::path(resourcePath).filename().string();
        g_clipCache[resourcePath] = clip;
    }
    return clip;
}

// Drops only the cache's share: a clip still held by a source lives on, and the next load of its
// path decodes a new one.
void AudioClip::clearCache() { g_clipCache.clear(); }

unsigned AudioClip::buffer() {
    if (!deviceOpen()) return 0;
    // A buffer of the current opening is reused; otherwise a new one is made from m_data, which is
    // kept for that reason.
    if (m_buffer && m_bufferDevice == g_device.generation) return m_buffer;
    clearAlErrors();
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(b, m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_data.data(),
                 static_cast<ALsizei>(m_data.size() * sizeof(std::int16_t)), m_rate);
    // The id is given back and nothing is stored, so the next call tries again from the start.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        spdlog::warn("Sound '{}' could not be handed to the audio device", m_name);
        return 0;
    }
    m_buffer = b;
    m_bufferDevice = g_device.generation;
    // Through this list the last AudioSystem finds the buffers it has to delete. A clip enters it
    // once per opening, because later calls return early.
    g_clipsWithBuffers.push_back(this);
    return m_buffer;
}

// ---- sources ----

AudioSource::AudioSource() = default;

// Copies the settings but not the playback: the copy starts stopped, without one-shots and without
// a device id. Sharing the id would make both objects delete the same source. The copy joins
// g_sources only when it is attached.
AudioSource::AudioSource(const AudioSource& other)
    : Cloneable<AudioSource>(other),
      clip(other.clip),
      playOnAwake(other.playOnAwake),
      m_volume(other.m_volume),
      m_pitch(other.m_pitch),
      m_loop(other.m_loop),
      m_mute(other.m_mute) {}

AudioSource::~AudioSource() {
    releaseDevice();
    std::erase(g_sources, this);
}

void AudioSource::awake() {
    if (playOnAwake && clip) play();
}

void AudioSource::onAttach() {
    // The search keeps a repeated attach from listing the source twice, which would advance its
    // clock twice a frame.
    if (std::find(g_sources.begin(), g_sources.end(), this) == g_sources.end()) g_sources.push_back(this);
}

void AudioSource::onDetach() {
    stop();
    releaseDevice();
    std::erase(g_sources, this);
}

// Gives the source's device voice, making it on first use in this opening. It returns 0 without a
// device or a free voice, and callers then rely on the state kept by the clock.
unsigned AudioSource::ensureSource() {
    if (!deviceOpen()) return 0;
    if (m_source && m_sourceDevice == g_device.generation) return m_source;
    clearAlErrors();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) {
        spdlog::warn("No free audio source on the device");
        return 0;
    }
    // Both fields must be set before applySettings, which returns at once for a source that has no
    // id of the current opening.
    m_source = s;
    m_sourceDevice = g_device.generation;
    applySettings();
    return m_source;
}

void AudioSource::applySettings() {
    if (!m_source || m_sourceDevice != g_device.generation || !deviceOpen()) return;
    // Reaches the main voice only; one-shots already playing keep the gain and pitch they started
    // with.
    alSourcef(m_source, AL_GAIN, m_mute || m_pitch <= 0 ? 0.f : m_volume);
    // OpenAL cannot hold a sound still; a pitch of 0 crawls silently instead.
    alSourcef(m_source, AL_PITCH, std::clamp(m_pitch, 1e-3f, 10.f));
    alSourcei(m_source, AL_LOOPING, m_loop ? AL_TRUE : AL_FALSE);
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);  // 2D: no position, no attenuation
    clearAlErrors();
}

// Gives back the device voices while keeping the logical state, so playback can go on without a
// device. It must run before the device closes, since afterwards the ids can no longer be deleted.
void AudioSource::releaseDevice() {
    if (deviceOpen() && m_sourceDevice == g_device.generation) {
        if (m_source) {
            alSourceStop(m_source);
            alDeleteSources(1, &m_source);
        }
        for (auto& o : m_oneShots)
            if (o.source) {
                alSourceStop(o.source);
                alDeleteSources(1, &o.source);
            }
        clearAlErrors();
    }
    // Whatever played on the device goes on by the clock.
    if (m_source) m_playing = m_playing && (m_loop || m_position < (clip ? clip->length() : 0));
    m_source = 0;
    m_sourceDevice = 0;
    for (auto& o : m_oneShots) o.source = 0;
}

void AudioSource::setVolume(float v) {
    // NaN would pass through clamp unchanged, so anything not finite becomes 0 first.
    m_volume = std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f);
    applySettings();
}

void AudioSource::setPitch(float p) {
    m_pitch = std::isfinite(p) ? std::max(0.f, p) : 0.f;
    applySettings();
}

void AudioSource::setLoop(bool on) {
    m_loop = on;
    applySettings();
}

void AudioSource::setMute(bool on) {
    m_mute = on;
    applySettings();
}

void AudioSource::play() {
    if (!clip) {
        spdlog::debug("An audio source without a clip was told to play");
        return;
    }
    // The clock's state is set before the device is tried, so the clip counts as playing even when
    // no voice can be had.
    m_playing = true;
    m_paused = false;
    m_position = 0;
    if (unsigned s = ensureSource()) {
        unsigned b = clip->buffer();
        // OpenAL refuses a new buffer on a playing or paused source, so it is stopped first; that
        // also makes a restart begin at zero.
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
        applySettings();
        alSourcePlay(s);
        clearAlErrors();
    }
}

void AudioSource::stop() {
    m_playing = false;
    m_paused = false;
    m_position = 0;
    // The main voice is only stopped and kept for the next play, while the one-shot voices below
    // are deleted.
    if (m_source && m_sourceDevice == g_device.generation && deviceOpen()) alSourceStop(m_source);
    for (auto& o : m_oneShots)
        if (o.source && m_sourceDevice == g_device.generation && deviceOpen()) {
            alSourceStop(o.source);
            alDeleteSources(1, &o.source);
        }
    m_oneShots.clear();
    clearAlErrors();
}

void AudioSource::pause() {
    // Only a playing source can become paused, so a later unPause cannot start one that was
    // stopped. One-shots are not paused.
    if (!isPlaying()) return;
    m_paused = true;
    if (m_source && m_sourceDevice == g_device.generation && deviceOpen()) alSourcePause(m_source);
}

void AudioSource::unPause() {
    if (!m_paused) return;
    m_paused = false;
    if (m_source && m_sourceDevice == g_device.generation && deviceOpen()) alSourcePlay(m_source);
}

// While the source holds a voice the device is asked, so a clip that has just ended is noticed
// without waiting for advanceClock. Otherwise the clock's state answers.
bool AudioSource::isPlaying() const {
    if (m_source && m_sourceDevice == g_device.generation && deviceOpen()) {
        ALint state = AL_STOPPED;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    return m_playing && !m_paused;
}

float AudioSource::time() const {
    if (m_source && m_sourceDevice == g_device.generation && deviceOpen()) {
        ALfloat t = 0;
        alGetSourcef(m_source, AL_SEC_OFFSET, &t);
        return t;
    }
    return m_position;
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) return;
    OneShot o{0, oneShot, oneShot->length()};
    // The one-shot plays on a voice of its own, yet ensureSource is needed: it sets
    // m_sourceDevice, by which the other methods judge whether the one-shots' ids are valid too.
    if (ensureSource()) {
        clearAlErrors();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() == AL_NO_ERROR) {
            alSourcei(s, AL_BUFFER, static_cast<ALint>(oneShot->buffer()));
            // The product is capped at full volume: a volume of 0.5 with a scale of 3 gives 1, not
            // 1.5.
            alSourcef(s, AL_GAIN, m_mute || m_pitch <= 0 ? 0.f : std::clamp(m_volume * volumeScale, 0.f, 1.f));
            alSourcef(s, AL_PITCH, std::clamp(m_pitch, 1e-3f, 10.f));
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcePlay(s);
            o.source = s;
        }
        clearAlErrors();
    }
    // Kept even when no voice was made: advanceClock then counts down its remaining time and drops
    // it.
    m_oneShots.push_back(std::move(o));
}

void AudioSource::advanceClock(float seconds) {
    // A hidden object is silent; shown again, a play-on-awake source starts over.
    const bool active = gameObject().activeInHierarchy();
    // m_hidden remembers the last frame, so stop and the restart happen once at each change and
    // not in every frame.
    if (!active && !m_hidden) {
        m_hidden = true;
        stop();
    } else if (active && m_hidden) {
        m_hidden = false;
        if (playOnAwake && clip && !isPlaying()) play();
    }
    const bool onDevice = m_source && m_sourceDevice == g_device.generation && deviceOpen();
    // One-shots: finished ones go.
    std::erase_if(m_oneShots, [&](OneShot& o) {
        if (o.source && onDevice) {
            ALint state = AL_STOPPED;
            alGetSourcei(o.source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) return false;
            alDeleteSources(1, &o.source);
            return true;
        }
        // Without a voice the length is counted down at the source's pitch: 0.5 s at pitch 2 loses
        // 0.2 per 0.1 s frame and is gone in the third.
        o.remaining -= seconds * m_pitch;
        return o.remaining <= 0;
    });
    if (onDevice) {
        // A paused voice does not report playing, so m_paused is added to keep it alive. Copying
        // state and position here each frame is what lets releaseDevice hand over to the clock.
        m_playing = isPlaying() || m_paused;
        m_position = time();
        return;
    }
    if (!m_playing || m_paused || !clip) return;
    m_position += seconds * m_pitch;
    const float len = clip->length();
    if (m_position >= len) {
        // A loop keeps the overshoot: 2.2 s into a 2 s clip continues at 0.2. An empty clip cannot
        // loop, since fmod by zero gives no number, so it ends instead.
        if (m_loop && len > 0)
            m_position = std::fmod(m_position, len);
        else
            m_playing = false, m_position = 0;
    }
}

// ---- Audio ----

void Audio::stopAll() {
    // A copy is walked, so a change to g_sources during the loop cannot invalidate the iteration.
    auto sources = g_sources;
    for (auto* s : sources) s->stop();
}

std::size_t Audio::sourceCount() { return g_sources.size(); }

std::size_t Audio::playingCount() {
    std::size_t n = 0;
    // Counts sources whose main clip plays; one-shots are not included.
    for (auto* s : g_sources) n += s->isPlaying();
    return n;
}

std::string Audio::deviceKind() { return g_device.kind; }
std::string Audio::deviceName() { return g_device.name; }

void Audio::setMasterVolume(float v) {
    // Stored even without a device; the constructor applies it when one opens.
    g_device.masterVolume = std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f);
    if (deviceOpen()) alListenerf(AL_GAIN, g_device.masterVolume);
}

float Audio::masterVolume() { return g_device.masterVolume; }

// ---- the system ----

AudioSystem::AudioSystem(Mode mode) : m_mode(mode) {
    // The first system's mode decides for all that share the device; later ones only add to the
    // count.
    if (g_device.users++ > 0) return;  // already open for another engine
    bool open = false;
    // The loopback device needs no sound system: unless told otherwise, OpenAL then leaves the
    // system's outputs alone instead of loading and probing each of them at its first call.
    if (mode == Mode::Loopback) ::setenv("ALSOFT_DRIVERS", "null", 0);
    if (mode == Mode::Default) open = openDefault();
    // Reached directly in Loopback mode, and as the fallback when the default output cannot be
    // opened.
    if (!open && mode != Mode::None) open = openLoopback();
    if (open) {
        alListenerf(AL_GAIN, g_device.masterVolume);
        spdlog::info("Audio on {} device '{}'", g_device.kind, g_device.name);
    } else if (mode != Mode::None) {
        spdlog::warn("No audio device could be opened; the game runs without sound");
    }
}

AudioSystem::~AudioSystem() {
    if (--g_device.users > 0) return;
    if (!deviceOpen()) return;
    // Sources go before buffers, because OpenAL does not delete a buffer still attached to a
    // source.
    for (auto* s : g_sources) s->releaseDevice();
    for (auto* c : g_clipsWithBuffers) {
        alDeleteBuffers(1, &c->m_buffer);
        c->m_buffer = 0;
    }
    g_clipsWithBuffers.clear();
    closeDevice();
}

void AudioSystem::afterUpdate() {
    // Unscaled time, so sound keeps running when the game's time scale is 0.
    float dt = Engine::hasCurrent() ? Engine::current().time().unscaledDeltaTime : 0.f;
    if (g_device.render && deviceOpen() && dt > 0) {
        // The loopback device mixes exactly as much sound as the frame lasted (at most a second).
        auto frames = static_cast<std::size_t>(std::lround(std::min(dt, 1.f) * static_cast<float>(g_device.frequency)));
        // Two samples per stereo frame: 1/60 s at 44100 Hz is 735 frames, or 1470 samples.
        m_scratch.resize(frames * 2);
        if (frames) g_device.render(g_device.device, m_scratch.data(), static_cast<ALCsizei>(frames));
    }
    auto sources = g_sources;
    for (auto* s : sources) s->advanceClock(dt);
}

}  // namespace engine
