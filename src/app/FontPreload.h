#pragma once
// The system's font configuration (fontconfig's XML files and font caches)
// takes longer to load than anything else in the window's start: the menu
// bar asks for its first font metrics when the window is shown, and Qt
// loads the configuration right there. Loading it on a helper thread while
// the application object, the station and the widgets are built leaves
// the main thread only Qt's own font list to make. The fonts chosen are
// the same: the helper loads the very configuration Qt would load, less
// the descriptions of the unused templates that only listing tools read.
//
// Threading rule: BeginFontPreload and AwaitFontPreload are called from the
// main thread only; the helper touches nothing of ours. Between the two
// nothing may measure or draw text: the helper installs fontconfig's
// current configuration, which must not replace one Qt is already using.

namespace kavro {

// Starts loading the font configuration on a helper thread (once; later
// calls do nothing). Nothing happens when the font library is not loaded
// into the process.
void BeginFontPreload();

// Waits until a preload begun by BeginFontPreload has finished; at once
// when none was begun. Call before the first text is measured or shown, so
// that Qt finds the configuration loaded and does not load a second one.
void AwaitFontPreload();

// The configuration the helper installs, made here and not installed
// (fontconfig's FcConfig, owned by the caller): nullptr where the helper
// leaves the loading to FcInit (no font library, a configuration that does
// not parse or names no cache directory, FC_DEBUG set).
void* BuildFontConfiguration();

}  // namespace kavro
