// The Random module: candidates, the switch to the next display and its timer.
//
// The switch runs inside the module's Draw, on the animation thread, while the frame loop is
// walking the last list (Random is type 18); it only frees and rebuilds the lists before it,
// so the walk stays valid. The Random list itself is set aside while another display loads,
// because loading empties every list.
#include "displays/random_module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "displays/context.h"
#include "displays/display_file.h"
#include "displays/display_switch.h"
#include "engine/controls.h"
#include "engine/frame_loop.h"
#include "platform/file_lists.h"
#include "platform/text.h"

namespace velmo {

namespace {

// The loops below include this type, while AdjustDurations is given one more because it takes a
// count. Random lies beyond it, so they leave the running module's list alone.
constexpr int kLastDisplayedType = static_cast<int>(ModuleType::Sequencer);

bool IsPlayerDisplay(const Context& ctx, const char* name) {
  // A display with either section would bring in another player, so it is never accepted as a
  // pick.
  return DisplayHasSection(ctx, name, "Random") != 0 ||
         DisplayHasSection(ctx, name, "Sequencer") != 0;
}

bool ContainsMarker(const char* name) {
  // The tests stop at the first mismatch, so a name ending in "[" is not read past its terminating
  // zero. "Waves [s]" matches.
  for (const char* p = name; p[0] != '\0'; ++p)
    if (p[0] == '[' && (p[1] == 'S' || p[1] == 's') && p[2] == ']') return true;
  return false;
}

// Either sound-synchronised flag of the block, or no analyser at all.
int32_t LoadedDisplayFollowsSound(const Context& ctx) {
  const SoundBlock& b = ctx.Sound();
  return (b.displaySoundFlag != 0 || b.soundNeeded != 0 || b.soundActive == 0) ? 1 : 0;
}

void FreeRunningModules(Context& ctx) {
  for (int t = 0; t <= kLastDisplayedType; ++t) {
    // Each module's free operation runs while its record still exists; only then is the list
    // released. Records with incomplete operations skip the call but are released too.
    for (ModuleRecord* r = ctx.lists.heads[t].get(); r != nullptr; r = r->next.get())
      if (r->ops.Complete()) r->ops.free(r);
    FreeModuleList(ctx.lists, TypeAt(t));
  }
}

void StartLoadedModules(Context& ctx) {
  for (int t = 0; t <= kLastDisplayedType; ++t)
    for (ModuleRecord* r = ctx.lists.heads[t].get(); r != nullptr; r = r->next.get()) {
      if (!r->ops.Complete()) continue;
      // Clamping comes first so that allocate and initialize both work with control values already
      // brought into range.
      ClampControls(r);
      r->ops.allocate(r);
      r->ops.initialize(r);
    }
}

// Loads a display with the Random list set aside, so that loading never releases the
// running Random module; Random records the file may bring are dropped.
void LoadBesideRandomList(Context& ctx, int32_t mode) {
  const size_t random = Index(ModuleType::Random);
  std::unique_ptr<ModuleRecord> kept = std::move(ctx.lists.heads[random]);
  // Drawing of the Random type stays off until SwitchToNextDisplay turns it on again, after the
  // new modules have started.
  ctx.lists.drawingEnabled[random] = 0;
  PickNextDisplay(ctx, mode);
  FitPlanesToVideoMode(ctx);
  FreeModuleList(ctx.lists, ModuleType::Random);
  ctx.lists.heads[random] = std::move(kept);
}

void RememberSettingsOnce(Context& ctx) {
  RandomPlayer& p = ctx.displays.player;
  // Later switches must not store these again, because by then the settings may hold values
  // brought by a loaded display.
  if (p.remembered) return;
  p.remembered = 1;
  p.showInfo = ctx.settings.showInfo;
  p.showName = ctx.settings.showName;
  p.priority = ctx.settings.priority;
}

void RestoreRememberedSettings(Context& ctx) {
  const RandomPlayer& p = ctx.displays.player;
  ctx.settings.showInfo = p.showInfo;
  ctx.settings.showName = p.showName;
  ctx.settings.priority = p.priority;
}

uint32_t SecondsToMs(int32_t seconds) {
  // The product is formed in 64 bits: 5,000,000 seconds would overflow 32 bits and is held at
  // UINT32_MAX, while negative seconds give 0.
  return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{seconds} * 1000, 0, UINT32_MAX));
}

