// The data store's root directory and the two places of its configuration files.
//
// Owns the copy of the root text. A copy rather than the caller's pointer, so that a host may
// pass a temporary text without leaving the store with a dangling root.
#include "store/base/tesselroot.h"

#include "agent/logging/logwriter.h"
#include "store/base/entrytrace.h"

namespace {

std::string tesselRoot;
bool hasTesselRoot = false;

const char kRelativeDataDirectory[] = "../data/";

}  // namespace

void SetTesselRoot(const char* root) {
  LogEntry("SetTesselRoot");
  if (root == nullptr) {
    LogDebug("Default Path Used");
    return;
  }
  tesselRoot = root;
  hasTesselRoot = true;
  SetLogRootDirectory(tesselRoot.c_str());
}

const char* GetTesselRoot() { return hasTesselRoot ? tesselRoot.c_str() : nullptr; }

void ResetTesselRootForTesting() {
  tesselRoot.clear();
  hasTesselRoot = false;
  SetLogRootDirectory(nullptr);
}

std::string RelativeDataFilePath(const char* fileName) {
  return std::string(kRelativeDataDirectory) + (fileName != nullptr ? fileName : "");
}

bool RootDataFilePath(const char* fileName, std::string* path) {
  if (!hasTesselRoot) return false;
  *path = tesselRoot + "/data/" + (fileName != nullptr ? fileName : "");
  return true;
}
