#!/usr/bin/env python3
"""Writes the sound fixtures in tests/data/sound/.

Samples are made here with a fixed generator; sox and ffmpeg wrap and code
them, so the WAV headers and the ADPCM codes come from tools that know these
formats independently of the library.

ADPCM: ffmpeg's adpcm_ima_ssi codec reads and writes the same code stream as
the program's ADPCM variant (4-bit IMA codes, high nibble first, no block
headers, predictor and index from 0). ffmpeg stores it in a KVAG file: the 14
bytes "KVAG", u32 data size, u32 rate, u16 stereo, then the codes.

Outputs:
    tone.raw          8000 16-bit mono samples: tones, noise, full-scale steps, silence
    tone.ima          ffmpeg's codes for tone.raw
    tone.ima.raw      ffmpeg's decode of tone.ima
    noise.ima         2000 random code bytes (every code, clamping at both ends)
    noise.ima.raw     ffmpeg's decode of noise.ima
    pcm16_sox.wav     tone.raw at 22050 Hz 16-bit mono, written by sox
    pcm16_plain.wav   the same written by ffmpeg -bitexact (a plain 44-byte header)
    pcm16_list.wav    the same written by ffmpeg without -bitexact (a LIST chunk before "data")
    pcm8_stereo.wav   8000 Hz 8-bit stereo (stereo8.raw), written by sox
    adpcm.wav         tone.ima in the program's ADPCM WAV (format tag 0x104, 22050 Hz mono)
    odd_chunk.wav     tone.raw after an unknown chunk of 5 bytes and its padding byte (read alike by sox and ffmpeg)
    long_data.wav     a data chunk that claims 4000 bytes more than the file holds
    bad_48k.wav, bad_24bit.wav, bad_3ch.wav   refused formats, written by sox
    bad_adpcm8.wav    format tag 0x104 with 8 bits per sample
    obj_22k.wav       1600 ms at 22050 Hz 8-bit mono, written by sox (sound objects)
    obj_11k.wav       500 ms at 11025 Hz 8-bit mono, written by sox (a rate the mixer converts)

    python3 tests/data/sound/make_sound.py
"""
import math
import os
import random
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def out(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def run(*args):
    subprocess.run(args, check=True)


def tone_samples():
    r = random.Random(16)
    s = []
    for i in range(8000):
        part = i // 1000
        if part == 0:
            v = 9000 * math.sin(i * 0.07)
        elif part == 1:
            v = 3000 * math.sin(i * 0.9) + r.randint(-2000, 2000)
        elif part == 2:
            v = 32767 if (i // 37) % 2 else -32768  # steps that drive the index up and the predictor to its ends
        elif part == 3:
            v = 0
        elif part == 4:
            v = r.randint(-32768, 32767)
        elif part == 5:
            v = 20000 * math.sin(i * 0.01) * math.sin(i * 0.3)
        elif part == 6:
            v = (i % 50) * 600 - 15000
        else:
            v = 200 * math.sin(i * 0.2)
        s.append(max(-32768, min(32767, int(v))))
    return struct.pack("<%dh" % len(s), *s)


def ramp8(frames):
    return bytes(128 + int(60 * math.sin(i * 0.12)) for i in range(frames))


def ffmpeg_encode(raw):
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, "in.raw"), os.path.join(d, "out.kvag")
        open(src, "wb").write(raw)
        run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "22050", "-ac", "1",
            "-i", src, "-c:a", "adpcm_ima_ssi", "-f", "kvag", dst)
        data = open(dst, "rb").read()
    assert data[:4] == b"KVAG" and struct.unpack("<I", data[4:8])[0] == len(data) - 14
    return data[14:]


def ffmpeg_decode(codes):
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, "in.kvag"), os.path.join(d, "out.raw")
        open(src, "wb").write(b"KVAG" + struct.pack("<IIH", len(codes), 22050, 0) + codes)
        run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "kvag", "-i", src, "-f", "s16le",
            "-c:a", "pcm_s16le", dst)
        return open(dst, "rb").read()


