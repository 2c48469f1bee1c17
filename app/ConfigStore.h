#pragma once
// The configuration store: the Settings read from "config.txt" at start-up,
// kept for the whole run. Null until start-up makes it; readers treat a missing
// store as an empty one.
class Settings;

extern Settings* ConfigStore;
