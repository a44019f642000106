// Finding and loading libvelmo-video.so. The library stays loaded until the process ends:
// FFmpeg's libraries register nothing to undo, and a writer's code must outlive the writer.
#include "platform/video_output.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/program_files.h"

namespace velmo {

namespace {

namespace fs = std::filesystem;

// Recognises video paths by their extension and makes frame writers by trying two library
// locations, resolving the factory symbol and calling it. A failure at any step gives null and
// sets the error text, which success leaves untouched.
constexpr const char* kLibrary = "libvelmo-video.so";
using WriterNew = FrameWriter* (*)(const char*, uint32_t, const char*, char*, size_t);

}  // namespace

bool IsVideoPath(const std::string& path) {
  // Only the last suffix counts, dot included: "a.b.MP4" gives ".mp4", while a file named just
  // ".mp4" has no extension and is refused.
  std::string ext = fs::path(path).extension().string();
  // The unsigned char cast keeps bytes from 0x80 from reaching tolower as negative values, which
  // is undefined.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mkv" || ext == ".mp4" || ext == ".webm";
}

std::unique_ptr<FrameWriter> MakeVideoWriter(const std::string& path, uint32_t frameMs,
                                             const std::string& audioPath, std::string* error) {
  const fs::path folder = ProgramFolder();
  std::vector<fs::path> candidates;
  if (!folder.empty()) candidates = {folder / kLibrary, folder.parent_path() / "lib" / kLibrary};
  void* handle = nullptr;
  std::string why = "not found beside the program";
  for (const fs::path& c : candidates) {
    std::error_code ec;
    if (!fs::exists(c, ec)) continue;
    // RTLD_NOW makes unresolved functions fail here, where the next candidate can still be tried,
    // not in mid-render.
    handle = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    // A load failure outranks "not found"; a later candidate that is merely absent leaves it
    // standing.
    why = dlerror();
  }
  if (handle == nullptr) {
    *error = std::string("videos cannot be written: ") + kLibrary + ": " + why;
    return nullptr;
  }
  auto make = reinterpret_cast<WriterNew>(dlsym(handle, "velmo_video_writer_new"));
  if (make == nullptr) {
    *error = std::string(kLibrary) + " has no entry point velmo_video_writer_new";
    return nullptr;
  }
  char reason[512] = {};
  FrameWriter* writer = make(path.c_str(), frameMs, audioPath.c_str(), reason, sizeof reason);
  if (writer == nullptr) *error = reason;
  return std::unique_ptr<FrameWriter>(writer);
}

}  // namespace velmo
