#pragma once
// The editor's horizontal separator: a line across the whole window, the same
// on every Dear ImGui version we build with. ImGui's own Separator() reaches
// the window's clip edges in 1.86 but stops at the content's edges in 1.90,
// four pixels shorter at each end.

// Draws the line at the cursor and moves the cursor to the next line, as
// Separator() does in a vertical layout.
void FullWidthSeparator();
