// The colour-setting command sets of a command file ("ColorSettingCommand"): one per colour mode, each a list
// of {group, record} pairs.
#pragma once

struct ColorCommandPair {
  char szKey[32];
  char szValue[32];
};

// A list ends with an entry whose name is empty; an entry's pairs end with a pair whose key is empty.
struct ColorModeCommands {
  char szName[32];
  ColorCommandPair *pPairs;  // null when the pairs could not be allocated
};
