#!/usr/bin/env python3
"""Writes the seed corpora of the wavsound and adpcm_decode fuzz targets from
the sound fixtures (tests/data/sound/, made by make_sound.py there), cut short.

wavsound seeds: a byte of play settings (buffer size, read step, target
format, mode), then a WAV file. adpcm_decode seeds: a byte choosing a split
and a block size, then codes.

    python3 fuzz/corpus/make_sound_seeds.py
"""
import os
import struct

import seeds

DATA = os.path.join(seeds.HERE, "..", "..", "tests", "data", "sound")


def fixture(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def shortened(wav, keep):
    """The WAV with its data chunk cut to keep bytes (size field included)."""
    at = wav.index(b"data")
    data = wav[at + 8:at + 8 + keep]
    head = wav[:at] + b"data" + struct.pack("<I", len(data))
    out = head + data
    return out[:4] + struct.pack("<I", len(out) - 8) + out[8:]


def main():
    cases = [
        ("pcm16", 0x00, shortened(fixture("pcm16_plain.wav"), 600)),
        ("pcm16_list_stream", 0x15, shortened(fixture("pcm16_list.wav"), 900)),
        ("odd_chunk_set", 0xA6, shortened(fixture("odd_chunk.wav"), 500)),
        ("stereo8", 0x3B, shortened(fixture("pcm8_stereo.wav"), 700)),
        ("adpcm_stream", 0x45, shortened(fixture("adpcm.wav"), 300)),
        ("adpcm_generic", 0xF9, shortened(fixture("adpcm.wav"), 200)),
        ("long_data", 0x52, fixture("long_data.wav")[:1044]),
        ("bad_3ch", 0x00, fixture("bad_3ch.wav")[:200]),
        ("bad_adpcm8", 0x00, fixture("bad_adpcm8.wav")[:120]),
    ]
    for name, settings, wav in cases:
        seeds.write("wavsound", name, bytes([settings]) + wav)
    seeds.write("adpcm_decode", "tone", bytes([100]) + fixture("tone.ima")[:1500])
    seeds.write("adpcm_decode", "noise", bytes([7]) + fixture("noise.ima")[:700])
    seeds.write("adpcm_decode", "empty", bytes([200]))
    seeds.write("adpcm_decode", "one", bytes([255, 0x70]))


if __name__ == "__main__":
    main()
