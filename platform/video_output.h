// Video files (.mkv, .mp4, .webm) for the render: encoded with FFmpeg's libraries, which live
// in a library of their own (libvelmo-video.so beside the program, or in ../lib from it)
// loaded only when a render writes a video, so no other run of the program maps FFmpeg.
//
// The writer encodes every frame at 1000 / frameMs frames per second and, with a song, muxes
// its audio in step: after frame k the audio runs to (k + 1) x frameMs, cut or padded with
// silence so that both streams last exactly frames x frameMs.
//   .mkv   H.264 (x264) + FLAC     .mp4   H.264 (x264) + AAC     .webm  VP9 + Opus
// Even sizes are encoded 4:2:0, odd sizes 4:4:4. The files carry no encoder version or time
// stamp, so the same frames and song give the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/frame_writers.h"

namespace velmo {

// True for a path ending in .mkv, .mp4 or .webm (any case).
bool IsVideoPath(const std::string& path);

// Loads the video library and makes a writer; null with the reason. `audioPath` empty: no
// audio stream.
std::unique_ptr<FrameWriter> MakeVideoWriter(const std::string& path, uint32_t frameMs,
                                             const std::string& audioPath, std::string* error);

}  // namespace velmo

// The video library's entry point (C linkage, looked up with dlsym). Returns a writer the
// caller owns and deletes, or null with the reason copied into error[0..errorSize).
extern "C" velmo::FrameWriter* velmo_video_writer_new(const char* path, uint32_t frameMs,
                                                      const char* audioPath, char* error,
                                                      size_t errorSize);
