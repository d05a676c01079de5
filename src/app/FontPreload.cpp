#include "app/FontPreload.h"

#include <dlfcn.h>
#include <stdlib.h>

#include "app/StartupHelper.h"

namespace kavro {

namespace {

// fontconfig's entry points used here, looked up in the process. Its
// configuration and string-list types stay opaque.
struct FontLibrary {
  int (*init)() = nullptr;
  void* (*configCreate)() = nullptr;
  int (*parseAndLoad)(void* config, const unsigned char* file, int complain) = nullptr;
  void* (*getCacheDirs)(const void* config) = nullptr;
  unsigned char* (*strListNext)(void* list) = nullptr;
  void (*strListDone)(void* list) = nullptr;
  int (*buildFonts)(void* config) = nullptr;
  void (*configDestroy)(void* config) = nullptr;
  int (*setCurrent)(void* config) = nullptr;
};

template <typename F>
bool Find(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  return function != nullptr;
}

// false when any of them is missing.
bool FindFontLibrary(FontLibrary& f) {
  return Find(f.init, "FcInit") && Find(f.configCreate, "FcConfigCreate") &&
         Find(f.parseAndLoad, "FcConfigParseAndLoad") &&
         Find(f.getCacheDirs, "FcConfigGetCacheDirs") && Find(f.strListNext, "FcStrListNext") &&
         Find(f.strListDone, "FcStrListDone") && Find(f.buildFonts, "FcConfigBuildFonts") &&
         Find(f.configDestroy, "FcConfigDestroy") && Find(f.setCurrent, "FcConfigSetCurrent");
}

bool HasCacheDirectory(const FontLibrary& f, const void* config) {
  void* dirs = f.getCacheDirs(config);
  if (!dirs) return false;
  const bool any = f.strListNext(dirs) != nullptr;
  f.strListDone(dirs);
  return any;
}

// The configuration FcInit would make, without its last step: besides
// parsing and applying the configuration files, FcInit parses every
// template of the configuration directory (conf.avail, some sixty XML
// files) only to collect their descriptions for listing tools; nothing
// of them is applied. That parse is a third of FcInit's time. Whatever
// FcInit would handle in a way of its own is left to it: a configuration
// that does not parse (FcInit then makes its fallback), one without a
// cache directory (FcInit adds defaults), and fontconfig's debugging
// (FC_DEBUG is read by FcInit only).
void* BuildConfiguration(const FontLibrary& f) {
  if (const char* debug = getenv("FC_DEBUG"); debug && *debug) return nullptr;
  void* config = f.configCreate();
  if (!config) return nullptr;
  if (f.parseAndLoad(config, nullptr, 1) && HasCacheDirectory(f, config) && f.buildFonts(config))
    return config;
  f.configDestroy(config);
  return nullptr;
}

// The helper of this process; joined by AwaitFontPreload or, when the
// program leaves early, at exit.
struct Preload {
  StartupHelper helper;
  bool begun = false;
  FontLibrary fonts;
};

Preload& ThePreload() {
  static Preload preload;
  return preload;
}

// Installs the configuration as fontconfig's current one, which Qt's own
// FcInit then finds loaded. The reference of its making is kept: the
// current configuration lives as long as the process.
void LoadConfiguration(void* fonts) {
  const FontLibrary& f = *static_cast<const FontLibrary*>(fonts);
  if (void* config = BuildConfiguration(f)) {
    if (f.setCurrent(config)) return;
    f.configDestroy(config);
  }
  f.init();
}

}  // namespace

void BeginFontPreload() {
  Preload& p = ThePreload();
  if (p.begun) return;
  p.begun = true;
  // fontconfig is Qt's own dependency, already in the process, so it is
  // looked up there rather than linked a second time; a Qt without it
  // loads no configuration to preload. Qt's later FcInit finds the
  // current configuration loaded.
  if (FindFontLibrary(p.fonts)) p.helper.Start(LoadConfiguration, &p.fonts);
}

void AwaitFontPreload() { ThePreload().helper.Join(); }

void* BuildFontConfiguration() {
  FontLibrary f;
  return FindFontLibrary(f) ? BuildConfiguration(f) : nullptr;
}

}  // namespace kavro
