// Picking files for modules (see file_pick.h).
#include "engine/file_pick.h"

#include <vector>

#include "engine/engine.h"
#include "platform/file_lists.h"
#include "platform/text.h"

namespace velmo {

int32_t PickFile(Engine& ctx, const char* pattern, char* buffer, int32_t atRandom) {
  std::vector<FileMatch> matches = ListMatches(pattern);
  if (matches.empty()) {
    buffer[0] = '\0';
    return 0;
  }
  // The turn counter advances before use: with 3 matches and fileListTurn at 2, (2 + 1) % 3 gives
  // index 0.
  uint32_t count = static_cast<uint32_t>(matches.size());
  uint32_t index =
      atRandom ? static_cast<uint32_t>(ctx.random.Next()) % count : (ctx.fileListTurn + 1) % count;
  // A random pick is stored as well, so the next pick in turn continues after it.
  ctx.fileListTurn = index;
  CopyText(buffer, kPathSize, matches[index].path);
  return 1;
}

}  // namespace velmo