uint32_t PeriodWithOverride(int64_t periodMs, int32_t durationMod) {
  // 16000 ms with a modifier of 5 gives 21000; with -20 the sum is -4000 and is raised to 1000, so
  // switches stay at least a second apart.
  int64_t ms = periodMs + static_cast<int64_t>(durationMod) * 1000;
  return static_cast<uint32_t>(std::clamp<int64_t>(ms, 1000, UINT32_MAX));
}

// One attempt at candidate `index`; true when the pick is done.
bool TryCandidate(Context& ctx, uint32_t index, int32_t mode) {
  RandomPlayer& p = ctx.displays.player;
  Candidate& c = p.candidates[index];
  // Whether a display follows sound is learned only by loading it, so a first try in sound-only
  // mode may load a display and still reject it; the next accepted attempt loads over it.
  if (!c.tried) {
    c.tried = 1;
    if (IsPlayerDisplay(ctx, c.displayName)) {
      c.valid = 0;
      return false;
    }
    LoadDisplay(ctx, c.displayName);
    c.valid = 1;
    c.sound = LoadedDisplayFollowsSound(ctx);
    if (mode == kPlaySequence) p.period = SecondsToMs(c.seconds);
    return mode != kPlaySoundOnly || c.sound == 1;
  }
  // A candidate tried before is judged from its stored flags, so an unsuitable one is turned down
  // without being loaded again.
  if (c.valid && (mode == kPlayAll || mode == kPlaySequence || c.sound == 1)) {
    LoadDisplay(ctx, c.displayName);
    if (mode == kPlaySequence) p.period = SecondsToMs(c.seconds);
    return true;
  }
  return false;
}

// Five operations of the module.

int32_t DefineRandomControls(ModuleRecord* r) {
  DefineControl(r, kSlotRandomMode, 0, "All/Sound Only", 1, 2, 1, 2, 2, kSourceSet, 10, 0);
  DefineControl(r, kSlotMorphRate, 4, "Morph Rate", 1, 64, 1, 64, 12, kSourceSet, 10, 0);
  DefineControl(r, kSlotRandomOrder, -1, "Random Order", 0, 1, 0, 1, 1, kSourceSet, 10, 0);
  DefineControl(r, kSlotDuration, 2, "Duration", 1, 1000, 1, 1000, 16, kSourceSet, 10, 0);
  DefineControl(r, kSlotStrength, 9, "Strength", -10, 10, -10, 10, 1, kSourceSet, 10, 0);
  return 1;
}

int32_t AllocateRandom(ModuleRecord* r) {
  // Initialize picks from this list, so allocate has to run first.
  BuildCandidates(ProgramOf(EngineOf(*r)), r->controls.value[kSlotRandomMode]);
  return 1;
}

int32_t DrawRandom(ModuleRecord* r) {
  Context& ctx = ProgramOf(EngineOf(*r));
  if (DeadlinePassed(ctx, ctx.displays.player.nextSwitch)) SwitchToNextDisplay(r);
  return 0;
}

int32_t FreeRandom(ModuleRecord* r) {
  ProgramOf(EngineOf(*r)).displays.player.candidates.clear();
  // clear alone would keep the vector's capacity; this asks for the memory back as well.
  ProgramOf(EngineOf(*r)).displays.player.candidates.shrink_to_fit();
  return 1;
}

}  // namespace

