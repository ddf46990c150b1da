// Test fixture: short tone files in compressed formats, encoded with FFmpeg.
#pragma once

#include <string>

// Encodes `seconds` of a 440 Hz tone into `path` with the container and codec
// named (e.g. "flac"/"flac", "mp3"/"libmp3lame", "ogg"/"libvorbis"); false
// when this FFmpeg cannot.
bool writeToneFile(const std::string& path, const char* container, const char* codec, double seconds,
                   int sampleRate, int channels);
