// A RIFF WAVE file of PCM, written as the PCM arrives: the header first
// with the sizes open, the samples after it, then the sizes.
#pragma once

#include <cstdio>

#include <windows.h>
#include <mmreg.h>

// The largest PCM a RIFF file can hold: its sizes are 32-bit.
const unsigned long long kMaxWavePcmBytes = 0xFFFFFFFFull - 36;

// The header for format, with room for the sizes.
bool BeginWaveFile(FILE* out, const WAVEFORMATEX& format);
// The sizes, for cbPcm bytes written after the header; false when a write
// fails or cbPcm is more than a WAV file holds.
bool FinishWaveFile(FILE* out, unsigned long long cbPcm);
