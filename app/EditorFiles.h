#pragma once
// The files the editor writes into a game folder beside the game's own: the
// autosaves in rotation, the scenes Play starts from, and its own settings.
// They are the editor's by-products, not the game's: tools that take a game
// folder's scenes and settings as the game's files (the resave, say) leave
// them alone. Names compare without regard to case, as the engine's do.
#include <string>
#include <string_view>

// How many autosaves rotate: "autosave0.scene" .. "autosave2.scene".
inline constexpr int kAutoSaveSlots = 3;
// The scene as it stood when Play started.
inline constexpr const char* kPlaySceneName = "play.scene";
// The scene a standalone play reloads as a fresh scene, and the one "Play..." keeps.
inline constexpr const char* kStandaloneSceneName = "standalone.scene";
// The editor's settings store: recent files, last folders, colours, window placement.
inline constexpr const char* kEditorSettingsName = "init.txt";

// "autosave<number>.scene".
std::string AutoSaveName(int number);
// Whether fileName (without its folder) names one of those files.
bool IsEditorByProduct(std::string_view fileName);
