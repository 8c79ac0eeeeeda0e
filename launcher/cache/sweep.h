// Removing what earlier launches left beside the cache directory T.
#pragma once

// Best effort and silent; every cached launch runs it once its child runs.
// Looks only in T's folder, and only when T's template is the cached mode's
// own ("{LOCAL_APPDATA}\kestav-onefile\" and one component), at the plain
// directories of this user named "<name>-<16 digest digits>" with a kind
// (launcher/cache/cache_paths.h), and deletes:
// - a "...partial-<pid>-..." extraction whose launcher process is gone;
// - a "...old-..." directory moved aside, once its completion record can be
//   deleted (no running launch holds it);
// - an installed "<name>-<digest>" whose completion record (version 2) is
//   of the digest of its name and names either this executable (by its
//   final path, or by the path the system gave the launch; the same name
//   for the system, letter case aside): another version of T; or an
//   executable that is gone (not found while its drive or share is
//   there): a copy deleted or moved away. Once the record can be deleted,
//   the directory is moved aside under this launch's ".old-" name and
//   deleted from there.
// Everything else is left alone: T itself, other applications' directories
// whose executable exists or cannot be reached now (a drive or share that
// is not there), those whose record lacks the executable's path, links and junctions,
// files, names of any other form, directories of other users.
// Every directory of the folder is listed (no limit on their number) and
// taken up in the order of their names, from the one where the last sweep
// stopped early (named in the folder's file "kestav-sweep-next") round to
// the one before it. Between two directories the sweep stops once a console
// event's clean-up has begun, or once it has run for 200 ms; a directory
// begun is finished. A sweep that stops early names the next directory in
// that file, for the next launch's sweep.
void sweepStaleSiblings();