void BuildCandidates(Context& ctx, int32_t mode) {
  RandomPlayer& p = ctx.displays.player;
  p.candidates.clear();
  p.current = 0;
  if (mode == kPlaySequence) {
    for (const SequenceItem& item : ctx.displays.sequence.items) {
      // Sequence items are filtered here and keep the sequence's order and duplicates; saved
      // displays are filtered only when TryCandidate first meets them.
      if (IsPlayerDisplay(ctx, item.displayName)) continue;
      Candidate c{};
      CopyText(c.displayName, item.displayName);
      c.seconds = item.seconds;
      p.candidates.push_back(c);
    }
    return;
  }
  std::string pattern = std::string(ctx.folders.settings) + "/*.VLM";
  for (const FileMatch& m : ListMatches(pattern)) {
    Candidate c{};
    // Drops the four characters of the extension: "Line.VLM" becomes "Line".
    CopyText(c.displayName, m.name.substr(0, m.name.size() - 4));
    c.seconds = 16;
    p.candidates.push_back(c);
  }
  std::sort(p.candidates.begin(), p.candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::strcmp(a.displayName, b.displayName) < 0;
  });
}

void SkipToMarkedDisplay(Context& ctx) {
  RandomPlayer& p = ctx.displays.player;
  uint32_t count = p.Count();
  if (count == 0) return;
  // The remainder keeps the start inside the list. With 5 candidates and current at 3, the search
  // visits 3, 4, 0, 1, 2.
  uint32_t start = p.current % count;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t i = (start + k) % count;
    if (ContainsMarker(p.candidates[i].displayName)) {
      p.current = i;
      return;
    }
  }
}

void PickNextDisplay(Context& ctx, int32_t mode) {
  RandomPlayer& p = ctx.displays.player;
  // An empty list would make the remainders below divide by zero; nothing is loaded in that case.
  if (p.Count() == 0) return;
  for (int attempt = 0; attempt < kPickAttempts; ++attempt) {
    uint32_t index;
    if (p.inOrder) {
      if (mode == kPlaySoundOnly) SkipToMarkedDisplay(ctx);
      index = p.current % p.Count();
      // The position moves on before the candidate is tried, so a rejected one is not met again at
      // once. With 3 candidates, index 2 is followed by 0.
      p.current = index + 1 >= p.Count() ? 0 : index + 1;
    } else {
      // The cast comes before the remainder so that a negative random number cannot give a
      // negative index.
      index = static_cast<uint32_t>(ctx.random.Next()) % p.Count();
    }
    if (TryCandidate(ctx, index, mode)) return;
  }
}

int32_t SwitchToNextDisplay(ModuleRecord* record) {
  Context& ctx = ProgramOf(EngineOf(*record));
  RandomPlayer& p = ctx.displays.player;
  // This reference stays valid through the whole switch because the Random list is set aside and
  // not freed.
  const ControlTable& c = record->controls;
  RandomizeControls(ctx, record);
  AnimateControls(ctx, record);
  p.mode = c.value[kSlotRandomMode];
  // The control asks for random order, the player stores the opposite: a value of 1 gives inOrder
  // 0.
  p.inOrder = c.value[kSlotRandomOrder] == 0 ? 1 : 0;
  p.period = SecondsToMs(c.value[kSlotDuration]);
  RememberSettingsOnce(ctx);
  FreeRunningModules(ctx);
  // The cross-fade starts before the next display is loaded, while the old picture is still there
  // to fade from.
  StartCrossFade(ctx, c.value[kSlotMorphRate]);
  if (p.mode == kPlaySequence) p.inOrder = ctx.displays.sequence.orderedPlay;
  LoadBesideRandomList(ctx, p.mode);
  const int32_t durationMod = ctx.settings.durationMod;
  AdjustDurations(ctx.lists, durationMod, kLastDisplayedType + 1);
  // The modifier is applied after the pick, since in sequence mode the pick replaces the period
  // with the item's own seconds.
  p.period = PeriodWithOverride(p.period, durationMod);
  StartLoadedModules(ctx);
  ctx.lists.drawingEnabled[Index(ModuleType::Random)] = 1;
  RestoreRememberedSettings(ctx);
  // The clock is read after loading and starting, so a slow load does not shorten the time the
  // display is shown.
  p.nextSwitch = ctx.Now() + p.period;
  return 1;
}

// SwitchToNextDisplay takes the initialize place, so starting the module shows a first display at
// once, before any deadline is tested.
VELMO_REGISTER_MODULE(Random, ModuleOps{DefineRandomControls, DrawRandom, AllocateRandom,
                                        SwitchToNextDisplay, FreeRandom});

}  // namespace velmo
