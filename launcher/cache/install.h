// Extracting into this launch's own sibling of the cache directory T and
// installing it as T.
#pragma once

// Makes targetDirectory, this launch's sibling of T, before anything is
// decoded: exclusively and private to the user, as the temporary mode makes
// its target directory, T's folder (the cache root) first where it is
// missing. False, with nothing made and nothing reported, when the cache
// root cannot hold it: a file in its place, read-only, access denied, a
// full disk. From a true on, a failure that ends the process through
// exit(), and a console event's clean-up, delete the sibling.
bool createInstallSibling();

// Extracts the payload into targetDirectory (made by createInstallSibling),
// writes its completion record last, and renames it
// to T, never replacing. Every creation and rename is a step of the main
// thread (launcher/shared/launch_halt.h): once a console event's clean-up has
// begun, none follows and the event ends the process. When another launch
// installed T first and it passes the check, that T is used and the sibling
// deleted. When T exists and fails the check, it is moved aside and the
// sibling renamed again; when T cannot be moved (files in use, or T is a link or
// junction, which is never touched), the child
// runs from the sibling, which the clean-up deletes at the end as in the
// temporary mode. firstEntryPath is set for the child in every case.
// Returns true when this launch installed T.
//
// From the extraction's start to deleteLaunchSibling, a failure that ends
// the process through exit() (a damaged payload, a failed write, a child
// that cannot start) deletes the sibling as it ends, the entry file being
// written closed first: a failed launch leaves nothing beside T.
bool extractAndInstall();

// Deletes this launch's sibling when the child had to run from it (with the
// clean-up's retries and link-safe rule); afterwards no clean-up deletes
// anything at its name. Nothing for a launch that ran from T.
void deleteLaunchSibling();
