// The data store's root directory and where its configuration files are looked for.
//
// Owns the process-wide root text set by SetTesselRoot. Every configuration file of the store is
// looked for first as "../data/<name>" relative to the current directory and then, while a root
// is set, as "<root>/data/<name>" (store/base/datafiles.h opens them); the log writer places the
// store's log under "<root>/logs". The store's shut-down keeps the root.
#pragma once

#include <string>

// Sets the root directory. A null text keeps the root as it was (the default places are used).
// The store keeps its own copy of the text.
void SetTesselRoot(const char* root);

// The root directory, or null while none is set.
const char* GetTesselRoot();

// Forgets the root directory (and the log writer's copy of it), as before the first
// SetTesselRoot. For tests.
void ResetTesselRootForTesting();

// The first place a configuration file is looked for: "../data/<name>", relative to the
// current directory.
std::string RelativeDataFilePath(const char* fileName);

// The second place: "<root>/data/<name>". False (path untouched) while no root is set.
bool RootDataFilePath(const char* fileName, std::string* path);
