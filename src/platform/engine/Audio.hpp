#pragma once
// Sound with OpenAL Soft: clips decoded from WAV, sources on scene objects, and the system that
// opens the device.
//
// The device: the system's default output; when there is none (or ALSOFT_DRIVERS=null picks
// OpenAL's null output) the game still runs. Headless runs and tests mix into a loopback device that
// advances with the engine's clock, so nothing needs a sound card and a clip ends after its length
// in frame time. When OpenAL cannot open anything at all, sources keep their state by the clock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Object.hpp"

namespace engine {

// Decoded PCM samples (16-bit, mono or stereo).
class AudioClip {
public:
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // From the bytes of a PCM WAV file (8 or 16 bit, mono or stereo); nullptr with a log line when
    // the bytes are not one.
    static std::shared_ptr<AudioClip> fromBytes(const std::vector<std::uint8_t>& bytes, std::string name);
    static std::shared_ptr<AudioClip> fromFile(const std::filesystem::path& path);
    // "Sounds/click" → <resources>/Sounds/click.wav, loaded once and shared.
    static std::shared_ptr<AudioClip> load(const std::string& resourcePath);
    static void clearCache();
    // A clip made from samples (interleaved when stereo).
    static std::shared_ptr<AudioClip> fromSamples(std::vector<std::int16_t> samples, int channels, int sampleRate,
                                                  std::string name);

    const std::string& name() const { return m_name; }
    int channels() const { return m_channels; }
    int frequency() const { return m_rate; }
    std::size_t samples() const { return m_data.size() / static_cast<std::size_t>(m_channels); }  // frames
    float length() const { return static_cast<float>(samples()) / static_cast<float>(m_rate); }  // seconds
    const std::vector<std::int16_t>& data() const { return m_data; }

    // The OpenAL buffer of this clip on the open device (made on first use), 0 without a device.
    unsigned buffer();

private:
    AudioClip() = default;
    friend class AudioSystem;
    std::string m_name;
    int m_channels = 1;
    int m_rate = 44100;
    std::vector<std::int16_t> m_data;
    unsigned m_buffer = 0;
    std::uint64_t m_bufferDevice = 0;  // which opening of the device the buffer belongs to
};

// Plays a clip from a scene object. Hiding the object stops it; showing it again restarts a
// play-on-awake source.
class AudioSource : public Cloneable<AudioSource> {
public:
    AudioSource();
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    bool playOnAwake = false;

    float volume() const { return m_volume; }
    void setVolume(float v);  // 0 to 1
    float pitch() const { return m_pitch; }
    // 1 is the clip's own speed; 0 holds the sound still (silent). Negative values count as 0.
    void setPitch(float p);
    bool loop() const { return m_loop; }
    void setLoop(bool on);
    bool mute() const { return m_mute; }
    void setMute(bool on);

    void play();  // from the start (a playing clip restarts)
    void stop();  // also ends the one-shots
    void pause();
    void unPause();
    bool isPlaying() const;
    // Plays a clip over whatever this source plays, at volume × volumeScale.
    void playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.f);
    // Seconds into the clip.
    float time() const;

    void awake() override;
    void onAttach() override;
    void onDetach() override;

    // ---- used by the audio system ----
    void releaseDevice();
    void advanceClock(float seconds);

private:
    void applySettings();
    unsigned ensureSource();

    float m_volume = 1;
    float m_pitch = 1;
    bool m_loop = false;
    bool m_mute = false;
    // The state kept by the clock when no device plays the sound.
    bool m_playing = false;
    bool m_paused = false;
    float m_position = 0;
    unsigned m_source = 0;
    std::uint64_t m_sourceDevice = 0;
    struct OneShot {
        unsigned source;
        std::shared_ptr<AudioClip> clip;  // kept alive while it plays
        float remaining;
    };
    std::vector<OneShot> m_oneShots;
    bool m_hidden = false;  // its object was inactive at the last frame
};

class Audio {
public:
    // Stops every audio source of the game.
    static void stopAll();
    static std::size_t sourceCount();
    static std::size_t playingCount();
    // "default", "loopback" or "none".
    static std::string deviceKind();
    static std::string deviceName();
    static void setMasterVolume(float v);
    static float masterVolume();
};

// Opens the device for an engine. Several engines (tests) share one device.
class AudioSystem : public EngineSystem {
public:
    enum class Mode {
        Default,   // the system's default output, else loopback, else none
        Loopback,  // no sound card: mixes in memory at the engine's pace
        None,      // no OpenAL at all
    };
    explicit AudioSystem(Mode mode = Mode::Default);
    ~AudioSystem() override;

    void afterUpdate() override;
    Mode mode() const { return m_mode; }

private:
    Mode m_mode;
    std::vector<std::int16_t> m_scratch;
};

}  // namespace engine
