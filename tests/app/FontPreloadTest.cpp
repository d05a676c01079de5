// The font configuration the start-up preload installs must choose what
// fontconfig's own loader (the one FcInit uses) chooses: the same fonts, in
// the same fallback order, with the same rendering settings, for the
// families the program and Qt ask for and for a few that are not
// installed. fontconfig is in the process through Qt; its entry points are
// looked up there, as the preload does.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/FontPreload.h"

namespace kavro::test {
namespace {

struct FontSetView {
  int nfont;
  int sfont;
  void** fonts;
};

struct Fc {
  void* (*loadConfigAndFonts)();
  void (*configDestroy)(void*);
  FontSetView* (*configGetFonts)(void*, int);
  void* (*nameParse)(const unsigned char*);
  int (*configSubstitute)(void*, void*, int);
  void (*defaultSubstitute)(void*);
  FontSetView* (*fontSort)(void*, void*, int, void*, int*);
  void* (*fontMatch)(void*, void*, int*);
  int (*patternGetString)(void*, const char*, int, unsigned char**);
  unsigned char* (*nameUnparse)(void*);
  void (*fontSetDestroy)(FontSetView*);
  void (*patternDestroy)(void*);
};

template <typename F>
bool Find(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  return function != nullptr;
}

bool FindFc(Fc& f) {
  return Find(f.loadConfigAndFonts, "FcInitLoadConfigAndFonts") &&
         Find(f.configDestroy, "FcConfigDestroy") && Find(f.configGetFonts, "FcConfigGetFonts") &&
         Find(f.nameParse, "FcNameParse") && Find(f.configSubstitute, "FcConfigSubstitute") &&
         Find(f.defaultSubstitute, "FcDefaultSubstitute") && Find(f.fontSort, "FcFontSort") &&
         Find(f.fontMatch, "FcFontMatch") && Find(f.patternGetString, "FcPatternGetString") &&
         Find(f.nameUnparse, "FcNameUnparse") && Find(f.fontSetDestroy, "FcFontSetDestroy") &&
         Find(f.patternDestroy, "FcPatternDestroy");
}

constexpr int kMatchPattern = 0;
constexpr int kSetSystem = 0;

// What a configuration makes of one request: the files of the fallback
// list in order, and the best match with its rendering settings.
struct Choice {
  std::vector<std::string> fallbackFiles;
  std::string match;
};

Choice Choose(const Fc& f, void* config, const char* request) {
  Choice c;
  void* pattern = f.nameParse(reinterpret_cast<const unsigned char*>(request));
  if (!pattern) return c;
  f.configSubstitute(config, pattern, kMatchPattern);
  f.defaultSubstitute(pattern);
  int result = 0;
  if (FontSetView* sorted = f.fontSort(config, pattern, 1, nullptr, &result)) {
    for (int i = 0; i < sorted->nfont; ++i) {
      unsigned char* file = nullptr;
      if (f.patternGetString(sorted->fonts[i], "file", 0, &file) == 0 && file)
        c.fallbackFiles.emplace_back(reinterpret_cast<char*>(file));
    }
    f.fontSetDestroy(sorted);
  }
  if (void* match = f.fontMatch(config, pattern, &result)) {
    if (unsigned char* text = f.nameUnparse(match)) {
      c.match = reinterpret_cast<char*>(text);
      std::free(text);
    }
    f.patternDestroy(match);
  }
  f.patternDestroy(pattern);
  return c;
}

TEST(FontPreload, ConfigurationChoosesAsFontconfigsOwnLoader) {
  Fc f{};
  if (!FindFc(f)) GTEST_SKIP() << "no fontconfig in this process";
  if (const char* debug = std::getenv("FC_DEBUG"); debug && *debug)
    GTEST_SKIP() << "FC_DEBUG set: the preload leaves the loading to FcInit";
  void* preloaded = BuildFontConfiguration();
  ASSERT_NE(preloaded, nullptr);
  void* reference = f.loadConfigAndFonts();
  ASSERT_NE(reference, nullptr);

  const FontSetView* a = f.configGetFonts(preloaded, kSetSystem);
  const FontSetView* b = f.configGetFonts(reference, kSetSystem);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->nfont, b->nfont);

  // Qt's default and generic families, the names the program's dialogs and
  // reports use, aliases the configuration rewrites, styles, sizes and
  // families that are not installed (the fallback rules alone decide).
  const char* requests[] = {"Sans Serif",      "sans-serif",     "serif",
                            "monospace",       "DejaVu Sans",    "Arial",
                            "Helvetica",       "Times New Roman", "Courier New",
                            "MS Sans Serif",   "MS Shell Dlg 2", "Sans Serif:bold",
                            "Sans Serif:italic", "Sans Serif-7", "Sans Serif-48:weight=50",
                            "No Such Family",  ":lang=ja",       ":lang=ar"};
  for (const char* request : requests) {
    const Choice x = Choose(f, preloaded, request);
    const Choice y = Choose(f, reference, request);
    EXPECT_FALSE(y.fallbackFiles.empty()) << request;
    EXPECT_EQ(x.fallbackFiles, y.fallbackFiles) << request;
    EXPECT_EQ(x.match, y.match) << request;
  }
  f.configDestroy(preloaded);
  f.configDestroy(reference);
}

}  // namespace
}  // namespace kavro::test
