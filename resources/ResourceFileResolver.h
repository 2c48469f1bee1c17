#pragma once
// Finding the file behind a resource name. A name whose file is missing may
// stand for a shortcut beside it: the same name with the extension "lnk",
// either a plain text file holding the target name or a shell-link file
// (the binary shortcut format of the system the data was authored on), whose
// local base path names the target. Shortcuts may lead to further shortcuts;
// a chain is followed for at most kMaxShortcutSteps steps.
//
// A shell link is read only as far as its own sizes and offsets agree with the
// bytes actually there: a short file, a size running past the data or a path
// offset outside the link info gives false, never a read past the data.
#include <cstddef>

constexpr int kMaxShortcutSteps = 16;

// Writes the name of the file to load into out (at most size - 1 characters,
// terminated) and answers true when:
//   - the name begins with "res://" (any case) and a built-in file has the
//     rest of the name;
//   - the name, or the target reached through its shortcuts, exists;
//   - or, failing both, the name's extension is on the resource extension list
//     (that kind reports the missing file itself).
// A shortcut that cannot be opened, a shell link without link info or with
// inconsistent sizes, and a chain longer than kMaxShortcutSteps (logged) give
// false. A text shortcut's trailing line ends and blanks are not part of its
// target; a shell link's target is taken as written.
bool ResolveResourceFile(const char* name, char* out, size_t size);
