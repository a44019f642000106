/* velmo-host: a small program that embeds Velmo. It loads libvelmo.so at run time, looks up
 * the host entry points and shows the active display in an SDL window of its own, calling
 * DisplayAFrame once per window frame into a pixel buffer that SDL then shows.
 *
 *   velmo-host [LIBRARY] [--frames N]
 *
 * LIBRARY defaults to libvelmo.so beside the program; --frames ends after N frames (for
 * trying it without a person at the keyboard). Esc, q or closing the window end it. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "velmo/host.h"

typedef struct {
  VelmoInitializeSaver initialize;
  VelmoDisplayAFrame displayAFrame;
  VelmoCleanUpSaver cleanUp;
} VelmoApi;

static int LoadApi(const char *path, void **handle, VelmoApi *api) {
  *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (*handle == NULL) {
    fprintf(stderr, "velmo-host: cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  /* dlsym gives object pointers; POSIX guarantees they convert to function pointers. */
  *(void **)&api->initialize = dlsym(*handle, "InitializeSaver");
  *(void **)&api->displayAFrame = dlsym(*handle, "DisplayAFrame");
  *(void **)&api->cleanUp = dlsym(*handle, "CleanUpSaver");
  if (api->initialize == NULL || api->displayAFrame == NULL || api->cleanUp == NULL) {
    fprintf(stderr, "velmo-host: %s lacks the host entry points\n", path);
    return 0;
  }
  return 1;
}

static void DefaultLibrary(const char *program, char *out, size_t size) {
  const char *slash = strrchr(program, '/');
  if (slash == NULL) {
    snprintf(out, size, "libvelmo.so");
    return;
  }
  snprintf(out, size, "%.*s/libvelmo.so", (int)(slash - program), program);
}

static int Quit(const SDL_Event *e) {
  if (e->type == SDL_QUIT) return 1;
  return e->type == SDL_KEYDOWN &&
         (e->key.keysym.sym == SDLK_ESCAPE || e->key.keysym.sym == SDLK_q);
}

int main(int argc, char **argv) {
  enum { kWidth = 640, kHeight = 480 };
  char library[4096];
  long frames = -1;
  int i, status = 0;
  void *handle = NULL;
  VelmoApi api;
  SDL_Window *window;
  SDL_Renderer *renderer;
  SDL_Texture *texture;
  uint32_t *pixels;
  VelmoHostTarget target;

  DefaultLibrary(argv[0], library, sizeof library);
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
      frames = strtol(argv[++i], NULL, 10);
    else
      snprintf(library, sizeof library, "%s", argv[i]);
  }
  if (!LoadApi(library, &handle, &api)) return 1;
  if (api.initialize() == 0) {
    fprintf(stderr, "velmo-host: Velmo could not be initialised (sound block)\n");
    return 1;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "velmo-host: %s\n", SDL_GetError());
    api.cleanUp();
    return 1;
  }
  window = SDL_CreateWindow("Velmo host", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                            kHeight, 0);
  renderer = window != NULL ? SDL_CreateRenderer(window, -1, 0) : NULL;
  texture = renderer != NULL ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                 SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                             : NULL;
  pixels = calloc((size_t)kWidth * kHeight, sizeof *pixels);
  if (texture == NULL || pixels == NULL) {
    fprintf(stderr, "velmo-host: no window: %s\n", SDL_GetError());
    status = 1;
  }

  memset(&target, 0, sizeof target);
  target.pixels = pixels;
  target.width = kWidth;
  target.height = kHeight;
  target.stride = kWidth * 4;
  target.pixelFormat = VELMO_PIXELS_XRGB8888;

  while (status == 0 && frames != 0) {
    SDL_Event event;
    int quit = 0;
    while (SDL_PollEvent(&event))
      if (Quit(&event)) quit = 1;
    if (quit) break;
    if (api.displayAFrame(&target) == 0) {
      fprintf(stderr, "velmo-host: Velmo could not draw its display\n");
      status = 1;
      break;
    }
    SDL_UpdateTexture(texture, NULL, pixels, target.stride);
    SDL_RenderCopy(renderer, texture, NULL, NULL);
    SDL_RenderPresent(renderer);
    SDL_Delay(16);
    if (frames > 0) --frames;
  }

  api.cleanUp();
  free(pixels);
  if (texture != NULL) SDL_DestroyTexture(texture);
  if (renderer != NULL) SDL_DestroyRenderer(renderer);
  if (window != NULL) SDL_DestroyWindow(window);
  SDL_Quit();
  dlclose(handle);
  return status;
}
