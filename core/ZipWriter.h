#pragma once
// Writing zip archives (the deployed game's "data.vrk"): one archive file
// made member by member from disk files, each deflated at zlib's default
// level, with its modification time (the DOS time in local time and an
// extended UTC time stamp), its read-only state and, for members of 4 GiB or
// more, zip64 records. ArchiveCache.h reads what this writes.
//
// The archive is written to a temporary file beside its target, which
// replaces the target only when CloseZip has written everything; an archive
// that fails or is abandoned leaves an older file of that name untouched.
// Paths are resolved by the file system (FileSystem.h); member names are
// stored normalised ('\' turned into '/', empty and "." parts dropped), and a
// name that is absolute or climbs with ".." is refused. Password protection is not
// offered: the engine's reader opens no encrypted member. Main thread only.

class ZipWriter;

// Starts an archive at path; null (logged) when its folder is missing or not
// writable or the file system does not exist.
ZipWriter* CreateZip(const char* path);
// Adds the file at sourcePath as member `name`, read and deflated in chunks.
// False (logged) when the source cannot be read or the archive cannot be
// written; a source that cannot be opened adds nothing, a read that fails
// part way leaves the bytes read so far as the member.
bool ZipAdd(ZipWriter* archive, const char* name, const char* sourcePath);
// Finishes the archive and puts it in place; false (logged) when any write
// failed, and the target is then left as it was. Deletes the writer; a null
// archive answers false.
bool CloseZip(ZipWriter* archive);