def sox_wav(name, raw, rate, bits, channels, encoding="signed-integer"):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.raw")
        open(src, "wb").write(raw)
        run("sox", "-t", "raw", "-r", str(rate), "-e", encoding, "-b", str(bits), "-c", str(channels), src,
            os.path.join(HERE, name))


def ffmpeg_wav(name, raw, bitexact):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.raw")
        open(src, "wb").write(raw)
        run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "22050", "-ac", "1",
            "-i", src, *(["-bitexact"] if bitexact else []), "-c:a", "pcm_s16le", os.path.join(HERE, name))


def peers_read(wav_bytes):
    """The samples sox and ffmpeg read from a 16-bit WAV file."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.wav")
        open(src, "wb").write(wav_bytes)
        by_sox = subprocess.run(["sox", src, "-t", "raw", "-"], check=True, capture_output=True).stdout
        by_ffmpeg = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", src, "-f", "s16le", "-"],
                                   check=True, capture_output=True).stdout
    return [by_sox, by_ffmpeg]


def wav(tag, channels, rate, bits, data, chunks=b"", data_size=None, avg=None, align=None):
    """A WAV file written field by field."""
    align = align if align is not None else channels * max(bits, 8) // 8
    avg = avg if avg is not None else rate * align
    fmt = struct.pack("<HHIIHH", tag, channels, rate, avg, align, bits)
    body = b"WAVEfmt " + struct.pack("<I", len(fmt)) + fmt + chunks
    body += b"data" + struct.pack("<I", len(data) if data_size is None else data_size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    tone = tone_samples()
    out("tone.raw", tone)
    codes = ffmpeg_encode(tone)
    out("tone.ima", codes)
    out("tone.ima.raw", ffmpeg_decode(codes))
    noise = bytes(random.Random(5).randrange(256) for _ in range(2000))
    out("noise.ima", noise)
    out("noise.ima.raw", ffmpeg_decode(noise))

    sox_wav("pcm16_sox.wav", tone, 22050, 16, 1)
    ffmpeg_wav("pcm16_plain.wav", tone, True)
    ffmpeg_wav("pcm16_list.wav", tone, False)
    stereo8 = bytes((128 + int(100 * math.sin(i * 0.05)) if i % 2 == 0 else (i * 7) % 256) for i in range(2 * 3001))
    out("stereo8.raw", stereo8)
    sox_wav("pcm8_stereo.wav", stereo8, 8000, 8, 2, "unsigned-integer")

    # The program's ADPCM WAV: the fmt fields of the 16-bit PCM it encodes.
    out("adpcm.wav", wav(0x104, 1, 22050, 16, codes, avg=44100, align=2))
    odd = wav(1, 1, 22050, 16, tone, chunks=b"junk" + struct.pack("<I", 5) + b"abcde\0")
    assert peers_read(odd) == [tone, tone]
    out("odd_chunk.wav", odd)
    out("long_data.wav", wav(1, 1, 22050, 16, tone, data_size=len(tone) + 4000))
    short = tone[:800]
    sox_wav("bad_48k.wav", short, 48000, 16, 1)
    sox_wav("bad_24bit.wav", short[:798], 22050, 24, 1)
    sox_wav("bad_3ch.wav", short[:798], 22050, 16, 3)
    out("bad_adpcm8.wav", wav(0x104, 1, 22050, 8, codes[:400]))

    # Sound objects measure their lengths and frames at the file's rate.
    sox_wav("obj_22k.wav", ramp8(22050 * 16 // 10), 22050, 8, 1, "unsigned-integer")
    sox_wav("obj_11k.wav", ramp8(11025 // 2 + 1), 11025, 8, 1, "unsigned-integer")


if __name__ == "__main__":
    main()
