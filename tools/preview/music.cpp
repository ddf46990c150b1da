// The preview's music: the script's music on our audio library, moved,
// paused and reloaded with the picture; while it plays, its position is the
// clock of the show, as in the player. Without a sound device the library's
// silent output keeps the same time; a preview without any output runs on
// the machine's clock.
#include <cstdio>

#include "audio/audio.h"
#include "preview.h"
#include "soundlib/soundlib.h"

static SndSystem* musicSystem;    // null when no output could be opened
static SndSound* musicSound;      // the last music that loaded, or null
static SndChannel* musicChannel;  // where it plays

// Reads the playing music's position; false when no music plays.
static bool readMusicPosition(uint32_t* ms) {
  return musicChannel && sndChannelGetPosition(musicChannel, ms, SND_TIMEUNIT_MS) == SND_OK;
}
bool (*previewMusicPosition)(uint32_t* ms) = readMusicPosition;  // tests may put a clock of their own here

bool openPreviewMusic() {
  SndSystem* system = nullptr;
  if (sndSystemCreate(&system) != SND_OK) return false;
  SndResult opened = sndSystemInit(system, 1, SND_INIT_NORMAL, nullptr);
  if (opened != SND_OK) {
    printf("vantor-preview: no sound output (%s); the show runs without music\n", sndResultText(opened));
    sndSystemRelease(system);
    return false;
  }
  musicSystem = system;
  return true;
}

bool loadPreviewMusic(const char* path) {
  if (!musicSystem || !path) return true;
  SndSound* sound = nullptr;
  SndResult created = sndSystemCreateStream(musicSystem, path, SND_LOOP_NORMAL, nullptr, &sound);
  SndChannel* channel = nullptr;
  if (created == SND_OK) created = sndSystemPlaySoundFrom(musicSystem, 0, sound, 0, true, &channel);
  if (created != SND_OK) {
    // The music that played before keeps playing.
    if (sound) sndSoundRelease(sound);
    snprintf(preview.problem, sizeof preview.problem, "%s: %s", path, musicProblem(path, created));
    return false;
  }
  if (musicSound) sndSoundRelease(musicSound);
  musicSound = sound;
  musicChannel = channel;
  return true;
}

void seekPreviewMusic(int32_t t, bool paused) {
  if (!musicChannel) return;
  sndChannelSetPaused(musicChannel, true);
  SndResult moved = sndChannelSetPosition(musicChannel, (uint32_t)(t < 0 ? 0 : t), SND_TIMEUNIT_MS);
  if (moved != SND_OK) {
    // Its file changed under it (rewritten in place): a music that cannot
    // start over would hold the show's clock, so the machine's clock takes
    // over until a reload brings music again.
    printf("vantor-preview: the music cannot play from %d ms (%s); the show goes on without it\n", (int)t,
           sndResultText(moved));
    sndSoundRelease(musicSound);
    musicSound = nullptr;
    musicChannel = nullptr;
    return;
  }
  sndChannelSetPaused(musicChannel, paused);
}

void closePreviewMusic() {
  if (musicSystem) sndSystemRelease(musicSystem);
  musicSystem = nullptr;
  musicSound = nullptr;
  musicChannel = nullptr;
}
