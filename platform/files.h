// The file system as the library sees it. Paths are the library's own: relative to
// the path base (path_base.h; the working folder unless a run set its run folder),
// '\' as separator, matched without regard to letter case. On
// POSIX each '\' becomes '/', and a drive such as "C:" maps through the Wine prefix's
// dosdevices folder. Each component is matched against the entries on disk without
// regard to case (an exact match first). A component that does not exist keeps the
// spelling given, so new files and folders are created as named.
//
// A stream opened for writing never follows a link at its name and opens only a
// regular file: a link, a device or a FIFO planted at a name the library writes
// receives nothing.
//
// Every file operation of the library goes through here, which is also where a test
// can make the k-th operation fail (see fault_injection.h).

#ifndef PLATFORM_FILES_H_
#define PLATFORM_FILES_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace teskar {

namespace platform {

// The path as the operating system must be given it.
std::string NativePath(const char* path);

// fopen of the mapped path; nullptr on failure.
FILE* OpenFile(const char* path, const char* mode);

// fclose; false when the close (and so the final write) failed.
bool CloseFile(FILE* file);

// fwrite of `size` bytes; false unless every byte was written.
bool WriteFile(FILE* file, const void* data, size_t size);

// The library's one way to read at a position. Reads up to `size` bytes at byte
// `offset` of the open `file`, past its stream buffer, and returns how many it read
// (fewer at the end of the file or on an error). Several threads may read one file
// this way at once. The stream's own position is left undefined: seek before
// reading through the stream again. Bytes still in the stream's write buffer are not
// seen: a file written and read again this way is made unbuffered
// (stream_io.h, MakeUnbuffered).
size_t ReadFileAt(FILE* file, int64_t offset, void* into, size_t size);

// Writes `size` bytes at byte `offset` of the open `file`, past its stream buffer;
// false unless every byte was written. Reads at a position (ReadFileAt) may run on
// other threads meanwhile. The stream's own position is left undefined.
// REQUIRES: the stream is unbuffered, or nothing of it waits in its buffer.
bool WriteFileAt(FILE* file, int64_t offset, const void* data, size_t size);
// Flushes the stream and asks the system to put the file's bytes on disk. False
// also when a write-back that StartWriteBack() started has failed since.
bool FlushFile(FILE* file);
// Asks the system to start putting `size` bytes at `offset` of the open `file` on
// disk now, without waiting for them, so that a later FlushFile() finds less to do.
// A hint only: it guarantees nothing. Where the system has no such request (Windows),
// a thread of the platform layer's flushes the whole file meanwhile, one flush at a
// time. REQUIRES: the stream is unbuffered, or nothing of it waits in its buffer.
void StartWriteBack(FILE* file, int64_t offset, int64_t size);

// Asks the system to set aside disk space for the first `size` bytes of the open
// `file`, without changing its size, so that the writes that follow need not find
// room block by block. A hint only: a write may still find the disk full.
void ReserveFileSpace(FILE* file, int64_t size);

// Removes a file; false when it does not exist or cannot be removed.
bool RemoveFile(const char* path);

// Creates one folder (its parent must exist); false when it cannot.
bool MakeFolder(const char* path);

// Renames `from` to `to`, replacing `to` atomically when it exists. When `durable`
// (the default), returns once the new name is on the disk; otherwise the system
// writes it out in its own time, for scratch files that a crash may cost.
bool ReplaceFile(const char* from, const char* to, bool durable = true);

// The library's one size probe: the size in bytes from the file system's status
// information, of the file at `path` or of the open `file`, or -1. Neither moves a
// stream's position.
int64_t FileSize(const char* path);
int64_t FileSize(FILE* file);

// True when both paths name one existing file (through any spelling, case or link).
bool SameFile(const char* a, const char* b);

// Last-write time in seconds since 1970-01-01 00:00 UTC; false when no such file.
bool LastWriteTime(const char* path, int32_t* seconds);

// False when the file `path` must not be replaced. On POSIX: when it is missing, its
// mode has no write bit at all (for root too), the process may not write it, or may
// not write the folder that holds it. On Windows: when it is missing or read-only.
bool MayReplace(const char* path);

// False when the process has no file handle left to open one more file (its limit
// of open files is reached): then a file that failed to open may well exist, and
// even a name's letter case cannot be matched on POSIX.
bool CanOpenMoreFiles();

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_FILES_H_
