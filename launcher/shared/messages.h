// Every message of the launcher, byte for byte. Each begins with "Error, ";
// "Error, couldn't launch child" has no full stop. The three formats carry
// their own line break; the plain messages get one from puts or from
// printSystemError's format.
#pragma once

inline constexpr char kMessageExpansionFailedFormat[] = "Error, couldn't runtime expand spec '%ls'.\n";
inline constexpr char kMessageRegisterHandlerFailed[] = "Error, failed to register signal handler.";
inline constexpr char kMessageHeaderNotFound[] = "Error, couldn't find attached data header.";
inline constexpr char kMessageAllocationFailed[] = "Error, couldn't allocate memory.";
inline constexpr char kMessageDecodeFailed[] = "Error, couldn't decode attached data.";
inline constexpr char kMessageOpenFailedFormat[] = "Error, failed to open '%ls' for writing.\n";
// The target directory exists already (as anything: directory, file, link)
// or cannot be made; on standard error, like the open failure.
inline constexpr char kMessageTargetDirectoryFailedFormat[] =
    "Error, failed to create target directory '%ls'.\n";
inline constexpr char kMessageUnpackFailed[] = "Error, couldn't unpack file to target path.";
inline constexpr char kMessageLaunchFailed[] = "Error, couldn't launch child";
// The cached mode's own: a mode record that cannot be read, and a
// completion record that cannot be written (with the system's error,
// through printSystemError).
inline constexpr char kMessageCacheModeDamaged[] = "Error, couldn't read the cache mode record.";
inline constexpr char kMessageCacheRecordFailed[] = "Error, couldn't write the completion record";

// The format of printSystemError: the message, the code as a signed 32-bit
// number, and the system's text for the code ("(null)" when there is none).
inline constexpr char kSystemErrorFormat[] = "%s ([Error %ld] %s)\n";
