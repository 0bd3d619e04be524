// A WAV file comes from the CD and decides how a sound reads, buffers and
// renders. Input: one byte of play settings, then the file's bytes. A file
// is refused or played; playing renders no more than asked, writes nothing
// past the frames asked for, and ends.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support.h"
#include "sound/sound.h"
#include "tests/sound/testconv.h"

namespace {

using fuzz::Check;

using soundtest::Converter;

constexpr u32 kBufferSizes[4] = {0, 64, 1000, 32000};
constexpr u32 kReadSteps[4] = {0xFFFFFFFF, 1, 7, 333};
constexpr SoundFormat kTargets[8] = {
    MakeSoundFormat(22050, 16, 1), MakeSoundFormat(11025, 8, 1), MakeSoundFormat(44100, 16, 2),
    MakeSoundFormat(22050, 8, 2),  MakeSoundFormat(16000, 16, 1), MakeSoundFormat(8000, 8, 2),
    MakeSoundFormat(45000, 16, 1), MakeSoundFormat(4000, 16, 2),
};

// Plays the sound from the start, buffer by buffer; answers the frames rendered.
u32 Play(CFileSound& s, Converter& conv, u32 mode, u32 length)
{
    constexpr u32 kFrames = 256, kGuard = 64;
    const u32 stride = mode == SCM_OUT ? BytesPerFrame(conv.dwDstFormat) : 4 * SoundChannels(conv.dwDstFormat);
    std::vector<u8> buf((kFrames + kGuard) * 8);
    u32 pos = 0;
    while (pos < length) {
        const u32 n = std::min(kFrames, length - pos);
        std::memset(buf.data(), 0xA5, buf.size());
        s.Fill();
        const u32 got = s.Mix(buf.data(), pos, n, &conv, mode);
        Check(got <= n);
        for (size_t i = static_cast<size_t>(n) * stride; i < buf.size(); ++i)
            Check(buf[i] == 0xA5);
        pos += got;
        if (got < n)
            break;
    }
    return pos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x10000)
        return 0;
    const u8 settings = data[0];
    std::unique_ptr<CMemFile> file(fuzz::MemFileOf(data + 1, size - 1, static_cast<u32>(size - 1)));
    if (!file)
        return 0;
    ERR err = ERR_NOERR;
    std::unique_ptr<CFileSound> sound(CreateWavSound(file.get(), kBufferSizes[settings & 3], &err));
    if (!sound) {
        Check(err != ERR_NOERR);
        return 0;
    }
    Check(err == ERR_NOERR && sound->m_bReady);
    sound->m_dwReadStep = kReadSteps[(settings >> 2) & 3];
    const SoundFormat target = kTargets[(settings >> 4) & 7];
    const u32 length = sound->GetLength(target);
    // Keep a run short whatever rate the header claims.
    if (length > 200000)
        return 0;
    Converter conv(target, sound->m_dwFormat, settings & 0x80 ? 3000 : 4096);
    const u32 mode = settings & 0x80 ? SCM_SET : SCM_OUT;

    // Twice from the start, as a looping channel plays.
    const u32 first = Play(*sound, conv, mode, length);
    sound->Seek(target, 0);
    Check(Play(*sound, conv, mode, length) == first);

    // Elsewhere, after a pause, with another mode.
    sound->Seek(target, length / 3);
    std::vector<u8> sums(4 * 2 * 300);
    Check(sound->Suspend() == ERR_NOERR);
    Check(sound->Mix(sums.data(), length / 3, 1, &conv, SCM_ADD) == 0);
    Check(sound->Resume() == ERR_NOERR);
    Check(sound->Mix(sums.data(), length / 3, 300, &conv, SCM_ADD) <= 300);
    return 0;
}
