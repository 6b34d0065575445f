// A RIFF WAVE file of PCM: the format record and the samples as they came.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <mmreg.h>

bool WriteWaveFile(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& pcm);
